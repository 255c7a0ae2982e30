#include "history/store.h"

#include "history/local_time.h"
#include "history/state_change_schema.h"
#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <atomic>
#include <limits>
#include <sys/stat.h>

namespace history {

namespace {

const QString kSqlite = QStringLiteral("QSQLITE");

// The first schema. Names and metadata of units and zones sit in dictionary tables
// (a row per configuration seen), so a sample is a handful of small integers. Each
// reading's samples are kept as they were taken; the hour tables hold, per local
// clock hour, the last values and the summed increases of every series and are kept
// when retention removes the minute readings.
QStringList schemaVersion1(bool sqlite)
{
    // SQLite keeps the sample tables in their primary key's order without a separate
    // row id: half the size for rows this small. PostgreSQL has no such clause and needs none.
    const QString compact = sqlite ? QStringLiteral(" WITHOUT ROWID") : QString();
    const QString unitValues = QStringLiteral(
        "counter1 INTEGER NOT NULL, counter2 INTEGER NOT NULL, counter3 INTEGER NOT NULL, "
        "counter4 INTEGER NOT NULL, tx INTEGER NOT NULL, rx INTEGER NOT NULL, "
        "stale INTEGER NOT NULL, count_a INTEGER, count_b INTEGER, "
        "increase_a BIGINT, increase_b BIGINT");
    return {
        QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE unit_info (ref INTEGER PRIMARY KEY, unit_id INTEGER NOT NULL, "
                       "name VARCHAR(255) NOT NULL, bus INTEGER NOT NULL, address INTEGER NOT NULL, "
                       "sensor_type INTEGER NOT NULL, channel_a INTEGER NOT NULL, "
                       "channel_b INTEGER NOT NULL, cor1 INTEGER NOT NULL, cor2 INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE zone_info (ref INTEGER PRIMARY KEY, zone_id INTEGER NOT NULL, "
                       "name VARCHAR(255) NOT NULL, ctype VARCHAR(255) NOT NULL)"),
        QStringLiteral("CREATE TABLE reading (id INTEGER PRIMARY KEY, taken_at BIGINT NOT NULL, "
                       "kind INTEGER NOT NULL)"),
        QStringLiteral("CREATE INDEX reading_taken_at ON reading (taken_at)"),
        QStringLiteral("CREATE TABLE unit_sample (reading_id INTEGER NOT NULL REFERENCES reading (id), "
                       "unit_ref INTEGER NOT NULL REFERENCES unit_info (ref), ")
            + unitValues + QStringLiteral(", PRIMARY KEY (reading_id, unit_ref))") + compact,
        QStringLiteral("CREATE TABLE zone_sample (reading_id INTEGER NOT NULL REFERENCES reading (id), "
                       "zone_ref INTEGER NOT NULL REFERENCES zone_info (ref), "
                       "total INTEGER NOT NULL, increase BIGINT, "
                       "PRIMARY KEY (reading_id, zone_ref))")
            + compact,
        QStringLiteral("CREATE TABLE hour_reading (start_at BIGINT PRIMARY KEY, "
                       "last_at BIGINT NOT NULL, readings INTEGER NOT NULL, "
                       "minutes_kept INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE unit_hour (start_at BIGINT NOT NULL REFERENCES hour_reading (start_at), "
                       "unit_id INTEGER NOT NULL, unit_ref INTEGER NOT NULL REFERENCES unit_info (ref), "
                       "last_at BIGINT NOT NULL, ")
            + unitValues + QStringLiteral(", PRIMARY KEY (start_at, unit_id))") + compact,
        QStringLiteral("CREATE TABLE zone_hour (start_at BIGINT NOT NULL REFERENCES hour_reading (start_at), "
                       "zone_id INTEGER NOT NULL, zone_ref INTEGER NOT NULL REFERENCES zone_info (ref), "
                       "last_at BIGINT NOT NULL, total INTEGER NOT NULL, increase BIGINT, "
                       "PRIMARY KEY (start_at, zone_id))")
            + compact,
        QStringLiteral("INSERT INTO schema_version (version) VALUES (1)"),
    };
}

struct Migration
{
    int to;
    QStringList (*statements)(bool sqlite);
};

// Each step takes the schema one version up, in one transaction. A later version
// adds its step here and ends it with an UPDATE of schema_version.
const Migration kMigrations[] = {
    { 1, schemaVersion1 },
    { 2, schemaVersion2 },
    { 3, schemaVersion3 },
};

// A hour summary adds a sample's increase to what the hour holds. Once an increase
// of a counted channel was not known, the hour's is not either (NULL): a sum of the
// known ones would pass for the whole hour. `counted` is the sample's column that is
// NULL for a channel that shows no counter, which has no increase to miss.
QString summed(const QString &table, const QString &column, const QString &counted = QString())
{
    const QString existing = table + QLatin1Char('.') + column;
    const QString added = QStringLiteral("excluded.") + column;
    if (counted.isEmpty())
        return column + QStringLiteral(" = ") + existing + QStringLiteral(" + ") + added;
    return column + QStringLiteral(" = CASE WHEN excluded.") + counted
        + QStringLiteral(" IS NULL THEN ") + existing + QStringLiteral(" WHEN ") + existing
        + QStringLiteral(" IS NULL AND ") + table + QLatin1Char('.') + counted
        + QStringLiteral(" IS NULL THEN ") + added + QStringLiteral(" ELSE ") + existing
        + QStringLiteral(" + ") + added + QStringLiteral(" END");
}

QString unitHourUpsert()
{
    QStringList latest;
    for (const char *column : { "unit_ref", "last_at", "counter1", "counter2", "counter3",
             "counter4", "tx", "rx", "stale", "count_a", "count_b" })
        latest << QString::fromLatin1(column) + QStringLiteral(" = excluded.")
                + QString::fromLatin1(column);
    latest << summed(
        QStringLiteral("unit_hour"), QStringLiteral("increase_a"), QStringLiteral("count_a"))
           << summed(QStringLiteral("unit_hour"), QStringLiteral("increase_b"),
                  QStringLiteral("count_b"));
    // One statement for all the units of a reading, from the samples just written:
    // binding every value of 128 units a second time costs more than the rest of the
    // reading. (The WHERE clause also keeps SQLite from taking ON CONFLICT for a join's.)
    return QStringLiteral("INSERT INTO unit_hour (start_at, unit_id, unit_ref, last_at, counter1, "
                          "counter2, counter3, counter4, tx, rx, stale, count_a, count_b, "
                          "increase_a, increase_b) "
                          "SELECT ?, u.unit_id, s.unit_ref, ?, s.counter1, s.counter2, s.counter3, "
                          "s.counter4, s.tx, s.rx, s.stale, s.count_a, s.count_b, s.increase_a, "
                          "s.increase_b FROM unit_sample s JOIN unit_info u ON u.ref = s.unit_ref "
                          "WHERE s.reading_id = ? "
                          "ON CONFLICT (start_at, unit_id) DO UPDATE SET ")
        + latest.join(QStringLiteral(", "));
}

QString zoneHourUpsert()
{
    return QStringLiteral("INSERT INTO zone_hour (start_at, zone_id, zone_ref, last_at, total, "
                          "increase) SELECT ?, z.zone_id, s.zone_ref, ?, s.total, s.increase "
                          "FROM zone_sample s JOIN zone_info z ON z.ref = s.zone_ref "
                          "WHERE s.reading_id = ? ON CONFLICT (start_at, zone_id) "
                          "DO UPDATE SET zone_ref = excluded.zone_ref, last_at = excluded.last_at, "
                          "total = excluded.total, ")
        + summed(QStringLiteral("zone_hour"), QStringLiteral("increase"));
}

QVariant nullable(const std::optional<std::int32_t> &value)
{
    return value ? QVariant(*value) : QVariant(QMetaType::fromType<int>());
}

QVariant nullable(const std::optional<std::int64_t> &value)
{
    return value ? QVariant(qint64(*value)) : QVariant(QMetaType::fromType<qint64>());
}

std::optional<std::int32_t> optionalInt(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    return std::int32_t(value.toInt());
}

// SQLite's result codes (the low byte of an extended one) as problems.
Problem sqliteProblem(int code)
{
    switch (code & 0xFF) {
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        return Problem::InUse;
    case 3: // SQLITE_PERM
    case 8: // SQLITE_READONLY
    case 14: // SQLITE_CANTOPEN
    case 23: // SQLITE_AUTH
        return Problem::CannotWrite;
    case 13: // SQLITE_FULL
        return Problem::DiskFull;
    case 11: // SQLITE_CORRUPT
    case 26: // SQLITE_NOTADB
        return Problem::Damaged;
    default:
        return Problem::Failed;
    }
}

// Qt SQL keeps one list of connection names for the process, and the History window's
// module has its own copy of this code and of its counter: the store's address, unique
// among the stores alive, keeps the two copies' names apart.
QString uniqueConnectionName(const void *store)
{
    static std::atomic<int> counter { 0 };
    return QStringLiteral("siteplan-history-%1-%2").arg(quintptr(store), 0, 16).arg(++counter);
}

// The file's identity and last change, to tell whether it was written meanwhile.
QByteArray fileIdentity(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return QByteArray();
    return QByteArray::number(qulonglong(status.st_dev)) + ':'
        + QByteArray::number(qulonglong(status.st_ino)) + ':'
        + QByteArray::number(qlonglong(status.st_size)) + ':'
        + QByteArray::number(qlonglong(status.st_mtim.tv_sec)) + '.'
        + QByteArray::number(qlonglong(status.st_mtim.tv_nsec));
}

// The file as an SQLite URI that opens it as it stands: read only, no locks, no
// -wal or -shm files.
QString unsharedUri(const QString &path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded)
        + QStringLiteral("?mode=ro&immutable=1");
}

} // namespace

