#pragma once

#include "app/program_folder.h"
#include "history/csv_export.h"

#include <QString>
#include <QStringList>
#include <optional>

// What one start of the program was asked for on its command line. The options
// are read before any application object exists, so that a wrong one is reported
// and --help and --version answered without a display.
struct StartRequest
{
    enum class Action
    {
        Run, // open the window
        ShowHelp,
        ShowVersion,
        Refuse, // the command line is wrong: `error` says why
        ExportCsv, // write a location's history as CSV, without a window
        CentralSetup, // create or migrate the central database's schema, without a window
    };
    Action action = Action::Run;
    QString folder; // --folder as given, empty when absent
    QString error; // one line, without the program's name

    // For ExportCsv: the location as named on the command line, what to export, and
    // the file to write (empty: standard output).
    QString location;
    history::ExportRequest csv;
    QString output;
    // --central: from the central database of [Central], for --site (default: this
    // installation's Site), or with --all-sites one column per site for --zone.
    bool central = false;
    QString site;
    bool allSites = false;
    QString zone;

    // For CentralSetup: where to connect instead of [Central] of siteplan-history.ini
    // (--service or --connection, at most one), and the monitors' role to grant to.
    QString centralService;
    QString centralConnection;
    QString monitorRole;

    // For Run: --web-port, the web view's port for this run (overrides the settings file).
    std::optional<quint16> webPort;
};

// Exit statuses of a start that opens no window.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1; // the work could not be done (no history, ...)
inline constexpr int kExitRefused = 2; // the command line or the folder is wrong

// `arguments` as the process got them, the program's name first. `rule` is the
// build's folder rule, which the help text describes.
StartRequest parseCommandLine(const QStringList &arguments, FolderRule rule);

// The options and the folder rule as --help shows them. The usage line names the
// program as it was started once a QCoreApplication exists.
QString helpText(FolderRule rule);

// `text` with its control characters (line ends, tabs, ...) shown as "?": a message
// quoting what was typed stays one line.
QString oneLine(const QString &text);

// The process's arguments decoded as the system encodes them, before any
// application object exists.
QStringList commandLineArguments(int argc, const char *const *argv);

// Answers a request that opens no window (help, version, a refused command line):
// writes to stdout or stderr and gives the exit status. Needs a QCoreApplication
// for the program's own folder.
int answerWithoutWindow(const StartRequest &request);
