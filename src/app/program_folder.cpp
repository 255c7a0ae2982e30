/*
 * Decides which folder the program works in and makes it usable. folderInputsOfThisProcess()
 * gathers the raw values, chooseProgramFolder() turns them into a path with its source, and the
 * source then decides whether the folder may be created and filled and how messages name it.
 * Problems travel as optional text, where no value means success. prepareProgramFolder() runs the
 * making and the filling back to back, while openMonitorFolder() sets the umask and takes the lock
 * between them.
 */
#include "app/program_folder.h"

#include "app/command_line.h"
#include "app/shared_folder.h"
#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

FolderRule buildFolderRule()
{
    // The build must define the macro with a value, since it is read here as an expression and not
    // with #ifdef.
    return SITEPLAN_SYSTEM_PACKAGE ? FolderRule::UserDataFolder : FolderRule::ProgramOwnFolder;
}

namespace {

// An empty path stays empty instead of becoming the current folder.
QString absoluteClean(const QString &path)
{
    // A relative path is taken from the current folder: "a/../b" started in /srv becomes /srv/b.
    return path.isEmpty() ? path : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString describe(const ProgramFolder &folder)
{
    const QString quoted
        = QLatin1Char('"') + QDir::toNativeSeparators(folder.path) + QLatin1Char('"');
    switch (folder.source) {
    case FolderSource::Option:
        return QStringLiteral("the folder %1 given with --folder").arg(quoted);
    case FolderSource::Environment:
        // Both values go into one arg() call, so a "%2" inside the path is left as it is.
        return QStringLiteral("the folder %1 named by %2")
            .arg(quoted, QLatin1String(kFolderVariable));
    case FolderSource::UserData:
        return QStringLiteral("the data folder %1").arg(quoted);
    case FolderSource::ProgramOwn:
        break;
    }
    return QStringLiteral("the program's folder %1").arg(quoted);
}

} // namespace

// The first non-empty value wins and is not tested here: a --folder that does not exist is
// reported later instead of falling back to the variable.
ProgramFolder chooseProgramFolder(const FolderInputs &inputs)
{
    if (!inputs.option.isEmpty())
        return { absoluteClean(inputs.option), FolderSource::Option };
    if (!inputs.environment.isEmpty())
        return { absoluteClean(inputs.environment), FolderSource::Environment };
    if (inputs.rule == FolderRule::UserDataFolder)
        return { absoluteClean(inputs.userDataFolder), FolderSource::UserData };
    return { absoluteClean(inputs.programDir), FolderSource::ProgramOwn };
}

QString userDataFolderOf(const QString &home, const QString &xdgDataHome)
{
    // HOME is required even when XDG_DATA_HOME is absolute. With HOME=/home/u, XDG_DATA_HOME=data
    // gives /home/u/.local/share/siteplan and XDG_DATA_HOME=/srv/d gives /srv/d/siteplan.
    if (home.isEmpty() || QDir::isRelativePath(home))
        return QString();
    const QString dataHome = !xdgDataHome.isEmpty() && QDir::isAbsolutePath(xdgDataHome)
        ? xdgDataHome
        : files::join(home, QStringLiteral(".local/share"));
    return QDir::cleanPath(files::join(dataHome, QStringLiteral("siteplan")));
}

std::optional<QString> checkExistingProgramFolder(const ProgramFolder &folder)
{
    // An empty path has to be caught first, or it would be reported as a missing folder with no
    // name.
    if (folder.path.isEmpty())
        return QStringLiteral("HOME is not set (or not an absolute path), so this user has no "
                              "data folder; give the program folder with --folder or %1")
            .arg(QLatin1String(kFolderVariable));
    const QFileInfo info(folder.path);
    if (!info.exists())
        return QStringLiteral("%1 does not exist").arg(describe(folder));
    if (!info.isDir())
        return QStringLiteral("%1 is not a folder").arg(describe(folder));
    return std::nullopt;
}

namespace {

// The first half of prepareProgramFolder(): makes the user's data folder and checks.
std::optional<QString> makeProgramFolder(const ProgramFolder &folder)
{
    // Something already at the path, even a plain file, skips mkpath(), so the check below can say
    // that it is not a folder.
    if (folder.source == FolderSource::UserData && !folder.path.isEmpty()
        && !QFileInfo::exists(folder.path) && !QDir().mkpath(folder.path))
        return QStringLiteral("cannot create %1").arg(describe(folder));
    return checkExistingProgramFolder(folder);
}

// The second half: only the user's data folder is ours to fill; a folder the operator
// names is used as it is.
void fillProgramFolder(const ProgramFolder &folder, const QString &installedPicture)
{
    // The copy is the last condition, so it runs only when the data folder has no picture yet, and
    // the body is reached only when the copy fails.
    if (folder.source == FolderSource::UserData
        && !files::findEntry(folder.path, QLatin1String(kDefaultPicture))
        && !QFile::copy(
            installedPicture, files::join(folder.path, QLatin1String(kDefaultPicture)))) {
        // The program runs without it: a location without its own picture then
        // shows none, after saying so.
        std::fprintf(stderr, "siteplan: cannot copy %s into %s\n",
            qPrintable(QDir::toNativeSeparators(installedPicture)),
            qPrintable(QDir::toNativeSeparators(folder.path)));
    }
}

} // namespace

std::optional<QString> prepareProgramFolder(
    const ProgramFolder &folder, const QString &installedPicture)
{
    if (const std::optional<QString> problem = makeProgramFolder(folder))
        return problem;
    fillProgramFolder(folder, installedPicture);
    return std::nullopt;
}

// The program's folder is found through the /proc/self/exe link: /opt/siteplan/bin/siteplan gives
// /opt/siteplan/bin.
FolderInputs folderInputsOfThisProcess(const QString &option)
{
    FolderInputs inputs;
    inputs.option = option;
    inputs.environment = qEnvironmentVariable(kFolderVariable);
    inputs.rule = buildFolderRule();
    inputs.userDataFolder
        = userDataFolderOf(qEnvironmentVariable("HOME"), qEnvironmentVariable("XDG_DATA_HOME"));
    // What QCoreApplication::applicationDirPath() gives once an application exists.
    inputs.programDir
        = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
    return inputs;
}

std::optional<MonitorFolder> openMonitorFolder(const QString &option)
{
    const FolderInputs inputs = folderInputsOfThisProcess(option);
    const ProgramFolder folder = chooseProgramFolder(inputs);
    if (const std::optional<QString> problem = makeProgramFolder(folder)) {
        std::fprintf(stderr, "siteplan: %s\n", qPrintable(oneLine(*problem)));
        return std::nullopt;
    }
    // The folder must exist by now, as its mode is read, and the lock and the picture come later
    // because a umask does not change files already made.
    shareNewFilesWithFolderGroup(folder.path);
    MonitorFolder opened { folder.path, std::make_unique<FolderLock>(folder.path) };
    // A folder in use still gives a result, so the caller must look at the lock's state to tell it
    // from a folder that was taken.
    if (opened.lock->state() == FolderLock::State::InUse)
        return opened;
    if (opened.lock->state() == FolderLock::State::Unavailable) {
        // A folder this user cannot write: nothing can be recorded into it either, so
        // there is nothing to count twice; the monitor shows what it can.
        std::fprintf(stderr, "siteplan: %s; starting without it\n",
            qPrintable(oneLine(opened.lock->problem())));
    }
    fillProgramFolder(folder, files::join(inputs.programDir, QLatin1String(kDefaultPicture)));
    return opened;
}
