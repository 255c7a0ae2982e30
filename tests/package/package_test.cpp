/*
 * Tests the built Debian package from outside: its files, control data and binaries are examined
 * with command-line tools, and its programs are run as child processes. The fixture takes the
 * package's path from the build log and unpacks it anew for each test, with temporary folders as
 * the user's home and runtime folder. Commands that end by themselves go through runToEnd, which
 * hands back status and output. The monitor and the simulator keep running, so tests hold them as
 * QProcess objects and watch their output, files or replies against a deadline. Where both run,
 * the simulator starts first, because its port goes into the location the monitor opens.
 */
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHostAddress>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>

#include "support/installed_run.h"
#include "support/test_support.h"

// The package that scripts/package.sh built (the fixture test package.build), as an
// administrator installs it and an operator starts it: unpacked into a temporary
// root, its own siteplan and siteplan-logger-sim run from there.

namespace {

using installed_run::Ended;

// The status stays -1 when a command did not end normally. No program can exit with that value
// here, so a caller's check of the status fails as well.
struct Outcome
{
    int status = -1;
    QString out;
    QString err;
};

Outcome runToEnd(const QString &program, const QStringList &arguments,
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
    int timeoutMs = 60000)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // A program that cannot be started lands here too, since waitForFinished then returns false.
    // After a timeout, the destructor of the local QProcess kills the program that is still
    // running.
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << program.toStdString() << " did not end normally";
        return {};
    }
    return { process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
        QString::fromLocal8Bit(process.readAllStandardError()) };
}

// A file that cannot be opened gives the same empty result as an empty file, so a caller that
// compares two files has to rule out emptiness first.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The package named on the last line of the build's output.
QString builtPackage()
{
    // Skipping empty parts keeps the newline at the end of the log from producing an empty last
    // line. A log that is missing or empty gives an empty name, which SetUp reports.
    const QStringList lines = QString::fromLocal8Bit(contents(QStringLiteral(SITEPLAN_PACKAGE_LOG)))
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.constLast();
}

// Waits, woken by the file system, until `path` exists, `program` has ended or the
// time is up. Every existing folder from `top` down to the path's own is watched,
// so a chain of new folders is followed as it is made.
bool waitForFile(const QString &path, const QString &top, const QProcess &program, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QFileSystemWatcher watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, &QEventLoop::quit);
    QObject::connect(&program, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    while (!QFileInfo::exists(path) && !deadline.hasExpired()
        && program.state() == QProcess::Running) {
        // Climbs from the file's own folder towards `top` and stops there, adding the folders that
        // exist by now. Each wake-up repeats the climb: once .local has appeared it is watched
        // itself, and the creation of share inside it wakes the loop again.
        for (QString dir = QFileInfo(path).absolutePath(); dir.startsWith(top);
             dir = QFileInfo(dir).absolutePath()) {
            if (QFileInfo(dir).isDir() && !watcher.directories().contains(dir))
                watcher.addPath(dir);
            if (dir == top)
                break;
        }
        // The file may have been made before its folder was watched, and then no signal would come
        // for it. Looking again after the watches are set, and before waiting, closes that gap.
        if (QFileInfo::exists(path))
            break;
        // Whichever of the three signals ends the wait, the loop's condition decides what happens
        // next. The timer is restarted with the time that is left, so many wake-ups do not prolong
        // the whole wait.
        limit.start(int(deadline.remainingTime()));
        loop.exec();
    }
    return QFileInfo::exists(path);
}

// Reads frames that logger-sim writes to its standard output (--log /dev/stdout)
// until `count` have come, `monitor` has ended or the time is up.
QStringList framesFrom(QProcess &sim, int count, const QProcess &monitor, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QStringList frames;
    while (frames.size() < count && monitor.state() == QProcess::Running) {
        // Takes the lines already buffered before waiting, because waitForReadyRead reports new
        // data only and would sit out the time with a complete line at hand. All buffered lines
        // are taken, so the result can hold more than `count` frames, and a comparison with the
        // expected list then shows the surplus.
        while (sim.canReadLine())
            frames << QString::fromLatin1(sim.readLine()).trimmed();
        if (frames.size() >= count || !sim.waitForReadyRead(int(deadline.remainingTime())))
            break;
    }
    return frames;
}

