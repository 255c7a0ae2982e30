#pragma once

#include "history/csv_export.h"
#include "history/reading.h"
#include "history/writer.h"

#include <QBuffer>
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <cstdint>

namespace testhistory {

// One reading of a small site: unit 1 "Gate" on bus 1, address 1, counting in on
// channel A (counter 1) and out on channel B (counter 2), and zone 1 "Inside",
// showing in minus out.
inline history::Reading gateReading(const QDateTime &at, std::int32_t in, std::int32_t out)
{
    history::Reading reading;
    reading.takenAt = at.toSecsSinceEpoch();
    history::UnitReading gate;
    gate.id = 1;
    gate.name = QStringLiteral("Gate");
    gate.bus = 1;
    gate.address = 1;
    gate.channelA = 1;
    gate.channelB = 2;
    gate.counters = { in, out, 0, 0 };
    gate.countA = in;
    gate.countB = out;
    reading.units << gate;
    history::ZoneReading inside;
    inside.row = 1;
    inside.id = 1;
    inside.name = QStringLiteral("Inside");
    inside.type = QStringLiteral("0");
    inside.total = in - out;
    reading.zones << inside;
    return reading;
}

// A long history of the gate for exports that take a while: a reading every `minutes`
// minutes of the `days` days up to yesterday, every one kept, written without a flush
// per reading (as a new history is filled).
inline void writeLongHistory(const QString &folder, int days, int minutes)
{
    history::Settings keepAll;
    keepAll.minuteDays = history::Settings::kMaxMinuteDays;
    history::Writer writer({}, keepAll);
    writer.store().setDurability(history::Store::Durability::WhenTheSystemWrites);
    const QDate first = QDate::currentDate().addDays(-days);
    for (int day = 0; day < days; ++day) {
        std::int32_t in = 0;
        for (int minute = 0; minute < 24 * 60; minute += minutes) {
            in += 3;
            writer.write(folder,
                gateReading(
                    QDateTime(first.addDays(day), QTime(minute / 60, minute % 60)), in, in / 3));
        }
    }
    writer.close();
}

// What the export of `request` from the history in `folder` wrote, and how it ended.
struct Exported
{
    history::ExportResult result;
    QByteArray csv;
};

inline Exported exported(
    const QString &folder, const QString &locationName, const history::ExportRequest &request)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    const history::ExportResult result = history::exportCsv(folder, locationName, request, out);
    return { result, out.data() };
}

} // namespace testhistory
