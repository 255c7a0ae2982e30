#pragma once

#include "app/folder_lock.h"

#include <QString>
#include <memory>
#include <optional>

// The program folder holds locations.ini, one folder per location and the
// default picture Siteplantmp.jpg. Every reader and writer takes it from here.
//
// It is, in this order: the folder given with --folder; the folder named by the
// environment variable SITEPLAN_FOLDER; and then, by the build's rule, either the
// program's own folder (a copied or ~/.local program folder that the operator may
// write) or the user's data folder (a system package, whose program folder under
// /usr belongs to root).

enum class FolderRule
{
    ProgramOwnFolder,
    UserDataFolder,
};

// The rule this build was configured with.
FolderRule buildFolderRule();

// Everything the choice depends on, gathered by folderInputsOfThisProcess() and
// given by hand in tests.
struct FolderInputs
{
    QString option; // --folder, empty when absent
    QString environment; // SITEPLAN_FOLDER, empty when absent or empty
    FolderRule rule = FolderRule::ProgramOwnFolder;
    QString userDataFolder; // userDataFolderOf(HOME, XDG_DATA_HOME); empty without HOME
    QString programDir; // the folder of the running program
};

// The user's data folder for the program: $XDG_DATA_HOME/siteplan, or
// $HOME/.local/share/siteplan when XDG_DATA_HOME is unset, empty or relative (the XDG
// base directory rules ignore a relative one). Empty when HOME is unset, empty or
// relative: no folder can be chosen then, rather than one at the file system's root.
QString userDataFolderOf(const QString &home, const QString &xdgDataHome);

enum class FolderSource
{
    Option,
    Environment,
    UserData,
    ProgramOwn,
};

struct ProgramFolder
{
    QString path; // absolute and clean
    FolderSource source = FolderSource::ProgramOwn;
};

inline constexpr char kFolderVariable[] = "SITEPLAN_FOLDER";
inline constexpr char kDefaultPicture[] = "Siteplantmp.jpg";

// The folder this start uses; touches nothing on disk.
ProgramFolder chooseProgramFolder(const FolderInputs &inputs);

// Makes the chosen folder ready for use. A folder given by the option or the
// variable must exist; the user's data folder is created when missing and gets a
// copy of `installedPicture` when it holds no default picture yet. Returns one
// line saying what is wrong, or nothing when the folder can be used.
std::optional<QString> prepareProgramFolder(
    const ProgramFolder &folder, const QString &installedPicture);

// The check of prepareProgramFolder() for a start that only reads (an export): the
// folder must exist, whichever rule chose it; nothing is created or copied.
std::optional<QString> checkExistingProgramFolder(const ProgramFolder &folder);

// The inputs of the running process: the variable, the user's data folder, the
// program's own folder and the build's rule. Needs no application object, so the
// folder is checked before any window system is opened.
FolderInputs folderInputsOfThisProcess(const QString &option);

// The program folder of a monitor's start, taken for as long as the monitor runs.
struct MonitorFolder
{
    QString path;
    std::unique_ptr<FolderLock> lock; // InUse: another monitor runs on the folder
};

// chooseProgramFolder() and prepareProgramFolder() for the running process, with
// the default picture that lies beside the program, in the order that writes nothing
// into a folder another monitor holds: the folder is made and checked, new files are
// shared with its group where it says so (shared_folder.h), its lock is taken, and
// only then is the user's data folder given its picture. On a folder that cannot be
// used, the line is written to stderr and nothing is returned. Needs no application
// object, so it runs before the window system is opened.
std::optional<MonitorFolder> openMonitorFolder(const QString &option);
