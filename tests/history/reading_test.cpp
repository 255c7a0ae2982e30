/*
 * Checks how a reading is put together from the model's counts and the texts the zone displays
 * show: what gets into it, in which order, and what is left out. Each test builds a site of its
 * own, changes the model where needed and then takes the reading, so no change carries over to
 * another test. Units and zones are first compared as lists of IDs, which catches a missing, extra
 * or misplaced entry before single fields are looked at by position.
 */
#include "history/reading.h"
#include "history_fixture.h"

#include <gtest/gtest.h>

namespace {

using history::QueryKind;
using historytest::Site;

QList<int> unitIds(const history::Reading &reading)
{
    QList<int> ids;
    for (const auto &unit : reading.units)
        ids << unit.id;
    return ids;
}

QList<int> zoneIds(const history::Reading &reading)
{
    QList<int> ids;
    for (const auto &zone : reading.zones)
        ids << zone.id;
    return ids;
}

TEST(TakeReading, HoldsWhatTheQueryStoredAndTheDisplaysShow)
{
    Site site;
    site.counts(1, 57, 37);
    site.counts(2, 5, 1);
    site.counts(3, 12);
    site.model.CountsHW1[1].TX = 700;
    site.model.CountsHW1[1].RX = 701;
    site.model.CountsHW1[1].Counter3 = 9;
    // A Stale of 5 must come out as true for the cafe, so the reading keeps whether it is nonzero
    // and not the number.
    site.model.CountsHW2[1].Stale = 5;

    const history::Reading reading = site.reading(1'700'000'000, QueryKind::ManualRefresh);

    EXPECT_EQ(reading.takenAt, 1'700'000'000);
    EXPECT_EQ(reading.kind, QueryKind::ManualRefresh);
    // Fatal on a mismatch, because units[0] and units[2] are used below.
    ASSERT_EQ(unitIds(reading), (QList<int> { 1, 2, 3 }));
    const history::UnitReading &entrance = reading.units[0];
    EXPECT_EQ(entrance.name, QStringLiteral("Entrance"));
    EXPECT_EQ(entrance.bus, 1);
    EXPECT_EQ(entrance.address, 1);
    EXPECT_EQ(entrance.counters, (std::array<std::int32_t, 4> { 57, 37, 9, 0 }));
    EXPECT_EQ(entrance.tx, 700);
    EXPECT_EQ(entrance.rx, 701);
    EXPECT_FALSE(entrance.stale);
    EXPECT_EQ(entrance.countA, 57);
    EXPECT_EQ(entrance.countB, 37);
    const history::UnitReading &cafe = reading.units[2];
    EXPECT_TRUE(cafe.stale);
    EXPECT_EQ(cafe.countA, 12);
    EXPECT_EQ(cafe.countB, std::nullopt) << "channel B shows no counter";

    ASSERT_EQ(zoneIds(reading), (QList<int> { 10, 20, 30 }));
    // The total follows the signs of the members checked below: both A channels added, both B
    // channels taken off, which gives 24.
    EXPECT_EQ(reading.zones[0].total, 57 + 5 - 37 - 1);
    EXPECT_EQ(reading.zones[0].name, QStringLiteral("Inside"));
    EXPECT_EQ(reading.zones[2].type, QStringLiteral("1"));
    EXPECT_EQ(reading.zones[2].row, 3);
    EXPECT_EQ(reading.zones[0].members, QStringLiteral("+1A +2A -1B -2B"));
    EXPECT_EQ(reading.zones[2].members, QStringLiteral("+3A"));
    ASSERT_NE(reading.tables, nullptr);
    // The tables count rows from 1, the reading's list from 0: Zones[1] and zones[0] are the same
    // zone.
    EXPECT_EQ(reading.tables->Zones[1].Name, QStringLiteral("Inside"));
}

TEST(TakeReading, LeavesGapsForWhatWasNotRead)
{
    struct Case
    {
        const char *what;
        // Whether bus 1 and bus 2 were read, in that order.
        std::array<bool, 2> buses;
        QList<int> units;
        QList<int> zones;
    };
    const Case cases[] = {
        { "both buses", { true, true }, { 1, 2, 3 }, { 10, 20, 30 } },
        // The cafe zone's only unit is on bus 2; the others on bus 1.
        { "bus 2 failed", { true, false }, { 1, 2 }, { 10, 20 } },
        { "bus 1 failed", { false, true }, { 3 }, { 30 } },
    };
    for (const Case &c : cases) {
        Site site;
        const history::Reading reading = site.reading(1'700'000'000, QueryKind::Tick, c.buses);
        EXPECT_EQ(unitIds(reading), c.units) << c.what;
        EXPECT_EQ(zoneIds(reading), c.zones) << c.what;
    }
}

TEST(TakeReading, PassesOverUnitsAndZonesWithoutAValue)
{
    Site site;
    // A free row, a second row with ID 1 (the zones take the first), a unit on no bus,
    // one with an address beyond the count table.
    site.model.Units[4] = testmodel::unit(0, "Free", 1, 3, 0, 1, 2);
    site.model.Units[5] = testmodel::unit(1, "Entrance again", 1, 4, 0, 1, 2);
    site.model.Units[6] = testmodel::unit(6, "Nowhere", 0, 1, 0, 1, 2);
    site.model.Units[7] = testmodel::unit(7, "Far", 1, 65, 0, 1, 2);
    // The count must cover rows 4 to 7; otherwise they could be missing for lying past the end and
    // not for what they hold.
    site.model.UnitCount = 7;
    // A display that shows no number, and a second zone with ID 10.
    historytest::addZone(site.model, 10, "Inside twice", "0", { { 1, "A" } });
    // Called directly to supply the display texts. The callback gets the zone's row, not its ID:
    // the empty text for row 2 removes zone 20.
    const history::Reading reading = history::takeReading(site.model, QueryKind::Tick, 0,
        { true, true }, [](int zone) { return zone == 2 ? QString() : QStringLiteral("4"); });
    EXPECT_EQ(unitIds(reading), (QList<int> { 1, 2, 3 }));
    EXPECT_EQ(reading.units[0].name, QStringLiteral("Entrance"));
    EXPECT_EQ(zoneIds(reading), (QList<int> { 10, 30 }));
    EXPECT_EQ(reading.zones[0].name, QStringLiteral("Inside"));
}

} // namespace
