/*
 * Records people counts through history::Writer into temporary databases, exports them as CSV and
 * compares the text with files or strings fixed in advance. The shared fixture holds two nights of
 * clock change in Amsterdam time; its tests vary interval, measure and columns, thin out old
 * readings, or aim the export at files, pipes, devices and folders. Further tests build their own
 * history to cover a missed midnight, damaged numbers and awkward names. The time zone has to be
 * set before readings are written or exported, since hours and days are local.
 */
#include "history/csv_export.h"
#include "history/local_time.h"
#include "history/writer.h"
#include "history_fixture.h"
#include "support/history_builders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <tuple>
#include <unistd.h>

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
    // Given in UTC because a local 02:30 happens twice on the autumn night and would not tell
    // which one is meant.
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC);
}

QByteArray expectedFile(const char *name)
{
    QFile file(QDir(QStringLiteral(HISTORY_TEST_DATA)).filePath(QString::fromLatin1(name)));
    if (!file.open(QIODevice::ReadOnly)) {
        // ASSERT cannot be used in a function that returns a value, so a failure is added and an
        // empty text goes back to the caller.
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
        // Running totals since midnight, which the logger starts again each day, so a later
        // reading may be lower than the one before.
        int entranceIn, entranceOut, sideIn, sideOut, cafe;
    };

    static void record(const QString &folder, std::initializer_list<Counts> readings)
    {
        Site site;
        renameForExport(site);
        history::Writer writer { ZoneTotal, history::Settings() };
        // The readings must be given in time order, because an increase is the difference from the
        // reading before.
        for (const Counts &r : readings) {
            site.counts(1, r.entranceIn, r.entranceOut);
            site.counts(2, r.sideIn, r.sideOut);
            site.counts(3, r.cafe);
            writer.write(folder, site.reading(r.at.toSecsSinceEpoch()));
            // An empty status means the write succeeded. A failure leaves only record(), so the
            // calling test still runs on.
            ASSERT_EQ(writer.statusText(), QString());
        }
    }

    void SetUp() override
    {
        // Runs anew for every test of the fixture, so one that thins out its database leaves
        // nothing behind for the others.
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

    // A member declared first, so that the zone is in force before SetUp records anything and
    // until the folders are gone.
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
        // Both days are included: from one day before spring to one day after asks for three day
        // rows.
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
        // The row count leaves out the header, so it is one less than the lines in the file.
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
        { nullptr,
            { autumn.addDays(-1), autumn.addDays(1), Interval::Day, Measure::Increase,
                Columns::UnitChannels } },
        { nullptr, { autumn.addDays(-1), autumn.addDays(1), Interval::Day, Measure::Totals } },
    };
    // Taken before anything is removed; for the exports without a file this is the only thing the
    // later text can be compared with.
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
    // This reading falls on the day given to reduceOldReadings below, so it is the one that
    // survives.
    writer.write(autumnDir.path(), site.reading(utc(2026, 10, 28, 9, 0).toSecsSinceEpoch()));
    ASSERT_EQ(writer.statusText(), QString());
    // A call returns true while there may be more to remove, so it is repeated until it returns
    // false.
    while (writer.reduceOldReadings(autumn.addDays(3))) { }
    EXPECT_EQ(historytest::count(writer.store(), QStringLiteral("reading")), 1);
    // The four readings of the night fell in four different hours, since 02:30+02:00 and
    // 02:30+01:00 count apart; each leaves one hour row whose readings are gone.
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
    // The night's first reading began the history: its increase is not known, and so
    // neither is the day's.
    EXPECT_TRUE(before.value(2).contains("\r\n2026-10-25,,,,,\r\n"))
        << before.value(2).toStdString();
    // From the night's last reading, entrance 30 in and 10 out, side door 9 in and 3 out: inside
    // is 30 - 10 + 9 - 3 = 26, entries are 30 + 9 = 39, and the cafe went from 7 to 12, so 5.
    EXPECT_TRUE(before.value(3).contains("\r\n2026-10-25,26,39,5\r\n"))
        << before.value(3).toStdString();

    // Quarter hours of the night would put each hour's whole increase in one quarter
    // and leave the others empty: refused, naming the first day that keeps only hours.
    for (const QDate &from : { autumn, autumn.addDays(-3) }) {
        // The second range begins on 22 October, yet the message must name the 25th, the first day
        // with only hours, and not the start of the range.
        const testhistory::Exported quarters = testhistory::exported(autumnDir.path(),
            QStringLiteral("Hall"), { from, autumn.addDays(3), Interval::QuarterHour });
        EXPECT_EQ(quarters.result.status, ExportResult::Status::Refused);
        EXPECT_EQ(quarters.result.message,
            QStringLiteral(
                "Only hourly figures are kept for 2026-10-25: export it by the hour or by "
                "the day."));
        EXPECT_TRUE(quarters.csv.isEmpty());
    }
    // The day of the new reading still has its readings, so quarter hours are allowed for it
    // alone.
    const testhistory::Exported kept = testhistory::exported(autumnDir.path(),
        QStringLiteral("Hall"), { autumn.addDays(3), autumn.addDays(3), Interval::QuarterHour });
    EXPECT_TRUE(kept.result.ok()) << kept.result.message.toStdString();
}

