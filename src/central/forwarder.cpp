/*
 * Copies one location's local history to the central PostgreSQL database in batches, each sent in
 * one transaction. A step reads the progress kept locally, gathers the next rows into array texts,
 * translates local unit and zone refs into the centre's, has the month partitions made, inserts
 * everything and then records the new progress locally. The local progress is written after the
 * central commit, so an interruption between the two leads to the same rows being sent again, and
 * the inserts pass over rows that conflict with existing ones. Ref maps, ids and known months are
 * kept between steps to spare lookups.
 */
#include "central/forwarder.h"

#include "central/central_schema.h"
#include "history/local_time.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <set>
#include <vector>

namespace central {

namespace {

// What a column of a batch holds, and so how it is checked, typed and inserted.
enum class Kind
{
    Time, // seconds since 1970 UTC: timestamptz
    Id, // a local number, never negative: bigint
    UnitRef, // a local unit_info ref: sent as the centre's
    ZoneRef, // a local zone_info ref: sent as the centre's
    Int, // integer
    IntOrNull,
    BigOrNull, // bigint or NULL
    Small, // smallint (kinds, flags, states)
    Text,
};

// Drives three things for a column: the range check when it is read, the array type it is bound
// as, and the expression it is inserted with. The name is the centre's, which may differ from the
// local one: the local reading.id is sent as reading_id.
struct ColumnShape
{
    const char *name; // the centre's column
    Kind kind;
};

// A table of a batch: the local rows are read by `select` (columns in the order of
// `columns`, the hours' or readings' condition appended) and inserted into the centre's
// table of the same name as one statement over arrays.
struct TableShape
{
    const char *table;
    // Null where the text has to be put together at run time from kUnitSelect; gather() then
    // supplies the statement itself.
    const char *select;
    std::vector<ColumnShape> columns;
};

// These names, followed by the ones unitValueColumns() adds, must stay in the order of
// kUnitSelect. Values are matched to columns by position, so a swap would put one counter's values
// under another's name without an error.
const char *const kUnitValues[] = { "counter1", "counter2", "counter3", "counter4", "tx", "rx" };

std::vector<ColumnShape> unitValueColumns()
{
    std::vector<ColumnShape> columns;
    for (const char *name : kUnitValues)
        columns.push_back({ name, Kind::Int });
    columns.push_back({ "stale", Kind::Small });
    columns.push_back({ "count_a", Kind::IntOrNull });
    columns.push_back({ "count_b", Kind::IntOrNull });
    columns.push_back({ "increase_a", Kind::BigOrNull });
    columns.push_back({ "increase_b", Kind::BigOrNull });
    return columns;
}

// Takes `first` by value so that a table can give its leading columns as a brace list and have the
// shared unit values appended to that copy.
std::vector<ColumnShape> joined(
    std::vector<ColumnShape> first, const std::vector<ColumnShape> &then)
{
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

const QString kUnitSelect = QStringLiteral("counter1, counter2, counter3, counter4, tx, rx, stale, "
                                           "count_a, count_b, increase_a, increase_b");

// Tables of the readings (condition: a range of reading numbers).
const std::vector<TableShape> &readingTables()
{
    // The readings come first, then the samples that refer to them, and send() inserts in this
    // order. Both `?` of each statement are the same pair: the last reading number already sent,
    // exclusive, and the last one of this batch, inclusive.
    static const std::vector<TableShape> tables = {
        { "reading", "SELECT taken_at, id, kind FROM reading WHERE id > ? AND id <= ?",
            { { "taken_at", Kind::Time }, { "reading_id", Kind::Id }, { "kind", Kind::Small } } },
        { "unit_sample", nullptr,
            joined({ { "taken_at", Kind::Time }, { "reading_id", Kind::Id },
                       { "unit_ref", Kind::UnitRef } },
                unitValueColumns()) },
        { "zone_sample",
            "SELECT r.taken_at, s.reading_id, s.zone_ref, s.total, s.increase FROM zone_sample s "
            "JOIN reading r ON r.id = s.reading_id WHERE s.reading_id > ? AND s.reading_id <= ?",
            { { "taken_at", Kind::Time }, { "reading_id", Kind::Id }, { "zone_ref", Kind::ZoneRef },
                { "total", Kind::Int }, { "increase", Kind::BigOrNull } } },
    };
    return tables;
}

// Prefixes each name of kUnitSelect with the sample table's alias: "counter1, counter2" becomes
// "s.counter1, s.counter2". The split takes the separator ", " literally, so kUnitSelect has to
// keep exactly one space after each comma.
QString unitSampleSelect()
{
    return QStringLiteral("SELECT r.taken_at, s.reading_id, s.unit_ref, ") + QStringLiteral("s.")
        + kUnitSelect.split(QStringLiteral(", ")).join(QStringLiteral(", s."))
        + QStringLiteral(" FROM unit_sample s JOIN reading r ON r.id = s.reading_id "
                         "WHERE s.reading_id > ? AND s.reading_id <= ?");
}

// Tables of the hourly summaries (condition: a list of hours).
const std::vector<TableShape> &hourTables()
{
    // None of these statements has a WHERE of its own, since gather() appends one with the list of
    // hours. The unit_hour statement is built there too, because its value columns come from
    // kUnitSelect.
    static const std::vector<TableShape> tables = {
        { "hour_reading", "SELECT start_at, last_at, readings, minutes_kept FROM hour_reading",
            { { "start_at", Kind::Time }, { "last_at", Kind::Time }, { "readings", Kind::Int },
                { "minutes_kept", Kind::Small } } },
        { "unit_hour", nullptr,
            joined({ { "start_at", Kind::Time }, { "unit_id", Kind::Int },
                       { "unit_ref", Kind::UnitRef }, { "last_at", Kind::Time } },
                unitValueColumns()) },
        { "zone_hour",
            "SELECT start_at, zone_id, zone_ref, last_at, total, increase FROM zone_hour",
            { { "start_at", Kind::Time }, { "zone_id", Kind::Int }, { "zone_ref", Kind::ZoneRef },
                { "last_at", Kind::Time }, { "total", Kind::Int },
                { "increase", Kind::BigOrNull } } },
    };
    return tables;
}

// Read by number rather than by time, with a limit, so a long backlog is spread over several
// batches. The local id travels as local_id. Totals and thresholds may be NULL, whereas a NULL
// zone name is sent as an empty text.
const TableShape kStateChanges { "state_change",
    "SELECT changed_at, id, zone_id, zone_name, from_state, to_state, total, level, warn_at, "
    "full_at, resume_at FROM state_change WHERE id > ? ORDER BY id LIMIT ?",
    { { "changed_at", Kind::Time }, { "local_id", Kind::Id }, { "zone_id", Kind::Int },
        { "zone_name", Kind::Text }, { "from_state", Kind::Small }, { "to_state", Kind::Small },
        { "total", Kind::BigOrNull }, { "level", Kind::BigOrNull }, { "warn_at", Kind::BigOrNull },
        { "full_at", Kind::BigOrNull }, { "resume_at", Kind::BigOrNull } } };

// Years 1 to 9999, which timestamptz and QDateTime both hold.
constexpr std::int64_t kFirstTime = -62135596800;
// Also serves as the open upper end in gather() when no reading is waiting and every remaining
// hour may be sent.
constexpr std::int64_t kLastTime = 253402300799;

// The cast each bound array text gets in send(), without which unnest() could not tell its element
// type. Times travel as bigint seconds and become timestamps only in the SELECT around it; refs
// and ids are bigint as well.
QString arrayType(Kind kind)
{
    switch (kind) {
    case Kind::Int:
    case Kind::IntOrNull:
        return QStringLiteral("integer[]");
    case Kind::Small:
        return QStringLiteral("smallint[]");
    case Kind::Text:
        return QStringLiteral("text[]");
    case Kind::Time:
    case Kind::Id:
    case Kind::UnitRef:
    case Kind::ZoneRef:
    case Kind::BigOrNull:
        break;
    }
    return QStringLiteral("bigint[]");
}

// One column's values as the text of a PostgreSQL array.
class Column
{
public:
    // Unquoted, so PostgreSQL reads it as a null element. A text that happens to be NULL is quoted
    // by addText() and stays a text.
    void addNull() { append(QStringLiteral("NULL")); }
    void add(std::int64_t value) { append(QString::number(value)); }
    void addText(const QString &value)
    {
        // Inside the quotes, commas, braces and spaces lose their meaning in the array syntax, and
        // only backslash and quote need escaping. Backslashes must be doubled first, or the ones
        // put before quotes would be doubled too: a"b becomes "a\"b".
        QString quoted = value;
        quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
        quoted.replace(QStringLiteral("\""), QStringLiteral("\\\""));
        append(QLatin1Char('"') + quoted + QLatin1Char('"'));
    }
    // The values 1, NULL and 3 give {1,NULL,3}; a column without values gives {}, an empty array.
    QString literal() const { return QLatin1Char('{') + m_text + QLatin1Char('}'); }

private:
    void append(const QString &value)
    {
        // An empty m_text means that no value was added yet. This holds because each value has at
        // least one character: an empty text arrives here as its two quotes.
        if (!m_text.isEmpty())
            m_text += QLatin1Char(',');
        m_text += value;
    }
    QString m_text;
};

// The rows read for one table, kept column by column because send() binds one array per column.
// All columns must end up with `count` values: unnest() fills shorter arrays up with NULL instead
// of failing. The ref column stays empty until mapDictionaries() fills it from localRefs.
struct Rows
{
    const TableShape *shape = nullptr;
    QString select;
    std::vector<Column> columns;
    std::vector<std::int64_t> localRefs; // of the UnitRef or ZoneRef column, row by row
    int refColumn = -1;
    int count = 0;
};

// Checked before sending because one value too large for its type would make the server refuse the
// whole statement. 40000, for example, fits Int but not Small, whose highest value is 32767.
// BigOrNull needs no check, as any 64-bit number fits.
bool inRange(Kind kind, std::int64_t value)
{
    switch (kind) {
    case Kind::Time:
        return value >= kFirstTime && value <= kLastTime;
    case Kind::Id:
    case Kind::UnitRef:
    case Kind::ZoneRef:
        return value >= 0;
    case Kind::Int:
    case Kind::IntOrNull:
        return value >= std::numeric_limits<std::int32_t>::min()
            && value <= std::numeric_limits<std::int32_t>::max();
    case Kind::Small:
        return value >= std::numeric_limits<std::int16_t>::min()
            && value <= std::numeric_limits<std::int16_t>::max();
    case Kind::BigOrNull:
    case Kind::Text:
        break;
    }
    return true;
}

// For the remaining number kinds gather() has no NULL path: their values go through the number and
// range checks.
bool nullable(Kind kind)
{
    return kind == Kind::IntOrNull || kind == Kind::BigOrNull;
}

// Numbers the months consecutively in UTC, so all times of one month share a key: March 2024 is
// 2024 * 12 + 3 - 1 = 24290, and April is 24291.
int monthOf(std::int64_t at)
{
    const QDate day = QDateTime::fromSecsSinceEpoch(at, Qt::UTC).date();
    return day.year() * 12 + day.month() - 1;
}

// For an IN (...) list, ascending and without duplicates since it comes from a set. The text goes
// straight into the statement, which works because it can hold nothing but digits, signs and
// commas. Callers pass only sets that are not empty.
QString numberList(const std::set<std::int64_t> &numbers)
{
    QStringList list;
    for (const std::int64_t n : numbers)
        list << QString::number(n);
    return list.join(QLatin1Char(','));
}

} // namespace

// What one step sends. gather() fills it from the local history, mapDictionaries() completes the
// ref columns, and makeMonths() and send() then read it without changing it.
struct Forwarder::Batch
{
    Progress after; // the progress once it is committed
    std::int64_t readings = 0;
    std::vector<Rows> tables;
    std::set<std::int64_t> unitRefs; // local
    std::set<std::int64_t> zoneRefs;
    // Every Time column read adds to this set, so the times of state changes are in it as well and
    // their months are made too.
    std::set<std::int64_t> times; // the readings' and hours' times, for their months