std::optional<std::int64_t> storedInteger(const QVariant &value)
{
    // SQLite hands an integer over as one, whatever the column was declared as; text,
    // a real number or a blob where this program stores integers is damage.
    if (value.typeId() == QMetaType::ULongLong) {
        // PostgreSQL's driver hands a positive bigint over unsigned.
        if (value.toULongLong() > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(value.toULongLong());
    }
    if (value.typeId() != QMetaType::LongLong && value.typeId() != QMetaType::Int)
        return std::nullopt;
    return value.toLongLong();
}

struct Store::Statements
{
    explicit Statements(const QSqlDatabase &db)
        : reading(db)
        , readingId(db)
        , hour(db)
        , unitInfo(db)
        , unitRef(db)
        , zoneInfo(db)
        , zoneRef(db)
        , unitSample(db)
        , zoneSample(db)
        , unitHour(db)
        , zoneHour(db)
        , zoneDefinition(db)
    { }
    QSqlQuery reading, readingId, hour, unitInfo, unitRef, zoneInfo, zoneRef, unitSample,
        zoneSample, unitHour, zoneHour, zoneDefinition;
};

Target sqliteTarget(const QString &locationFolder)
{
    Target target;
    target.databaseName = files::resolve(locationFolder, kDatabaseFile);
    return target;
}

Store::Store() = default;

Store::~Store()
{
    close();
}

QSqlDatabase Store::database() const
{
    return QSqlDatabase::database(m_connection, false);
}

bool Store::fail(const QSqlError &error)
{
    const QString text = error.text().trimmed();
    if (m_sqlite) {
        bool isCode = false;
        const int code = error.nativeErrorCode().toInt(&isCode);
        return fail(isCode ? sqliteProblem(code) : Problem::Failed, text);
    }
    return fail(Problem::Failed, text);
}

bool Store::fail(Problem problem, const QString &text)
{
    m_problem = problem;
    m_errorText = text;
    return false;
}

bool Store::exec(QSqlQuery &query)
{
    return query.exec() || fail(query.lastError());
}

bool Store::exec(const QString &sql)
{
    QSqlQuery query(database());
    return query.exec(sql) || fail(query.lastError());
}

bool Store::open(const Target &target, Access access)
{
    close();
    m_target = target;
    m_access = access;
    m_sqlite = target.driver == kSqlite;
    m_problem = Problem::None;
    m_errorText.clear();
    m_foundVersion = 0;

    if (m_sqlite && access == Access::ReadOnly && !QFileInfo::exists(target.databaseName))
        return fail(Problem::Missing, QStringLiteral("No history has been recorded yet"));
    if (!QSqlDatabase::isDriverAvailable(target.driver))
        return fail(Problem::Failed,
            QStringLiteral("The database driver %1 is not available").arg(target.driver));

    m_connection = uniqueConnectionName(this);
    // A reader of a history that nobody has open (no -wal file: a writer keeps one
    // while it runs) reads the file as it stands. SQLite would otherwise create the
    // -wal and -shm files, which a read-only connection cannot remove again, and
    // could not open the file at all from a folder the reader may not write.
    m_unshared = m_sqlite && access == Access::ReadOnly
        && !QFileInfo::exists(target.databaseName + QStringLiteral("-wal"));
    if (m_unshared)
        m_fileIdentity = fileIdentity(target.databaseName);
    bool opened = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(target.driver, m_connection);
        db.setDatabaseName(m_unshared ? unsharedUri(target.databaseName) : target.databaseName);
        QStringList options;
        if (m_sqlite) {
            options << QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_busyTimeout);
            if (access == Access::ReadOnly)
                options << QStringLiteral("QSQLITE_OPEN_READONLY");
            if (m_unshared)
                options << QStringLiteral("QSQLITE_OPEN_URI");
        }
        if (!target.connectOptions.isEmpty())
            options << target.connectOptions;
        db.setConnectOptions(options.join(QLatin1Char(';')));
        opened = db.open() || fail(db.lastError());
    }
    if (!opened) {
        const Problem problem = m_problem;
        const QString text = m_errorText;
        close();
        return fail(problem, text);
    }
    m_open = true;

    // Reading the schema version first leaves a file that is not ours as it was; asking
    // SQLite for the schema cookie reads the file's header, so a file that is no
    // database fails here.
    bool ready = !m_sqlite || exec(QStringLiteral("PRAGMA schema_version"));
    const std::optional<int> version = ready ? readVersion() : std::nullopt;
    ready = version.has_value();
    if (ready) {
        m_foundVersion = *version;
        if (*version > kSchemaVersion)
            ready = fail(Problem::NewerVersion,
                QStringLiteral("The history was written by a newer version of the program"));
        else if (*version == 0 && access == Access::ReadOnly)
            ready = fail(Problem::Missing, QStringLiteral("No history has been recorded yet"));
    }
    if (ready && m_sqlite && access == Access::ReadWrite) {
        // WAL: a reader never waits for the writer, and a write interrupted by a crash
        // leaves the committed readings whole. FULL: every commit reaches the disk
        // before the next reading, so a power cut loses at most the one being written.
        // The page cache: a reading touches the right-hand edge of each table and
        // index and the oldest rows retention removes, about a hundred 4 KiB pages
        // in a year's history; 512 KiB holds them. SQLite's default of 2 MiB would
        // fill over the days with pages retention passed once and never needs again,
        // in a monitor that runs for months.
        ready = exec(QStringLiteral("PRAGMA journal_mode=WAL"))
            && exec(m_durability == Durability::EveryCommit
                    ? QStringLiteral("PRAGMA synchronous=FULL")
                    : QStringLiteral("PRAGMA synchronous=OFF"))
            && exec(QStringLiteral("PRAGMA cache_size=-512"));
    }
    if (ready && *version < kSchemaVersion && access == Access::ReadWrite)
        ready = migrate(*version);
    if (!ready) {
        const Problem problem = m_problem;
        const QString text = m_errorText;
        close();
        return fail(problem, text);
    }
    return true;
}

