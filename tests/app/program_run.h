#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Runs the program built here as it is started from a shell.
namespace apptest {

struct Outcome
{
    int status = -1;
    QString out;
    QString err;
    QByteArray outBytes; // standard output as written
};

// Runs the program without a display (no DISPLAY, no platform chosen unless
// `platform` names one), so that a start which needs none is seen to need none.
// `folderVariable` null leaves SITEPLAN_FOLDER unset.
inline Outcome run(const QStringList &arguments, const char *folderVariable = nullptr,
    const QString &workingFolder = QString(), const char *platform = nullptr)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "SITEPLAN_FOLDER" })
        environment.remove(QLatin1String(name));
    if (folderVariable)
        environment.insert(QStringLiteral("SITEPLAN_FOLDER"), QLatin1String(folderVariable));
    // A desktop session has a runtime folder; without one Qt's platform plugins
    // print a notice of their own.
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (platform) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QLatin1String(platform));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    }
    QProcess program;
    program.setProcessEnvironment(environment);
    if (!workingFolder.isEmpty())
        program.setWorkingDirectory(workingFolder);
    program.start(QStringLiteral(SITEPLAN_PROGRAM), arguments);
    if (!program.waitForFinished(20000) || program.exitStatus() != QProcess::NormalExit)
        return {};
    const QByteArray out = program.readAllStandardOutput();
    return { program.exitCode(), QString::fromLocal8Bit(out),
        QString::fromLocal8Bit(program.readAllStandardError()), out };
}

} // namespace apptest