class Package : public ::testing::Test
{
protected:
    void SetUp() override
    {
        deb = builtPackage();
        ASSERT_FALSE(deb.isEmpty()) << "no package named in " << SITEPLAN_PACKAGE_LOG;
        ASSERT_TRUE(root.isValid() && home.isValid() && runtime.isValid());
        const Outcome unpacked
            = runToEnd(QStringLiteral("dpkg-deb"), { QStringLiteral("-x"), deb, root.path() });
        ASSERT_EQ(unpacked.status, 0) << unpacked.err.toStdString();
        // The XDG rules ask for a runtime folder that its owner alone can access, mode 0700.
        QFile::setPermissions(
            runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString unpacked(const QString &path) const { return root.path() + path; }

    // An operator's session without a display: HOME at a temporary folder, nothing
    // that would move the program folder elsewhere.
    QProcessEnvironment operatorEnvironment(bool offscreen) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                 "SITEPLAN_FOLDER", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR" })
            environment.remove(QLatin1String(name));
        environment.insert(QStringLiteral("HOME"), home.path());
        // Without `offscreen` neither a display nor a platform plugin is named, so a run that
        // succeeds this way has shown that it needs no display.
        if (offscreen) {
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        }
        return environment;
    }

    void startMonitor(QProcess &monitor, const QStringList &arguments) const
    {
        monitor.setProcessEnvironment(operatorEnvironment(true));
        monitor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        monitor.start(unpacked(QStringLiteral("/usr/bin/siteplan")), arguments);
        // A failed assertion leaves only this helper, not the calling test. Callers go on with a
        // monitor that is not running, which ends their waiting loops at once and makes their own
        // checks fail.
        ASSERT_TRUE(monitor.waitForStarted(5000));
    }

    // Writes the smoke location into `folder` against the unpacked logger-sim, starts
    // the unpacked program with `arguments`, and expects its start-up queries.
    void expectStartUpQueries(const QString &folder, const QStringList &arguments) const
    {
        // The order of declarations matters: locals are destroyed in reverse, so the monitor goes
        // before the simulator it queries, and each Ended object goes before the process it refers
        // to.
        QProcess sim;
        const Ended simEnded { sim };
        // The port is known only once the simulator has started, so the location can be written
        // only after this call, and the monitor, which reads it, comes last.
        const quint16 port = installed_run::startLoggerSim(sim,
            unpacked(QStringLiteral("/usr/bin/siteplan-logger-sim")),
            { QStringLiteral("--log"), QStringLiteral("/dev/stdout") });
        ASSERT_NE(port, 0);
        ASSERT_TRUE(installed_run::writeSmokeLocation(folder, port));

        QProcess monitor;
        const Ended monitorEnded { monitor };
        startMonitor(monitor, arguments);
        EXPECT_EQ(framesFrom(sim, 3, monitor, 20000), installed_run::smokeStartUpFrames());
        EXPECT_EQ(monitor.state(), QProcess::Running) << "the program ended by itself";
    }

    // With XDG_DATA_HOME removed from the environment, the user's data folder falls back to
    // .local/share below HOME, here the temporary home.
    QString dataFolder() const { return home.filePath(QStringLiteral(".local/share/siteplan")); }

    QString deb;
    QTemporaryDir root;
    QTemporaryDir home;
    QTemporaryDir runtime;
};

TEST_F(Package, IsNamedOnTheBuildsLastLineAndLaysOutTheProgram)
{
    const Outcome architecture
        = runToEnd(QStringLiteral("dpkg"), { QStringLiteral("--print-architecture") });
    // The architecture is that of the machine running the test, so on an amd64 system the name has
    // to end in _amd64.deb.
    EXPECT_EQ(QFileInfo(deb).fileName(),
        QStringLiteral("siteplan_" SITEPLAN_VERSION "_") + architecture.out.trimmed()
            + QStringLiteral(".deb"));

    const struct
    {
        const char *path;
        bool executable;
        const char *linkTarget; // for a symbolic link, where it points
    } files[] = {
        { "/usr/lib/siteplan/siteplan", true, nullptr },
        { "/usr/lib/siteplan/modules/siteplan-history-window.so", false, nullptr },
        { "/usr/lib/siteplan/modules/siteplan-web-view.so", false, nullptr },
        { "/usr/lib/siteplan/logger-sim", true, nullptr },
        { "/usr/lib/siteplan/Siteplantmp.jpg", false, nullptr },
        { "/usr/bin/siteplan", true, "../lib/siteplan/siteplan" },
        { "/usr/bin/siteplan-logger-sim", true, "../lib/siteplan/logger-sim" },
        { "/usr/share/applications/siteplan.desktop", false, nullptr },
        { "/usr/share/icons/hicolor/64x64/apps/siteplan.png", false, nullptr },
        { "/usr/share/icons/hicolor/48x48/apps/siteplan.png", false, nullptr },
        { "/usr/share/icons/hicolor/scalable/apps/siteplan.svg", false, nullptr },
        { "/usr/share/man/man1/siteplan.1.gz", false, nullptr },
        { "/usr/share/man/man1/siteplan-logger-sim.1.gz", false, nullptr },
        { "/usr/share/doc/siteplan/copyright", false, nullptr },
        { "/usr/share/doc/siteplan/changelog.gz", false, nullptr },
    };
    for (const auto &file : files) {
        // Both exists and isExecutable follow a symbolic link. The entries below /usr/bin
        // therefore also check that the link's target is there and can be run.
        const QFileInfo info(unpacked(QLatin1String(file.path)));
        EXPECT_TRUE(info.exists()) << file.path;
        EXPECT_EQ(info.isExecutable(), file.executable) << file.path;
        // Qt gives the target as an absolute path, so the relative one is resolved against the
        // link's folder: usr/bin/../lib/siteplan/siteplan becomes usr/lib/siteplan/siteplan below
        // the temporary root. For a plain file the target is empty, which also rules out a link
        // where a file is expected.
        EXPECT_EQ(info.symLinkTarget(),
            file.linkTarget ? QDir::cleanPath(
                info.absolutePath() + QLatin1Char('/') + QLatin1String(file.linkTarget))
                            : QString())
            << file.path;
    }

    const QString desktop = unpacked(QStringLiteral("/usr/share/applications/siteplan.desktop"));
    const Outcome valid = runToEnd(QStringLiteral("desktop-file-validate"), { desktop });
    EXPECT_EQ(valid.status, 0) << valid.out.toStdString() << valid.err.toStdString();
    // The newlines on both sides make this match a whole line, with no argument after the path.
    // The path is the one on an installed system, not the one below the temporary root.
    EXPECT_TRUE(contents(desktop).contains("\nExec=\"/usr/lib/siteplan/siteplan\"\n"))
        << contents(desktop).toStdString();

    EXPECT_TRUE(contents(unpacked(QStringLiteral("/usr/share/doc/siteplan/copyright")))
                    .contains("License: GPL-3.0-or-later"));

    // Right below /usr/lib/siteplan a shared object would bring ldconfig calls along.
    for (const char *module : { "siteplan-history-window.so", "siteplan-web-view.so" })
        EXPECT_FALSE(QFileInfo::exists(
            unpacked(QStringLiteral("/usr/lib/siteplan/") + QLatin1String(module))))
            << module;
    // The listing from -I names the control archive's files as well as the control fields, so a
    // maintainer script would show up by name. The three words must not occur in the package's
    // description either.
    const Outcome control = runToEnd(QStringLiteral("dpkg-deb"), { QStringLiteral("-I"), deb });
    ASSERT_EQ(control.status, 0) << control.err.toStdString();
    for (const char *script : { "postinst", "postrm", "triggers" })
        EXPECT_FALSE(control.out.contains(QLatin1String(script))) << script << " in\n"
                                                                  << control.out.toStdString();

    // Icons: a picture of the size its folder names, and a scalable one.
    for (const int size : { 48, 64 }) {
        const QImage icon(
            unpacked(QStringLiteral("/usr/share/icons/hicolor/%1x%1/apps/siteplan.png").arg(size)));
        // A picture that is missing or cannot be decoded leaves a null image of size 0 x 0, which
        // fails this comparison too.
        EXPECT_EQ(icon.size(), QSize(size, size));
    }
    EXPECT_TRUE(
        contents(unpacked(QStringLiteral("/usr/share/icons/hicolor/scalable/apps/siteplan.svg")))
            .contains("<svg "));
}

// What readelf says of `file` (options such as -SW).
QString readelf(const char *options, const QString &file)
{
    return runToEnd(QStringLiteral("readelf"), { QLatin1String(options), file }).out;
}

TEST_F(Package, BinariesAreHardenedAndStrippedAsDebianDoes)
{
    const struct
    {
        const char *path;
        bool program; // else a module
    } binaries[] = {
        { "/usr/lib/siteplan/siteplan", true },
        { "/usr/lib/siteplan/logger-sim", true },
        { "/usr/lib/siteplan/modules/siteplan-history-window.so", false },
        { "/usr/lib/siteplan/modules/siteplan-web-view.so", false },
    };
    for (const auto &binary : binaries) {
        const QString file = unpacked(QLatin1String(binary.path));
        const QString sections = readelf("-SW", file);
        // Has to come before the checks for absent sections: readelf's own status is not looked
        // at, and an empty output would pass every one of those.
        ASSERT_TRUE(sections.contains(QStringLiteral(".text"))) << binary.path;
        // The spaces around each name make it match a whole section name, so " .note " does not
        // hit .note.gnu.build-id, which has to stay.
        for (const char *section : { " .comment ", " .note ", " .symtab " })
            EXPECT_FALSE(sections.contains(QLatin1String(section)))
                << section << " in " << binary.path;
        // The build ID survives stripping and is what ties a binary to its separate debug symbols.
        EXPECT_TRUE(sections.contains(QStringLiteral(".note.gnu.build-id"))) << binary.path;
        // Read-only relocations after start-up, resolved at once.
        EXPECT_TRUE(readelf("-lW", file).contains(QStringLiteral("GNU_RELRO"))) << binary.path;
        // The linker may record immediate binding as a BIND_NOW entry or flag, or as NOW among the
        // Flags, so either form is accepted.
        EXPECT_TRUE(readelf("-dW", file)
                        .contains(QRegularExpression(QStringLiteral("BIND_NOW|Flags:.* NOW\\b"))))
            << binary.path;
        // A module is a position-independent shared object as well and has the type DYN too. Only
        // the words in parentheses tell a program from a library, so modules are left out.
        if (binary.program)
            EXPECT_TRUE(readelf("-hW", file)
                            .contains(QStringLiteral("DYN (Position-Independent Executable file)")))
                << binary.path;
        // The compiler's stack protector is in: its guard is called or read.
        EXPECT_TRUE(readelf("-sW", file).contains(QStringLiteral("__stack_chk_fail@")))
            << binary.path;
    }
}

TEST_F(Package, DependsOnWhatTheProgramLoadsAtRunTime)
{
    const Outcome depends = runToEnd(
        QStringLiteral("dpkg-deb"), { QStringLiteral("-f"), deb, QStringLiteral("Depends") });
    ASSERT_EQ(depends.status, 0);
    QStringList names;
    // Keeps what stands before the first space, so an entry such as "libqt6gui6 (>= version)"
    // becomes "libqt6gui6". The checks below compare whole names, and libqt6sql6 alone would not
    // pass for libqt6sql6-sqlite.
    for (const QString &entry : depends.out.trimmed().split(QStringLiteral(", ")))
        names << entry.section(QLatin1Char(' '), 0, 0);
    // Found by the link, and loaded at run time without a link.
    // libqt6gui6 also holds the X11 platform plugin; libqt6httpserver6 brings the Qt
    // WebSockets it needs itself.
    for (const char *name : { "libqt6gui6", "libqt6widgets6", "libqt6network6", "libqt6charts6",
             "libqt6httpserver6", "libqt6sql6-sqlite", "fonts-liberation2", "fonts-dejavu-core" })
        EXPECT_TRUE(names.contains(QLatin1String(name)))
            << name << " in " << depends.out.toStdString();
    EXPECT_FALSE(names.contains(QStringLiteral("qt6-qpa-plugins"))) << depends.out.toStdString();
    // Loaded only for a central history.
    const Outcome recommends = runToEnd(
        QStringLiteral("dpkg-deb"), { QStringLiteral("-f"), deb, QStringLiteral("Recommends") });
    EXPECT_EQ(recommends.out.trimmed(), QStringLiteral("libqt6sql6-psql"));
    // Asks the package database of the machine running the test, not the unpacked package, which
    // file belongs to which package. It backs the statement above that libqt6gui6 brings the X11
    // plugin, and it needs that package installed here.
    const Outcome xcb = runToEnd(QStringLiteral("dpkg"),
        { QStringLiteral("-S"), QStringLiteral("*/qt6/plugins/platforms/libqxcb.so") });
    EXPECT_TRUE(xcb.out.startsWith(QStringLiteral("libqt6gui6:"))) << xcb.out.toStdString();
}

TEST_F(Package, LintianFindsNoErrors)
{
    const Outcome lintian = runToEnd(
        QStringLiteral("lintian"), { QStringLiteral("--fail-on"), QStringLiteral("error"), deb });
    EXPECT_EQ(lintian.status, 0) << lintian.out.toStdString() << lintian.err.toStdString();
    EXPECT_FALSE(lintian.out.contains(QStringLiteral("E: "))) << lintian.out.toStdString();
}

// The tags of `lintian --pedantic -I` are the ones docs/packaging.md accepts, each with
// its reason there: a new one is either mended or written down.
TEST_F(Package, LintianSaysOnlyWhatTheDocsAccept)
{
    // With --fail-on none the exit status tells only whether lintian itself ran; the tags are
    // judged by the comparison at the end. The environment is spelled out only because the longer
    // time limit is the parameter after it.
    const Outcome lintian = runToEnd(QStringLiteral("lintian"),
        { QStringLiteral("--pedantic"), QStringLiteral("-I"), QStringLiteral("--fail-on"),
            QStringLiteral("none"), deb },
        QProcessEnvironment::systemEnvironment(), 300000);
    ASSERT_EQ(lintian.status, 0) << lintian.err.toStdString();
    QStringList found;
    // From a line "W: siteplan: some-tag details" this captures "some-tag". The multiline option
    // lets ^ match at the start of each line instead of only at the start of the output.
    static const QRegularExpression tagLine(
        QStringLiteral("^[EWIPX]: siteplan[^:]*: (\\S+)"), QRegularExpression::MultilineOption);
    for (auto it = tagLine.globalMatch(lintian.out); it.hasNext();)
        found << it.next().captured(1);
    // Lintian can report one tag for several files, while the docs are expected to list it once.
    found.removeDuplicates();
    found.sort();

    QStringList accepted;
    // Matches table rows whose first cell is a tag in backticks; a heading or separator row has
    // none and is passed over.
    static const QRegularExpression docLine(
        QStringLiteral("^\\| `([a-z0-9.+-]+)` \\|"), QRegularExpression::MultilineOption);
    const QString docs
        = QString::fromUtf8(contents(QStringLiteral(SITEPLAN_SOURCE_DIR "/docs/packaging.md")));
    for (auto it = docLine.globalMatch(docs); it.hasNext();)
        accepted << it.next().captured(1);
    accepted.sort();
    // The comparison works in both directions: a documented tag that lintian no longer reports
    // fails the test just as a new one does.
    EXPECT_EQ(found, accepted) << lintian.out.toStdString();
}

TEST_F(Package, VersionAndHelpNeedNoDisplayAndCreateNothing)
{
    const QString program = unpacked(QStringLiteral("/usr/bin/siteplan"));
    const Outcome version
        = runToEnd(program, { QStringLiteral("--version") }, operatorEnvironment(false));
    EXPECT_EQ(version.status, 0) << version.err.toStdString();
    // The second line names the folder the program would use. It is printed although the folder
    // does not exist, and the check at the end shows that printing it did not make it.
    EXPECT_EQ(version.out,
        QStringLiteral("siteplan " SITEPLAN_VERSION "\n") + dataFolder() + QLatin1Char('\n'));

    const Outcome help
        = runToEnd(program, { QStringLiteral("--help") }, operatorEnvironment(false));
    EXPECT_EQ(help.status, 0) << help.err.toStdString();
    for (const char *part : { "--folder <dir>", "--version", "SITEPLAN_FOLDER",
             "the user's data folder\n(~/.local/share/siteplan)" })
        EXPECT_TRUE(help.out.contains(QLatin1String(part))) << part << "\n"
                                                            << help.out.toStdString();

    EXPECT_TRUE(QDir(home.path()).isEmpty()) << "neither creates the user's data folder";
}

// Without HOME no data folder can be chosen: one line and status 2, nothing made at the
// file system's root. A relative XDG_DATA_HOME is passed over, as the XDG rules say.
TEST_F(Package, HomeIsNeededForTheUsersFolder)
{
    const QString program = unpacked(QStringLiteral("/usr/bin/siteplan"));
    for (const bool offscreen : { false, true }) {
        // Covers HOME unset (null) and HOME set but empty. The cast gives both elements the same
        // type, without which the list's type could not be deduced.
        for (const char *home : { static_cast<const char *>(nullptr), "" }) {
            QProcessEnvironment environment = operatorEnvironment(offscreen);
            environment.remove(QStringLiteral("HOME"));
            if (home)
                environment.insert(QStringLiteral("HOME"), QLatin1String(home));
            for (const QStringList &arguments :
                { QStringList {}, QStringList { QStringLiteral("--version") } }) {
                const Outcome refused = runToEnd(program, arguments, environment);
                EXPECT_EQ(refused.status, 2) << refused.err.toStdString();
                EXPECT_TRUE(refused.err.startsWith(QStringLiteral("siteplan: HOME is not set")))
                    << refused.err.toStdString();
                // Exactly one newline means a single line of message, with no usage text or Qt
                // warning around it.
                EXPECT_EQ(refused.err.count(QLatin1Char('\n')), 1) << refused.err.toStdString();
                EXPECT_EQ(refused.out, QString());
            }
        }
    }
    // HOME is set again here, so the relative "data" has to be ignored and the usual folder below
    // HOME printed.
    QProcessEnvironment relative = operatorEnvironment(false);
    relative.insert(QStringLiteral("XDG_DATA_HOME"), QStringLiteral("data"));
    const Outcome version = runToEnd(program, { QStringLiteral("--version") }, relative);
    EXPECT_EQ(version.out,
        QStringLiteral("siteplan " SITEPLAN_VERSION "\n") + dataFolder() + QLatin1Char('\n'));
}

// The packaged program finds the History window's module in its module folder.
TEST_F(Package, ShowsTheHistoryWindowFromItsModule)
{
    QTemporaryDir prepared;
    ASSERT_TRUE(prepared.isValid());
    // No simulator is started in this test; it waits only for the window and for the title that
    // carries the location's name.
    ASSERT_TRUE(installed_run::writeSmokeLocation(prepared.path(), 9));
    QProcess monitor;
    const Ended monitorEnded { monitor };
    QProcessEnvironment environment = operatorEnvironment(true);
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(SITEPLAN_TEST_OPERATOR));
    environment.insert(QStringLiteral("SITEPLAN_TEST_OPERATOR"), QStringLiteral("show-history"));
    monitor.setProcessEnvironment(environment);
    // canReadLine and readLine work on the current read channel, which is standard output by
    // default. startMonitor is not used here because it forwards standard error past the test, and
    // the reports are read from there.
    monitor.setReadChannel(QProcess::StandardError);
    monitor.start(unpacked(QStringLiteral("/usr/bin/siteplan")),
        { QStringLiteral("--folder"), prepared.path() });
    ASSERT_TRUE(monitor.waitForStarted(5000));
    QStringList reports;
    const QDeadlineTimer deadline(60000);
    while (!reports.join(QLatin1Char('\n')).contains(QStringLiteral("operator: history window"))
        && monitor.state() == QProcess::Running && !deadline.hasExpired()) {
        // Waiting at least 1 ms keeps the call valid when the deadline passes just before it. The
        // call also lets QProcess notice that the program has ended, which the loop's condition
        // relies on as no event loop runs.
        monitor.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        while (monitor.canReadLine()) {
            const QString line = QString::fromLocal8Bit(monitor.readLine()).trimmed();
            if (line.startsWith(QStringLiteral("operator: ")))
                reports << line;
        }
    }
    EXPECT_TRUE(reports.contains(QStringLiteral("operator: history window: History: Smoke")))
        << reports.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(
        reports.join(QLatin1Char('\n')).contains(QStringLiteral("History window cannot be shown")))
        << reports.join(QLatin1Char('\n')).toStdString();
}

