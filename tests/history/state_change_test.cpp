// The zones' changes of state are kept in the history beside the readings: each once,
// in order, with the levels of their moment, read back by local day, and a history
// written before they were kept is brought up to date when it is opened for writing.
#include "config_store/config_store.h"
#include "history/csv_export.h"
#include "history/query.h"
#include "history/recorder.h"
#include "history/store.h"
#include "history/writer.h"
#include "history_fixture.h"
#include "logger_link/logger_link.h"
#include "support/history_builders.h"
#include "support/no_store_view.h"
#include "support/recording_messages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using history::Problem;
using history::Store;
using historytest::count;
using historytest::rows;
using limits::StateChange;
using limits::ZoneState;

// A summer day: Europe/Amsterdam is two hours ahead of UTC, which the expected +02:00 in the
// exports relies on.
const QDate kDay(2026, 6, 10);

// Builds a change with the time turned into UTC. Zone 1 gets the name the exports expect,
// "Inside"; other zones are named after their number.
StateChange change(const QDateTime &at, int zone, ZoneState from, ZoneState to,
    std::optional<std::int64_t> total, std::optional<std::int64_t> level,
    limits::ZoneLevels levels = { 25, 30, 27 })
{
    StateChange c;
    c.at = at.toUTC();
    c.zoneId = zone;
    c.zoneName = zone == 1 ? QStringLiteral("Inside") : QStringLiteral("Zone %1").arg(zone);
    c.from = from;
    c.to = to;
    c.total = total;
    c.level = level;
    c.levels = levels;
    return c;
}

// Takes the time in the current local zone, so it belongs inside a test, where the fixture has set
// Europe/Amsterdam. There 12:00 on kDay is 10:00 UTC.
QDateTime local(const QDate &day, int hour, int minute, int second = 0)
{
    return QDateTime(day, QTime(hour, minute, second));
}

// What a change says, for comparing lists of them.
QString described(const StateChange &c)
{
    // A missing value becomes "-", so that it cannot pass for a 0.
    const auto number = [](const std::optional<std::int64_t> &v) {
        return v ? QString::number(*v) : QStringLiteral("-");
    };
    // Each arg call fills the lowest markers left, and Qt reads two digits, so %10 is not %1
    // followed by a 0. The names and numbers go in together, which keeps a percent sign in a zone
    // name from being taken for a marker. The time is printed in UTC to the second: 12:05:07 local
    // time reads 10:05:07Z.
    return QStringLiteral("%1 %2 %3 %4->%5 total %6 level %7 levels %8/%9/%10")
        .arg(c.at.toUTC().toString(Qt::ISODate))
        .arg(c.zoneId)
        .arg(c.zoneName, limits::stateWord(c.from), limits::stateWord(c.to), number(c.total),
            number(c.level), number(c.levels.warnAt), number(c.levels.fullAt))
        .arg(number(c.levels.resumeAt));
}

QStringList described(const QList<StateChange> &changes)
{
    QStringList result;
    for (const StateChange &c : changes)
        result << described(c);
    return result;
}

// What a recorder works with: the store and the logger link of the location "North" of
// `programFolder`, with nothing on screen.
struct RecorderSurroundings
{
    // The members are constructed in the order they are declared, not in the order of this list:
    // the model, the messages and the views must stay declared before the store and the link that
    // are given them.
    explicit RecorderSurroundings(const QString &programFolder)
        : configStore(model, messages, storeView, programFolder)
        , logger(model, loggerView, messages)
    {
        ResetUnits(model);
        // Makes the location folder the subfolder North of the program folder, where the tests
        // look for history.sqlite.
        model.CurrentLocation = QStringLiteral("North");
    }

    class QuietLoggerView : public LoggerView
    {
    public:
        QString firmwareText() const override { return {}; }
        void setFirmwareText(const QString &) override { }
        void clearStatus() override { }
    };

    Model model;
    RecordingMessages messages;
    NoStoreView storeView;
    ConfigStore configStore;
    QuietLoggerView loggerView;
    LoggerLink logger;
};

