/*
 * Writes a CSV export from the central database, for one site's location or for one zone across
 * all sites. Control runs through a chain of checks, from folder and settings to connection,
 * schema version and location, and the first that does not pass prints one line and ends the run
 * with its exit status. The output is opened only after all of them, so a start that stops early
 * leaves an existing output file untouched.
 */
#include "app/central_export_command.h"

#include "central/central_reports.h"
#include "central/central_schema.h"
#include "central/central_settings.h"
#include "central/connection.h"
#include "history/query.h"

#include <QFile>

#include <cstdio>

namespace {

// Hands the status back so that a caller can report and leave in one return statement.
int say(int status, const QString &line)
{
    std::fprintf(stderr, "siteplan: %s\n", qPrintable(oneLine(line)));
    return status;
}

} // namespace

int runCentralCsvExport(const StartRequest &request)
{
    const ProgramFolder folder = chooseProgramFolder(folderInputsOfThisProcess(request.folder));
    if (const std::optional<QString> problem = checkExistingProgramFolder(folder))
        return say(kExitRefused, *problem);
    const central::Settings settings = central::readSettings(folder.path);
    if (!settings.configured)
        return say(kExitRefused,
            QStringLiteral("--central needs [Central] in siteplan-history.ini of %1.")
                .arg(folder.path));
    // Reports need only the connection; another site may be named on the command line.
    if (const QString problem = central::connectionProblem(settings); !problem.isEmpty())
        return say(kExitRefused, QStringLiteral("cannot connect: %1.").arg(problem));
    // A site on the command line wins over the one in the settings. It may stay empty only with
    // allSites, where no location is looked up.
    const QString site = request.site.isEmpty() ? settings.site : request.site;
    if (!request.allSites && site.isEmpty())
        return say(kExitRefused,
            QStringLiteral(
                "--central needs --site, or Site in [Central] of siteplan-history.ini."));

    // Declared before db and query, which work on the connection it opened, so that it is
    // destroyed after them.
    central::Connection connection(settings.connectOptions());
    if (!connection.open())
        return say(kExitFailed,
            QStringLiteral("no connection to the central database: %1 (%2).")
                .arg(central::troubleText(connection.trouble()), connection.errorText()));
    const QSqlDatabase db = connection.database();
    QString error;
    const std::optional<int> version = central::schemaVersion(db, &error);
    if (!version)
        return say(
            kExitFailed, QStringLiteral("the central history cannot be read: %1.").arg(error));
    // Version 0 is reported as no schema, and a version above kSchemaVersion as a newer one. An
    // older schema, such as kSchemaVersion - 1, passes and is read as it is.
    if (*version == 0 || *version > central::kSchemaVersion)
        return say(kExitFailed,
            QStringLiteral("the central history cannot be read: %1.")
                .arg(central::troubleText(
                    *version == 0 ? central::Trouble::NoSchema : central::Trouble::NewerSchema)));

    // Stays empty for an export of all sites; the write lambda picks its writer by that.
    std::optional<history::Query> query;
    QString locationName;
    if (!request.allSites) {
        // An unknown site or location is a refusal and shows the lookup's own text; any other
        // error counts as a failed read.
        const central::LocationFound found = central::findLocation(db, site, request.location);
        if (!found.error.isEmpty())
            return say(found.unknown ? kExitRefused : kExitFailed,
                found.unknown
                    ? found.error
                    : QStringLiteral("the central history cannot be read: %1.").arg(found.error));
        query.emplace(db, found.id);
        locationName = found.name;
    }
    // Captures by reference, so query and locationName must be settled before the call. Both kinds
    // of output go through it and get the same content.
    const auto write = [&](QIODevice &out) {
        return query ? history::writeQueryCsv(*query, locationName, request.csv, out)
                     : central::writeAllSitesCsv(db, request.zone, request.csv, out);
    };

    history::ExportResult result;
    if (request.output.isEmpty() || request.output == QStringLiteral("-")) {
        QFile out;
        if (!out.open(stdout, QIODevice::WriteOnly))
            return say(kExitFailed, QStringLiteral("standard output cannot be written."));
        result = write(out);
        // QFile buffers what it is given, so a full disk may show only at the flush; without this
        // check such a run would end with kExitDone.
        if (result.ok() && !out.flush())
            return say(kExitFailed,
                QStringLiteral("standard output cannot be written: %1.").arg(out.errorString()));
    } else {
        // The connection is open already: nothing is left to open before the output.
        result = history::exportToPath(
            request.output, [] { return std::optional<history::ExportResult>(); }, write);
    }
    if (!result.ok())
        return say(
            result.status == history::ExportResult::Status::Refused ? kExitRefused : kExitFailed,
            result.message);
    return kExitDone;
}
