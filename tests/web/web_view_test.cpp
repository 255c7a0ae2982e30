// The web view beside the window: why it does not run is one line in the window's
// status bar, and the monitor goes on without it. The web view's code is linked in here
// as the static plugin the program would otherwise load from its module.
#include "app/web_link.h"
#include "main_window/frm_siteplan.h"
#include "support/recording_messages.h"
#include "support/test_support.h"
#include "web/served_address.h"
#include "web/site_text.h"

#include <QTemporaryDir>
#include <QtPlugin>
#include <gtest/gtest.h>

Q_IMPORT_PLUGIN(WebViewPlugin)

namespace {

class WebViewStatus : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    Model model;
    RecordingMessages messages;
    FrmSiteplan window { model, dir.path(), nullptr, &messages };
};

TEST_F(WebViewStatus, SaysWhyASiteAddressWithoutTokenIsNotServed)
{
    const web::WebSettings settings = web::readWebSettings(
        "[Web]\nPort=8080\nAddress=0.0.0.0\nToken=only-fifteen-ch\n", std::nullopt);
    const WebLink view(window, model, settings, dir.path());
    EXPECT_EQ(view.servedPort(), 0);
    EXPECT_TRUE(window.webStatusText().contains(QStringLiteral("needs a Token of at least 16")))
        << window.webStatusText().toStdString();
    EXPECT_FALSE(window.webStatusText().contains(QStringLiteral("only-fifteen")));
    EXPECT_TRUE(messages.all.isEmpty()) << "a status line, not a message box";
}

TEST_F(WebViewStatus, SaysWhenThePortIsTakenAndGoesOn)
{
    web::WebSettings settings;
    settings.enabled = true;
    const WebLink first(window, model, settings, dir.path());
    ASSERT_NE(first.servedPort(), 0);
    EXPECT_TRUE(window.webStatusText().isEmpty());

    settings.port = first.servedPort();
    const WebLink second(window, model, settings, dir.path());
    EXPECT_EQ(second.servedPort(), 0);
    const QString line = window.webStatusText();
    EXPECT_TRUE(line.startsWith(
        QStringLiteral("Web view not started: 127.0.0.1 port %1: ").arg(settings.port)))
        << line.toStdString();
    EXPECT_FALSE(line.contains(QLatin1Char('\n')));
}

TEST_F(WebViewStatus, ReadsTheSettingsFileOfTheProgramFolder)
{
    QFile file(dir.filePath(QStringLiteral("siteplan-history.ini")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[History]\r\nMinuteDays=30\r\n[Web]\r\nPort=8181\r\nAddress=10.1.2.3\r\nToken="
               "abcdefghijklmnop\r\n");
    file.close();
    const web::WebSettings settings = webSettingsOf(dir.path(), std::nullopt);
    EXPECT_TRUE(settings.enabled);
    EXPECT_EQ(settings.port, 8181);
    EXPECT_EQ(web::servedAddress(settings).address, QHostAddress(QStringLiteral("10.1.2.3")));
    EXPECT_EQ(webSettingsOf(dir.path(), 9999).port, 9999);
}

// The site's words are read once at start, and a bad file is one line in the status bar
// while the server runs with the built-in words.
TEST_F(WebViewStatus, ReadsTheSitesWordsAndSaysWhenTheyAreBad)
{
    QFile file(dir.filePath(QStringLiteral("siteplan-web-text.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({ "welcome": "Bienvenue" })");
    file.close();
    const web::SiteText good = web::readSiteText(dir.path());
    EXPECT_TRUE(good.json.contains("\"welcome\":\"Bienvenue\"")) << good.json.toStdString();
    EXPECT_TRUE(good.problem.isEmpty());

    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("{ \"welcome\": ");
    file.close();
    const WebLink view(window, model, webSettingsOf(dir.path(), 0), dir.path());
    ASSERT_NE(view.servedPort(), 0);
    EXPECT_TRUE(
        window.webStatusText().startsWith(QStringLiteral("siteplan-web-text.json: not JSON")))
        << window.webStatusText().toStdString();
    EXPECT_TRUE(messages.all.isEmpty()) << "a status line, not a message box";
}

} // namespace
