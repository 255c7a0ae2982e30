/*
 * Runs the built program with --export-csv and compares its exit status, standard output, standard
 * error and the files it leaves. The fixture makes a fresh program folder for each test and
 * records histories in it through the history library. The expected CSV comes from that same
 * library, run in this process on the same folder, so these tests show that the program passes its
 * arguments on rightly. Fixed header lines and one fully written-out result keep both sides from
 * being wrong in the same way. Status 0 means written, 1 that a proper request could not be met, 2
 * that the request was refused.
 */
#include "history/csv_export.h"
#include "history/store.h"
#include "history/writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "program_run.h"
#include "support/history_builders.h"
#include "support/test_support.h"
#include "support/time_zone.h"

// siteplan --export-csv as started from a shell, without a display: with one it
// would need, the program could not start at all.

namespace {

using apptest::Outcome;
using apptest::run;

// A program folder whose locations.ini lists a location with a history, one
// without, one with a damaged file, one whose name is Latin-1 in the list, and a
// name that would reach outside the folder, where a history lies too.
class CsvCommand : public ::testing::Test
{
protected:
    // Folders come first, because opening a file for writing does not create the folder it lies
    // in. A fatal failure in here makes gtest skip the test body, so no test runs on a half-made
    // folder.
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        ASSERT_TRUE(QDir(work.path()).mkpath(QStringLiteral("programs/Exhibition Hall")));
        ASSERT_TRUE(QDir(work.path()).mkpath(QStringLiteral("programs/Empty Hall")));
        ASSERT_TRUE(QDir(work.path()).mkpath(QStringLiteral("programs/Damaged")));
        ASSERT_TRUE(QDir(work.path()).mkpath(QStringLiteral("programs/Caf\u00e9")));
        // Beside "programs", not in it, so that "../secret" in the list leads here. It gets a real
        // history below: a refusal of that name can then not be put down to a missing file.
        ASSERT_TRUE(QDir(work.path()).mkpath(QStringLiteral("secret")));
        QFile list(folder(QStringLiteral("locations.ini")));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        // The list is written as raw bytes. \xe9 is the Latin-1 "é", one byte, while the folder on
        // disk is named with the Unicode character, so the program finds it only if it decodes the
        // list. The escape ends at the backslash of \r; a hex digit straight after it would be
        // taken into the number.
        list.write("[VXQsiteplan locationconfiguration]\r\n\r\nExhibition Hall\r\nEmpty Hall\r\n"
                   "Damaged\r\n../secret\r\nCaf\xe9\r\n");
        // Closing writes out what QFile still buffers; the program reads the list from another
        // process.
        list.close();
        QFile damaged(folder(QStringLiteral("Damaged/history.sqlite")));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        // An SQLite file starts with a fixed header text, which a run of "x" does not have, so the
        // file exists but cannot be read as a database.
        damaged.write(QByteArray(8192, 'x'));
        damaged.close();
        // Empty Hall and Damaged are left out on purpose. The ASSERT in record() returns from
        // record() only and the loop goes on, but the failure still keeps the test body from
        // running.
        for (const QString &location : { folder(QStringLiteral("Exhibition Hall")),
                 folder(QStringLiteral("Caf\u00e9")), work.filePath(QStringLiteral("secret")) })
            record(location);
    }

    // Only joins the path below "programs"; it neither creates anything nor checks that the name
    // exists. SetUp also uses it for plain files.
    QString folder(const QString &name) const
    {
        return QDir(work.filePath(QStringLiteral("programs"))).filePath(name);
    }

