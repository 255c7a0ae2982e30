#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

#include "monitor_run.h"
#include "support/installed_run.h"
#include "support/test_support.h"

// The monitor itself, started as from a shell in a real program folder: the demo's
// folder as scripts/run.sh prepares it, and two monitors on one folder.

namespace {

using apptest::Monitor;
using apptest::readingsIn;
using installed_run::Ended;

const QString kProgram = QStringLiteral(SITEPLAN_PROGRAM);

// Runs `program` with `arguments` to its end; its exit status and both outputs.
struct Ran
{
    int status = -1;
    QString out;
    QString err;
};
Ran runToEnd(const QString &program, const QStringList &arguments, int timeoutMs = 300000)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return { process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
        QString::fromLocal8Bit(process.readAllStandardError()) };
}

TEST(DemoFolder, PreparedAsRunShDoesItOpensTheHistoryWindow)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString folder = work.filePath(QStringLiteral("demo"));
    const Ran prepared = runToEnd(QStringLiteral("bash"),
        { QStringLiteral(SITEPLAN_SOURCE_DIR "/scripts/prepare-demo.sh"),
            // Today's history only: a week takes minutes in the sanitizer build.
            QStringLiteral("--days"), QStringLiteral("0"), QStringLiteral(SITEPLAN_BUILD_DIR),
            folder });
    ASSERT_EQ(prepared.status, 0) << prepared.out.toStdString() << prepared.err.toStdString();
    for (const char *name :
        { "siteplan", "siteplan-history-window.so", "siteplan-web-view.so", "Siteplantmp.jpg",
            "locations.ini", "Exhibition Hall/history.sqlite", "Depot North/history.sqlite" })
        EXPECT_TRUE(QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(name))) << name;

    Monitor monitor(folder + QStringLiteral("/siteplan"), {}, QStringLiteral("show-history"));
    EXPECT_EQ(monitor.waitForLine(QStringLiteral("operator: history window")),
        QStringLiteral("operator: history window: History: Exhibition Hall"))
        << monitor.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(monitor.linesStartingWith(QStringLiteral("operator: message box")), QStringList());
}

// Every file below `folder` but the history's, with its size and time of change: what a
// start that writes nothing leaves as it was.
QStringList filesAndTimes(const QString &folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.fileName().startsWith(QStringLiteral("history.sqlite")))
            continue;
        entries << QStringLiteral("%1 %2 %3")
                       .arg(info.filePath(), QString::number(info.size()),
                           QString::number(info.lastModified().toMSecsSinceEpoch()));
    }
    entries.sort();
    return entries;
}

