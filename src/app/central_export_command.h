#pragma once

#include "app/command_line.h"

// Carries out a --export-csv --central start: connects to the central database of the
// program folder's [Central] settings and writes a site's location as the local export
// would (history::writeQueryCsv), or with --all-sites one zone across every site
// (central::writeAllSitesCsv). Messages go to standard error, one line each. Returns
// kExitDone, kExitFailed (no connection, no central schema, nothing recorded, an
// output that cannot be written) or kExitRefused (no such folder, no usable [Central],
// an unknown site or location).
int runCentralCsvExport(const StartRequest &request);
