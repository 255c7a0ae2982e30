#include "history/increase.h"

#include <algorithm>

namespace history {

std::optional<std::int64_t> channelIncrease(
    const std::optional<ChannelSample> &previous, const ChannelSample &current)
{
    return channelIncrease(previous, current, daySpan(current.at));
}

std::optional<std::int64_t> channelIncrease(const std::optional<ChannelSample> &previous,
    const ChannelSample &current, const DaySpan &currentDay)
{
    if (!previous)
        return std::nullopt;
    // The logger starts its day totals again at midnight: on a later day than the
    // previous sample the value is all that was counted since, whether or not the
    // previous sample was the last of its day.
    if (previous->at < currentDay.begins)
        return std::max<std::int64_t>(current.value, 0);
    // A previous sample from a later day (the clock was set back): nothing tells
    // what happened in between.
    if (previous->at >= currentDay.ends)
        return std::nullopt;
    if (current.value < previous->value)
        return std::max<std::int64_t>(current.value, 0);
    return std::int64_t(current.value) - previous->value;
}

} // namespace history
