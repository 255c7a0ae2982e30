/*
 * Turns the live unit and zone tables into a self-contained Reading and builds the texts that
 * identify a unit's or a zone's configuration. takeReading() walks the unit rows first and copies
 * those whose bus was read, then walks the zone rows and uses the same bus flags to drop zones
 * that depend on a failed bus. Both passes look units up through firstUnitRow(), so they agree on
 * which row an ID means. The identity functions pack numbers at a fixed width ahead of the free
 * text.
 */
#include "history/reading.h"

#include <QSet>
#include <QStringList>
#include <algorithm>

namespace history {

namespace {

// Must hold before a unit's fields are used as indexes: it keeps Highway - 1 within the two
// busRead flags and Address within the rows of the count tables, leaving out row 0.
bool onCountedBus(const UnitRecord &unit)
{
    return (unit.Highway == 1 || unit.Highway == 2) && unit.Address >= 1
        && unit.Address < kCountRows;
}

// A number as two characters of its own, high half first: identities are built for
// every unit of every reading, so without formatting, and fixed widths keep two
// configurations from ever giving the same text.
void appendNumber(QString &identity, int number)
{
    // The unsigned conversion makes the shifts well defined for negative numbers: -1 becomes the
    // two characters 0xFFFF 0xFFFF, and 12 becomes 0 and 12.
    const auto bits = std::uint32_t(number);
    identity += QChar(char16_t(bits >> 16));
    identity += QChar(char16_t(bits & 0xFFFFu));
}

// An empty result keeps a channel without a counter apart from a counter that stands at 0.
std::optional<std::int32_t> channelCount(std::uint8_t channel, std::int32_t count)
{
    if (channel < 1 || channel > 4)
        return std::nullopt;
    return count;
}

} // namespace

int firstUnitRow(const Model &model, std::int16_t id)
{
    // The search includes row 0, although takeReading() starts at row 1.
    for (int row = 0; row < kUnitRows; ++row) {
        if (model.Units[std::size_t(row)].ID == id)
            return row;
    }
    return -1;
}

QList<std::int16_t> zoneUnitIds(const Model &model, int zone)
{
    QList<std::int16_t> ids;
    if (zone < 0 || zone >= kZoneRows)
        return ids;
    const ZoneRecord &z = model.Zones[std::size_t(zone)];
    const auto collect = [&ids](const std::array<std::int16_t, kMaxZoneEntries + 1> &entries) {
        // Element 0 holds the number of entries and the entries start at 1. Clamping keeps a
        // negative or too large number from running past the array.
        const int count = std::clamp(int(entries[0]), 0, kMaxZoneEntries);
        for (int j = 1; j <= count; ++j) {
            // An ID that is both added and subtracted, or listed twice, appears once: plus 12, 13
            // and minus 12 gives 12, 13.
            if (!ids.contains(entries[std::size_t(j)]))
                ids << entries[std::size_t(j)];
        }
    };
    collect(z.PlusUnit);
    collect(z.MinusUnit);
    return ids;
}

QString zoneMembers(const Model &model, int zone)
{
    QStringList members;
    if (zone < 0 || zone >= kZoneRows)
        return QString();
    const ZoneRecord &z = model.Zones[std::size_t(zone)];
    const auto collect
        = [&members](QChar sign, const std::array<std::int16_t, kMaxZoneEntries + 1> &units,
              const std::array<QString, kMaxZoneEntries + 1> &channels) {
              const int count = std::clamp(int(units[0]), 0, kMaxZoneEntries);
              for (int j = 1; j <= count; ++j)
                  members << sign + QString::number(units[std::size_t(j)])
                          + channels[std::size_t(j)].trimmed();
          };
    // Unlike zoneUnitIds(), repeated units stay in the text, since each entry has its own sign and
    // channel.
    collect(QLatin1Char('+'), z.PlusUnit, z.PlusChannel);
    collect(QLatin1Char('-'), z.MinusUnit, z.MinusChannel);
    return members.join(QLatin1Char(' '));
}

Reading takeReading(const Model &model, QueryKind kind, std::int64_t takenAt,
    std::array<bool, 2> busRead, const ShownZoneValue &shown)
{
    Reading reading;
    reading.takenAt = takenAt;
    reading.kind = kind;

    const int lastUnit = std::clamp(int(model.UnitCount), 0, kUnitRows - 1);
    QSet<std::int16_t> seen;
    for (int row = 1; row <= lastUnit; ++row) {
        const UnitRecord &unit = model.Units[std::size_t(row)];
        // A row counts only if a lookup by ID would find it. With ID 5 in rows 0 and 3,
        // firstUnitRow() gives 0, so row 3 is skipped.
        if (unit.ID == 0 || seen.contains(unit.ID) || firstUnitRow(model, unit.ID) != row)
            continue;
        seen.insert(unit.ID);
        if (!onCountedBus(unit) || !busRead[std::size_t(unit.Highway - 1)])
            continue;
        const CountRecord &counts = (unit.Highway == 1 ? model.CountsHW1
                                                       : model.CountsHW2)[std::size_t(unit.Address)];
        UnitReading u;
        u.id = unit.ID;
        u.name = unit.Name;
        u.bus = unit.Highway;
        u.address = unit.Address;
        u.sensorType = unit.SensorType;
        u.channelA = unit.ChannelA;
        u.channelB = unit.ChannelB;
        u.cor1 = unit.Cor1;
        u.cor2 = unit.Cor2;
        u.counters = { counts.Counter1, counts.Counter2, counts.Counter3, counts.Counter4 };
        u.tx = counts.TX;
        u.rx = counts.RX;
        u.stale = counts.Stale == 5;
        // The shown totals come from the unit table, while the raw counters above come from the
        // bus's count table.
        u.countA = channelCount(unit.ChannelA, unit.CountA);
        u.countB = channelCount(unit.ChannelB, unit.CountB);
        reading.units << u;
    }

    const int lastZone = std::clamp(int(model.ZoneCount), 0, kMaxZones);
    QSet<std::int16_t> seenZones;
    for (int row = 1; row <= lastZone; ++row) {
        const ZoneRecord &zone = model.Zones[std::size_t(row)];
        if (seenZones.contains(zone.ID))
            continue;
        // Marked before the checks below, so the first row of an ID decides: if its display shows
        // no number, a later row with the same ID does not stand in for it.
        seenZones.insert(zone.ID);
        bool isNumber = false;
        // Without a display function, or with text such as an empty string, isNumber stays false
        // and the zone is left out rather than recorded as 0.
        const std::int32_t total = shown ? shown(row).toInt(&isNumber) : 0;
        if (!isNumber)
            continue;
        const QList<std::int16_t> ids = zoneUnitIds(model, row);
        // One member on a failed bus is enough to drop the zone. With busRead { true, false }, a
        // zone with units on highways 1 and 2 is left out. Members that are in no row or on no
        // counted bus do not block it.
        const bool unread = std::any_of(ids.begin(), ids.end(), [&](std::int16_t id) {
            const int unitRow = firstUnitRow(model, id);
            if (unitRow < 0)
                return false;
            const UnitRecord &unit = model.Units[std::size_t(unitRow)];
            return onCountedBus(unit) && !busRead[std::size_t(unit.Highway - 1)];
        });
        if (unread)
            continue;
        ZoneReading z;
        z.row = row;
        z.id = zone.ID;
        z.name = zone.Name;
        z.type = zone.CType;
        z.members = zoneMembers(model, row);
        z.total = total;
        reading.zones << z;
    }

    // The copy is made only when there are zones to work out. It is shared, so copying the Reading
    // into a queued job does not copy the tables again.
    if (!reading.zones.isEmpty())
        reading.tables = std::make_shared<Model>(model);
    return reading;
}

QString unitIdentity(const UnitReading &unit)
{
    QString identity;
    identity.reserve(16 + unit.name.size());
    // Eight numbers of two characters each give the 16 reserved above. The name is the only part
    // of variable length and comes last, so it needs no length of its own.
    for (const int number : { int(unit.id), unit.bus, unit.address, unit.sensorType,
             unit.channelA, unit.channelB, unit.cor1, unit.cor2 })
        appendNumber(identity, number);
    return identity + unit.name;
}

QString zoneIdentity(const ZoneReading &zone)
{
    QString identity;
    identity.reserve(4 + zone.type.size() + zone.name.size());
    appendNumber(identity, zone.id);
    // The length marks where the type ends. Type "1" with name "2A" and type "12" with name "A"
    // would otherwise both end in "12A".
    appendNumber(identity, int(zone.type.size()));
    return identity + zone.type + zone.name;
}

} // namespace history
