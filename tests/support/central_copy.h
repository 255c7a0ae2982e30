/*
 * Copies a SQLite history into the siteplan schema of a PostgreSQL database. The order of copy()
 * follows the references: site and location give the id that is bound first in the later inserts,
 * the month partitions come next, then the dictionaries fill the maps from local to central
 * numbers, and the remaining tables are translated through those maps. The helpers return false on
 * an error and leave its text in m_error, so the chain stops at the first failure. No transaction
 * is opened here: unless the caller has one open, rows inserted before a failure stay.
 */
#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>

// Fills the centre with a location's history as it stands, row for row, through SQL of
// the test's own: what the reports read does not depend on how the rows got there.
// The centre's dictionaries are numbered by the centre, so the references are mapped.
namespace centraltest {

class HistoryCopy
{
public:
    // `local` is a location's history (SQLite), `centre` a connection of the database's
    // owner.
    HistoryCopy(const QSqlDatabase &local, const QSqlDatabase &centre)
        : m_local(local)
        , m_centre(centre)
    { }

    // Copies everything of `local` as `location` of `site`; the error, empty when done.
    QString copy(const QString &site, const QString &location)
    {
        // The steps are joined by || and run from left to right, so siteId is filled before the
        // location's insert uses it. The ids are read by separate queries because an insert that
        // meets an existing row does nothing and would return no id; this way a new and an
        // existing site both work.
        QVariant siteId, locationId;
        if (!run(QStringLiteral(
                     "INSERT INTO siteplan.site (name) VALUES (?) ON CONFLICT DO NOTHING"),
                { site })
            || !value(
                QStringLiteral("SELECT id FROM siteplan.site WHERE name = ?"), { site }, siteId)
            || !run(QStringLiteral("INSERT INTO siteplan.location (site_id, name) VALUES (?, ?) "
                                   "ON CONFLICT DO NOTHING"),
                { siteId, location })
            || !value(
                QStringLiteral("SELECT id FROM siteplan.location WHERE site_id = ? AND name = ?"),
                { siteId, location }, locationId))
            return m_error;
        // Must be set before dictionary() and rows() run, since both bind it as the first value of
        // each insert.
        m_location = locationId;
        QVariant months;
        // The span runs from the start of the first hour to the last reading of any hour. With an
        // empty hour_reading both aggregates are NULL and are passed on as such. The result only
        // needs a place to go, as value() expects one.
        if (!value(QStringLiteral("SELECT siteplan.add_month_partitions(to_timestamp(?), "
                                  "to_timestamp(?))"),
                { localValue(QStringLiteral("SELECT MIN(start_at) FROM hour_reading")),
                    localValue(QStringLiteral("SELECT MAX(last_at) FROM hour_reading")) },
                months))
            return m_error;
        // Eleven columns, shared by unit_sample and unit_hour so that select and insert name them
        // in the same order. A column added here also changes the counts given to marks(): 12 for
        // unit_sample, which has unit_ref in front, and 11 for unit_hour.
        const QString unitValues = QStringLiteral(
            "counter1, counter2, counter3, counter4, tx, rx, stale, count_a, count_b, increase_a, "
            "increase_b");
        // The dictionaries come first because the later rows look up their maps. Values are bound
        // by position, so each select has to list its columns in the order of the insert after
        // location_id. For unit_sample that is the location plus 14 selected columns, matching 3
        // written placeholders and 12 from marks().
        const bool done = dictionary(QStringLiteral("unit"),
                              QStringLiteral("unit_id, name, bus, address, sensor_type, "
                                             "channel_a, channel_b, cor1, cor2"),
                              m_unitRefs)
            && dictionary(
                QStringLiteral("zone"), QStringLiteral("zone_id, name, ctype"), m_zoneRefs)
            && rows(QStringLiteral("SELECT id, taken_at, kind FROM reading"),
                QStringLiteral("INSERT INTO siteplan.reading (location_id, reading_id, taken_at, "
                               "kind) VALUES (?, ?, to_timestamp(?), ?)"),
                {})
            && rows(QStringLiteral("SELECT s.reading_id, r.taken_at, s.unit_ref, ") + unitValues
                    + QStringLiteral(" FROM unit_sample s JOIN reading r ON r.id = s.reading_id"),
                QStringLiteral("INSERT INTO siteplan.unit_sample (location_id, reading_id, "
                               "taken_at, unit_ref, ")
                    + unitValues + QStringLiteral(") VALUES (?, ?, to_timestamp(?)") + marks(12)
                    + QStringLiteral(")"),
                { { 2, &m_unitRefs } })
            && rows(QStringLiteral("SELECT s.reading_id, r.taken_at, s.zone_ref, s.total, "
                                   "s.increase FROM zone_sample s JOIN reading r ON r.id = "
                                   "s.reading_id"),
                QStringLiteral("INSERT INTO siteplan.zone_sample (location_id, reading_id, "
                               "taken_at, zone_ref, total, increase) VALUES (?, ?, "
                               "to_timestamp(?), ?, ?, ?)"),
                { { 2, &m_zoneRefs } })
            && rows(QStringLiteral("SELECT start_at, last_at, readings, minutes_kept FROM "
                                   "hour_reading"),
                QStringLiteral("INSERT INTO siteplan.hour_reading (location_id, start_at, "
                               "last_at, readings, minutes_kept) VALUES (?, to_timestamp(?), "
                               "to_timestamp(?), ?, ?)"),
                {})
            && rows(QStringLiteral("SELECT start_at, unit_id, unit_ref, last_at, ") + unitValues
                    + QStringLiteral(" FROM unit_hour"),
                QStringLiteral("INSERT INTO siteplan.unit_hour (location_id, start_at, unit_id, "
                               "unit_ref, last_at, ")
                    + unitValues
                    + QStringLiteral(") VALUES (?, to_timestamp(?), ?, ?, "
                                     "to_timestamp(?)")
                    + marks(11) + QStringLiteral(")"),
                { { 2, &m_unitRefs } })
            && rows(QStringLiteral("SELECT start_at, zone_id, zone_ref, last_at, total, increase "
                                   "FROM zone_hour"),
                QStringLiteral("INSERT INTO siteplan.zone_hour (location_id, start_at, zone_id, "
                               "zone_ref, last_at, total, increase) VALUES (?, to_timestamp(?), "
                               "?, ?, to_timestamp(?), ?, ?)"),
                { { 2, &m_zoneRefs } })
            && rows(QStringLiteral("SELECT id, changed_at, zone_id, zone_name, from_state, "
                                   "to_state, total, level, warn_at, full_at, resume_at FROM "
                                   "state_change"),
                QStringLiteral("INSERT INTO siteplan.state_change (location_id, local_id, "
                               "changed_at, zone_id, zone_name, from_state, to_state, total, "
                               "level, warn_at, full_at, resume_at) VALUES (?, ?, "
                               "to_timestamp(?)")
                    + marks(9) + QStringLiteral(")"),
                {});
        return done ? QString() : m_error;
    }

private:
    // Tells rows() which selected column holds a local reference. Columns count from 0: in
    // unit_sample reading_id is 0, taken_at 1 and unit_ref 2. The map is only pointed to and
    // belongs to HistoryCopy.
    struct Mapped
    {
        int column; // in the local row
        const QHash<qint64, qint64> *refs;
    };

