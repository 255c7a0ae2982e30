/*
 * Runs the program's CSV export against a PostgreSQL server and compares it with the export from
 * the local history. The fixture records one day of gate readings in a temporary program folder,
 * and fillCentre forwards that history to the server. One test expects the same bytes from both
 * sources; the other goes through wrong settings and arguments and expects one line of error and
 * no output. Each test begins on an empty database, and the centre stays without a schema until
 * fillCentre is called.
 */
#include "central/central_schema.h"
#include "central/connection.h"
#include "central/forwarder.h"
#include "history/store.h"
#include "history/writer.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "program_run.h"
#include "support/history_builders.h"
#include "support/postgres_cluster.h"
#include "support/test_support.h"
#include "support/time_zone.h"

// siteplan --export-csv --central as started from a shell, against a throwaway server.

namespace {

using apptest::Outcome;
using apptest::run;

class CentralExportCommand : public ::testing::Test
{
protected:
    // The order counts: the cluster must be in the environment before a program is run, and the
    // location's folder and list must exist before history is written for it. The database is only
    // emptied here, so that a test can also look at a server without a schema.
    void SetUp() override
    {
        ASSERT_TRUE(cluster.ok()) << cluster.error().toStdString();
        cluster.useInThisProcess(); // the program gets this process's environment
        ASSERT_TRUE(cluster.resetDatabase()) << cluster.error().toStdString();
        ASSERT_TRUE(work.isValid());
        ASSERT_TRUE(QDir(work.path()).mkpath(QStringLiteral("Exhibition Hall")));
        QFile list(work.filePath(QStringLiteral("locations.ini")));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write("[VXQsiteplan locationconfiguration]\r\n\r\nExhibition Hall\r\n");
        list.close();
        history::Writer writer({}, history::Settings());
        // Running totals of the day, not steps: 10 in and 2 out by 09:00, 14 and 3 by 09:01.
        // Inside is the difference, 8 and then 11, and ends at 0 with 41 in and 41 out.
        const struct
        {
            int hour, minute;
            std::int32_t in, out;
        } steps[] = { { 9, 0, 10, 2 }, { 9, 1, 14, 3 }, { 10, 30, 40, 21 }, { 23, 59, 41, 41 } };
        for (const auto &s : steps) {
            writer.write(hall(),
                testhistory::gateReading(
                    QDateTime(QDate(2026, 6, 10), QTime(s.hour, s.minute)), s.in, s.out));
            // Checked after every write, so that a failure is reported at the reading that caused
            // it.
            ASSERT_EQ(writer.statusText(), QString());
        }
        // Closed before any program run or forwarder opens the same history.
        writer.close();
        writeCentral("Site=Store 12\nService=" + pgtest::kSiteAService.toUtf8());
    }

    // The test program's one cluster is left as found: other suites begin on an empty
    // database.
    void TearDown() override
    {
        EXPECT_TRUE(cluster.resetDatabase()) << cluster.error().toStdString();
    }

    QString hall() const { return work.filePath(QStringLiteral("Exhibition Hall")); }

