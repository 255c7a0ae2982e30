#pragma once

#include "history/csv_export.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

class QIODevice;

// Reports from the central database: a site's location read through history::Query
// as its own history is (so the CSV is the local export's, byte for byte), and one
// zone across all sites. Every name from outside is a bound parameter or compared
// here, never part of the SQL text.
namespace central {

// The sites with a copy in the central database, by name.
std::optional<QStringList> siteNames(const QSqlDatabase &db, QString *error);

// A site's location in the central database.
struct LocationFound
{
    std::int64_t id = 0;
    QString site; // as stored
    QString name; // as stored
    // Empty when found; else one line (no such site or location, or the database's
    // words).
    QString error;
    bool unknown = false; // the site or the location is not there (not a failure to read)
};

// The location `location` of site `site`: the one spelled exactly so, else the first
// spelled so without regard to case (as the local export finds a listed location);
// the site likewise.
LocationFound findLocation(const QSqlDatabase &db, const QString &site, const QString &location);

// The locations of `site` in the centre, by name; nothing on failure (`error`).
std::optional<QStringList> locationNames(
    const QSqlDatabase &db, const QString &site, QString *error);

// The locations of every site but `ownSite`, as (site, location) pairs by site and
// location name, read over a connection of its own made from `connectOptions`, so that
// it can run on a thread of its own; nothing, with `error` in a few words, when the
// centre cannot be read.
struct OtherLocations
{
    std::optional<QList<QStringList>> locations;
    QString error;
};
OtherLocations otherSitesLocations(const QString &connectOptions, const QString &ownSite);

// One column of a zone across the sites.
struct SiteColumn
{
    QString site;
    QString location;
    std::int64_t locationId = 0;
    int zoneId = 0;
};

// The zones recorded from `from` to `to` whose latest name there is `zoneName`
// (compared without regard to case), ordered by site, location and zone ID.
std::optional<QList<SiteColumn>> zoneAcrossSites(const QSqlDatabase &db, const QString &zoneName,
    const QDate &from, const QDate &to, QString *error);

// The header captions of `columns` (the time column not included): the site's name;
// "site / location" where the zone is in several of the site's locations, with the zone
// ID in brackets where one location has several zones of the name; then the local
// export's rules: an apostrophe before a formula's first character, and the column's
// number in brackets after a caption that is another's too, ignoring case.
QStringList siteCaptions(const QList<SiteColumn> &columns);

// Writes the CSV of zone `zoneName` across all sites for `request` (its interval,
// measure and days; a zone's columns only) to `out`, a month at a time.
history::ExportResult writeAllSitesCsv(const QSqlDatabase &db, const QString &zoneName,
    const history::ExportRequest &request, QIODevice &out,
    const history::ExportProgress &progress = {});

} // namespace central
