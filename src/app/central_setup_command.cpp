/*
 * Sets up the central database and reports the outcome in one line. The connection settings come
 * from the command line or, when it gives none, from the program folder; they are checked before
 * the connection is opened, and the setup runs on that open connection.
 */
#include "app/central_setup_command.h"

#include "central/central_schema.h"
#include "central/central_settings.h"
#include "central/connection.h"

#include <QDate>

#include <cstdio>

namespace {

// Success goes to standard output and everything else to standard error, so the two can be
// redirected apart.
int say(int status, const QString &line)
{
    std::fprintf(
        status == kExitDone ? stdout : stderr, "siteplan: %s\n", qPrintable(oneLine(line)));
    return status;
}

} // namespace

int runCentralSetup(const StartRequest &request)
{
    central::Settings settings;
    // Either option alone is enough to leave the program folder out: it is neither chosen nor
    // checked, and nothing from its settings is mixed in.
    if (!request.centralService.isEmpty() || !request.centralConnection.isEmpty()) {
        settings.service = request.centralService;
        settings.connection = request.centralConnection;
    } else {
        const ProgramFolder folder = chooseProgramFolder(folderInputsOfThisProcess(request.folder));
        if (const std::optional<QString> problem = checkExistingProgramFolder(folder))
            return say(kExitRefused, *problem);
        settings = central::readSettings(folder.path);
        if (!settings.configured)
            return say(kExitRefused,
                QStringLiteral("--central-setup needs --service or --connection, or [Central] "
                               "in siteplan-history.ini of %1.")
                    .arg(folder.path));
    }
    // The site is the monitors' business, not the setup's: only the connection counts.
    if (const QString problem = central::connectionProblem(settings); !problem.isEmpty())
        return say(kExitRefused, QStringLiteral("cannot connect: %1.").arg(problem));

    central::Connection connection(settings.connectOptions());
    if (!connection.open())
        return say(kExitFailed,
            QStringLiteral("no connection to the central database: %1 (%2).")
                .arg(central::troubleText(connection.trouble()), connection.errorText()));
    const central::SetupResult result
        = central::setUp(connection.database(), request.monitorRole, QDate::currentDate());
    if (!result.ok)
        return say(kExitFailed, QStringLiteral("central setup failed: %1.").arg(result.message));
    // The full stop is added here, as in the failure text above, so setUp's message has to come
    // without one.
    return say(kExitDone, result.message + QLatin1Char('.'));
}
