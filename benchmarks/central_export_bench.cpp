// Reports from the central database at scale: a year's hourly export of one site's
// location (25 zones) from a centre that holds the same year of 100 sites, each site
// one location of 128 units and 25 zones, written with the local export's writer.
//
// The year is made inside a throwaway cluster by SQL (generate_series), as the
// forwarder would have left it: every hour's summary row of every zone of every site.
// A zones export reads no unit table, so the units' rows of the other sites are left
// out (they live in tables of their own and would only take the disk's room).
// SITEPLAN_BENCH_SITES sets another number of sites.
#include "central/central_reports.h"
#include "central/central_schema.h"
#include "central/connection.h"
#include "history/csv_export.h"
#include "history/query.h"
#include "support/postgres_cluster.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kZones = 25;
constexpr int kUnits = 128;
const QDate kFirstDay(2025, 1, 1);
const QDate kLastDay(2025, 12, 31);

int siteCount()
{
    bool ok = false;
    const int sites = qEnvironmentVariableIntValue("SITEPLAN_BENCH_SITES", &ok);
    return ok && sites > 0 ? sites : 100;
}

struct Centre
{
    std::unique_ptr<pgtest::Cluster> cluster;
    std::unique_ptr<central::Connection> reader;
    std::int64_t location = 0;
    QString error;
};

bool run(QSqlQuery &query, const QString &sql, QString &error)
{
    if (query.exec(sql))
        return true;
    error = query.lastError().text() + QStringLiteral(" in ") + sql.left(120);
    return false;
}

// The cluster with the schema and the year of every site, made once.
Centre &centre()
{
    static Centre made = [] {
        Centre c;
        c.cluster = std::make_unique<pgtest::Cluster>();
        if (!c.cluster->ok()) {
            c.error = c.cluster->error();
            return c;
        }
        c.cluster->useInThisProcess();
        central::Connection admin(QStringLiteral("service=") + pgtest::kAdminService);
        if (!admin.open()) {
            c.error = admin.errorText();
            return c;
        }
        const central::SetupResult setUp
            = central::setUp(admin.database(), central::kDefaultMonitorRole, kFirstDay);
        if (!setUp.ok) {
            c.error = setUp.message;
            return c;
        }
        QElapsedTimer filling;
        filling.start();
        QSqlQuery query(admin.database());
        const QString sites = QString::number(siteCount());
        const QStringList fill {
            QStringLiteral("SET synchronous_commit = off"),
            QStringLiteral("SELECT siteplan.add_month_partitions('2025-01-01 00:00:00+00', "
                           "'2025-12-31 23:00:00+00')"),
            QStringLiteral("INSERT INTO siteplan.site (name) SELECT 'Store ' || s FROM "
                           "generate_series(1, %1) s")
                .arg(sites),
            QStringLiteral("INSERT INTO siteplan.location (site_id, name) SELECT id, 'Hall' FROM "
                           "siteplan.site"),
            QStringLiteral("INSERT INTO siteplan.zone_info (location_id, zone_id, name, ctype) "
                           "SELECT l.id, z, 'Zone ' || z, '0' FROM siteplan.location l, "
                           "generate_series(1, %1) z")
                .arg(kZones),
            QStringLiteral("INSERT INTO siteplan.unit_info (location_id, unit_id, name, bus, "
                           "address, sensor_type, channel_a, channel_b, cor1, cor2) SELECT l.id, "
                           "u, 'Door ' || u, 1 + (u - 1) / 64, 1 + (u - 1) % 64, 0, 1, 2, 100, 100 "
                           "FROM siteplan.location l, generate_series(1, %1) u")
                .arg(kUnits),
            // The rows are new: the owner spares them the trigger that replaces an hour
            // sent again.
            QStringLiteral("ALTER TABLE siteplan.zone_hour DISABLE TRIGGER newest"),
            QStringLiteral("ALTER TABLE siteplan.hour_reading DISABLE TRIGGER newest"),
            // An hour of minute readings: 60 readings, the last at :59.
            QStringLiteral("INSERT INTO siteplan.hour_reading (location_id, start_at, last_at, "
                           "readings, minutes_kept) SELECT l.id, h, h + interval '59 minutes', 60, "
                           "0 FROM siteplan.location l, generate_series('2025-01-01 "
                           "00:00:00+00'::timestamptz, '2025-12-31 23:00:00+00', '1 hour') h"),
            // Each hour, each zone: its total and what it grew (a day's pattern).
            QStringLiteral("INSERT INTO siteplan.zone_hour (location_id, start_at, zone_id, "
                           "zone_ref, last_at, total, increase) SELECT r.location_id, r.start_at, "
                           "z.zone_id, z.ref, r.last_at, (z.zone_id * 7 + extract(hour FROM "
                           "r.start_at)::int * 13) % 500, (z.zone_id + extract(hour FROM "
                           "r.start_at)::int) % 40 FROM siteplan.hour_reading r JOIN "
                           "siteplan.zone_info z ON z.location_id = r.location_id"),
            QStringLiteral("ALTER TABLE siteplan.zone_hour ENABLE TRIGGER newest"),
            QStringLiteral("ALTER TABLE siteplan.hour_reading ENABLE TRIGGER newest"),
            QStringLiteral("ANALYZE siteplan.site, siteplan.location, siteplan.zone_info, "
                           "siteplan.hour_reading, siteplan.zone_hour"),
        };
        for (const QString &sql : fill) {
            if (!run(query, sql, c.error))
                return c;
        }
        std::fprintf(stderr, "central year of %s sites made in %.1f s\n", qPrintable(sites),
            double(filling.elapsed()) / 1000.0);
        c.reader = std::make_unique<central::Connection>(
            QStringLiteral("service=") + pgtest::kSiteAService);
        if (!c.reader->open()) {
            c.error = c.reader->errorText();
            return c;
        }
        const central::LocationFound found = central::findLocation(
            c.reader->database(), QStringLiteral("Store %1").arg(siteCount() / 2), QStringLiteral("Hall"));
        c.error = found.error;
        c.location = found.id;
        return c;
    }();
    return made;
}

