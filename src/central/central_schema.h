#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

// The central database's schema: every site's locations, their unit and zone names and
// zone definitions, the readings with their samples, the hourly summaries and the
// zones' changes of state, in the schema "siteplan". Only an administrator's
// `siteplan --central-setup` creates and migrates it (setUp()); the monitors' role
// may only read and insert. docs/central-history.md describes it with its grants.
namespace central {

inline constexpr int kSchemaVersion = 1;
inline const QString kSchemaName = QStringLiteral("siteplan");
inline const QString kDefaultMonitorRole = QStringLiteral("siteplan_monitor");

// The tables partitioned by month, on the time of their rows (UTC months).
QStringList partitionedTables();

// A role name this program passes to the server: lower-case letters, digits and
// "_", not starting with a digit, at most 63 characters.
bool isRoleName(const QString &name);

struct SetupResult
{
    bool ok = false;
    int from = 0; // the version found (0: none)
    int to = 0; // the version now
    QString message; // one line
};

// Creates the schema, or brings it up to kSchemaVersion step by step, in one
// transaction; grants `monitorRole` (created without login when it does not exist)
// what the monitors need; makes the month partitions from the month before `today`
// to a year after it. Runs on an open connection of the database's owner.
SetupResult setUp(const QSqlDatabase &db, const QString &monitorRole, const QDate &today);

// The schema version of the database: 0 when it holds no central schema, nothing on
// failure (with `error`).
std::optional<int> schemaVersion(const QSqlDatabase &db, QString *error = nullptr);

} // namespace central
