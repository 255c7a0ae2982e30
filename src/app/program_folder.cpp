#include "app/program_folder.h"

#include "platform/files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>

FolderRule buildFolderRule()
{
    return SITEPLAN_SYSTEM_PACKAGE ? FolderRule::UserDataFolder : FolderRule::ProgramOwnFolder;
}

namespace {

// An empty path stays empty instead of becoming the current folder.
QString absoluteClean(const QString &path)
{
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

std::optional<QString> checkExistingProgramFolder(const ProgramFolder &folder)
{
    if (folder.path.isEmpty())
        return QStringLiteral("no data folder is known for this user (is HOME set?)");
    const QFileInfo info(folder.path);
    if (!info.exists())
        return QStringLiteral("%1 does not exist").arg(describe(folder));
    if (!info.isDir())
        return QStringLiteral("%1 is not a folder").arg(describe(folder));
    return std::nullopt;
}

std::optional<QString> prepareProgramFolder(
    const ProgramFolder &folder, const QString &installedPicture)
{
    if (folder.source == FolderSource::UserData && !folder.path.isEmpty()
        && !QFileInfo::exists(folder.path) && !QDir().mkpath(folder.path))
        return QStringLiteral("cannot create %1").arg(describe(folder));
    if (const std::optional<QString> problem = checkExistingProgramFolder(folder))
        return problem;

    // Only the user's data folder is ours to fill; a folder the operator names is
    // used as it is.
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
    return std::nullopt;
}

FolderInputs folderInputsOfThisProcess(const QString &option)
{
    FolderInputs inputs;
    inputs.option = option;
    inputs.environment = qEnvironmentVariable(kFolderVariable);
    inputs.rule = buildFolderRule();
    inputs.userDataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    inputs.programDir = QCoreApplication::applicationDirPath();
    return inputs;
}

std::optional<QString> openProgramFolder(const QString &option)
{
    const FolderInputs inputs = folderInputsOfThisProcess(option);
    const ProgramFolder folder = chooseProgramFolder(inputs);
    const std::optional<QString> problem = prepareProgramFolder(
        folder, files::join(inputs.programDir, QLatin1String(kDefaultPicture)));
    if (problem) {
        std::fprintf(stderr, "siteplan: %s\n", qPrintable(*problem));
        return std::nullopt;
    }
    return folder.path;
}
