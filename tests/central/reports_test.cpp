/*
 * Records readings into local history databases, forwards them to a PostgreSQL test server as a
 * site's location, and checks the CSV exports made from the centre. The first test compares them
 * byte for byte with the local export, the second checks how a location is looked up by site and
 * name, and the third checks the table of one zone name across sites. The fixture creates the
 * schema before each test, so a test first fills the centre through recordAndCopy and then reads
 * it over a separate connection. The expected numbers rest on siteTables, siteZoneTotal and
 * siteReading describing the same two units and three zones.
 */
#include "central/central_reports.h"
#include "central/forwarder.h"
#include "central_fixture.h"
#include "history/csv_export.h"
#include "history/query.h"
#include "history/store.h"
#include "history/writer.h"
#include "support/history_builders.h"
#include "support/model_builders.h"
#include "support/time_zone.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>

namespace {

using history::Columns;
using history::ExportRequest;
using history::Interval;
using history::Measure;

// The time is in the process's local zone, which the fixture sets to Europe/Amsterdam; the offsets
// in the expected rows, such as +02:00 in June, depend on that.
QDateTime local(const QDate &day, int hour, int minute)
{
    return QDateTime(day, QTime(hour, minute));
}

// The tables of the site below: unit 1 (in on A, out on B) and unit 2 (in on A); zone
// row 1 is unit 1's in minus out, row 2 both units' in, row 3 unit 2's in.
std::shared_ptr<Model> siteTables()
{
    auto model = std::make_shared<Model>();
    model->UnitCount = 2;
    model->Units[1] = testmodel::unit(1, "Gate", 1, 1, 0, 1, 2);
    model->Units[2] = testmodel::unit(2, "Side", 1, 2, 0, 1, 0);
    model->ZoneCount = 3;
    // Pairs of unit and sign, one list per zone; a positive sign puts the unit's channel A on the
    // plus side, a negative one its channel B on the minus side.
    const std::initializer_list<std::pair<std::int16_t, std::int16_t>> members[]
        = { { { 1, 1 }, { 1, -1 } }, { { 1, 1 }, { 2, 1 } }, { { 2, 1 } } };
    for (int row = 1; row <= 3; ++row) {
        ZoneRecord &zone = model->Zones[std::size_t(row)];
        zone.ID = std::int16_t(row);
        for (const auto &[unit, sign] : members[row - 1]) {
            auto &units = sign > 0 ? zone.PlusUnit : zone.MinusUnit;
            auto &channels = sign > 0 ? zone.PlusChannel : zone.MinusChannel;
            // Element 0 holds the number of members and the members start at 1, so the increment
            // both counts the member and gives its place. Zone 2 ends with PlusUnit holding 2, 1,
            // 2, and zone 1 with one entry on each side.
            const int j = ++units[0];
            units[std::size_t(j)] = unit;
            channels[std::size_t(j)] = sign > 0 ? QStringLiteral("A") : QStringLiteral("B");
        }
    }
    return model;
}

// The zone rule of those tables.
std::int32_t siteZoneTotal(const Model &model, int row)
{
    const UnitRecord &gate = model.Units[1];
    const UnitRecord &side = model.Units[2];
    // Must give the same totals as the members in siteTables and the zones in siteReading. With 10
    // in and 2 out at the gate and 5 in at the side, rows 1 to 3 give 8, 15 and 5.
    switch (row) {
    case 1:
        return gate.CountA - gate.CountB;
    case 2:
        return gate.CountA + side.CountA;
    default:
        return side.CountA;
    }
}

// A reading of the gate with a second unit and zones whose names need the export's
// care: a comma and quotes, a formula's first character, a name two zones share.
history::Reading siteReading(const QDateTime &at, std::int32_t in, std::int32_t out)
{
    history::Reading reading = testhistory::gateReading(at, in, out);
    // A copy of the gate's unit, so whatever is not overwritten below stays as gateReading set it.
    history::UnitReading side = reading.units.first();
    side.id = 2;
    side.name = QStringLiteral("Side door, \"east\"");
    side.address = 2;
    side.counters = { in / 2, 0, 0, 0 };
    side.countA = in / 2;
    // The side unit counts on channel A only, so its B count is absent rather than zero.
    side.countB.reset();
    reading.units << side;
    const struct
    {
        int id;
        const char *name;
        // The division drops the remainder, as it does for the side unit's count: 99 in gives 49
        // for the side and 99 + 49 = 148 for both.
        std::int32_t total;
    } zones[] = { { 2, "=All in", in + in / 2 }, { 3, "inside", in / 2 } };
    for (const auto &z : zones) {
        // Copied from the gate's zone, which stays first because the new ones are appended. Its
        // name, "Inside", is the one that "inside" shares apart from case.
        history::ZoneReading zone = reading.zones.first();
        zone.row = z.id;
        zone.id = z.id;
        zone.name = QString::fromLatin1(z.name);
        zone.total = z.total;
        reading.zones << zone;
    }
    // Built once and shared, so the readings all point at the same tables object.
    static const std::shared_ptr<Model> tables = siteTables();
    reading.tables = tables;
    return reading;
}

// Adds to the base fixture a ready schema, a fixed time zone and the two helpers that carry
// readings to the centre and export them again. Local histories live in temporary folders kept
// until the test ends, because a test may export from them after they have been forwarded.
class CentralReports : public CentralTest
{
protected:
    void SetUp() override
    {
        CentralTest::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // missing schema.
        ASSERT_TRUE(setUpSchema().ok);
    }

