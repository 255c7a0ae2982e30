#include "limits/limits_monitor.h"

#include "config_store/model.h"

#include <algorithm>
#include <bitset>
#include <optional>
#include <utility>

namespace limits {

namespace {

// The bus (1, 2; 0 for none) of each unit ID, as the zone totals find their units:
// the first unit row of the ID. Worked out once per check, not once per zone entry, in
// a table of fixed size on the stack, about half full with every unit row used, so that
// a probe soon meets the slot or a free one; a check allocates nothing for it.
class UnitBuses
{
public:
    explicit UnitBuses(const Model &model)
    {
        for (const UnitRecord &unit : model.Units) {
            Slot &slot = m_slots[find(unit.ID)];
            if (slot.used)
                continue; // a later row of the ID: the zone totals take the first
            slot = { unit.ID,
                std::uint8_t(unit.Highway == 1 || unit.Highway == 2 ? unit.Highway : 0), true };
        }
    }

    int busOf(std::int16_t id) const
    {
        const Slot &slot = m_slots[find(id)];
        return slot.used ? slot.bus : 0;
    }

private:
    struct Slot
    {
        std::int16_t id = 0;
        std::uint8_t bus = 0;
        bool used = false;
    };
    static constexpr std::size_t kSlots = 256;
    static_assert(kSlots > kUnitRows); // a free slot is always there

    // The slot holding `id`, or the free slot where it goes.
    std::size_t find(std::int16_t id) const
    {
        std::size_t i = std::uint16_t(id) % kSlots;
        while (m_slots[i].used && m_slots[i].id != id)
            i = (i + 1) % kSlots;
        return i;
    }

