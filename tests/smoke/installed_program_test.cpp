/*
 * Tests the program as installed and not as built, with a simulated logger at the other end. Each
 * stage needs the one before: the installation provides both executables, the simulator's port
 * goes into the location, and only then is the program started. The simulator's log is what shows
 * the test which frames were sent.
 */
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "support/installed_run.h"
#include "support/test_support.h"

// Installs the build into a temporary prefix, writes one location into the installed
// program folder, starts logger-sim with frame logging and then the installed program
// itself, and reads from the simulator's log what the program asked for at start-up.

namespace {

using installed_run::Ended;

// A log that cannot be opened counts as no frames, so the caller can start polling before the
// simulator has created it.
QStringList loggedFrames(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST(InstalledProgram, AsksForTheFirmwareAndReadsBothBusesAtStartUp)
{
    // Declared first and therefore destroyed last: the processes run from this folder and write
    // into it, so they have to be gone before it is removed.
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());

    QProcess install;
    // Error output is merged in so that the message of a failed installation contains it.
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(SITEPLAN_CMAKE_COMMAND),
        { QStringLiteral("--install"), QStringLiteral(SITEPLAN_BUILD_DIR),
            QStringLiteral("--prefix"), prefix.path() });
    ASSERT_TRUE(install.waitForFinished(60000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();

    const QString folder = prefix.filePath(QStringLiteral(SITEPLAN_PROGRAM_DIR));
    const QString program = folder + QStringLiteral("/siteplan");
    ASSERT_TRUE(QFileInfo(program).isExecutable());
    ASSERT_TRUE(QFileInfo(folder + QStringLiteral("/logger-sim")).isExecutable());
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Siteplantmp.jpg")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/siteplan-history-window.so")))
        << "the History window's module stands beside the program";
    EXPECT_TRUE(
        QFileInfo::exists(prefix.filePath(QStringLiteral("share/applications/siteplan.desktop"))));

    const QString log = prefix.filePath(QStringLiteral("frames.log"));
    QProcess sim;
    // Declared after the process it refers to, so it is destroyed while that process object still
    // exists; monitorEnded below follows the same order.
    const Ended simEnded { sim };
    const quint16 port = installed_run::startLoggerSim(
        sim, folder + QStringLiteral("/logger-sim"), { QStringLiteral("--log"), log });
    ASSERT_NE(port, 0);
    ASSERT_TRUE(installed_run::writeSmokeLocation(folder, port));

    QProcess monitor;
    const Ended monitorEnded { monitor };
    // The offscreen platform lets the program run without a display, and a SITEPLAN_FOLDER set for
    // whoever runs the tests must not reach it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("SITEPLAN_FOLDER"));
    monitor.setProcessEnvironment(environment);
    monitor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    monitor.start(program, {});
    ASSERT_TRUE(monitor.waitForStarted(5000));

    // The frames arrive at their own pace, so the log is read again every 50 ms until it holds
    // three, for ten seconds at most. The full comparison comes after the wait.
    const QDeadlineTimer deadline(10000);
    while (loggedFrames(log).size() < 3 && !deadline.hasExpired()
        && monitor.state() == QProcess::Running)
        QThread::msleep(50);

    EXPECT_EQ(loggedFrames(log), installed_run::smokeStartUpFrames());
    EXPECT_EQ(monitor.state(), QProcess::Running) << "the program ended by itself";
}

} // namespace