    // Writes `readings` into a new local history and has the forwarder send it to the
    // centre as `location` of `site`; the folder of the local history.
    QString recordAndCopy(const QString &site, const QString &location,
        const QList<history::Reading> &readings, const QList<limits::StateChange> &changes = {})
    {
        // The centre knows a location by its folder's name.
        folders.push_back(std::make_unique<QTemporaryDir>());
        // Each call has its own temporary parent folder, so "Hall" and "HALL" cannot fall together
        // on a file system that ignores case.
        QDir(folders.back()->path()).mkpath(location);
        const QString folder = QDir(folders.back()->path()).filePath(location);
        {
            // The writer is closed and destroyed before the forwarder opens the same folder, so
            // the forwarder finds a finished history.
            history::Writer writer(siteZoneTotal, history::Settings());
            for (const history::Reading &reading : readings)
                writer.write(folder, reading);
            if (!changes.isEmpty())
                writer.writeStateChanges(folder, changes);
            EXPECT_EQ(writer.statusText(), QString());
            writer.close();
        }
        central::Settings settings;
        settings.configured = true;
        settings.site = site;
        // Every site is sent through the same login here, whatever its name, so one login owns
        // several sites in these tests.
        settings.service = pgtest::kSiteAService;
        central::Forwarder forwarder(settings);
        // Only CaughtUp will do: a partial copy would later look like a difference between the
        // exports.
        EXPECT_EQ(forwarder.forwardAll(folder), central::Forwarder::Result::CaughtUp)
            << forwarder.errorText().toStdString();
        return folder;
    }

    // The export of `request` of the centre's location through the local export's writer.
    testhistory::Exported centralExport(
        const QString &site, const QString &location, const ExportRequest &request)
    {
        central::Connection reader(serviceOptions(pgtest::kSiteAService));
        if (!reader.open()) {
            // The ASSERT macros return without a value and cannot be used in a function that
            // returns one, so the failure is recorded by hand and an empty export returned.
            ADD_FAILURE() << reader.errorText().toStdString();
            return {};
        }
        const central::LocationFound found
            = central::findLocation(reader.database(), site, location);
        EXPECT_EQ(found.error, QString());
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        // The query reads through the connection's database, so the connection is declared first
        // and outlives it.
        history::Query query(reader.database(), found.id);
        const history::ExportResult result
            = history::writeQueryCsv(query, found.name, request, out);
        return { result, out.data() };
    }

