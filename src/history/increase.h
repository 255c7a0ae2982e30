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
// - A previous sample from an earlier local day: the logger's day totals began again
//   at the midnight between, so the increase is the new value, all counted since that
//   midnight (what the previous day counted after its last sample is lost).
// - A previous sample from a later local day (the clock was set back): unknown.
// - A value below the previous one is a restart (the logger was reset): the increase
//   is the new value, counted since the restart; never negative.
// - Otherwise the difference.
std::optional<std::int64_t> channelIncrease(
    const std::optional<ChannelSample> &previous, const ChannelSample &current);

// The same with `currentDay`, daySpan(current.at), worked out once for all the channels
// of a reading: each local time conversion asks the system for its time zone anew.
std::optional<std::int64_t> channelIncrease(const std::optional<ChannelSample> &previous,
    const ChannelSample &current, const DaySpan &currentDay);

} // namespace history
