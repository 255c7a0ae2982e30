#pragma once

#include "limits/zone_state.h"

#include <QDateTime>
#include <QMap>
#include <cstdint>
#include <optional>

namespace limits {

inline bool operator==(const ZoneLevels &a, const ZoneLevels &b)
{
    return a.warnAt == b.warnAt && a.fullAt == b.fullAt && a.resumeAt == b.resumeAt;
}

// A location's limits: the levels of each zone that has any, by zone ID, and the
// two settings that hold for all its zones.
struct LocationLimits
{
    static constexpr int kDefaultCheckEvery = 60;
    static constexpr int kMinCheckEvery = 5;
    static constexpr int kMaxCheckEvery = 60;
    static constexpr int kMaxHold = 3600;

    int holdSeconds = 0; // a new state shows once it has lasted this long
    int checkEverySeconds = kDefaultCheckEvery; // queries between the minute's ticks
    QMap<int, ZoneLevels> zones;

    ZoneLevels levels(int zoneId) const { return zones.value(zoneId); }
    bool operator==(const LocationLimits &) const = default;
};

// The total from which a full zone is open again: "Resume at", or one below "Full at".
std::optional<std::int64_t> resumeLevel(const ZoneLevels &levels);

// Why levels cannot be used together, or empty when they can: warning above full,
// resuming at or above full, resuming without a full level, a negative level.
QString levelsProblem(const ZoneLevels &levels);

// What one check tells about a zone.
struct ZoneReport
{
    // The zone's total as its display shows it; empty when this check's query did not
    // reach the logger, or a bus that one of the zone's units is on did not answer.
    std::optional<std::int64_t> total;
    // A zone of the last-minute type: its total means the last minute only after a
    // tick, so only a tick's total is held against its levels.
    bool lastMinute = false;
};

// One check of the location: when, whether a query ran (a check skipped while a
// dialog was open or a query was still running asks nothing, and only the age of
// the newest reading counts), whether it was a tick, and the location's settings.
struct Check
{
    QDateTime at; // UTC
    bool asked = true;
    bool tick = false;
    int holdSeconds = 0;
    int checkEverySeconds = LocationLimits::kDefaultCheckEvery;
};

// What the rule keeps of a zone from one check to the next.
struct ZoneTrack
{
    std::optional<ZoneState> shown; // empty before the zone's first check
    std::optional<ZoneState> pending; // a new state waiting out the hold time
    // Milliseconds since the epoch (UTC), checked at every check of every zone: plain
    // numbers, where date-times would be copied and compared through their library.
    qint64 pendingSinceMs = 0;
    std::optional<qint64> newestReadingMs; // when the zone last had a total
    std::optional<std::int64_t> lastTotal;
    // The state of the last total held against the levels; the margin of a full
    // zone goes by it, so a gap without data does not reopen the zone.
    std::optional<ZoneState> judged;
    bool operator==(const ZoneTrack &) const = default;
};

struct RuleResult
{
    ZoneTrack track;
    std::optional<StateChange> change; // zoneId and zoneName left for the caller
};

// The state a total gives against the levels; `wasFull` keeps a full zone full down
// to its resume level.
ZoneState levelState(const ZoneLevels &levels, std::int64_t total, bool wasFull);

// The level a change of state crossed: the full level on the way up to full, the
// resume level on the way down from it, the warning level between open and nearly
// full. None to or from No data.
std::optional<std::int64_t> crossedLevel(const ZoneLevels &levels, ZoneState from, ZoneState to);

// The rule of the zone states, one check at a time: the state of the levels, No data
// when the check's query reached no data for the zone or its newest reading is older
// than two check intervals, and a new state shown once it has lasted the hold time
// (at once for the first check of a zone).
RuleResult nextState(
    const ZoneLevels &levels, const ZoneTrack &track, const ZoneReport &report, const Check &check);

// The same rule applied to `track` in place, as the monitor applies it to every zone at
// every check; the change it shows, if any (zoneId and zoneName left for the caller).
// `atMs`: the check's time in milliseconds since the epoch.
std::optional<StateChange> advance(const ZoneLevels &levels, ZoneTrack &track,
    const ZoneReport &report, const Check &check, qint64 atMs);

} // namespace limits
