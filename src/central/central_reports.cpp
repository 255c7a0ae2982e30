/*
 * Reads the central history's sites, locations and zones, and exports one zone name across all
 * sites as CSV. The small helpers run the SQL and turn each row into a checked number and name;
 * the lookups by name and the lists of names are built on them. For the export, zoneAcrossSites()
 * settles the columns and their order, siteCaptions() names them, and writeAllSitesCsv() fills
 * them slice by slice from one table per location. A read failure comes back as an empty optional
 * or a failed result, with the reason as text.
 */
#include "central/central_reports.h"

#include "central/connection.h"

#include "history/query.h"

#include <QHash>
#include <QIODevice>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <map>

namespace central {

namespace {

using history::ExportResult;

// Days read and written at a time, as the local export does.

QString databaseWords(const QSqlError &error)
{
    // The server's own message is preferred; the full error text serves when the server said
    // nothing, as when no connection exists.
    const QString server = error.databaseText().trimmed();
    return server.isEmpty() ? error.text().trimmed() : server;
}

// The rows of `sql` with `values` bound; nothing with `error` on failure.
std::optional<QList<QVariantList>> rows(const QSqlDatabase &db, const QString &sql,
    const QVariantList &values, int columns, QString *error)
{
    QSqlQuery query(db);
    // The rows are read once from first to last, so the driver need not keep them for going back.
    // It has to be set before the query runs.
    query.setForwardOnly(true);
    bool done = query.prepare(sql);
    if (done) {
        for (const QVariant &value : values)
            query.addBindValue(value);
        done = query.exec();
    }
    QList<QVariantList> found;
    while (done && query.next()) {
        QVariantList row;
        for (int column = 0; column < columns; ++column)
            row << query.value(column);
        found << row;
    }
    // next() also returns false when fetching breaks off, so the error is looked at again after
    // the loop. Rows found before such a failure are dropped rather than returned as a complete
    // list.
    if (!done || query.lastError().isValid()) {
        if (error)
            *error = databaseWords(query.lastError());
        return std::nullopt;
    }
    return found;
}

// A number the centre numbered a row by; nothing when the value is not one.
std::optional<std::int64_t> rowNumber(const QVariant &value)
{
    // Zero is accepted and a negative number is not.
    const std::optional<std::int64_t> number = history::storedInteger(value);
    if (!number || *number < 0)
        return std::nullopt;
    return number;
}

// The entry of `names` spelled as `name`, else the first spelled so in another case.
qsizetype matching(const QStringList &names, const QString &name)
{
    // The whole list is tried exactly before case is ignored. With "North" and "north" in it,
    // "north" gives 1, although entry 0 would match in the second round; "NORTH" gives 0.
    for (const Qt::CaseSensitivity sensitivity : { Qt::CaseSensitive, Qt::CaseInsensitive }) {
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (names.at(i).compare(name, sensitivity) == 0)
                return i;
        }
    }
    return -1;
}

// A row of the centre's sites or of a site's locations: its number and its name.
struct NamedRow
{
    std::int64_t id = 0;
    QString name;
};
using Site = NamedRow;
using LocationRow = NamedRow;

// The rows of `sql` (a number and a name each); `what` names the rows in the error when a
// number is not one.
std::optional<QList<NamedRow>> namedRows(const QSqlDatabase &db, const QString &sql,
    const QVariantList &parameters, const QString &what, QString *error)
{
    const auto found = rows(db, sql, parameters, 2, error);
    if (!found)
        return std::nullopt;
    QList<NamedRow> list;
    for (const QVariantList &row : *found) {
        const std::optional<std::int64_t> id = rowNumber(row.at(0));
        // One bad number fails the whole list, so a caller never works with a list that silently
        // lacks a row.
        if (!id) {
            if (error)
                *error = QStringLiteral("a %1's number is not one").arg(what);
            return std::nullopt;
        }
        list << NamedRow { *id, row.at(1).toString() };
    }
    return list;
}

std::optional<QList<Site>> sites(const QSqlDatabase &db, QString *error)
{
    return namedRows(db, QStringLiteral("SELECT id, name FROM siteplan.site ORDER BY name"), {},
        QStringLiteral("site"), error);
}

// The 0 is the count of rows; a failed result reports none, even when some were already written.
ExportResult failure(ExportResult::Status status, const QString &message)
{
    return { status, message, 0 };
}

ExportResult cannotRead(const QString &reason)
{
    return failure(ExportResult::Status::CannotRead,
        QStringLiteral("The central history cannot be read: %1.").arg(reason));
}

} // namespace