// Gives each test an empty temporary folder and a fixed time zone. The tests write through a
// store, a writer or a recorder, let it close, and then look at the result through read(), which
// opens the file anew.
class StateChanges : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // The database file itself, for the tests that copy or replace it behind the store's back.
    QString path() const { return dir.filePath(QStringLiteral("history.sqlite")); }

    // The changes kept in the history of `location`, a folder in `dir` (by default `dir`).
    std::optional<QList<StateChange>> read(
        const QDate &from, const QDate &to, const QString &location = QString())
    {
        // Opened for this call alone, so the changes come from the file and not from anything a
        // writing store still holds. No value means the query failed; an empty list means it found
        // nothing.
        Store store;
        // EXPECT and not ASSERT, since a fatal assertion needs a function that returns void.
        EXPECT_TRUE(store.open(
            history::sqliteTarget(location.isEmpty() ? dir.path() : dir.filePath(location)),
            Store::Access::ReadOnly))
            << store.errorText().toStdString();
        history::Query query(store);
        const auto changes = query.stateChanges(from, to);
        // Copied into the fixture because the query is gone when the caller wants to print the
        // reason.
        error = query.errorText();
        return changes;
    }

    // Declared first, so the time zone is set before the other members exist and is put back only
    // after they are gone.
    const historytest::ScopedTimeZone zone { "Europe/Amsterdam" };
    QTemporaryDir dir;
    QString error;
};

TEST_F(StateChanges, AreKeptOnceInOrderWithTheirLevelsAndReadByLocalDay)
{
    // Two changes of one zone in one second, one to No data without a total or level,
    // and the last second of the day and the first of the next (local time).
    const QList<StateChange> changes {
        change(local(kDay, 12, 0), 1, ZoneState::Open, ZoneState::NearlyFull, 25, 25),
        change(local(kDay, 12, 5, 7), 1, ZoneState::NearlyFull, ZoneState::Full, 31, 30),
        change(local(kDay, 12, 5, 7), 1, ZoneState::Full, ZoneState::NearlyFull, 28, 27),
        change(local(kDay, 13, 0), 2, ZoneState::Open, ZoneState::NoData, std::nullopt,
            std::nullopt, { std::nullopt, 300, std::nullopt }),
        change(local(kDay, 23, 59, 59), 1, ZoneState::NearlyFull, ZoneState::Open, -3, 25),
        change(local(kDay.addDays(1), 0, 0), 1, ZoneState::Open, ZoneState::Full, 40, 30),
    };
    {
        Store store;
        ASSERT_TRUE(store.open(history::sqliteTarget(dir.path())));
        ASSERT_TRUE(store.appendStateChanges(changes)) << store.errorText().toStdString();
        // Handed over again, and one of them a third time: each is kept once.
        ASSERT_TRUE(store.appendStateChanges(changes));
        ASSERT_TRUE(store.appendStateChanges({ changes.at(1) }));
        // 13 changes were handed over in three calls and 6 are kept. The two of 12:05:07 share
        // zone and second and differ in their states, so time and zone alone must not decide what
        // counts as a repeat.
        EXPECT_EQ(count(store, QStringLiteral("state_change")), changes.size());
    }
    const auto day = read(kDay, kDay);
    ASSERT_TRUE(day) << error.toStdString();
    // The last change, at local midnight, is 22:00 UTC on the same UTC date; splitting the days by
    // UTC would wrongly put it in here as a sixth.
    EXPECT_EQ(described(*day), described(changes.mid(0, 5)));
    const auto both = read(kDay, kDay.addDays(1));
    ASSERT_TRUE(both);
    EXPECT_EQ(described(*both), described(changes));
    // The range includes both end days, and days without changes at its end do no harm.
    const auto next = read(kDay.addDays(1), kDay.addDays(3));
    ASSERT_TRUE(next);
    EXPECT_EQ(described(*next), described(changes.mid(5)));
    const auto none = read(kDay.addDays(-3), kDay.addDays(-1));
    // A range before the first change succeeds with an empty list; it is not an error.
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isEmpty());
}