    // Judged by rows and not by tables: gather() adds the state changes' table even when it read
    // none.
    bool empty() const
    {
        return std::all_of(
            tables.begin(), tables.end(), [](const Rows &r) { return r.count == 0; });
    }
};

// The destination is computed from the member, since the parameter has been moved from by then.
// Members are initialised in the order of their declaration, so m_settings has to be declared
// before m_destination.
Forwarder::Forwarder(Settings settings)
    : m_settings(std::move(settings))
    , m_destination(m_settings.destination())
{ }

Forwarder::~Forwarder() = default;

// Everything that depends on the open databases goes together: the maps translate the refs of one
// local history into those of one central location and mean nothing for another. The next step()
// opens both sides again.
void Forwarder::close()
{
    m_central.reset();
    m_local.close();
    m_folder.clear();
    m_unitRefs.clear();
    m_zoneRefs.clear();
    m_definitionsSent.clear();
    m_siteId = 0;
    m_locationId = 0;
}

// Returns Failed so that a Result method can return the call directly. The bool methods call it
// for its effect and return false themselves.
Forwarder::Result Forwarder::fail(Trouble trouble, const QString &text)
{
    m_trouble = trouble;
    m_errorText = text;
    return Result::Failed;
}

// Keeps a more exact trouble that was already set; otherwise the failure counts as a refused
// statement. step() clears m_trouble at its start, so nothing from an earlier attempt is carried
// over.
Forwarder::Result Forwarder::failCentral(const QString &text)
{
    // Whatever broke, the next attempt starts on a fresh connection (dropped then: the
    // caller's queries still use this one); the rows of the dictionaries and months
    // committed so far are there and stay known.
    m_dropCentral = true;
    return fail(m_trouble == Trouble::None ? Trouble::Refused : m_trouble, text);
}

// True does not mean that a history is open: a location without a database file succeeds too and
// leaves m_local closed, which step() checks for. On a change of folder the ref maps and the
// location id are dropped, because local refs are numbered per database and would point at the
// wrong units.
bool Forwarder::openLocal(const QString &locationFolder)
{
    if (m_local.isOpen() && m_folder == locationFolder)
        return true;
    m_local.close();
    m_folder.clear();
    m_unitRefs.clear();
    m_zoneRefs.clear();
    m_definitionsSent.clear();
    m_locationId = 0;
    const history::Target target = history::sqliteTarget(locationFolder);
    if (!QFileInfo::exists(target.databaseName))
        return true; // nothing recorded yet: nothing to send
    m_local.setBusyTimeout(5000);
    if (!m_local.open(target)) {
        fail(Trouble::LocalHistory, m_local.errorText());
        return false;
    }
    // Set only after a successful open, so a failed attempt is not taken for the open folder next
    // time.
    m_folder = locationFolder;
    return true;
}

// Opens the connection, checks the schema version and finds or registers the site. m_siteId is set
// last, so a value above 0 says that all three succeeded and the connection can be reused. A new
// connection also forgets the location id, which locationId() then looks up again.
bool Forwarder::openCentral()
{
    if (m_central && m_central->isOpen() && m_siteId > 0)
        return true;
    m_central = std::make_unique<Connection>(m_settings.connectOptions());
    m_siteId = 0;
    m_locationId = 0;
    if (!m_central->open()) {
        fail(m_central->trouble(), m_central->errorText());
        m_central.reset();
        return false;
    }
    QString error;
    const std::optional<int> version = schemaVersion(m_central->database(), &error);
    // The versions must be equal. An older schema is reported like a missing one, whose status
    // text names the setup command; a newer one has a trouble of its own, as this program cannot
    // know its tables.
    if (!version || *version != kSchemaVersion) {
        const Trouble trouble = !version ? Trouble::Refused
            : *version == 0              ? Trouble::NoSchema
            : *version > kSchemaVersion  ? Trouble::NewerSchema
                                         : Trouble::NoSchema;
        fail(trouble, error);
        m_central.reset();
        return false;
    }
    QSqlQuery query(m_central->database());
    QString registeredBy; // the login that registered the name, when it is not ours
    // Gives nullopt when the query failed, 0 when the name is not registered, and the id
    // otherwise. As a side effect it fills registeredBy when the row belongs to another login.
    const auto siteId = [&]() -> std::optional<int> {
        if (!query.prepare(QStringLiteral("SELECT id, login_role, login_role = session_user "
                                          "FROM siteplan.site WHERE name = ?")))
            return std::nullopt;
        query.addBindValue(m_settings.site);
        if (!query.exec())
            return std::nullopt;
        if (!query.next())
            return 0;
        if (!query.value(2).toBool())
            registeredBy = query.value(1).toString();
        return query.value(0).toInt();
    };
    std::optional<int> id = siteId();
    error = query.lastError().text().trimmed();
    // Another installation may register the same name between the SELECT and this INSERT. DO
    // NOTHING then leaves that row alone, and the second lookup finds it and checks whose login it
    // carries.
    if (id && *id == 0) {
        QSqlQuery insert(m_central->database());
        if (insert.prepare(QStringLiteral(
                "INSERT INTO siteplan.site (name) VALUES (?) ON CONFLICT (name) DO NOTHING"))) {
            insert.addBindValue(m_settings.site);
            if (insert.exec())
                id = siteId();
        }
        error = insert.lastError().isValid() ? insert.lastError().text().trimmed()
                                             : query.lastError().text().trimmed();
    }
    // The centre would refuse every row of it: say so once, before any is tried.
    if (id && *id > 0 && !registeredBy.isEmpty())
        error = QStringLiteral("the site name '%1' is registered by another login (%2)")
                    .arg(m_settings.site, registeredBy);
    if (!id || *id <= 0 || !registeredBy.isEmpty()) {
        failCentral(error);
        return false;
    }
    m_siteId = *id;
    return true;
}

// Finds the location's id, adding the location when it is new. Needs m_siteId, so openCentral()
// comes first. The first round selects and, if nothing is found, inserts; the second reads the id
// back, whether this insert or another connection's made the row.
bool Forwarder::locationId(const QString &name)
{
    if (m_locationId > 0)
        return true;
    QSqlQuery query(m_central->database());
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!query.prepare(
                QStringLiteral("SELECT id FROM siteplan.location WHERE site_id = ? AND name = ?")))
            break;
        query.addBindValue(m_siteId);
        query.addBindValue(name);
        if (!query.exec())
            break;
        if (query.next()) {
            m_locationId = query.value(0).toInt();
            return m_locationId > 0;
        }
        if (!query.prepare(QStringLiteral("INSERT INTO siteplan.location (site_id, name) "
                                          "VALUES (?, ?) ON CONFLICT DO NOTHING")))
            break;
        query.addBindValue(m_siteId);
        query.addBindValue(name);
        if (!query.exec())
            break;
    }
    failCentral(query.lastError().text().trimmed());
    return false;
}