std::optional<QStringList> siteNames(const QSqlDatabase &db, QString *error)
{
    const std::optional<QList<Site>> found = sites(db, error);
    if (!found)
        return std::nullopt;
    QStringList names;
    for (const Site &site : *found)
        names << site.name;
    return names;
}

namespace {

std::optional<QList<LocationRow>> locationsOf(
    const QSqlDatabase &db, std::int64_t siteId, QString *error)
{
    return namedRows(db,
        QStringLiteral("SELECT id, name FROM siteplan.location WHERE site_id = ? ORDER BY name"),
        { QVariant(qint64(siteId)) }, QStringLiteral("location"), error);
}

// The site named `name` (exactly, else ignoring case); nothing with `error` when there
// is none (`unknown`) or the sites cannot be read.
std::optional<Site> findSite(
    const QSqlDatabase &db, const QString &name, QString *error, bool *unknown)
{
    const std::optional<QList<Site>> all = sites(db, error);
    if (!all)
        return std::nullopt;
    QStringList names;
    for (const Site &site : *all)
        names << site.name;
    const qsizetype at = matching(names, name);
    if (at < 0) {
        *unknown = true;
        *error = QStringLiteral("no site \"%1\" in the central history.").arg(name);
        return std::nullopt;
    }
    return all->at(at);
}

} // namespace

std::optional<QStringList> locationNames(
    const QSqlDatabase &db, const QString &site, QString *error)
{
    // findSite() needs somewhere to write, while this function's `error` may be null, so the text
    // is collected here first. Whether the name was unknown is not passed on.
    bool unknown = false;
    QString text;
    const std::optional<Site> found = findSite(db, site, &text, &unknown);
    const std::optional<QList<LocationRow>> locations
        = found ? locationsOf(db, found->id, &text) : std::nullopt;
    if (!locations) {
        if (error)
            *error = text;
        return std::nullopt;
    }
    QStringList names;
    for (const LocationRow &location : *locations)
        names << location.name;
    return names;
}

OtherLocations otherSitesLocations(const QString &connectOptions, const QString &ownSite)
{
    OtherLocations result;
    // The connection belongs to this call and must stay in scope until the last site has been
    // read.
    Connection connection(connectOptions);
    if (!connection.open()) {
        result.error = troubleText(connection.trouble());
        return result;
    }
    const std::optional<QStringList> sites = siteNames(connection.database(), &result.error);
    if (!sites)
        return result;
    QList<QStringList> locations;
    for (const QString &site : *sites) {
        // The own site is left out by exact spelling: "North" does not leave out "north".
        if (site == ownSite)
            continue;
        // A site whose locations cannot be read adds nothing and the loop goes on, so the result
        // can hold both locations and an error. With several such sites, the last message stays.
        const std::optional<QStringList> names
            = locationNames(connection.database(), site, &result.error);
        for (const QString &location : names.value_or(QStringList()))
            locations << QStringList { site, location };
    }
    result.locations = locations;
    return result;
}

LocationFound findLocation(const QSqlDatabase &db, const QString &site, const QString &location)
{
    LocationFound result;
    const std::optional<Site> found = findSite(db, site, &result.error, &result.unknown);
    if (!found)
        return result;
    // The site and the location are returned as the centre spells them, which may differ in case
    // from what was asked. The site's name is filled in even when the location is not found.
    result.site = found->name;
    const std::optional<QList<LocationRow>> locations = locationsOf(db, found->id, &result.error);
    if (!locations)
        return result;
    QStringList names;
    for (const LocationRow &row : *locations)
        names << row.name;
    const qsizetype at = matching(names, location);
    if (at < 0) {
        result.unknown = true;
        result.error = QStringLiteral("no location \"%1\" of site \"%2\" in the central history.")
                           .arg(location, found->name);
        return result;
    }
    result.id = locations->at(at).id;
    result.name = locations->at(at).name;
    return result;
}

