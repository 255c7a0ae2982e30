// The count history at full size: 128 units on two buses, 25 zones, one reading a
// minute, on a history that holds a simulated year with the default retention (the
// last 62 days in full, the year before them as hourly summaries).
//
// The year is built once, by the demo's simulation through the history's own writer,
// and kept beside the benchmark (history-year/); delete that folder to build it anew.
#include "qt_benchmark_main.h"
#include "quiet_logger.h"
#include "demo_history.h"
#include "history/csv_export.h"
#include "history/local_time.h"
#include "history/reading.h"
#include "history/writer.h"
#include "logger_link/logger_link.h"
#include "logger_sim.h"
#include "main_window/counts_display.h"
#include "main_window/zone_totals.h"
#include "platform/failure.h"
#include "sim_thread.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRetainedDays = history::Settings::kDefaultMinuteDays;

// 64 bi-directional units on each bus (in on counter 1, out on counter 2) and 25
// zones, each adding the in channels of five units and taking off their out channels.
Model fullSite()
{
    Model model;
    ResetUnits(model);
    for (int bus = 1; bus <= 2; ++bus) {
        for (int address = 1; address <= 64; ++address) {
            const int id = (bus - 1) * 64 + address;
            UnitRecord &unit = model.Units[std::size_t(id)];
            unit.ID = std::int16_t(id);
            unit.Name = QStringLiteral("Door %1").arg(id);
            unit.Highway = std::uint8_t(bus);
            unit.Address = std::uint8_t(address);
            unit.SensorType = 0;
            unit.ChannelA = 1;
            unit.ChannelB = 2;
            unit.Cor1 = 100;
            unit.Cor2 = 100;
        }
    }
    model.UnitCount = 128;
    model.MaxAddressHW1 = 64;
    model.MaxAddressHW2 = 64;
    for (int z = 1; z <= kMaxZones; ++z) {
        ZoneRecord &zone = model.Zones[std::size_t(z)];
        zone.ID = std::int16_t(z);
        zone.Name = QStringLiteral("Zone %1").arg(z);
        zone.CType = QStringLiteral("0");
        for (int j = 1; j <= 5; ++j) {
            const std::int16_t unit = std::int16_t((z - 1) * 5 + j);
            zone.PlusUnit[std::size_t(j)] = unit;
            zone.PlusChannel[std::size_t(j)] = QStringLiteral("A");
            zone.MinusUnit[std::size_t(j)] = unit;
            zone.MinusChannel[std::size_t(j)] = QStringLiteral("B");
        }
        zone.PlusUnit[0] = zone.MinusUnit[0] = 5;
    }
    model.ZoneCount = kMaxZones;
    return model;
}

qint64 databaseBytes(const QString &folder)
{
    qint64 bytes = 0;
    for (const char *suffix : { "", "-wal", "-shm" })
        bytes += QFileInfo(QDir(folder).filePath(history::kDatabaseFile + QLatin1String(suffix))).size();
    return bytes;
}

// The folder holding the simulated year's history, built on first use: a reading an
// hour for the days before the retained ones (retention leaves only their hourly
// summaries, the same as of a reading a minute), a reading a minute for the last 62
// days up to now, then retention as the recorder runs it.
QString yearFolder()
{
    const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("history-year"));
    if (QFile::exists(QDir(folder).filePath(QStringLiteral("complete"))))
        return folder;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    std::fprintf(stderr, "Building a year of history in %s (some minutes, once)...\n", qPrintable(folder));
    const QDateTime now = QDateTime::currentDateTime();
    const QDate today = now.date();
    const QDate firstRetained = today.addDays(1 - kRetainedDays);
    Model model = fullSite();
    demohistory::FillResult filled = demohistory::fill(model, folder, today.addDays(-364),
        QDateTime(firstRetained.addDays(-1), QTime(23, 0)), 2026, 3600);
    if (filled.error.isEmpty())
        filled = demohistory::fill(model, folder, firstRetained, now, 2027, 60);
    if (!filled.error.isEmpty()) {
        std::fprintf(stderr, "cannot build the year: %s\n", qPrintable(filled.error));
        return QString();
    }
    history::Writer writer(ZoneTotal, history::Settings());
    if (!writer.store().open(history::sqliteTarget(folder)))
        return QString();
    while (writer.reduceOldReadings(today)) { }
    writer.close();
    QFile complete(QDir(folder).filePath(QStringLiteral("complete")));
    complete.open(QIODevice::WriteOnly);
    return folder;
}

std::int64_t lastReadingAt(const QString &folder)
{
    history::Store store;
    if (!store.open(history::sqliteTarget(folder), history::Store::Access::ReadOnly))
        return 0;
    QSqlQuery query(store.database());
    return query.exec(QStringLiteral("SELECT MAX(taken_at) FROM reading")) && query.next()
        ? query.value(0).toLongLong()
        : 0;
}

double milliseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double percentile90(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() * 9 / 10];
}

// Each iteration: one count query of 128 units on two buses against logger-sim on
// loopback, the counts shown as SetCounts does, then the reading that follows: taken
// (on the window's thread) and written with its retention slice (on the writer's),
// into the year's history. Medians over the iterations.
void BM_RecordingAfterTheCountQuery(benchmark::State &state)
{
    const history::Store::Durability durability = state.range(0) == 0
        ? history::Store::Durability::EveryCommit
        : history::Store::Durability::WhenTheSystemWrites;
    const QString folder = yearFolder();
    if (folder.isEmpty()) {
        state.SkipWithError("no year of history");
        return;
    }
    loggersim::Config config;
    config.ratePerMinute = 60;
    loggersim::SimThread sim(config);
    Model model = fullSite();
    model.IPaddress = QStringLiteral("127.0.0.1");
    model.PortNumber = QString::number(sim.port());
    QuietView view;
    QuietMessages messages;
    LoggerLink link(model, view, messages);
    history::Writer writer(ZoneTotal, history::Settings());
    writer.store().setDurability(durability);
    const auto shown = [&model](int zone) { return QString::number(ZoneTotal(model, zone)); };

    std::int64_t at = lastReadingAt(folder);
    std::vector<double> queryMs, takeMs, writeMs;
    for (auto _ : state) {
        at += 60;
        const auto t0 = std::chrono::steady_clock::now();
        const bool counted = link.GetCounts(true, true);
        const auto t1 = std::chrono::steady_clock::now();
        if (!counted) {
            state.SkipWithError("the count query failed");
            break;
        }
        try {
            for (int row = 1; row <= model.UnitCount; ++row) {
                MarkerFace face;
                ShowUnitCounts(model, row, true, face);
            }
        } catch (const Failure &) {
            state.SkipWithError("the counts could not be shown");
            break;
        }
        const auto t2 = std::chrono::steady_clock::now();
        history::Reading reading = history::takeReading(
            model, history::QueryKind::Tick, at, { link.busRead(1), link.busRead(2) }, shown);
        const auto t3 = std::chrono::steady_clock::now();
        writer.write(folder, std::move(reading));
        writer.reduceOldReadings(history::localDay(at));
        const auto t4 = std::chrono::steady_clock::now();
        if (!writer.statusText().isEmpty()) {
            state.SkipWithError(qPrintable(writer.statusText()));
            break;
        }
        queryMs.push_back(milliseconds(t1 - t0));
        takeMs.push_back(milliseconds(t3 - t2));
        writeMs.push_back(milliseconds(t4 - t3));
        state.SetIterationTime(std::chrono::duration<double>(t4 - t3).count());
    }
    const double query = median(queryMs);
    const double write = median(writeMs);
    state.counters["query_median_ms"] = query;
    state.counters["take_median_ms"] = median(takeMs);
    state.counters["write_median_ms"] = write;
    state.counters["write_p90_ms"] = percentile90(writeMs);
    state.counters["write_over_query"] = query > 0 ? write / query : 0;
}
BENCHMARK(BM_RecordingAfterTheCountQuery)
    ->ArgName("unsynced")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);

// One day of minute readings at full size, into a new history: its size on disk.
void BM_SizeOfADayOfMinutes(benchmark::State &state)
{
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
        state.counters["readings"] = double(filled.readings);
        state.counters["MB_per_day"] = double(databaseBytes(folder.path())) / 1e6;
    }
}
BENCHMARK(BM_SizeOfADayOfMinutes)->Iterations(1)->Unit(benchmark::kSecond);

// The year's history: its size, and a year exported by the hour for the 25 zones.
void BM_ExportAYearByTheHour(benchmark::State &state)
{
    const QString folder = yearFolder();
    if (folder.isEmpty()) {
        state.SkipWithError("no year of history");
        return;
    }
    const QDate last = history::localDay(lastReadingAt(folder));
    const history::ExportRequest request { last.addDays(-364), last, history::Interval::Hour,
        state.range(0) == 0 ? history::Measure::Increase : history::Measure::Totals,
        history::Columns::Zones };
    qint64 bytes = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        const history::ExportResult result
            = history::exportCsv(folder, QStringLiteral("Year"), request, out);
        if (!result.ok()) {
            state.SkipWithError(qPrintable(result.message));
            break;
        }
        bytes = out.data().size();
        rows = result.rows;
    }
    state.counters["rows"] = double(rows);
    state.counters["csv_MB"] = double(bytes) / 1e6;
    state.counters["history_MB"] = double(databaseBytes(folder)) / 1e6;
}
BENCHMARK(BM_ExportAYearByTheHour)->ArgName("totals")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runQtBenchmarks<QGuiApplication>(argc, argv);
}
