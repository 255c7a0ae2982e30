// What a check sees of the zones (a failed bus gives no total to the zones on it) and
// the monitor handing on each change once.
#include "config_store/model.h"
#include "limits/limits_monitor.h"
#include "support/model_builders.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Units 1 (bus 1) and 2 (bus 2); zone 10 on unit 1, zone 20 on both, zone 30 on none,
// zone 40 of the last-minute type on unit 1.
Model twoBusModel()
{
    Model model;
    model.Units[1] = testmodel::unit(1, "Door", 1, 1, 0, 1, 2);
    model.Units[2] = testmodel::unit(2, "Gate", 2, 1, 0, 1, 2);
    model.UnitCount = 2;
    const auto zone
        = [&model](int row, int id, const char *type, std::initializer_list<int> units) {
              ZoneRecord &z = model.Zones[std::size_t(row)];
              z.ID = std::int16_t(id);
              z.Name = QStringLiteral("Zone %1").arg(id);
              z.CType = QString::fromLatin1(type);
              for (const int unit : units) {
                  const auto j = std::size_t(++z.PlusUnit[0]);
                  z.PlusUnit[j] = std::int16_t(unit);
                  z.PlusChannel[j] = QStringLiteral("A");
              }
          };
    zone(1, 10, "0", { 1 });
    zone(2, 20, "0", { 1, 2 });
    zone(3, 30, "0", {});
    zone(4, 40, "1", { 1 });
    zone(5, 10, "0", { 2 }); // a second row of ID 10: the first one counts
    model.ZoneCount = 5;
    return model;
}

std::optional<std::int64_t> shown(int row)
{
    return row * 100;
}

} // namespace

TEST(LimitsMonitor, ABusThatDidNotAnswerLeavesItsZonesWithoutTotal)
{
    const Model model = twoBusModel();
    struct Case
    {
        bool reached;
        std::array<bool, 2> buses;
        std::vector<std::optional<std::int64_t>> totals; // zones 10, 20, 30, 40
    };
    const std::vector<Case> cases = {
        { true, { true, true }, { 100, 200, 300, 400 } },
        { true, { true, false }, { 100, std::nullopt, 300, 400 } },
        { true, { false, true }, { std::nullopt, std::nullopt, 300, std::nullopt } },
        { false, { false, false }, { std::nullopt, std::nullopt, std::nullopt, std::nullopt } },
    };
    // The window keeps one list from check to check: what the last check (here of
    // another location, with other zones) left in it must not show through.
    Model other;
    for (int row = 1; row <= 6; ++row) {
        other.Zones[std::size_t(row)].ID = std::int16_t(row);
        other.Zones[std::size_t(row)].Name = QStringLiteral("Hall %1").arg(row);
    }
    other.ZoneCount = 6;
    QVector<limits::ZoneSeen> kept = limits::zonesSeen(
        other, true, { true, true }, [](int) { return std::optional<std::int64_t>(7); });
    ASSERT_EQ(kept.size(), 6);
    for (const Case &c : cases) {
        limits::zonesSeen(kept, model, c.reached, c.buses, shown);
        for (const QVector<limits::ZoneSeen> &seen :
            { limits::zonesSeen(model, c.reached, c.buses, shown), kept }) {
            ASSERT_EQ(seen.size(), 4);
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(seen[i].id, (i + 1) * 10);
                EXPECT_EQ(seen[i].row, i + 1);
                EXPECT_EQ(seen[i].name, QStringLiteral("Zone %1").arg((i + 1) * 10));
                EXPECT_EQ(seen[i].report.total, c.totals[std::size_t(i)]) << i;
            }
            EXPECT_FALSE(seen[0].report.lastMinute);
            EXPECT_TRUE(seen[3].report.lastMinute);
        }
    }
}