TEST_F(StateChanges, AStoredValueThatCannotBeOneFailsTheReading)
{
    {
        Store store;
        ASSERT_TRUE(store.open(history::sqliteTarget(dir.path())));
        ASSERT_TRUE(store.appendStateChanges(
            { change(local(kDay, 12, 0), 1, ZoneState::Open, ZoneState::Full, 31, 30) }));
    }
    // Each case is one assignment, put into an UPDATE without a WHERE, which reaches the only row
    // there is. The 40000 is past 32767, the largest signed 16-bit number.
    const struct
    {
        const char *what;
        const char *set;
    } cases[] = {
        { "a state beyond the last", "to_state = 4" },
        { "a negative state", "from_state = -1" },
        { "a zone beyond 16 bits", "zone_id = 40000" },
        { "text for a total", "total = 'many'" },
        { "a fraction for a level", "full_at = 30.5" },
        { "text for the time", "changed_at = 'noon'" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Keeps the good file aside so that each case starts from it with a single column spoiled.
        // QFile::copy does not overwrite, so the rename at the end of the loop must have moved the
        // previous copy away.
        QFile::copy(path(), path() + QStringLiteral(".good"));
        {
            Store store;
            ASSERT_TRUE(store.open(history::sqliteTarget(dir.path())));
            // Plain SQL on the store's own connection, as appendStateChanges takes only typed
            // values and could not write text for a number.
            QSqlQuery damage(store.database());
            ASSERT_TRUE(
                damage.exec(QStringLiteral("UPDATE state_change SET ") + QLatin1String(c.set)));
        }
        // Text for the time is no longer found by the day.
        const auto changes = read(kDay, kDay);
        if (QByteArray(c.set).startsWith("changed_at")) {
            ASSERT_TRUE(changes);
            EXPECT_TRUE(changes->isEmpty());
        } else {
            // One bad row fails the whole query; it is not passed over, which would make the list
            // look complete.
            EXPECT_FALSE(changes);
            EXPECT_TRUE(error.contains(QStringLiteral("damaged"))) << error.toStdString();
        }
        // Removed first, because QFile::rename does not replace an existing file.
        QFile::remove(path());
        QFile::rename(path() + QStringLiteral(".good"), path());
    }
}

// history-v1.sqlite was written by the program before it kept changes of state: two
// readings of the gate site (testhistory::gateReading) on 10 June 2026 at 09:00 and
// 09:01 Europe/Amsterdam, in 10 and out 2, then in 14 and out 3.
TEST_F(StateChanges, AVersionOneHistoryIsReadAsItIsAndBroughtUpToDateForWriting)
{
    ASSERT_TRUE(QFile::copy(
        QDir(QStringLiteral(HISTORY_TEST_DATA)).filePath(QStringLiteral("history-v1.sqlite")),
        path()));
    // QFile::copy takes the permissions along, and a read-only original would keep the store from
    // bringing the copy up to date.
    QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner);
    const history::ExportRequest hours { kDay, kDay, history::Interval::Hour,
        history::Measure::Totals, history::Columns::Zones };
    // Taken before any store opens the file for writing, to be compared with the same export
    // afterwards.
    const QByteArray countsBefore = testhistory::exported(dir.path(), "Gate", hours).csv;
    // All 24 hours have a row, and only 09:00 has a value: the last total in the hour, 14 - 3 =
    // 11, and not the 10 - 2 = 8 of its first reading.
    EXPECT_EQ(countsBefore, QByteArray("time,Inside\r\n") + QByteArray().append([] {
        QByteArray rows;
        for (int hour = 0; hour < 24; ++hour)
            rows += QStringLiteral("2026-06-10T%1:00:00+02:00,%2\r\n")
                        .arg(hour, 2, 10, QLatin1Char('0'))
                        .arg(hour == 9 ? QStringLiteral("11") : QString())
                        .toUtf8();
        return rows;
    }()));

    // Read only, it is read as it is: no change of state, the file untouched.
    {
        Store store;
        ASSERT_TRUE(store.open(history::sqliteTarget(dir.path()), Store::Access::ReadOnly))
            << store.errorText().toStdString();
        EXPECT_EQ(store.foundVersion(), 1);
        history::Query query(store);
        const auto changes = query.stateChanges(kDay, kDay);
        ASSERT_TRUE(changes) << query.errorText().toStdString();
        EXPECT_TRUE(changes->isEmpty());
        // The version is still 1 after the query, so opening for reading did not bring the file up
        // to date.
        EXPECT_EQ(rows(store, QStringLiteral("SELECT version FROM schema_version")),
            (QList<QVariantList> { { 1 } }));
    }
    {
        Store store;
        ASSERT_TRUE(store.open(history::sqliteTarget(dir.path())))
            << store.errorText().toStdString();
        // foundVersion tells what the file held when it was opened, so it stays 1 although the
        // table below already has the new version.
        EXPECT_EQ(store.foundVersion(), 1);
        EXPECT_EQ(rows(store, QStringLiteral("SELECT version FROM schema_version")),
            (QList<QVariantList> { { Store::kSchemaVersion } }));
        EXPECT_EQ(count(store, QStringLiteral("reading")), 2);
        EXPECT_EQ(count(store, QStringLiteral("state_change")), 0);
        // Shows that the table added to the old file takes changes, not just that it exists.
        ASSERT_TRUE(store.appendStateChanges(
            { change(local(kDay, 9, 1), 1, ZoneState::Open, ZoneState::NearlyFull, 11, 10) }));
    }
    // The counts read as before, the writer goes on from the last reading, and the
    // change is there.
    EXPECT_EQ(testhistory::exported(dir.path(), "Gate", hours).csv, countsBefore);
    // A new writer has no earlier reading in memory, so the increases of the reading at 09:02 must
    // be worked out from the last one in the file.
    history::Writer writer({}, history::Settings());
    writer.write(dir.path(), testhistory::gateReading(local(kDay, 9, 2), 15, 3));
    EXPECT_EQ(writer.statusText(), QString());
    writer.close();
    {
        Store store;
        ASSERT_TRUE(store.open(history::sqliteTarget(dir.path()), Store::Access::ReadOnly));
        // The first reading has nothing before it, hence no increases. Then 14 - 10 = 4 in and 3 -
        // 2 = 1 out, and at 09:02 15 - 14 = 1 in and 3 - 3 = 0 out. A writer that had not picked
        // up the stored reading would leave the third row empty too.
        EXPECT_EQ(rows(store,
                      QStringLiteral("SELECT r.taken_at, s.increase_a, s.increase_b "
                                     "FROM reading r JOIN unit_sample s ON s.reading_id = r.id "
                                     "ORDER BY r.taken_at")),
            (QList<QVariantList> { { local(kDay, 9, 0).toSecsSinceEpoch(), QVariant(), QVariant() },
                { local(kDay, 9, 1).toSecsSinceEpoch(), 4, 1 },
                { local(kDay, 9, 2).toSecsSinceEpoch(), 1, 0 } }));
    }
    const auto changes = read(kDay, kDay);
    ASSERT_TRUE(changes);
    ASSERT_EQ(changes->size(), 1);
    EXPECT_EQ(changes->first().to, ZoneState::NearlyFull);
}

