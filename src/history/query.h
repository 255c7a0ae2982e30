#pragma once

#include "history/store.h"
#include "limits/zone_state.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <cstdint>
#include <optional>

class QSqlError;
class QSqlQuery;

namespace history {

// The length of the intervals a table is cut into, in local time: a minute, a
// quarter of an hour and an hour start on the local clock; a day is a local calendar
// day (23 or 25 hours when the clocks change).
enum class Interval
{
    Minute,
    QuarterHour,
    Hour,
    Day
};

// What a table's value for an interval is.
enum class Measure
{
    // The last value recorded in the interval: the total as the zone display showed
    // it, or a unit channel's corrected day total.
    Totals,
    // How much it grew in the interval: the sum of the increases recorded in it (see
    // channelIncrease(): a restart counts from zero, never negative; a zone grows by
    // what its channels grew, so "people inside" may fall).
    Increase
};

enum class SeriesKind
{
    Zone,
    UnitChannelA,
    UnitChannelB
};

// A zone by its ID, or one channel of a unit by the unit's ID.
struct SeriesKey
{
    SeriesKind kind = SeriesKind::Zone;
    int id = 0;
    bool operator==(const SeriesKey &) const = default;
};

struct Series
{
    SeriesKey key;
    QString name; // the zone's or unit's name, the latest one recorded
    QString caption; // the zone's name; the unit's name, a space and A or B
};

// One value per interval and series; an empty value is a gap (nothing recorded).
struct Table
{
    QList<Series> series; // the columns
    QList<QDateTime> starts; // the intervals, in local time with their UTC offset
    QList<QList<std::optional<std::int64_t>>> values; // values[interval][series]
};

struct TableRequest
{
    QDate from; // first local day
    QDate to; // last local day, included
    Interval interval = Interval::Hour;
    Measure measure = Measure::Increase;
    QList<SeriesKey> series; // the columns, in this order
};

// The starts of the intervals that cover the local days `from` to `to`, each as local
// time with its UTC offset: a day of 23 or 25 hours has 23 or 25 hourly starts, the
// repeated hour told apart by its offset.
QList<QDateTime> intervalStarts(const QDate &from, const QDate &to, Interval interval);

// Reads one location's history for the history window and the CSV export.
//
// Readings are kept in full for the most recent days and as hourly summaries (the
// last values and the summed increases of each hour) for all days; tables by the hour
// or the day come from the summaries, tables by the minute or quarter hour from the
// readings, and for days whose readings were removed by retention from the hourly
// summaries, each placed in the interval of the hour's last reading.
//
// The same questions are answered for one location of a central database, whose schema
// "siteplan" holds every site's locations side by side with times as timestamptz: the
// window and the export read a site's copy there exactly as its own history.
class Query
{
public:
    // `store` is open (for reading is enough) and outlives the query.
    explicit Query(Store &store);
    // Reads the location numbered `locationId` (siteplan.location) of the central
    // database open on `central`, used by this thread.
    Query(const QSqlDatabase &central, std::int64_t locationId);

    // The zones, or the unit channels, recorded between `from` and `to` (local days,
    // included), by ID, with their latest names. Nothing on failure (errorText()).
    std::optional<QList<Series>> zones(const QDate &from, const QDate &to);
    std::optional<QList<Series>> unitChannels(const QDate &from, const QDate &to);

    // The first and last local day with a reading; nothing when none is recorded or on
    // failure (errorText() is then not empty).
    std::optional<std::pair<QDate, QDate>> recordedDays();

    // The local days from `from` to `to` (included) with at least one reading, in
    // order; nothing on failure.
    std::optional<QList<QDate>> daysWithReadings(const QDate &from, const QDate &to);

    // The first day from `from` to `to` whose minute readings retention removed,
    // keeping only its hourly summaries: no finer interval than an hour can be told
    // for it. An empty day when there is none; nothing on failure.
    std::optional<std::optional<QDate>> firstDayKeptAsHours(const QDate &from, const QDate &to);

    // The table asked for; nothing on failure or for a request without days (from
    // after to). Series never recorded get a caption from their key and only gaps.
    // An increase is empty where one recorded in its interval was not known.
    std::optional<Table> table(const TableRequest &request);

    // The changes of the zones' states between `from` and `to` (local days, included),
    // in the order they happened; none in a history written before they were kept.
    // Nothing on failure, also when a stored value cannot be what it stands for.
    std::optional<QList<limits::StateChange>> stateChanges(const QDate &from, const QDate &to);

    QString errorText() const { return m_errorText; }
    // The last failure was damage: the file is damaged, or holds a value that cannot
    // be a count (tampered with). Nothing was made up in its place.
    bool damaged() const { return m_damaged; }

private:
    std::optional<QList<Series>> listSeries(bool zones, const QDate &from, const QDate &to);
    bool central() const { return m_location.has_value(); }
    // `local` for a location's own history, `centre` for the central database.
    QString pick(const QString &local, const QString &centre) const;
    // Runs `sql`, whose two parameters are the first moment in and the first after the
    // time asked for (the central one's first parameter is the location); false with
    // errorText() on failure.
    bool execBetween(QSqlQuery &query, const QString &sql, std::int64_t begin, std::int64_t end);
    void noteError(const QSqlError &error);
    bool damage(const QString &what);
    // Column `column` of the current row as a whole number (`count`: within 32 bits);
    // nothing, with damaged(), when it is not one.
    std::optional<std::int64_t> number(const QSqlQuery &query, int column, bool count);
    // False, with errorText(), when the rows ended on an error.
    bool finished(const QSqlQuery &query);

    QSqlDatabase m_db;
    std::optional<std::int64_t> m_location; // the central database's location
    QString m_errorText;
    bool m_damaged = false;
};

} // namespace history
