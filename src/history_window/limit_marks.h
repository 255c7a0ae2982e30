#pragma once

#include "history/query.h"
#include "limits/zone_state.h"

#include <QDate>

#include <QHash>
#include <QList>
#include <cstdint>
#include <optional>

namespace historywindow {

// A stretch of the day over which a zone had the same levels, in minutes of real time
// since the day's first moment (the chart's time axis).
struct LevelStretch
{
    double from = 0;
    double to = 0;
    std::optional<std::int64_t> warnAt;
    std::optional<std::int64_t> fullAt;
};

// A stretch of the day over which a zone was full.
struct FullStretch
{
    double from = 0;
    double to = 0;
};

// What the chart draws of one zone's limits on the day shown.
struct ZoneMarks
{
    QList<LevelStretch> levels; // none for a zone without levels that day
    QList<FullStretch> full;
};

// The marks of every zone that has any on the day from `dayBegin` up to `dayEnd`
// (seconds since 1970, UTC), by zone ID, from the zones' `changes` of state in time
// order, including earlier ones: the last change before the day tells the state and the
// levels the day began with. A zone's levels hold from one change to its next; a zone
// still full at the end is full up to `dayEnd`, or up to `now` when that comes first
// (today).
QHash<int, ZoneMarks> zoneMarks(const QList<limits::StateChange> &changes, std::int64_t dayBegin,
    std::int64_t dayEnd, std::int64_t now);

// The marks of local day `day` in the history `query` reads; nothing on failure
// (query.errorText()).
std::optional<QHash<int, ZoneMarks>> readZoneMarks(history::Query &query, const QDate &day);

} // namespace historywindow
