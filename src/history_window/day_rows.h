#pragma once

#include "history/query.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

namespace historywindow {

// One interval of the day shown, with the same time of day on the day it is compared
// with: a line of the window's table and, when the day shown has it, a point on the
// chart.
struct Row
{
    // The time of day the interval starts, "HH:mm"; where the clock shows that time
    // twice (the night the clocks go back) with the UTC offset, "02:00 (UTC+02:00)".
    QString label;
    QDateTime start; // on the day shown; invalid when only the compared day has it
    QDateTime compareStart; // on the compared day; invalid when it has no such interval
    // Where the day shown has the interval: minutes of real time since its start, the
    // chart's horizontal position.
    std::optional<double> minute;
    // The day's columns, then (when compared) the compared day's; empty is a gap.
    QList<std::optional<std::int64_t>> values;
};

struct DayRows
{
    QDate date; // the day shown
    QList<history::Series> series; // the columns of one day
    bool compared = false;
    QList<Row> rows;
    double dayMinutes = 0; // the length of the day shown: 1380, 1440 or 1500
};

// Lines up the intervals of `day` (the table of the day `date`) with those of
// `compare` (another day's table with the same columns, or none) by their time of day,
// keeping the series of `shown` in that order. An interval only one of the two days
// has (the hour the clocks skip or repeat) is a row of its own, in its place in the day.
DayRows combineDays(const QDate &date, const history::Table &day,
    const std::optional<history::Table> &compare, const QList<history::SeriesKey> &shown);

// "UTC+02:00", "UTC-03:30".
QString utcOffsetText(int offsetSeconds);

} // namespace historywindow
