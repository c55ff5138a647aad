#pragma once
// Where the system folder (the sheet libraries' folder) came from: the unit
// settings, the command line or a caller named it; else the program's
// folder stands in, and a library not found there is said by the settings
// files that named none.
#include <vector>

#include "platform/failure.h"

bool SystemFolderNamed();
// When nothing named it: each unit settings file and why it named no
// system folder (not there, not readable, empty, without the setting);
// empty when it was named.
std::vector<qrx::Failure> UnitSettingsFailures();
