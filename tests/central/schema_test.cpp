/*
 * Checks the central PostgreSQL schema by running the setup on a test server and then querying the
 * catalogue or acting as different logins. The first three tests cover creating the schema,
 * running the setup again and the cases it refuses; the other three cover what a monitor's login
 * may do, an hour that is sent twice, and the separation of sites by login. The cluster object
 * inspects and prepares the database from outside, while central::Connection objects act with the
 * rights of the service they name. Each test creates the schema itself, since the tests on refusal
 * also need a database without one.
 */
#include "central_fixture.h"
#include "support/test_support.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

using CentralSchema = CentralTest;

TEST_F(CentralSchema, CreatedFromNothing)
{
    const central::SetupResult result = setUpSchema();
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    // Version 0 stands for a database that had no schema before.
    EXPECT_EQ(result.from, 0);
    EXPECT_EQ(result.to, central::kSchemaVersion);
    EXPECT_TRUE(result.message.contains(QStringLiteral("created"))) << result.message.toStdString();
    EXPECT_EQ(cluster.value(QStringLiteral("SELECT version FROM siteplan.schema_version")),
        QString::number(central::kSchemaVersion));

    // Each partitioned table: partitioned by range on its time, with this month's and
    // next year's partitions, a BRIN index on the time, owned by the administrator.
    for (const QString &table : central::partitionedTables()) {
        SCOPED_TRACE(table.toStdString());
        // PostgreSQL's catalogue marks range partitioning with "r"; the regclass cast fails if the
        // table does not exist, which shows up here as a wrong value.
        EXPECT_EQ(cluster.value(QStringLiteral("SELECT partstrat FROM pg_partitioned_table "
                                               "WHERE partrelid = 'siteplan.%1'::regclass")
                                    .arg(table)),
            QStringLiteral("r"));
        const QDate today = QDate::currentDate();
        // The month before is checked as well as this one and the one a year ahead. A partition is
        // named after its table and month, as in reading_2031_05, and to_regclass gives null for
        // an unknown name instead of an error.
        for (const QDate &month : { today, today.addMonths(12), today.addMonths(-1) })
            EXPECT_EQ(
                cluster.value(QStringLiteral("SELECT to_regclass('siteplan.%1_%2') IS NOT NULL")
                                  .arg(table, month.toString(QStringLiteral("yyyy_MM")))),
                QStringLiteral("true"));
        // QString::arg replaces only a percent sign followed by a digit, so the LIKE wildcards
        // survive the substitution.
        EXPECT_EQ(cluster.value(QStringLiteral("SELECT count(*) FROM pg_indexes WHERE schemaname = "
                                               "'siteplan' AND tablename = '%1' AND indexdef LIKE "
                                               "'%USING brin%'")
                                    .arg(table)),
            QStringLiteral("1"));
        EXPECT_EQ(
            cluster.value(QStringLiteral("SELECT tableowner FROM pg_tables WHERE schemaname = "
                                         "'siteplan' AND tablename = '%1'")
                              .arg(table)),
            QStringLiteral("siteplan_admin"));
    }
    // The idempotence key of a reading.
    EXPECT_EQ(cluster.value(QStringLiteral(
                  "SELECT pg_get_constraintdef(oid) FROM pg_constraint WHERE conrelid = "
                  "'siteplan.reading'::regclass AND contype = 'p'")),
        QStringLiteral("PRIMARY KEY (location_id, taken_at, reading_id)"));
}

