#pragma once

#include <QDate>
#include <QDateTime>
#include <cstdint>

// Times are stored as seconds since 1970-01-01 UTC and shown in the computer's
// local time. These helpers are the only places that turn the one into the other.
namespace history {

// The local calendar day of moment `at`.
QDate localDay(std::int64_t at);

// The moment the local clock hour holding `at` began. The two hours that read
// 02:00 on the night the clocks go back are two different hours.
std::int64_t hourStart(std::int64_t at);

// The first moment of local day `day` (its midnight, or the first time after it
// that the clock shows).
std::int64_t dayStart(const QDate &day);

// The moments of one local day: from its first moment up to the next day's.
struct DaySpan
{
    std::int64_t begins = 0;
    std::int64_t ends = 0; // the first moment of the next day
    bool contains(std::int64_t at) const { return at >= begins && at < ends; }
};

// The local day that holds moment `at`.
DaySpan daySpan(std::int64_t at);

// Moment `at` as a local date and time carrying its offset from UTC, so that
// ISO 8601 text of it reads e.g. 2026-03-29T03:00:00+02:00.
QDateTime withOffset(std::int64_t at);

} // namespace history
