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
    if (current.value < previous->value)
        return std::max<std::int64_t>(current.value, 0);
    // Across a midnight a restart and none give the same increase only from zero.
    if (previous->value != 0 && !currentDay.contains(previous->at))
        return std::nullopt;
    return std::int64_t(current.value) - previous->value;
}

} // namespace history
