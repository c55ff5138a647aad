#pragma once
// Writing the shown document's values into a library note's record files:
// the common record files of its common records, its individual record
// (the update document) and imported records stamped with date, time and a
// label. The names list gives the common record files their names.
#include <string>

#include "platform/types.h"

class MNote;
class Tkdats;
class VCnames;

int SaveCommonRecords(MNote& note, Tkdats& items, const VCnames& names);
int SaveIndividualRecord(MNote& note, Tkdats& items);
// index -1 adds a new imported record; >= 0 replaces that one.
int ImportRecordIntoNote(qrx::Hwnd window, MNote& note, Tkdats& items, const char* label, int index,
                         std::string* stampOut);
