// The [Web] section of the settings file and --web-port: the program reads whether the web
// view is to be loaded, and the web view whether its address may be served.
#include "web/served_address.h"
#include "web/web_settings.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

// Runs a table of settings texts through the two steps that decide whether the web view is served.
// readWebSettings turns the text and an optional port override into settings, and only if these
// are enabled does servedAddress judge the address and token. Each row states the outcome of both
// steps, so a bad port, which stops at the first, is told apart from a refused address, which
// stops at the second. A separate test checks that a quoted token is kept whole.
struct SettingsCase
{
    // Becomes the test's name in the generator below, so it must be unique and hold only letters,
    // digits or underscores.
    const char *name;
    QByteArray ini;
    std::optional<quint16> portOverride;
    bool loaded; // the program loads the web view
    bool enabled; // and it serves
    // Compared only when the row is served, as is the address; refused rows leave 0 here even if
    // their text names a port.
    quint16 port;
    // The form QHostAddress prints, not the one written in the settings: 127.1 is expected as
    // 127.0.0.1.
    QString address;
    QString problemPart; // empty: no problem
};

class WebSettings : public ::testing::TestWithParam<SettingsCase>
{
};

TEST_P(WebSettings, ReadsPortAddressAndToken)
{
    const SettingsCase &c = GetParam();
    const web::WebSettings settings = web::readWebSettings(c.ini, c.portOverride);
    EXPECT_EQ(settings.enabled, c.loaded);
    const web::ServedAddress served
        = settings.enabled ? web::servedAddress(settings) : web::ServedAddress {};
    // The reason comes from the step that said no: the settings if loading was refused, otherwise
    // the address check.
    const QString problem = settings.enabled ? served.problem : settings.problem;
    EXPECT_EQ(settings.enabled && problem.isEmpty(), c.enabled);
    if (c.enabled) {
        EXPECT_EQ(settings.port, c.port);
        EXPECT_EQ(served.address.toString(), c.address);
    }
    if (c.problemPart.isEmpty()) {
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    } else {
        EXPECT_TRUE(problem.contains(c.problemPart)) << problem.toStdString();
        EXPECT_FALSE(problem.contains(QLatin1Char('\n')));
    }
    // Both tokens in the table that start with this text must stay out of the message, which may
    // be shown to the user.
    EXPECT_FALSE(problem.contains(QStringLiteral("short-token")));
}

// Loopback rows are served without a token, other addresses need one of 16 characters:
// short-token-15c has 15 and is refused, short-token-16ch has 16 and passes. Nine two-byte letters
// make 18 bytes but only 9 characters, so that row is refused too.
INSTANTIATE_TEST_SUITE_P(Cases, WebSettings,
    ::testing::Values(SettingsCase { "NoFile", "", std::nullopt, false, false, 0, {}, {} },
        SettingsCase { "OtherSectionsOnly", "[History]\nMinuteDays=5\n", std::nullopt, false, false,
            0, {}, {} },
        SettingsCase {
            "Port", "[Web]\nPort=8080\n", std::nullopt, true, true, 8080, "127.0.0.1", {} },
        SettingsCase { "PortOfOneRun", "", 9000, true, true, 9000, "127.0.0.1", {} },
        SettingsCase {
            "RunOverridesFile", "[Web]\r\nPort=8080\r\n", 9000, true, true, 9000, "127.0.0.1", {} },
        SettingsCase { "PortZero", "[Web]\nPort=0\n", std::nullopt, false, false, 0, {}, "Port" },
        SettingsCase {
            "PortText", "[Web]\nPort=http\n", std::nullopt, false, false, 0, {}, "Port" },
        SettingsCase { "OtherLoopback", "[Web]\nPort=1\nAddress=::1\n", std::nullopt, true, true, 1,
            "::1", {} },
        SettingsCase { "ShortLoopback", "[Web]\nPort=1\nAddress=127.1\n", std::nullopt, true, true,
            1, "127.0.0.1", {} },
        SettingsCase { "MappedLoopback", "[Web]\nPort=1\nAddress=::ffff:127.0.0.1\n", std::nullopt,
            true, true, 1, "::ffff:127.0.0.1", {} },
        SettingsCase { "NoAddress", "[Web]\nPort=80\nAddress=door\n", std::nullopt, true, false, 0,
            {}, "Address in [Web] of siteplan-history.ini is no IP address" },
        SettingsCase { "SiteWithoutToken", "[Web]\nPort=8080\nAddress=0.0.0.0\n", std::nullopt,
            true, false, 0, {}, "needs a Token of at least 16 characters" },
        SettingsCase { "SiteWithShortToken",
            "[Web]\nPort=8080\nAddress=192.168.1.20\nToken=short-token-15c\n", std::nullopt, true,
            false, 0, {}, "192.168.1.20" },
        // The rule counts characters, not the bytes of their UTF-8.
        SettingsCase { "SiteWithShortTokenOfWideCharacters",
            "[Web]\nPort=8080\nAddress=10.0.0.1\nToken=\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
            "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\n",
            std::nullopt, true, false, 0, {}, "needs a Token" },
        SettingsCase { "SiteWithToken",
            "[Web]\nPort=8080\nAddress=192.168.1.20\nToken=short-token-16ch\n", std::nullopt, true,
            true, 8080, "192.168.1.20", {} }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(WebSettings, KeepsTheTokenAsWritten)
{
    const web::WebSettings settings = web::readWebSettings(
        "[Web]\nPort=8080\nAddress=10.0.0.1\nToken=\"with spaces = and more\"\n", {});
    // The surrounding quotes are dropped, while the spaces and the second equals sign stay part of
    // the token.
    EXPECT_TRUE(settings.enabled);
    EXPECT_EQ(settings.token, QByteArray("with spaces = and more"));
}

} // namespace