std::optional<int> Store::readVersion()
{
    QStringList tables;
    if (m_sqlite) {
        // Read here rather than through QSqlDatabase::tables(), which gives an empty
        // list when the schema cannot be read: a damaged file would pass for a new one.
        QSqlQuery query(database());
        query.setForwardOnly(true);
        if (!query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))) {
            fail(query.lastError());
            return std::nullopt;
        }
        while (query.next())
            tables << query.value(0).toString();
        if (query.lastError().isValid()) {
            fail(query.lastError());
            return std::nullopt;
        }
    } else {
        tables = database().tables();
    }
    if (!tables.contains(QStringLiteral("schema_version"), Qt::CaseInsensitive)) {
        if (tables.isEmpty())
            return 0;
        fail(Problem::NotHistory, QStringLiteral("The database holds no count history"));
        return std::nullopt;
    }
    QSqlQuery query(database());
    if (!query.exec(QStringLiteral("SELECT version FROM schema_version"))) {
        fail(query.lastError());
        return std::nullopt;
    }
    if (!query.next()) {
        fail(query.lastError().isValid() ? Problem::Damaged : Problem::NotHistory,
            QStringLiteral("The database holds no schema version"));
        return std::nullopt;
    }
    // Only this program writes the version, always as a small whole number.
    const std::optional<std::int64_t> version = storedInteger(query.value(0));
    if (!version || *version < 0 || *version > std::numeric_limits<int>::max()) {
        fail(Problem::Damaged, QStringLiteral("The schema version is not a number"));
        return std::nullopt;
    }
    return int(*version);
}

