/*
 * Answers questions about recorded zones and unit channels by running SQL on a location's own
 * history or on the central database. A question about a range of days turns it into UTC seconds,
 * end excluded, and has execBetween() run the statement that pick() chose. Rows are read through
 * number(), which reports damage, and finished() is asked before what a loop gathered is used.
 * table() builds on the rest: intervalStarts() gives its rows, listSeries() its captions, and one
 * or two sources per kind of series fill a grid of cells that becomes the values.
 */
#include "history/query.h"

#include "history/local_time.h"

#include <QHash>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <limits>
#include <map>
#include <vector>

namespace history {

namespace {

// Day shares the hour's width, but intervalStarts() deals with days by the calendar before it asks
// for a width.
std::int64_t widthOf(Interval interval)
{
    switch (interval) {
    case Interval::Minute:
        return 60;
    case Interval::QuarterHour:
        return 15 * 60;
    case Interval::Hour:
    case Interval::Day:
        break;
    }
    return 60 * 60;
}

// The caption a column keeps when listSeries() finds nothing for its key: channel A of unit 7
// reads "Unit 7 A".
QString fallbackCaption(const SeriesKey &key)
{
    switch (key.kind) {
    case SeriesKind::Zone:
        return QStringLiteral("Zone %1").arg(key.id);
    case SeriesKind::UnitChannelA:
        return QStringLiteral("Unit %1 A").arg(key.id);
    case SeriesKind::UnitChannelB:
        break;
    }
    return QStringLiteral("Unit %1 B").arg(key.id);
}

// What one interval of one series gathered.
struct Cell
{
    // Tells a gap from a recorded total of 0.
    bool recorded = false;
    // The lowest possible value, so the first row placed here supplies the total whatever its
    // time.
    std::int64_t lastAt = std::numeric_limits<std::int64_t>::min();
    std::int64_t total = 0;
    // Once an increase in the interval is not known, neither is the interval's: the
    // sum of the others would pass for the whole.
    bool increaseUnknown = false;
    // Known increases are still added after increaseUnknown is set, but table() then leaves the
    // value empty.
    std::int64_t increase = 0;
};

// A central time as the seconds since 1970 (UTC) that a location's own history keeps.
QString epoch(const QString &column)
{
    // The cast gives whole seconds, so the reading code can treat the moments of both databases
    // alike.
    return QStringLiteral("EXTRACT(EPOCH FROM %1)::bigint").arg(column);
}

// The central condition of a row of the location between the two moments asked for.
QString centralBetween(const QString &alias, const QString &time)
{
    // Brings its own WHERE, so joins go before it and further conditions are appended with AND, as
    // firstDayKeptAsHours() does. execBetween() fills the three placeholders by position:
    // location, begin, end. The end is excluded, so adjoining ranges share no row.
    return QStringLiteral(" WHERE %1.location_id = ? AND %1.%2 >= to_timestamp(?) "
                          "AND %1.%2 < to_timestamp(?)")
        .arg(alias, time);
}

// A stored count (a total, a corrected day total, an ID) lies within 32 bits.
bool isCount(std::int64_t value)
{
    // Callers narrow IDs with int() after this check; without it a stored 4294967301 (2^32 + 5)
    // could pass for ID 5.
    return value >= std::numeric_limits<std::int32_t>::min()
        && value <= std::numeric_limits<std::int32_t>::max();
}

} // namespace

// The starts come in ascending order, which the binary search in table() depends on.
QList<QDateTime> intervalStarts(const QDate &from, const QDate &to, Interval interval)
{
    QList<QDateTime> starts;
    if (!from.isValid() || !to.isValid() || from > to)
        return starts;
    // addDays() steps the calendar and not 24 hours, so each start is the first moment of its day
    // across a clock change too.
    if (interval == Interval::Day) {
        for (QDate day = from; day <= to; day = day.addDays(1))
            starts << withOffset(dayStart(day));
        return starts;
    }
    // Steps of real time from local midnight: an hour that the clock repeats is two
    // intervals, one that it skips is none.
    const std::int64_t width = widthOf(interval);
    // Measured to the first moment after `to`, so the number of steps follows the real length of
    // the days: one day of 23 hours cut into quarter hours gives 92 starts.
    const std::int64_t end = dayStart(to.addDays(1));
    for (std::int64_t at = dayStart(from); at < end; at += width)
        starts << withOffset(at);
    return starts;
}

// m_location stays empty, which makes central() false and so selects the local SQL throughout.
Query::Query(Store &store)
    : m_db(store.database())
{ }

Query::Query(const QSqlDatabase &central, std::int64_t locationId)
    : m_db(central)
    , m_location(locationId)
{ }

// Callers build both texts whichever is chosen. The two must yield the same columns in the same
// order, because the code that reads the rows does not tell the databases apart.
QString Query::pick(const QString &local, const QString &centre) const
{
    return central() ? centre : local;
}

bool Query::execBetween(QSqlQuery &query, const QString &sql, std::int64_t begin, std::int64_t end)
{
    if (query.prepare(sql)) {
        // Values are bound by position, so a central statement must have the location as its first
        // placeholder, and a local one must have only the two moments.
        if (m_location)
            query.addBindValue(qint64(*m_location));
        query.addBindValue(qint64(begin));
        query.addBindValue(qint64(end));
        if (query.exec())
            return true;
    }
    noteError(query.lastError());
    return false;
}

void Query::noteError(const QSqlError &error)
{
    m_errorText = error.text().trimmed();
    bool isCode = false;
    // The low byte of an SQLite code is its primary code, so extended codes count as well: 267 &
    // 0xFF is 11. A code that is not a number leaves the failure as an ordinary one, and m_damaged
    // is then set to false.
    const int code = error.nativeErrorCode().toInt(&isCode);
    // SQLITE_CORRUPT, SQLITE_NOTADB
    m_damaged = isCode && ((code & 0xFF) == 11 || (code & 0xFF) == 26);
}

// Always returns false, so a caller can report damage and fail in one statement, as place() does.
bool Query::damage(const QString &what)
{
    m_damaged = true;
    m_errorText = what;
    return false;
}

// A value that is refused is not skipped: the callers here give up their whole answer. `count` is
// meant for totals and IDs; moments and increases are read without the 32-bit bound.
std::optional<std::int64_t> Query::number(const QSqlQuery &query, int column, bool count)
{
    const std::optional<std::int64_t> value = storedInteger(query.value(column));
    if (!value || (count && !isCount(*value))) {
        // Only the first 40 characters of the stored value are quoted, so an overlong field cannot
        // swell the message.
        damage(QStringLiteral("a stored value is not a count (%1)")
                   .arg(query.value(column).toString().left(40)));
        return std::nullopt;
    }
    return value;
}

// To be called after the loop over next() and before the gathered rows are used.
bool Query::finished(const QSqlQuery &query)
{
    // next() ends false on an error as at the end of the rows: damage found halfway
    // through would otherwise look like the last row.
    if (!query.lastError().isValid())
        return true;
    noteError(query.lastError());
    return false;
}

std::optional<QList<Series>> Query::zones(const QDate &from, const QDate &to)
{
    return listSeries(true, from, to);
}

std::optional<QList<Series>> Query::unitChannels(const QDate &from, const QDate &to)
{
    return listSeries(false, from, to);
}

// The database groups by ID and name, so something renamed within the range comes back as one row
// per name; the loop below merges those rows by ID. A zone gives one series, a unit one for each
// channel that has a count.
std::optional<QList<Series>> Query::listSeries(bool zones, const QDate &from, const QDate &to)
{
    m_errorText.clear();
    m_damaged = false;
    // Days that form no range are answered with an empty list, not with a failure.
    if (!from.isValid() || !to.isValid() || from > to)
        return QList<Series>();
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // All four statements return the ID, the name, the last moment and two flags for channels A
    // and B, so one loop can read them. Zones have no channels and send a fixed 1 and 0. A unit's
    // flag is 1 when at least one hour in the group has a count for that channel.
    const QString sql = zones
        ? pick(
            QStringLiteral("SELECT h.zone_id, z.name, MAX(h.last_at), 1, 0 FROM zone_hour h "
                           "JOIN zone_info z ON z.ref = h.zone_ref "
                           "WHERE h.start_at >= ? AND h.start_at < ? GROUP BY h.zone_id, z.name"),
            QStringLiteral("SELECT h.zone_id, z.name, %1, 1, 0 FROM siteplan.zone_hour h "
                           "JOIN siteplan.zone_info z ON z.ref = h.zone_ref%2 "
                           "GROUP BY h.zone_id, z.name")
                .arg(epoch(QStringLiteral("MAX(h.last_at)")),
                    centralBetween(QStringLiteral("h"), QStringLiteral("start_at"))))
        : pick(
            QStringLiteral("SELECT h.unit_id, u.name, MAX(h.last_at), "
                           "MAX(CASE WHEN h.count_a IS NULL THEN 0 ELSE 1 END), "
                           "MAX(CASE WHEN h.count_b IS NULL THEN 0 ELSE 1 END) FROM unit_hour h "
                           "JOIN unit_info u ON u.ref = h.unit_ref "
                           "WHERE h.start_at >= ? AND h.start_at < ? GROUP BY h.unit_id, u.name"),
            QStringLiteral(
                "SELECT h.unit_id, u.name, %1, "
                "MAX(CASE WHEN h.count_a IS NULL THEN 0 ELSE 1 END), "
                "MAX(CASE WHEN h.count_b IS NULL THEN 0 ELSE 1 END) "
                "FROM siteplan.unit_hour h JOIN siteplan.unit_info u ON u.ref = h.unit_ref"
                "%2 GROUP BY h.unit_id, u.name")
                .arg(epoch(QStringLiteral("MAX(h.last_at)")),
                    centralBetween(QStringLiteral("h"), QStringLiteral("start_at"))));
    if (!execBetween(query, sql, dayStart(from), dayStart(to.addDays(1))))
        return std::nullopt;
    struct Found
    {
        QString name;
        std::int64_t lastAt = std::numeric_limits<std::int64_t>::min();
        bool a = false;
        bool b = false;
    };
    std::map<int, Found> found; // ordered by ID
    while (query.next()) {
        const std::optional<std::int64_t> id = number(query, 0, true);
        const std::optional<std::int64_t> lastAt = number(query, 2, false);
        if (!id || !lastAt)
            return std::nullopt;
        Found &f = found[int(*id)];
        // The rows have no set order, so the latest name is found by comparing moments: with
        // "Hall" last seen at 1000 and "Lobby" at 2000, the name ends as "Lobby" whichever row
        // comes first.
        if (*lastAt >= f.lastAt) {
            f.lastAt = *lastAt;
            f.name = query.value(1).toString();
        }
        // The flags are combined over all names of the unit: a channel recorded only under an
        // earlier name is still listed, with the latest name.
        f.a = f.a || query.value(3).toInt() != 0;
        f.b = f.b || query.value(4).toInt() != 0;
    }
    if (!finished(query))
        return std::nullopt;
    QList<Series> series;
    for (const auto &[id, f] : found) {
        if (zones) {
            series << Series { { SeriesKind::Zone, id }, f.name, f.name };
            continue;
        }
        // A unit whose counts were all NULL in the range yields no series.
        if (f.a)
            series << Series { { SeriesKind::UnitChannelA, id }, f.name, f.name + QStringLiteral(" A") };
        if (f.b)
            series << Series { { SeriesKind::UnitChannelB, id }, f.name, f.name + QStringLiteral(" B") };
    }
    return series;
}

std::optional<std::pair<QDate, QDate>> Query::recordedDays()
{
    m_errorText.clear();
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    m_damaged = false;
    bool done = false;
    // There is no range to bind here, so execBetween() is not used; only the central statement has
    // a parameter, the location.
    if (!central()) {
        done = query.exec(QStringLiteral("SELECT MIN(start_at), MAX(last_at) FROM hour_reading"));
    } else if (query.prepare(QStringLiteral("SELECT %1, %2 FROM siteplan.hour_reading "
                                            "WHERE location_id = ?")
                                 .arg(epoch(QStringLiteral("MIN(start_at)")),
                                     epoch(QStringLiteral("MAX(last_at)"))))) {
        query.addBindValue(qint64(*m_location));
        done = query.exec();
    }
    if (!done || !query.next()) {
        noteError(query.lastError());
        return std::nullopt;
    }
    // MIN and MAX over no rows still give one row, holding NULL. Nothing recorded is not an error,
    // so errorText() stays empty and tells this case from a failure.
    if (query.value(0).isNull())
        return std::nullopt;
    const std::optional<std::int64_t> first = number(query, 0, false);
    const std::optional<std::int64_t> last = number(query, 1, false);
    if (!first || !last)
        return std::nullopt;
    // The first day comes from the start of the earliest hour, the last one from the latest
    // reading and not from the start of its hour.
    return std::pair { localDay(*first), localDay(*last) };
}

std::optional<QList<QDate>> Query::daysWithReadings(const QDate &from, const QDate &to)
{
    m_errorText.clear();
    m_damaged = false;
    QList<QDate> days;
    if (!from.isValid() || !to.isValid() || from > to)
        return days;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!execBetween(query,
            pick(QStringLiteral("SELECT start_at FROM hour_reading "
                                "WHERE start_at >= ? AND start_at < ? ORDER BY start_at"),
                QStringLiteral("SELECT %1 FROM siteplan.hour_reading h%2 ORDER BY h.start_at")
                    .arg(epoch(QStringLiteral("h.start_at")),
                        centralBetween(QStringLiteral("h"), QStringLiteral("start_at")))),
            dayStart(from), dayStart(to.addDays(1))))
        return std::nullopt;
    // A day has up to 25 hour rows; only its first one adds the day.
    while (query.next()) {
        const std::optional<std::int64_t> start = number(query, 0, false);
        if (!start)
            return std::nullopt;
        // The rows are sorted by start, so comparing with the last day added is enough to drop
        // repeats; without ORDER BY a day could be listed twice.
        const QDate day = localDay(*start);
        if (days.isEmpty() || days.last() != day)
            days << day;
    }
    if (!finished(query))
        return std::nullopt;
    return days;
}