TEST(CsvRecord, QuotesOnlyWhatRfc4180Needs)
{
    // A comma, a quote, a line feed or a carriage return puts a field in quotes, and quotes inside
    // are doubled; spaces and empty fields are left bare. The last case shows an accented letter,
    // one byte in Latin-1, leaving as the two UTF-8 bytes C3 A9.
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
    // Hours and quarters carry the local time and its offset: 13:00 UTC in St. John's is
    // 09:30-03:30. A day is only a date, and the local one: 22:00 UTC on 24 October is midnight in
    // Amsterdam, so the label says the 25th, not the 24th.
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
        // Both days count, so a range from kMaxExportDays before a day up to that day is one day
        // too long: 3661 with the limit at 3660.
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
    // Days without readings get a row too, so there is one line for each day and one for the
    // header.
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
    // QDir::Hidden also lists dot files, so a temporary file left in the folder would show up
    // here.
    EXPECT_EQ(QDir(target.path()).entryList(QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("report.csv") });

    // The request names only the days; the defaults for the rest give the hourly zone increases of
    // the expected file.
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
    // The outer folder must let others pass through, since the export below runs as an ordinary
    // user; a temporary folder is open only to its owner at first.
    ASSERT_TRUE(QFile::setPermissions(target.path(), readable | QFile::WriteOwner));
    ASSERT_TRUE(QFile::setPermissions(locked, readable));
    // Permission bits do not hold back root, so the refused write can be seen only under an
    // ordinary user. The object lives to the end of the test.
    const historytest::AsOrdinaryUser ordinary;
    ASSERT_TRUE(ordinary.ok());
    const QString lockedPath = QDir(locked).filePath(QStringLiteral("report.csv"));
    result = history::exportCsvFile(autumnDir.path(), QStringLiteral("Hall"), { autumn, autumn }, lockedPath);
    EXPECT_EQ(result.status, ExportResult::Status::CannotWrite);
    EXPECT_TRUE(result.message.startsWith(lockedPath)) << result.message.toStdString();
    EXPECT_TRUE(QDir(locked).isEmpty());
}

