#include "history/increase.h"

#include "history/local_time.h"

#include <algorithm>

namespace history {

std::optional<std::int64_t> channelIncrease(
    const std::optional<ChannelSample> &previous, const ChannelSample &current)
{
    if (!previous)
        return std::nullopt;
    if (current.value < previous->value)
        return std::max<std::int64_t>(current.value, 0);
    // Across a midnight a restart and none give the same increase only from zero.
    if (previous->value != 0 && localDay(previous->at) != localDay(current.at))
        return std::nullopt;
    return std::int64_t(current.value) - previous->value;
}

} // namespace history
