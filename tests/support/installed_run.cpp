/*
 * Prepares what a test needs to run an installed program, and ends the processes afterwards. A
 * test starts logger-sim first, because the port it reports has to go into the UnitConfig.ini
 * written for the location. The unit table and the expected start-up frames belong together:
 * changing buses or addresses in one means changing the other. Helpers that fail record a
 * non-fatal gtest failure and return false or 0, so the test runs on unless the caller checks the
 * result.
 */
#include "support/installed_run.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace installed_run {

// The process is held by reference, so it has to be declared before this guard and outlive it.
Ended::~Ended()
{
    if (process.state() == QProcess::NotRunning)
        return;
    // A program may ignore terminate(), so kill() follows after three seconds; the second wait
    // lets the process end before its QProcess is destroyed.
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

namespace {

bool writeLines(const QString &path, const QStringList &lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return false;
    }
    for (const QString &line : lines)
        file.write(line.toLatin1() + "\r\n");
    return true;
}

} // namespace

bool writeSmokeLocation(const QString &programFolder, quint16 port)
{
    const QDir folder(programFolder);
    if (!writeLines(folder.filePath(QStringLiteral("locations.ini")),
            { QStringLiteral("[VXQsiteplan locationconfiguration]"), QString(),
                QStringLiteral("Smoke") }))
        return false;
    if (!folder.mkpath(QStringLiteral("Smoke"))) {
        ADD_FAILURE() << "cannot create the location folder in " << programFolder.toStdString();
        return false;
    }
    QStringList units { QStringLiteral("[VXQsiteplan Configuration]"), QString(),
        QStringLiteral("LocationName=Smoke"), QStringLiteral("IPaddress=127.0.0.1"),
        QStringLiteral("PortNumber=%1").arg(port), QString() };
    // The highest address on a bus sets the span asked for, not the number of units: bus 1 holds 3
    // and 1, so three addresses of width 14, 42 or 0x2A; bus 2 holds only address 2, yet spans
    // two, 28 or 0x1C.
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
    if (!writeLines(folder.filePath(QStringLiteral("Smoke/UnitConfig.ini")), units))
        return false;
    QImage plan(240, 160, QImage::Format_RGB32);
    plan.fill(Qt::white);
    if (!plan.save(folder.filePath(QStringLiteral("Smoke/siteplan.jpg")), "JPG")) {
        ADD_FAILURE() << "cannot write the site plan";
        return false;
    }
    return true;
}

QStringList smokeStartUpFrames()
{
    return { QStringLiteral("FF FF 46 00 00 00 00 00 00 00 34"),
        QStringLiteral("FF FF 03 00 00 2A 60 00 60 00 5B"),
        QStringLiteral("FF FF 03 00 00 1C 64 00 64 00 6D") };
}

quint16 startLoggerSim(QProcess &sim, const QString &program, const QStringList &arguments)
{
    sim.start(program, QStringList { QStringLiteral("--port"), QStringLiteral("0") } + arguments);
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000)) {
        ADD_FAILURE() << "logger-sim did not start: " << program.toStdString();
        return 0;
    }
    const QString line = QString::fromLatin1(sim.readLine()).trimmed();
    const auto listening
        = QRegularExpression(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)$")).match(line);
    if (!listening.hasMatch()) {
        ADD_FAILURE() << "logger-sim said: " << line.toStdString();
        return 0;
    }
    bool number = false;
    const uint port = listening.captured(1).toUInt(&number);
    // Checked before narrowing: as a quint16, 65536 would become 0 and 65537 would become 1.
    if (!number || port == 0 || port > 65535) {
        ADD_FAILURE() << "logger-sim named no port: " << line.toStdString();
        return 0;
    }
    return quint16(port);
}

} // namespace installed_run
