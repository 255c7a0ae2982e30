/*
 * Checks the totals ZoneTotal computes for a zone, the row GetRow finds for a unit ID, and the
 * failures that bad input brings. Before each test the fixture fills a model with four units and
 * one zone that has no entries yet. Tests append entries with plus and minus, or overwrite records
 * directly, and compare the returned total. Entries pile up within a test until element 0 of a
 * unit list is set back to 0, so an expected value can depend on earlier lines.
 */
#include "main_window/zone_totals.h"
#include "platform/failure.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

// Units with IDs 10 (Bi-directional), 20 (Omni), 30 and 31 (Omni div 2) in rows 1..4.
class ZoneTotals : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetUnits(model);
        addUnit(1, 10, 0, 7, 3, 70, 30);
        addUnit(2, 20, 1, 5, 9, 50, 90);
        addUnit(3, 30, 2, 3, 0, 6, 0);
        addUnit(4, 31, 2, 1, 0, 1, 0);
        model.UnitCount = 4;
        model.ZoneCount = 1;
        zone().ID = 1;
        zone().CType = QStringLiteral("0");
    }
    void addUnit(int row, std::int16_t id, std::uint8_t type, std::int32_t countA,
        std::int32_t countB, std::int32_t lastA, std::int32_t lastB)
    {
        UnitRecord &u = model.Units[std::size_t(row)];
        u.ID = id;
        u.SensorType = type;
        u.CountA = countA;
        u.CountB = countB;
        u.LastA = lastA;
        u.LastB = lastB;
    }
    ZoneRecord &zone(int z = 1) { return model.Zones[std::size_t(z)]; }
    void plus(std::int16_t unit, const char *letter, int z = 1)
    {
        // Element 0 holds the number of entries, so the increment both counts the new entry and
        // yields its index, starting at 1. Setting element 0 to 0 therefore empties the list.
        const int j = ++zone(z).PlusUnit[0];
        zone(z).PlusUnit[std::size_t(j)] = unit;
        zone(z).PlusChannel[std::size_t(j)] = QString::fromLatin1(letter);
    }
    void minus(std::int16_t unit, const char *letter, int z = 1)
    {
        const int j = ++zone(z).MinusUnit[0];
        zone(z).MinusUnit[std::size_t(j)] = unit;
        zone(z).MinusChannel[std::size_t(j)] = QString::fromLatin1(letter);
    }
    // An empty result means that nothing was thrown, so a test expecting a description fails in
    // that case too.
    QString failureOf(int z = 1)
    {
        try {
            ZoneTotal(model, z);
        } catch (const Failure &failure) {
            return failure.description();
        }
        return QString();
    }

    Model model;
};

TEST_F(ZoneTotals, EmptyZoneIsZero)
{
    EXPECT_EQ(ZoneTotal(model, 1), 0);
}

TEST_F(ZoneTotals, LettersPickChannelsByTheUnitsType)
{
    const struct
    {
        std::int16_t unit;
        const char *letter;
        std::int32_t total;
    } cases[] = {
        { 10, "A", 7 },
        { 10, "C", 7 },
        { 10, "B", 3 },
        { 10, "D", 3 },
        { 10, "a", 0 },
        { 10, "", 0 },
        { 20, "B", 5 }, // Omni-directional: channel A whatever the letter
        { 20, "X", 5 },
    };
    for (const auto &c : cases) {
        zone().PlusUnit[0] = 0;
        plus(c.unit, c.letter);
        EXPECT_EQ(ZoneTotal(model, 1), c.total) << c.unit << c.letter;
    }
}

