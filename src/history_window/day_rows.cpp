#include "history_window/day_rows.h"

#include "history/local_time.h"

#include <QHash>
#include <QSet>
#include <QTime>
#include <map>
#include <tuple>

namespace historywindow {

namespace {

// Orders the intervals of any day by the time of day they start: by the clock hour,
// then by whether the clock shows it the first or second time, then within the hour.
// So the repeated hour of the night the clocks go back follows its first showing, and
// every day's intervals keep their order.
using TimeOfDayKey = std::tuple<int, int, int>;

struct Placed
{
    QDateTime start;
    TimeOfDayKey key;
    int row = 0; // of the day's table
};

QList<Placed> place(const history::Table &table, QSet<QTime> &repeated)
{
    QList<Placed> placed;
    QHash<QTime, int> seen;
    for (int row = 0; row < table.starts.size(); ++row) {
        const QDateTime &start = table.starts.at(row);
        const QTime time = start.time();
        const int occurrence = seen[time]++;
        if (occurrence > 0)
            repeated.insert(time);
        placed << Placed { start, { time.hour(), occurrence, time.minute() * 60 + time.second() },
            row };
    }
    return placed;
}

// The columns of `table` that hold the series of `shown`, -1 for one it lacks.
QList<int> columnsOf(const history::Table &table, const QList<history::SeriesKey> &shown)
{
    QList<int> columns;
    for (const history::SeriesKey &key : shown) {
        int found = -1;
        for (int column = 0; column < table.series.size(); ++column) {
            if (table.series.at(column).key == key)
                found = column;
        }
        columns << found;
    }
    return columns;
}

std::optional<std::int64_t> valueAt(const history::Table &table, int row, int column)
{
    if (column < 0 || row < 0 || row >= table.values.size())
        return std::nullopt;
    const auto &values = table.values.at(row);
    return column < values.size() ? values.at(column) : std::nullopt;
}

} // namespace

QString utcOffsetText(int offsetSeconds)
{
    const QChar sign = offsetSeconds < 0 ? u'-' : u'+';
    const int minutes = (offsetSeconds < 0 ? -offsetSeconds : offsetSeconds) / 60;
    return QStringLiteral("UTC%1%2:%3")
        .arg(sign)
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

DayRows combineDays(const QDate &date, const history::Table &day,
    const std::optional<history::Table> &compare, const QList<history::SeriesKey> &shown)
{
    DayRows result;
    result.date = date;
    result.compared = compare.has_value();
    const std::int64_t begin = history::dayStart(date);
    result.dayMinutes = double(history::dayStart(date.addDays(1)) - begin) / 60.0;
    const QList<int> dayColumns = columnsOf(day, shown);
    for (int i = 0; i < shown.size(); ++i) {
        const int column = dayColumns.at(i);
        result.series << (column >= 0 ? day.series.at(column)
                                      : history::Series { shown.at(i), QString(), QString() });
    }

    QSet<QTime> dayRepeats, compareRepeats;
    const QList<Placed> dayPlaced = place(day, dayRepeats);
    const QList<Placed> comparePlaced = compare ? place(*compare, compareRepeats) : QList<Placed>();
    const QList<int> compareColumns = compare ? columnsOf(*compare, shown) : QList<int>();

    struct Both
    {
        const Placed *day = nullptr;
        const Placed *compare = nullptr;
    };
    std::map<TimeOfDayKey, Both> merged;
    for (const Placed &p : dayPlaced)
        merged[p.key].day = &p;
    for (const Placed &p : comparePlaced)
        merged[p.key].compare = &p;

    const qsizetype width = shown.size() * (compare ? 2 : 1);
    for (const auto &[key, both] : merged) {
        Row row;
        row.values.reserve(width);
        const QDateTime &any = both.day ? both.day->start : both.compare->start;
        row.label = any.toString(QStringLiteral("HH:mm"));
        // Where the clock shows this time twice, the offset tells the two apart; it is
        // taken from the day that repeats it, so the two rows never read alike.
        const QTime time = any.time();
        if (dayRepeats.contains(time) && both.day)
            row.label
                += QStringLiteral(" (%1)").arg(utcOffsetText(both.day->start.offsetFromUtc()));
        else if (!dayRepeats.contains(time) && compareRepeats.contains(time) && both.compare)
            row.label
                += QStringLiteral(" (%1)").arg(utcOffsetText(both.compare->start.offsetFromUtc()));
        if (both.day) {
            row.start = both.day->start;
            row.minute = double(both.day->start.toSecsSinceEpoch() - begin) / 60.0;
        }
        if (both.compare)
            row.compareStart = both.compare->start;
        for (const int column : dayColumns)
            row.values << (both.day ? valueAt(day, both.day->row, column) : std::nullopt);
        for (const int column : compareColumns)
            row.values << (both.compare ? valueAt(*compare, both.compare->row, column)
                                        : std::nullopt);
        result.rows << row;
    }
    return result;
}

} // namespace historywindow