// The frames logger-sim logged so far, one per line.
QStringList framesIn(const QString &log)
{
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST(OneMonitorPerFolder, ASecondStartSaysSoOnceAndWritesNothingAndACrashedOneIsTakenOver)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString folder = work.filePath(QStringLiteral("sites"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString log = work.filePath(QStringLiteral("frames.log"));
    QProcess sim;
    const Ended simEnded { sim };
    const quint16 port = installed_run::startLoggerSim(
        sim, QStringLiteral(SITEPLAN_LOGGER_SIM), { QStringLiteral("--log"), log });
    ASSERT_NE(port, 0);
    ASSERT_TRUE(installed_run::writeSmokeLocation(folder, port));
    const QString location = folder + QStringLiteral("/Smoke");
    const QString lock = folder + QStringLiteral("/siteplan.lock");
    const QStringList arguments { QStringLiteral("--folder"), folder };

    auto first = std::make_unique<Monitor>(kProgram, arguments);
    ASSERT_FALSE(first->waitForLine(QStringLiteral("operator: main window")).isEmpty())
        << first->lines.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(QFileInfo::exists(lock));
    // The first start's reading: the one query at start-up.
    const QDeadlineTimer recorded(30000);
    while (readingsIn(location) < 1 && !recorded.hasExpired())
        first->process.waitForReadyRead(100);
    ASSERT_EQ(readingsIn(location), 1);
    ASSERT_EQ(framesIn(log), installed_run::smokeStartUpFrames());

    // A monitor runs for months: an old lock of a running one still counts.
    {
        QFile old(lock);
        ASSERT_TRUE(old.open(QIODevice::ReadWrite));
        ASSERT_TRUE(old.setFileTime(
            QDateTime::currentDateTime().addSecs(-7200), QFileDevice::FileModificationTime));
    }
    const QStringList before = filesAndTimes(folder);
    {
        Monitor second(kProgram, arguments);
        EXPECT_EQ(second.waitForEnd(), 1);
        const QString expected
            = QStringLiteral("The program folder %1 is already in use by a running Siteplan "
                             "(process %2 on %3). Only one Siteplan at a time can count into "
                             "a folder.")
                  .arg(folder, QString::number(first->process.processId()),
                      QHostInfo::localHostName());
        EXPECT_EQ(second.linesStartingWith(QStringLiteral("operator: message box")),
            QStringList { QStringLiteral("operator: message box: ") + expected })
            << second.lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(second.lines.contains(QStringLiteral("siteplan: ") + expected))
            << second.lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(second.linesStartingWith(QStringLiteral("operator: main window")).isEmpty());
    }
    EXPECT_EQ(filesAndTimes(folder), before) << "the second start wrote nothing";
    EXPECT_EQ(readingsIn(location), 1) << "nor recorded anything";
    EXPECT_EQ(framesIn(log), installed_run::smokeStartUpFrames()) << "nor queried the logger";

    // The command-line export only reads, and runs beside the monitor.
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const Ran exported = runToEnd(kProgram,
        { QStringLiteral("--folder"), folder, QStringLiteral("--export-csv"),
            QStringLiteral("--location"), QStringLiteral("Smoke"), QStringLiteral("--units"),
            QStringLiteral("--totals"), QStringLiteral("--interval"), QStringLiteral("1d"),
            QStringLiteral("--from"), today, QStringLiteral("--to"), today });
    EXPECT_EQ(exported.status, 0) << exported.err.toStdString();
    EXPECT_TRUE(exported.out.startsWith(QStringLiteral("date,Unit 1 A,")))
        << exported.out.toStdString();

    // A monitor that crashed leaves its lock behind; the next start takes it over.
    first->process.kill();
    first->process.waitForFinished(10000);
    first.reset();
    ASSERT_TRUE(QFileInfo::exists(lock));
    Monitor next(kProgram, arguments);
    EXPECT_FALSE(next.waitForLine(QStringLiteral("operator: main window")).isEmpty())
        << next.lines.join(QLatin1Char('\n')).toStdString();
    const QDeadlineTimer queried(30000);
    while (framesIn(log).size() < 6 && !queried.hasExpired())
        next.process.waitForReadyRead(100);
    EXPECT_EQ(
        framesIn(log), installed_run::smokeStartUpFrames() + installed_run::smokeStartUpFrames());
    QFile taken(lock);
    ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
    EXPECT_EQ(taken.readLine().trimmed(), QByteArray::number(next.process.processId()));
}

// Asked by the system to end (a logout or shutdown, `kill`, Ctrl+C, a closed terminal),
// the monitor ends as when its window is closed: status 0, its history closed (the log
// beside the database folded in and removed) and its folder's lock given back.
TEST(EndRequests, TheMonitorEndsAsWhenClosed)
{
    const apptest::SmokeFolder site;
    ASSERT_TRUE(site.ready);
    const QString &folder = site.folder;
    const QString location = folder + QStringLiteral("/Smoke");
    const QString lock = folder + QStringLiteral("/siteplan.lock");
    const QString historyLog = location + QStringLiteral("/history.sqlite-wal");

    for (const int signalNumber : { SIGTERM, SIGINT, SIGHUP }) {
        Monitor monitor(kProgram, { QStringLiteral("--folder"), folder });
        ASSERT_FALSE(monitor.waitForLine(QStringLiteral("operator: main window")).isEmpty())
            << monitor.lines.join(QLatin1Char('\n')).toStdString();
        const int before = std::max(readingsIn(location), 0);
        const QDeadlineTimer recorded(30000);
        while (readingsIn(location) <= before && !recorded.hasExpired())
            monitor.process.waitForReadyRead(100);
        ASSERT_GT(readingsIn(location), before) << signalNumber;
        ASSERT_TRUE(QFileInfo::exists(lock));

        ASSERT_EQ(::kill(pid_t(monitor.process.processId()), signalNumber), 0);
        EXPECT_EQ(monitor.waitForEnd(), 0)
            << signalNumber << monitor.lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(QFileInfo::exists(lock)) << signalNumber;
        EXPECT_FALSE(QFileInfo::exists(historyLog)) << signalNumber;
    }
}

} // namespace
