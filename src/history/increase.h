#pragma once

#include "history/local_time.h"

#include <cstdint>
#include <optional>

namespace history {

// A channel's day total at one moment.
struct ChannelSample
{
    std::int64_t at = 0; // seconds since 1970-01-01 UTC
    std::int32_t value = 0;
};

// How much a day-total channel grew from `previous` to `current`. The one rule every
// increase of the history comes from.
//
// - No previous sample: unknown (nothing).
// - A value below the previous one is a restart (the logger's day totals begin again
//   at midnight, or the logger was reset): the increase is the new value, counted
//   since the restart; never negative.
// - A previous sample from an earlier local day with a value not below it: unknown,
//   because a restart may have passed unseen between the two; unless it was zero, when
//   both ways the increase is the new value.
// - Otherwise the difference.
std::optional<std::int64_t> channelIncrease(
    const std::optional<ChannelSample> &previous, const ChannelSample &current);

// The same with `currentDay`, daySpan(current.at), worked out once for all the channels
// of a reading: each local time conversion asks the system for its time zone anew.
std::optional<std::int64_t> channelIncrease(const std::optional<ChannelSample> &previous,
    const ChannelSample &current, const DaySpan &currentDay);

} // namespace history
