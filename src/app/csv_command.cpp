/*
 * Writes a location's count history as CSV for a start without a window. runCsvExport() passes a
 * central export on, and otherwise settles the program folder, then the location, then the output,
 * stopping at the first that fails. findListedLocation() reads the location list through a
 * ConfigStore whose messages are collected instead of shown. Failures leave through say(), which
 * prints one line and hands back the exit status.
 */
#include "app/csv_command.h"

#include "app/central_export_command.h"

#include "config_store/config_store.h"
#include "config_store/unattended.h"
#include "platform/files.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>

namespace {

int say(int status, const QString &line)
{
    std::fprintf(stderr, "siteplan: %s\n", qPrintable(oneLine(line)));
    return status;
}

} // namespace

ListedLocation findListedLocation(const QString &programFolder, const QString &name)
{
    Model model;
    Unattended window;
    ConfigStore store(model, window, window, programFolder);
    store.ReadLocations();
    const QString listFile = QDir::toNativeSeparators(
        files::resolve(programFolder, QStringLiteral("locations.ini")));
    // Has to be asked before the search: after a failed read, a location that is merely unread
    // would be reported as not listed.
    if (!window.firstError.isEmpty())
        return { QString(),
            QStringLiteral("no location \"%1\": the list %2 cannot be read (%3).")
                .arg(name, listFile, window.firstError) };

    QString listed;
    // The bound is inclusive and kept within the rows whatever the count says; entry 0 is looked
    // at even for a count of 0.
    const int last = std::clamp(int(model.LocationCount), 0, kLocationRows - 1);
    // The whole list is searched for the exact spelling first. With "Hall" and "hall" listed,
    // "hall" finds the second entry, while "HALL" finds none exactly and gets the first.
    for (const Qt::CaseSensitivity sensitivity : { Qt::CaseSensitive, Qt::CaseInsensitive }) {
        for (int i = 0; i <= last && listed.isEmpty(); ++i) {
            const QString &entry = model.Locations[std::size_t(i)];
            if (!entry.isEmpty() && entry.compare(name, sensitivity) == 0)
                listed = entry;
        }
        if (!listed.isEmpty())
            break;
    }
    if (listed.isEmpty())
        return { QString(), QStringLiteral("no location \"%1\" in %2.").arg(name, listFile) };
    // A listed name reaches files only when it is a plain folder name of the
    // program folder.
    const QString refusal = ConfigStore::checkLocationName(listed);
    if (!refusal.isEmpty())
        return { QString(),
            QStringLiteral("the location \"%1\" cannot be used: %2").arg(listed, refusal) };
    return { listed, QString() };
}

int runCsvExport(const StartRequest &request)
{
    if (request.central)
        return runCentralCsvExport(request);
    const ProgramFolder folder = chooseProgramFolder(folderInputsOfThisProcess(request.folder));
    if (const std::optional<QString> problem = checkExistingProgramFolder(folder))
        return say(kExitRefused, *problem);
    const ListedLocation location = findListedLocation(folder.path, request.location);
    if (!location.error.isEmpty())
        return say(kExitRefused, location.error);
    const QString locationFolder = files::resolve(folder.path, location.name);

    history::ExportResult result;
    // "-" is standard output, as for most tools.
    if (request.output.isEmpty() || request.output == QStringLiteral("-")) {
        QFile out;
        if (!out.open(stdout, QIODevice::WriteOnly))
            return say(kExitFailed, QStringLiteral("standard output cannot be written."));
        result = history::exportCsv(locationFolder, location.name, request.csv, out);
        // QFile buffers what is written, so a full disk or a closed pipe may show only at the
        // flush, after the export itself has succeeded.
        if (result.ok() && !out.flush())
            return say(kExitFailed,
                QStringLiteral("standard output cannot be written: %1.").arg(out.errorString()));
    } else {
        result = history::exportCsvFile(locationFolder, location.name, request.csv, request.output);
    }
    // A refused request counts as a wrong command line (2), any other failure as work not done
    // (1).
    if (!result.ok())
        return say(result.status == history::ExportResult::Status::Refused ? kExitRefused : kExitFailed,
            result.message);
    return kExitDone;
}
