#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "support/test_support.h"

// Installs the build into a temporary prefix, writes one location into the installed
// program folder, starts logger-sim with frame logging and then the installed program
// itself, and reads from the simulator's log what the program asked for at start-up.

namespace {

void writeLines(const QString &path, const QStringList &lines)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    for (const QString &line : lines)
        file.write(line.toLatin1() + "\r\n");
}

QStringList loggedFrames(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Ends a started process when the test leaves, whatever way it leaves.
struct Ended
{
    QProcess &process;
    ~Ended()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
};

TEST(InstalledProgram, AsksForTheFirmwareAndReadsBothBusesAtStartUp)
{
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());

    QProcess install;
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
    EXPECT_TRUE(
        QFileInfo::exists(prefix.filePath(QStringLiteral("share/applications/siteplan.desktop"))));

    const QString log = prefix.filePath(QStringLiteral("frames.log"));
    QProcess sim;
    const Ended simEnded { sim };
    sim.start(folder + QStringLiteral("/logger-sim"),
        { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--log"), log });
    ASSERT_TRUE(sim.waitForStarted(5000));
    ASSERT_TRUE(sim.waitForReadyRead(5000));
    const QString line = QString::fromLatin1(sim.readLine()).trimmed();
    const auto listening
        = QRegularExpression(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)$")).match(line);
    ASSERT_TRUE(listening.hasMatch()) << line.toStdString();

    // One location: units up to bus address 2 on Highway 1 and up to 1 on Highway 2.
    writeLines(folder + QStringLiteral("/locations.ini"),
        { QStringLiteral("[VXQsiteplan locationconfiguration]"), QString(),
            QStringLiteral("Smoke") });
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("Smoke")));
    QStringList units { QStringLiteral("[VXQsiteplan Configuration]"), QString(),
        QStringLiteral("LocationName=Smoke"), QStringLiteral("IPaddress=127.0.0.1"),
        QStringLiteral("PortNumber=") + listening.captured(1), QString() };
    const struct
    {
        int id, highway, address;
    } table[] = { { 1, 1, 3 }, { 2, 2, 2 }, { 3, 1, 1 } };
    for (const auto &unit : table)
        units << QStringLiteral("[Location]") << QStringLiteral("ID=%1").arg(unit.id)
              << QStringLiteral("Name=Unit %1").arg(unit.id)
              << QStringLiteral("Highway=%1").arg(unit.highway)
              << QStringLiteral("Address=%1").arg(unit.address) << QStringLiteral("SensorType=0")
              << QStringLiteral("ChannelA=1") << QStringLiteral("ChannelB=2")
              << QStringLiteral("Xpos=600") << QStringLiteral("Ypos=%1").arg(600 * unit.id)
              << QStringLiteral("Cor1=100") << QStringLiteral("Cor2=100") << QString();
    writeLines(folder + QStringLiteral("/Smoke/UnitConfig.ini"), units);
    QImage plan(240, 160, QImage::Format_RGB32);
    plan.fill(Qt::white);
    ASSERT_TRUE(plan.save(folder + QStringLiteral("/Smoke/siteplan.jpg"), "JPG"));

    QProcess monitor;
    const Ended monitorEnded { monitor };
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    monitor.setProcessEnvironment(environment);
    monitor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    monitor.start(program, {});
    ASSERT_TRUE(monitor.waitForStarted(5000));

    const QDeadlineTimer deadline(10000);
    while (loggedFrames(log).size() < 3 && !deadline.hasExpired()
        && monitor.state() == QProcess::Running)
        QThread::msleep(50);

    // Firmware first (record width 14 for the simulator's 1.08), then bus 1 from 0x6000
    // for three addresses (to 0x602A), then bus 2 from 0x6400 for two (to 0x641C).
    EXPECT_EQ(loggedFrames(log).join(QLatin1Char('\n')),
        QStringLiteral("FF FF 46 00 00 00 00 00 00 00 34\n"
                       "FF FF 03 00 00 2A 60 00 60 00 5B\n"
                       "FF FF 03 00 00 1C 64 00 64 00 6D"));
    EXPECT_EQ(monitor.state(), QProcess::Running) << "the program ended by itself";
}

} // namespace