// Returns nullopt only on failure. A destination without a row gets the default Progress, so a new
// centre or site name starts from the beginning. hours_from may be negative, being a time in
// seconds, while the two row numbers may not.
std::optional<Progress> Forwarder::readProgress()
{
    QSqlQuery query(m_local.database());
    query.setForwardOnly(true);
    Progress progress;
    if (!query.prepare(QStringLiteral("SELECT reading_id, hours_from, state_change_id "
                                      "FROM central_progress WHERE destination = ?"))) {
        fail(Trouble::LocalHistory, query.lastError().text().trimmed());
        return std::nullopt;
    }
    query.addBindValue(m_destination);
    if (!query.exec()) {
        fail(Trouble::LocalHistory, query.lastError().text().trimmed());
        return std::nullopt;
    }
    if (query.next()) {
        const auto reading = history::storedInteger(query.value(0));
        const auto hours = history::storedInteger(query.value(1));
        const auto changes = history::storedInteger(query.value(2));
        if (!reading || !hours || !changes || *reading < 0 || *changes < 0) {
            fail(Trouble::LocalHistory, QStringLiteral("the progress kept is not a number"));
            return std::nullopt;
        }
        progress = { *reading, *hours, *changes };
    }
    return progress;
}

// Replaces the whole row of this destination, so `progress` must carry the unchanged values too;
// gather() ensures that by starting from a copy of the old progress. Call it after the central
// commit: written earlier, it would make a failed batch count as sent.
bool Forwarder::writeProgress(const Progress &progress)
{
    QSqlQuery query(m_local.database());
    if (!query.prepare(QStringLiteral(
            "INSERT INTO central_progress (destination, reading_id, hours_from, state_change_id) "
            "VALUES (?, ?, ?, ?) ON CONFLICT (destination) DO UPDATE SET "
            "reading_id = excluded.reading_id, hours_from = excluded.hours_from, "
            "state_change_id = excluded.state_change_id"))) {
        fail(Trouble::LocalHistory, query.lastError().text().trimmed());
        return false;
    }
    query.addBindValue(m_destination);
    // The casts matter where std::int64_t is a long, for which QVariant has no constructor.
    query.addBindValue(qint64(progress.readingId));
    query.addBindValue(qint64(progress.hoursFrom));
    query.addBindValue(qint64(progress.stateChangeId));
    if (!query.exec()) {
        fail(Trouble::LocalHistory, query.lastError().text().trimmed());
        return false;
    }
    return true;
}

