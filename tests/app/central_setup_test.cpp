/*
 * Runs the program's central setup command against a PostgreSQL server and checks its exit status
 * and messages. The steps build on each other: the first run creates the schema, the second finds
 * it up to date, and the refusals then run against a database that has it. The first run must find
 * a database without the schema, since this test does not reset it beforehand.
 */
#include "program_run.h"
#include "support/postgres_cluster.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The administrator's command, run as the program, against a throwaway server.
TEST(CentralSetupCommand, CreatesUpdatesAndRefuses)
{
    pgtest::Cluster &cluster = pgtest::sharedCluster();
    ASSERT_TRUE(cluster.ok()) << cluster.error().toStdString();
    cluster.useInThisProcess(); // the program gets this process's environment

    const apptest::Outcome created = apptest::run(
        { QStringLiteral("--central-setup"), QStringLiteral("--service"), pgtest::kAdminService });
    EXPECT_EQ(created.status, 0) << created.err.toStdString();
    EXPECT_TRUE(created.out.contains(QStringLiteral("central schema created (version 1)")))
        << created.out.toStdString();
    EXPECT_TRUE(created.err.isEmpty()) << created.err.toStdString();

    // From the program folder's [Central], a second time: nothing to do.
    QTemporaryDir folder;
    // This run gets its service from the settings file instead of the command line, so both ways
    // of naming the server are covered.
    QFile ini(QDir(folder.path()).filePath(QStringLiteral("siteplan-history.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Central]\nSite=Store 1\nService=" + pgtest::kAdminService.toUtf8() + "\n");
    // Closing flushes the text to disk before the program reads it.
    ini.close();
    const apptest::Outcome again = apptest::run(
        { QStringLiteral("--central-setup"), QStringLiteral("--folder"), folder.path() });
    EXPECT_EQ(again.status, 0) << again.err.toStdString();
    EXPECT_TRUE(again.out.contains(QStringLiteral("up to date"))) << again.out.toStdString();

    struct Refusal
    {
        const char *name;
        QStringList arguments;
        int status;
        const char *says;
    };
    // Each case fails at a different step: the first before any login, the next two while
    // connecting. The monitor's role logs in but lacks the rights for setup, and the last case
    // uses the administrator's service, so that only the role name can be at fault.
    const Refusal refusals[] = {
        { "password in the connection",
            { QStringLiteral("--connection"), QStringLiteral("host=127.0.0.1 password=hunter2") },
            2, "must not hold a password" },
        { "wrong password", { QStringLiteral("--service"), pgtest::kWrongPasswordService }, 1,
            "login refused" },
        { "unknown service", { QStringLiteral("--service"), QStringLiteral("nowhere") }, 1,
            "service not found" },
        { "a monitor's role", { QStringLiteral("--service"), pgtest::kSiteAService }, 1,
            "permission denied" },
        { "a role name that is more",
            { QStringLiteral("--service"), pgtest::kAdminService, QStringLiteral("--monitor-role"),
                QStringLiteral("a;b") },
            1, "not a role name" },
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.name);
        const apptest::Outcome outcome
            = apptest::run(QStringList { QStringLiteral("--central-setup") } + r.arguments);
        EXPECT_EQ(outcome.status, r.status) << outcome.err.toStdString();
        EXPECT_TRUE(outcome.err.contains(QLatin1String(r.says))) << outcome.err.toStdString();
        // Checked in every case, though only the first passes this password: the refusal must not
        // repeat it.
        EXPECT_FALSE(outcome.err.contains(QStringLiteral("hunter2")));
        EXPECT_EQ(outcome.err.count(QLatin1Char('\n')), 1) << outcome.err.toStdString();
    }
    // Read from the database itself: after the second run and the refusals the schema is still at
    // version 1, in a single row.
    EXPECT_EQ(cluster.value(QStringLiteral("SELECT version FROM siteplan.schema_version")),
        QStringLiteral("1"));
}

} // namespace
