/*
 * Copies what the window shows into a value that later queries cannot change. Zones and units are
 * walked by row from 1, the same row asking ShownView for the text, while states and levels come
 * from the monitor by zone ID. Rows with ID 0 are passed over, so a place in the lists is not a
 * row number.
 */
#include "web/snapshot.h"

#include "config_store/model.h"
#include "limits/limits_monitor.h"

#include <algorithm>

namespace web {

namespace {

// Address indexes the count table of the unit's bus; any bus but 2 reads the first table. An
// address outside the table has no count to judge and is not stale.
bool isStale(const Model &model, const UnitRecord &unit)
{
    if (unit.Address < 1 || unit.Address >= kCountRows)
        return false;
    const auto &table = unit.Highway == 2 ? model.CountsHW2 : model.CountsHW1;
    return table[unit.Address].Stale == 5;
}

} // namespace

Snapshot takeSnapshot(const Model &model, const limits::Monitor &limits, const ShownView &shown)
{
    Snapshot snapshot;
    snapshot.location = model.LocationName;
    snapshot.firmware = shown.firmwareText();
    snapshot.checkEverySeconds = limits.limits().checkEverySeconds;

    // The clamp keeps a count that is out of range from indexing past the table.
    const int zones = std::clamp(int(model.ZoneCount), 0, kMaxZones);
    for (int row = 1; row <= zones; ++row) {
        const ZoneRecord &zone = model.Zones[std::size_t(row)];
        if (zone.ID == 0)
            continue;
        ZoneView view;
        view.id = zone.ID;
        view.name = zone.Name;
        // A text that is not a whole number leaves total empty, so that it cannot pass for 0.
        bool number = false;
        const qlonglong total = shown.zoneText(row).toLongLong(&number);
        if (number)
            view.total = total;
        view.lastMinute = zone.CType.trimmed() != QLatin1String("0");
        view.state = limits.state(zone.ID);
        view.levels = limits.limits().levels(zone.ID);
        snapshot.zones.append(view);
    }

    const int units = std::clamp(int(model.UnitCount), 0, kUnitRows - 1);
    for (int row = 1; row <= units; ++row) {
        const UnitRecord &unit = model.Units[std::size_t(row)];
        if (unit.ID == 0)
            continue;
        UnitView view;
        view.id = unit.ID;
        view.name = unit.Name;
        view.bus = unit.Highway;
        // Model addresses start at 1, bus addresses at 0: 64 becomes 63, and 0 stays 0.
        view.address = unit.Address > 0 ? unit.Address - 1 : 0;
        std::tie(view.a, view.b) = shown.unitTexts(row);
        view.stale = isStale(model, unit);
        snapshot.units.append(view);
    }
    return snapshot;
}

} // namespace web
