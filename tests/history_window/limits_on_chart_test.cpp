// A zone's limits on the chart: its warning and full levels as lines beside the totals,
// and the time it was full shaded, worked out from the changes of state recorded.
#include "window_fixture.h"

#include "history/store.h"
#include "history_window/limit_marks.h"

#include <QAreaSeries>
#include <QChartView>
#include <QValueAxis>

namespace {

using namespace windowtest;
using historywindow::FullStretch;
using historywindow::LevelStretch;
using historywindow::ZoneMarks;
using limits::StateChange;
using limits::ZoneState;

// The length of the day in seconds. The tests of zoneMarks() let their day start at second 0, so a
// change's minute is also its minute of that day.
constexpr std::int64_t kDayEnd = 24 * 60 * 60;

// Makes a change at a minute counted from the day's start; a negative one lies on the day before.
// The levels are those in force from the change on, with the warning level first and the full
// level second.
StateChange change(std::int64_t minute, int zone, ZoneState from, ZoneState to,
    limits::ZoneLevels levels = { 25, 30, 27 })
{
    StateChange c;
    c.at = QDateTime::fromSecsSinceEpoch(minute * 60, Qt::UTC);
    c.zoneId = zone;
    c.from = from;
    c.to = to;
    c.levels = levels;
    return c;
}

// Writes the marks as one line of text, so that an expected result fits in its case and a failure
// can be read. A zone with an entry but no marks would still print its number, so an empty text
// means that there is no entry at all.
QString text(const QHash<int, ZoneMarks> &marks)
{
    QStringList zones;
    QList<int> ids = marks.keys();
    // A QHash has no fixed order, and without sorting the text for two zones could differ from run
    // to run.
    std::sort(ids.begin(), ids.end());
    // A level that is not set prints as a dash, which keeps it apart from a level of 0.
    const auto level = [](const std::optional<std::int64_t> &v) {
        return v ? QString::number(*v) : QStringLiteral("-");
    };
    for (const int id : ids) {
        QStringList parts;
        for (const LevelStretch &s : marks.value(id).levels)
            parts << QStringLiteral("levels %1-%2 %3/%4")
                         .arg(s.from)
                         .arg(s.to)
                         .arg(level(s.warnAt), level(s.fullAt));
        for (const FullStretch &s : marks.value(id).full)
            parts << QStringLiteral("full %1-%2").arg(s.from).arg(s.to);
        zones << QStringLiteral("%1: %2").arg(id).arg(parts.join(QStringLiteral(", ")));
    }
    return zones.join(QStringLiteral("; "));
}

// Stretches are cut to the day. A zone that became full at -60 and opened at 480 was full 0-480.
// If the first known change leaves Full at 480, the zone must have been full before it, which
// gives 0-480 too. Levels reach back in the same way: the first ones known hold from 0.
TEST(ZoneMarks, LevelsHoldFromChangeToChangeAndFullStretchesFollowTheStates)
{
    using S = ZoneState;
    // Any time past the day's end will do: the day is then over, and a stretch still open runs to
    // 1440.
    const std::int64_t afterTheDay = 3 * kDayEnd;
    const struct
    {
        const char *name;
        QList<StateChange> changes; // minutes since the day's start
        // In seconds, unlike the changes. On a day not yet over, the marks end here: with 840 *
        // 60, a zone full since 600 is marked 600-840 and nothing is drawn for the time to come.
        std::int64_t now;
        const char *marks;
    } cases[] = {
        { "no change", {}, afterTheDay, "" },
        { "full over lunch",
            { change(600, 1, S::Open, S::NearlyFull), change(720, 1, S::NearlyFull, S::Full),
                change(780, 1, S::Full, S::NearlyFull) },
            afterTheDay, "1: levels 0-1440 25/30, full 720-780" },
        { "full since the day before, open at eight",
            { change(-60, 1, S::NearlyFull, S::Full), change(480, 1, S::Full, S::Open) },
            afterTheDay, "1: levels 0-1440 25/30, full 0-480" },
        { "the first change known leaves Full", { change(480, 1, S::Full, S::NearlyFull) },
            afterTheDay, "1: levels 0-1440 25/30, full 0-480" },
        { "still full at the end of a past day", { change(1000, 1, S::NearlyFull, S::Full) },
            afterTheDay, "1: levels 0-1440 25/30, full 1000-1440" },
        { "still full now, today", { change(600, 1, S::NearlyFull, S::Full) }, 840 * 60,
            "1: levels 0-840 25/30, full 600-840" },
        { "levels changed at ten",
            { change(300, 1, S::Open, S::NearlyFull),
                change(600, 1, S::NearlyFull, S::Open, { 40, 50, {} }) },
            afterTheDay, "1: levels 0-600 25/30, levels 600-1440 40/50" },
        { "only a full level", { change(300, 1, S::Open, S::Full, { {}, 30, {} }) }, afterTheDay,
            "1: levels 0-1440 -/30, full 300-1440" },
        { "no data, no levels",
            { change(300, 2, S::Open, S::NoData, {}), change(310, 2, S::NoData, S::Open, {}) },
            afterTheDay, "" },
        { "full to no data ends the stretch",
            { change(300, 1, S::NearlyFull, S::Full), change(330, 1, S::Full, S::NoData),
                change(340, 1, S::NoData, S::Full) },
            afterTheDay, "1: levels 0-1440 25/30, full 300-330, full 340-1440" },
        { "two zones, a change of the next day left out",
            { change(100, 2, S::Open, S::Full, { 5, 9, {} }),
                change(200, 1, S::Open, S::NearlyFull),
                change(1440, 2, S::Full, S::Open, { 5, 9, {} }) },
            afterTheDay, "1: levels 0-1440 25/30; 2: levels 0-1440 5/9, full 100-1440" },
    };
    // The changes passed in may lie outside the day: those before it tell the state at its start,
    // and one at 1440 already belongs to the next day and must not end a stretch in this one.
    for (const auto &c : cases)
        EXPECT_EQ(text(historywindow::zoneMarks(c.changes, 0, kDayEnd, c.now)),
            QString::fromLatin1(c.marks))
            << c.name;
}

// The fixture's zone "Inside" (ID 10) with limits: nearly full from 12, full from 20.
// It reached 13 at 09:01:10 and 21 at 09:14:50, and the logger stopped answering at
// 10:30:00 (No data).
class LimitsOnChart : public HistoryWindowTest
{
protected:
    void SetUp() override
    {
        // Comes first because it prepares the folder whose history the store opens below.
        HistoryWindowTest::SetUp();
        // Warn at 12 and full at 20, the numbers that the names of the chart's lines repeat.
        const limits::ZoneLevels levels { 12, 20, 18 };
        QList<StateChange> changes;
        // The total is what the zone had reached, the level the limit it crossed: 13 against 12,
        // then 21 against 20. Both are left out for No data, where no count is known.
        const auto add = [&](int hour, int minute, int second, ZoneState from, ZoneState to,
                             std::optional<std::int64_t> total, std::optional<std::int64_t> level) {
            StateChange c;
            c.at = QDateTime::fromSecsSinceEpoch(at(kDay, hour, minute, second), Qt::UTC);
            c.zoneId = 10;
            c.zoneName = QStringLiteral("Inside");
            c.from = from;
            c.to = to;
            c.total = total;
            c.level = level;
            c.levels = levels;
            changes << c;
        };
        add(9, 1, 10, ZoneState::Open, ZoneState::NearlyFull, 13, 12);
        add(9, 14, 50, ZoneState::NearlyFull, ZoneState::Full, 21, 20);
        add(10, 30, 0, ZoneState::Full, ZoneState::NoData, std::nullopt, std::nullopt);
        history::Store store;
        ASSERT_TRUE(store.open(history::sqliteTarget(folder)));
        // The changes go into the history before a test opens its window, so they are there when
        // the chart is first drawn.
        ASSERT_TRUE(store.appendStateChanges(changes));
    }