TEST_F(CentralSchema, VersionOneIsLeftAsItIsAndOpenedAgain)
{
    ASSERT_TRUE(setUpSchema().ok);
    // A row of data that a setup which dropped and rebuilt the tables would lose.
    ASSERT_EQ(cluster.execute(QStringLiteral("INSERT INTO siteplan.site (name) VALUES ('Kept')")),
        QString());
    // pg_tables lists partitions too, so the comparison at the end also notices partitions added
    // by the second run.
    const QString tablesBefore = cluster.value(
        QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = 'siteplan'"));

    const central::SetupResult again = setUpSchema();
    ASSERT_TRUE(again.ok) << again.message.toStdString();
    // Literal numbers, unlike the constant in the test above: once the schema version is raised,
    // this test fails and has to be thought through again.
    EXPECT_EQ(again.from, 1);
    EXPECT_EQ(again.to, 1);
    EXPECT_TRUE(again.message.contains(QStringLiteral("up to date")))
        << again.message.toStdString();
    EXPECT_EQ(
        cluster.value(QStringLiteral("SELECT name FROM siteplan.site")), QStringLiteral("Kept"));
    // The second run must not record its version as another row.
    EXPECT_EQ(cluster.value(QStringLiteral("SELECT count(*) FROM siteplan.schema_version")),
        QStringLiteral("1"));
    EXPECT_EQ(cluster.value(
                  QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = 'siteplan'")),
        tablesBefore);
}

TEST_F(CentralSchema, RefusedWithoutChange)
{
    // A newer schema is left alone.
    ASSERT_TRUE(setUpSchema().ok);
    ASSERT_EQ(cluster.execute(QStringLiteral("UPDATE siteplan.schema_version SET version = 7")),
        QString());
    const central::SetupResult newer = setUpSchema();
    EXPECT_FALSE(newer.ok);
    // The version found is reported even on refusal, and the check below shows that it was not
    // overwritten.
    EXPECT_EQ(newer.from, 7);
    EXPECT_TRUE(newer.message.contains(QStringLiteral("newer"))) << newer.message.toStdString();
    EXPECT_EQ(cluster.value(QStringLiteral("SELECT version FROM siteplan.schema_version")),
        QStringLiteral("7"));

    // A role name that would be more than a name reaches no statement.
    ASSERT_TRUE(cluster.resetDatabase());
    const central::SetupResult badRole = setUpSchema(QStringLiteral("x\"; DROP SCHEMA public; --"));
    EXPECT_FALSE(badRole.ok);
    EXPECT_EQ(cluster.value(QStringLiteral("SELECT to_regnamespace('siteplan') IS NULL")),
        QStringLiteral("true"));

    // A monitor's role may not make the schema; what it started is rolled back.
    central::Connection monitor(serviceOptions(pgtest::kSiteAService));
    ASSERT_TRUE(monitor.open()) << monitor.errorText().toStdString();
    // Calls the setup directly on the monitor's connection, so it runs with that login's rights.
    const central::SetupResult byMonitor
        = central::setUp(monitor.database(), central::kDefaultMonitorRole, QDate::currentDate());
    EXPECT_FALSE(byMonitor.ok);
    // The server's own message has to reach the caller, as it names the cause.
    EXPECT_TRUE(byMonitor.message.contains(QStringLiteral("permission denied")))
        << byMonitor.message.toStdString();
    EXPECT_EQ(cluster.value(QStringLiteral("SELECT to_regnamespace('siteplan') IS NULL")),
        QStringLiteral("true"));

    // Nor may a role that could create schemas but does not own this one: its grants
    // would only be warnings, and the setup would seem done.
    ASSERT_TRUE(setUpSchema().ok);
    // With this right the attempt gets past the lack of permission to create schemas, so the
    // refusal must come from the check on ownership. The open connection needs no new login, since
    // PostgreSQL checks rights at each statement.
    ASSERT_EQ(
        cluster.execute(QStringLiteral("GRANT CREATE ON DATABASE siteplan TO site_a")), QString());
    const central::SetupResult notOwner
        = central::setUp(monitor.database(), central::kDefaultMonitorRole, QDate::currentDate());
    EXPECT_FALSE(notOwner.ok);
    EXPECT_TRUE(notOwner.message.contains(QStringLiteral("only the owner of the schema siteplan "
                                                         "(siteplan_admin)")))
        << notOwner.message.toStdString();
}

TEST_F(CentralSchema, MonitorsReadAndInsertButCannotAlter)
{
    ASSERT_TRUE(setUpSchema().ok);
    central::Connection monitor(serviceOptions(pgtest::kSiteAService));
    ASSERT_TRUE(monitor.open()) << monitor.errorText().toStdString();
    // Gives "done" or the SQLSTATE. Each statement runs in a transaction of its own, so a refused
    // one does not spoil those after it.
    const auto sqlState = [&](const QString &sql) {
        QSqlQuery query(monitor.database());
        return query.exec(sql) ? QStringLiteral("done") : query.lastError().nativeErrorCode();
    };

    // What a monitor does.
    EXPECT_EQ(sqlState(QStringLiteral("INSERT INTO siteplan.site (name) VALUES ('A')")),
        QStringLiteral("done"));
    EXPECT_EQ(sqlState(QStringLiteral("INSERT INTO siteplan.location (site_id, name) "
                                      "SELECT id, 'Hall' FROM siteplan.site")),
        QStringLiteral("done"));
    // A month far from the ones made at setup is made on demand, by the owner.
    EXPECT_EQ(sqlState(QStringLiteral("SELECT siteplan.add_month_partitions('2031-05-03 10:00+00', "
                                      "'2031-05-03 10:00+00')")),
        QStringLiteral("done"));
    // The monitor made the call, yet the new table belongs to the administrator: the function runs
    // with its owner's rights, and the login gets no ownership that would let it alter or drop the
    // partition.
    EXPECT_EQ(cluster.value(QStringLiteral(
                  "SELECT tableowner FROM pg_tables WHERE tablename = 'reading_2031_05'")),
        QStringLiteral("siteplan_admin"));
    // Needs the partition made just above, since a row must fall into an existing partition's
    // range.
    EXPECT_EQ(sqlState(QStringLiteral("INSERT INTO siteplan.reading (location_id, reading_id, "
                                      "taken_at, kind) SELECT id, 1, '2031-05-03 10:00+00', 2 "
                                      "FROM siteplan.location")),
        QStringLiteral("done"));
    EXPECT_EQ(
        sqlState(QStringLiteral("SELECT count(*) FROM siteplan.reading")), QStringLiteral("done"));
    // An absurd range is refused, not a thousand years of tables made.
    EXPECT_EQ(sqlState(QStringLiteral("SELECT siteplan.add_month_partitions('1980-01-01+00', "
                                      "'2190-01-01+00')")),
        QStringLiteral("22003"));

    // What it may not do: SQLSTATE 42501, insufficient privilege.
    const char *refused[] = {
        "ALTER TABLE siteplan.reading ADD COLUMN x integer",
        "CREATE TABLE siteplan.mine (x integer)",
        "DROP TABLE siteplan.unit_sample",
        "UPDATE siteplan.reading SET kind = 3",
        "DELETE FROM siteplan.reading",
        "TRUNCATE siteplan.zone_hour",
        "INSERT INTO siteplan.schema_version VALUES (2)",
        "CREATE INDEX mine ON siteplan.reading (kind)",
        "ALTER FUNCTION siteplan.add_month_partitions(timestamptz, timestamptz) SECURITY INVOKER",
        "DROP TABLE siteplan.reading_2031_05",
    };
    for (const char *sql : refused)
        EXPECT_EQ(sqlState(QLatin1String(sql)), QStringLiteral("42501")) << sql;
    // The one reading inserted above has survived the refused UPDATE, DELETE and DROP.
    EXPECT_EQ(cluster.value(QStringLiteral("SELECT count(*) FROM siteplan.reading")),
        QStringLiteral("1"));
}

TEST_F(CentralSchema, AnHourSentAgainKeepsTheNewestCopy)
{
    ASSERT_TRUE(setUpSchema().ok);
    central::Connection monitor(serviceOptions(pgtest::kSiteAService));
    ASSERT_TRUE(monitor.open()) << monitor.errorText().toStdString();
    QSqlQuery query(monitor.database());
    ASSERT_TRUE(query.exec(QStringLiteral("INSERT INTO siteplan.site (name) VALUES ('A')")));
    ASSERT_TRUE(query.exec(QStringLiteral("INSERT INTO siteplan.location (site_id, name) "
                                          "SELECT id, 'Hall' FROM siteplan.site")));
    // The second copy has more readings than the first and must replace it; the third is identical
    // and must change nothing. ON CONFLICT DO NOTHING alone would have kept the 3, so the
    // replacing is done in the database and not by the statement sent.
    for (const int readings : { 3, 5, 5 }) {
        ASSERT_TRUE(query.exec(QStringLiteral("INSERT INTO siteplan.hour_reading (location_id, "
                                              "start_at, last_at, readings, minutes_kept) "
                                              "SELECT id, date_trunc('hour', now()), now(), %1, 1 "
                                              "FROM siteplan.location ON CONFLICT DO NOTHING")
                                   .arg(readings)))
            << query.lastError().text().toStdString();
    }
    // One row with 5 readings: the count shows that no copy was added beside another, the maximum
    // which one remained.
    EXPECT_EQ(cluster.value(QStringLiteral("SELECT count(*) || ' ' || max(readings) FROM "
                                           "siteplan.hour_reading")),
        QStringLiteral("1 5"));
}

// Every monitor reads every site, but a login inserts only the rows of the sites it
// registered; the owner moves a site to another login.
TEST_F(CentralSchema, EachLoginInsertsOnlyItsOwnSitesRows)
{
    ASSERT_TRUE(setUpSchema().ok);
    central::Connection siteA(serviceOptions(pgtest::kSiteAService));
    central::Connection siteB(serviceOptions(pgtest::kSiteBService));
    ASSERT_TRUE(siteA.open()) << siteA.errorText().toStdString();
    ASSERT_TRUE(siteB.open()) << siteB.errorText().toStdString();
    // As in the test above, but for either login and with bound values, so the same statement can
    // be aimed at different sites.
    const auto sqlState
        = [](central::Connection &login, const QString &sql, const QVariantList &values = {}) {
              QSqlQuery query(login.database());
              if (!query.prepare(sql))
                  return query.lastError().nativeErrorCode();
              for (const QVariant &value : values)
                  query.addBindValue(value);
              return query.exec() ? QStringLiteral("done") : query.lastError().nativeErrorCode();
          };
    // The first value of `sql` on `login`'s connection, as text ("error: ..." if none).
    const auto value
        = [](central::Connection &login, const QString &sql, const QVariantList &values = {}) {
              QSqlQuery query(login.database());
              if (!query.prepare(sql))
                  return QStringLiteral("error: ") + query.lastError().text();
              for (const QVariant &v : values)
                  query.addBindValue(v);
              if (!query.exec() || !query.next())
                  return QStringLiteral("error: ") + query.lastError().text();
              return query.value(0).toString();
          };
    // Each login registers its site with a location, a zone and the current hour.
    struct Site
    {
        central::Connection *login;
        QString name;
        int id = 0;
        int location = 0;
        qint64 zone = 0;
    };
    Site a { &siteA, QStringLiteral("A") };
    Site b { &siteB, QStringLiteral("B") };
    for (Site *site : { &a, &b }) {
        SCOPED_TRACE(site->name.toStdString());
        central::Connection &login = *site->login;
        // The insert names no login, yet the checks below treat the row as belonging to the one
        // that made it.
        site->id = value(login,
            QStringLiteral("INSERT INTO siteplan.site (name) VALUES (?) RETURNING id"),
            { site->name })
                       .toInt();
        site->location = value(login,
            QStringLiteral(
                "INSERT INTO siteplan.location (site_id, name) VALUES (?, 'Hall') RETURNING id"),
            { site->id })
                             .toInt();
        site->zone = value(login,
            QStringLiteral("INSERT INTO siteplan.zone_info (location_id, zone_id, name, ctype) "
                           "VALUES (?, 1, 'Inside', 'N') RETURNING ref"),
            { site->location })
                         .toLongLong();
        // The value helper returns text beginning with "error" on failure, which converts to 0, so
        // a failed insert stops the test here.
        ASSERT_GT(site->id, 0);
        ASSERT_GT(site->location, 0);
        ASSERT_GT(site->zone, 0);
        ASSERT_EQ(sqlState(login,
                      QStringLiteral("INSERT INTO siteplan.hour_reading (location_id, start_at, "
                                     "last_at, readings, minutes_kept) VALUES (?, "
                                     "date_trunc('hour', now()), now(), 1, 1)"),
                      { site->location }),
            QStringLiteral("done"));
    }
    // What B holds: its locations, zone definitions, hours (with their readings) and the
    // rows of each table keyed by its location; read by A, as every monitor may.
    QString tablesOfB = QStringLiteral(
        "SELECT (SELECT count(*) FROM siteplan.location WHERE site_id = ?) || ' ' || "
        "(SELECT count(*) FROM siteplan.zone_definition WHERE zone_ref = ?) || ' ' || "
        "(SELECT count(*) + sum(readings) FROM siteplan.hour_reading WHERE location_id = ?)");
    // The values are bound by position, so their order must follow the placeholders; the loop adds
    // one of each together.
    QVariantList keysOfB { b.id, b.zone, b.location };
    for (const char *table : { "unit_info", "zone_info", "state_change", "reading", "unit_sample",
             "zone_sample", "unit_hour", "zone_hour" }) {
        tablesOfB += QStringLiteral(" || ' ' || (SELECT count(*) FROM siteplan.%1 WHERE "
                                    "location_id = ?)")
                         .arg(QLatin1String(table));
        keysOfB << b.location;
    }
    const QString bBefore = value(siteA, tablesOfB, keysOfB);
    // One location, no zone definition, 2 for the hour, then the eight tables of the loop, where
    // only zone_info has a row.
    ASSERT_EQ(bBefore, QStringLiteral("1 0 2 0 1 0 0 0 0 0 0"));

    // Each insert a site's login makes, aimed at its own site and at the other's.
    enum class Key
    {
        Site,
        Location,
        Zone,
    };
    struct Case
    {
        Key key;
        const char *sql;
    };
    const Case cases[] = {
        { Key::Site, "INSERT INTO siteplan.location (site_id, name) VALUES (?, 'Yard')" },
        { Key::Location,
            "INSERT INTO siteplan.unit_info (location_id, unit_id, name, bus, address, "
            "sensor_type, channel_a, channel_b, cor1, cor2) VALUES (?, 9, 'Door', 1, 9, 1, 1, 2, "
            "0, 0)" },
        { Key::Location,
            "INSERT INTO siteplan.zone_info (location_id, zone_id, name, ctype) VALUES (?, 9, "
            "'Yard', 'N')" },
        { Key::Zone,
            "INSERT INTO siteplan.zone_definition (zone_ref, members, first_at) VALUES (?, "
            "'+9A', now())" },
        { Key::Location,
            "INSERT INTO siteplan.state_change (location_id, changed_at, local_id, zone_id, "
            "zone_name, from_state, to_state) VALUES (?, now(), 1, 9, 'Yard', 0, 1)" },
        { Key::Location,
            "INSERT INTO siteplan.reading (location_id, reading_id, taken_at, kind) VALUES (?, 2, "
            "now(), 2)" },
        { Key::Location,
            "INSERT INTO siteplan.unit_sample (location_id, taken_at, reading_id, unit_ref, "
            "counter1, counter2, counter3, counter4, tx, rx, stale) VALUES (?, now(), 2, 1, 0, 0, "
            "0, 0, 0, 0, 0)" },
        { Key::Location,
            "INSERT INTO siteplan.zone_sample (location_id, taken_at, reading_id, zone_ref, "
            "total) VALUES (?, now(), 2, 1, 5)" },
        // An hour that is there already: the owner's trigger would replace it.
        { Key::Location,
            "INSERT INTO siteplan.hour_reading (location_id, start_at, last_at, readings, "
            "minutes_kept) VALUES (?, date_trunc('hour', now()), now(), 9, 1) ON CONFLICT DO "
            "NOTHING" },
        { Key::Location,
            "INSERT INTO siteplan.unit_hour (location_id, start_at, unit_id, unit_ref, last_at, "
            "counter1, counter2, counter3, counter4, tx, rx, stale) VALUES (?, date_trunc('hour', "
            "now()), 9, 1, now(), 0, 0, 0, 0, 0, 0, 0)" },
        { Key::Location,
            "INSERT INTO siteplan.zone_hour (location_id, start_at, zone_id, zone_ref, last_at, "
            "total) VALUES (?, date_trunc('hour', now()), 9, 1, now(), 7)" },
    };
    // QVariant is named as the return type because the ids are of different integer types. Without
    // a default label, a compiler can warn when a new key is not handled.
    const auto key = [](const Site &site, Key which) -> QVariant {
        switch (which) {
        case Key::Site:
            return site.id;
        case Key::Location:
            return site.location;
        case Key::Zone:
            break;
        }
        return site.zone;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        // The statement must first succeed for the login's own site. That shows it to be valid, so
        // the refusal that follows can only be due to the other site's key.
        EXPECT_EQ(sqlState(siteA, QLatin1String(c.sql), { key(a, c.key) }), QStringLiteral("done"));
        EXPECT_EQ(
            sqlState(siteA, QLatin1String(c.sql), { key(b, c.key) }), QStringLiteral("42501"));
    }
    // A's own hour was replaced, from 1 reading to 9, so the replacing works where it is allowed.
    EXPECT_EQ(
        value(siteA,
            QStringLiteral("SELECT readings FROM siteplan.hour_reading WHERE location_id = ?"),
            { a.location }),
        QStringLiteral("9"));
    // B's hour must still count 1 reading: the attempt on it with 9 may neither add a row nor
    // replace the one there.
    EXPECT_EQ(value(siteA, tablesOfB, keysOfB), bBefore);

    // A site row only in the login's own name.
    const QString newSite
        = QStringLiteral("INSERT INTO siteplan.site (name, login_role) VALUES (?, ?)");
    // Refused first and accepted second with the same name, so the refusal is not caused by a
    // duplicate.
    EXPECT_EQ(sqlState(siteA, newSite, { QStringLiteral("C"), QStringLiteral("site_b") }),
        QStringLiteral("42501"));
    EXPECT_EQ(sqlState(siteA, newSite, { QStringLiteral("C"), QStringLiteral("site_a") }),
        QStringLiteral("done"));
    // Nor does it take another's site over.
    EXPECT_EQ(sqlState(siteA, QStringLiteral("UPDATE siteplan.site SET login_role = session_user")),
        QStringLiteral("42501"));

    // Reading stays open across sites.
    EXPECT_EQ(value(siteB, QStringLiteral("SELECT count(*) FROM siteplan.hour_reading")),
        QStringLiteral("2"));

    // The owner moves B to A's login: A may then write B's rows, B no longer.
    central::Connection admin(serviceOptions(pgtest::kAdminService));
    ASSERT_TRUE(admin.open()) << admin.errorText().toStdString();
    // Only the site row changes, and B's location keeps its id, so the right to insert must be
    // worked out from the site each time.
    ASSERT_EQ(
        sqlState(admin, QStringLiteral("UPDATE siteplan.site SET login_role = ? WHERE id = ?"),
            { QStringLiteral("site_a"), b.id }),
        QStringLiteral("done"));
    const QString reading = QStringLiteral("INSERT INTO siteplan.reading (location_id, "
                                           "reading_id, taken_at, kind) VALUES (?, ?, now(), 2)");
    // Both logins use the connections opened before the move, so the change takes effect without a
    // new login. The ids 7 and 8 differ, so the second insert cannot fail as a duplicate of the
    // first.
    EXPECT_EQ(sqlState(siteA, reading, { b.location, 7 }), QStringLiteral("done"));
    EXPECT_EQ(sqlState(siteB, reading, { b.location, 8 }), QStringLiteral("42501"));
}

} // namespace
