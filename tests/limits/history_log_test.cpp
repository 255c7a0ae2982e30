// What the history keeps of the changes of state: all of a tick or refresh, at most
// one a zone and minute of the checks between ticks, the rest as one net change.
#include "limits/history_log.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

using limits::ZoneState;

struct Zone7
{
    limits::Monitor monitor;
    limits::HistoryLog log;
    QVector<limits::StateChange> kept;
    const QDateTime start = QDateTime(QDate(2026, 12, 15), QTime(10, 0), Qt::UTC);

    Zone7()
    {
        limits::LocationLimits l;
        l.checkEverySeconds = 5;
        l.zones.insert(7, { 20, 30, std::nullopt });
        monitor.reset(l);
    }

    // A check `second`s after the start finding `total`: a tick, or a check between ticks.
    void check(int second, std::int64_t total, bool tick)
    {
        limits::ZoneSeen zone { 1, 7, QStringLiteral("Door"), { total, false } };
        const QVector<limits::ZoneSeen> zones { zone };
        const QDateTime at = start.addSecs(second);
        const QVector<limits::StateChange> changes = monitor.check(zones, at, true, tick);
        kept << log.take(changes, monitor, zones, at, !tick);
    }
};

QString describe(const limits::StateChange &c)
{
    return QStringLiteral("%1 %2>%3 %4@%5")
        .arg(c.at.time().toString(QStringLiteral("mm:ss")), limits::stateWord(c.from),
            limits::stateWord(c.to))
        .arg(c.total.value_or(-1))
        .arg(c.level.value_or(-1));
}

QStringList described(const QVector<limits::StateChange> &changes)
{
    QStringList lines;
    for (const limits::StateChange &c : changes)
        lines << describe(c);
    return lines;
}

} // namespace

TEST(HistoryLog, AZoneKeepsOneChangeAMinuteFromTheChecksAndTheNetChangeAtTheTick)
{
    Zone7 run;
    run.check(0, 10, true); // open from the start: nothing to keep
    run.check(5, 31, false); // full: the minute's first change, kept as found
    run.check(10, 25, false); // nearly full: held back
    run.check(15, 31, false); // full again: held back
    run.check(20, 12, false); // open: held back
    run.check(60, 12, true); // the tick: open, one change from full
    run.check(65, 24, false); // nearly full: the tick's change used this minute
    run.check(120, 10, true); // back to open before the tick: nothing to keep
    run.check(125, 30, false); // full, kept
    run.check(180, 31, true); // the tick, still full
    EXPECT_EQ(described(run.kept),
        (QStringList { "00:05 Open>Full 31@30", "01:00 Full>Open 12@29", "02:05 Open>Full 30@30" }));
}

TEST(HistoryLog, EveryChangeOfTicksAndRefreshesIsKept)
{
    Zone7 run;
    const std::vector<std::int64_t> totals { 10, 22, 31, 25, 10, 35 };
    for (std::size_t i = 0; i < totals.size(); ++i)
        run.check(int(i) * 60, totals[i], true);
    EXPECT_EQ(run.kept.size(), 5);
}

TEST(HistoryLog, AZoneFlappingAtEveryCheckKeepsAboutOneChangeAMinute)
{
    Zone7 run;
    for (int second = 0; second < 3600; second += 5)
        run.check(second, second / 5 % 2 ? 31 : 25, second % 60 == 0);
    // 720 changes on the window in the hour; the history keeps at most two a minute
    // (the tick's and none from the checks, or one from the checks and the net one).
    EXPECT_LE(run.kept.size(), 61);
    EXPECT_GE(run.kept.size(), 30);
    for (int i = 1; i < run.kept.size(); ++i)
        EXPECT_EQ(run.kept[i].from, run.kept[i - 1].to) << i; // a consistent sequence
}
