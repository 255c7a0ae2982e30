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

std::optional<std::int64_t> optionalValue(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toLongLong();
}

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
    bool recorded = false;
    std::int64_t lastAt = std::numeric_limits<std::int64_t>::min();
    std::int64_t total = 0;
    bool increaseKnown = false;
    std::int64_t increase = 0;
};

} // namespace

QList<QDateTime> intervalStarts(const QDate &from, const QDate &to, Interval interval)
{
    QList<QDateTime> starts;
    if (!from.isValid() || !to.isValid() || from > to)
        return starts;
    if (interval == Interval::Day) {
        for (QDate day = from; day <= to; day = day.addDays(1))
            starts << withOffset(dayStart(day));
        return starts;
    }
    // Steps of real time from local midnight: an hour that the clock repeats is two
    // intervals, one that it skips is none.
    const std::int64_t width = widthOf(interval);
    const std::int64_t end = dayStart(to.addDays(1));
    for (std::int64_t at = dayStart(from); at < end; at += width)
        starts << withOffset(at);
    return starts;
}

Query::Query(Store &store)
    : m_store(store)
{ }

bool Query::execBetween(QSqlQuery &query, const QString &sql, std::int64_t begin, std::int64_t end)
{
    if (query.prepare(sql)) {
        query.addBindValue(qint64(begin));
        query.addBindValue(qint64(end));
        if (query.exec())
            return true;
    }
    m_errorText = query.lastError().text();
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

std::optional<QList<Series>> Query::listSeries(bool zones, const QDate &from, const QDate &to)
{
    m_errorText.clear();
    if (!from.isValid() || !to.isValid() || from > to)
        return QList<Series>();
    QSqlQuery query(m_store.database());
    query.setForwardOnly(true);
    const QString sql = zones
        ? QStringLiteral("SELECT h.zone_id, z.name, MAX(h.last_at), 1, 0 FROM zone_hour h "
                         "JOIN zone_info z ON z.ref = h.zone_ref "
                         "WHERE h.start_at >= ? AND h.start_at < ? GROUP BY h.zone_id, z.name")
        : QStringLiteral("SELECT h.unit_id, u.name, MAX(h.last_at), "
                         "MAX(CASE WHEN h.count_a IS NULL THEN 0 ELSE 1 END), "
                         "MAX(CASE WHEN h.count_b IS NULL THEN 0 ELSE 1 END) FROM unit_hour h "
                         "JOIN unit_info u ON u.ref = h.unit_ref "
                         "WHERE h.start_at >= ? AND h.start_at < ? GROUP BY h.unit_id, u.name");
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
        Found &f = found[query.value(0).toInt()];
        const std::int64_t lastAt = query.value(2).toLongLong();
        if (lastAt >= f.lastAt) {
            f.lastAt = lastAt;
            f.name = query.value(1).toString();
        }
        f.a = f.a || query.value(3).toInt() != 0;
        f.b = f.b || query.value(4).toInt() != 0;
    }
    QList<Series> series;
    for (const auto &[id, f] : found) {
        if (zones) {
            series << Series { { SeriesKind::Zone, id }, f.name, f.name };
            continue;
        }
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
    QSqlQuery query(m_store.database());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT MIN(start_at), MAX(last_at) FROM hour_reading"))
        || !query.next()) {
        m_errorText = query.lastError().text();
        return std::nullopt;
    }
    if (query.value(0).isNull())
        return std::nullopt;
    return std::pair { localDay(query.value(0).toLongLong()), localDay(query.value(1).toLongLong()) };
}

std::optional<QList<QDate>> Query::daysWithReadings(const QDate &from, const QDate &to)
{
    m_errorText.clear();
    QList<QDate> days;
    if (!from.isValid() || !to.isValid() || from > to)
        return days;
    QSqlQuery query(m_store.database());
    query.setForwardOnly(true);
    if (!execBetween(query,
            QStringLiteral("SELECT start_at FROM hour_reading "
                           "WHERE start_at >= ? AND start_at < ? ORDER BY start_at"),
            dayStart(from), dayStart(to.addDays(1))))
        return std::nullopt;
    // A day has up to 25 hour rows; only its first one adds the day.
    while (query.next()) {
        const QDate day = localDay(query.value(0).toLongLong());
        if (days.isEmpty() || days.last() != day)
            days << day;
    }
    return days;
}

