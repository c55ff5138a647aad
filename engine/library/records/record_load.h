#pragma once
// Entry items from record files: a note's common records and individual
// record, one imported record, one table item back from its record, and
// the table loaders they share.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/document/package/library_services.h"  // ResetItemValues

class MNote;
class TDicAry;
class Tarrys;
class Tkdat;
class Tkdats;
class VCnames;
struct RecordLineTable;

// selection 0 everything, 1 the marked items (or item itemIndex), 2 all
// items, marking each loaded one. folder: the record files' folder (null:
// the site folder); names: the common records' names.
int LoadRecordIntoItems(MNote& note, Tkdats& items, int selection, const char* folder, int itemIndex, bool onlyThatItem,
                        const VCnames& names);
// The index-th imported record of the note (0 the newest).
int ReadKsxRecord(MNote& note, Tkdats& items, int index, int mode, const char* folder);
// occurrence >= 0 prefix search, -1 exact, -2 exact over every item.
int LoadRecordSection(int mode, Tkdats& items, const char* path, const char* sectionName, int occurrence,
                      std::string* paraOut);
// start > 0 the N lines from that line, 0 the initial values, < 0 only empties.
void LoadTableColumns(Tarrys& table, int start, bool keepFormulas, bool widthFormat, const RecordLineTable& lines);
// 1 when the item's H line was found. A linked item reads its common
// record through names (null: the open document's list); without a list
// that names its record the answer is 0.
int LoadTableItemFromRecord(const MNote& note, Tkdat& item, const std::vector<uint8_t>* rowMask, int column, int row,
                            const VCnames* names = nullptr);
void LoadTableColumnsMasked(Tarrys& table, int start, const std::vector<uint8_t>& rowMask,
                            const RecordLineTable& lines);
void LoadTableCell(Tarrys& table, int start, int column, int row, const RecordLineTable& lines);

// --- the switches of the earlier loaders ---
struct RecordLoadSwitches {
    bool widthFormat = false;      // loaded values take their width format
    bool keepFormulas = false;     // contents and cells beginning "=" stay
    bool skipLockedLinks = false;  // linked items whose link is locked are passed over
};
int LoadRecordIntoItemsWith(const RecordLoadSwitches& sw, MNote& note, Tkdats& items, int selection, const char* folder,
                            int itemIndex, bool onlyThatItem, const VCnames& names);
int LoadRecordSectionWith(const RecordLoadSwitches& sw, int mode, Tkdats& items, const char* path,
                          const char* sectionName, int occurrence, std::string* paraOut);
int ReadKsxRecordWith(const RecordLoadSwitches& sw, MNote& note, Tkdats& items, int index, int mode,
                      const char* folder);
// A linked item some entry of the list (value: the item's name) locks
// with a number other than 0.
bool IsLinkLocked(const Tkdat& item, const TDicAry& list);