// Counts all readings not yet sent, not just the next batch; step() later subtracts what it has
// sent.
bool Forwarder::countWaiting(std::int64_t afterId)
{
    QSqlQuery query(m_local.database());
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral("SELECT COUNT(*) FROM reading WHERE id > ?"))) {
        fail(Trouble::LocalHistory, query.lastError().text().trimmed());
        return false;
    }
    query.addBindValue(qint64(afterId));
    if (!query.exec() || !query.next()) {
        fail(Trouble::LocalHistory, query.lastError().text().trimmed());
        return false;
    }
    m_waiting = query.value(0).toLongLong();
    return true;
}

bool Forwarder::gather(const Progress &progress, Batch &batch)
{
    QSqlDatabase db = m_local.database();
    batch.after = progress;
    const auto localFailure = [&](const QSqlQuery &query) {
        fail(Trouble::LocalHistory, query.lastError().text().trimmed());
        return false;
    };
    // Reads `rows.select` (with `binds`) into the arrays of `rows`.
    const auto read = [&](Rows &rows, const QList<QVariant> &binds) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!query.prepare(rows.select))
            return localFailure(query);
        for (const QVariant &bind : binds)
            query.addBindValue(bind);
        if (!query.exec())
            return localFailure(query);
        const std::vector<ColumnShape> &columns = rows.shape->columns;
        rows.columns.resize(columns.size());
        while (query.next()) {
            for (std::size_t i = 0; i < columns.size(); ++i) {
                const Kind kind = columns[i].kind;
                const QVariant value = query.value(int(i));
                if (kind == Kind::Text) {
                    rows.columns[i].addText(value.toString());
                    continue;
                }
                if (value.isNull() && nullable(kind)) {
                    rows.columns[i].addNull();
                    continue;
                }
                // One value that is no number or is out of range fails the step, naming table and
                // column with at most 40 characters of the value. The progress then stays where it
                // was.
                const std::optional<std::int64_t> number = history::storedInteger(value);
                if (!number || !inRange(kind, *number)) {
                    fail(Trouble::LocalHistory,
                        QStringLiteral("%1.%2 holds a value that cannot be one (%3)")
                            .arg(QLatin1String(rows.shape->table), QLatin1String(columns[i].name),
                                value.toString().left(40)));
                    return false;
                }
                // Refs are set aside instead of being added to their column, since the centre's
                // numbers are not known yet. Adding them here as well would make this column
                // longer than the others.
                if (kind == Kind::UnitRef || kind == Kind::ZoneRef) {
                    rows.localRefs.push_back(*number);
                    rows.refColumn = int(i);
                    (kind == Kind::UnitRef ? batch.unitRefs : batch.zoneRefs).insert(*number);
                } else {
                    rows.columns[i].add(*number);
                }
                if (kind == Kind::Time)
                    batch.times.insert(*number);
            }
            ++rows.count;
        }
        // next() returns false both at the end and on an error, so only lastError() tells a
        // complete read from a broken one.
        return query.lastError().isValid() ? localFailure(query) : true;
    };

    // The next readings, and the hours before the first of them that were never sent
    // with a reading (their readings were removed before they could be).
    QSqlQuery readings(db);
    readings.setForwardOnly(true);
    // The inner SELECT picks the batch and the outer one sums it up. With nothing waiting, the
    // aggregates still give one row, with a count of 0 and NULL for the others, hence the checks
    // of `count` before these are used.
    if (!readings.prepare(QStringLiteral(
            "SELECT MIN(taken_at), MAX(id), COUNT(*) FROM (SELECT id, taken_at FROM reading "
            "WHERE id > ? ORDER BY id LIMIT ?) AS next")))
        return localFailure(readings);
    readings.addBindValue(qint64(progress.readingId));
    readings.addBindValue(m_batchReadings);
    if (!readings.exec() || !readings.next())
        return localFailure(readings);
    const qint64 count = readings.value(2).toLongLong();
    const std::optional<std::int64_t> firstAt
        = count > 0 ? history::storedInteger(readings.value(0)) : std::nullopt;
    const std::optional<std::int64_t> lastId
        = count > 0 ? history::storedInteger(readings.value(1)) : std::nullopt;
    if (count > 0 && (!firstAt || !lastId || !inRange(Kind::Time, *firstAt)))
        return fail(Trouble::LocalHistory, QStringLiteral("a reading's time is not a number")),
               false;
    readings.finish();

    std::set<std::int64_t> hours;
    {
        QSqlQuery older(db);
        older.setForwardOnly(true);
        if (!older.prepare(QStringLiteral("SELECT start_at FROM hour_reading WHERE start_at >= ? "
                                          "AND start_at < ? ORDER BY start_at LIMIT ?")))
            return localFailure(older);
        older.addBindValue(qint64(progress.hoursFrom));
        // The hour of the first waiting reading is left out, because it is sent together with that
        // reading. If that one was taken at 10:20, the hours up to but not including the one
        // starting at 10:00 are candidates.
        older.addBindValue(qint64(firstAt ? history::hourStart(*firstAt) : kLastTime));
        older.addBindValue(kBatchHours);
        if (!older.exec())
            return localFailure(older);
        while (older.next()) {
            const std::optional<std::int64_t> start = history::storedInteger(older.value(0));
            if (!start || !inRange(Kind::Time, *start))
                return fail(
                           Trouble::LocalHistory, QStringLiteral("an hour's time is not a number")),
                       false;
            hours.insert(*start);
        }
    }

    if (!hours.empty()) {
        // One second past the last hour taken, since the next query uses >=: after an hour
        // starting at 36000 it continues from 36001. When the limit cut the list short, the
        // following step goes on from there, and the readings wait until no older hour is left.
        batch.after.hoursFrom = *hours.rbegin() + 1;
    } else if (count > 0) {
        for (const TableShape &shape : readingTables()) {
            Rows rows;
            rows.shape = &shape;
            rows.select = shape.select ? QString::fromLatin1(shape.select) : unitSampleSelect();
            if (!read(rows, { qint64(progress.readingId), qint64(*lastId) }))
                return false;
            batch.tables.push_back(std::move(rows));
        }
        // The hours of these readings, sent again with every batch that adds to them.
        for (const std::int64_t at : std::as_const(batch.times))
            hours.insert(history::hourStart(at));
        batch.readings = count;
        batch.after.readingId = *lastId;
        // Never moves back. If the clock was set back and the latest hour of these readings starts
        // at 32400 while hoursFrom is already 36001, it stays 36001.
        batch.after.hoursFrom = std::max(progress.hoursFrom, *hours.rbegin() + 1);
    }
    // Reached by both kinds of batch: `hours` holds either the older hours alone or the ones the
    // readings fall in.
    if (!hours.empty()) {
        for (const TableShape &shape : hourTables()) {
            Rows rows;
            rows.shape = &shape;
            rows.select
                = (shape.select ? QString::fromLatin1(shape.select)
                                : QStringLiteral("SELECT start_at, unit_id, unit_ref, last_at, ")
                              + kUnitSelect + QStringLiteral(" FROM unit_hour"))
                + QStringLiteral(" WHERE start_at IN (") + numberList(hours) + QLatin1Char(')');
            if (!read(rows, {}))
                return false;
            batch.tables.push_back(std::move(rows));
        }
    }

    Rows changes;
    changes.shape = &kStateChanges;
    changes.select = QString::fromLatin1(kStateChanges.select);
    if (!read(changes, { qint64(progress.stateChangeId), kBatchStateChanges }))
        return false;
    if (changes.count > 0) {
        // The last one read is the highest: they are read in the order of their numbers.
        QSqlQuery last(db);
        last.setForwardOnly(true);
        if (!last.prepare(QStringLiteral("SELECT MAX(id) FROM (SELECT id FROM state_change "
                                         "WHERE id > ? ORDER BY id LIMIT ?) AS next")))
            return localFailure(last);
        last.addBindValue(qint64(progress.stateChangeId));
        last.addBindValue(kBatchStateChanges);
        if (!last.exec() || !last.next())
            return localFailure(last);
        batch.after.stateChangeId = last.value(0).toLongLong();
    }
    batch.tables.push_back(std::move(changes));
    return true;
}