// Finds the zones called `zoneName` in two steps: first the locations that use the name at all,
// then the zones that each of these reports for the period. One location can add several columns,
// told apart by zone number. An empty list means that no such zone was found, and no value means
// that a read failed.
std::optional<QList<SiteColumn>> zoneAcrossSites(const QSqlDatabase &db, const QString &zoneName,
    const QDate &from, const QDate &to, QString *error)
{
    // The few rows of the names decide which locations are read at all; the name is
    // compared here, as a header's uniqueness is, not by the server's collation.
    const auto names = rows(db,
        QStringLiteral("SELECT l.id, l.name, s.name FROM siteplan.location l "
                       "JOIN siteplan.site s ON s.id = l.site_id"),
        {}, 3, error);
    const auto zoneNames = rows(db,
        QStringLiteral("SELECT DISTINCT location_id, name FROM siteplan.zone_info"), {}, 2, error);
    if (!names || !zoneNames)
        return std::nullopt;
    QSet<std::int64_t> candidates;
    for (const QVariantList &row : *zoneNames) {
        // A row whose number cannot be used is passed over here, unlike in namedRows(), where it
        // ends the read.
        const std::optional<std::int64_t> id = rowNumber(row.at(0));
        if (id && row.at(1).toString().compare(zoneName, Qt::CaseInsensitive) == 0)
            candidates.insert(*id);
    }
    QList<SiteColumn> columns;
    for (const QVariantList &row : *names) {
        const std::optional<std::int64_t> id = rowNumber(row.at(0));
        if (!id || !candidates.contains(*id))
            continue;
        history::Query query(db, *id);
        const std::optional<QList<history::Series>> zones = query.zones(from, to);
        if (!zones) {
            if (error)
                *error = query.errorText();
            return std::nullopt;
        }
        // The name is compared again because a candidate location can have other zones beside the
        // one asked for.
        for (const history::Series &zone : *zones) {
            if (zone.name.compare(zoneName, Qt::CaseInsensitive) == 0)
                columns << SiteColumn { row.at(2).toString(), row.at(1).toString(), *id,
                    zone.key.id };
        }
    }
    // The location query has no ORDER BY, so the order is made here to keep the columns the same
    // from one export to the next. Names compare by character code, with capitals before small
    // letters.
    std::sort(columns.begin(), columns.end(), [](const SiteColumn &a, const SiteColumn &b) {
        if (a.site != b.site)
            return a.site < b.site;
        if (a.location != b.location)
            return a.location < b.location;
        return a.zoneId < b.zoneId;
    });
    return columns;
}

// Makes each caption only as long as it must be. Zones 3 and 7 of location Hall at site A and one
// zone at site B read "A / Hall [3]", "A / Hall [7]" and "B".
QStringList siteCaptions(const QList<SiteColumn> &columns)
{
    QHash<QString, int> perSite;
    QHash<std::int64_t, int> perLocation;
    for (const SiteColumn &column : columns) {
        ++perSite[column.site];
        ++perLocation[column.locationId];
    }
    QList<history::Series> series;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const SiteColumn &column = columns.at(i);
        QString caption = column.site;
        // The count is of columns, not locations, so two zones in a single location bring in the
        // location's name too.
        if (perSite.value(column.site) > 1)
            caption += QStringLiteral(" / ") + column.location;
        if (perLocation.value(column.locationId) > 1)
            caption += QStringLiteral(" [%1]").arg(column.zoneId);
        // Keyed by the column's number: what tells two columns apart that still read
        // alike is where they stand.
        series << history::Series { { history::SeriesKind::Zone, int(i + 1) }, caption, caption };
    }
    return history::headerCaptions(series);
}

