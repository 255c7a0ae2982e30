#include "history_window/limit_marks.h"

#include "history/local_time.h"

#include <QDateTime>

#include <algorithm>
#include <map>

namespace historywindow {

namespace {

constexpr int kDaysLookedBack = 31;

// One zone's walk through the day.
struct Walk
{
    bool started = false; // a change before or on the day was seen
    limits::ZoneLevels levels;
    double levelsSince = 0;
    bool full = false;
    double fullSince = 0;
    ZoneMarks marks;
};

void addLevels(ZoneMarks &marks, double from, double to, const limits::ZoneLevels &levels)
{
    if (to <= from || (!levels.warnAt && !levels.fullAt))
        return;
    if (!marks.levels.isEmpty()) {
        LevelStretch &last = marks.levels.last();
        if (last.to == from && last.warnAt == levels.warnAt && last.fullAt == levels.fullAt) {
            last.to = to;
            return;
        }
    }
    marks.levels << LevelStretch { from, to, levels.warnAt, levels.fullAt };
}

} // namespace

QHash<int, ZoneMarks> zoneMarks(const QList<limits::StateChange> &changes, std::int64_t dayBegin,
    std::int64_t dayEnd, std::int64_t now)
{
    const auto minute = [dayBegin](std::int64_t at) { return double(at - dayBegin) / 60.0; };
    const double end = minute(std::clamp(now, dayBegin, dayEnd));
    std::map<int, Walk> walks; // by zone ID
    for (const limits::StateChange &change : changes) {
        const std::int64_t at = change.at.toSecsSinceEpoch();
        if (at >= dayEnd)
            break;
        Walk &walk = walks[change.zoneId];
        if (at < dayBegin) {
            // Before the day: only what the day begins with.
            walk.started = true;
            walk.levels = change.levels;
            walk.full = change.to == limits::ZoneState::Full;
            continue;
        }
        if (!walk.started) {
            // The first change known: the state before it held from the day's start, and
            // so, as far as anything tells, did its levels.
            walk.started = true;
            walk.levels = change.levels;
            walk.full = change.from == limits::ZoneState::Full;
        }
        const double here = std::min(minute(at), end);
        addLevels(walk.marks, walk.levelsSince, here, walk.levels);
        walk.levels = change.levels;
        walk.levelsSince = here;
        const bool full = change.to == limits::ZoneState::Full;
        if (walk.full && !full && here > walk.fullSince)
            walk.marks.full << FullStretch { walk.fullSince, here };
        if (!walk.full && full)
            walk.fullSince = here;
        walk.full = full;
    }
    QHash<int, ZoneMarks> result;
    for (auto &[zone, walk] : walks) {
        addLevels(walk.marks, walk.levelsSince, end, walk.levels);
        if (walk.full && end > walk.fullSince)
            walk.marks.full << FullStretch { walk.fullSince, end };
        if (!walk.marks.levels.isEmpty() || !walk.marks.full.isEmpty())
            result.insert(zone, walk.marks);
    }
    return result;
}

std::optional<QHash<int, ZoneMarks>> readZoneMarks(history::Query &query, const QDate &day)
{
    // Changes are a few a day: a month before the day tells what it began with in all
    // but a zone that stayed full for longer.
    const std::optional<QList<limits::StateChange>> changes
        = query.stateChanges(day.addDays(-kDaysLookedBack), day);
    if (!changes)
        return std::nullopt;
    return zoneMarks(*changes, history::dayStart(day), history::dayStart(day.addDays(1)),
        QDateTime::currentSecsSinceEpoch());
}

} // namespace historywindow