TEST(LimitsMonitor, EachChangeIsHandedOnOnce)
{
    const Model model = twoBusModel();
    limits::LocationLimits l;
    l.zones.insert(10, { 50, 100, std::nullopt });
    l.zones.insert(20, { 500, 600, std::nullopt });
    limits::Monitor monitor;
    monitor.reset(l);
    const QDateTime t0 = QDateTime(QDate(2026, 12, 15), QTime(9, 0), Qt::UTC);

    QVector<limits::StateChange> changes
        = monitor.check(limits::zonesSeen(model, true, { true, true }, shown), t0, true, true);
    ASSERT_EQ(changes.size(), 1); // zone 10 full at 100; zone 20 open at 200
    EXPECT_EQ(changes[0].zoneId, 10);
    EXPECT_EQ(changes[0].zoneName, QStringLiteral("Zone 10"));
    EXPECT_EQ(int(changes[0].to), int(limits::ZoneState::Full));
    EXPECT_EQ(monitor.state(20), limits::ZoneState::Open);
    EXPECT_FALSE(monitor.state(30).has_value()); // no levels, no state

    // The same totals again: nothing new to tell.
    changes = monitor.check(
        limits::zonesSeen(model, true, { true, true }, shown), t0.addSecs(5), true, false);
    EXPECT_TRUE(changes.isEmpty());

    // Bus 2 did not answer: zone 20 has no data, zone 10 stays full.
    changes = monitor.check(
        limits::zonesSeen(model, true, { true, false }, shown), t0.addSecs(10), true, false);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].zoneId, 20);
    EXPECT_EQ(int(changes[0].to), int(limits::ZoneState::NoData));

    // New levels for zone 20 only: zone 10 keeps its state, zone 20 starts afresh.
    l.zones[20] = { 100, 150, std::nullopt };
    monitor.setLimits(l);
    EXPECT_EQ(monitor.state(10), limits::ZoneState::Full);
    EXPECT_FALSE(monitor.state(20).has_value());
    changes = monitor.check(
        limits::zonesSeen(model, true, { true, true }, shown), t0.addSecs(15), true, false);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].zoneId, 20);
    EXPECT_EQ(int(changes[0].to), int(limits::ZoneState::Full));
}

TEST(LimitsMonitor, UnitsWhoseIdsShareATableSlotKeepTheirOwnBus)
{
    // IDs 3, 259 and -253 fall on one slot of the units' table; a second row of ID 3
    // is on the other bus, and the first row counts, as for the zone totals.
    Model model;
    model.Units[1] = testmodel::unit(3, "Door", 1, 1, 0, 1, 2);
    model.Units[2] = testmodel::unit(259, "Gate", 2, 1, 0, 1, 2);
    model.Units[3] = testmodel::unit(-253, "Ramp", 2, 2, 0, 1, 2);
    model.Units[4] = testmodel::unit(3, "Twin", 2, 3, 0, 1, 2);
    model.UnitCount = 4;
    const auto zone = [&model](int row, std::int16_t unit) {
        ZoneRecord &z = model.Zones[std::size_t(row)];
        z.ID = std::int16_t(row);
        z.CType = QStringLiteral("0");
        z.MinusUnit[0] = 1;
        z.MinusUnit[1] = unit;
        z.MinusChannel[1] = QStringLiteral("B");
    };
    zone(1, 3);
    zone(2, 259);
    zone(3, -253);
    zone(4, 77); // no such unit: on no bus
    model.ZoneCount = 4;

    struct Case
    {
        std::array<bool, 2> buses;
        std::array<bool, 4> total; // zones 1..4 have a total
    };
    for (const Case &c : std::vector<Case> { { { true, false }, { true, false, false, true } },
             { { false, true }, { false, true, true, true } } }) {
        const QVector<limits::ZoneSeen> seen = limits::zonesSeen(model, true, c.buses, shown);
        ASSERT_EQ(seen.size(), 4);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(seen[qsizetype(i)].report.total.has_value(), c.total[i]) << "zone " << i + 1;
    }
}

TEST(LimitsMonitor, ZonesLeavingAndComingBackStartAfresh)
{
    const Model model = twoBusModel();
    limits::LocationLimits l;
    l.zones.insert(10, { 50, 100, std::nullopt });
    l.zones.insert(20, { std::nullopt, std::nullopt, std::nullopt }); // no level set
    limits::Monitor monitor;
    monitor.reset(l);
    EXPECT_EQ(monitor.track(10), nullptr); // not checked yet
    const QDateTime t0 = QDateTime(QDate(2026, 12, 15), QTime(9, 0), Qt::UTC);
    monitor.check(limits::zonesSeen(model, true, { true, true }, shown), t0, true, true);
    ASSERT_NE(monitor.track(10), nullptr);
    EXPECT_EQ(monitor.track(10)->lastTotal, 100);
    EXPECT_EQ(monitor.track(20), nullptr);

    const limits::LocationLimits without10 = [&l] {
        limits::LocationLimits w = l;
        w.zones.remove(10);
        return w;
    }();
    monitor.setLimits(without10);
    EXPECT_FALSE(monitor.state(10).has_value());
    monitor.setLimits(l); // the same levels again, but the zone was gone in between
    EXPECT_FALSE(monitor.state(10).has_value());
    const QVector<limits::StateChange> changes = monitor.check(
        limits::zonesSeen(model, true, { true, true }, shown), t0.addSecs(5), true, false);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(int(changes[0].from), int(limits::ZoneState::Open));
    EXPECT_EQ(int(changes[0].to), int(limits::ZoneState::Full));
}