// Gives each local unit and zone ref of the batch its central counterpart, adding missing
// dictionary rows, and then fills the ref columns. Must run exactly once per batch, before send():
// a second run would append the refs again. The inserts are committed on their own, so the maps
// stay right even if send() rolls back.
bool Forwarder::mapDictionaries(Batch &batch)
{
    QSqlDatabase local = m_local.database();
    QSqlDatabase centre = m_central->database();
    const auto centralRef = [&](const QString &insert, const QString &select,
                                const QList<QVariant> &values) -> std::optional<std::int64_t> {
        QSqlQuery query(centre);
        // The lookup comes first because the entry is usually there after a restart; the insert
        // and second lookup run only when it is not. Both statements take the location id and then
        // the same values in the same order, so one set of binds serves all three.
        for (const QString &sql : { select, insert, select }) {
            if (!query.prepare(sql))
                return std::nullopt;
            query.addBindValue(m_locationId);
            for (const QVariant &value : values)
                query.addBindValue(value);
            if (!query.exec())
                return std::nullopt;
            if (query.isSelect() && query.next())
                return query.value(0).toLongLong();
        }
        return std::nullopt;
    };
    // A failed query is not reported here. It yields no rows, so its refs stay unmapped and the
    // checks after the two loops stop the batch.
    const auto localRows = [&](const QString &sql, const std::set<std::int64_t> &refs) {
        QSqlQuery query(local);
        query.setForwardOnly(true);
        query.exec(sql + QStringLiteral(" WHERE ref IN (") + numberList(refs) + QLatin1Char(')'));
        return query;
    };

    std::set<std::int64_t> units;
    for (const std::int64_t ref : batch.unitRefs) {
        if (!m_unitRefs.contains(ref))
            units.insert(ref);
    }
    if (!units.empty()) {
        QSqlQuery rows = localRows(QStringLiteral("SELECT ref, unit_id, name, bus, address, "
                                                  "sensor_type, channel_a, channel_b, cor1, cor2 "
                                                  "FROM unit_info"),
            units);
        const QString columns = QStringLiteral("location_id, unit_id, name, bus, address, "
                                               "sensor_type, channel_a, channel_b, cor1, cor2");
        while (rows.next()) {
            QList<QVariant> values;
            // Column 0 is the local ref, which the centre has no use for; the other nine are bound
            // after the location id. Only column 2, the name, is text. toInt() turns a NULL into
            // 0, which the comparison with = can find again.
            for (int i = 1; i <= 9; ++i)
                values << (i == 2 ? QVariant(rows.value(i).toString())
                                  : QVariant(rows.value(i).toInt()));
            const std::optional<std::int64_t> ref = centralRef(
                QStringLiteral("INSERT INTO siteplan.unit_info (") + columns
                    + QStringLiteral(
                        ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING"),
                QStringLiteral("SELECT ref FROM siteplan.unit_info WHERE location_id = ? AND "
                               "unit_id = ? AND name = ? AND bus = ? AND address = ? AND "
                               "sensor_type = ? AND channel_a = ? AND channel_b = ? AND cor1 = ? "
                               "AND cor2 = ?"),
                values);
            if (!ref)
                return failCentral(QStringLiteral("a unit's name could not be sent")), false;
            m_unitRefs.insert(rows.value(0).toLongLong(), *ref);
        }
    }
    std::set<std::int64_t> zones;
    for (const std::int64_t ref : batch.zoneRefs) {
        if (!m_zoneRefs.contains(ref))
            zones.insert(ref);
    }
    if (!zones.empty()) {
        QSqlQuery rows
            = localRows(QStringLiteral("SELECT ref, zone_id, name, ctype FROM zone_info"), zones);
        while (rows.next()) {
            const std::optional<std::int64_t> ref = centralRef(
                QStringLiteral("INSERT INTO siteplan.zone_info (location_id, zone_id, name, ctype) "
                               "VALUES (?, ?, ?, ?) ON CONFLICT DO NOTHING"),
                QStringLiteral("SELECT ref FROM siteplan.zone_info WHERE location_id = ? AND "
                               "zone_id = ? AND name = ? AND ctype = ?"),
                { rows.value(1).toInt(), rows.value(2).toString(), rows.value(3).toString() });
            if (!ref)
                return failCentral(QStringLiteral("a zone's name could not be sent")), false;
            m_zoneRefs.insert(rows.value(0).toLongLong(), *ref);
        }
    }
    // Without these checks map.value() below would return 0 for an unknown ref, and the samples
    // would be sent under a unit or zone that does not exist.
    for (const std::int64_t ref : batch.unitRefs) {
        if (!m_unitRefs.contains(ref))
            return fail(Trouble::LocalHistory,
                       QStringLiteral("a sample names a unit that is not kept")),
                   false;
    }
    for (const std::int64_t ref : batch.zoneRefs) {
        if (!m_zoneRefs.contains(ref))
            return fail(Trouble::LocalHistory,
                       QStringLiteral("a sample names a zone that is not kept")),
                   false;
    }
    for (Rows &rows : batch.tables) {
        if (rows.refColumn < 0)
            continue;
        const auto &map = rows.shape->columns[std::size_t(rows.refColumn)].kind == Kind::UnitRef
            ? m_unitRefs
            : m_zoneRefs;
        // localRefs is in row order, so the n-th ref added belongs to the n-th value of the other
        // columns.
        for (const std::int64_t ref : rows.localRefs)
            rows.columns[std::size_t(rows.refColumn)].add(map.value(ref));
    }
    return true;
}

// Asks the centre for the partitions of each month the batch touches, before send() inserts into
// them. This runs outside send()'s transaction, so a month stays made, and rightly remembered,
// when the insert later fails. A month is remembered only after its call succeeded.
bool Forwarder::makeMonths(const Batch &batch)
{
    QSqlQuery query(m_central->database());
    for (const std::int64_t at : batch.times) {
        const int month = monthOf(at);
        if (m_months.contains(month))
            continue;
        if (!query.prepare(QStringLiteral(
                "SELECT siteplan.add_month_partitions(to_timestamp(?), to_timestamp(?))")))
            return failCentral(query.lastError().text().trimmed()), false;
        query.addBindValue(qint64(at));
        query.addBindValue(qint64(at));
        if (!query.exec())
            return failCentral(query.lastError().text().trimmed()), false;
        m_months.insert(month);
    }
    return true;
}

// Inserts the whole batch in one transaction, so the centre holds either all of it or none.
// Expects the ref columns filled by mapDictionaries() and a valid m_locationId.
bool Forwarder::send(const Batch &batch)
{
    QSqlDatabase centre = m_central->database();
    if (!centre.transaction())
        return failCentral(centre.lastError().text().trimmed()), false;
    const auto abandon = [&](const QString &text) {
        centre.rollback();
        failCentral(text);
        return false;
    };

    // The definitions of the zones this batch names that were not sent yet.
    std::set<std::int64_t> zones;
    for (const std::int64_t ref : batch.zoneRefs) {
        if (!m_definitionsSent.contains(QString::number(ref)))
            zones.insert(ref);
    }
    // Held back until the commit. Marking the refs at once would leave their definitions out for
    // good if the transaction were rolled back.
    QStringList definitionsSent;
    if (!zones.empty()) {
        QSqlQuery definitions(m_local.database());
        definitions.setForwardOnly(true);
        // The fault is on the local side here, so fail() is used rather than failCentral(): the
        // transaction is rolled back but the central connection is kept for the next step.
        if (!definitions.exec(QStringLiteral("SELECT zone_ref, members, first_at FROM "
                                             "zone_definition WHERE zone_ref IN (")
                + numberList(zones) + QLatin1Char(')')))
            return centre.rollback(), fail(Trouble::LocalHistory, definitions.lastError().text()),
                   false;
        QSqlQuery insert(centre);
        if (!insert.prepare(
                QStringLiteral("INSERT INTO siteplan.zone_definition (zone_ref, members, "
                               "first_at) VALUES (?, ?, to_timestamp(?)) ON CONFLICT DO NOTHING")))
            return abandon(insert.lastError().text().trimmed());
        while (definitions.next()) {
            const std::optional<std::int64_t> at = history::storedInteger(definitions.value(2));
            if (!at || !inRange(Kind::Time, *at))
                continue; // a damaged row is not the readings' business
            insert.addBindValue(qint64(m_zoneRefs.value(definitions.value(0).toLongLong())));
            insert.addBindValue(definitions.value(1).toString());
            insert.addBindValue(qint64(*at));
            if (!insert.exec())
                return abandon(insert.lastError().text().trimmed());
        }
        for (const std::int64_t ref : zones)
            definitionsSent << QString::number(ref);
    }

    for (const Rows &rows : batch.tables) {
        if (rows.count == 0)
            continue;
        // For the readings the statement becomes INSERT INTO siteplan.reading (location_id,
        // taken_at, reading_id, kind) SELECT ?, to_timestamp(c0), c1, c2 FROM unnest(?::bigint[],
        // ?::bigint[], ?::smallint[]) AS u(c0, c1, c2) ON CONFLICT DO NOTHING. One statement thus
        // carries any number of rows with a fixed number of binds.
        QStringList names { QStringLiteral("location_id") };
        QStringList expressions { QStringLiteral("?") };
        QStringList arrays;
        QStringList aliases;
        const std::vector<ColumnShape> &columns = rows.shape->columns;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const QString alias = QStringLiteral("c%1").arg(i);
            names << QLatin1String(columns[i].name);
            expressions << (columns[i].kind == Kind::Time
                    ? QStringLiteral("to_timestamp(%1)").arg(alias)
                    : alias);
            arrays << QStringLiteral("?::") + arrayType(columns[i].kind);
            aliases << alias;
        }
        QSqlQuery insert(centre);
        const QString sql
            = QStringLiteral("INSERT INTO siteplan.%1 (%2) SELECT %3 FROM unnest(%4) "
                             "AS u(%5) ON CONFLICT DO NOTHING")
                  .arg(QLatin1String(rows.shape->table), names.join(QStringLiteral(", ")),
                      expressions.join(QStringLiteral(", ")), arrays.join(QStringLiteral(", ")),
                      aliases.join(QStringLiteral(", ")));
        if (!insert.prepare(sql))
            return abandon(insert.lastError().text().trimmed());
        // The location's placeholder stands in the SELECT list, ahead of those in unnest(), so it
        // is bound first; the arrays follow in column order.
        insert.addBindValue(m_locationId);
        for (const Column &column : rows.columns)
            insert.addBindValue(column.literal());
        if (!insert.exec())
            return abandon(insert.lastError().text().trimmed());
    }
    // At this stage the rows are in the open transaction and can still be rolled back.
    if (m_stageHook)
        m_stageHook(Stage::Inserted);
    if (!centre.commit())
        return abandon(centre.lastError().text().trimmed());
    for (const QString &ref : std::as_const(definitionsSent))
        m_definitionsSent.insert(ref);
    // At this stage the centre has the batch but the local progress does not say so yet. Stopping
    // here makes the next run send the same batch again.
    if (m_stageHook)
        m_stageHook(Stage::Committed);
    return true;
}

