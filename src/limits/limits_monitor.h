#pragma once

#include "limits/zone_rule.h"

#include <QVector>
#include <array>
#include <functional>
#include <vector>

struct Model;

namespace limits {

// One zone of the panel at one check: its row, ID and name and what the check tells.
struct ZoneSeen
{
    int row = 0;
    int id = 0;
    QString name;
    ZoneReport report;
};

} // namespace limits

// Moved as bytes when the list of a check grows.
Q_DECLARE_TYPEINFO(limits::ZoneSeen, Q_RELOCATABLE_TYPE);

namespace limits {

// The total a zone display's text shows; empty for a text that is not a whole number.
std::optional<std::int64_t> shownTotal(QStringView text);

// What a check saw of every zone of `model` (rows 1..ZoneCount, the first row of an
// ID only). `reached`: the query reached the logger; `busRead`: which bus replies it
// stored; `shown`: the total a zone row's display shows, if it shows a number.
QVector<ZoneSeen> zonesSeen(const Model &model, bool reached, std::array<bool, 2> busRead,
    const std::function<std::optional<std::int64_t>(int row)> &shown);
// The same into `seen`, which keeps its memory from check to check when it is not shared.
void zonesSeen(QVector<ZoneSeen> &seen, const Model &model, bool reached,
    std::array<bool, 2> busRead, const std::function<std::optional<std::int64_t>(int row)> &shown);

// The zone states of the current location from check to check: the rule applied to
// every zone that has levels. Zones without levels have no state.
class Monitor
{
public:
    // New limits (the location's file was read, or the dialog changed them): zones
    // that kept their levels keep their state, the others start afresh.
    void setLimits(const LocationLimits &limits);
    const LocationLimits &limits() const { return m_limits; }
    // Another location: every state starts afresh.
    void reset(const LocationLimits &limits);

    // One check; the changes of state it shows, in zone order.
    QVector<StateChange> check(
        const QVector<ZoneSeen> &zones, const QDateTime &at, bool asked, bool tick);

    // The state shown for zone `id`; empty for a zone without levels or not yet checked.
    std::optional<ZoneState> state(int id) const;
    const ZoneTrack *track(int id) const;
    // The levels of zone `id`; none set for a zone without levels. What the
    // location's limits hold, without their map to look through at every check.
    ZoneLevels levels(int id) const;

private:
    // A zone with levels, in a flat table ordered by ID that is looked up at every check
    // of every zone: a few compares in one block of memory, where the maps' nodes would
    // be scattered over the heap and mostly out of the cache after a query.
    struct Zone
    {
        int id = 0;
        ZoneLevels levels;
        bool checked = false; // the track holds a check
        ZoneTrack track;
    };
    static std::vector<Zone> zonesOf(const LocationLimits &limits);
    void setZones(std::vector<Zone> zones);
    const Zone *find(int id) const;
    Zone *find(int id);

    LocationLimits m_limits;
    std::vector<Zone> m_zones;
    // Where the zones of the usual small IDs are in m_zones (index + 1; 0: none), so
    // that the lookups of a check are one index each; other IDs are searched for.
    static constexpr int kSmallIds = 256;
    std::array<std::uint32_t, kSmallIds> m_smallIds {};
};

} // namespace limits
