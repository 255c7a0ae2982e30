#include "history/csv_export.h"
#include "history/local_time.h"
#include "history/writer.h"
#include "history_fixture.h"
#include "support/history_builders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The expected files in data/ were written out by hand; their time labels were worked
// out apart from the program (with Python's zoneinfo), never taken from its output.

namespace {

using history::Columns;
using history::ExportRequest;
using history::ExportResult;
using history::Interval;
using history::Measure;
using historytest::Site;

QDateTime utc(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC);
}

QByteArray expectedFile(const char *name)
{
    QFile file(QDir(QStringLiteral(HISTORY_TEST_DATA)).filePath(QString::fromLatin1(name)));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << name;
        return {};
    }
    return file.readAll();
}

// The small site of the fixture with names that need quoting, and one of an 8-bit
// configuration file: the names reach the CSV as the rest of the program reads them,
// Latin-1, and leave it as UTF-8.
void renameForExport(Site &site)
{
    site.model.Units[2].Name = QString::fromLatin1("Side door, east");
    site.model.Units[3].Name = QString::fromLatin1("Caf\xe9");
    site.model.Zones[2].Name = QString::fromLatin1("Entries \"all\", doors");
    site.model.Zones[3].Name = QString::fromLatin1("Caf\xe9 last minute");
}

class CsvExport : public ::testing::Test
{
protected:
    // What the logger's day totals were at one reading.
    struct Counts
    {
        QDateTime at;
        int entranceIn, entranceOut, sideIn, sideOut, cafe;
    };

    static void record(const QString &folder, std::initializer_list<Counts> readings)
    {
        Site site;
        renameForExport(site);
        history::Writer writer { ZoneTotal, history::Settings() };
        for (const Counts &r : readings) {
            site.counts(1, r.entranceIn, r.entranceOut);
            site.counts(2, r.sideIn, r.sideOut);
            site.counts(3, r.cafe);
            writer.write(folder, site.reading(r.at.toSecsSinceEpoch()));
            ASSERT_EQ(writer.statusText(), QString());
        }
    }

    void SetUp() override
    {
        ASSERT_TRUE(autumnDir.isValid());
        ASSERT_TRUE(springDir.isValid());
        // The night the clocks go back: readings at 01:30+02:00, 02:30+02:00,
        // 02:30+01:00 and 03:30+01:00.
        record(autumnDir.path(),
            { { utc(2026, 10, 24, 23, 30), 10, 4, 5, 1, 3 }, { utc(2026, 10, 25, 0, 30), 20, 6, 5, 1, 7 },
                { utc(2026, 10, 25, 1, 30), 26, 10, 9, 3, 7 },
                { utc(2026, 10, 25, 2, 30), 30, 10, 9, 3, 12 } });
        // The night the clocks go forward, after an evening whose day totals the
        // logger starts again at midnight: 23:30+01:00 the day before, then
        // 00:30+01:00, 01:45+01:00 and 03:15+02:00.
        record(springDir.path(),
            { { utc(2026, 3, 28, 22, 30), 50, 20, 30, 10, 40 }, { utc(2026, 3, 28, 23, 30), 2, 1, 0, 0, 1 },
                { utc(2026, 3, 29, 0, 45), 5, 3, 1, 0, 4 }, { utc(2026, 3, 29, 1, 15), 9, 4, 1, 1, 6 } });
    }

    const historytest::ScopedTimeZone zone { "Europe/Amsterdam" };
    QTemporaryDir autumnDir;
    QTemporaryDir springDir;
};

TEST_F(CsvExport, WritesTheFixedHistoryByteForByte)
{
    const QDate autumn(2026, 10, 25), spring(2026, 3, 29);
    const struct
    {
        const char *file;
        bool autumnNight;
        QDate from, to;
        Interval interval;
        Measure measure;
        Columns columns;
    } cases[] = {
        { "autumn-zones-1h-increase.csv", true, autumn, autumn, Interval::Hour, Measure::Increase,
            Columns::Zones },
        { "autumn-units-1h-totals.csv", true, autumn, autumn, Interval::Hour, Measure::Totals,
            Columns::UnitChannels },
        { "autumn-zones-15m-increase.csv", true, autumn, autumn, Interval::QuarterHour,
            Measure::Increase, Columns::Zones },
        { "spring-zones-1h-totals.csv", false, spring, spring, Interval::Hour, Measure::Totals,
            Columns::Zones },
        { "spring-units-1h-increase.csv", false, spring, spring, Interval::Hour,
            Measure::Increase, Columns::UnitChannels },
        { "spring-zones-1d-increase.csv", false, spring.addDays(-1), spring.addDays(1),
            Interval::Day, Measure::Increase, Columns::Zones },
        { "spring-zones-1d-totals.csv", false, spring.addDays(-1), spring.addDays(1),
            Interval::Day, Measure::Totals, Columns::Zones },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const testhistory::Exported out = testhistory::exported((c.autumnNight ? autumnDir : springDir).path(),
            QStringLiteral("Hall"), { c.from, c.to, c.interval, c.measure, c.columns });
        EXPECT_TRUE(out.result.ok()) << out.result.message.toStdString();
        const QByteArray expected = expectedFile(c.file);
        EXPECT_EQ(out.csv, expected) << "written:\n" << out.csv.toStdString();
        EXPECT_EQ(out.result.rows, expected.count("\r\n") - 1);
    }
}

