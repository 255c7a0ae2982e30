#pragma once

#include "history/reading.h"
#include "limits/zone_state.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

class QSqlQuery;

namespace history {

// The database one location's history lives in: a Qt SQL driver and what it opens.
// Everything else reaches the history through Store, so another driver (a central
// PostgreSQL for many sites) needs no change in the callers.
struct Target
{
    QString driver = QStringLiteral("QSQLITE");
    QString databaseName; // the file, for SQLite
    QString connectOptions; // added to the store's own, separated by ";"
};

inline const QString kDatabaseFile = QStringLiteral("history.sqlite");

// history.sqlite in `locationFolder`, an existing one found whatever its case.
Target sqliteTarget(const QString &locationFolder);

// Why the store cannot do what it was asked.
enum class Problem
{
    None,
    Missing, // nothing recorded yet (reading only)
    InUse, // another program holds the database locked
    CannotWrite, // read-only file or folder, no permission
    DiskFull,
    Damaged, // not a database, or a damaged one
    NewerVersion, // written by a newer version of the program
    NotHistory, // a database, but not a count history
    Failed // anything else; errorText() says what
};

// One location's count history in a database.
//
// Every reading is one transaction. The SQL is what SQLite and PostgreSQL both
// take; the SQLite file runs in WAL mode with full synchronisation, so a crash or a
// power cut during a write loses at most the reading being written. The schema
// carries its version; open() brings an older one up to date step by step. Reading
// only, an older one is read as it is: what it does not hold yet is simply not there.
//
// Not thread-safe: a store is used by the thread that opened it.
class Store
{
public:
    enum class Access
    {
        ReadWrite,
        ReadOnly
    };
    static constexpr int kSchemaVersion = 3;

    Store();
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    // Opens the database; for ReadWrite it is created or brought up to date first.
    // False with problem() and errorText() when it cannot be used.
    bool open(const Target &target, Access access = Access::ReadWrite);
    void close();
    bool isOpen() const { return m_open; }
    const Target &target() const { return m_target; }
    Problem problem() const { return m_problem; }
    QString errorText() const { return m_errorText; }
    // The schema version found when it was opened (before any migration).
    int foundVersion() const { return m_foundVersion; }

    // How long a write waits for another program's lock before it gives up; taken at
    // the next open.
    void setBusyTimeout(int milliseconds) { m_busyTimeout = milliseconds; }

    // When a commit is on the disk. EveryCommit (the default, the recorder's): before
    // append() returns, so a crash or a power cut loses at most the reading being
    // written. WhenTheSystemWrites: whenever the system gets to it, many times faster;
    // only for filling a new history that is thrown away when the filling is
    // interrupted (the demo's). Taken at the next open.
    enum class Durability
    {
        EveryCommit,
        WhenTheSystemWrites
    };
    void setDurability(Durability durability) { m_durability = durability; }

    // Appends one reading, its samples and its hour's summary, in one transaction.
    bool append(const Reading &reading);

    // Appends changes of the zones' states, in one transaction. A change that is kept
    // already (the same zone, moment, old and new state) is kept once.
    bool appendStateChanges(const QList<limits::StateChange> &changes);

    // Removes up to `limit` of the oldest minute readings taken before `before`; the
    // hourly rows of their hours stay. The number removed, or -1 on failure.
    int dropMinuteReadings(std::int64_t before, int limit);

    // The latest sample of each unit among the last `readings` readings, oldest
    // first, with the time it was taken. Nothing on failure.
    std::optional<QList<std::pair<std::int64_t, UnitReading>>> latestUnitSamples(int readings);

    // The open connection, for queries.
    QSqlDatabase database() const;

    // True when a history opened for reading while no program had it open was
    // written since (a monitor started meanwhile): what was read may mix the file's
    // states before and after. Always false for one opened together with its writer.
    bool changedSinceOpen() const;

private:
    bool fail(const QSqlError &error);
    bool fail(Problem problem, const QString &text);
    bool exec(QSqlQuery &query);
    bool exec(const QString &sql);
    std::optional<int> readVersion();
    bool migrate(int from);
    bool prepareWriting();
    void forgetWriting();
    bool writeReading(const Reading &reading);
    std::optional<int> unitRef(const UnitReading &unit);
    std::optional<int> zoneRef(const ZoneReading &zone);
    std::optional<std::int64_t> lastNumber(QSqlQuery &query);

    struct Statements;

    Target m_target;
    Access m_access = Access::ReadWrite;
    QString m_connection;
    bool m_open = false;
    bool m_sqlite = true;
    int m_busyTimeout = 2000;
    Durability m_durability = Durability::EveryCommit;
    int m_foundVersion = 0;
    Problem m_problem = Problem::None;
    QString m_errorText;

    bool m_unshared = false; // opened read-only while no program had it open
    QByteArray m_fileIdentity; // the file as it was then

    std::unique_ptr<Statements> m_statements;
    QHash<QString, int> m_unitRefs;
    QHash<QString, int> m_zoneRefs;
    QSet<QString> m_zoneDefinitions; // zone ref and members, as kept
};

// A value stored where the history keeps a whole number, or nothing when it is not
// one (text, a real number, a blob: the file was damaged or tampered with). NULL is
// not a number either; callers ask isNull() first where a value may be missing.
std::optional<std::int64_t> storedInteger(const QVariant &value);

// Moves the damaged database `path` and its -wal and -shm companions aside as
// history-damaged-<day>.sqlite in the same folder (-2, -3, ... added when that
// name is taken). The new file name, or empty when the file could not be moved.
QString moveAside(const QString &path, const QDate &day);

} // namespace history
