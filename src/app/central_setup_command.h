#pragma once

#include "app/command_line.h"

// Carries out a --central-setup start: connects to the central database as the
// command line or the program folder's [Central] settings say, and creates or migrates
// its schema (central/central_schema.h). What was done goes to standard output, what
// went wrong to standard error, one line each. Needs a QCoreApplication, no display.
// Returns kExitDone, kExitFailed (no connection, a refusal of the server, a newer
// schema) or kExitRefused (no such folder, nothing to connect to, unusable settings).
int runCentralSetup(const StartRequest &request);