bool Store::changedSinceOpen() const
{
    return m_unshared && fileIdentity(m_target.databaseName) != m_fileIdentity;
}

bool Store::migrate(int from)
{
    QSqlDatabase db = database();
    for (const Migration &step : kMigrations) {
        if (step.to <= from)
            continue;
        if (!db.transaction())
            return fail(db.lastError());
        for (const QString &sql : step.statements(m_sqlite)) {
            if (!exec(sql)) {
                db.rollback();
                return false;
            }
        }
        if (!db.commit()) {
            fail(db.lastError());
            db.rollback();
            return false;
        }
    }
    return true;
}

void Store::close()
{
    forgetWriting();
    if (!m_connection.isEmpty()) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
        m_connection.clear();
    }
    m_open = false;
    m_unshared = false;
}

void Store::forgetWriting()
{
    m_statements.reset();
    m_unitRefs.clear();
    m_zoneRefs.clear();
    m_zoneDefinitions.clear();
}

bool Store::prepareWriting()
{
    if (m_statements)
        return true;
    QSqlDatabase db = database();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT ref, unit_id, name, bus, address, sensor_type, "
                                   "channel_a, channel_b, cor1, cor2 FROM unit_info")))
        return fail(query.lastError());
    while (query.next()) {
        UnitReading unit;
        unit.id = std::int16_t(query.value(1).toInt());
        unit.name = query.value(2).toString();
        unit.bus = query.value(3).toInt();
        unit.address = query.value(4).toInt();
        unit.sensorType = query.value(5).toInt();
        unit.channelA = query.value(6).toInt();
        unit.channelB = query.value(7).toInt();
        unit.cor1 = query.value(8).toInt();
        unit.cor2 = query.value(9).toInt();
        const int ref = query.value(0).toInt();
        m_unitRefs.insert(unitIdentity(unit), ref);
    }

    if (!query.exec(QStringLiteral("SELECT ref, zone_id, name, ctype FROM zone_info")))
        return fail(query.lastError());
    while (query.next()) {
        ZoneReading zone;
        zone.id = std::int16_t(query.value(1).toInt());
        zone.name = query.value(2).toString();
        zone.type = query.value(3).toString();
        const int ref = query.value(0).toInt();
        m_zoneRefs.insert(zoneIdentity(zone), ref);
    }

    if (!query.exec(QStringLiteral("SELECT zone_ref, members FROM zone_definition")))
        return fail(query.lastError());
    while (query.next())
        m_zoneDefinitions.insert(
            query.value(0).toString() + QLatin1Char(' ') + query.value(1).toString());

    auto statements = std::make_unique<Statements>(db);
    const bool prepared = statements->reading.prepare(
                              QStringLiteral("INSERT INTO reading (id, taken_at, kind) "
                                             "SELECT COALESCE(MAX(id), 0) + 1, ?, ? FROM reading"))
        && statements->readingId.prepare(QStringLiteral("SELECT MAX(id) FROM reading"))
        && statements->hour.prepare(QStringLiteral(
            "INSERT INTO hour_reading (start_at, last_at, readings, minutes_kept) "
            "VALUES (?, ?, 1, 1) ON CONFLICT (start_at) DO UPDATE SET last_at = excluded.last_at, "
            "readings = hour_reading.readings + 1, minutes_kept = 1"))
        && statements->unitInfo.prepare(QStringLiteral(
            "INSERT INTO unit_info (ref, unit_id, name, bus, address, sensor_type, channel_a, "
            "channel_b, cor1, cor2) SELECT COALESCE(MAX(ref), 0) + 1, ?, ?, ?, ?, ?, ?, ?, ?, ? "
            "FROM unit_info"))
        && statements->unitRef.prepare(QStringLiteral("SELECT MAX(ref) FROM unit_info"))
        && statements->zoneInfo.prepare(
            QStringLiteral("INSERT INTO zone_info (ref, zone_id, name, ctype) "
                           "SELECT COALESCE(MAX(ref), 0) + 1, ?, ?, ? FROM zone_info"))
        && statements->zoneRef.prepare(QStringLiteral("SELECT MAX(ref) FROM zone_info"))
        && statements->unitSample.prepare(QStringLiteral(
            "INSERT INTO unit_sample (reading_id, unit_ref, counter1, counter2, counter3, "
            "counter4, tx, rx, stale, count_a, count_b, increase_a, increase_b) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"))
        && statements->zoneSample.prepare(QStringLiteral(
            "INSERT INTO zone_sample (reading_id, zone_ref, total, increase) VALUES (?, ?, ?, ?)"))
        && statements->unitHour.prepare(unitHourUpsert())
        && statements->zoneHour.prepare(zoneHourUpsert())
        && statements->zoneDefinition.prepare(
            QStringLiteral("INSERT INTO zone_definition (zone_ref, members, first_at) "
                           "VALUES (?, ?, ?) ON CONFLICT (zone_ref, members) DO NOTHING"));
    if (!prepared) {
        for (QSqlQuery *q : { &statements->reading, &statements->readingId, &statements->hour,
                 &statements->unitInfo, &statements->unitRef, &statements->zoneInfo,
                 &statements->zoneRef, &statements->unitSample, &statements->zoneSample,
                 &statements->unitHour, &statements->zoneHour, &statements->zoneDefinition }) {
            if (q->lastError().isValid())
                return fail(q->lastError());
        }
        return fail(Problem::Failed, QStringLiteral("The history statements could not be prepared"));
    }
    m_statements = std::move(statements);
    return true;
}