    // Readings on 10 June 2026 at 09:00, 09:01 and 10:30: a gate counting in and out,
    // and a zone of the people inside.
    static void record(const QString &location)
    {
        // A writer of its own for each location, with the default settings.
        history::Writer writer({}, history::Settings());
        const struct
        {
            int hour, minute;
            // Both counts rise from step to step, so increases and totals give different figures:
            // in goes 10, 14, 40 and out 2, 3, 21. In less out is 8, 11 and 19.
            std::int32_t in, out;
        } steps[] = { { 9, 0, 10, 2 }, { 9, 1, 14, 3 }, { 10, 30, 40, 21 } };
        for (const auto &s : steps) {
            // The time is local, so the moment recorded depends on the time zone the fixture sets.
            const history::Reading reading = testhistory::gateReading(
                QDateTime(QDate(2026, 6, 10), QTime(s.hour, s.minute)), s.in, s.out);
            writer.write(location, reading);
            // An empty status text is taken as success. Checking after each reading names the
            // location at the first one that fails.
            ASSERT_EQ(writer.statusText(), QString()) << location.toStdString();
        }
    }

    // What the export of `request` from location `name` holds, written in this process.
    QByteArray expectedCsv(const QString &name, const history::ExportRequest &request) const
    {
        // The name is used twice, for the folder to read and as the location's name in the export.
        // EXPECT and not ASSERT below, since ASSERT needs a function that returns void; after a
        // failure the caller still gets the bytes and compares them.
        const testhistory::Exported exported = testhistory::exported(folder(name), name, request);
        EXPECT_TRUE(exported.result.ok()) << exported.result.message.toStdString();
        return exported.csv;
    }

    QStringList exportArguments(const QStringList &more) const
    {
        // The folder is always given, so these runs do not depend on where the program would look
        // by itself. Later arguments follow it, as if typed after it.
        return QStringList { QStringLiteral("--export-csv"), QStringLiteral("--folder"),
                   work.filePath(QStringLiteral("programs")) }
            + more;
    }

    // Set when the fixture is built, before SetUp records anything, and kept until the test is
    // over. June in Amsterdam is two hours ahead of UTC, which is where the +02:00 in the events
    // test comes from.
    const ScopedTimeZone zone { "Europe/Amsterdam" };
    QTemporaryDir work;
};

TEST_F(CsvCommand, WritesTheHistoryToStandardOutput)
{
    const QDate day(2026, 6, 10);
    using history::Columns;
    using history::Interval;
    using history::Measure;
    // Each row gives a request twice: as typed, and as the ExportRequest it should turn into. For
    // example, 2026-06-09 to 2026-06-11 stands against day.addDays(-1) and day.addDays(1). The
    // location is the name as listed, so "exhibition HALL" must lead to "Exhibition Hall".
    const struct
    {
        const char *name;
        QStringList arguments;
        QString location;
        history::ExportRequest request;
        // Guards the comparison itself: if the library wrote nothing, an empty output would match
        // an empty expectation. It also shows that a day interval heads the column "date" and the
        // shorter ones "time".
        const char *firstLine;
    } cases[] = {
        { "zones by the hour by default",
            { "--location", "Exhibition Hall", "--from", "2026-06-10", "--to", "2026-06-10" },
            "Exhibition Hall", { day, day, Interval::Hour, Measure::Increase, Columns::Zones },
            "time,Inside\r\n" },
        { "unit totals by the day",
            { "--location", "Exhibition Hall", "--from", "2026-06-09", "--to", "2026-06-11",
                "--units", "--totals", "--interval", "1d" },
            "Exhibition Hall",
            { day.addDays(-1), day.addDays(1), Interval::Day, Measure::Totals, Columns::UnitChannels },
            "date,Gate A,Gate B\r\n" },
        { "quarter hours, one-dash options, the name in another case",
            { "-location=exhibition HALL", "-from", "2026-06-10", "-to=2026-06-10", "-interval",
                "15m", "-zones" },
            "Exhibition Hall", { day, day, Interval::QuarterHour, Measure::Increase, Columns::Zones },
            "time,Inside\r\n" },
        { "a Latin-1 name in the list",
            { "--location", QStringLiteral("Caf\u00e9"), "--from", "2026-06-10", "--to", "2026-06-10",
                "--totals" },
            QStringLiteral("Caf\u00e9"), { day, day, Interval::Hour, Measure::Totals, Columns::Zones },
            "time,Inside\r\n" },
    };
    for (const auto &c : cases) {
        const Outcome outcome = run(exportArguments(c.arguments));
        EXPECT_EQ(outcome.status, 0) << c.name << ": " << outcome.err.toStdString();
        EXPECT_EQ(outcome.err, QString()) << c.name;
        const QByteArray expected = expectedCsv(c.location, c.request);
        EXPECT_TRUE(expected.startsWith(c.firstLine)) << c.name << ": " << expected.toStdString();
        // Raw bytes, not decoded text, so the line ends and the encoding count too.
        EXPECT_EQ(outcome.outBytes, expected) << c.name;
    }
}

