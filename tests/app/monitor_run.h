#pragma once

#include "history/store.h"
#include "support/installed_run.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <unistd.h>

// Starts a monitor (the program with a window) as a shell does, offscreen, with the
// operator's stand-in preloaded (operator/operator.cpp), and reads what it reports.
namespace apptest {

// How many readings the history of `location` holds; -1 when it cannot be read.
inline int readingsIn(const QString &location)
{
    history::Store store;
    if (!store.open(history::sqliteTarget(location), history::Store::Access::ReadOnly))
        return -1;
    QSqlQuery query(store.database());
    return query.exec(QStringLiteral("SELECT count(*) FROM reading")) && query.next()
        ? query.value(0).toInt()
        : -1;
}

// A program folder ("sites" in a fresh temporary folder) holding the smoke location,
// whose logger is a logger-sim of its own. `ready` is false, with a test failure, when
// any of it could not be made.
struct SmokeFolder
{
    SmokeFolder()
    {
        if (!work.isValid() || !QDir().mkpath(folder))
            return;
        port = installed_run::startLoggerSim(sim, QStringLiteral(SITEPLAN_LOGGER_SIM));
        ready = port != 0 && installed_run::writeSmokeLocation(folder, port);
    }

    QTemporaryDir work;
    const QString folder = work.filePath(QStringLiteral("sites"));
    QProcess sim;
    const installed_run::Ended simEnded { sim };
    quint16 port = 0;
    bool ready = false;
};

// The files mapped into process `pid`.
inline QString mappedFiles(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(maps.readAll()) : QString();
}

inline bool chownFolder(const QString &path, int uid)
{
    return ::chown(QFile::encodeName(path).constData(), uid_t(uid), gid_t(-1)) == 0;
}

class Monitor
{
public:
    // `operatorAction` is the stand-in's SITEPLAN_TEST_OPERATOR (empty: only watch).
    // `wrapper` runs the program through another (e.g. setpriv and its options).
    Monitor(const QString &program, const QStringList &arguments,
        const QString &operatorAction = QString(), const QStringList &wrapper = {},
        int runtimeOwner = -1)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "SITEPLAN_FOLDER" })
            environment.remove(QLatin1String(name));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // A desktop session has a runtime folder; without one Qt's platform plugins
        // print a notice of their own. `runtimeOwner` gives it to the program's user.
        QFile::setPermissions(
            runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (runtimeOwner >= 0)
            chownFolder(runtime.path(), runtimeOwner);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(SITEPLAN_TEST_OPERATOR));
        if (!operatorAction.isEmpty())
            environment.insert(QStringLiteral("SITEPLAN_TEST_OPERATOR"), operatorAction);
        process.setProcessEnvironment(environment);
        process.setReadChannel(QProcess::StandardError);
        if (wrapper.isEmpty()) {
            process.start(program, arguments);
        } else {
            process.start(
                wrapper.constFirst(), wrapper.mid(1) + QStringList { program } + arguments);
        }
        process.waitForStarted(10000);
    }

    ~Monitor()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    Monitor(const Monitor &) = delete;
    Monitor &operator=(const Monitor &) = delete;

    // The first line of standard error that starts with `prefix`, waiting for it until
    // the program ends or the time is up; empty when none came.
    QString waitForLine(const QString &prefix, int timeoutMs = 60000)
    {
        const QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            readLines();
            for (const QString &line : lines) {
                if (line.startsWith(prefix))
                    return line;
            }
            if (process.state() == QProcess::NotRunning || deadline.hasExpired())
                return QString();
            process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        }
    }

    // Waits for the program to end by itself; its exit status, or -1.
    int waitForEnd(int timeoutMs = 30000)
    {
        if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit)
            return -1;
        readLines();
        return process.exitCode();
    }

    // Every line of standard error so far that starts with `prefix`.
    QStringList linesStartingWith(const QString &prefix)
    {
        readLines();
        QStringList found;
        for (const QString &line : lines) {
            if (line.startsWith(prefix))
                found << line;
        }
        return found;
    }

    QTemporaryDir runtime;
    QProcess process;
    QStringList lines; // of standard error, so far

private:
    void readLines()
    {
        while (process.canReadLine())
            lines << QString::fromLocal8Bit(process.readLine()).trimmed();
        if (process.state() == QProcess::NotRunning) {
            const QString rest = QString::fromLocal8Bit(process.readAll()).trimmed();
            if (!rest.isEmpty())
                lines << rest.split(QLatin1Char('\n'));
        }
    }
};

} // namespace apptest