TEST_F(StateChanges, TheRecorderKeepsThemInTheOrderHandedOverInTheCurrentLocation)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("North")));
    RecorderSurroundings north(dir.path());
    // The first two fall in the same second, so the time cannot restore their order; only the
    // order of handing over can.
    const QList<StateChange> changes {
        change(local(kDay, 12, 5, 7), 1, ZoneState::NearlyFull, ZoneState::Full, 31, 30),
        change(local(kDay, 12, 5, 7), 1, ZoneState::Full, ZoneState::NearlyFull, 28, 27),
        change(local(kDay, 12, 9), 1, ZoneState::NearlyFull, ZoneState::NoData, std::nullopt,
            std::nullopt),
    };
    {
        history::Recorder recorder(north.model, north.configStore, north.logger, {}, {});
        QStringList written;
        QObject::connect(&recorder, &history::Recorder::readingWritten,
            [&written](const QString &folder) { written << folder; });
        recorder.recordStateChanges({});
        recorder.recordStateChanges(changes.mid(0, 1));
        // Parts the two changes of the same second between two calls, so the order must also hold
        // from one call to the next.
        recorder.recordStateChanges(changes.mid(1));
        // The window hands over only changes; one handed over twice is still one.
        recorder.recordStateChanges(changes.mid(2));
        // The writing is done on another thread; without this wait the status and the signals
        // would be checked too early.
        recorder.waitForWrites();
        EXPECT_EQ(recorder.statusText(), QString());
        // Posted to this thread before the writer's thread answered.
        QCoreApplication::processEvents();
        // Four calls give three signals: the empty list is not reported, while the repeated change
        // is, although it adds no row.
        EXPECT_EQ(written, QStringList(3, north.configStore.locationFolder()))
            << "the History window is told of every change handed over";
    }
    ASSERT_TRUE(
        QDir(dir.filePath(QStringLiteral("North"))).exists(QStringLiteral("history.sqlite")));
    const auto kept = read(kDay, kDay, QStringLiteral("North"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(described(*kept), described(changes));
}

// What is taken while the recorder is held goes to the history in the order it was
// handed over: at release, at the hold's time limit, or when the recorder ends.
TEST_F(StateChanges, HeldOnesAreKeptInOrderHoweverTheHoldEnds)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("North")));
    RecorderSurroundings north(dir.path());
    const QString database = dir.filePath(QStringLiteral("North/history.sqlite"));
    enum class End
    {
        Release,
        TimeLimit,
        RecorderEnds
    };
    for (const End end : { End::Release, End::TimeLimit, End::RecorderEnds }) {
        SCOPED_TRACE(int(end));
        // A change that is already stored is not kept again, so a file left from the round before
        // would satisfy the check even if this round wrote nothing. In the first round there is
        // nothing to remove.
        QFile::remove(database);
        const QList<StateChange> changes {
            change(local(kDay, 12, 5, 7), 1, ZoneState::Open, ZoneState::NearlyFull, 27, 27),
            change(local(kDay, 12, 5, 9), 1, ZoneState::NearlyFull, ZoneState::Full, 30, 30),
        };
        {
            history::Recorder recorder(north.model, north.configStore, north.logger, {}, {});
            int written = 0;
            QObject::connect(&recorder, &history::Recorder::readingWritten,
                [&written](const QString &) { ++written; });
            recorder.hold();
            recorder.recordStateChanges(changes.mid(0, 1));
            recorder.recordStateChanges(changes.mid(1));
            // Lets a signal that came too early arrive, so that the 0 below means something.
            QCoreApplication::processEvents();
            EXPECT_TRUE(recorder.isHeld());
            EXPECT_EQ(written, 0);
            // RecorderEnds has no branch: the recorder goes out of scope still held, and what it
            // holds must be written before its destructor is done.
            if (end == End::Release) {
                recorder.release();
                EXPECT_TRUE(QTest::qWaitFor([&written] { return written == 2; }, 5000));
            } else if (end == End::TimeLimit) {
                // The hold's limit plus five seconds for the write itself. The count is added to
                // milliseconds, so the limit has to be kept in that unit.
                EXPECT_TRUE(QTest::qWaitFor([&written] { return written == 2; },
                    int(history::Recorder::kHoldLimit.count()) + 5000));
                EXPECT_FALSE(recorder.isHeld());
            }
        }
        const auto kept = read(kDay, kDay, QStringLiteral("North"));
        ASSERT_TRUE(kept);
        EXPECT_EQ(described(*kept), described(changes));
    }
}

