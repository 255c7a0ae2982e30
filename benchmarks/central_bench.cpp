// The central history at full size (128 units, 25 zones, one reading a minute) against a
// PostgreSQL 15 cluster of its own on this machine, every commit on the disk: sending a
// day's backlog, and the forwarder's cost of one reading once it has caught up.
#include "central/central_schema.h"
#include "central/connection.h"
#include "central/forwarder.h"
#include "central/forwarding.h"
#include "history_day.h"
#include "qt_benchmark_main.h"
#include "support/postgres_cluster.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

pgtest::Cluster &cluster()
{
    static pgtest::Cluster durable(pgtest::Cluster::Options { true });
    return durable;
}

central::Settings site()
{
    central::Settings settings;
    settings.configured = true;
    settings.site = QStringLiteral("Bench");
    settings.service = pgtest::kSiteAService;
    return settings;
}

// An empty central database with the schema made.
bool freshCentre(benchmark::State &state)
{
    if (!cluster().ok()) {
        state.SkipWithError(qPrintable(cluster().error()));
        return false;
    }
    cluster().useInThisProcess();
    if (!cluster().resetDatabase()) {
        state.SkipWithError("the database cannot be made");
        return false;
    }
    central::Connection admin(QStringLiteral("service=") + pgtest::kAdminService);
    if (!admin.open()
        || !central::setUp(admin.database(), central::kDefaultMonitorRole, QDate::currentDate())
                .ok) {
        state.SkipWithError("the schema cannot be made");
        return false;
    }
    return true;
}

void forgetProgress(const QString &folder)
{
    history::Store store;
    if (store.open(history::sqliteTarget(folder)))
        QSqlQuery(store.database()).exec(QStringLiteral("DELETE FROM central_progress"));
}

// A day of minute readings, 1,440 of them, waiting: from nothing to all in the centre.
void BM_ForwardADayBacklog(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Hall"));
    QDir().mkpath(folder);
    {
        history::Writer writer({}, {});
        writer.store().setDurability(history::Store::Durability::WhenTheSystemWrites);
        benchhistory::writeDay(writer, folder, QDate::currentDate().addDays(-1), 1.0, 7);
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (!freshCentre(state))
            break;
        forgetProgress(folder);
        central::Forwarder forwarder(site());
        state.ResumeTiming();
        if (forwarder.forwardAll(folder) != central::Forwarder::Result::CaughtUp) {
            state.SkipWithError(qPrintable(forwarder.errorText()));
            break;
        }
    }
    state.counters["readings"] = 1440;
    state.counters["unit_rows"] = 1440.0 * benchhistory::kUnits;
    // What the day takes in the centre, tables with their indexes, and the share of the
    // unit samples.
    const auto megabytes = [](const QString &tables) {
        return cluster()
                   .value(QStringLiteral(
                       "SELECT sum(pg_total_relation_size(c.oid)) FROM pg_class c "
                       "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE "
                       "n.nspname = 'siteplan' AND c.relkind = 'r' AND c.relname LIKE '%1'")
                              .arg(tables))
                   .toDouble()
            / 1e6;
    };
    state.counters["centre_MB"] = megabytes(QStringLiteral("%"));
    state.counters["unit_sample_MB"] = megabytes(QStringLiteral("unit\\_sample\\_%"));
    state.counters["hours_MB"] = megabytes(QStringLiteral("%hour%"));
}
BENCHMARK(BM_ForwardADayBacklog)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

// Caught up, a reading is stored and the forwarder sends it: its time on the forwarder's
// thread (the window's thread only hands the folder over, see the next one).
void BM_ForwardOneReadingSteadyState(benchmark::State &state)
{
    if (!freshCentre(state))
        return;
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Hall"));
    QDir().mkpath(folder);
    history::Writer writer({}, {});
    Model model = benchhistory::fullSite();
    const qint64 start = QDateTime::currentSecsSinceEpoch() - 3 * 3600;
    qint64 minute = 0;
    const auto store = [&] {
        for (int i = 1; i <= benchhistory::kUnits; ++i) {
            UnitRecord &unit = model.Units[std::size_t(i)];
            unit.CountA += i % 3;
            unit.CountB += i % 2;
            CountRecord &record = (unit.Highway == 1 ? model.CountsHW1
                                                     : model.CountsHW2)[std::size_t(unit.Address)];
            record.Counter1 = unit.CountA;
            record.Counter2 = unit.CountB;
        }
        writer.write(folder,
            history::takeReading(model, history::QueryKind::Tick, start + 60 * minute++,
                { true, true },
                [&model](int zone) { return QString::number(ZoneTotal(model, zone)); }));
    };
    central::Forwarder forwarder(site());
    store();
    if (forwarder.forwardAll(folder) != central::Forwarder::Result::CaughtUp) {
        state.SkipWithError(qPrintable(forwarder.errorText()));
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        store();
        state.ResumeTiming();
        if (forwarder.forwardAll(folder) != central::Forwarder::Result::CaughtUp) {
            state.SkipWithError(qPrintable(forwarder.errorText()));
            break;
        }
    }
}
BENCHMARK(BM_ForwardOneReadingSteadyState)
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// What the window's thread spends on the forwarder per reading: handing the folder to
// its thread.
void BM_HandOverOnTheWindowThread(benchmark::State &state)
{
    central::Forwarding forwarding(site());
    // No history in the folder: the forwarder's thread finds nothing to send.
    QTemporaryDir dir;
    for (auto _ : state)
        forwarding.readingStored(dir.path());
}
BENCHMARK(BM_HandOverOnTheWindowThread)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return runQtBenchmarks<QGuiApplication>(argc, argv);
}