// A day after a midnight the program did not run through: the logger started its day
// totals again at midnight, so the first reading of the day holds all that was counted
// since. Yesterday is known only up to its last reading, and the reading it began with
// had no increase: its day is empty rather than a part passed off as the whole.
TEST(CsvExportAfterMissedMidnight, TheDayRowEqualsTheDayTotal)
{
    const historytest::ScopedTimeZone zone("Europe/Amsterdam");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDate yesterday(2026, 6, 9), today(2026, 6, 10);
    Site site;
    history::Writer writer { ZoneTotal, history::Settings() };
    // Every entrance and side door total on the second morning is above the evening before, so
    // comparing totals cannot reveal the restart: entrance in goes from 300 to 400, and the
    // difference of 100 would be wrong, as 400 came in since midnight. The change of day has to
    // decide.
    const struct
    {
        QDate day;
        int hour, minute;
        int entranceIn, entranceOut, sideIn, sideOut;
    } readings[] = {
        { yesterday, 9, 0, 10, 2, 3, 1 },
        { yesterday, 17, 0, 300, 100, 80, 20 }, // the monitor stopped
        { today, 9, 30, 400, 150, 100, 30 }, // started again: all above last night's
        { today, 12, 0, 504, 160, 114, 34 },
    };
    for (const auto &r : readings) {
        site.counts(1, r.entranceIn, r.entranceOut);
        site.counts(2, r.sideIn, r.sideOut);
        site.counts(3, 0);
        writer.write(dir.path(), site.reading(historytest::at(r.day, r.hour, r.minute)));
        ASSERT_EQ(writer.statusText(), QString());
    }
    writer.close();

    // Today's zones follow from the reading at 12:00: inside is 504 - 160 + 114 - 34 = 424 and
    // entries are 504 + 114 = 618. Increase and total agree for today because the day began at
    // zero. Yesterday's totals are known, with 300 - 100 + 80 - 20 = 260 inside, but its increase
    // stays empty.
    const struct
    {
        ExportRequest request;
        const char *csv;
    } cases[] = {
        { { yesterday, today, Interval::Day, Measure::Increase, Columns::Zones },
            "date,Inside,Entries,Cafe last minute\r\n2026-06-09,,,\r\n2026-06-10,424,618,0\r\n" },
        { { yesterday, today, Interval::Day, Measure::Totals, Columns::Zones },
            "date,Inside,Entries,Cafe last minute\r\n2026-06-09,260,380,0\r\n"
            "2026-06-10,424,618,0\r\n" },
        { { yesterday, today, Interval::Day, Measure::Increase, Columns::UnitChannels },
            "date,Entrance A,Entrance B,Side door A,Side door B,Cafe A\r\n2026-06-09,,,,,\r\n"
            "2026-06-10,504,160,114,34,0\r\n" },
    };
    for (const auto &c : cases) {
        const testhistory::Exported out
            = testhistory::exported(dir.path(), QStringLiteral("Hall"), c.request);
        EXPECT_TRUE(out.result.ok()) << out.result.message.toStdString();
        EXPECT_EQ(out.csv, QByteArray(c.csv));
    }
    // Today's hours: the morning's first reading holds all counted since midnight.
    const testhistory::Exported hours = testhistory::exported(
        dir.path(), QStringLiteral("Hall"), { today, today, Interval::Hour, Measure::Increase });
    // At 09:30 inside is 400 - 150 + 100 - 30 = 320 and entries are 400 + 100 = 500, all credited
    // to the hour of 09:00.
    EXPECT_TRUE(hours.csv.contains("\r\n2026-06-10T09:00:00+02:00,320,500,0\r\n"))
        << hours.csv.toStdString();
    // Only what came since 09:30: 424 - 320 = 104 inside and 618 - 500 = 118 entries.
    EXPECT_TRUE(hours.csv.contains("\r\n2026-06-10T12:00:00+02:00,104,118,0\r\n"))
        << hours.csv.toStdString();
}

