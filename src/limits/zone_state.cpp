/*
 * Turns zone states into their display words and back, without regard to case when reading.
 */
#include "limits/zone_state.h"

namespace limits {

QString stateWord(ZoneState state)
{
    switch (state) {
    case ZoneState::Open:
        return QStringLiteral("Open");
    case ZoneState::NearlyFull:
        return QStringLiteral("Nearly full");
    case ZoneState::Full:
        return QStringLiteral("Full");
    case ZoneState::NoData:
        return QStringLiteral("No data");
    }
    return QString();
}

std::optional<ZoneState> stateFromWord(const QString &word)
{
    // Compared with stateWord's own text, so the words are kept in one place; a state left out of
    // this list cannot be read back.
    for (const ZoneState state :
        { ZoneState::Open, ZoneState::NearlyFull, ZoneState::Full, ZoneState::NoData }) {
        if (word.compare(stateWord(state), Qt::CaseInsensitive) == 0)
            return state;
    }
    return std::nullopt;
}

} // namespace limits
