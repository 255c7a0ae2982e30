#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// What the tests that run an installed program share: one location against a
// logger-sim, the frames it must ask for at start-up, and ending what they started.
namespace installed_run {

// Ends a started process when the test leaves, whatever way it leaves.
struct Ended
{
    QProcess &process;
    ~Ended();
};

// Writes locations.ini naming one location "Smoke", and the location's folder
// with its UnitConfig.ini (logger 127.0.0.1:`port`, three units up to bus address 2
// on Highway 1 and up to 1 on Highway 2) and a plain siteplan.jpg. False and a
// test failure when a file cannot be written.
bool writeSmokeLocation(const QString &programFolder, quint16 port);

// The frames the program sends for that location at start-up, as logger-sim logs
// them: the firmware request (record width 14 for the simulator's 1.08), bus 1
// from 0x6000 for three addresses (to 0x602A), bus 2 from 0x6400 for two (to 0x641C).
QStringList smokeStartUpFrames();

// Starts logger-sim at `program` on a free port with `arguments` added; returns the
// port, or 0 and a test failure.
quint16 startLoggerSim(QProcess &sim, const QString &program, const QStringList &arguments = {});

} // namespace installed_run
