/*
 * Checks how much a channel counted between two samples, with one table of cases run through
 * channelIncrease(). Within a local day the increase is the difference, or the new value after a
 * restart; on a later day it is the new value whole. No value is expected without an earlier
 * sample, or when the clock went back to an earlier day.
 */
#include "history/increase.h"
#include "history_fixture.h"

#include <gtest/gtest.h>

namespace {

using history::ChannelSample;
using historytest::at;

TEST(ChannelIncrease, GrowthRestartsAndUnknowns)
{
    // Samples hold only seconds, so the day comes from local time. In Amsterdam 23:59 on 10 June
    // and 00:01 on 11 June are 21:59 and 22:01 UTC, one UTC day but two local ones.
    const historytest::ScopedTimeZone zone("Europe/Amsterdam");
    const QDate day(2026, 6, 10);
    const QDate next = day.addDays(1);
    struct Case
    {
        const char *what;
        std::optional<ChannelSample> previous;
        ChannelSample current;
        // Empty means the increase is unknown, which differs from 0, nothing counted.
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        { "first sample", std::nullopt, { at(day, 9, 0), 40 }, std::nullopt },
        { "growth", ChannelSample { at(day, 9, 0), 40 }, { at(day, 9, 1), 47 }, 7 },
        { "no change", ChannelSample { at(day, 9, 0), 40 }, { at(day, 9, 1), 40 }, 0 },
        { "long gap, same day", ChannelSample { at(day, 1, 0), 40 }, { at(day, 23, 0), 900 }, 860 },
        { "logger reset", ChannelSample { at(day, 9, 0), 500 }, { at(day, 9, 1), 3 }, 3 },
        { "reset to zero", ChannelSample { at(day, 9, 0), 500 }, { at(day, 9, 1), 0 }, 0 },
        { "midnight restart", ChannelSample { at(day, 23, 59), 3000 }, { at(next, 0, 1), 2 }, 2 },
        // The logger's day totals start again at midnight: the first value of a later day
        // is all that day counted so far, however the two compare.
        { "midnight passed unseen", ChannelSample { at(day, 23, 59), 3000 },
            { at(next, 0, 1), 3002 }, 3002 },
        { "midnight missed, started the next morning", ChannelSample { at(day, 17, 0), 480 },
            { at(next, 9, 30), 504 }, 504 },
        { "days missed", ChannelSample { at(day, 17, 0), 480 }, { at(next.addDays(3), 9, 30), 12 },
            12 },
        { "clock set back past midnight", ChannelSample { at(next, 0, 5), 10 },
            { at(day, 23, 58), 12 }, std::nullopt },
        { "midnight passed from zero", ChannelSample { at(day, 23, 59), 0 }, { at(next, 0, 1), 4 },
            4 },
        { "never negative", ChannelSample { at(day, 9, 0), 5 }, { at(day, 9, 1), -2 }, 0 },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(history::channelIncrease(c.previous, c.current), c.expected) << c.what;
    }
}

} // namespace