TEST_F(CsvCommand, RefusesWithOneLineAndStatusTwoOrFailsWithStatusOne)
{
    const QString report = work.filePath(QStringLiteral("report.csv"));
    const QString inMissingFolder = work.filePath(QStringLiteral("missing/report.csv"));
    // For the rows whose point is not the days; rows about days write out their own.
    const QStringList june { "--from", "2026-06-10", "--to", "2026-06-10" };
    const struct
    {
        const char *name;
        QStringList arguments; // after --export-csv --folder <programs>
        // 2 when the request itself is wrong, which includes a location that is not listed or may
        // not be used. 1 when the request is fine but the history or the output file lets it down.
        int status;
        // Line ends in an argument come back as "?": "Hall\nsiteplan: fine" is reported as
        // "Hall?siteplan: fine", so a name cannot add a line of its own to the message. The long
        // range runs from 2000-01-01 to 2026-06-10, 9658 days with both ends, well over the 3660
        // allowed.
        const char *part;
    } cases[] = {
        { "no location", june, 2, "--export-csv needs --location" },
        { "empty location", QStringList { "--location", "" } + june, 2, "needs --location" },
        { "no first day", { "--location", "Exhibition Hall", "--to", "2026-06-10" }, 2,
            "needs --from" },
        { "no last day", { "--location", "Exhibition Hall", "--from", "2026-06-10" }, 2,
            "needs --to" },
        { "no such month",
            { "--location", "Exhibition Hall", "--from", "2026-13-01", "--to", "2026-12-01" }, 2,
            "--from '2026-13-01' is not a day written as YYYY-MM-DD" },
        { "short form of a day",
            { "--location", "Exhibition Hall", "--from", "2026-06-10", "--to", "2026-6-1" }, 2,
            "--to '2026-6-1' is not a day" },
        { "first day after the last",
            { "--location", "Exhibition Hall", "--from", "2026-06-11", "--to", "2026-06-10" }, 2,
            "The first day (2026-06-11) is after the last day (2026-06-10)." },
        { "too long a range",
            { "--location", "Exhibition Hall", "--from", "2000-01-01", "--to", "2026-06-10" }, 2,
            "longer than 3660 days" },
        { "unknown interval",
            QStringList { "--location", "Exhibition Hall", "--interval", "5m" } + june, 2,
            "--interval '5m' is not one of 15m, 1h, 1d." },
        { "zones and units",
            QStringList { "--location", "Exhibition Hall", "--zones", "--units" } + june, 2,
            "--zones and --units cannot be given together." },
        { "events and units",
            QStringList { "--location", "Exhibition Hall", "--events", "--units" } + june, 2,
            "--events and --units cannot be given together." },
        { "events by the hour",
            QStringList { "--location", "Exhibition Hall", "--events", "--interval", "1h" } + june,
            2, "--events and --interval cannot be given together." },
        { "events as totals",
            QStringList { "--location", "Exhibition Hall", "--totals", "--events" } + june, 2,
            "--events and --totals cannot be given together." },
        { "events of a location without a history",
            QStringList { "--location", "Empty Hall", "--events" } + june, 1,
            "No history has been recorded for location \"Empty Hall\"." },
        { "events where nothing was recorded",
            { "--location", "Exhibition Hall", "--events", "--from", "2026-07-01", "--to",
                "2026-07-02" },
            1,
            "No zone was recorded for location \"Exhibition Hall\" from 2026-07-01 to "
            "2026-07-02." },
        { "output without a file",
            QStringList { "--location", "Exhibition Hall", "--output", "" } + june, 2,
            "--output needs a file." },
        { "unknown option", QStringList { "--location", "Exhibition Hall", "--bogus" } + june, 2,
            "'bogus'" },
        { "stray argument", QStringList { "--location", "Exhibition Hall", "Hall" } + june, 2,
            "'Hall'" },
        { "location not listed", QStringList { "--location", "Nowhere" } + june, 2,
            "no location \"Nowhere\" in " },
        { "a line end in the name", QStringList { "--location", "Hall\nsiteplan: fine" } + june, 2,
            "no location \"Hall?siteplan: fine\" in " },
        { "a line end in a day",
            { "--location", "Exhibition Hall", "--from", "2026-06-10\n", "--to", "2026-06-10" }, 2,
            "--from '2026-06-10?' is not a day" },
        { "a path as location", QStringList { "--location", "../secret/../secret" } + june, 2,
            "no location \"../secret/../secret\"" },
        { "a listed name outside the folder", QStringList { "--location", "../secret" } + june, 2,
            "the location \"../secret\" cannot be used: the name may not contain \"/\" or "
            "\"\\\"." },
        { "no history", QStringList { "--location", "Empty Hall" } + june, 1,
            "No history has been recorded for location \"Empty Hall\"." },
        { "a damaged history", QStringList { "--location", "Damaged" } + june, 1,
            "The history of location \"Damaged\" cannot be read: history.sqlite is damaged." },
        { "nothing in the range",
            { "--location", "Exhibition Hall", "--from", "2026-07-01", "--to", "2026-07-02" }, 1,
            "No zone was recorded for location \"Exhibition Hall\" from 2026-07-01 to "
            "2026-07-02." },
        { "an output in a missing folder",
            QStringList { "--location", "Exhibition Hall", "--output", inMissingFolder } + june, 1,
            "missing/report.csv cannot be written" },
        { "no history, written to a file",
            QStringList { "--location", "Empty Hall", "--output", report } + june, 1,
            "No history has been recorded" },
    };
    for (const auto &c : cases) {
        const Outcome outcome = run(exportArguments(c.arguments));
        EXPECT_EQ(outcome.status, c.status) << c.name << ": " << outcome.err.toStdString();
        EXPECT_TRUE(outcome.err.startsWith(QStringLiteral("siteplan: "))) << c.name;
        EXPECT_TRUE(outcome.err.contains(QString(c.part)))
            << c.name << ": " << outcome.err.toStdString();
        // The one line end is the one that closes the message.
        EXPECT_EQ(outcome.err.count(QLatin1Char('\n')), 1) << c.name << ": one line";
        // Nothing on standard output, so a caller who redirects it is not left with part of a CSV.
        EXPECT_EQ(outcome.out, QString()) << c.name;
    }
    // The last row names this file as its output, and its export fails: a failed export must not
    // leave an empty file behind.
    EXPECT_FALSE(QFileInfo::exists(report));
    // The missing folder must not be made just to hold the output.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(inMissingFolder).path()));
    // Three rows read this location, with and without --events. Opening a history that is not
    // there must not create the database.
    EXPECT_EQ(QDir(folder(QStringLiteral("Empty Hall"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
        QStringList()) << "reading creates no history";
}

TEST_F(CsvCommand, ExportOptionsNeedTheExport)
{
    // Started without exportArguments, which would add --export-csv. The equals form keeps option
    // and value in one argument, so each run holds exactly one option and the refusal can only be
    // about that one.
    for (const char *option : { "--location=Hall", "--from=2026-06-10", "--to=2026-06-10",
             "--interval=1h", "--zones", "--units", "--totals", "--events", "--output=x.csv" }) {
        const Outcome outcome = run({ QString::fromLatin1(option) });
        EXPECT_EQ(outcome.status, 2) << option;
        EXPECT_TRUE(outcome.err.contains(QStringLiteral("is only taken with --export-csv")))
            << option << ": " << outcome.err.toStdString();
    }
}

TEST_F(CsvCommand, WritesTheFileItIsGivenOnlyWhenAllIsWritten)
{
    const QString report = work.filePath(QStringLiteral("report.csv"));
    const QDate day(2026, 6, 10);
    const Outcome outcome = run(exportArguments({ "--location", "Exhibition Hall", "--from",
        "2026-06-10", "--to", "2026-06-10", "--units", "--output", report }));
    EXPECT_EQ(outcome.status, 0) << outcome.err.toStdString();
    EXPECT_EQ(outcome.out, QString());
    EXPECT_EQ(outcome.err, QString());
    QFile written(report);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The file must hold the same bytes as the export made in this process, while the checks above
    // show that nothing went to standard output as well.
    EXPECT_EQ(written.readAll(),
        expectedCsv(QStringLiteral("Exhibition Hall"),
            { day, day, history::Interval::Hour, history::Measure::Increase,
                history::Columns::UnitChannels }));

    // A target that is a folder is not replaced.
    const Outcome onFolder = run(exportArguments({ "--location", "Exhibition Hall", "--from",
        "2026-06-10", "--to", "2026-06-10", "--output", work.filePath(QStringLiteral("secret")) }));
    EXPECT_EQ(onFolder.status, 1);
    // The history in the folder is the proof that the folder was left as it was and not swapped
    // for a file.
    EXPECT_TRUE(QFileInfo(work.filePath(QStringLiteral("secret/history.sqlite"))).isFile());
    // Hidden files are listed too, since a temporary file may have a name that starts with a dot.
    // Folders are not listed, so report.csv from the first run is all that may remain.
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("report.csv") })
        << "no temporary file is left beside the targets";
}

TEST_F(CsvCommand, WritesTheChangesOfStateWithEvents)
{
    limits::StateChange full;
    // Stored as 07:01:30 UTC; the export has to turn it back into 09:01:30 local time with its
    // offset.
    full.at = QDateTime(QDate(2026, 6, 10), QTime(9, 1, 30)).toUTC();
    full.zoneId = 1;
    full.zoneName = QStringLiteral("Inside");
    full.from = limits::ZoneState::NearlyFull;
    full.to = limits::ZoneState::Full;
    full.total = 11;
    full.level = 10;
    // The zone's ID and these levels do not appear in the CSV; the row shows only the total of 11
    // and the level of 10 that belongs to the change.
    full.levels = { 8, 10, std::nullopt };
    {
        // The block ends the store's life before the exports below read the same history, one of
        // them in this process and two in the program.
        history::Store store;
        ASSERT_TRUE(store.open(history::sqliteTarget(folder(QStringLiteral("Exhibition Hall")))));
        ASSERT_TRUE(store.appendStateChanges({ full }));
    }
    // Written out by hand, unlike the expectations of the other tests. The library's own export is
    // checked against it first, so if that passes, a later failure lies in how the program calls
    // it.
    const QByteArray expected = "time,zone,from,to,total,level\r\n2026-06-10T09:01:30+02:00,Inside,"
                                "Nearly full,Full,11,10\r\n";
    history::ExportRequest request;
    // A day earlier than the change, so the range is wider than the data; the day before adds no
    // row.
    request.from = QDate(2026, 6, 9);
    request.to = QDate(2026, 6, 10);
    request.stateChanges = true;
    EXPECT_EQ(expectedCsv(QStringLiteral("Exhibition Hall"), request), expected);

    // --zones may stand beside --events, whereas --units, --interval and --totals are refused in
    // the test above.
    const QStringList arguments { "--location", "Exhibition Hall", "--from", "2026-06-09", "--to",
        "2026-06-10", "--events", "--zones" };
    const Outcome toOutput = run(exportArguments(arguments));
    EXPECT_EQ(toOutput.status, 0) << toOutput.err.toStdString();
    EXPECT_EQ(toOutput.err, QString());
    EXPECT_EQ(toOutput.outBytes, expected);

    const QString report = work.filePath(QStringLiteral("events.csv"));
    // The same request with a file added must give the same bytes as standard output did.
    const Outcome toFile = run(exportArguments(arguments + QStringList { "--output", report }));
    EXPECT_EQ(toFile.status, 0) << toFile.err.toStdString();
    QFile written(report);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), expected);
}

} // namespace
