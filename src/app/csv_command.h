#pragma once

#include "app/command_line.h"

// Carries out a --export-csv start: finds the program folder (it must exist; nothing
// is created), the location in its locations.ini, and writes the location's history
// as CSV to the output file or standard output. Messages go to standard error, one
// line each. Needs a QCoreApplication, no display. Returns the exit status:
// kExitDone, kExitFailed (no history, an unreadable history, an output that cannot be
// written) or kExitRefused (no such folder or location, a name that cannot be used).
int runCsvExport(const StartRequest &request);

// The location of the list in `programFolder` that `name` names: the entry spelled
// exactly so, or else the first spelled so without regard to case, as the program
// finds its files. The reason when there is none or it cannot be used as a folder.
struct ListedLocation
{
    QString name; // as listed
    QString error; // one line; empty when found
};
ListedLocation findListedLocation(const QString &programFolder, const QString &name);