TEST_F(StateChanges, AreExportedAsCsvInsteadOfCounts)
{
    history::Writer writer({}, history::Settings());
    // Both days get a reading but only kDay gets changes, which sets apart a quiet day from one on
    // which nothing was recorded.
    for (const QDate &day : { kDay, kDay.addDays(1) }) {
        writer.write(dir.path(), testhistory::gateReading(local(day, 9, 0), 10, 2));
        ASSERT_EQ(writer.statusText(), QString());
    }
    writer.close();
    QList<StateChange> changes {
        change(local(kDay, 12, 0), 1, ZoneState::Open, ZoneState::NearlyFull, 25, 25),
        change(local(kDay, 12, 5, 7), 2, ZoneState::NearlyFull, ZoneState::Full, 31, 30),
        change(
            local(kDay, 13, 0), 3, ZoneState::Open, ZoneState::NoData, std::nullopt, std::nullopt),
        change(local(kDay, 23, 59, 59), 1, ZoneState::NearlyFull, ZoneState::Open, -3, 25),
    };
    // A name a spreadsheet would take for a formula stays text; one with a comma is quoted.
    changes[1].zoneName = QStringLiteral("=HYPERLINK(\"x\")");
    // The \xe9 is one Latin-1 character; the export writes it in UTF-8 as the two bytes \xc3\xa9.
    changes[2].zoneName = QString::fromLatin1("Caf\xe9, east");
    {
        Store store;
        ASSERT_TRUE(store.open(history::sqliteTarget(dir.path())));
        ASSERT_TRUE(store.appendStateChanges(changes));
    }
    history::ExportRequest request;
    request.from = request.to = kDay;
    request.stateChanges = true;
    const testhistory::Exported day = testhistory::exported(dir.path(), "Gate", request);
    EXPECT_TRUE(day.result.ok()) << day.result.message.toStdString();
    // Counts the changes only, not the header line.
    EXPECT_EQ(day.result.rows, 4);
    // Times carry the local offset, a missing total or level is an empty field, and quotes inside
    // a quoted name are doubled.
    EXPECT_EQ(day.csv,
        QByteArray("time,zone,from,to,total,level\r\n"
                   "2026-06-10T12:00:00+02:00,Inside,Open,Nearly full,25,25\r\n"
                   "2026-06-10T12:05:07+02:00,\"'=HYPERLINK(\"\"x\"\")\",Nearly full,Full,31,30\r\n"
                   "2026-06-10T13:00:00+02:00,\"Caf\xc3\xa9, east\",Open,No data,,\r\n"
                   "2026-06-10T23:59:59+02:00,Inside,Nearly full,Open,-3,25\r\n"));

    // A day with readings and no change is the header alone; one without readings is
    // nothing recorded, as for counts; a wrong range is refused.
    request.from = request.to = kDay.addDays(1);
    const testhistory::Exported quiet = testhistory::exported(dir.path(), "Gate", request);
    EXPECT_TRUE(quiet.result.ok());
    EXPECT_EQ(quiet.csv, QByteArray("time,zone,from,to,total,level\r\n"));
    request.from = request.to = kDay.addDays(2);
    const testhistory::Exported nothing = testhistory::exported(dir.path(), "Gate", request);
    EXPECT_EQ(nothing.result.status, history::ExportResult::Status::NothingRecorded);
    EXPECT_EQ(nothing.result.message,
        QStringLiteral(
            "No zone was recorded for location \"Gate\" from 2026-06-12 to 2026-06-12."));
    EXPECT_EQ(nothing.csv, QByteArray());
    // The range now ends before it begins.
    request.from = kDay.addDays(1);
    request.to = kDay;
    EXPECT_EQ(testhistory::exported(dir.path(), "Gate", request).result.status,
        history::ExportResult::Status::Refused);

    {
        // Spoils one of the four changes of kDay. The export must then fail as a whole and not
        // deliver the other three as if they were all.
        Store store;
        ASSERT_TRUE(store.open(history::sqliteTarget(dir.path())));
        QSqlQuery damage(store.database());
        ASSERT_TRUE(
            damage.exec(QStringLiteral("UPDATE state_change SET to_state = 9 WHERE zone_id = 3")));
    }
    request.from = request.to = kDay;
    const testhistory::Exported damaged = testhistory::exported(dir.path(), "Gate", request);
    EXPECT_EQ(damaged.result.status, history::ExportResult::Status::CannotRead);
    EXPECT_TRUE(damaged.result.message.startsWith(QStringLiteral(
        "The history of location \"Gate\" cannot be read: history.sqlite is damaged")))
        << damaged.result.message.toStdString();
}

} // namespace