TEST(LimitsMonitor, ShownTotalReadsTheDisplaysTextAsToLongLongDoes)
{
    struct Case
    {
        const char *text;
        std::optional<std::int64_t> total;
    };
    const std::vector<Case> cases = {
        { "34", 34 }, { "-5", -5 }, { "0", 0 }, { "-0", 0 }, { "000123", 123 },
        { "999999999999999999", 999999999999999999 }, // 18 digits: the quick reading
        { "9223372036854775807", std::numeric_limits<std::int64_t>::max() },
        { "-9223372036854775808", std::numeric_limits<std::int64_t>::min() },
        { "9223372036854775808", std::nullopt }, // out of range
        { " 7", 7 }, { "+3", 3 }, { "", std::nullopt }, { "-", std::nullopt },
        { "12a", std::nullopt }, { "1234567890", 1234567890 },
        { "\u0661", std::nullopt }, // a digit, but not one the displays show
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(limits::shownTotal(text), c.total) << c.text;
        bool number = false;
        const qlonglong reference = text.toLongLong(&number);
        EXPECT_EQ(limits::shownTotal(text),
            number ? std::optional<std::int64_t>(reference) : std::nullopt)
            << c.text;
    }
}

TEST(LimitsMonitor, ZonesOfLargeAndNegativeIdsKeepTheirOwnStates)
{
    // Small IDs are found by index, the others by search; both in one location.
    Model model;
    model.Units[1] = testmodel::unit(1, "Door", 1, 1, 0, 1, 2);
    model.UnitCount = 1;
    // Rows 5 and 6 repeat IDs 300 and 5: their first rows count.
    const std::array<std::int16_t, 6> ids { 300, 5, -2, 255, 300, 5 };
    for (std::size_t i = 0; i < ids.size(); ++i) {
        ZoneRecord &z = model.Zones[i + 1];
        z.ID = ids[i];
        z.CType = QStringLiteral("0");
    }
    model.ZoneCount = std::int16_t(ids.size());
    limits::LocationLimits l;
    l.zones.insert(300, { std::nullopt, 150, std::nullopt }); // row 1, shows 100: open
    l.zones.insert(5, { std::nullopt, 150, std::nullopt }); // row 2, shows 200: full
    l.zones.insert(-2, { 250, std::nullopt, std::nullopt }); // row 3, shows 300: nearly full
    l.zones.insert(7, { 1, 2, std::nullopt }); // no such zone
    limits::Monitor monitor;
    monitor.reset(l);
    const QDateTime t0 = QDateTime(QDate(2026, 12, 15), QTime(9, 0), Qt::UTC);
    const QVector<limits::ZoneSeen> seen = limits::zonesSeen(model, true, { true, true }, shown);
    ASSERT_EQ(seen.size(), 4);
    EXPECT_EQ(seen[0].row, 1);
    EXPECT_EQ(seen[1].row, 2);
    monitor.check(seen, t0, true, true);
    EXPECT_EQ(monitor.state(300), limits::ZoneState::Open);
    EXPECT_EQ(monitor.state(5), limits::ZoneState::Full);
    EXPECT_EQ(monitor.state(-2), limits::ZoneState::NearlyFull);
    EXPECT_FALSE(monitor.state(255).has_value()); // no levels
    EXPECT_FALSE(monitor.state(7).has_value()); // levels, but never seen
    EXPECT_EQ(monitor.levels(5).fullAt, 150);
    EXPECT_EQ(monitor.levels(-2).warnAt, 250);
    EXPECT_FALSE(monitor.levels(255).any());
}
