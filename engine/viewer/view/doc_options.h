#pragma once
// The document options: the value of "WQDOPTION=" in the server
// information. An option X is present when the value begins with X or
// holds a blank followed by X. Each reader reads the value afresh; without
// the key none of them changes anything and each answers "absent".
#include <string>
#include <string_view>

// The value of the first "WQDOPTION=" up to its line's end; false when the
// key is missing.
bool ReadDocOptions(std::string& value);
bool HasDocOption(std::string_view value, std::string_view option);

// /P; reading it also applies /OPCDD, /F, /FD and /NOP.
bool ReadPrintOption();
bool ReadFullPageOption();    // /DSPFULL
bool ReadBackgroundOption();  // /U
// /T or /TR; "/TR" at the start also sets SwitchOnEdit.
bool ReadSwitchOption();
// Resets and sets the seal options; 1 for /S1, else 0 for /S2, else -1.
int ReadSealOptions();

// Puts the module values of the options back to their state before any
// open, so nothing of an earlier package applies to the next one.
void ResetDocumentOptionValues();
