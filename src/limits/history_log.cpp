/*
 * Thins out the changes of state between ticks before they reach the history, keeping each zone's
 * kept changes joined end to end. take() first settles the zones held back earlier, then goes
 * through the changes just found; both steps compare with m_kept, the state the history last
 * recorded.
 */
#include "limits/history_log.h"

namespace limits {

QVector<StateChange> HistoryLog::take(const QVector<StateChange> &changes,
    const Monitor &monitor, const QVector<ZoneSeen> &zones, const QDateTime &at, bool betweenTicks)
{
    QVector<StateChange> kept;
    if (!betweenTicks) {
        m_keptThisMinute.clear();
        for (const ZoneSeen &zone : zones) {
            if (!m_heldBack.contains(zone.id))
                continue;
            const std::optional<ZoneState> now = monitor.state(zone.id);
            const auto before = m_kept.constFind(zone.id);
            // A zone back in its last kept state adds nothing: kept as Full, then NoData and Full
            // again between ticks, leaves no net change.
            if (!now || before == m_kept.cend() || *before == *now)
                continue;
            // This query's own change of the zone, if any, stands for it.
            if (std::any_of(changes.begin(), changes.end(),
                    [&zone](const StateChange &c) { return c.zoneId == zone.id; }))
                continue;
            StateChange net;
            net.at = at;
            net.zoneId = zone.id;
            net.zoneName = zone.name;
            net.from = *before;
            net.to = *now;
            net.levels = monitor.limits().levels(zone.id);
            net.level = crossedLevel(net.levels, net.from, net.to);
            if (const ZoneTrack *track = monitor.track(zone.id); track && net.to != ZoneState::NoData)
                net.total = track->lastTotal;
            kept << net;
            m_kept.insert(zone.id, net.to);
            m_keptThisMinute.insert(zone.id);
        }
        m_heldBack.clear();
    }
    for (StateChange change : changes) {
        // Only the zone's ID is remembered, not the change: the next query that is no such check
        // works out the net change from the monitor's state then.
        if (betweenTicks && m_keptThisMinute.contains(change.zoneId)) {
            m_heldBack.insert(change.zoneId);
            continue;
        }
        // After changes held back, the change runs from what the history last kept.
        const auto before = m_kept.constFind(change.zoneId);
        // Kept up to Full, with a held back change to NoData, a change from NoData to Full would
        // become Full to Full, and is dropped.
        if (before != m_kept.cend() && *before != change.from) {
            change.from = *before;
            change.level = crossedLevel(change.levels, change.from, change.to);
            if (change.from == change.to)
                continue;
        }
        kept << change;
        m_kept.insert(change.zoneId, change.to);
        m_keptThisMinute.insert(change.zoneId);
        m_heldBack.remove(change.zoneId);
    }
    return kept;
}

void HistoryLog::reset()
{
    // With no state kept, the next change of a zone is recorded with its own starting state.
    m_kept.clear();
    m_keptThisMinute.clear();
    m_heldBack.clear();
}

} // namespace limits
