/*
 * Converts between UTC seconds and local calendar time through Qt, working from the system's time
 * zone on each call.
 */
#include "history/local_time.h"

#include <QTimeZone>

namespace history {

QDate localDay(std::int64_t at)
{
    return QDateTime::fromSecsSinceEpoch(at).date();
}

std::int64_t hourStart(std::int64_t at)
{
    const QTime clock = QDateTime::fromSecsSinceEpoch(at).time();
    // Subtracting from the moment, rather than rebuilding it from clock fields, keeps the two
    // passes of a repeated hour apart.
    return at - (clock.minute() * 60 + clock.second());
}

std::int64_t dayStart(const QDate &day)
{
    return day.startOfDay().toSecsSinceEpoch();
}

DaySpan daySpan(std::int64_t at)
{
    const QDate day = localDay(at);
    return { dayStart(day), dayStart(day.addDays(1)) };
}

QDateTime withOffset(std::int64_t at)
{
    const int offset = QDateTime::fromSecsSinceEpoch(at).offsetFromUtc();
    return QDateTime::fromSecsSinceEpoch(at, QTimeZone(offset));
}

} // namespace history