    // Each placeholder brings its own comma in front, so the text has to follow at least one
    // placeholder already written: "(?" and marks(2) give "(?, ?, ?".
    static QString marks(int count)
    {
        QString text;
        for (int i = 0; i < count; ++i)
            text += QStringLiteral(", ?");
        return text;
    }

    // Returns false in every case, so callers can return its result directly. The statement is
    // added because the error text can be blank, as when a query ran but gave no row, and copy()
    // reports success by an empty string.
    bool fail(const QSqlQuery &query)
    {
        m_error = query.lastError().text() + QStringLiteral(" in ") + query.lastQuery();
        return false;
    }

    bool run(const QString &sql, const QVariantList &values)
    {
        QSqlQuery query(m_centre);
        if (!query.prepare(sql))
            return fail(query);
        for (const QVariant &v : values)
            query.addBindValue(v);
        return query.exec() || fail(query);
    }

    // Gives the first column of the first row. No row at all counts as a failure too. An INSERT
    // with RETURNING also yields a row, which is how dictionary() gets its new numbers.
    bool value(const QString &sql, const QVariantList &values, QVariant &out)
    {
        QSqlQuery query(m_centre);
        if (!query.prepare(sql))
            return fail(query);
        for (const QVariant &v : values)
            query.addBindValue(v);
        if (!query.exec() || !query.next())
            return fail(query);
        out = query.value(0);
        return true;
    }

