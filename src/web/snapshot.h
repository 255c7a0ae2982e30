#pragma once

#include "limits/zone_state.h"

#include <QDateTime>
#include <QString>
#include <QVector>
#include <cstdint>
#include <optional>
#include <utility>

struct Model;

namespace limits {
class Monitor;
}

namespace web {

// A zone as the window's zone panel shows it.
struct ZoneView
{
    int id = 0;
    QString name;
    std::optional<std::int64_t> total; // empty when the display shows no number
    bool lastMinute = false; // counts the last minute instead of the day
    std::optional<limits::ZoneState> state; // empty for a zone without levels
    limits::ZoneLevels levels;
};

// A unit as its marker on the site plan shows it.
struct UnitView
{
    int id = 0;
    QString name;
    int bus = 0; // 1 or 2
    int address = 0; // bus address 0..63
    QString a, b; // the marker's two texts
    bool stale = false;
};

// What the window showed after one query, kept unchanged for the web view's
// requests: a request reads this, never the model a query is writing.
struct Snapshot
{
    QString location;
    QDateTime lastReading; // with the local offset; invalid before the first reading
    bool loggerAnswered = false; // the last query reached the logger
    QString firmware;
    QVector<ZoneView> zones;
    QVector<UnitView> units;
    std::int64_t failedQueries = 0;
    std::optional<double> lastQuerySeconds;
    int checkEverySeconds = 60; // how often the monitor asks the logger
};

// What the window shows beside the model: the texts of zone displays and unit
// markers and the firmware field.
class ShownView
{
public:
    virtual ~ShownView() = default;
    virtual QString firmwareText() const = 0;
    virtual QString zoneText(int row) const = 0; // row 1..25
    virtual std::pair<QString, QString> unitTexts(int row) const = 0; // row 1..128
};

// The zones and units of `model` as `shown` shows them with the states of `limits`;
// the location's name; no query figures (the caller keeps those).
Snapshot takeSnapshot(const Model &model, const limits::Monitor &limits, const ShownView &shown);

} // namespace web