    // A member, so it is in force before SetUp and the test body run and the old zone returns when
    // the fixture is destroyed.
    const ScopedTimeZone zone { "Europe/Amsterdam" };
    // Destroying a QTemporaryDir removes its folder, so they are held here for as long as the
    // returned paths are used.
    std::vector<std::unique_ptr<QTemporaryDir>> folders;
};

TEST_F(CentralReports, ExportIsTheLocalExportByteForByte)
{
    // The night the clocks go back, with the evening before and a restart of the
    // logger's day totals at midnight.
    const QDate night(2026, 10, 25);
    QList<history::Reading> readings;
    std::int32_t in = 40;
    // addSecs counts elapsed time, so the 11-minute steps run through the repeated hour without a
    // jump: midnight to 06:00 takes seven hours on this night.
    for (QDateTime at = local(night.addDays(-1), 21, 7); at < local(night, 6, 0);
         at = at.addSecs(11 * 60)) {
        in = at.date() == night && in > 60 ? 3 : in + 2;
        readings << siteReading(at, in, in / 3);
    }
    limits::StateChange change;
    // 02:20 comes twice on this night; as UTC the change stands for one definite instant.
    change.at = local(night, 2, 20).toUTC();
    change.zoneId = 1;
    change.zoneName = QStringLiteral("Inside");
    change.from = limits::ZoneState::Open;
    change.to = limits::ZoneState::NearlyFull;
    change.total = 12;
    change.level = 10;
    const QString folder
        = recordAndCopy(QStringLiteral("Store 12"), QStringLiteral("Hall"), readings, { change });

    const struct
    {
        const char *name;
        ExportRequest request;
    } cases[] = {
        { "zones by the hour", { night, night, Interval::Hour, Measure::Increase } },
        { "zones' totals by the quarter",
            { night, night, Interval::QuarterHour, Measure::Totals } },
        { "units by the hour",
            { night, night, Interval::Hour, Measure::Totals, Columns::UnitChannels } },
        { "units by the quarter",
            { night.addDays(-1), night, Interval::QuarterHour, Measure::Increase,
                Columns::UnitChannels } },
        { "days", { night.addDays(-2), night.addDays(1), Interval::Day, Measure::Increase } },
        { "changes of state",
            { night.addDays(-1), night, Interval::Hour, Measure::Increase, Columns::Zones, true } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const testhistory::Exported own
            = testhistory::exported(folder, QStringLiteral("Hall"), c.request);
        // The local export has to succeed and hold rows first, or two empty exports would pass as
        // equal.
        ASSERT_TRUE(own.result.ok()) << own.result.message.toStdString();
        ASSERT_GT(own.result.rows, 0);
        // Not a table of gaps only: the night's numbers are compared.
        EXPECT_TRUE(own.csv.contains(c.request.stateChanges ? "Nearly full" : ",1")
            || own.csv.contains(",2"))
            << own.csv.toStdString();
        const testhistory::Exported centre
            = centralExport(QStringLiteral("Store 12"), QStringLiteral("Hall"), c.request);
        EXPECT_TRUE(centre.result.ok()) << centre.result.message.toStdString();
        EXPECT_EQ(centre.csv, own.csv) << "centre:\n"
                                       << centre.csv.toStdString() << "\nown:\n"
                                       << own.csv.toStdString();
        EXPECT_EQ(centre.result.rows, own.result.rows);
    }
    // A range the location has nothing in says so as the local export does.
    const ExportRequest empty { night.addDays(10), night.addDays(11) };
    const testhistory::Exported nothing
        = centralExport(QStringLiteral("Store 12"), QStringLiteral("Hall"), empty);
    EXPECT_EQ(nothing.result.status, history::ExportResult::Status::NothingRecorded);
    EXPECT_EQ(nothing.result.message,
        testhistory::exported(folder, QStringLiteral("Hall"), empty).result.message);
    EXPECT_TRUE(nothing.csv.isEmpty());
}

TEST_F(CentralReports, LocationsOfOneSiteOnlyAndFoundAsTheLocalExportFindsThem)
{
    // The three locations have different counts at the same minute, so a row shows which of them
    // was read: 99 in and 9 out give 90, 148 and 49.
    const QDate day(2026, 6, 10);
    recordAndCopy(QStringLiteral("Store 1"), QStringLiteral("Hall"),
        { siteReading(local(day, 9, 30), 10, 2) });
    recordAndCopy(QStringLiteral("Store 2"), QStringLiteral("Hall"),
        { siteReading(local(day, 9, 30), 99, 9) });
    recordAndCopy(QStringLiteral("Store 2"), QStringLiteral("HALL"),
        { siteReading(local(day, 9, 30), 77, 7) });

    const struct
    {
        const char *site;
        const char *location;
        const char *found; // the location's name as stored, or null: unknown
        const char *says; // what the totals' 09:00 row says
    } cases[] = {
        { "Store 1", "Hall", "Hall", "8,15,5" },
        { "Store 2", "Hall", "Hall", "90,148,49" },
        { "Store 2", "HALL", "HALL", "70,115,38" },
        { "store 1", "hall", "Hall", "8,15,5" }, // no exact spelling: another case
        { "Store 1", "HALL", "Hall", "8,15,5" }, // Store 2's HALL is not Store 1's
        { "Store 3", "Hall", nullptr, nullptr },
        { "Store 1", "Hall'; DROP TABLE siteplan.site; --", nullptr, nullptr },
    };
    // The data was sent with the other site's login; reading it with this one shows that the
    // lookup does not depend on who sent it.
    central::Connection reader(serviceOptions(pgtest::kSiteBService));
    ASSERT_TRUE(reader.open()) << reader.errorText().toStdString();
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.site) + " " + c.location);
        const central::LocationFound found = central::findLocation(
            reader.database(), QString::fromUtf8(c.site), QString::fromUtf8(c.location));
        if (!c.found) {
            EXPECT_TRUE(found.unknown);
            EXPECT_TRUE(found.error.startsWith(QStringLiteral("no "))) << found.error.toStdString();
            continue;
        }
        ASSERT_EQ(found.error, QString());
        EXPECT_EQ(found.name, QString::fromUtf8(c.found));
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        history::Query query(reader.database(), found.id);
        ASSERT_TRUE(history::writeQueryCsv(
            query, found.name, { day, day, Interval::Hour, Measure::Totals }, out)
                        .ok());
        // The line breaks on both sides make this a match of the whole row, so an extra or missing
        // column fails too.
        EXPECT_TRUE(
            out.data().contains("\r\n2026-06-10T09:00:00+02:00," + QByteArray(c.says) + "\r\n"))
            << out.data().toStdString();
    }
    // The two locations of Store 2 share one site row, and the lookups that found nothing have
    // neither added nor removed a site.
    EXPECT_EQ(
        cluster.value(QStringLiteral("SELECT count(*) FROM siteplan.site")), QStringLiteral("2"));
}

