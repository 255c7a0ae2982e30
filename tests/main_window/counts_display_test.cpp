/*
 * Checks how the raw counters of a unit become the two texts and colours of its marker. Each test
 * fills the unit and its count record in the model, calls `show`, and looks both at the marker
 * face and at the values written back to the unit. The face is kept between calls, so a test can
 * also see what a call leaves untouched. The last test covers the text with the time of the last
 * update.
 */
#include "main_window/counts_display.h"
#include "platform/failure.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace marker_colors;

// One unit in row 1 on bus 1, address 3, channels 1 and 2, no correction.
class CountsDisplay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetUnits(model);
        UnitRecord &u = unit();
        u.ID = 1;
        u.Highway = 1;
        u.Address = 3;
        u.ChannelA = 1;
        u.ChannelB = 2;
    }
    UnitRecord &unit() { return model.Units[1]; }
    // Matches bus 1, address 3 from `SetUp`. A test that changes the unit's bus or address no
    // longer feeds it through this record.
    CountRecord &record() { return model.CountsHW1[3]; }
    // Returns a copy, so a result kept from one call is not changed by the next one.
    MarkerFace show(bool dayTotals = true)
    {
        ShowUnitCounts(model, 1, dayTotals, face);
        return face;
    }

    Model model;
    MarkerFace face;
};

// The corrections are percentages: 41 at 90 gives 36.9, and the difference 41 - 40 gives 0.9.
// Total and difference are each rounded on their own. The flag only chooses which of them is
// shown; both are stored either way.
TEST_F(CountsDisplay, WorkedExampleCorrectsByCounter)
{
    unit().Cor1 = 100;
    unit().Cor2 = 90;
    record().Counter1 = 57;
    record().Previous1 = 50;
    record().Counter2 = 41;
    record().Previous2 = 40;
    record().TX = 11;
    record().RX = 22;

    const MarkerFace day = show(true);
    EXPECT_EQ(unit().CountA, 57);
    EXPECT_EQ(unit().LastA, 7);
    EXPECT_EQ(unit().CountB, 37); // round(36.9)
    EXPECT_EQ(unit().LastB, 1); // round(0.9)
    EXPECT_EQ(day.Value1, QStringLiteral("57"));
    EXPECT_EQ(day.Value2, QStringLiteral("37"));
    EXPECT_EQ(day.BackColor1, kCountingBack);
    EXPECT_EQ(day.ForeColor1, kCountingFore);
    EXPECT_EQ(day.BackColor2, kCountingBack);
    EXPECT_EQ(day.ForeColor2, kCountingFore);
    EXPECT_EQ(unit().TX, 11);
    EXPECT_EQ(unit().RX, 22);

    const MarkerFace last = show(false);
    EXPECT_EQ(last.Value1, QStringLiteral("7"));
    EXPECT_EQ(last.Value2, QStringLiteral("1"));
    EXPECT_EQ(unit().CountB, 37); // stored values are the same both ways
    EXPECT_EQ(unit().LastB, 1);
}

TEST_F(CountsDisplay, HalvedSensorRoundsHalvesToEven)
{
    unit().SensorType = 2;
    const struct
    {
        std::int32_t counter, count;
    } cases[] = { { 5, 2 }, { 7, 4 }, { 1, 0 }, { 3, 2 } };
    for (const auto &c : cases) {
        record().Counter1 = c.counter;
        record().Previous1 = 0;
        show();
        EXPECT_EQ(unit().CountA, c.count) << c.counter;
        EXPECT_EQ(unit().LastA, c.count) << c.counter;
    }
}

// A counter of 0 shows "0" in normal colours but skips the write-back, so the unit keeps the 4
// from the call before.
TEST_F(CountsDisplay, HalvedSensorWithCounterZeroKeepsItsStoredValue)
{
    unit().SensorType = 2;
    record().Counter1 = 8;
    show();
    ASSERT_EQ(unit().CountA, 4);
    record().Counter1 = 0;
    const MarkerFace f = show();
    EXPECT_EQ(f.Value1, QStringLiteral("0"));
    EXPECT_EQ(unit().CountA, 4);
    EXPECT_EQ(f.BackColor1, kNormalBack);
}