TEST_F(ZoneTotals, HalvedUnitsRoundTheRunningTotal)
{
    model.Units[3].CountA = 3;
    plus(30, "A");
    EXPECT_EQ(ZoneTotal(model, 1), 2); // 1.5 -> 2

    // Rounding halves upwards would give 3 here; 1.5 and 2.5 both giving 2 means that halves go to
    // the even number.
    model.Units[3].CountA = 5;
    EXPECT_EQ(ZoneTotal(model, 1), 2); // 2.5 -> 2

    zone().PlusUnit[0] = 0;
    plus(31, "A"); // count 1
    plus(31, "A");
    EXPECT_EQ(ZoneTotal(model, 1), 0); // 0.5 -> 0, then 0.5 -> 0

    zone().PlusUnit[0] = 0;
    model.Units[3].CountA = 3;
    plus(31, "A"); // 0.5 -> 0
    plus(10, "D"); // +3 on a Bi-directional unit
    // Rounding the halved count by itself would give 2 and a total of 5.
    plus(30, "A"); // 3 + 1.5 = 4.5 -> 4
    EXPECT_EQ(ZoneTotal(model, 1), 4);
}

TEST_F(ZoneTotals, MinusEntriesGoByLetterAndInFull)
{
    model.Units[3].CountA = 6;
    minus(30, "A");
    EXPECT_EQ(ZoneTotal(model, 1), -6); // not -3

    zone().MinusUnit[0] = 0;
    // Unit 20 has 5 on A and 9 on B, so a plus entry with this letter gives 5 while a minus entry
    // takes off 9.
    minus(20, "B"); // Omni-directional subtracted by the letter
    EXPECT_EQ(ZoneTotal(model, 1), -9);

    plus(10, "A");
    minus(10, "Q");
    EXPECT_EQ(ZoneTotal(model, 1), 7 - 9);
}

TEST_F(ZoneTotals, CountTypeIsChosenPerZone)
{
    model.ZoneCount = 2;
    zone(2).ID = 2;
    zone(2).CType = QStringLiteral("1");
    plus(10, "A", 1);
    plus(10, "A", 2);
    EXPECT_EQ(ZoneTotal(model, 1), 7); // day totals
    EXPECT_EQ(ZoneTotal(model, 2), 70); // last minute
}

TEST_F(ZoneTotals, UnknownUnitsAreSkippedAndIdZeroMatchesTheFirstFreeRow)
{
    plus(99, "A");
    plus(10, "A");
    EXPECT_EQ(ZoneTotal(model, 1), 7);

    model.Units[0].CountA = 4; // row 0, free, found for ID 0
    plus(0, "A");
    EXPECT_EQ(ZoneTotal(model, 1), 11);
    EXPECT_EQ(GetRow(model, 0), 0);
}

TEST_F(ZoneTotals, GetRowFindsTheLowestRowOrNone)
{
    // Row 128 lies far beyond UnitCount, which is 4, so the search is not limited by that count.
    model.Units[128].ID = 500;
    model.Units[7].ID = 20; // a second row with ID 20
    EXPECT_EQ(GetRow(model, 500), 128);
    EXPECT_EQ(GetRow(model, 20), 2);
    EXPECT_EQ(GetRow(model, 12345), -1);
}

TEST_F(ZoneTotals, Failures)
{
    model.Units[1].CountA = std::numeric_limits<std::int32_t>::max();
    plus(10, "A");
    plus(20, "A");
    EXPECT_EQ(failureOf(), QStringLiteral("Overflow"));

    model.Units[1].CountA = std::numeric_limits<std::int32_t>::min() + 1;
    zone().PlusUnit[0] = 0;
    plus(10, "A");
    minus(10, "B"); // min + 1 - 3
    EXPECT_EQ(failureOf(), QStringLiteral("Overflow"));

    // The entries that overflowed are still in place, so this also shows that CType is converted
    // before any count is added.
    zone().CType = QString();
    EXPECT_EQ(failureOf(), QStringLiteral("Type mismatch"));
    zone().CType = QStringLiteral("day");
    EXPECT_EQ(failureOf(), QStringLiteral("Type mismatch"));

    zone().CType = QStringLiteral("0");
    // With the count back at 7, entry 1 no longer overflows and the loop gets as far as entry 101.
    model.Units[1].CountA = 7;
    zone().MinusUnit[0] = 101; // entries 2..100 name no unit; 101 is beyond the table
    EXPECT_EQ(failureOf(), QStringLiteral("Subscript out of range"));
    EXPECT_EQ(failureOf(32), QStringLiteral("Subscript out of range"));
}

} // namespace