std::optional<int> Store::unitRef(const UnitReading &unit)
{
    const QString identity = unitIdentity(unit);
    const auto found = m_unitRefs.constFind(identity);
    if (found != m_unitRefs.constEnd())
        return *found;
    QSqlQuery &q = m_statements->unitInfo;
    for (const QVariant &value : { QVariant(int(unit.id)), QVariant(unit.name), QVariant(unit.bus),
             QVariant(unit.address), QVariant(unit.sensorType), QVariant(unit.channelA),
             QVariant(unit.channelB), QVariant(unit.cor1), QVariant(unit.cor2) })
        q.addBindValue(value);
    if (!exec(q))
        return std::nullopt;
    const std::optional<std::int64_t> ref = lastNumber(m_statements->unitRef);
    if (!ref)
        return std::nullopt;
    m_unitRefs.insert(identity, int(*ref));
    return int(*ref);
}

std::optional<int> Store::zoneRef(const ZoneReading &zone)
{
    const QString identity = zoneIdentity(zone);
    const auto found = m_zoneRefs.constFind(identity);
    if (found != m_zoneRefs.constEnd())
        return *found;
    QSqlQuery &q = m_statements->zoneInfo;
    q.addBindValue(int(zone.id));
    q.addBindValue(zone.name);
    q.addBindValue(zone.type);
    if (!exec(q))
        return std::nullopt;
    const std::optional<std::int64_t> ref = lastNumber(m_statements->zoneRef);
    if (!ref)
        return std::nullopt;
    m_zoneRefs.insert(identity, int(*ref));
    return int(*ref);
}