void BM_CentralYearByTheHour(benchmark::State &state)
{
    Centre &c = centre();
    if (!c.error.isEmpty()) {
        state.SkipWithError(qPrintable(c.error));
        return;
    }
    qint64 bytes = 0;
    for (auto _ : state) {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        history::Query query(c.reader->database(), c.location);
        const history::ExportResult result = history::writeQueryCsv(query, QStringLiteral("Hall"),
            { kFirstDay, kLastDay, history::Interval::Hour, history::Measure::Increase }, out);
        if (!result.ok()) {
            state.SkipWithError(qPrintable(result.message));
            return;
        }
        bytes = out.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = double(bytes);
    state.counters["sites"] = siteCount();
}
BENCHMARK(BM_CentralYearByTheHour)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The same year of one zone across every site, a column per site: a table per location
// and month, so it grows with the sites (minutes at 100 sites; not a target).
void BM_CentralZoneAcrossSitesByTheDay(benchmark::State &state)
{
    Centre &c = centre();
    if (!c.error.isEmpty()) {
        state.SkipWithError(qPrintable(c.error));
        return;
    }
    for (auto _ : state) {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        const history::ExportResult result = central::writeAllSitesCsv(c.reader->database(),
            QStringLiteral("Zone 3"),
            { kFirstDay, kLastDay, history::Interval::Day, history::Measure::Increase }, out);
        if (!result.ok()) {
            state.SkipWithError(qPrintable(result.message));
            return;
        }
        benchmark::DoNotOptimize(out.size());
    }
}
BENCHMARK(BM_CentralZoneAcrossSitesByTheDay)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
