#include "history/state_change_schema.h"
#include "history/store.h"

#include <QSqlQuery>
#include <QVariant>

namespace history {

namespace {

QVariant nullableLevel(const std::optional<std::int64_t> &value)
{
    return value ? QVariant(qint64(*value)) : QVariant(QMetaType::fromType<qint64>());
}

} // namespace

QStringList schemaVersion2(bool)
{
    // A change of state is a handful of numbers and the zone's name as it was then; the
    // levels of that moment stay with it, so the chart draws the levels a zone had then
    // even after they were changed. Changes are rare (a few a day per zone) and kept
    // for good. The unique key makes a change handed over twice one row, and leads with
    // the time, which is what the table is read by.
    return {
        QStringLiteral("CREATE TABLE state_change (id INTEGER PRIMARY KEY, "
                       "changed_at BIGINT NOT NULL, zone_id INTEGER NOT NULL, "
                       "zone_name VARCHAR(255) NOT NULL, from_state INTEGER NOT NULL, "
                       "to_state INTEGER NOT NULL, total BIGINT, level BIGINT, warn_at BIGINT, "
                       "full_at BIGINT, resume_at BIGINT, "
                       "UNIQUE (changed_at, zone_id, from_state, to_state))"),
        QStringLiteral("UPDATE schema_version SET version = 2"),
    };
}

QStringList schemaVersion3(bool)
{
    // A zone's definition (what it adds and subtracts) is kept once per configuration
    // of the zone, from the first reading that had it. The progress of copying the
    // history to a central database is kept per destination (a hash of the site and
    // the connection): the last reading sent, the first hour that may still be sent
    // again, and the last change of state sent.
    return {
        QStringLiteral("CREATE TABLE zone_definition (zone_ref INTEGER NOT NULL REFERENCES "
                       "zone_info (ref), members VARCHAR(4000) NOT NULL, first_at BIGINT NOT NULL, "
                       "PRIMARY KEY (zone_ref, members))"),
        QStringLiteral("CREATE TABLE central_progress (destination VARCHAR(64) PRIMARY KEY, "
                       "reading_id BIGINT NOT NULL, hours_from BIGINT NOT NULL, "
                       "state_change_id BIGINT NOT NULL)"),
        QStringLiteral("UPDATE schema_version SET version = 3"),
    };
}

bool Store::appendStateChanges(const QList<limits::StateChange> &changes)
{
    if (!m_open)
        return fail(Problem::Failed, QStringLiteral("The history is not open"));
    if (m_access != Access::ReadWrite)
        return fail(Problem::CannotWrite, QStringLiteral("The history is open for reading only"));
    QSqlDatabase db = database();
    QSqlQuery insert(db);
    // The database numbers the rows, so that another writer's rows are never taken for
    // this one's. (The WHERE clause keeps SQLite from taking ON CONFLICT for a join's.)
    if (!insert.prepare(QStringLiteral(
            "INSERT INTO state_change (id, changed_at, zone_id, zone_name, from_state, to_state, "
            "total, level, warn_at, full_at, resume_at) "
            "SELECT COALESCE(MAX(id), 0) + 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ? FROM state_change "
            "WHERE 1 = 1 ON CONFLICT (changed_at, zone_id, from_state, to_state) DO NOTHING")))
        return fail(insert.lastError());
    if (!db.transaction())
        return fail(db.lastError());
    bool written = true;
    for (const limits::StateChange &change : changes) {
        if (!change.at.isValid())
            continue; // no moment to keep it under
        for (const QVariant &value : { QVariant(qint64(change.at.toSecsSinceEpoch())),
                 QVariant(change.zoneId), QVariant(change.zoneName), QVariant(int(change.from)),
                 QVariant(int(change.to)), nullableLevel(change.total), nullableLevel(change.level),
                 nullableLevel(change.levels.warnAt), nullableLevel(change.levels.fullAt),
                 nullableLevel(change.levels.resumeAt) })
            insert.addBindValue(value);
        written = exec(insert);
        if (!written)
            break;
    }
    if (written && !db.commit())
        written = fail(db.lastError());
    if (!written)
        db.rollback();
    return written;
}

} // namespace history