// With --web-port the packaged monitor loads the web view from its module and serves the
// status of its location.
TEST_F(Package, ServesTheWebViewFromItsModule)
{
    QTemporaryDir prepared;
    ASSERT_TRUE(prepared.isValid());
    ASSERT_TRUE(installed_run::writeSmokeLocation(prepared.path(), 9));
    quint16 webPort = 0;
    {
        // Listening on port 0 lets the system pick a free port. The block closes the probe again
        // before the monitor starts, since the monitor has to listen on that same port.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        webPort = probe.serverPort();
    }
    QProcess monitor;
    const Ended monitorEnded { monitor };
    startMonitor(monitor,
        { QStringLiteral("--folder"), prepared.path(), QStringLiteral("--web-port"),
            QString::number(webPort) });
    // It serves from its start; the location's name follows the first query.
    QByteArray reply;
    const QDeadlineTimer deadline(30000);
    while (!reply.contains("\"location\":\"Smoke\"") && monitor.state() == QProcess::Running
        && !deadline.hasExpired()) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, webPort);
        if (!socket.waitForConnected(1000)) {
            // Serves as a pause of at most 100 ms that is cut short when the monitor ends, and it
            // brings the state tested by the loop up to date.
            monitor.waitForFinished(100); // not listening yet
            continue;
        }
        socket.write("GET /api/v1/status HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                     "Connection: close\r\n\r\n");
        reply.clear();
        // The request asks for the connection to be closed after the reply, so this loop ends at
        // the disconnect with the whole reply read, not after the full ten seconds.
        while (socket.waitForReadyRead(10000))
            reply += socket.readAll();
        // Any other status will not improve by asking again, so the loop stops and the checks
        // below show the reply. A 200 without the location's name is asked for again.
        if (!reply.startsWith("HTTP/1.1 200 OK"))
            break;
        monitor.waitForFinished(100); // before the first query's end
    }
    EXPECT_TRUE(reply.startsWith("HTTP/1.1 200 OK")) << reply.toStdString();
    EXPECT_TRUE(reply.contains("\"location\":\"Smoke\"")) << reply.toStdString();
    // On Linux this file lists what is mapped into the process, which shows that the module was
    // really loaded from the modules folder. It can be read only while the monitor is still
    // running.
    const QString maps = QString::fromLocal8Bit(
        contents(QStringLiteral("/proc/%1/maps").arg(monitor.processId())));
    EXPECT_TRUE(maps.contains(QStringLiteral("/modules/siteplan-web-view.so"))) << "loaded";
}