// Refusals, a zone nobody recorded and a failed search for columns all return before the first
// write, so `out` is untouched then. A failure in a later slice leaves the header and the earlier
// rows in it.
ExportResult writeAllSitesCsv(const QSqlDatabase &db, const QString &zoneName,
    const history::ExportRequest &request, QIODevice &out, const history::ExportProgress &progress)
{
    const QString refusal = history::checkExportRequest(request);
    if (!refusal.isEmpty())
        return failure(ExportResult::Status::Refused, refusal);
    if (request.stateChanges || request.columns != history::Columns::Zones)
        return failure(ExportResult::Status::Refused,
            QStringLiteral("A zone across all sites is exported as counts per zone only."));
    QString error;
    const std::optional<QList<SiteColumn>> columns
        = zoneAcrossSites(db, zoneName, request.from, request.to, &error);
    if (!columns)
        return cannotRead(error);
    if (columns->isEmpty())
        return failure(ExportResult::Status::NothingRecorded,
            QStringLiteral("No zone \"%1\" was recorded at any site from %2 to %3.")
                .arg(zoneName, request.from.toString(Qt::ISODate),
                    request.to.toString(Qt::ISODate)));

    // The columns of each location, read with one table per location and slice.
    std::map<std::int64_t, QList<qsizetype>> byLocation;
    // Holds positions in `columns`, not zone numbers. If columns 0 and 2 belong to location 5 and
    // column 1 to location 2, the map is 2: {1}, 5: {0, 2}.
    for (qsizetype i = 0; i < columns->size(); ++i)
        byLocation[columns->at(i).locationId] << i;
    const bool finerThanHours = request.interval == history::Interval::Minute
        || request.interval == history::Interval::QuarterHour;
    // The whole period is checked at every location before anything is written, and the first
    // location with a day kept only as hours ends the export. Such a day has no finer counts to
    // give.
    if (finerThanHours) {
        for (const auto &[location, indexes] : byLocation) {
            history::Query query(db, location);
            const auto reduced = query.firstDayKeptAsHours(request.from, request.to);
            if (!reduced)
                return cannotRead(query.errorText());
            // Two levels of optional: the outer one is empty when the read failed, the inner one
            // when no day is reduced.
            if (*reduced)
                return failure(ExportResult::Status::Refused,
                    QStringLiteral("Only hourly figures are kept for %1 at %2: export it by the "
                                   "hour or by the day.")
                        .arg((*reduced)->toString(Qt::ISODate), columns->at(indexes.first()).site));
        }
    }

    QStringList header { request.interval == history::Interval::Day ? QStringLiteral("date")
                                                                    : QStringLiteral("time") };
    header << siteCaptions(*columns);
    // The stream's error text is fetched when the lambda is called, so it describes the write that
    // has just failed.
    const auto cannotWrite = [&out] {
        return failure(ExportResult::Status::CannotWrite,
            QStringLiteral("The CSV cannot be written: %1.").arg(out.errorString()));
    };
    const QByteArray headerText = history::csvRecord(header);
    // A short write counts as a failure too, not only the -1 of an error.
    if (out.write(headerText) != headerText.size())
        return cannotWrite();

    const qsizetype width = columns->size();
    return history::exportBySlices(request, progress, [&](const QDate &first, const QDate &last) {
        history::Table merged;
        // The rows come from the calendar and not from the data, so an interval without a count at
        // any location still gets its line.
        merged.starts = history::intervalStarts(first, last, request.interval);
        // Each cell starts without a value, and one that no table fills stays that way, which
        // keeps "not recorded" apart from a count of 0.
        merged.values.fill(QList<std::optional<std::int64_t>>(width), merged.starts.size());
        for (const auto &[location, indexes] : byLocation) {
            QList<history::SeriesKey> keys;
            // The keys follow the order of `indexes`, and the copying below relies on it: value k
            // of a table row belongs to column indexes[k].
            for (const qsizetype i : indexes)
                keys << history::SeriesKey { history::SeriesKind::Zone, columns->at(i).zoneId };
            history::Query query(db, location);
            const std::optional<history::Table> table
                = query.table({ first, last, request.interval, request.measure, keys });
            if (!table)
                return cannotRead(query.errorText());
            // Rows are matched by position, which holds because the table is asked for the same
            // days and interval as merged.starts. The smaller size keeps the copying inside both
            // tables.
            const qsizetype rowCount = std::min(table->values.size(), merged.values.size());
            for (qsizetype row = 0; row < rowCount; ++row) {
                const QList<std::optional<std::int64_t>> &values = table->values.at(row);
                // For indexes {0, 2}, value 0 goes to column 0 and value 1 to column 2, leaving
                // column 1 to its own location.
                for (qsizetype k = 0; k < indexes.size() && k < values.size(); ++k)
                    merged.values[row][indexes.at(k)] = values.at(k);
            }
        }
        const QByteArray text = history::csvRows(merged, request.interval);
        if (out.write(text) != text.size())
            return cannotWrite();
        ExportResult written;
        // Counts the intervals of this slice, without the header line.
        written.rows = merged.starts.size();
        return written;
    });
}

} // namespace central
