// src/limits/zone_state.h
#pragma once
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>
namespace limits {
enum class ZoneState : int { Open = 0, NearlyFull = 1, Full = 2, NoData = 3 };
QString stateWord(ZoneState);            // "Open", "Nearly full", "Full", "No data"
std::optional<ZoneState> stateFromWord(const QString &);   // inverse; for reading back
struct ZoneLevels {                       // all optional: a zone without levels has no state
    std::optional<int64_t> warnAt, fullAt, resumeAt;
    bool any() const { return warnAt || fullAt; }
};
struct StateChange {                      // one change of a zone's shown state
    QDateTime at;                         // UTC
    int zoneId = 0;
    QString zoneName;
    ZoneState from = ZoneState::Open, to = ZoneState::Open;
    std::optional<int64_t> total;         // empty when the change is to/from No data without a total
    std::optional<int64_t> level;         // the level crossed (warnAt/fullAt/resumeAt), empty for No data
    ZoneLevels levels;                    // the zone's levels at that moment (the chart draws them)
};
}