    // A failed query and one without a row both give an invalid QVariant, and m_error stays as it
    // was.
    QVariant localValue(const QString &sql)
    {
        QSqlQuery query(m_local);
        return query.exec(sql) && query.next() ? query.value(0) : QVariant();
    }

    // Each local row of `select` inserted by `insert` after the location, with the
    // columns of `mapped` replaced by the centre's numbers.
    bool rows(const QString &select, const QString &insert, const QList<Mapped> &mapped)
    {
        QSqlQuery local(m_local);
        if (!local.exec(select)) {
            m_error = local.lastError().text();
            return false;
        }
        QSqlQuery centre(m_centre);
        // Prepared once and executed for each local row. After an exec() addBindValue starts again
        // at the first placeholder, so each round binds the complete set, beginning with the
        // location.
        if (!centre.prepare(insert))
            return fail(centre);
        while (local.next()) {
            centre.addBindValue(m_location);
            for (int column = 0; column < local.record().count(); ++column) {
                QVariant v = local.value(column);
                for (const Mapped &m : mapped) {
                    // If the dictionary filed local unit 3 as 57, a 3 in this column becomes 57. A
                    // number that is not in the map becomes 0, QHash's default value, so the
                    // dictionary must have been copied before.
                    if (m.column == column)
                        v = m.refs->value(v.toLongLong());
                }
                centre.addBindValue(v);
            }
            if (!centre.exec())
                return fail(centre);
        }
        return true;
    }

    // Inserts the local entries one at a time, because each one's RETURNING gives the number the
    // centre chose, and that is stored in refs under the local ref. The kind is the start of the
    // table name on both sides: "unit" reads unit_info and writes siteplan.unit_info.
    bool dictionary(const QString &kind, const QString &columns, QHash<qint64, qint64> &refs)
    {
        QSqlQuery local(m_local);
        if (!local.exec(QStringLiteral("SELECT ref, %1 FROM %2_info").arg(columns, kind))) {
            m_error = local.lastError().text();
            return false;
        }
        // One column more than there are commas: "zone_id, name, ctype" has two commas and gives
        // 3. The list must therefore hold plain column names, without commas inside an expression.
        const int count = int(columns.count(QLatin1Char(','))) + 1;
        while (local.next()) {
            QVariantList values { m_location };
            // Starts at 1 because column 0 is the local ref, which is not sent but becomes the key
            // of the map.
            for (int i = 1; i <= count; ++i)
                values << local.value(i);
            QVariant ref;
            if (!value(QStringLiteral("INSERT INTO siteplan.%1_info (location_id, %2) VALUES (?")
                            .arg(kind, columns)
                        + marks(count) + QStringLiteral(") RETURNING ref"),
                    values, ref))
                return false;
            refs.insert(local.value(0).toLongLong(), ref.toLongLong());
        }
        return true;
    }

    // Copies of a QSqlDatabase share one connection, so the caller's connections have to stay open
    // while copy() runs.
    QSqlDatabase m_local;
    QSqlDatabase m_centre;
    QVariant m_location;
    // Local ref to the centre's ref, filled by dictionary() and read by rows() through Mapped.
    QHash<qint64, qint64> m_unitRefs;
    QHash<qint64, qint64> m_zoneRefs;
    QString m_error;
};

} // namespace centraltest
