#include "limits/limits_monitor.h"

#include "config_store/model.h"

#include <QSet>
#include <algorithm>

namespace limits {

namespace {

// The bus (1, 2; 0 for none) of each unit ID, as the zone totals find their units:
// the first unit row of the ID. Worked out once per check, not once per zone entry.
QHash<std::int16_t, int> busOfUnits(const Model &model)
{
    QHash<std::int16_t, int> buses;
    buses.reserve(kUnitRows);
    for (const UnitRecord &unit : model.Units) {
        if (!buses.contains(unit.ID))
            buses.insert(unit.ID, unit.Highway == 1 || unit.Highway == 2 ? unit.Highway : 0);
    }
    return buses;
}

// The buses (1, 2) that the units of zone row `row` are on.
std::array<bool, 2> zoneBuses(const Model &model, int row, const QHash<std::int16_t, int> &busOf)
{
    std::array<bool, 2> buses {};
    const ZoneRecord &zone = model.Zones[std::size_t(row)];
    for (const auto *entries : { &zone.PlusUnit, &zone.MinusUnit }) {
        const int count = std::clamp(int((*entries)[0]), 0, kMaxZoneEntries);
        for (int j = 1; j <= count; ++j) {
            const int bus = busOf.value((*entries)[std::size_t(j)], 0);
            if (bus == 1 || bus == 2)
                buses[std::size_t(bus - 1)] = true;
        }
    }
    return buses;
}

} // namespace

QVector<ZoneSeen> zonesSeen(const Model &model, bool reached, std::array<bool, 2> busRead,
    const std::function<std::optional<std::int64_t>(int row)> &shown)
{
    QVector<ZoneSeen> seen;
    QSet<int> ids;
    const QHash<std::int16_t, int> busOf = busOfUnits(model);
    const int rows = std::clamp(int(model.ZoneCount), 0, kMaxZones);
    for (int row = 1; row <= rows; ++row) {
        const ZoneRecord &zone = model.Zones[std::size_t(row)];
        if (zone.ID == 0 || ids.contains(zone.ID))
            continue;
        ids.insert(zone.ID);
        ZoneSeen z;
        z.row = row;
        z.id = zone.ID;
        z.name = zone.Name;
        z.report.lastMinute = zone.CType.trimmed() != QLatin1String("0");
        if (reached) {
            const std::array<bool, 2> buses = zoneBuses(model, row, busOf);
            const bool answered = (!buses[0] || busRead[0]) && (!buses[1] || busRead[1]);
            if (answered)
                z.report.total = shown(row);
        }
        seen << z;
    }
    return seen;
}

void Monitor::setLimits(const LocationLimits &limits)
{
    for (auto it = m_tracks.begin(); it != m_tracks.end();) {
        const bool kept = limits.zones.contains(it.key())
            && limits.zones.value(it.key()) == m_limits.zones.value(it.key());
        it = kept ? std::next(it) : m_tracks.erase(it);
    }
    m_limits = limits;
}

void Monitor::reset(const LocationLimits &limits)
{
    m_tracks.clear();
    m_limits = limits;
}

QVector<StateChange> Monitor::check(
    const QVector<ZoneSeen> &zones, const QDateTime &at, bool asked, bool tick)
{
    QVector<StateChange> changes;
    const Check check { at, asked, tick, m_limits.holdSeconds, m_limits.checkEverySeconds };
    for (const ZoneSeen &zone : zones) {
        const auto levels = m_limits.zones.constFind(zone.id);
        if (levels == m_limits.zones.cend() || !levels->any())
            continue;
        RuleResult result = nextState(*levels, m_tracks.value(zone.id), zone.report, check);
        m_tracks.insert(zone.id, result.track);
        if (result.change) {
            result.change->zoneId = zone.id;
            result.change->zoneName = zone.name;
            changes << *result.change;
        }
    }
    return changes;
}

std::optional<ZoneState> Monitor::state(int id) const
{
    const auto it = m_tracks.constFind(id);
    return it == m_tracks.cend() ? std::nullopt : it->shown;
}

const ZoneTrack *Monitor::track(int id) const
{
    const auto it = m_tracks.constFind(id);
    return it == m_tracks.cend() ? nullptr : &*it;
}

} // namespace limits