TEST_F(CsvExport, RetentionKeepsWhatTheHoursAndDaysSay)
{
    const QDate autumn(2026, 10, 25);
    const struct
    {
        const char *file; // what the export said before retention, or empty
        ExportRequest request;
    } exports[] = {
        { "autumn-zones-1h-increase.csv", { autumn, autumn, Interval::Hour, Measure::Increase } },
        { "autumn-units-1h-totals.csv",
            { autumn, autumn, Interval::Hour, Measure::Totals, Columns::UnitChannels } },
        // One reading an hour: the quarter of the hour's last reading is where it was.
        { "autumn-zones-15m-increase.csv", { autumn, autumn, Interval::QuarterHour } },
        { nullptr, { autumn.addDays(-1), autumn.addDays(1), Interval::Day, Measure::Increase,
                       Columns::UnitChannels } },
        { nullptr, { autumn.addDays(-1), autumn.addDays(1), Interval::Day, Measure::Totals } },
    };
    QList<QByteArray> before;
    for (const auto &e : exports)
        before << testhistory::exported(autumnDir.path(), QStringLiteral("Hall"), e.request).csv;

    // Three days later, keeping a day of readings: the night of the clock change keeps
    // only its hours.
    history::Settings oneDay;
    oneDay.minuteDays = 1;
    history::Writer writer { ZoneTotal, oneDay };
    Site site;
    renameForExport(site);
    writer.write(autumnDir.path(), site.reading(utc(2026, 10, 28, 9, 0).toSecsSinceEpoch()));
    ASSERT_EQ(writer.statusText(), QString());
    while (writer.reduceOldReadings(autumn.addDays(3))) { }
    EXPECT_EQ(historytest::count(writer.store(), QStringLiteral("reading")), 1);
    EXPECT_EQ(historytest::rows(writer.store(),
                  QStringLiteral("SELECT COUNT(*) FROM hour_reading WHERE minutes_kept = 0")),
        (QList<QVariantList> { { 4 } }));
    writer.close();

    for (qsizetype i = 0; i < before.size(); ++i) {
        const auto &e = exports[i];
        const testhistory::Exported after
            = testhistory::exported(autumnDir.path(), QStringLiteral("Hall"), e.request);
        EXPECT_TRUE(after.result.ok()) << after.result.message.toStdString();
        EXPECT_EQ(after.csv, before[i]) << i << ":\n" << after.csv.toStdString();
        if (e.file) {
            EXPECT_EQ(after.csv, expectedFile(e.file));
        }
    }
    EXPECT_TRUE(before.value(3).contains("\r\n2026-10-25,20,6,4,2,9\r\n")) << before.value(3).toStdString();
}