// A number that cannot be a count (text, a real number, beyond 32 bits for a total)
// or increases that add up beyond 64 bits: the file was tampered with or damaged, and
// the export fails naming it instead of writing a number made up from it.
TEST(CsvExportOfDamage, NumbersThatCannotBeCountsFailNamingTheDatabase)
{
    const historytest::ScopedTimeZone zone("Europe/Amsterdam");
    const QDate day(2026, 6, 10);
    // Readings 2 and 3 are at 09:01 and 09:02, in the same quarter, so setting both to the largest
    // signed 64-bit integer makes their sum overflow. For the total, 5000000000 is above
    // 4294967295, the most that 32 bits hold.
    const struct
    {
        const char *what;
        // SQLite can store a value of another type in an integer column, so these updates succeed
        // and the bad value is met only on export. Quarter hours are read from zone_sample, hours
        // and days from zone_hour, so each case damages the table its interval uses.
        QString sql;
        Interval interval;
        Measure measure;
    } cases[] = {
        { "two increases of the largest integer in one quarter",
            "UPDATE zone_sample SET increase = 9223372036854775807 WHERE reading_id IN (2, 3)",
            Interval::QuarterHour, Measure::Increase },
        { "text in a total", "UPDATE zone_sample SET total = 'many' WHERE reading_id = 2",
            Interval::QuarterHour, Measure::Totals },
        { "text in an hour's total", "UPDATE zone_hour SET total = 'x'", Interval::Hour,
            Measure::Totals },
        { "text in an hour's increase", "UPDATE zone_hour SET increase = '7 people'", Interval::Day,
            Measure::Increase },
        { "a real number in an increase", "UPDATE zone_hour SET increase = 2.5", Interval::Hour,
            Measure::Increase },
        { "a total beyond 32 bits", "UPDATE zone_hour SET total = 5000000000", Interval::Day,
            Measure::Totals },
        { "text in a time", "UPDATE zone_hour SET last_at = 'noon'", Interval::Hour,
            Measure::Totals },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        {
            // The inner block destroys the query and the writer before the export opens the
            // database.
            history::Writer writer { {}, history::Settings() };
            for (const auto &[minute, in, out] :
                { std::tuple { 0, 10, 2 }, { 1, 14, 3 }, { 2, 20, 5 } }) {
                writer.write(dir.path(),
                    testhistory::gateReading(QDateTime(day, QTime(9, minute)), in, out));
                ASSERT_EQ(writer.statusText(), QString());
            }
            QSqlQuery tamper(writer.store().database());
            ASSERT_TRUE(tamper.exec(c.sql)) << tamper.lastError().text().toStdString();
        }
        const testhistory::Exported out = testhistory::exported(
            dir.path(), QStringLiteral("Hall"), { day, day, c.interval, c.measure });
        EXPECT_EQ(out.result.status, ExportResult::Status::CannotRead);
        const QString database
            = QDir::toNativeSeparators(dir.filePath(QStringLiteral("history.sqlite")));
        EXPECT_TRUE(out.result.message.startsWith(
            QStringLiteral("The history of location \"Hall\" cannot be read: %1 is damaged")
                .arg(database)))
            << out.result.message.toStdString();
        // A header may already be out when the damage is met, so one line is allowed, but no row
        // may follow it.
        EXPECT_LE(out.csv.count("\r\n"), 1) << "no row: " << out.csv.toStdString();
    }
}

