/*
 * Checks that a program folder can be shared, first by the umask calculation alone and then by
 * real monitors under two user IDs. The long test prepares the folder as root, lets the first
 * user's monitor record one reading and kills it, and inspects the owner, group and mode of the
 * files left behind. Only then does the second user's monitor start on the same folder, against
 * the same simulated logger, and add its reading.
 */
#include "app/shared_folder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "monitor_run.h"
#include "support/installed_run.h"
#include "support/test_support.h"

// Several users of one group sharing a program folder.

namespace {

using apptest::readingsIn;

// A umask bit takes a permission away, so clearing 020 lets the group write new files. That
// happens only if the folder has both S_ISGID and 020 and write is all the umask denies the group:
// 027 becomes 007, while 077 and 066 stay as they are.
TEST(UmaskForFolder, AddsGroupWriteOnlyInASetGroupIdFolderTheGroupMayWrite)
{
    const struct
    {
        const char *name;
        mode_t umask;
        mode_t folder;
        mode_t expected;
    } cases[] = {
        { "shared folder", 022, S_ISGID | 0775, 002 },
        { "shared folder, strict others", 027, S_ISGID | 0770, 007 },
        { "group may already write", 002, S_ISGID | 0775, 002 },
        { "not set-group-ID", 022, 0775, 022 },
        { "group may not write", 022, S_ISGID | 0755, 022 },
        { "umask keeps the group out", 077, S_ISGID | 0770, 077 },
        { "umask keeps the group from reading", 066, S_ISGID | 0775, 066 },
    };
    for (const auto &c : cases)
        EXPECT_EQ(umaskForFolder(c.umask, c.folder), c.expected) << c.name;
}

bool changeOwner(const QString &path, uid_t uid, gid_t gid)
{
    return ::chown(QFile::encodeName(path).constData(), uid, gid) == 0;
}

// Unlike the mode given to mkdir or open, chmod's is not reduced by the umask. Callers set it
// after the owner, since chown may clear the set-group-ID bit.
bool changeMode(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Gives 0 if the path cannot be examined. The value also holds the file type bits, so callers mask
// it with 0777.
mode_t modeOf(const QString &path)
{
    struct stat status = {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode : 0;
}

// As the README tells an administrator: a folder of the group with set-group-ID and
// group write, and the locations copied into it given to the group, writable by it.
// Then one user's monitor records, crashes (leaving its lock and the history's -wal
// and -shm behind), and another user's monitor takes over and records into the same
// history.
TEST(SharedFolder, AnotherUserOfTheGroupRecordsAfterTheFirst)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to run the program as two users";
    // Plain numbers are enough for chown and setpriv, so no such accounts have to exist on the
    // machine.
    constexpr uid_t first = 64101;
    constexpr uid_t second = 64102;
    constexpr gid_t group = 64100;

    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    // QTemporaryDir makes its folder accessible to its owner alone, here root. Without this
    // neither user could reach the folder inside it.
    ASSERT_TRUE(changeMode(work.path(), 0755));
    const QString folder = work.filePath(QStringLiteral("sites"));
    ASSERT_TRUE(QDir().mkdir(folder));
    QProcess sim;
    // Declared after `sim` and so destroyed before it, while the process object it refers to still
    // exists.
    const installed_run::Ended simEnded { sim };
    const quint16 port
        = installed_run::startLoggerSim(sim, QStringLiteral(SITEPLAN_LOGGER_SIM), {});
    ASSERT_NE(port, 0);
    ASSERT_TRUE(installed_run::writeSmokeLocation(folder, port));
    const QString location = folder + QStringLiteral("/Smoke");
    // With set-group-ID on both folders, files created in them later take the folder's group
    // instead of that of the creating process.
    for (const QString &path : { folder, location })
        ASSERT_TRUE(changeOwner(path, 0, group) && changeMode(path, S_ISGID | 0775))
            << path.toStdString();
    // Set-group-ID does not reach files that already exist, so the ones written above as root are
    // handed over one by one.
    for (const QString &name : QDir(location).entryList(QDir::Files))
        ASSERT_TRUE(changeOwner(location + QLatin1Char('/') + name, 0, group)
            && changeMode(location + QLatin1Char('/') + name, 0664));
    ASSERT_TRUE(changeOwner(folder + QStringLiteral("/locations.ini"), 0, group)
        && changeMode(folder + QStringLiteral("/locations.ini"), 0664));

    const QStringList arguments { QStringLiteral("--folder"), folder };
    // A command prefix: setpriv changes the IDs and then runs what follows the "--". Clearing the
    // supplementary groups drops root's, so access to the folder rests on the shared group alone.
    const auto asUser = [](uid_t uid) {
        return QStringList { QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(uid),
            QStringLiteral("--regid=%1").arg(group), QStringLiteral("--clear-groups"),
            QStringLiteral("--") };
    };
    // `count` is the total in the history, not the readings added by this monitor. The last total
    // is returned even after a timeout or an early end of the monitor, so the caller's check shows
    // how far it got.
    const auto waitForReadings = [&](apptest::Monitor &monitor, int count) {
        const QDeadlineTimer deadline(30000);
        while (readingsIn(location) < count && !deadline.hasExpired()
            && monitor.process.state() == QProcess::Running)
            monitor.process.waitForReadyRead(100);
        return readingsIn(location);
    };
    {
        apptest::Monitor monitor(
            QStringLiteral(SITEPLAN_PROGRAM), arguments, QString(), asUser(first), int(first));
        ASSERT_FALSE(monitor.waitForLine(QStringLiteral("operator: main window")).isEmpty())
            << monitor.lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(waitForReadings(monitor, 1), 1);
        // kill() sends SIGKILL, which the program cannot handle, so it has no chance to remove its
        // lock or close the history.
        monitor.process.kill();
        monitor.process.waitForFinished(10000);
    }
    const QString database = location + QStringLiteral("/history.sqlite");
    // The owner shows that the first monitor created these files, not the preparation as root. The
    // second user is not the owner and depends on the group's bits: 0664 lets it write, 0644 would
    // not.
    for (const QString &name : { database, database + QStringLiteral("-wal"),
             database + QStringLiteral("-shm"), folder + QStringLiteral("/siteplan.lock") }) {
        const QFileInfo info(name);
        EXPECT_TRUE(info.exists()) << name.toStdString();
        EXPECT_EQ(info.ownerId(), first) << name.toStdString();
        EXPECT_EQ(info.groupId(), group) << name.toStdString();
        EXPECT_EQ(modeOf(name) & 0777, 0664u) << name.toStdString();
    }

    apptest::Monitor monitor(
        QStringLiteral(SITEPLAN_PROGRAM), arguments, QString(), asUser(second), int(second));
    ASSERT_FALSE(monitor.waitForLine(QStringLiteral("operator: main window")).isEmpty())
        << monitor.lines.join(QLatin1Char('\n')).toStdString();
    // The first user's reading must have survived the kill and one more must follow: 1 + 1 = 2.
    EXPECT_EQ(waitForReadings(monitor, 2), 2)
        << monitor.lines.join(QLatin1Char('\n')).toStdString();
}

} // namespace