TEST(CsvRecord, QuotesOnlyWhatRfc4180Needs)
{
    const struct
    {
        QStringList fields;
        QByteArray record;
    } cases[] = {
        { { "time", "Hall A" }, "time,Hall A\r\n" },
        { { "a,b" }, "\"a,b\"\r\n" },
        { { "say \"hi\"" }, "\"say \"\"hi\"\"\"\r\n" },
        { { "two\nlines", "cr\r" }, "\"two\nlines\",\"cr\r\"\r\n" },
        { { "", " spaced ", "" }, ", spaced ,\r\n" },
        { { QString::fromLatin1("Caf\xe9") }, "Caf\xc3\xa9\r\n" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(history::csvRecord(c.fields), c.record) << c.fields.join(QLatin1Char('|')).toStdString();
}

TEST(IntervalLabel, LocalTimeWithItsOffsetOrTheDate)
{
    const struct
    {
        const char *timeZone;
        QDateTime at;
        Interval interval;
        const char *label;
    } cases[] = {
        { "UTC", utc(2026, 1, 5, 13, 15), Interval::QuarterHour, "2026-01-05T13:15:00+00:00" },
        { "Europe/London", utc(2026, 1, 5, 13, 0), Interval::Hour, "2026-01-05T13:00:00+00:00" },
        { "Europe/London", utc(2026, 7, 5, 13, 0), Interval::Hour, "2026-07-05T14:00:00+01:00" },
        { "America/St_Johns", utc(2026, 1, 5, 13, 0), Interval::Hour, "2026-01-05T09:30:00-03:30" },
        { "Asia/Kolkata", utc(2026, 1, 5, 13, 0), Interval::Hour, "2026-01-05T18:30:00+05:30" },
        { "Europe/Amsterdam", utc(2026, 10, 24, 22, 0), Interval::Day, "2026-10-25" },
    };
    for (const auto &c : cases) {
        const historytest::ScopedTimeZone zone(c.timeZone);
        EXPECT_EQ(history::intervalLabel(history::withOffset(c.at.toSecsSinceEpoch()), c.interval),
            QLatin1String(c.label))
            << c.timeZone;
    }
}

TEST_F(CsvExport, SaysWhyNothingIsWritten)
{
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    const QDate autumn(2026, 10, 25);
    const struct
    {
        const char *name;
        QString folder;
        ExportRequest request;
        ExportResult::Status status;
        const char *message;
    } cases[] = {
        { "no history", empty.path(), { autumn, autumn }, ExportResult::Status::NoHistory,
            "No history has been recorded for location \"Hall\"." },
        { "a day without readings", autumnDir.path(), { autumn.addDays(2), autumn.addDays(3) },
            ExportResult::Status::NothingRecorded,
            "No zone was recorded for location \"Hall\" from 2026-10-27 to 2026-10-28." },
        { "from after to", autumnDir.path(), { autumn, autumn.addDays(-1) },
            ExportResult::Status::Refused,
            "The first day (2026-10-25) is after the last day (2026-10-24)." },
        { "too long", autumnDir.path(), { autumn.addDays(-history::kMaxExportDays), autumn },
            ExportResult::Status::Refused, "longer than 3660 days" },
    };
    for (const auto &c : cases) {
        const testhistory::Exported out = testhistory::exported(c.folder, QStringLiteral("Hall"), c.request);
        EXPECT_EQ(out.result.status, c.status) << c.name;
        EXPECT_TRUE(out.result.message.contains(QLatin1String(c.message)))
            << c.name << ": " << out.result.message.toStdString();
        EXPECT_TRUE(out.csv.isEmpty()) << c.name;
    }
    EXPECT_TRUE(QDir(empty.path()).isEmpty()) << "reading creates no history";

    // A range of exactly the longest length is taken.
    const testhistory::Exported longest = testhistory::exported(autumnDir.path(), QStringLiteral("Hall"),
        { autumn.addDays(1 - history::kMaxExportDays), autumn, Interval::Day });
    EXPECT_TRUE(longest.result.ok()) << longest.result.message.toStdString();
    EXPECT_EQ(longest.csv.count("\r\n"), 1 + history::kMaxExportDays);
}

TEST_F(CsvExport, AFileIsReplacedOnlyWhenAllIsWritten)
{
    QTemporaryDir target;
    ASSERT_TRUE(target.isValid());
    const QDate autumn(2026, 10, 25);
    const QString path = target.filePath(QStringLiteral("report.csv"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the previous report\r\n");
    old.close();

    // Nothing to export: the old report stays as it was, and nothing is left beside it.
    ExportResult result = history::exportCsvFile(
        autumnDir.path(), QStringLiteral("Hall"), { autumn.addDays(5), autumn.addDays(5) }, path);
    EXPECT_EQ(result.status, ExportResult::Status::NothingRecorded);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("the previous report\r\n"));
    old.close();
    EXPECT_EQ(QDir(target.path()).entryList(QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("report.csv") });

    result = history::exportCsvFile(autumnDir.path(), QStringLiteral("Hall"), { autumn, autumn }, path);
    EXPECT_TRUE(result.ok()) << result.message.toStdString();
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), expectedFile("autumn-zones-1h-increase.csv"));
    old.close();

    // A folder that cannot be written: nothing is written, and it says so.
    const QFileDevice::Permissions readable = QFile::ReadOwner | QFile::ExeOwner
        | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    const QString locked = target.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkdir(locked));
    ASSERT_TRUE(QFile::setPermissions(target.path(), readable | QFile::WriteOwner));
    ASSERT_TRUE(QFile::setPermissions(locked, readable));
    const historytest::AsOrdinaryUser ordinary;
    ASSERT_TRUE(ordinary.ok());
    const QString lockedPath = QDir(locked).filePath(QStringLiteral("report.csv"));
    result = history::exportCsvFile(autumnDir.path(), QStringLiteral("Hall"), { autumn, autumn }, lockedPath);
    EXPECT_EQ(result.status, ExportResult::Status::CannotWrite);
    EXPECT_TRUE(result.message.startsWith(lockedPath)) << result.message.toStdString();
    EXPECT_TRUE(QDir(locked).isEmpty());
}

} // namespace