TEST(CsvHeader, FormulasAreNeutralisedAndRepeatedNamesTellTheirIds)
{
    using history::Series;
    using history::SeriesKind;
    const auto zone = [](int id, const char *name) {
        return Series { { SeriesKind::Zone, id }, QString::fromUtf8(name),
            QString::fromUtf8(name) };
    };
    // A channel's caption adds A or B to the unit's name, while for a zone the name and the
    // caption are the same.
    const auto channel = [](int id, const char *name, bool b) {
        return Series { { b ? SeriesKind::UnitChannelB : SeriesKind::UnitChannelA, id },
            QString::fromUtf8(name),
            QString::fromUtf8(name) + (b ? QStringLiteral(" B") : QStringLiteral(" A")) };
    };
    // A name that starts with =, +, -, @, a tab or a carriage return gets an apostrophe in front,
    // so a spreadsheet takes it as text; the same signs further on are left. Names repeated in any
    // mix of capitals get their id in brackets, placed before the channel letter. Two channels of
    // one unit share an id and do not count as a repetition.
    const struct
    {
        const char *what;
        QList<Series> series;
        // X of zone 2 becomes X [2], which is also the name of zone 5, so both of those get their
        // id once more; X [3] is unique and stays.
        QStringList captions;
    } cases[] = {
        { "formula starts",
            { zone(1, "=SUM(A1:A9)"), zone(2, "+31 6"), zone(3, "-2"), zone(4, "@cmd"),
                zone(5, "\tx"), zone(6, "\r=1"), zone(7, "a=b"), zone(8, "Hall -1"), zone(9, "") },
            { "'=SUM(A1:A9)", "'+31 6", "'-2", "'@cmd", "'\tx", "'\r=1", "a=b", "Hall -1", "" } },
        { "repeated zone names",
            { zone(3, "Hall"), zone(5, "Cafe"), zone(9, "Hall"), zone(12, "HALL") },
            { "Hall [3]", "Cafe", "Hall [9]", "HALL [12]" } },
        { "repeated unit names",
            { channel(1, "Gate", false), channel(1, "Gate", true), channel(2, "Gate", false),
                channel(4, "Door", false) },
            { "Gate [1] A", "Gate [1] B", "Gate [2] A", "Door A" } },
        { "one unit's two channels are no repetition",
            { channel(6, "Gate", false), channel(6, "Gate", true) }, { "Gate A", "Gate B" } },
        { "a bracketed name that is another's", { zone(2, "X"), zone(3, "X"), zone(5, "X [2]") },
            { "X [2] [2]", "X [3]", "X [2] [5]" } },
        { "repeated formulas", { zone(1, "=1"), zone(2, "=1") }, { "'=1 [1]", "'=1 [2]" } },
    };
    for (const auto &c : cases)
        EXPECT_EQ(history::headerCaptions(c.series), c.captions) << c.what;
}

TEST(CsvExportOfNames, OnlyTheHeaderIsNeutralisedNumbersStayPlain)
{
    const historytest::ScopedTimeZone zone("Europe/Amsterdam");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDate day(2026, 6, 10);
    history::Writer writer { {}, history::Settings() };
    // Inside is in minus out: 8 at 08:59, then 11 - 15 = -4 at 09:10 and 12 - 16 = -4 at 09:20, so
    // the hour of 09:00 ends at -4.
    for (const auto &[hour, minute, in, out] :
        { std::tuple { 8, 59, 10, 2 }, { 9, 10, 11, 15 }, { 9, 20, 12, 16 } }) {
        history::Reading reading
            = testhistory::gateReading(QDateTime(day, QTime(hour, minute)), in, out);
        // Both names begin with a sign that would start a formula, and the unit's name also holds
        // quotes, so its heading needs the apostrophe and CSV quoting together.
        reading.zones[0].name = QStringLiteral("-Inside");
        reading.units[0].name = QStringLiteral("=HYPERLINK(\"x\")");
        writer.write(dir.path(), reading);
        ASSERT_EQ(writer.statusText(), QString());
    }
    writer.close();
    // More left than came: the people inside are below zero.
    const testhistory::Exported zones = testhistory::exported(
        dir.path(), QStringLiteral("Hall"), { day, day, Interval::Hour, Measure::Totals });
    EXPECT_TRUE(zones.csv.startsWith("time,'-Inside\r\n")) << zones.csv.toStdString();
    // The -4 begins with the same sign as the heading but stays a number; an apostrophe would turn
    // it into text.
    EXPECT_TRUE(
        zones.csv.contains("\r\n2026-06-10T08:00:00+02:00,8\r\n2026-06-10T09:00:00+02:00,-4\r\n"))
        << zones.csv.toStdString();
    const testhistory::Exported units = testhistory::exported(dir.path(), QStringLiteral("Hall"),
        { day, day, Interval::Hour, Measure::Totals, Columns::UnitChannels });
    EXPECT_TRUE(
        units.csv.startsWith("time,\"'=HYPERLINK(\"\"x\"\") A\",\"'=HYPERLINK(\"\"x\"\") B\"\r\n"))
        << units.csv.toStdString();
}