TEST_F(Package, LoggerSimTellsItsOwnNameAndVersion)
{
    const QString sim = unpacked(QStringLiteral("/usr/bin/siteplan-logger-sim"));
    const Outcome version = runToEnd(sim, { QStringLiteral("--version") });
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, QStringLiteral("siteplan-logger-sim " SITEPLAN_VERSION "\n"));
    const Outcome bad = runToEnd(sim, { QStringLiteral("--rate"), QStringLiteral("many") });
    EXPECT_EQ(bad.status, 2);
    // A value that is no number is refused with status 2 and one line naming the option and the
    // value, and the simulator does not start.
    EXPECT_EQ(bad.err, QStringLiteral("siteplan-logger-sim: bad value for --rate: many\n"));
}

TEST_F(Package, FirstStartMakesTheUsersFolderThenTheProgramQueriesTheLogger)
{
    const QString picture = dataFolder() + QStringLiteral("/Siteplantmp.jpg");
    {
        // The operator's first start: no locations yet, so no query either.
        QProcess first;
        const Ended firstEnded { first };
        startMonitor(first, {});
        // The data folder does not exist yet, so watching begins at the home folder and follows
        // .local, share and siteplan as they are made. The block ends this run before the second
        // one starts on the same folder.
        EXPECT_TRUE(waitForFile(picture, home.path(), first, 20000));
        EXPECT_EQ(first.state(), QProcess::Running) << "the first start ended by itself";
    }
    const QByteArray installed
        = contents(unpacked(QStringLiteral("/usr/lib/siteplan/Siteplantmp.jpg")));
    // Without this check two unreadable files would count as equal, because `contents` returns an
    // empty array for both.
    ASSERT_FALSE(installed.isEmpty());
    // Comparing inside EXPECT_TRUE keeps the picture's bytes out of the failure message.
    EXPECT_TRUE(contents(picture) == installed) << "the copy differs from the installed picture";

    // No folder is given as an argument, so the program has to find the location in the user's
    // data folder by itself.
    expectStartUpQueries(dataFolder(), {});
}

TEST_F(Package, FolderOptionRunsAPreparedLocation)
{
    QTemporaryDir prepared;
    ASSERT_TRUE(prepared.isValid());
    expectStartUpQueries(prepared.path(), { QStringLiteral("--folder"), prepared.path() });

    EXPECT_FALSE(QFileInfo::exists(dataFolder())) << "the user's data folder is not made";
    QStringList entries = QDir(prepared.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // Ignoring case puts locations.ini before Smoke, as in the list below; by character code the
    // capital S would come first.
    entries.sort(Qt::CaseInsensitive);
    // A monitor ended by a signal gives its lock back as one that was closed; nothing is
    // added to a folder given by name.
    EXPECT_EQ(entries, (QStringList { QStringLiteral("locations.ini"), QStringLiteral("Smoke") }))
        << "nothing is added to a folder given by name";
}

} // namespace
