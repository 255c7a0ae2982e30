/*
 * Judges a zone's total against its levels and decides when a new state is shown. In advance, a
 * check yields a candidate state, which is shown at once, dropped as already shown, or left to
 * wait out the hold time. The ZoneTrack carries everything from one check to the next, so a zone's
 * checks must come in time order on the same track. nextState does the same on a copy.
 */
#include "limits/zone_rule.h"

namespace limits {

std::optional<std::int64_t> resumeLevel(const ZoneLevels &levels)
{
    if (levels.resumeAt)
        return levels.resumeAt;
    // With full at 30 this gives 29, which leaves a full zone no margin.
    if (levels.fullAt)
        return *levels.fullAt - 1;
    return std::nullopt;
}

QString levelsProblem(const ZoneLevels &levels)
{
    for (const auto &[level, name] : { std::pair { levels.warnAt, "Warn at" },
             std::pair { levels.fullAt, "Full at" }, std::pair { levels.resumeAt, "Resume at" } }) {
        if (level && *level < 0)
            return QStringLiteral("\"%1\" cannot be negative").arg(QLatin1String(name));
    }
    if (levels.resumeAt && !levels.fullAt)
        return QStringLiteral("\"Resume at\" needs \"Full at\"");
    if (levels.warnAt && levels.fullAt && *levels.warnAt > *levels.fullAt)
        return QStringLiteral("\"Warn at\" is above \"Full at\"");
    if (levels.resumeAt && levels.fullAt && *levels.resumeAt >= *levels.fullAt)
        return QStringLiteral("\"Resume at\" must be below \"Full at\"");
    return QString();
}

ZoneState levelState(const ZoneLevels &levels, std::int64_t total, bool wasFull)
{
    if (levels.fullAt) {
        if (total >= *levels.fullAt)
            return ZoneState::Full;
        const std::optional<std::int64_t> resume = resumeLevel(levels);
        // With full at 30 and resume at 25, a full zone stays full at 26 and leaves at 25, while a
        // zone that was not full needs 30.
        if (wasFull && resume && total > *resume)
            return ZoneState::Full;
    }
    if (levels.warnAt && total >= *levels.warnAt)
        return ZoneState::NearlyFull;
    return ZoneState::Open;
}

std::optional<std::int64_t> crossedLevel(const ZoneLevels &levels, ZoneState from, ZoneState to)
{
    if (from == ZoneState::NoData || to == ZoneState::NoData)
        return std::nullopt;
    if (to == ZoneState::Full)
        return levels.fullAt;
    if (from == ZoneState::Full)
        return resumeLevel(levels);
    return levels.warnAt;
}

RuleResult nextState(
    const ZoneLevels &levels, const ZoneTrack &before, const ZoneReport &report, const Check &check)
{
    RuleResult result { before, std::nullopt };
    result.change = advance(levels, result.track, report, check, check.at.toMSecsSinceEpoch());
    return result;
}

std::optional<StateChange> advance(const ZoneLevels &levels, ZoneTrack &track,
    const ZoneReport &report, const Check &check, qint64 atMs)
{
    std::optional<StateChange> change;
    ZoneState candidate = ZoneState::NoData;
    if (check.asked && report.total) {
        track.newestReadingMs = atMs;
        track.lastTotal = report.total;
        if (!report.lastMinute || check.tick) {
            // Taken from the judged state, since the shown one may lag behind by the hold time or
            // be No data.
            const bool wasFull = track.judged == ZoneState::Full;
            track.judged = levelState(levels, *report.total, wasFull);
        }
        candidate = track.judged.value_or(ZoneState::Open);
    } else if (!check.asked && track.newestReadingMs) {
        // Nothing new was read: what was to be shown stays so, until the newest
        // reading is too old to go by.
        const qint64 age = atMs - *track.newestReadingMs;
        // With checks every 60 seconds, a reading exactly 120000 ms old still counts.
        const qint64 limit = 2 * qint64(check.checkEverySeconds) * 1000;
        // The pending state goes first, so a skipped check lets the hold time run on instead of
        // cancelling it.
        if (age <= limit)
            candidate = track.pending.value_or(track.shown.value_or(ZoneState::Open));
    }

    const auto show = [&](ZoneState from, ZoneState to) {
        track.shown = to;
        track.pending.reset();
        track.pendingSinceMs = 0;
        if (from == to)
            return;
        StateChange &shown = change.emplace();
        shown.at = check.at;
        shown.from = from;
        shown.to = to;
        if (to != ZoneState::NoData)
            shown.total = track.lastTotal;
        shown.level = crossedLevel(levels, from, to);
        shown.levels = levels;
    };

    // The first check counts from Open: a full zone gives a change, an open one none.
    if (!track.shown) {
        show(ZoneState::Open, candidate);
    } else if (candidate == *track.shown) {
        track.pending.reset();
        track.pendingSinceMs = 0;
    } else {
        // A different candidate restarts the wait. With a hold of 30 seconds, one first seen at 0
        // s shows at the first check from 30 s on; with a hold of 0 it shows in this same check.
        if (track.pending != candidate) {
            track.pending = candidate;
            track.pendingSinceMs = atMs;
        }
        if (atMs - track.pendingSinceMs >= qint64(check.holdSeconds) * 1000)
            show(*track.shown, candidate);
    }
    return change;
}

} // namespace limits