// Where the CSV goes: a file is replaced once all is written; a device or a named pipe
// is written into and stays what it is; a folder is refused.
TEST_F(CsvExport, DevicesAndPipesAreWrittenIntoAndStayWhatTheyAre)
{
    QTemporaryDir target;
    ASSERT_TRUE(target.isValid());
    const QDate autumn(2026, 10, 25);
    const QByteArray expected = expectedFile("autumn-zones-1h-increase.csv");
    const auto nodeType = [](const QString &path) {
        struct stat status = {};
        // lstat looks at the path itself and not at a link's target, so a link put in the place of
        // a device would show.
        return ::lstat(QFile::encodeName(path).constData(), &status) == 0
            ? (status.st_mode & S_IFMT)
            : mode_t(0);
    };

    // A named pipe: the reader at its other end gets the text.
    const QString pipe = target.filePath(QStringLiteral("report.pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // The read end is opened first, because opening a pipe for writing waits for a reader, and
    // O_NONBLOCK keeps this open from waiting for a writer. Nothing reads until the export
    // returns, so the whole text must fit in the pipe's buffer.
    const int readEnd = ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(readEnd, 0);
    ExportResult result = history::exportCsvFile(
        autumnDir.path(), QStringLiteral("Hall"), { autumn, autumn }, pipe);
    EXPECT_TRUE(result.ok()) << result.message.toStdString();
    QByteArray received;
    char buffer[4096];
    for (ssize_t n; (n = ::read(readEnd, buffer, sizeof buffer)) > 0;)
        received.append(buffer, qsizetype(n));
    ::close(readEnd);
    EXPECT_EQ(received, expected);
    EXPECT_EQ(nodeType(pipe), mode_t(S_IFIFO));

    // A character device, first one of the test's own (root may make one), then
    // /dev/null itself, once the test's own stayed a device.
    QStringList devices;
    const QString ownNull = target.filePath(QStringLiteral("null"));
    // Major 1, minor 3 is the null device on Linux. Making a node needs privileges, so without
    // them only /dev/null is tried; a failure as root still counts as an error.
    if (::mknod(QFile::encodeName(ownNull).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        devices << ownNull;
    else
        EXPECT_NE(geteuid(), 0u) << "root makes a device node";
    devices << QStringLiteral("/dev/null");
    for (const QString &device : std::as_const(devices)) {
        result = history::exportCsvFile(
            autumnDir.path(), QStringLiteral("Hall"), { autumn, autumn }, device);
        EXPECT_TRUE(result.ok()) << device.toStdString() << ": " << result.message.toStdString();
        // An assertion, so that the loop ends before the next device is written to.
        ASSERT_EQ(nodeType(device), mode_t(S_IFCHR)) << device.toStdString();
    }
    // entryList sorts by name, so null comes before report.pipe. QDir::System is needed to list
    // pipes and devices.
    QStringList left { QStringLiteral("report.pipe") };
    if (devices.contains(ownNull))
        left.prepend(QStringLiteral("null"));
    EXPECT_EQ(QDir(target.path()).entryList(QDir::Files | QDir::System | QDir::Hidden), left)
        << "nothing left beside them";

    // A folder.
    result = history::exportCsvFile(
        autumnDir.path(), QStringLiteral("Hall"), { autumn, autumn }, target.path());
    EXPECT_EQ(result.status, ExportResult::Status::CannotWrite);
    EXPECT_EQ(result.message,
        QStringLiteral("%1 cannot be written: it is a folder.")
            .arg(QDir::toNativeSeparators(target.path())));
}

} // namespace