// The outer optional stands for failure, the inner one for whether there is such a day. A bare
// std::nullopt here means failure, so "no such day" has to be returned as an empty
// std::optional<QDate>.
std::optional<std::optional<QDate>> Query::firstDayKeptAsHours(const QDate &from, const QDate &to)
{
    m_errorText.clear();
    m_damaged = false;
    if (!from.isValid() || !to.isValid() || from > to)
        return std::optional<QDate>();
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!execBetween(query,
            pick(QStringLiteral("SELECT MIN(start_at) FROM hour_reading "
                                "WHERE start_at >= ? AND start_at < ? AND minutes_kept = 0"),
                QStringLiteral("SELECT %1 FROM siteplan.hour_reading h%2 AND h.minutes_kept = 0")
                    .arg(epoch(QStringLiteral("MIN(h.start_at)")),
                        centralBetween(QStringLiteral("h"), QStringLiteral("start_at")))),
            dayStart(from), dayStart(to.addDays(1))))
        return std::nullopt;
    if (!query.next())
        return finished(query) ? std::optional<std::optional<QDate>>(std::optional<QDate>())
                               : std::nullopt;
    // MIN is NULL when no row matched: the days have no hours recorded, or none with minutes_kept
    // = 0.
    if (query.value(0).isNull())
        return std::optional<QDate>();
    const std::optional<std::int64_t> start = number(query, 0, false);
    if (!start)
        return std::nullopt;
    return std::optional<QDate>(localDay(*start));
}

