/*
 * Runs the filling program as a child process on a temporary copy of the demo folder, then opens
 * the database it leaves and compares readings, increases and changes of state with what visitors
 * should give. The tests of the HistoryDemo fixture share one run, made before the first of them,
 * and each opens the result read-only. The two other tests make a run of their own: one with
 * changed zone limits, one in which a simulated logger and the monitor go on from the filled
 * history.
 */
#include "history/local_time.h"
#include "history/query.h"
#include "history/store.h"
#include "limits/limits_file.h"
#include "logger_sim.h"
#include "main_window/frm_siteplan.h"

#include "support/quiet_views.h"
#include "support/recording_messages.h"
#include "support/test_support.h"
#include "support/time_zone.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

// history-demo run as scripts/run.sh runs it, on a copy of the demo folder; the
// history it leaves is read back through the history's own queries.

namespace {

using history::Interval;
using history::Measure;
using history::SeriesKey;
using history::SeriesKind;
using Values = QList<std::optional<std::int64_t>>;

struct ToolRun
{
    int status = -1;
    QString out;
    QString err;
};

// Waits at most two minutes (120000 ms) and returns the exit code with both outputs. When the
// program does not start, crashes or takes too long, the status stays -1, which no test takes for
// success, and whatever was printed is dropped.
ToolRun runTool(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral(HISTORY_DEMO_PATH), arguments);
    if (!tool.waitForFinished(120000) || tool.exitStatus() != QProcess::NormalExit)
        return {};
    return { tool.exitCode(), QString::fromLocal8Bit(tool.readAllStandardOutput()),
        QString::fromLocal8Bit(tool.readAllStandardError()) };
}

// Copies the files first and then each subfolder by calling itself, stopping at the first failure.
// QFile::copy never overwrites, so the target must not hold files of the same names already.
bool copyFolder(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    const QDir source(from);
    for (const QString &name : source.entryList(QDir::Files | QDir::Hidden)) {
        if (!QFile::copy(source.filePath(name), QDir(to).filePath(name)))
            return false;
    }
    for (const QString &name : source.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!copyFolder(source.filePath(name), QDir(to).filePath(name)))
            return false;
    }
    return true;
}

// The demo's Exhibition Hall filled for the week from Wednesday 10 June 2026 up to
// Wednesday 17 June 15:00, once for all tests.
class HistoryDemo : public ::testing::Test
{
protected:
    // The zone is set before the program runs and stays until the last test has read the history,
    // so both sides agree on where a day starts. A failed assertion here leaves firstRun at status
    // -1, which SetUp does not accept.
    static void SetUpTestSuite()
    {
        zone = new ScopedTimeZone("Europe/Amsterdam");
        folder = new QTemporaryDir;
        ASSERT_TRUE(folder->isValid());
        ASSERT_TRUE(copyFolder(QStringLiteral(DEMO_DATA), folder->path()));
        firstRun = runTool(arguments());
    }

    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
        delete zone;
        zone = nullptr;
    }

    static QStringList arguments()
    {
        return { QStringLiteral("--until"), QStringLiteral("2026-06-17T15:00"), folder->path(),
            QStringLiteral("Exhibition Hall") };
    }

    void SetUp() override
    {
        // Checked before the store is opened, so that a failed filling shows the program's own
        // error text.
        ASSERT_EQ(firstRun.status, 0) << firstRun.err.toStdString();
        ASSERT_TRUE(store.open(history::sqliteTarget(location()), history::Store::Access::ReadOnly))
            << store.errorText().toStdString();
    }

    static QString location()
    {
        return QDir(folder->path()).filePath(QStringLiteral("Exhibition Hall"));
    }

    // Gives the days from `from` to `to`, both included, with a column for each entry of `series`.
    // A failed query is noted as a test failure and gives an empty table, so a caller that uses []
    // on the rows should first assert how many there are.
    history::Table table(const QDate &from, const QDate &to, Interval interval, Measure measure,
        const QList<SeriesKey> &series)
    {
        history::Query query(store);
        const std::optional<history::Table> result
            = query.table({ from, to, interval, measure, series });
        EXPECT_TRUE(result) << query.errorText().toStdString();
        return result.value_or(history::Table());
    }

    QList<SeriesKey> unitChannels()
    {
        history::Query query(store);
        QList<SeriesKey> keys;
        for (const history::Series &s :
            query.unitChannels(first, last).value_or(QList<history::Series>()))
            keys << s.key;
        return keys;
    }

    static inline ScopedTimeZone *zone = nullptr;
    static inline QTemporaryDir *folder = nullptr;
    static inline ToolRun firstRun;
    const QDate first { 2026, 6, 10 }; // a Wednesday
    const QDate last { 2026, 6, 17 };
    const QDate sunday { 2026, 6, 14 };
    history::Store store;
};

