// Zone limits at full size (128 units on two buses, 25 zones, every zone with levels):
// holding every zone against its levels after a count query, next to the query; and the
// history's size for a day at checks every 5 s, where only the changes of state of the
// checks between ticks are kept beside the minute's readings.
#include "qt_benchmark_main.h"
#include "quiet_logger.h"
#include "demo_history.h"
#include "history/writer.h"
#include "history_day.h"
#include "limits/limits_monitor.h"
#include "limits/zone_look.h"
#include "logger_link/logger_link.h"
#include "logger_sim.h"
#include "main_window/zone_totals.h"
#include "sim_thread.h"

#include <QDir>
#include <QGuiApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using benchhistory::fullSite;
using benchhistory::kZones;

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double microseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

limits::LocationLimits fullLimits()
{
    limits::LocationLimits l;
    l.checkEverySeconds = 5;
    for (int z = 1; z <= kZones; ++z)
        l.zones.insert(z, { 200, 300, 250 });
    return l;
}

// After each count query: the totals the displays show, then what the window does for
// the limits: what the check saw of each zone, the rule for each, and the look of each zone
// whose state, levels or (while full) total changed.
void BM_LimitsAfterTheCountQuery(benchmark::State &state)
{
    loggersim::Config config;
    config.ratePerMinute = 600;
    loggersim::SimThread sim(config);
    Model model = fullSite();
    model.IPaddress = QStringLiteral("127.0.0.1");
    model.PortNumber = QString::number(sim.port());
    QuietView view;
    QuietMessages messages;
    LoggerLink link(model, view, messages);
    limits::Monitor monitor;
    monitor.reset(fullLimits());
    std::array<QString, kMaxZones + 1> shown;

    std::vector<double> queryUs, limitsUs;
    // Kept from check to check, as the window keeps them.
    QVector<limits::ZoneSeen> seen;
    limits::ZoneLooks looks;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!link.GetCounts(false, false)) {
            state.SkipWithError("the count query failed");
            break;
        }
        const auto t1 = std::chrono::steady_clock::now();
        for (int z = 1; z <= kZones; ++z)
            shown[std::size_t(z)] = QString::number(ZoneTotal(model, z));
        const auto t2 = std::chrono::steady_clock::now();
        limits::zonesSeen(seen, model, true, { link.busRead(1), link.busRead(2) },
            [&shown](int row) { return limits::shownTotal(shown[std::size_t(row)]); });
        const QVector<limits::StateChange> changes
            = monitor.check(seen, QDateTime::currentDateTimeUtc(), true, false);
        for (const limits::ZoneSeen &zone : seen) {
            const limits::ZoneTrack *track = monitor.track(zone.id);
            benchmark::DoNotOptimize(looks.changed(zone.row, zone.name,
                track ? track->shown : std::nullopt, monitor.levels(zone.id),
                track ? track->lastTotal : std::nullopt));
        }
        benchmark::DoNotOptimize(changes);
        const auto t3 = std::chrono::steady_clock::now();
        queryUs.push_back(microseconds(t1 - t0));
        limitsUs.push_back(microseconds(t3 - t2));
        state.SetIterationTime(std::chrono::duration<double>(t3 - t2).count());
    }
    const double query = median(queryUs);
    const double limitsTime = median(limitsUs);
    state.counters["query_median_us"] = query;
    state.counters["limits_median_us"] = limitsTime;
    state.counters["limits_over_query_pct"] = query > 0 ? 100 * limitsTime / query : 0;
}
BENCHMARK(BM_LimitsAfterTheCountQuery)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

qint64 databaseBytes(const QString &folder)
{
    qint64 bytes = 0;
    for (const char *suffix : { "", "-wal", "-shm" })
        bytes += QFileInfo(QDir(folder).filePath(history::kDatabaseFile + QLatin1String(suffix))).size();
    return bytes;
}

// A day of minute readings at full size, and changes of state from checks every 5 s:
// `changes` per zone and hour kept, all day (12: a change every five minutes; 60: one a
// minute, the most the history keeps of a zone that changes at every check).
void BM_HistoryDayAtFiveSecondChecks(benchmark::State &state)
{
    const int perHour = int(state.range(0));
    for (auto _ : state) {
        QTemporaryDir folder;
        Model model = fullSite();
        const QDate day = QDate::currentDate().addDays(-1);
        const demohistory::FillResult filled
            = demohistory::fill(model, folder.path(), day, QDateTime(day, QTime(23, 59)), 7);
        if (!filled.error.isEmpty()) {
            state.SkipWithError(qPrintable(filled.error));
            break;
        }
        const double readingsOnly = double(databaseBytes(folder.path())) / 1e6;
        // Closed before the size is taken, so that its log is folded into the database
        // as the recorder's is when the program ends.
        auto writer = std::make_unique<history::Writer>(ZoneTotal, history::Settings());
        writer->store().setDurability(history::Store::Durability::WhenTheSystemWrites);
        const QDateTime start = QDateTime(day, QTime(0, 0)).toUTC();
        const int checks = 24 * 720; // one every 5 s
        const int every = 720 / perHour;
        long long written = 0;
        for (int check = 0; check < checks; check += every) {
            QList<limits::StateChange> batch;
            for (int z = 1; z <= kZones; ++z) {
                limits::StateChange change;
                change.at = start.addSecs(5LL * check);
                change.zoneId = z;
                change.zoneName = model.Zones[std::size_t(z)].Name;
                const bool up = (check / every) % 2 == 0;
                change.from = up ? limits::ZoneState::NearlyFull : limits::ZoneState::Full;
                change.to = up ? limits::ZoneState::Full : limits::ZoneState::NearlyFull;
                change.total = up ? 300 : 250;
                change.level = up ? 300 : 250;
                change.levels = { 200, 300, 250 };
                batch << change;
            }
            writer->writeStateChanges(folder.path(), batch);
            written += batch.size();
        }
        if (!writer->statusText().isEmpty()) {
            state.SkipWithError(qPrintable(writer->statusText()));
            break;
        }
        writer.reset();
        state.counters["readings"] = double(filled.readings);
        state.counters["state_changes"] = double(written);
        state.counters["MB_readings_only"] = readingsOnly;
        state.counters["MB_per_day"] = double(databaseBytes(folder.path())) / 1e6;
    }
}
BENCHMARK(BM_HistoryDayAtFiveSecondChecks)
    ->ArgName("changes_per_zone_hour")
    ->Arg(12)
    ->Arg(60)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    return runQtBenchmarks<QGuiApplication>(argc, argv);
}
