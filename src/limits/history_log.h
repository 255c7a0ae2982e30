#pragma once

#include "limits/limits_monitor.h"

#include <QHash>
#include <QSet>

namespace limits {

// Which changes of state go to the history. Every change found by a tick, a refresh or
// any other query is kept. The checks between ticks could find a change of every zone
// every 5 s; of those a zone keeps the first of each minute (tick to tick), exactly as
// found, and any further ones of that minute become one change at the next query that
// is no such check: from the state last kept to the state shown then, if they differ.
// So a zone keeps at most about one change a minute from the checks, and the history
// of a day stays near the size of its minute readings.
class HistoryLog
{
public:
    // The changes of one check to keep; `betweenTicks` for a check between ticks. A
    // query that is no such check also brings the changes held back before it.
    QVector<StateChange> take(const QVector<StateChange> &changes, const Monitor &monitor,
        const QVector<ZoneSeen> &zones, const QDateTime &at, bool betweenTicks);
    // Another location, or new limits: nothing is held back any more.
    void reset();

private:
    QHash<int, ZoneState> m_kept; // the state last kept of each zone
    QSet<int> m_keptThisMinute; // zones that kept a change since the last tick
    QSet<int> m_heldBack; // zones with a change held back
};

} // namespace limits