TEST_F(HistoryDemo, AReadingAMinuteUpToTheGivenTimeOnceForTheLocationsNamed)
{
    EXPECT_EQ(firstRun.out,
        QStringLiteral("history-demo: Exhibition Hall: 10981 readings from 2026-06-10 to "
                       "2026-06-17 15:00\n"));
    QSqlQuery query(store.database());
    ASSERT_TRUE(
        query.exec(QStringLiteral("SELECT COUNT(*), MIN(taken_at), MAX(taken_at) FROM reading")));
    ASSERT_TRUE(query.next());
    // Seven whole days give 7 * 1440 = 10080 readings and the last day 15 * 60 = 900. One more is
    // added because the first midnight and the closing 15:00 both have a reading: 10981, as
    // printed.
    EXPECT_EQ(query.value(0).toLongLong(), 7 * 1440 + 15 * 60 + 1);
    EXPECT_EQ(query.value(1).toLongLong(), history::dayStart(first));
    EXPECT_EQ(query.value(2).toLongLong(), QDateTime(last, QTime(15, 0)).toSecsSinceEpoch());
    EXPECT_FALSE(
        QFile::exists(QDir(folder->path()).filePath(QStringLiteral("Depot North/history.sqlite"))));
    EXPECT_EQ(QDir(location())
                  .entryList({ QStringLiteral(".history-demo*") },
                      QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList())
        << "nothing of the filling is left over";

    history::Query series(store);
    QStringList zones;
    for (const history::Series &s : series.zones(first, last).value_or(QList<history::Series>()))
        zones << s.caption;
    EXPECT_EQ(zones,
        (QStringList { QStringLiteral("Inside now"), QStringLiteral("Entries today"),
            QStringLiteral("Entries last min"), QStringLiteral("Hall visits"),
            QStringLiteral("Cafe visits") }));

    // A second run leaves the history it finds as it is.
    const QByteArray before = [] {
        // The file is a local of the lambda, so it is closed again before the second run starts.
        QFile file(QDir(location()).filePath(history::kDatabaseFile));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ASSERT_FALSE(before.isEmpty());
    const ToolRun again = runTool(arguments());
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.err,
        QStringLiteral("history-demo: Exhibition Hall: has a history already; left as it is\n"));
    QFile file(QDir(location()).filePath(history::kDatabaseFile));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

TEST_F(HistoryDemo, AWeekOfVisitorsAsTheLoggerCountsThem)
{
    const QList<SeriesKey> entries { { SeriesKind::Zone, 2 } }; // "Entries today"
    // Ends on Tuesday 16 June, the last whole day. Row d is the first day plus d: row 0 is
    // Wednesday the 10th and row 4 Sunday the 14th.
    const history::Table days
        = table(first, last.addDays(-1), Interval::Day, Measure::Increase, entries);
    ASSERT_EQ(days.values.size(), 7);
    // The first day's first reading has nothing before it; the six other days are whole.
    std::int64_t quietest = std::numeric_limits<std::int64_t>::max();
    std::int64_t onSunday = -1;
    for (int d = 1; d < 7; ++d) {
        const QDate day = first.addDays(d);
        ASSERT_TRUE(days.values[d][0]) << day.toString(Qt::ISODate).toStdString();
        if (day == sunday)
            onSunday = *days.values[d][0];
        else
            quietest = std::min(quietest, *days.values[d][0]);
    }
    EXPECT_GT(onSunday, 0);
    // Sunday must stay below half of the quietest other day, Saturday included: with 300 on
    // Sunday, the quietest needs at least 601.
    EXPECT_LT(2 * onSunday, quietest) << "Sunday " << onSunday << ", quietest weekday " << quietest;

    for (int d = 0; d < 7; ++d) {
        const QDate day = first.addDays(d);
        if (day == sunday)
            continue;
        const history::Table hours = table(day, day, Interval::Hour, Measure::Increase, entries);
        // value() gives an empty entry for a row that is not there and value_or turns it into 0,
        // so missing data fails the check of the morning.
        const std::int64_t morning = hours.values.value(10).value(0).value_or(0);
        const std::int64_t lunch = hours.values.value(12).value(0).value_or(0);
        EXPECT_GT(morning, 0) << day.toString(Qt::ISODate).toStdString();
        EXPECT_GT(2 * lunch, 3 * morning) << day.toString(Qt::ISODate).toStdString() << ": lunch "
                                          << lunch << ", 10 o'clock " << morning;
        // Compared as an optional: an hour without data is not equal to 0, so the closed hours
        // must have readings and show no increase.
        for (const int closed : { 3, 8, 19, 23 })
            EXPECT_EQ(hours.values.value(closed).value(0), 0)
                << day.toString(Qt::ISODate).toStdString() << " " << closed
                << ":00: counts stand still";
    }

    // Counters never fall except at midnight, and everyone leaves by closing time.
    const QList<SeriesKey> channels = unitChannels();
    ASSERT_EQ(channels.size(), 9) << "four units with A and B, the cafe with A";
    const history::Table minutes
        = table(first, last, Interval::Minute, Measure::Increase, channels);
    const history::Table totals = table(first, last, Interval::Minute, Measure::Totals, channels);
    ASSERT_EQ(minutes.values.size(), 8 * 1440);
    for (qsizetype m = 1; m < minutes.values.size(); ++m) {
        for (qsizetype c = 0; c < channels.size(); ++c) {
            const std::optional<std::int64_t> increase = minutes.values[m][c];
            // The last reading is in row 7 * 1440 + 900 = 10980. The midnight rows are checked as
            // well: there the totals drop to 0, yet the increase must not turn negative.
            if (m <= 7 * 1440 + 15 * 60) {
                ASSERT_TRUE(increase) << "minute " << m << " column " << c;
                ASSERT_GE(*increase, 0) << "minute " << m << " column " << c;
            } else {
                ASSERT_FALSE(increase) << "after the last reading";
            }
        }
    }
    // The day totals start again at midnight, from a full day before it.
    for (int d = 1; d <= 7; ++d) {
        for (qsizetype c = 0; c < channels.size(); ++c) {
            // Row d * 1440 is the midnight that opens day d and the row before it is 23:59: for d
            // = 1, rows 1440 and 1439. A missing total fails both checks, as value_or makes it 0
            // in the first and an empty optional differs from 0 in the second.
            EXPECT_GT(totals.values[d * 1440 - 1][c].value_or(0), 0)
                << "day " << d << " column " << c;
            EXPECT_EQ(totals.values[d * 1440][c], 0) << "day " << d << " column " << c;
        }
    }
    // Nobody is inside after closing time, or at night.
    const history::Table inside = table(
        first, last.addDays(-1), Interval::Hour, Measure::Totals, { { SeriesKind::Zone, 1 } });
    for (int d = 0; d < 7; ++d) {
        EXPECT_GT(inside.values[d * 24 + 15][0].value_or(0), 0) << "day " << d << " 15:00";
        for (const int hour : { 0, 5, 19, 23 })
            EXPECT_EQ(inside.values[d * 24 + hour][0], 0) << "day " << d << " " << hour << ":00";
    }
}

// Follows each zone's changes of state: each starts where the one before ended and
// agrees with the levels it carries. Gives how many times each zone became full.
QMap<int, int> checkStateChanges(const QList<limits::StateChange> &changes)
{
    using limits::ZoneState;
    QMap<int, ZoneState> states;
    QMap<int, int> fullTimes;
    for (const limits::StateChange &change : changes) {
        const std::string when = change.at.toString(Qt::ISODate).toStdString() + " zone "
            + std::to_string(change.zoneId);
        // A reference into the map, so the assignment at the end of the loop body sets what the
        // zone's next change is compared with.
        ZoneState &state = states[change.zoneId]; // Open before its first change
        EXPECT_EQ(change.from, state) << when;
        EXPECT_NE(change.to, change.from) << when;
        EXPECT_TRUE(change.levels.any()) << when;
        // The cases below dereference the total and both levels, so a change that lacks one is
        // noted as a failure and passed over.
        if (!change.total || !change.levels.warnAt || !change.levels.fullAt) {
            ADD_FAILURE() << when << ": a total and both levels";
            continue;
        }
        const std::int64_t warn = *change.levels.warnAt;
        const std::int64_t full = *change.levels.fullAt;
        // Without a level of its own for opening again, a zone stops being full as soon as it is
        // below full: with full at 60, at 59.
        const std::int64_t resume = change.levels.resumeAt.value_or(full - 1);
        switch (change.to) {
        case ZoneState::Full:
            ++fullTimes[change.zoneId];
            EXPECT_GE(*change.total, full) << when;
            EXPECT_EQ(change.level, full) << when;
            break;
        // Two ways lead here, with different upper bounds. With levels 160, 200 and 180, a zone
        // filling up has 160 to 199; one that was full has 160 to 180, since from 181 to 199 it
        // must still be held full.
        case ZoneState::NearlyFull:
            EXPECT_GE(*change.total, warn) << when;
            EXPECT_LE(*change.total, change.from == ZoneState::Full ? resume : full - 1) << when;
            break;
        case ZoneState::Open:
            // The state before is not looked at, so a zone may go from Full straight to Open when
            // its total drops below the warning level in one step.
            EXPECT_LT(*change.total, warn) << when;
            break;
        case ZoneState::NoData:
            ADD_FAILURE() << when << ": the demo's logger always answers";
            break;
        }
        state = change.to;
    }
    return fullTimes;
}

// The week is judged by the location's ZoneLimits.ini: "Inside now" nearly full from
// 160, full from 200, open again at 180 or below, as the Zone Limits dialog shows it.
TEST_F(HistoryDemo, TheWeekHoldsTheChangesOfStateOfTheZoneWithLimits)
{
    history::Query query(store);
    const auto changes = query.stateChanges(first, last);
    ASSERT_TRUE(changes) << query.errorText().toStdString();
    const limits::LimitsRead file = limits::readLimits(location());
    ASSERT_EQ(file.problem, QString());
    ASSERT_EQ(file.limits.levels(1), (limits::ZoneLevels { 160, 200, 180 }));
    int insideNow = 0;
    for (const limits::StateChange &change : *changes) {
        const std::string when = change.at.toString(Qt::ISODate).toStdString();
        EXPECT_TRUE(file.limits.zones.contains(change.zoneId)) << when << " " << change.zoneId;
        EXPECT_EQ(change.levels, file.limits.levels(change.zoneId)) << when;
        if (change.zoneId == 1) {
            EXPECT_EQ(change.zoneName, QStringLiteral("Inside now")) << when;
            ++insideNow;
        }
    }
    const int fullTimes = checkStateChanges(*changes).value(1);
    EXPECT_GE(fullTimes, 1) << "full on a busy day";
    // One pass up and down gives four changes for one time full: nearly full, full, nearly full,
    // open. Jumping from open to full and back would give two, which is not more than 2 * 1.
    EXPECT_GT(insideNow, 2 * fullTimes) << "nearly full on the way up and down";
}

// Levels changed in a location's ZoneLimits.ini are those the filled history holds, for
// every zone that has some, and a zone without levels has no changes.
TEST(HistoryDemoLimits, TheLevelsComeFromTheLocationsFile)
{
    const ScopedTimeZone zone("Europe/Amsterdam");
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(copyFolder(QStringLiteral(DEMO_DATA), folder.path()));
    const QString location = QDir(folder.path()).filePath(QStringLiteral("Exhibition Hall"));
    // These levels differ from the demo's 160, 200 and 180, so finding them in the history shows
    // that this file was used. Zone 1 has no ResumeAt, which must come back as an empty level.
    QFile file(QDir(location).filePath(limits::kLimitsFile));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[Siteplan zone limits]\r\n\r\n[Location]\r\nHoldSeconds=0\r\n"
               "CheckEverySeconds=60\r\n\r\n[Zone]\r\nID=1\r\nName=Inside now\r\n"
               "WarnAt=30\r\nFullAt=60\r\n\r\n[Zone]\r\nID=4\r\nName=Hall visits\r\n"
               "WarnAt=100\r\nFullAt=150\r\nResumeAt=120\r\n");
    file.close();
    const ToolRun fill
        = runTool({ QStringLiteral("--days"), QStringLiteral("0"), QStringLiteral("--until"),
            QStringLiteral("2026-06-13T17:00"), folder.path(), QStringLiteral("Exhibition Hall") });
    ASSERT_EQ(fill.status, 0) << fill.err.toStdString();

    history::Store store;
    ASSERT_TRUE(store.open(history::sqliteTarget(location), history::Store::Access::ReadOnly));
    history::Query query(store);
    const QDate saturday(2026, 6, 13);
    const auto changes = query.stateChanges(saturday, saturday);
    ASSERT_TRUE(changes) << query.errorText().toStdString();
    QMap<int, int> perZone;
    for (const limits::StateChange &change : *changes) {
        ++perZone[change.zoneId];
        // Any zone other than 1 is measured against the levels of zone 4; one that should not be
        // here at all shows up in the keys below.
        const limits::ZoneLevels expected = change.zoneId == 1
            ? limits::ZoneLevels { 30, 60, std::nullopt }
            : limits::ZoneLevels { 100, 150, 120 };
        EXPECT_EQ(change.levels, expected) << change.zoneId;
    }
    EXPECT_EQ(perZone.keys(), (QList<int> { 1, 4 })) << "only the zones of the file";
    const QMap<int, int> fullTimes = checkStateChanges(*changes);
    EXPECT_GE(fullTimes.value(1), 1) << "a busy Saturday fills the hall past 60";
    EXPECT_GE(fullTimes.value(4), 1) << "and its hall visits past 150";
}

// A local time zone in which it is now between 14:00 and 15:00, when the demo site is
// open on every day of the week and has counted for hours.
QByteArray zoneAtTwoInTheAfternoon()
{
    // The offset is in whole hours, so the minutes stay as they are. At 20:30 UTC it is 14 - 20 =
    // -6, the text is DEMO6 and the local time 14:30; at 03:10 UTC it is 11, giving DEMO-11 and
    // 14:10.
    const int utcHour = QDateTime::currentDateTimeUtc().time().hour();
    const int offset = 14 - utcHour; // -9 to +14 hours east of UTC
    // POSIX zones count hours west of UTC.
    return "DEMO" + QByteArray::number(-offset);
}

// scripts/run.sh's demo: history-demo fills today up to now and leaves the logger's
// counters in the state file, logger-sim goes on from them, and the monitor's first
// live reading continues the filled history instead of starting it again.
TEST(DemoJoin, TheFirstLiveReadingContinuesTheFilledHistory)
{
    const ScopedTimeZone zone(zoneAtTwoInTheAfternoon().constData());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(copyFolder(QStringLiteral(DEMO_DATA), folder.path()));
    const QString state = folder.filePath(QStringLiteral("logger-sim.state"));
    const ToolRun fill
        = runTool({ QStringLiteral("--days"), QStringLiteral("0"), QStringLiteral("--state"), state,
            folder.path(), QStringLiteral("Exhibition Hall"), QStringLiteral("Depot North") });
    ASSERT_EQ(fill.status, 0) << fill.err.toStdString();
    // Taken right after the filling: the saved state must be of this day, and a later comparison
    // with it tells whether midnight came in between.
    const QDate today = QDate::currentDate();

    QString error;
    const std::optional<loggersim::SavedState> saved = loggersim::readStateFile(state, error);
    ASSERT_TRUE(saved) << error.toStdString();
    EXPECT_EQ(saved->day, today);
    EXPECT_EQ(saved->addresses.size(), 8U) << "the units of both locations";
    loggersim::Config config;
    config.ratePerMinute = 0;
    config.dayTotals = true;
    loggersim::LoggerSim sim(config);
    // Restored before it listens, so that no request can be answered from counters that are still
    // empty.
    sim.restore(*saved);
    ASSERT_TRUE(sim.listen());
    for (const char *location : { "Exhibition Hall", "Depot North" }) {
        QFile ini(QDir(folder.path())
                      .filePath(QString::fromLatin1(location) + QStringLiteral("/UnitConfig.ini")));
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        // The simulator's port is known only once it listens, so the configurations are changed
        // after that and before the monitor reads them. A text without PortNumber=5000 would be
        // left as it is.
        QByteArray text = ini.readAll();
        ini.close();
        text.replace("PortNumber=5000", "PortNumber=" + QByteArray::number(sim.port()));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(text);
    }

    Model model;
    NoDialogs dialogs;
    RecordingMessages messages;
    {
        // The block destroys the monitor before the history is opened for reading. waitForWrites
        // comes after Form_Load, which takes the reading, so that the queries below find it
        // stored.
        FrmSiteplan monitor(model, folder.path(), &dialogs, &messages);
        monitor.Form_Load(); // opens the Exhibition Hall and reads its logger
        monitor.history().waitForWrites();
    }
    EXPECT_EQ(messages.errors, QStringList());
    if (QDate::currentDate() != today)
        GTEST_SKIP() << "midnight passed meanwhile";

    history::Store store;
    ASSERT_TRUE(store.open(
        history::sqliteTarget(QDir(folder.path()).filePath(QStringLiteral("Exhibition Hall"))),
        history::Store::Access::ReadOnly));
    history::Query query(store);
    QList<SeriesKey> channels;
    for (const history::Series &s :
        query.unitChannels(today, today).value_or(QList<history::Series>()))
        channels << s.key;
    ASSERT_EQ(channels.size(), 9);
    const auto minutes = [&](Measure measure) {
        return query.table({ today, today, Interval::Minute, measure, channels })
            .value_or(history::Table());
    };
    const history::Table totals = minutes(Measure::Totals);
    const history::Table increases = minutes(Measure::Increase);
    ASSERT_EQ(totals.values.size(), 1440);
    ASSERT_EQ(increases.values.size(), 1440);
    // The live reading is the last; the filled ones end in its minute or the one before.
    const QTime now = QTime::currentTime();
    const int live = now.hour() * 60 + now.minute();
    ASSERT_GE(live, 14 * 60);
    ASSERT_TRUE(totals.values[live][0]) << "the live reading is there";
    std::int64_t counted = 0;
    for (qsizetype c = 0; c < channels.size(); ++c) {
        SCOPED_TRACE(c);
        const std::optional<std::int64_t> before = totals.values[live - 1][c];
        const std::optional<std::int64_t> after = totals.values[live][c];
        ASSERT_TRUE(before && after);
        // Totals of 500 at 14:29 and 503 at 14:30 must give an increase of 3, not 503, in the
        // minute where live readings take over.
        EXPECT_EQ(increases.values[live][c], *after - *before) << "the increase of one minute";
        counted += *after;
    }
    // Keeps the test from passing on empty counters, where the differences above would all be 0 as
    // well.
    EXPECT_GT(counted, 100) << "day totals of hours of visitors, which a restart would count again";
}

} // namespace
