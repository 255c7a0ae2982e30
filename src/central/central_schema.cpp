#include "central/central_schema.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <utility>
#include <vector>

namespace central {

namespace {

const QString kUnitValues = QStringLiteral(
    "counter1 integer NOT NULL, counter2 integer NOT NULL, counter3 integer NOT NULL, "
    "counter4 integer NOT NULL, tx integer NOT NULL, rx integer NOT NULL, "
    "stale smallint NOT NULL, count_a integer, count_b integer, increase_a bigint, "
    "increase_b bigint");

// Every monitor reads every site's rows (the reports read across sites), but inserts
// only its own site's: a site row names the login that registered it, and a site's
// locations and everything keyed by them may be inserted only by that login. The
// login is session_user, which SET ROLE does not change, so that the hour triggers
// (run as the owner) can tell it too. The owner's own statements, and so its SECURITY
// DEFINER functions, are not subject to the policies (ENABLE, not FORCE). Each check
// is one indexed lookup, or a set of the login's locations made once per statement.
QStringList rowSecurity()
{
    const QString ownLocations = QStringLiteral(
        "location_id IN (SELECT l.id FROM siteplan.location l JOIN siteplan.site s "
        "ON s.id = l.site_id WHERE s.login_role = session_user)");
    const std::pair<QString, QString> tables[] = {
        { QStringLiteral("site"), QStringLiteral("login_role = session_user") },
        { QStringLiteral("location"),
            QStringLiteral(
                "site_id IN (SELECT id FROM siteplan.site WHERE login_role = session_user)") },
        { QStringLiteral("unit_info"), ownLocations },
        { QStringLiteral("zone_info"), ownLocations },
        { QStringLiteral("zone_definition"),
            QStringLiteral("EXISTS (SELECT 1 FROM siteplan.zone_info z JOIN siteplan.location l "
                           "ON l.id = z.location_id JOIN siteplan.site s ON s.id = l.site_id "
                           "WHERE z.ref = zone_ref AND s.login_role = session_user)") },
        { QStringLiteral("state_change"), ownLocations },
    };
    std::vector<std::pair<QString, QString>> all(std::begin(tables), std::end(tables));
    for (const QString &table : partitionedTables())
        all.emplace_back(table, ownLocations);
    QStringList sql;
    for (const auto &[table, check] : all) {
        sql << QStringLiteral("ALTER TABLE siteplan.%1 ENABLE ROW LEVEL SECURITY").arg(table)
            << QStringLiteral("CREATE POLICY everyone_reads ON siteplan.%1 FOR SELECT USING (true)")
                   .arg(table)
            << QStringLiteral("CREATE POLICY own_site_inserts ON siteplan.%1 FOR INSERT "
                              "WITH CHECK (%2)")
                   .arg(table, check);
    }
    return sql;
}

// The first schema. Its tables mirror a location's own history (see history/store.cpp),
// with the location (which carries the site) and times as timestamptz in UTC, so the
// centre answers the same questions the same way. The dictionaries of unit and zone
// configurations are numbered by the centre; the readings, samples and hourly summaries
// are keyed by the location, the time and the local history's own numbers, so a batch
// sent twice adds nothing.
QStringList schemaVersion1()
{
    QStringList sql {
        QStringLiteral("CREATE TABLE siteplan.schema_version (version integer NOT NULL)"),
        QStringLiteral(
            "CREATE TABLE siteplan.site (id serial PRIMARY KEY, name text NOT NULL UNIQUE, "
            "login_role name NOT NULL DEFAULT session_user, "
            "joined_at timestamptz NOT NULL DEFAULT now())"),
        QStringLiteral("CREATE INDEX site_login_role ON siteplan.site (login_role)"),
        QStringLiteral(
            "CREATE TABLE siteplan.location (id serial PRIMARY KEY, "
            "site_id integer NOT NULL REFERENCES siteplan.site (id), name text NOT NULL, "
            "UNIQUE (site_id, name))"),
        QStringLiteral(
            "CREATE TABLE siteplan.unit_info (ref bigserial PRIMARY KEY, "
            "location_id integer NOT NULL REFERENCES siteplan.location (id), "
            "unit_id integer NOT NULL, name text NOT NULL, bus integer NOT NULL, "
            "address integer NOT NULL, sensor_type integer NOT NULL, "
            "channel_a integer NOT NULL, channel_b integer NOT NULL, "
            "cor1 integer NOT NULL, cor2 integer NOT NULL, UNIQUE (location_id, "
            "unit_id, name, bus, address, sensor_type, channel_a, channel_b, cor1, cor2))"),
        QStringLiteral("CREATE TABLE siteplan.zone_info (ref bigserial PRIMARY KEY, "
                       "location_id integer NOT NULL REFERENCES siteplan.location (id), "
                       "zone_id integer NOT NULL, name text NOT NULL, ctype text NOT NULL, "
                       "UNIQUE (location_id, zone_id, name, ctype))"),
        // What a zone adds and subtracts ("+12A +13B -7C"), from the first reading that had it.
        QStringLiteral("CREATE TABLE siteplan.zone_definition (zone_ref bigint NOT NULL "
                       "REFERENCES siteplan.zone_info (ref), members text NOT NULL, "
                       "first_at timestamptz NOT NULL, PRIMARY KEY (zone_ref, members))"),
        QStringLiteral("CREATE TABLE siteplan.reading (location_id integer NOT NULL, "
                       "reading_id bigint NOT NULL, taken_at timestamptz NOT NULL, "
                       "kind smallint NOT NULL, PRIMARY KEY (location_id, taken_at, reading_id)) "
                       "PARTITION BY RANGE (taken_at)"),
        QStringLiteral("CREATE TABLE siteplan.unit_sample (location_id integer NOT NULL, "
                       "taken_at timestamptz NOT NULL, reading_id bigint NOT NULL, "
                       "unit_ref bigint NOT NULL, ")
            + kUnitValues
            + QStringLiteral(", PRIMARY KEY (location_id, taken_at, reading_id, unit_ref)) "
                             "PARTITION BY RANGE (taken_at)"),
        QStringLiteral("CREATE TABLE siteplan.zone_sample (location_id integer NOT NULL, "
                       "taken_at timestamptz NOT NULL, reading_id bigint NOT NULL, "
                       "zone_ref bigint NOT NULL, total integer NOT NULL, increase bigint, "
                       "PRIMARY KEY (location_id, taken_at, reading_id, zone_ref)) "
                       "PARTITION BY RANGE (taken_at)"),
        QStringLiteral("CREATE TABLE siteplan.hour_reading (location_id integer NOT NULL, "
                       "start_at timestamptz NOT NULL, last_at timestamptz NOT NULL, "
                       "readings integer NOT NULL, minutes_kept smallint NOT NULL, "
                       "PRIMARY KEY (location_id, start_at)) PARTITION BY RANGE (start_at)"),
        QStringLiteral("CREATE TABLE siteplan.unit_hour (location_id integer NOT NULL, "
                       "start_at timestamptz NOT NULL, unit_id integer NOT NULL, "
                       "unit_ref bigint NOT NULL, last_at timestamptz NOT NULL, ")
            + kUnitValues
            + QStringLiteral(", PRIMARY KEY (location_id, start_at, unit_id)) "
                             "PARTITION BY RANGE (start_at)"),
        QStringLiteral(
            "CREATE TABLE siteplan.zone_hour (location_id integer NOT NULL, "
            "start_at timestamptz NOT NULL, zone_id integer NOT NULL, "
            "zone_ref bigint NOT NULL, last_at timestamptz NOT NULL, "
            "total integer NOT NULL, increase bigint, "
            "PRIMARY KEY (location_id, start_at, zone_id)) PARTITION BY RANGE (start_at)"),
        QStringLiteral(
            "CREATE TABLE siteplan.state_change (location_id integer NOT NULL "
            "REFERENCES siteplan.location (id), changed_at timestamptz NOT NULL, "
            "local_id bigint NOT NULL, zone_id integer NOT NULL, zone_name text NOT NULL, "
            "from_state smallint NOT NULL, to_state smallint NOT NULL, total bigint, "
            "level bigint, warn_at bigint, full_at bigint, resume_at bigint, "
            "PRIMARY KEY (location_id, changed_at, zone_id, from_state, to_state))"),
    };
    // Time is what reports select by and what the rows arrive in the order of: a
    // BRIN index of a few pages per partition finds a range; the keys have their B-trees.
    for (const QString &table : partitionedTables()) {
        const QString column = table.endsWith(QStringLiteral("hour")) || table == u"hour_reading"
            ? QStringLiteral("start_at")
            : QStringLiteral("taken_at");
        sql << QStringLiteral("CREATE INDEX %1_time ON siteplan.%1 USING brin (%2)")
                   .arg(table, column);
    }

    // The monitors may not create tables, so the month a reading falls in is made here,
    // as the owner, when it is missing. The search path is fixed so that no object of
    // the caller's can stand in for one of ours.
    sql << QStringLiteral(
               "CREATE FUNCTION siteplan.add_month_partitions(first_moment timestamptz, "
               "last_moment timestamptz) RETURNS integer LANGUAGE plpgsql SECURITY DEFINER "
               "SET search_path = pg_catalog, pg_temp AS $f$\n"
               "DECLARE\n"
               "  month date;\n"
               "  last_month date;\n"
               "  made integer := 0;\n"
               "  parent text;\n"
               "  part text;\n"
               "BEGIN\n"
               "  IF first_moment IS NULL OR last_moment IS NULL OR last_moment < first_moment "
               "THEN\n"
               "    RETURN 0;\n"
               "  END IF;\n"
               "  month := date_trunc('month', first_moment AT TIME ZONE 'UTC')::date;\n"
               "  last_month := date_trunc('month', last_moment AT TIME ZONE 'UTC')::date;\n"
               "  IF month < date '1970-01-01' OR last_month > date '2199-12-01'\n"
               "      OR last_month - month > 3700 THEN\n"
               "    RAISE EXCEPTION 'siteplan: months out of range' USING ERRCODE = '22003';\n"
               "  END IF;\n"
               "  PERFORM pg_advisory_xact_lock(hashtext('siteplan.add_month_partitions'));\n"
               "  WHILE month <= last_month LOOP\n"
               "    FOREACH parent IN ARRAY ARRAY['")
            + partitionedTables().join(QStringLiteral("', '"))
            + QStringLiteral(
                "'] LOOP\n"
                "      part := parent || '_' || to_char(month, 'YYYY_MM');\n"
                "      IF to_regclass('siteplan.' || part) IS NULL THEN\n"
                "        EXECUTE format('CREATE TABLE siteplan.%I PARTITION OF siteplan.%I "
                "FOR VALUES FROM (%L) TO (%L)', part, parent, month::text || ' 00:00:00+00',\n"
                "          (month + interval '1 month')::date::text || ' 00:00:00+00');\n"
                "        made := made + 1;\n"
                "      END IF;\n"
                "    END LOOP;\n"
                "    month := (month + interval '1 month')::date;\n"
                "  END LOOP;\n"
                "  RETURN made;\n"
                "END\n"
                "$f$");

    // An hour's summary grows with its readings, and a monitor sends it again with each
    // batch that adds to it. The monitors may only insert: an insert of an hour that is
    // there already replaces its values (the copy sent last is the newest) instead.
    struct HourTable
    {
        const char *table;
        const char *key;
        const char *values;
    };
    const HourTable hours[] = {
        { "hour_reading", "start_at = NEW.start_at", "last_at, readings, minutes_kept" },
        { "unit_hour", "start_at = NEW.start_at AND unit_id = NEW.unit_id",
            "unit_ref, last_at, counter1, counter2, counter3, counter4, tx, rx, stale, count_a, "
            "count_b, increase_a, increase_b" },
        { "zone_hour", "start_at = NEW.start_at AND zone_id = NEW.zone_id",
            "zone_ref, last_at, total, increase" },
    };
    for (const HourTable &hour : hours) {
        QStringList assignments;
        for (const QString &column : QString::fromLatin1(hour.values).split(QStringLiteral(", ")))
            assignments << column + QStringLiteral(" = NEW.") + column;
        const QString table = QString::fromLatin1(hour.table);
        // The insert's own policy is checked only after this trigger, and not at all
        // for a row it skips: only a row the caller may write (its site's, or the
        // owner's) replaces one; any other goes on to be refused by the policy.
        sql << QStringLiteral(
            "CREATE FUNCTION siteplan.newest_%1() RETURNS trigger LANGUAGE plpgsql "
            "SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $f$\n"
            "BEGIN\n"
            "  IF NOT EXISTS (SELECT 1 FROM siteplan.location l JOIN siteplan.site s "
            "ON s.id = l.site_id WHERE l.id = NEW.location_id AND s.login_role = session_user)\n"
            "      AND NOT pg_has_role(session_user, (SELECT relowner FROM pg_class "
            "WHERE oid = TG_RELID), 'USAGE') THEN\n"
            "    RETURN NEW;\n"
            "  END IF;\n"
            "  UPDATE siteplan.%1 SET %2 WHERE location_id = NEW.location_id AND %3;\n"
            "  IF FOUND THEN\n"
            "    RETURN NULL;\n"
            "  END IF;\n"
            "  RETURN NEW;\n"
            "END\n"
            "$f$")
                   .arg(
                       table, assignments.join(QStringLiteral(", ")), QString::fromLatin1(hour.key))
            << QStringLiteral("CREATE TRIGGER newest BEFORE INSERT ON siteplan.%1 FOR EACH ROW "
                              "EXECUTE FUNCTION siteplan.newest_%1()")
                   .arg(table)
            << QStringLiteral("REVOKE ALL ON FUNCTION siteplan.newest_%1() FROM PUBLIC").arg(table);
    }
    sql << rowSecurity();
    sql << QStringLiteral("REVOKE ALL ON FUNCTION siteplan.add_month_partitions(timestamptz, "
                          "timestamptz) FROM PUBLIC")
        << QStringLiteral("INSERT INTO siteplan.schema_version (version) VALUES (1)");
    return sql;
}

struct Migration
{
    int to;
    QStringList (*statements)();
};

// Each step takes the schema one version up; a later version adds its step here and
// ends it with an UPDATE of siteplan.schema_version.
const Migration kMigrations[] = {
    { 1, schemaVersion1 },
};

// What the monitors' role may do: read everything, insert readings and what goes with
// them, number new sites, locations and configurations, and make a missing month.
QStringList grants(const QString &role)
{
    const QString quoted = QLatin1Char('"') + role + QLatin1Char('"');
    QStringList sql {
        QStringLiteral("GRANT USAGE ON SCHEMA siteplan TO ") + quoted,
        QStringLiteral("GRANT SELECT ON siteplan.schema_version TO ") + quoted,
        QStringLiteral(
            "GRANT SELECT, INSERT ON siteplan.site, siteplan.location, siteplan.unit_info, "
            "siteplan.zone_info, siteplan.zone_definition, siteplan.state_change, ")
            + QStringLiteral("siteplan.") + partitionedTables().join(QStringLiteral(", siteplan."))
            + QStringLiteral(" TO ") + quoted,
        QStringLiteral("GRANT USAGE ON SEQUENCE siteplan.site_id_seq, siteplan.location_id_seq, "
                       "siteplan.unit_info_ref_seq, siteplan.zone_info_ref_seq TO ")
            + quoted,
        QStringLiteral("GRANT EXECUTE ON FUNCTION siteplan.add_month_partitions(timestamptz, "
                       "timestamptz) TO ")
            + quoted,
    };
    return sql;
}

// The server's own words, without the driver's.
QString errorText(const QSqlError &error)
{
    const QString server = error.databaseText().trimmed();
    return server.isEmpty() ? error.text().trimmed() : server;
}

bool run(QSqlQuery &query, const QString &sql, QString &error)
{
    if (query.exec(sql))
        return true;
    error = errorText(query.lastError());
    return false;
}

} // namespace

QStringList partitionedTables()
{
    return { QStringLiteral("reading"), QStringLiteral("unit_sample"),
        QStringLiteral("zone_sample"), QStringLiteral("hour_reading"), QStringLiteral("unit_hour"),
        QStringLiteral("zone_hour") };
}

bool isRoleName(const QString &name)
{
    static const QRegularExpression form(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
    return form.match(name).hasMatch();
}

std::optional<int> schemaVersion(const QSqlDatabase &db, QString *error)
{
    QString text;
    QSqlQuery query(db);
    std::optional<int> version;
    if (run(query, QStringLiteral("SELECT to_regclass('siteplan.schema_version') IS NOT NULL"),
            text)
        && query.next()) {
        if (!query.value(0).toBool()) {
            version = 0;
        } else if (run(query, QStringLiteral("SELECT MAX(version) FROM siteplan.schema_version"),
                       text)
            && query.next()) {
            bool isNumber = false;
            const int found = query.value(0).toInt(&isNumber);
            if (isNumber && found >= 0)
                version = found;
            else
                text = QStringLiteral("the central schema holds no version");
        }
    }
    if (!version && error)
        *error = text.isEmpty() ? errorText(query.lastError()) : text;
    return version;
}

SetupResult setUp(const QSqlDatabase &db, const QString &monitorRole, const QDate &today)
{
    SetupResult result;
    if (!isRoleName(monitorRole)) {
        result.message = QStringLiteral("'%1' is not a role name this program takes "
                                        "(lower-case letters, digits and _)")
                             .arg(monitorRole);
        return result;
    }
    QSqlDatabase connection = db;
    if (!connection.transaction()) {
        result.message = errorText(connection.lastError());
        return result;
    }
    QSqlQuery query(connection);
    QString error;
    const auto fail = [&](const QString &text) {
        connection.rollback();
        result.ok = false;
        result.message = text;
        return result;
    };
    // Two administrators at once take turns. The server's notices ("already exists,
    // skipping") say nothing the result does not.
    if (!run(query, QStringLiteral("SET LOCAL client_min_messages = warning"), error)
        || !run(query, QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('siteplan setup'))"),
            error)
        || !run(query, QStringLiteral("CREATE SCHEMA IF NOT EXISTS siteplan"), error))
        return fail(error);
    // Anyone else's grants would be warnings, not errors: the setup would seem done.
    if (!run(query,
            QStringLiteral("SELECT pg_get_userbyid(nspowner), nspowner = (SELECT oid FROM pg_roles "
                           "WHERE rolname = current_user) OR (SELECT rolsuper FROM pg_roles WHERE "
                           "rolname = current_user) FROM pg_namespace WHERE nspname = 'siteplan'"),
            error)
        || !query.next())
        return fail(error.isEmpty() ? QStringLiteral("the schema siteplan cannot be read") : error);
    if (!query.value(1).toBool())
        return fail(QStringLiteral("only the owner of the schema siteplan (%1) may set it up")
                        .arg(query.value(0).toString()));
    const std::optional<int> found = schemaVersion(connection, &error);
    if (!found)
        return fail(error);
    result.from = *found;
    if (*found > kSchemaVersion)
        return fail(QStringLiteral("the central schema has version %1, newer than this "
                                   "program's %2; nothing was changed")
                        .arg(*found)
                        .arg(kSchemaVersion));
    for (const Migration &step : kMigrations) {
        if (step.to <= *found)
            continue;
        for (const QString &sql : step.statements()) {
            if (!run(query, sql, error))
                return fail(error);
        }
    }

    if (!run(query, QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = '%1'").arg(monitorRole),
            error))
        return fail(error);
    if (!query.next()
        && !run(query, QStringLiteral("CREATE ROLE \"%1\" NOLOGIN").arg(monitorRole), error))
        return fail(QStringLiteral("the role %1 cannot be created: %2").arg(monitorRole, error));
    for (const QString &sql : grants(monitorRole)) {
        if (!run(query, sql, error))
            return fail(error);
    }
    const QString months = QStringLiteral("SELECT siteplan.add_month_partitions('%1 00:00:00+00', "
                                          "'%2 00:00:00+00')")
                               .arg(today.addMonths(-1).toString(Qt::ISODate),
                                   today.addMonths(12).toString(Qt::ISODate));
    if (!today.isValid() || !run(query, months, error))
        return fail(error.isEmpty() ? QStringLiteral("no valid day") : error);
    if (!connection.commit())
        return fail(errorText(connection.lastError()));
    result.ok = true;
    result.to = kSchemaVersion;
    if (result.from == 0)
        result.message = QStringLiteral("central schema created (version %1); role %2 may read "
                                        "and insert")
                             .arg(kSchemaVersion)
                             .arg(monitorRole);
    else if (result.from < kSchemaVersion)
        result.message = QStringLiteral("central schema migrated from version %1 to %2; role %3 "
                                        "may read and insert")
                             .arg(result.from)
                             .arg(kSchemaVersion)
                             .arg(monitorRole);
    else
        result.message = QStringLiteral("central schema is up to date (version %1); role %2 may "
                                        "read and insert")
                             .arg(kSchemaVersion)
                             .arg(monitorRole);
    return result;
}

} // namespace central