// Lays out the interval starts as rows and the requested series as columns, looks up their names,
// adds each source row to its cell, and last turns the cells into values for the measure. A
// failure at any step gives up the whole table, so a partly filled one is never returned.
std::optional<Table> Query::table(const TableRequest &request)
{
    m_errorText.clear();
    m_damaged = false;
    // Unlike the list questions, a request without days fails here, with a text but without
    // damaged().
    if (!request.from.isValid() || !request.to.isValid() || request.from > request.to) {
        m_errorText = QStringLiteral("No days asked for");
        return std::nullopt;
    }
    Table table;
    table.starts = intervalStarts(request.from, request.to, request.interval);
    // The same starts as plain seconds, so place() can search them without converting dates for
    // each row.
    std::vector<std::int64_t> starts;
    starts.reserve(std::size_t(table.starts.size()));
    for (const QDateTime &start : std::as_const(table.starts))
        starts.push_back(start.toSecsSinceEpoch());
    const std::int64_t begin = dayStart(request.from);
    const std::int64_t end = dayStart(request.to.addDays(1));

    // Columns and their captions.
    QHash<int, int> zoneColumn, unitColumnA, unitColumnB;
    bool wantZones = false;
    bool wantUnits = false;
    for (const SeriesKey &key : request.series) {
        // The size before the append is the index of the new column, which the hashes below map
        // the ID to.
        const int column = int(table.series.size());
        table.series << Series { key, QString(), fallbackCaption(key) };
        switch (key.kind) {
        case SeriesKind::Zone:
            zoneColumn.insert(key.id, column);
            wantZones = true;
            break;
        case SeriesKind::UnitChannelA:
            unitColumnA.insert(key.id, column);
            wantUnits = true;
            break;
        case SeriesKind::UnitChannelB:
            unitColumnB.insert(key.id, column);
            wantUnits = true;
            break;
        }
    }
    for (const bool zones : { true, false }) {
        if (!(zones ? wantZones : wantUnits))
            continue;
        // Run once at most for zones and once for units, and only for a kind that was asked for.
        // On failure errorText() and damaged() stay as listSeries() set them.
        const std::optional<QList<Series>> known = listSeries(zones, request.from, request.to);
        if (!known)
            return std::nullopt;
        // A match replaces the fallback caption with the recorded name; a series not found in
        // these days keeps the fallback.
        for (Series &column : table.series) {
            for (const Series &series : *known) {
                if (series.key == column.key)
                    column = series;
            }
        }
    }

    const std::size_t columns = std::size_t(table.series.size());
    // One flat array, row after row: with 3 series, row 2 and column 1 lie at 2 * 3 + 1 = 7.
    std::vector<Cell> cells(starts.size() * columns);
    // False when the sum would overflow: no count of people comes near it, so the
    // history was tampered with.
    const auto place = [&](std::int64_t at, std::int64_t lastAt, int column, std::int64_t total,
                           std::optional<std::int64_t> increase) {
        // Statements on the hourly summaries select by the hour's start, while a row may be placed
        // by its last reading, so the moment is tested again. One outside the range is passed over
        // and is not a failure.
        if (at < begin || at >= end || starts.empty())
            return true;
        // Finds the first start after `at`; the interval before it holds the moment. With starts
        // 0, 60 and 120, a moment of 60 finds 120, so row 1 is taken.
        const auto next = std::upper_bound(starts.begin(), starts.end(), at);
        // Without a start at or before the moment, the row index below would be -1 and wrap round
        // to a huge one.
        if (next == starts.begin())
            return true;
        Cell &cell = cells[std::size_t(next - starts.begin() - 1) * columns + std::size_t(column)];
        // The total is the one with the latest reading, in whatever order rows arrive: after a row
        // with lastAt 500 and total 12, one with lastAt 400 and total 9 leaves 12 standing. The
        // increases of both rows are added all the same.
        if (lastAt >= cell.lastAt) {
            cell.lastAt = lastAt;
            cell.total = total;
        }
        // Set for an unknown increase too: the cell then has a value as Totals but is empty as
        // Increase.
        cell.recorded = true;
        if (!increase)
            cell.increaseUnknown = true;
        else if (__builtin_add_overflow(cell.increase, *increase, &cell.increase))
            return damage(QStringLiteral("the increases stored add up beyond any count"));
        return true;
    };
    // An increase: NULL when not known, else a whole number.
    const auto increaseAt
        = [&](const QSqlQuery &query, int column) -> std::optional<std::optional<std::int64_t>> {
        // The outer optional is empty for a damaged field, the inner one for NULL. NULL is settled
        // before number() is asked, so an increase that is merely unknown is not reported as
        // damage.
        if (query.isNull(column))
            return std::optional<std::int64_t>();
        // Read without the 32-bit bound; place() catches a sum that leaves 64 bits.
        const std::optional<std::int64_t> value = number(query, column, false);
        if (!value)
            return std::nullopt;
        return value;
    };

    // Hours and days come from the hourly summaries, shorter intervals from the
    // readings and, where retention removed those, from the summaries.
    const bool hourly = request.interval == Interval::Hour || request.interval == Interval::Day;
    struct Source
    {
        bool zones;
        QString sql; // time to place by, time to order by, ID, then the values
    };
    QList<Source> sources;
    // The values of a zone, or of both channels of a unit.
    const auto values = [](bool zones, const QString &alias) {
        // Each total is followed by its increase, and channel A comes before channel B. The
        // reading loop finds the pairs by position, so this order must not change alone.
        return zones
            ? QStringLiteral("%1.total, %1.increase").arg(alias)
            : QStringLiteral("%1.count_a, %1.increase_a, %1.count_b, %1.increase_b").arg(alias);
    };
    for (const bool zones : { true, false }) {
        if (!(zones ? wantZones : wantUnits))
            continue;
        const QString kind = zones ? QStringLiteral("zone") : QStringLiteral("unit");
        // A summary cannot tell when within its hour people were counted. Cut into quarter hours,
        // an hour from 10:00 whose last reading was at 10:58 lands as a whole in the interval from
        // 10:45.
        const QString placeBy = hourly ? QStringLiteral("h.start_at") : QStringLiteral("h.last_at");
        if (!central()) {
            // For shorter intervals the join admits only hours with minutes_kept = 0. Without it,
            // an hour whose readings are still there would be added twice, once from its summary
            // and once from the readings selected next. The range is tested on start_at even where
            // last_at places the row.
            sources << Source { zones,
                QStringLiteral("SELECT %1, h.last_at, h.%2_id, %3 FROM %2_hour h%4 "
                               "WHERE h.start_at >= ? AND h.start_at < ?")
                    .arg(placeBy, kind, values(zones, QStringLiteral("h")),
                        hourly ? QString()
                               : QStringLiteral(" JOIN hour_reading hr ON hr.start_at = "
                                                "h.start_at AND hr.minutes_kept = 0")) };
            if (!hourly)
                sources << Source { zones,
                    QStringLiteral("SELECT r.taken_at, r.taken_at, i.%1_id, %2 FROM reading r "
                                   "JOIN %1_sample s ON s.reading_id = r.id "
                                   "JOIN %1_info i ON i.ref = s.%1_ref "
                                   "WHERE r.taken_at >= ? AND r.taken_at < ?")
                        .arg(kind, values(zones, QStringLiteral("s"))) };
            continue;
        }
        // Locations stand side by side in these tables and may share a start_at, so the join on
        // hour_reading compares location_id as well; otherwise another location's row could let an
        // hour in or repeat it.
        sources << Source { zones,
            QStringLiteral("SELECT %1, %2, h.%3_id, %4 FROM siteplan.%3_hour h%5%6")
                .arg(epoch(placeBy), epoch(QStringLiteral("h.last_at")), kind,
                    values(zones, QStringLiteral("h")),
                    hourly ? QString()
                           : QStringLiteral(" JOIN siteplan.hour_reading hr ON hr.location_id = "
                                            "h.location_id AND hr.start_at = h.start_at AND "
                                            "hr.minutes_kept = 0"),
                    centralBetween(QStringLiteral("h"), QStringLiteral("start_at"))) };
        // The centre's samples carry their reading's time.
        if (!hourly)
            sources << Source { zones,
                QStringLiteral("SELECT %1, %1, i.%2_id, %3 FROM siteplan.%2_sample s "
                               "JOIN siteplan.%2_info i ON i.ref = s.%2_ref%4")
                    .arg(epoch(QStringLiteral("s.taken_at")), kind,
                        values(zones, QStringLiteral("s")),
                        centralBetween(QStringLiteral("s"), QStringLiteral("taken_at"))) };
    }

    // The sources run over the same range and add to the same cells, so a table reaching back past
    // the kept readings takes its older hours from summaries and the rest from readings.
    for (const Source &source : std::as_const(sources)) {
        QSqlQuery query(m_db);
        query.setForwardOnly(true);
        if (!execBetween(query, source.sql, begin, end))
            return std::nullopt;
        while (query.next()) {
            const std::optional<std::int64_t> at = number(query, 0, false);
            const std::optional<std::int64_t> lastAt = number(query, 1, false);
            const std::optional<std::int64_t> id = number(query, 2, true);
            if (!at || !lastAt || !id)
                return std::nullopt;
            // The value columns: a total and its increase, or per channel both.
            for (int channel = 0; channel < (source.zones ? 1 : 2); ++channel) {
                const QHash<int, int> &columnOf
                    = source.zones ? zoneColumn : (channel == 0 ? unitColumnA : unitColumnB);
                const auto column = columnOf.constFind(int(*id));
                // A zone's total, or channel A's, is column 3 with its increase in 4; channel B
                // has 5 and 6.
                const int totalColumn = 3 + 2 * channel;
                // A series that was not asked for, or a channel without a count in this row,
                // leaves its cell as it was.
                if (column == columnOf.constEnd() || query.isNull(totalColumn))
                    continue;
                const std::optional<std::int64_t> total = number(query, totalColumn, true);
                const auto increase = increaseAt(query, totalColumn + 1);
                // *increase is itself an optional: an unknown increase is handed on empty, and
                // place() marks the cell with it.
                if (!total || !increase || !place(*at, *lastAt, *column, *total, *increase))
                    return std::nullopt;
            }
        }
        if (!finished(query))
            return std::nullopt;
    }

    table.values.reserve(qsizetype(starts.size()));
    for (std::size_t row = 0; row < starts.size(); ++row) {
        QList<std::optional<std::int64_t>> values;
        values.reserve(qsizetype(columns));
        for (std::size_t column = 0; column < columns; ++column) {
            const Cell &cell = cells[row * columns + column];
            // An empty value comes from an interval with nothing recorded or, for Increase alone,
            // from one where some increase was unknown.
            if (!cell.recorded)
                values << std::nullopt;
            else if (request.measure == Measure::Totals)
                values << cell.total;
            else if (!cell.increaseUnknown)
                values << cell.increase;
            else
                values << std::nullopt;
        }
        table.values << values;
    }
    return table;
}

} // namespace history