bool Store::append(const Reading &reading)
{
    if (!m_open)
        return fail(Problem::Failed, QStringLiteral("The history is not open"));
    if (m_access != Access::ReadWrite)
        return fail(Problem::CannotWrite, QStringLiteral("The history is open for reading only"));
    if (!prepareWriting())
        return false;
    QSqlDatabase db = database();
    if (!db.transaction())
        return fail(db.lastError());
    bool written = writeReading(reading);
    if (written && !db.commit())
        written = fail(db.lastError());
    if (!written) {
        db.rollback();
        // The dictionaries may hold rows that were rolled back: read them again.
        forgetWriting();
        return false;
    }
    return true;
}

std::optional<std::int64_t> Store::lastNumber(QSqlQuery &query)
{
    // Within the writing transaction: no other writer can have added a row since.
    if (!exec(query))
        return std::nullopt;
    const std::optional<std::int64_t> number
        = query.next() ? storedInteger(query.value(0)) : std::nullopt;
    query.finish();
    if (!number || *number < 1 || *number > std::numeric_limits<int>::max()) {
        fail(Problem::Damaged, QStringLiteral("A row number of the history is not a number"));
        return std::nullopt;
    }
    return number;
}

bool Store::writeReading(const Reading &reading)
{
    Statements &s = *m_statements;
    const std::int64_t hour = hourStart(reading.takenAt);

    // The database numbers the reading inside the transaction, so that a second
    // writer of the same file can never take the same number.
    s.reading.addBindValue(qint64(reading.takenAt));
    s.reading.addBindValue(int(reading.kind));
    if (!exec(s.reading))
        return false;
    const std::optional<std::int64_t> readingId = lastNumber(s.readingId);
    if (!readingId)
        return false;
    const std::int64_t id = *readingId;
    s.hour.addBindValue(qint64(hour));
    s.hour.addBindValue(qint64(reading.takenAt));
    if (!exec(s.hour))
        return false;

    for (const UnitReading &unit : reading.units) {
        const std::optional<int> ref = unitRef(unit);
        if (!ref)
            return false;
        for (const QVariant &value : { QVariant(qint64(id)), QVariant(*ref),
                 QVariant(unit.counters[0]), QVariant(unit.counters[1]), QVariant(unit.counters[2]),
                 QVariant(unit.counters[3]), QVariant(unit.tx), QVariant(unit.rx),
                 QVariant(int(unit.stale)), nullable(unit.countA), nullable(unit.countB),
                 nullable(unit.increaseA), nullable(unit.increaseB) })
            s.unitSample.addBindValue(value);
        if (!exec(s.unitSample))
            return false;
    }
    for (const ZoneReading &zone : reading.zones) {
        const std::optional<int> ref = zoneRef(zone);
        if (!ref)
            return false;
        s.zoneSample.addBindValue(qint64(id));
        s.zoneSample.addBindValue(*ref);
        s.zoneSample.addBindValue(zone.total);
        s.zoneSample.addBindValue(nullable(zone.increase));
        if (!exec(s.zoneSample))
            return false;
        const QString definition = QString::number(*ref) + QLatin1Char(' ') + zone.members;
        if (!m_zoneDefinitions.contains(definition)) {
            s.zoneDefinition.addBindValue(*ref);
            // A null text is bound as NULL; a zone with no members has an empty one.
            s.zoneDefinition.addBindValue(
                zone.members.isNull() ? QStringLiteral("") : zone.members);
            s.zoneDefinition.addBindValue(qint64(reading.takenAt));
            if (!exec(s.zoneDefinition))
                return false;
            m_zoneDefinitions.insert(definition);
        }
    }

    // The hours' summaries take the samples just written.
    for (QSqlQuery *hourUpsert : { &s.unitHour, &s.zoneHour }) {
        hourUpsert->addBindValue(qint64(hour));
        hourUpsert->addBindValue(qint64(reading.takenAt));
        hourUpsert->addBindValue(qint64(id));
        if (!exec(*hourUpsert))
            return false;
    }
    return true;
}