// Sends at most one batch: Sent means that there may be more, CaughtUp that nothing was left to
// send, and Failed leaves the reason in m_trouble and m_errorText. The local side is read first,
// so a location with nothing new needs no connection to the server.
Forwarder::Result Forwarder::step(const QString &locationFolder)
{
    m_trouble = Trouble::None;
    m_errorText.clear();
    // Done here and not in failCentral(), because by now no query of the failed step uses the
    // connection any more.
    if (m_dropCentral) {
        m_central.reset();
        m_siteId = 0;
        m_locationId = 0;
        m_dropCentral = false;
    }
    if (!m_settings.usable())
        return fail(Trouble::Refused, m_settings.problem);
    if (!openLocal(locationFolder))
        return Result::Failed;
    if (!m_local.isOpen()) {
        m_waiting = 0;
        return Result::CaughtUp;
    }
    const std::optional<Progress> progress = readProgress();
    if (!progress || !countWaiting(progress->readingId))
        return Result::Failed;

    Batch batch;
    if (!gather(*progress, batch))
        return Result::Failed;
    if (batch.empty())
        return Result::CaughtUp;

    // The order matters: the location belongs to a site, so openCentral() has to set m_siteId
    // first, and the dictionaries in turn need the location's id. The location's name is the last
    // part of the folder's path, so /data/Hall is sent as Hall.
    if (!openCentral() || !locationId(QDir(locationFolder).dirName()))
        return Result::Failed;
    if (!mapDictionaries(batch) || !makeMonths(batch) || !send(batch))
        return Result::Failed;
    // If this fails, the batch is at the centre but the old progress stands. The next step gathers
    // the same rows again, and ON CONFLICT DO NOTHING skips those that clash with what is already
    // stored.
    if (!writeProgress(batch.after))
        return Result::Failed;
    // Readings recorded after countWaiting() may be part of the batch, so it can hold more than
    // were counted: with 10 counted and 12 sent the result is 0, not -2.
    m_waiting = std::max<std::int64_t>(0, m_waiting - batch.readings);
    return Result::Sent;
}

// Goes on until a step is caught up or fails. Each sent batch has its progress recorded, so a
// failure keeps what went before, and a later call resumes after the last recorded batch. Readings
// added meanwhile are picked up too, as each step reads the progress and the history anew.
Forwarder::Result Forwarder::forwardAll(const QString &locationFolder)
{
    for (;;) {
        const Result result = step(locationFolder);
        if (result != Result::Sent)
            return result;
    }
}

} // namespace central