TEST_F(CentralReports, ZoneAcrossAllSites)
{
    // "Inside" at four sites: one with it in two locations, one of which has two zones of
    // the name; two sites whose names differ only in case; one whose name begins as a
    // formula. A fifth site counts only "Outside".
    const QDate day(2026, 6, 10);
    // The second reading has one out, so its total is one less than the number given: readings(10,
    // 20) shows 10 at 09:00 and 19 at 10:00.
    const auto readings = [&](std::int32_t first, std::int32_t second) {
        return QList<history::Reading> { testhistory::gateReading(local(day, 9, 30), first, 0),
            testhistory::gateReading(local(day, 10, 40), second, 1) };
    };
    const auto renamed = [](QList<history::Reading> list, const QString &name) {
        for (history::Reading &r : list)
            r.zones.first().name = name;
        return list;
    };
    recordAndCopy(QStringLiteral("Store 1"), QStringLiteral("Hall"), readings(10, 20));
    recordAndCopy(QStringLiteral("STORE 1"), QStringLiteral("Hall"), readings(11, 21));
    recordAndCopy(QStringLiteral("=Store 3"), QStringLiteral("Hall"), readings(13, 23));
    recordAndCopy(QStringLiteral("Store 2"), QStringLiteral("North"), readings(12, 22));
    QList<history::Reading> south = readings(14, 24);
    for (history::Reading &r : south) {
        history::ZoneReading second = r.zones.first();
        // A row and an id of its own make this a second zone although the name differs only in
        // case; its total is ten times the first one's, so the columns cannot be confused.
        second.row = 2;
        second.id = 7;
        second.name = QStringLiteral("INSIDE");
        second.total = r.zones.first().total * 10;
        r.zones << second;
    }
    recordAndCopy(QStringLiteral("Store 2"), QStringLiteral("South"), south);
    recordAndCopy(QStringLiteral("Store 4"), QStringLiteral("Hall"),
        renamed(readings(15, 25), QStringLiteral("Outside")));

    central::Connection reader(serviceOptions(pgtest::kSiteAService));
    ASSERT_TRUE(reader.open()) << reader.errorText().toStdString();
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    const history::ExportResult result = central::writeAllSitesCsv(reader.database(),
        QStringLiteral("inside"), { day, day, Interval::Hour, Measure::Totals }, out);
    ASSERT_TRUE(result.ok()) << result.message.toStdString();
    // A single day by the hour gives 24 rows, including the hours without a reading.
    EXPECT_EQ(result.rows, 24);
    const QList<QByteArray> lines = out.data().split('\n');
    ASSERT_GE(lines.size(), 12);
    // The columns are ordered by site, and the location appears only for Store 2, which has two.
    // South's two zones are told apart by their ids, 1 and 7. The apostrophe before "=Store 3"
    // keeps a spreadsheet from taking the name as a formula.
    EXPECT_EQ(lines.at(0),
        "time,'=Store 3,STORE 1 [2],Store 1 [3],Store 2 / North,Store 2 / South [1],"
        "Store 2 / South [7]\r");
    EXPECT_EQ(lines.at(9), "2026-06-10T08:00:00+02:00,,,,,,\r");
    EXPECT_EQ(lines.at(10), "2026-06-10T09:00:00+02:00,13,11,10,12,14,140\r");
    EXPECT_EQ(lines.at(11), "2026-06-10T10:00:00+02:00,22,20,19,21,23,230\r");

    // Totals by the day, a day without a reading empty; a zone no site has is nothing
    // recorded, and its name is only ever compared, never part of the SQL.
    QBuffer days;
    days.open(QIODevice::WriteOnly);
    ASSERT_TRUE(central::writeAllSitesCsv(reader.database(), QStringLiteral("Outside"),
        { day, day.addDays(1), Interval::Day, Measure::Totals }, days)
                    .ok());
    // The day's value is the total of its last reading, 25 in less 1 out.
    EXPECT_EQ(days.data(), "date,Store 4\r\n2026-06-10,24\r\n2026-06-11,\r\n");
    QBuffer none;
    none.open(QIODevice::WriteOnly);
    const history::ExportResult nothing = central::writeAllSitesCsv(reader.database(),
        QStringLiteral("Inside'); DROP TABLE siteplan.site; --"), { day, day }, none);
    EXPECT_EQ(nothing.status, history::ExportResult::Status::NothingRecorded);
    EXPECT_TRUE(none.data().isEmpty());
    // Store 1 and STORE 1 count as two sites, while Store 2 is one with two locations.
    EXPECT_EQ(
        cluster.value(QStringLiteral("SELECT count(*) FROM siteplan.site")), QStringLiteral("5"));
}

} // namespace