int Store::dropMinuteReadings(std::int64_t before, int limit)
{
    if (!m_open || m_access != Access::ReadWrite || limit <= 0) {
        fail(Problem::Failed, QStringLiteral("The history is not open for writing"));
        return -1;
    }
    QSqlDatabase db = database();
    if (!db.transaction()) {
        fail(db.lastError());
        return -1;
    }

    // In time order, so that the index on taken_at finds the slice, or finds that there
    // is none, at once; in the order of the IDs the whole table would be read, after
    // every reading.
    const QString slice = QStringLiteral(
        "SELECT id, taken_at FROM reading WHERE taken_at < ? ORDER BY taken_at, id LIMIT ?");
    const auto run = [&](const QString &sql, int binds) -> std::optional<QSqlQuery> {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.prepare(sql)) {
            fail(q.lastError());
            return std::nullopt;
        }
        for (int i = 0; i < binds; ++i) {
            q.addBindValue(qint64(before));
            q.addBindValue(limit);
        }
        if (!exec(q))
            return std::nullopt;
        return q;
    };

    int removed = -1;
    std::optional<QSqlQuery> range = run(QStringLiteral("SELECT MIN(taken_at), MAX(taken_at), "
                                                        "COUNT(*) FROM (")
            + slice + QStringLiteral(") AS oldest"),
        1);
    if (range && range->next()) {
        const int count = range->value(2).toInt();
        const std::int64_t first = range->value(0).toLongLong();
        const std::int64_t last = range->value(1).toLongLong();
        bool ok = true;
        if (count > 0) {
            for (const char *table : { "unit_sample", "zone_sample" }) {
                ok = ok
                    && run(QStringLiteral("DELETE FROM ") + QString::fromLatin1(table)
                            + QStringLiteral(" WHERE reading_id IN (SELECT id FROM (") + slice
                            + QStringLiteral(") AS oldest)"),
                        1);
            }
            ok = ok
                && run(QStringLiteral("DELETE FROM reading WHERE id IN (SELECT id FROM (") + slice
                        + QStringLiteral(") AS oldest)"),
                    1);
            if (ok) {
                // An hour none of whose readings is left is served by its hourly rows alone.
                QSqlQuery hours(db);
                ok = hours.prepare(QStringLiteral(
                         "UPDATE hour_reading SET minutes_kept = 0 WHERE minutes_kept = 1 "
                         "AND start_at >= ? AND start_at <= ? AND NOT EXISTS (SELECT 1 FROM reading "
                         "WHERE reading.taken_at >= hour_reading.start_at "
                         "AND reading.taken_at <= hour_reading.last_at)"))
                    || fail(hours.lastError());
                if (ok) {
                    hours.addBindValue(qint64(hourStart(first)));
                    hours.addBindValue(qint64(last));
                    ok = exec(hours);
                }
            }
        }
        if (ok)
            removed = count;
    }
    if (removed >= 0 && !db.commit()) {
        fail(db.lastError());
        removed = -1;
    }
    if (removed < 0)
        db.rollback();
    return removed;
}

