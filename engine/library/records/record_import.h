#pragma once
// Writing the shown document's values into a library note's record files:
// the common record files of its common records, its individual record
// (the update document) and imported records stamped with date, time and a
// label. The names list gives the common record files their names.
#include <string>

#include "platform/clock.h"
#include "platform/types.h"

class MNote;
class Tkdats;
class VCnames;

int SaveCommonRecords(MNote& note, Tkdats& items, const VCnames& names);
int SaveIndividualRecord(MNote& note, Tkdats& items);
// index -1 adds a new imported record; >= 0 replaces that one.
int ImportRecordIntoNote(qrx::Hwnd window, MNote& note, Tkdats& items, const char* label, int index,
                         std::string* stampOut);

// --- the switches of the earlier record operations ---
struct RecordSaveSwitches {
    bool earlier = false;      // tag lines and evaluated formulas, no check line
    bool uniqueStamp = false;  // an import's date-time advances past the note's own
    std::string fileHeader;    // the file's first line (empty: the record base name)
};
int SaveCommonRecordsWith(bool earlier, MNote& note, Tkdats& items, const VCnames& names);
int SaveIndividualRecordWith(const RecordSaveSwitches& sw, MNote& note, Tkdats& items);
int ImportRecordIntoNoteWith(const RecordSaveSwitches& sw, qrx::Hwnd window, MNote& note, Tkdats& items,
                             const char* label, int index, std::string* stampOut);
// One minute later: past 59 the hour, past 23 the next day, month and year.
void AdvanceStampMinute(qrx::LocalTime& t);