    std::array<Slot, kSlots> m_slots {};
};

// The buses (1, 2) that the units of zone row `row` are on.
std::array<bool, 2> zoneBuses(const Model &model, int row, const UnitBuses &units)
{
    std::array<bool, 2> buses {};
    const ZoneRecord &zone = model.Zones[std::size_t(row)];
    for (const auto *entries : { &zone.PlusUnit, &zone.MinusUnit }) {
        const int count = std::clamp(int((*entries)[0]), 0, kMaxZoneEntries);
        for (int j = 1; j <= count; ++j) {
            const int bus = units.busOf((*entries)[std::size_t(j)]);
            if (bus == 1 || bus == 2)
                buses[std::size_t(bus - 1)] = true;
        }
    }
    return buses;
}

// A zone of the last-minute type: any type but "0", spaces aside. The zone file's "0"
// and "1" are told apart without trimming.
bool isLastMinute(const QString &type)
{
    if (type.size() == 1)
        return type.front() != u'0';
    return QStringView(type).trimmed() != QLatin1String("0");
}

} // namespace

std::optional<std::int64_t> shownTotal(QStringView text)
{
    // The displays show QString::number's digits, read here without the locale's
    // machinery at every check; any other text is read as QString::toLongLong reads it.
    const bool negative = text.startsWith(u'-');
    const QStringView digits = negative ? text.mid(1) : text;
    if (!digits.isEmpty() && digits.size() <= 18) { // 18 digits always fit
        std::int64_t value = 0;
        const bool plain = std::all_of(digits.begin(), digits.end(), [&value](QChar c) {
            if (c < u'0' || c > u'9')
                return false;
            value = value * 10 + (c.unicode() - u'0');
            return true;
        });
        if (plain)
            return negative ? -value : value;
    }
    bool number = false;
    const qlonglong value = text.toLongLong(&number);
    return number ? std::optional<std::int64_t>(value) : std::nullopt;
}

QVector<ZoneSeen> zonesSeen(const Model &model, bool reached, std::array<bool, 2> busRead,
    const std::function<std::optional<std::int64_t>(int row)> &shown)
{
    QVector<ZoneSeen> seen;
    zonesSeen(seen, model, reached, busRead, shown);
    return seen;
}

void zonesSeen(QVector<ZoneSeen> &seen, const Model &model, bool reached,
    std::array<bool, 2> busRead, const std::function<std::optional<std::int64_t>(int row)> &shown)
{
    const int rows = std::clamp(int(model.ZoneCount), 0, kMaxZones);
    // Filled in place and cut to what was seen: a list kept from the last check of the
    // location has its entries already, and only their fields are set.
    seen.resize(rows);
    ZoneSeen *const out = seen.data();
    qsizetype count = 0;
    // With both buses answering every zone has its total, whatever buses its units are
    // on: the units' buses are looked up only after a bus failed.
    std::optional<UnitBuses> units;
    // The first row of an ID counts: the usual small IDs are marked as they come.
    constexpr int kSmallIds = 256;
    std::bitset<kSmallIds> smallIdsSeen;
    if (reached && !(busRead[0] && busRead[1]))
        units.emplace(model);
    for (int row = 1; row <= rows; ++row) {
        const ZoneRecord &zone = model.Zones[std::size_t(row)];
        if (zone.ID == 0)
            continue;
        if (zone.ID > 0 && zone.ID < kSmallIds) {
            if (smallIdsSeen.test(std::size_t(zone.ID)))
                continue;
            smallIdsSeen.set(std::size_t(zone.ID));
        } else if (std::any_of(
                       out, out + count, [&zone](const ZoneSeen &z) { return z.id == zone.ID; })) {
            continue;
        }
        ZoneSeen &z = out[count++];
        z.row = row;
        z.id = zone.ID;
        if (!z.name.isSharedWith(zone.Name)) // as it mostly is since the last check
            z.name = zone.Name;
        z.report = { std::nullopt, isLastMinute(zone.CType) };
        if (reached) {
            bool answered = true;
            if (units) {
                const std::array<bool, 2> buses = zoneBuses(model, row, *units);
                answered = (!buses[0] || busRead[0]) && (!buses[1] || busRead[1]);
            }
            if (answered)
                z.report.total = shown(row);
        }
    }
    seen.resize(count);
}

std::vector<Monitor::Zone> Monitor::zonesOf(const LocationLimits &limits)
{
    std::vector<Zone> zones;
    zones.reserve(std::size_t(limits.zones.size()));
    for (auto it = limits.zones.cbegin(); it != limits.zones.cend(); ++it) {
        if (it->any())
            zones.push_back({ it.key(), *it, false, {} }); // in ID order, as the map is
    }
    return zones;
}

void Monitor::setZones(std::vector<Zone> zones)
{
    m_zones = std::move(zones);
    m_smallIds.fill(0);
    for (std::size_t i = 0; i < m_zones.size(); ++i) {
        if (m_zones[i].id >= 0 && m_zones[i].id < kSmallIds)
            m_smallIds[std::size_t(m_zones[i].id)] = std::uint32_t(i + 1);
    }
}

const Monitor::Zone *Monitor::find(int id) const
{
    if (id >= 0 && id < kSmallIds) {
        const std::size_t i = m_smallIds[std::size_t(id)];
        return i == 0 ? nullptr : &m_zones[i - 1];
    }
    const auto it = std::lower_bound(m_zones.begin(), m_zones.end(), id,
        [](const Zone &zone, int key) { return zone.id < key; });
    return it != m_zones.end() && it->id == id ? &*it : nullptr;
}

Monitor::Zone *Monitor::find(int id)
{
    return const_cast<Zone *>(std::as_const(*this).find(id));
}

void Monitor::setLimits(const LocationLimits &limits)
{
    std::vector<Zone> zones = zonesOf(limits);
    for (Zone &zone : zones) {
        if (const Zone *before = find(zone.id); before && before->levels == zone.levels) {
            zone.checked = before->checked;
            zone.track = before->track;
        }
    }
    setZones(std::move(zones));
    m_limits = limits;
}

void Monitor::reset(const LocationLimits &limits)
{
    setZones(zonesOf(limits));
    m_limits = limits;
}

QVector<StateChange> Monitor::check(
    const QVector<ZoneSeen> &zones, const QDateTime &at, bool asked, bool tick)
{
    QVector<StateChange> changes;
    const Check check { at, asked, tick, m_limits.holdSeconds, m_limits.checkEverySeconds };
    const qint64 atMs = at.toMSecsSinceEpoch();
    for (const ZoneSeen &seen : zones) {
        Zone *zone = find(seen.id);
        if (!zone)
            continue;
        std::optional<StateChange> change
            = advance(zone->levels, zone->track, seen.report, check, atMs);
        zone->checked = true;
        if (change) {
            change->zoneId = seen.id;
            change->zoneName = seen.name;
            changes << std::move(*change);
        }
    }
    return changes;
}

std::optional<ZoneState> Monitor::state(int id) const
{
    const ZoneTrack *zoneTrack = track(id);
    return zoneTrack ? zoneTrack->shown : std::nullopt;
}

const ZoneTrack *Monitor::track(int id) const
{
    const Zone *zone = find(id);
    return zone && zone->checked ? &zone->track : nullptr;
}

ZoneLevels Monitor::levels(int id) const
{
    const Zone *zone = find(id);
    return zone ? zone->levels : ZoneLevels();
}

} // namespace limits