std::optional<QList<std::pair<std::int64_t, UnitReading>>> Store::latestUnitSamples(int readings)
{
    if (!m_open)
        return std::nullopt;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT MAX(id) FROM reading")) || !query.next()) {
        fail(query.lastError());
        return std::nullopt;
    }
    const qint64 newest = query.value(0).toLongLong();
    query.finish();
    if (!query.prepare(QStringLiteral(
            "SELECT r.taken_at, u.unit_id, u.name, u.bus, u.address, u.sensor_type, u.channel_a, "
            "u.channel_b, u.cor1, u.cor2, s.count_a, s.count_b FROM reading r "
            "JOIN unit_sample s ON s.reading_id = r.id JOIN unit_info u ON u.ref = s.unit_ref "
            "WHERE r.id > ? ORDER BY r.id"))) {
        fail(query.lastError());
        return std::nullopt;
    }
    query.addBindValue(newest - readings);
    if (!exec(query))
        return std::nullopt;
    QHash<int, qsizetype> index;
    QList<std::pair<std::int64_t, UnitReading>> samples;
    while (query.next()) {
        UnitReading unit;
        unit.id = std::int16_t(query.value(1).toInt());
        unit.name = query.value(2).toString();
        unit.bus = query.value(3).toInt();
        unit.address = query.value(4).toInt();
        unit.sensorType = query.value(5).toInt();
        unit.channelA = query.value(6).toInt();
        unit.channelB = query.value(7).toInt();
        unit.cor1 = query.value(8).toInt();
        unit.cor2 = query.value(9).toInt();
        unit.countA = optionalInt(query.value(10));
        unit.countB = optionalInt(query.value(11));
        const std::pair<std::int64_t, UnitReading> sample { query.value(0).toLongLong(), unit };
        const auto found = index.constFind(unit.id);
        if (found != index.constEnd()) {
            samples[*found] = sample;
        } else {
            index.insert(unit.id, samples.size());
            samples << sample;
        }
    }
    return samples;
}

QString moveAside(const QString &path, const QDate &day)
{
    const QFileInfo info(path);
    const QDir folder = info.dir();
    const QString stem = QStringLiteral("history-damaged-") + day.toString(Qt::ISODate);
    QString name = stem + QStringLiteral(".sqlite");
    for (int n = 2; folder.exists(name) || folder.exists(name + QStringLiteral("-wal")); ++n)
        name = stem + QStringLiteral("-%1.sqlite").arg(n);
    const QString target = folder.filePath(name);
    if (!QFile::rename(path, target))
        return QString();
    // The journal files belong to the damaged file; left behind, they would be
    // taken for the new one's.
    for (const char *suffix : { "-wal", "-shm" }) {
        const QString companion = path + QString::fromLatin1(suffix);
        if (QFile::exists(companion) && !QFile::rename(companion, target + QString::fromLatin1(suffix)))
            QFile::remove(companion);
    }
    return name;
}

} // namespace history