// Counter 3 takes `Cor1` although it is wired to channel B, and counter 2 takes `Cor2` on channel
// A. With equal counters of 40, swapped corrections would give 20 and 40.
TEST_F(CountsDisplay, CorrectionFollowsTheCounterNotTheChannel)
{
    unit().ChannelA = 2;
    unit().ChannelB = 3;
    unit().Cor1 = 50;
    unit().Cor2 = 100;
    record().Counter2 = 40;
    record().Counter3 = 40;
    show();
    EXPECT_EQ(unit().CountA, 40); // counter 2: Cor2
    EXPECT_EQ(unit().CountB, 20); // counter 3: Cor1
}

TEST_F(CountsDisplay, ColoursFollowStateAndCounts)
{
    struct Case
    {
        const char *what;
        std::uint8_t stale;
        std::int32_t c1, p1, c2, p2;
        bool day;
        quint32 back1, fore1, back2, fore2;
    };
    // Stale colours win over any count. A negative difference, 0 - 2, takes the counting colours
    // only beside a positive one; alone it stays normal. The rows with negative values show the
    // last difference, not the day total.
    const Case cases[] = {
        { "nothing counted", 0, 0, 0, 0, 0, true, kNormalBack, kNormalFore, kNormalBack,
            kNormalFore },
        { "stale never green", 5, 9, 0, 9, 0, true, kStaleBack, kStaleFore, kStaleBack,
            kStaleFore },
        { "3 and 0", 0, 3, 0, 0, 0, true, kCountingBack, kCountingFore, kNormalBack, kNormalFore },
        { "3 and -2", 0, 3, 0, 0, 2, false, kCountingBack, kCountingFore, kCountingBack,
            kCountingFore },
        { "only negative", 0, 0, 0, 0, 2, false, kNormalBack, kNormalFore, kNormalBack,
            kNormalFore },
    };
    for (const Case &c : cases) {
        // Each row sets all five fields, because record and face carry over from the row before.
        record().Stale = c.stale;
        record().Counter1 = c.c1;
        record().Previous1 = c.p1;
        record().Counter2 = c.c2;
        record().Previous2 = c.p2;
        const MarkerFace f = show(c.day);
        EXPECT_EQ(f.BackColor1, c.back1) << c.what;
        EXPECT_EQ(f.ForeColor1, c.fore1) << c.what;
        EXPECT_EQ(f.BackColor2, c.back2) << c.what;
        EXPECT_EQ(f.ForeColor2, c.fore2) << c.what;
    }
}

// Bus 0 means not wired: only the texts are reset. Colour and stored count are given values
// beforehand to show that they survive.
TEST_F(CountsDisplay, UnwiredUnitShowsZerosAndKeepsColoursAndValues)
{
    unit().Highway = 0;
    unit().CountA = 12;
    face.Value1 = QStringLiteral("12");
    face.BackColor1 = kCountingBack;
    const MarkerFace f = show();
    EXPECT_EQ(f.Value1, QStringLiteral("0"));
    EXPECT_EQ(f.BackColor1, kCountingBack);
    EXPECT_EQ(unit().CountA, 12);
}

// Channel 0 has no counter behind it, so the stored 5 stays while the text reads "0".
TEST_F(CountsDisplay, ChannelWithoutCounterIsLeftOut)
{
    unit().ChannelB = 0;
    unit().CountB = 5;
    record().Counter1 = 2;
    const MarkerFace f = show();
    EXPECT_EQ(f.Value2, QStringLiteral("0"));
    EXPECT_EQ(unit().CountB, 5);
    EXPECT_EQ(f.BackColor2, kNormalBack); // a "0" text never turns green
}

TEST_F(CountsDisplay, AddressBeyondTheTableFailsAfterClearingTheTexts)
{
    // One past the last table entry, 64.
    unit().Address = 65;
    face.Value1 = QStringLiteral("9");
    try {
        show();
        FAIL() << "no failure";
    } catch (const Failure &failure) {
        EXPECT_EQ(failure.description(), QStringLiteral("Subscript out of range"));
    }
    // The face is filled in place, so the cleared text is visible even though `show` threw before
    // returning it.
    EXPECT_EQ(face.Value1, QStringLiteral("0"));
}

// Day and month are padded and in that order, and the seconds are cut off: 14:05:59 stays 14:05.
TEST(LastUpdate, DayMonthYearHoursMinutes)
{
    EXPECT_EQ(LastUpdateText(QDateTime(QDate(2013, 3, 7), QTime(14, 5, 59))),
        QStringLiteral("Last update: 07-03-2013 14:05"));
    EXPECT_EQ(LastUpdateText(QDateTime(QDate(2026, 12, 15), QTime(0, 0))),
        QStringLiteral("Last update: 15-12-2026 00:00"));
}

} // namespace
