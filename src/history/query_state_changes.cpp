/*
 * Reads the changes of zone states between two local days, from a location's own history or the
 * central database. Each row is checked in full before a limits::StateChange is built from it, and
 * one bad value gives up the whole answer, so no list comes back with rows silently left out. The
 * helpers keep NULL apart from an unreadable value, because NULL is allowed in the total and the
 * levels but not in the moment, the zone ID or the states.
 */
#include "history/local_time.h"
#include "history/query.h"
#include "history/state_change_schema.h"

#include <QSqlQuery>
#include <QVariant>
#include <limits>

namespace history {

namespace {

// A stored level: empty for NULL, nothing at all when the field holds no whole number.
std::optional<std::optional<std::int64_t>> storedLevel(const QVariant &value)
{
    if (value.isNull())
        return std::optional<std::int64_t>();
    const std::optional<std::int64_t> number = storedInteger(value);
    if (!number)
        return std::nullopt;
    return std::optional<std::int64_t>(*number);
}

std::optional<limits::ZoneState> storedState(const QVariant &value)
{
    const std::optional<std::optional<std::int64_t>> number = storedLevel(value);
    // NULL is refused here, unlike in a level. The check relies on Open being the lowest and
    // NoData the highest state: a state added after NoData would be refused until this bound is
    // moved.
    if (!number || !*number || **number < int(limits::ZoneState::Open)
        || **number > int(limits::ZoneState::NoData))
        return std::nullopt;
    return limits::ZoneState(int(**number));
}

} // namespace

std::optional<QList<limits::StateChange>> Query::stateChanges(const QDate &from, const QDate &to)
{
    m_errorText.clear();
    QList<limits::StateChange> changes;
    if (!from.isValid() || !to.isValid() || from > to)
        return changes;
    // A history the program has only read since it kept them has no such table yet.
    if (!central() && !m_db.tables().contains(kStateChangeTable, Qt::CaseInsensitive))
        return changes;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // The centre orders a location's changes as its own history did, by its numbers.
    if (!execBetween(query,
            pick(QStringLiteral("SELECT changed_at, zone_id, zone_name, from_state, to_state, "
                                "total, level, warn_at, full_at, resume_at FROM state_change "
                                "WHERE changed_at >= ? AND changed_at < ? ORDER BY changed_at, id"),
                QStringLiteral("SELECT EXTRACT(EPOCH FROM changed_at)::bigint, zone_id, zone_name, "
                               "from_state, to_state, total, level, warn_at, full_at, resume_at "
                               "FROM siteplan.state_change WHERE location_id = ? AND changed_at >= "
                               "to_timestamp(?) AND changed_at < to_timestamp(?) "
                               "ORDER BY changed_at, local_id")),
            dayStart(from), dayStart(to.addDays(1))))
        return std::nullopt;
    while (query.next()) {
        const auto at = storedLevel(query.value(0));
        const auto zoneId = storedLevel(query.value(1));
        const auto fromState = storedState(query.value(3));
        const auto toState = storedState(query.value(4));
        // Filled from columns 5 to 9 in the order total, level, warn_at, full_at, resume_at; the
        // assignments to `change` count on these positions.
        std::optional<std::int64_t> levels[5];
        bool levelsKept = true;
        for (int i = 0; i < 5; ++i) {
            const auto level = storedLevel(query.value(5 + i));
            // Turns false only for a field that holds no whole number; a NULL leaves its level
            // empty and the row acceptable.
            levelsKept = levelsKept && level;
            if (level)
                levels[i] = *level;
        }
        // The tests for presence stand before the ones that dereference, so their order matters. A
        // zone ID must fit 16 bits: 40000 makes the row bad.
        if (!at || !*at || !zoneId || !*zoneId
            || **zoneId < std::numeric_limits<std::int16_t>::min()
            || **zoneId > std::numeric_limits<std::int16_t>::max() || !fromState || !toState
            || !levelsKept || !QDateTime::fromSecsSinceEpoch(**at, Qt::UTC).isValid()) {
            m_errorText = central()
                ? QStringLiteral("the central history holds a change of state with a value "
                                 "that cannot be one")
                : QStringLiteral("history.sqlite is damaged: a change of state holds "
                                 "a value that cannot be one");
            return std::nullopt;
        }
        limits::StateChange change;
        change.at = QDateTime::fromSecsSinceEpoch(**at, Qt::UTC);
        change.zoneId = int(**zoneId);
        change.zoneName = query.value(2).toString();
        change.from = *fromState;
        change.to = *toState;
        change.total = levels[0];
        change.level = levels[1];
        change.levels = { levels[2], levels[3], levels[4] };
        changes << change;
    }
    return changes;
}

} // namespace history