std::optional<Table> Query::table(const TableRequest &request)
{
    m_errorText.clear();
    if (!request.from.isValid() || !request.to.isValid() || request.from > request.to) {
        m_errorText = QStringLiteral("No days asked for");
        return std::nullopt;
    }
    Table table;
    table.starts = intervalStarts(request.from, request.to, request.interval);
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
        const std::optional<QList<Series>> known = listSeries(zones, request.from, request.to);
        if (!known)
            return std::nullopt;
        for (Series &column : table.series) {
            for (const Series &series : *known) {
                if (series.key == column.key)
                    column = series;
            }
        }
    }

    const std::size_t columns = std::size_t(table.series.size());
    std::vector<Cell> cells(starts.size() * columns);
    const auto place = [&](std::int64_t at, std::int64_t lastAt, int column,
                           std::int64_t total, std::optional<std::int64_t> increase) {
        if (at < begin || at >= end || starts.empty())
            return;
        const auto next = std::upper_bound(starts.begin(), starts.end(), at);
        if (next == starts.begin())
            return;
        Cell &cell = cells[std::size_t(next - starts.begin() - 1) * columns + std::size_t(column)];
        if (lastAt >= cell.lastAt) {
            cell.lastAt = lastAt;
            cell.total = total;
        }
        cell.recorded = true;
        if (increase) {
            cell.increaseKnown = true;
            cell.increase += *increase;
        }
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
    const QString keptOnlyAsHours = QStringLiteral(
        " JOIN hour_reading hr ON hr.start_at = h.start_at AND hr.minutes_kept = 0");
    if (wantZones) {
        const QString fromSummaries = QStringLiteral("SELECT ")
            + (hourly ? QStringLiteral("h.start_at") : QStringLiteral("h.last_at"))
            + QStringLiteral(", h.last_at, h.zone_id, h.total, h.increase FROM zone_hour h")
            + (hourly ? QString() : keptOnlyAsHours)
            + QStringLiteral(" WHERE h.start_at >= ? AND h.start_at < ?");
        sources << Source { true, fromSummaries };
        if (!hourly)
            sources << Source { true,
                QStringLiteral("SELECT r.taken_at, r.taken_at, z.zone_id, s.total, s.increase "
                               "FROM reading r JOIN zone_sample s ON s.reading_id = r.id "
                               "JOIN zone_info z ON z.ref = s.zone_ref "
                               "WHERE r.taken_at >= ? AND r.taken_at < ?") };
    }
    if (wantUnits) {
        const QString fromSummaries = QStringLiteral("SELECT ")
            + (hourly ? QStringLiteral("h.start_at") : QStringLiteral("h.last_at"))
            + QStringLiteral(", h.last_at, h.unit_id, h.count_a, h.increase_a, h.count_b, "
                             "h.increase_b FROM unit_hour h")
            + (hourly ? QString() : keptOnlyAsHours)
            + QStringLiteral(" WHERE h.start_at >= ? AND h.start_at < ?");
        sources << Source { false, fromSummaries };
        if (!hourly)
            sources << Source { false,
                QStringLiteral("SELECT r.taken_at, r.taken_at, u.unit_id, s.count_a, s.increase_a, "
                               "s.count_b, s.increase_b FROM reading r "
                               "JOIN unit_sample s ON s.reading_id = r.id "
                               "JOIN unit_info u ON u.ref = s.unit_ref "
                               "WHERE r.taken_at >= ? AND r.taken_at < ?") };
    }

    for (const Source &source : std::as_const(sources)) {
        QSqlQuery query(m_store.database());
        query.setForwardOnly(true);
        if (!execBetween(query, source.sql, begin, end))
            return std::nullopt;
        while (query.next()) {
            const std::int64_t at = query.value(0).toLongLong();
            const std::int64_t lastAt = query.value(1).toLongLong();
            const int id = query.value(2).toInt();
            if (source.zones) {
                const auto column = zoneColumn.constFind(id);
                if (column != zoneColumn.constEnd())
                    place(at, lastAt, *column, query.value(3).toLongLong(),
                        optionalValue(query.value(4)));
                continue;
            }
            const auto a = unitColumnA.constFind(id);
            if (a != unitColumnA.constEnd() && !query.value(3).isNull())
                place(at, lastAt, *a, query.value(3).toLongLong(), optionalValue(query.value(4)));
            const auto b = unitColumnB.constFind(id);
            if (b != unitColumnB.constEnd() && !query.value(5).isNull())
                place(at, lastAt, *b, query.value(5).toLongLong(), optionalValue(query.value(6)));
        }
    }

    table.values.reserve(qsizetype(starts.size()));
    for (std::size_t row = 0; row < starts.size(); ++row) {
        QList<std::optional<std::int64_t>> values;
        values.reserve(qsizetype(columns));
        for (std::size_t column = 0; column < columns; ++column) {
            const Cell &cell = cells[row * columns + column];
            if (!cell.recorded)
                values << std::nullopt;
            else if (request.measure == Measure::Totals)
                values << cell.total;
            else if (cell.increaseKnown)
                values << cell.increase;
            else
                values << std::nullopt;
        }
        table.values << values;
    }
    return table;
}

} // namespace history
