// The [Web] section of the settings file and --web-port.
#include "web/web_settings.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

struct SettingsCase
{
    const char *name;
    QByteArray ini;
    std::optional<quint16> portOverride;
    bool enabled;
    quint16 port;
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
    EXPECT_EQ(settings.enabled, c.enabled);
    if (c.enabled) {
        EXPECT_EQ(settings.port, c.port);
        EXPECT_EQ(settings.address.toString(), c.address);
    }
    if (c.problemPart.isEmpty()) {
        EXPECT_TRUE(settings.problem.isEmpty()) << settings.problem.toStdString();
    } else {
        EXPECT_TRUE(settings.problem.contains(c.problemPart)) << settings.problem.toStdString();
        EXPECT_FALSE(settings.problem.contains(QLatin1Char('\n')));
    }
    EXPECT_FALSE(settings.problem.contains(QStringLiteral("short-token")));
}

INSTANTIATE_TEST_SUITE_P(Cases, WebSettings,
    ::testing::Values(SettingsCase { "NoFile", "", std::nullopt, false, 0, {}, {} },
        SettingsCase {
            "OtherSectionsOnly", "[History]\nMinuteDays=5\n", std::nullopt, false, 0, {}, {} },
        SettingsCase { "Port", "[Web]\nPort=8080\n", std::nullopt, true, 8080, "127.0.0.1", {} },
        SettingsCase { "PortOfOneRun", "", 9000, true, 9000, "127.0.0.1", {} },
        SettingsCase {
            "RunOverridesFile", "[Web]\r\nPort=8080\r\n", 9000, true, 9000, "127.0.0.1", {} },
        SettingsCase { "PortZero", "[Web]\nPort=0\n", std::nullopt, false, 0, {}, "Port" },
        SettingsCase { "PortText", "[Web]\nPort=http\n", std::nullopt, false, 0, {}, "Port" },
        SettingsCase {
            "OtherLoopback", "[Web]\nPort=1\nAddress=::1\n", std::nullopt, true, 1, "::1", {} },
        SettingsCase {
            "NoAddress", "[Web]\nPort=80\nAddress=door\n", std::nullopt, false, 0, {}, "Address" },
        SettingsCase { "SiteWithoutToken", "[Web]\nPort=8080\nAddress=0.0.0.0\n", std::nullopt,
            false, 0, {}, "needs a Token of at least 16 characters" },
        SettingsCase { "SiteWithShortToken",
            "[Web]\nPort=8080\nAddress=192.168.1.20\nToken=short-token-15c\n", std::nullopt, false,
            0, {}, "192.168.1.20" },
        SettingsCase { "SiteWithToken",
            "[Web]\nPort=8080\nAddress=192.168.1.20\nToken=short-token-16ch\n", std::nullopt, true,
            8080, "192.168.1.20", {} }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(WebSettings, KeepsTheTokenAsWritten)
{
    const web::WebSettings settings = web::readWebSettings(
        "[Web]\nPort=8080\nAddress=10.0.0.1\nToken=\"with spaces = and more\"\n", {});
    EXPECT_TRUE(settings.enabled);
    EXPECT_EQ(settings.token, QByteArray("with spaces = and more"));
}

} // namespace
