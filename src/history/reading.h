#pragma once

#include "config_store/model.h"

#include <QList>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace history {

// Which query of the main window a reading follows. The numbers are stored.
enum class QueryKind : int
{
    StartUp = 1,
    Tick = 2,
    ManualRefresh = 3,
    AfterUnitList = 4
};

// One unit as one reading saw it: what identifies it, what the logger reported for
// its bus address and the corrected day totals of its two channels (empty for a
// channel that shows no counter).
struct UnitReading
{
    std::int16_t id = 0;
    QString name;
    int bus = 0;
    int address = 0; // bus address + 1, 1..64
    int sensorType = 0;
    int channelA = 0;
    int channelB = 0;
    int cor1 = 0;
    int cor2 = 0;
    std::array<std::int32_t, 4> counters {}; // Counter1..Counter4
    std::int32_t tx = 0;
    std::int32_t rx = 0;
    bool stale = false;
    std::optional<std::int32_t> countA;
    std::optional<std::int32_t> countB;
    // Growth since the unit's previous sample; filled in by the writer.
    std::optional<std::int64_t> increaseA;
    std::optional<std::int64_t> increaseB;
};

// One zone as one reading saw it: the total its display showed.
struct ZoneReading
{
    int row = 0; // row of the zone table, for the zone rule
    std::int16_t id = 0;
    QString name;
    QString type; // CType as configured: "0" day totals, another number last minute
    // What the zone adds and subtracts, "+12A +13B -7C" (unit IDs and channels, in the
    // zone table's order), kept with the history for reports that have no Zone.ini.
    QString members;
    std::int32_t total = 0;
    // Growth of the zone's day-total equivalent since the previous reading; filled
    // in by the writer.
    std::optional<std::int64_t> increase;
};

// One reading: taken after a count query that reached the logger and after the
// counts were shown.
struct Reading
{
    std::int64_t takenAt = 0; // seconds since 1970-01-01 UTC
    QueryKind kind = QueryKind::Tick;
    QList<UnitReading> units;
    QList<ZoneReading> zones;
    // The unit and zone tables as they were, for working out the zones' increases
    // away from the window; the writer works them out in this copy.
    std::shared_ptr<Model> tables;
};

// The total of zone row `zone` over the units' values in `model`, as the zone
// displays compute it; throws Failure. The main window provides it.
using ZoneRule = std::function<std::int32_t(const Model &model, int zone)>;

// What zone display `zone` (1..25) shows; empty when there is none.
using ShownZoneValue = std::function<QString(int zone)>;

// The reading of `model` after a query: every configured unit (ID other than 0, the
// first row of an ID only, as the zones find it) on a bus whose reply was stored, and
// every zone whose display shows a number and none of whose units sits on a bus whose
// reply failed. Those are left out: a gap, never a stale or zero value.
Reading takeReading(const Model &model, QueryKind kind, std::int64_t takenAt,
    std::array<bool, 2> busRead, const ShownZoneValue &shown);

// The first row 0..128 of the unit table holding `id`, as the zone totals find their
// units; -1 for none.
int firstUnitRow(const Model &model, std::int16_t id);

// The unit IDs that zone row `zone` of `model` adds or subtracts.
QList<std::int16_t> zoneUnitIds(const Model &model, int zone);

// The members of zone row `zone` of `model` as ZoneReading::members gives them.
QString zoneMembers(const Model &model, int zone);

// What tells two configurations of a unit or a zone apart. A unit whose
// configuration changed starts its channels afresh.
QString unitIdentity(const UnitReading &unit);
QString zoneIdentity(const ZoneReading &zone);

} // namespace history
