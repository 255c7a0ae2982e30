// Writes readings of a full-size site (128 units on two buses, 25 zones) into the
// history in the folder given, one after another until it is killed, and prints
// "committed N" once reading N is committed. The tests kill it in the middle of a
// write and then check that every reading it reported is there.
#include "history/store.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: history-writer-loop FOLDER\n");
        return 2;
    }
    history::Store store;
    if (!store.open(history::sqliteTarget(QString::fromLocal8Bit(argv[1])))) {
        std::fprintf(stderr, "%s\n", qPrintable(store.errorText()));
        return 1;
    }
    const std::int64_t start = 1'780'000'000;
    for (std::int64_t n = 1;; ++n) {
        history::Reading reading;
        reading.takenAt = start + n * 60;
        for (int u = 1; u <= 128; ++u) {
            history::UnitReading unit;
            unit.id = std::int16_t(u);
            unit.name = QStringLiteral("Unit %1").arg(u);
            unit.bus = u <= 64 ? 1 : 2;
            unit.address = (u - 1) % 64 + 1;
            unit.channelA = 1;
            unit.channelB = 2;
            unit.counters = { std::int32_t(n + u), std::int32_t(n), 0, 0 };
            unit.countA = std::int32_t(n + u);
            unit.countB = std::int32_t(n);
            unit.increaseA = unit.increaseB = 1;
            reading.units << unit;
        }
        for (int z = 1; z <= 25; ++z) {
            history::ZoneReading zone;
            zone.row = z;
            zone.id = std::int16_t(z);
            zone.name = QStringLiteral("Zone %1").arg(z);
            zone.type = QStringLiteral("0");
            zone.total = std::int32_t(n * z);
            zone.increase = z;
            reading.zones << zone;
        }
        if (!store.append(reading)) {
            std::fprintf(stderr, "%s\n", qPrintable(store.errorText()));
            return 1;
        }
        std::printf("committed %lld\n", static_cast<long long>(n));
        std::fflush(stdout);
    }
}