    // Returns the upper edge of each shaded area. The other series on the chart are lines and
    // dots, for which the cast gives null.
    static QList<QList<QPointF>> shaded(const HistoryWindow &window)
    {
        QList<QList<QPointF>> areas;
        for (QAbstractSeries *series : window.chart()->series()) {
            if (auto *area = qobject_cast<QAreaSeries *>(series))
                areas << area->upperSeries()->points();
        }
        return areas;
    }
};

TEST_F(LimitsOnChart, LevelsAreLinesBesideTotalsAndTheFullTimeIsShaded)
{
    const auto window = open();
    // Minutes since midnight with the seconds as a fraction: 09:14:50 is 554.83. The shading
    // starts at the moment of the change and not at the start of a quarter hour.
    const double full = 9 * 60 + 14 + 50.0 / 60;
    // Shaded over the whole height of the value axis, from Full to No data.
    const QList<QList<QPointF>> areas = shaded(*window);
    ASSERT_EQ(areas.size(), 1);
    // Two points are enough for the edge, as the shading is a plain rectangle from Full to No
    // data.
    ASSERT_EQ(areas.first().size(), 2);
    EXPECT_DOUBLE_EQ(areas.first().at(0).x(), full);
    EXPECT_DOUBLE_EQ(areas.first().at(1).x(), 630);
    const auto *axis = qobject_cast<QValueAxis *>(window->chart()->axes(Qt::Vertical).value(0));
    ASSERT_NE(axis, nullptr);
    // The edge lies at the axis maximum, so the shading has to be fitted again whenever the value
    // axis gets another range.
    EXPECT_DOUBLE_EQ(areas.first().at(0).y(), axis->max());
    const QList<Drawn> warn = drawn(*window, QStringLiteral("Inside, Warn at 12"));
    const QList<Drawn> fullAt = drawn(*window, QStringLiteral("Inside, Full at 20"));
    ASSERT_EQ(warn.size(), 1);
    ASSERT_EQ(fullAt.size(), 1);
    // The levels did not change that day, so one line runs over the whole of it, from 0 to 1440,
    // although the first change came at 09:01:10.
    EXPECT_EQ(warn.first().points, (QList<QPointF> { { 0, 12 }, { 1440, 12 } }));
    EXPECT_EQ(fullAt.first().points, (QList<QPointF> { { 0, 20 }, { 1440, 20 } }));
    // The same stretch is told in words for screen readers, with the seconds dropped: 09:14:50
    // becomes 09:14.
    EXPECT_TRUE(window->findChild<QChartView *>(QStringLiteral("chartView"))
                    ->accessibleDescription()
                    .contains(QStringLiteral("Inside was full 09:14 to 10:30.")));

    // Increases are not totals: no levels beside them, the full time still shaded.
    child<QComboBox>(*window, "CboMeasure")
        ->setCurrentText(QStringLiteral("Increase per interval"));
    EXPECT_TRUE(drawn(*window, QStringLiteral("Inside, Warn at 12")).isEmpty());
    EXPECT_EQ(shaded(*window).size(), 1);

    // A zone not shown has neither; another day has none.
    child<QComboBox>(*window, "CboMeasure")->setCurrentText(QStringLiteral("Totals as displayed"));
    auto *zones = child<QListWidget>(*window, "LsvZones");
    // Finds the zone by its name, since its row is not what is being tested.
    for (int row = 0; row < zones->count(); ++row) {
        if (zones->item(row)->text() == QStringLiteral("Inside"))
            zones->item(row)->setCheckState(Qt::Unchecked);
    }
    EXPECT_TRUE(shaded(*window).isEmpty());
    EXPECT_TRUE(drawn(*window, QStringLiteral("Inside, Full at 20")).isEmpty());
    // Inside is checked again before the day changes. Otherwise the last two checks would pass
    // because the zone is hidden, and say nothing about the other day.
    zones->item(0)->setCheckState(Qt::Checked);
    child<QDateEdit>(*window, "dtpDay")->setDate(kWeekBefore);
    EXPECT_TRUE(shaded(*window).isEmpty());
    EXPECT_TRUE(drawn(*window, QStringLiteral("Inside, Full at 20")).isEmpty());
}

} // namespace
