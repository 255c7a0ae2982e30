// The web view's libraries in the real program: linked not at all, loaded only when the
// web view is on.
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include "monitor_run.h"
#include "support/installed_run.h"
#include "support/test_support.h"

namespace {

using apptest::mappedFiles;
using apptest::Monitor;

const QString kProgram = QStringLiteral(SITEPLAN_PROGRAM);

// The libraries only the web view needs, by the start of their file names. `checked`
// off would mark one the program still links for another reason.
struct WebLibrary
{
    const char *name;
    bool checked;
};
constexpr WebLibrary kWebLibraries[] = {
    { "libQt6HttpServer.so", true },
    { "libQt6WebSockets.so", true },
    { "libQt6Network.so", true },
};

// The shared libraries `file` names as NEEDED, as readelf gives them.
QStringList neededLibraries(const QString &file)
{
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), { QStringLiteral("-d"), file });
    if (!readelf.waitForFinished(30000) || readelf.exitCode() != 0)
        return {};
    QStringList needed;
    for (const QByteArray &line : readelf.readAllStandardOutput().split('\n')) {
        if (!line.contains("(NEEDED)"))
            continue;
        const qsizetype open = line.indexOf('[');
        const qsizetype close = line.lastIndexOf(']');
        if (open >= 0 && close > open)
            needed << QString::fromLatin1(line.mid(open + 1, close - open - 1));
    }
    return needed;
}

bool mentions(const QStringList &names, const char *prefix)
{
    return std::any_of(names.cbegin(), names.cend(),
        [prefix](const QString &name) { return name.startsWith(QLatin1String(prefix)); });
}

TEST(WebModule, TheProgramLinksNoneOfTheWebViewsLibraries)
{
    const QStringList needed = neededLibraries(kProgram);
    ASSERT_TRUE(mentions(needed, "libQt6Widgets.so"))
        << "readelf gave " << needed.join(u' ').toStdString();
    for (const WebLibrary &library : kWebLibraries) {
        if (library.checked)
            EXPECT_FALSE(mentions(needed, library.name)) << library.name;
    }
    const QStringList inModule = neededLibraries(
        QFileInfo(kProgram).dir().filePath(QStringLiteral("siteplan-web-view.so")));
    EXPECT_TRUE(mentions(inModule, "libQt6HttpServer.so")) << inModule.join(u' ').toStdString();
}

// A port no one listens on now.
quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// The status line of GET `path` on the loopback's `port`, and the body.
std::pair<QByteArray, QByteArray> get(quint16 port, const QByteArray &path)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(10000))
        return {};
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray reply;
    while (socket.waitForReadyRead(10000))
        reply += socket.readAll();
    reply += socket.readAll();
    const qsizetype endOfLine = reply.indexOf("\r\n");
    const qsizetype body = reply.indexOf("\r\n\r\n");
    return { reply.left(endOfLine), body < 0 ? QByteArray() : reply.mid(body + 4) };
}

// Off, the monitor maps none of the web view's libraries nor its module; with --web-port
// it loads them and serves the status of its location.
TEST(WebModule, LoadedOnlyWhenTheWebViewIsOn)
{
    const apptest::SmokeFolder site;
    ASSERT_TRUE(site.ready);
    const QString &folder = site.folder;

    {
        Monitor off(kProgram, { QStringLiteral("--folder"), folder });
        ASSERT_FALSE(off.waitForLine(QStringLiteral("operator: main window")).isEmpty())
            << off.lines.join(QLatin1Char('\n')).toStdString();
        const QString maps = mappedFiles(off.process.processId());
        ASSERT_TRUE(maps.contains(QStringLiteral("libQt6Widgets.so"))) << "maps not read";
        EXPECT_FALSE(maps.contains(QStringLiteral("siteplan-web-view.so")));
        for (const WebLibrary &library : kWebLibraries) {
            if (library.checked)
                EXPECT_FALSE(maps.contains(QLatin1String(library.name))) << library.name;
        }
    }

    const quint16 webPort = freePort();
    ASSERT_NE(webPort, 0);
    Monitor on(kProgram,
        { QStringLiteral("--folder"), folder, QStringLiteral("--web-port"),
            QString::number(webPort) });
    ASSERT_FALSE(on.waitForLine(QStringLiteral("operator: main window")).isEmpty())
        << on.lines.join(QLatin1Char('\n')).toStdString();
    const QString maps = mappedFiles(on.process.processId());
    EXPECT_TRUE(maps.contains(QStringLiteral("siteplan-web-view.so")));
    EXPECT_TRUE(maps.contains(QStringLiteral("libQt6HttpServer.so")));
    // It serves from its start; the location's name follows the first query, which may
    // still be on its way when the window is shown.
    std::pair<QByteArray, QByteArray> reply = get(webPort, "/api/v1/status");
    const QDeadlineTimer deadline(30000);
    while (reply.first == "HTTP/1.1 200 OK" && !reply.second.contains("\"location\":\"Smoke\"")
        && !deadline.hasExpired()) {
        on.process.waitForFinished(100);
        reply = get(webPort, "/api/v1/status");
    }
    EXPECT_EQ(reply.first, QByteArray("HTTP/1.1 200 OK")) << reply.second.toStdString();
    EXPECT_TRUE(reply.second.contains("\"location\":\"Smoke\"")) << reply.second.toStdString();
    EXPECT_EQ(on.linesStartingWith(QStringLiteral("operator: message box")), QStringList());
}

} // namespace
