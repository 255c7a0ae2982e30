#include "limits/zone_state.h"

#include <array>

namespace limits {

namespace {

struct Named
{
    ZoneState state;
    const char *word;
};

constexpr std::array<Named, 4> kWords { { { ZoneState::Open, "Open" },
    { ZoneState::NearlyFull, "Nearly full" }, { ZoneState::Full, "Full" },
    { ZoneState::NoData, "No data" } } };

} // namespace

QString stateWord(ZoneState state)
{
    for (const Named &named : kWords) {
        if (named.state == state)
            return QString::fromLatin1(named.word);
    }
    return QString();
}

std::optional<ZoneState> stateFromWord(const QString &word)
{
    for (const Named &named : kWords) {
        if (word == QLatin1String(named.word))
            return named.state;
    }
    return std::nullopt;
}

} // namespace limits
