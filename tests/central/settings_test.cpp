/*
 * Checks how the [Central] section of an ini text becomes connection settings, and what a
 * connection made from them reports. The first two tests need no server: they parse a text with
 * settingsFromText and read the outcome from the returned Settings, where a refused text shows as
 * a filled problem. The last test passes connectOptions() to a Connection, opens it against a
 * shared PostgreSQL cluster and compares the Trouble it reports. That cluster has to be set up for
 * this process before the first open().
 */
#include "central/central_settings.h"
#include "central/connection.h"
#include "support/postgres_cluster.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

// One ini text and what must come out of it. configured tells whether the section was found, so it
// is true for the refused texts as well; problem is what tells those apart.
struct SettingsCase
{
    const char *name;
    const char *ini;
    bool configured;
    const char *problem; // a part of it; empty: none
};

TEST(CentralSettings, SectionReadAndRefused)
{
    // The refusals come in groups: something required is left out or given twice, a password in
    // any spelling, a ';', and text that does not parse. The encoded row matters because %77 is
    // "w", so a plain search for "password" in that URI would find nothing.
    const SettingsCase cases[] = {
        { "no section", "[History]\nMinuteDays=10\n", false, "" },
        { "service", "[Central]\nSite=Store 12\nService=siteplan\n", true, "" },
        { "connection",
            "[Central]\nSite=Store 12\nConnection=host=db.example.org dbname=siteplan "
            "user=store12 sslmode=verify-full sslrootcert='/etc/ca dir/ca.crt'\n",
            true, "" },
        { "uri", "[Central]\nSite=S\nConnection=postgresql://store12@db.example.org/siteplan\n",
            true, "" },
        { "no site", "[Central]\nService=siteplan\n", true, "needs Site" },
        { "no connection", "[Central]\nSite=S\n", true, "either Service or Connection" },
        { "both", "[Central]\nSite=S\nService=a\nConnection=host=b\n", true,
            "either Service or Connection" },
        { "password keyword", "[Central]\nSite=S\nConnection=host=b password=hunter2\n", true,
            "must not hold a password" },
        { "password keyword, spaced and upper case",
            "[Central]\nSite=S\nConnection=host=b  PASSWORD = 'x y'\n", true,
            "must not hold a password" },
        { "password in a uri", "[Central]\nSite=S\nConnection=postgresql://u:hunter2@b/db\n", true,
            "must not hold a password" },
        { "password parameter of a uri, encoded",
            "[Central]\nSite=S\nConnection=postgres://b/db?pass%77ord=x\n", true,
            "must not hold a password" },
        { "semicolon", "[Central]\nSite=S\nConnection=host=b;dbname=x\n", true, "';'" },
        { "service with a semicolon", "[Central]\nSite=S\nService=a;password=x\n", true, "';'" },
        { "not a connection string", "[Central]\nSite=S\nConnection=just some words\n", true,
            "not a libpq connection string" },
        { "unclosed quote", "[Central]\nSite=S\nConnection=host='b\n", true, "not a libpq" },
    };
    for (const SettingsCase &c : cases) {
        SCOPED_TRACE(c.name);
        const central::Settings settings = central::settingsFromText(QByteArray(c.ini));
        EXPECT_EQ(settings.configured, c.configured);
        // An empty literal still holds its terminating zero, so reading the first character is
        // valid for each row and tells "no problem expected" from the rest.
        if (*c.problem == 0) {
            EXPECT_TRUE(settings.problem.isEmpty()) << settings.problem.toStdString();
        } else {
            // A fragment is enough, so the wording around it may change. The two unparsable rows
            // rely on this: one expects "not a libpq connection string", the other just "not a
            // libpq".
            EXPECT_TRUE(settings.problem.contains(QLatin1String(c.problem)))
                << settings.problem.toStdString();
            // The refused text is never repeated.
            EXPECT_FALSE(settings.problem.contains(QStringLiteral("hunter2")));
        }
        // Both halves are needed. "no section" has no problem but is not configured, and "no site"
        // is configured but has a problem; neither may be usable.
        EXPECT_EQ(settings.usable(), c.configured && *c.problem == 0);
    }
}

TEST(CentralSettings, ConnectOptionsQuoteTheServiceAndKeepTheConnectionLast)
{
    const central::Settings service
        = central::settingsFromText("[Central]\nSite=S\nService=it's a\\b\n");
    ASSERT_TRUE(service.usable()) << service.problem.toStdString();
    // The value it's a\b comes out as 'it\'s a\\b': the quote and the backslash each gain a
    // backslash, and single quotes hold the spaces together. Semicolons separate the options, so
    // one inside a value would read as the start of another option.
    EXPECT_EQ(service.connectOptions(3),
        QStringLiteral("connect_timeout=3;application_name=siteplan;service='it\\'s a\\\\b'"));

    const central::Settings connection
        = central::settingsFromText("[Central]\nSite=S\nConnection= host=b connect_timeout=30 \n");
    ASSERT_TRUE(connection.usable());
    // Without an argument the timeout is 5. The connection text is trimmed and placed last because
    // libpq lets a later keyword override an earlier one, so here the user's 30 wins over the 5.
    EXPECT_EQ(connection.connectOptions(),
        QStringLiteral("connect_timeout=5;application_name=siteplan;host=b connect_timeout=30"));

    // Another site or another database: another destination.
    const central::Settings other
        = central::settingsFromText("[Central]\nSite=T\nService=it's a\\b\n");
    // Same service, different site: the site is part of the destination.
    EXPECT_NE(service.destination(), other.destination());
    EXPECT_NE(service.destination(), connection.destination());
    // Parsing the same text again gives an equal destination, so it depends on the content and not
    // on the Settings object.
    EXPECT_EQ(service.destination(),
        central::settingsFromText("[Central]\nSite=S\nService=it's a\\b\n").destination());
}

// What a connection that cannot be had tells, against a real server.
TEST(CentralConnection, EachTroubleItsOwnWords)
{
    pgtest::Cluster &cluster = pgtest::sharedCluster();
    ASSERT_TRUE(cluster.ok()) << cluster.error().toStdString();
    // Done before any Connection is opened, because the cases below reach the server through
    // service names.
    cluster.useInThisProcess();
    struct Case
    {
        const char *service;
        central::Trouble trouble;
    };
    const Case cases[] = {
        { "site-a", central::Trouble::None },
        { "wrong-password", central::Trouble::LoginRefused },
        { "no-such-service", central::Trouble::UnknownService },
        { "tls-required", central::Trouble::NoTls },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.service);
        // Filled by hand instead of parsed, with just the fields a usable service setting needs.
        central::Settings settings;
        settings.configured = true;
        settings.site = QStringLiteral("S");
        settings.service = QLatin1String(c.service);
        central::Connection connection(settings.connectOptions());
        // open() returns true for Trouble::None alone. The kind of trouble is checked separately,
        // so a failure for the wrong reason does not pass.
        EXPECT_EQ(connection.open(), c.trouble == central::Trouble::None)
            << connection.errorText().toStdString();
        EXPECT_EQ(connection.trouble(), c.trouble) << connection.errorText().toStdString();
    }

    // A server that is not there.
    central::Connection nowhere(QStringLiteral("host=127.0.0.1;port=1;connect_timeout=2"));
    // Nothing is expected to listen on port 1 of the local machine, and the timeout of 2 bounds
    // the wait if no answer comes.
    EXPECT_FALSE(nowhere.open());
    EXPECT_EQ(nowhere.trouble(), central::Trouble::Unreachable)
        << nowhere.errorText().toStdString();
}

} // namespace