    // Writes the whole file anew, so nothing of an earlier [Central] section remains. It returns
    // void because the ASSERT macros leave the function they stand in with a plain return.
    void writeCentral(const QByteArray &section)
    {
        QFile ini(work.filePath(QStringLiteral("siteplan-history.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write("[History]\nMinuteDays=62\n[Central]\n" + section + "\n");
    }

    // The schema, and the location's history sent to the centre by the forwarder as
    // Store 12's.
    void fillCentre()
    {
        // The administrator's service makes the schema, while the forwarder below logs in with the
        // site's own service, the one the exports use too.
        central::Connection admin(QStringLiteral("service=") + pgtest::kAdminService);
        ASSERT_TRUE(admin.open()) << admin.errorText().toStdString();
        const central::SetupResult setUp = central::setUp(
            admin.database(), central::kDefaultMonitorRole, QDate::currentDate());
        ASSERT_TRUE(setUp.ok) << setUp.message.toStdString();
        central::Settings settings;
        settings.configured = true;
        settings.site = QStringLiteral("Store 12");
        settings.service = pgtest::kSiteAService;
        central::Forwarder forwarder(settings);
        // CaughtUp is required because a history sent only in part would make the central export
        // differ from the local one.
        ASSERT_EQ(forwarder.forwardAll(hall()), central::Forwarder::Result::CaughtUp)
            << forwarder.errorText().toStdString();
    }

    // From and to are the same day, so the export covers 10 June alone. The options in `more` come
    // last and choose the source, location and form.
    Outcome exportCsv(const QStringList &more)
    {
        return run(QStringList { QStringLiteral("--folder"), work.path(),
                       QStringLiteral("--export-csv"), QStringLiteral("--from"),
                       QStringLiteral("2026-06-10"), QStringLiteral("--to"),
                       QStringLiteral("2026-06-10") }
            + more);
    }

    // Members are built before SetUp runs, so the readings made there are already in Amsterdam
    // time, which in June is +02:00.
    const ScopedTimeZone zone { "Europe/Amsterdam" };
    // A reference to the cluster all suites share, not one of this fixture's own; hence the reset
    // in TearDown.
    pgtest::Cluster &cluster = pgtest::sharedCluster();
    QTemporaryDir work;
};

TEST_F(CentralExportCommand, WritesTheLocalExportsBytes)
{
    fillCentre();
    // Three forms of the export: the default, totals by quarter of an hour, and units. The last
    // one writes the location in lower case, so it also needs the name to be matched without
    // regard to case in both sources.
    const QStringList options[] = {
        { QStringLiteral("--location"), QStringLiteral("Exhibition Hall") },
        { QStringLiteral("--location"), QStringLiteral("Exhibition Hall"), QStringLiteral("--totals"),
            QStringLiteral("--interval"), QStringLiteral("15m") },
        { QStringLiteral("--location"), QStringLiteral("exhibition hall"), QStringLiteral("--units") },
    };
    for (const QStringList &given : options) {
        SCOPED_TRACE(given.join(u' ').toStdString());
        const Outcome own = exportCsv(given);
        ASSERT_EQ(own.status, 0) << own.err.toStdString();
        // Makes sure there is data to compare: two exports without rows could be equal as well.
        ASSERT_TRUE(own.outBytes.contains("2026-06-10T09:00:00+02:00,"));
        const Outcome centre = exportCsv(QStringList { QStringLiteral("--central") } + given);
        EXPECT_EQ(centre.status, 0) << centre.err.toStdString();
        EXPECT_EQ(centre.outBytes, own.outBytes);
        EXPECT_TRUE(centre.err.isEmpty()) << centre.err.toStdString();
        // Naming the site that [Central] already gives must change nothing.
        const Outcome named = exportCsv(QStringList { QStringLiteral("--central"),
                                            QStringLiteral("--site"), QStringLiteral("Store 12") }
            + given);
        EXPECT_EQ(named.outBytes, own.outBytes);
    }

    // Into a file, and one zone across the sites.
    const QString file = work.filePath(QStringLiteral("all.csv"));
    // No --location here: with --all-sites the zone is looked up by name, and each site gets a
    // column under its own name.
    const Outcome all = exportCsv({ QStringLiteral("--central"), QStringLiteral("--all-sites"),
        QStringLiteral("--zone"), QStringLiteral("Inside"), QStringLiteral("--totals"),
        QStringLiteral("--output"), file });
    EXPECT_EQ(all.status, 0) << all.err.toStdString();
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    EXPECT_TRUE(text.startsWith("time,Store 12\r\n")) << text.toStdString();
    // The row of 10:00 takes in the reading of 10:30: 40 in less 21 out is 19.
    EXPECT_TRUE(text.contains("\r\n2026-06-10T10:00:00+02:00,19\r\n")) << text.toStdString();
}

TEST_F(CentralExportCommand, SaysWhatIsWrongOnOneLine)
{
    // A port nobody listens on: taken and given back.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // Read before close(), since a server that is not listening reports port 0.
    const QByteArray deadPort = QByteArray::number(closed.serverPort());
    closed.close();

    // Hides the fixture's hall() within this test; fillCentre still uses the member.
    const QStringList hall { QStringLiteral("--location"), QStringLiteral("Exhibition Hall") };
    // The order matters: the cases that need a filled centre stand last, because nothing empties
    // the database between cases and "no central schema" must run before the schema exists. Status
    // 2 goes with a missing or refused setting and an unknown site or location, 1 with a server,
    // login or schema that fails and with a zone found nowhere.
    const struct
    {
        const char *name;
        QByteArray central; // the [Central] section, or empty: none
        bool filled;
        QStringList more;
        int status;
        const char *says;
    } cases[] = {
        { "no [Central]", {}, false, hall, 2, "--central needs [Central]" },
        { "password in the connection", "Site=Store 12\nConnection=host=127.0.0.1 password=x",
            false, hall, 2, "must not hold a password" },
        { "server unreachable",
            "Site=Store 12\nConnection=host=127.0.0.1 port=" + deadPort
                + " dbname=siteplan connect_timeout=2",
            false, hall, 1, "server unreachable" },
        { "wrong password", "Site=Store 12\nService=" + pgtest::kWrongPasswordService.toUtf8(),
            false, hall, 1, "login refused" },
        { "no central schema", "Site=Store 12\nService=" + pgtest::kSiteAService.toUtf8(), false,
            hall, 1, "no central schema" },
        { "unknown site", "Site=Store 12\nService=" + pgtest::kSiteAService.toUtf8(), true,
            QStringList { QStringLiteral("--site"), QStringLiteral("Store 99") } + hall, 2,
            "no site \"Store 99\"" },
        { "unknown location", "Site=Store 12\nService=" + pgtest::kSiteAService.toUtf8(), true,
            { QStringLiteral("--location"), QStringLiteral("Cellar") }, 2,
            "no location \"Cellar\" of site \"Store 12\"" },
        { "no such zone anywhere", "Site=Store 12\nService=" + pgtest::kSiteAService.toUtf8(),
            true,
            { QStringLiteral("--all-sites"), QStringLiteral("--zone"), QStringLiteral("Cellar") },
            1, "No zone \"Cellar\" was recorded at any site" },
    };
    bool filled = false;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Filled at the first case that asks for it and kept for the rest, so the schema is set up
        // and the history sent once.
        if (c.filled && !filled) {
            fillCentre();
            filled = true;
        }
        // SetUp has written a [Central] section, so a case without one must remove the file.
        if (c.central.isEmpty())
            QFile::remove(work.filePath(QStringLiteral("siteplan-history.ini")));
        else
            writeCentral(c.central);
        const Outcome outcome = exportCsv(QStringList { QStringLiteral("--central") } + c.more);
        EXPECT_EQ(outcome.status, c.status) << outcome.err.toStdString();
        EXPECT_TRUE(outcome.err.startsWith(QStringLiteral("siteplan: ")));
        EXPECT_TRUE(outcome.err.contains(QString::fromUtf8(c.says))) << outcome.err.toStdString();
        // Exactly one newline: the message is a single line, and it is ended.
        EXPECT_EQ(outcome.err.count(QLatin1Char('\n')), 1) << outcome.err.toStdString();
        // Standard output stays empty, so an error text can never be taken for CSV.
        EXPECT_TRUE(outcome.outBytes.isEmpty());
    }
}

} // namespace
