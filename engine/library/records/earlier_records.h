#pragma once
// The earlier record-file operations: each earlier form is the one
// implementation with its switch (width format, kept formulas, evaluated
// formulas, tag lines, calculation header), plus the tag list, linked-item
// locks, the check-state rewrite and the maintenance of a note's records
// and archives. Nothing of the running system calls most of them.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/types.h"

class MNote;
class MTree;
class RecordOut;
class TDicAry;
class Tarrys;
class Tkdat;
class Tkdats;
class Tstrs;
class VCnames;
struct RecordLineTable;

namespace earlier {

int WriteRecordDocument(const char* path, Tkdats& items, const char* fileHeader, const char* sectionHeader,
                        int selection, const char* memo, const char* calcHeader, bool evaluate);
void WriteTableColumns(RecordOut& out, const Tarrys& table, int32_t itemFlags, bool evaluate);
int WriteRecordRows(const char* path, Tkdats& items, int link, const VCnames& names, const RecordLineTable& old);
int MergeRecordFile(const char* source, const char* work, const char* noteName, int index, const char* newLabel,
                    std::string* oldLabelOut);
int StampConfirmation(const MNote& note, int index, const std::string& text);
int LoadRecordIntoItems(MNote& note, Tkdats& items, int selection, const char* folder, int itemIndex, bool onlyThatItem,
                        const VCnames& names);
int LoadRecordSection(int mode, Tkdats& items, const char* path, const char* sectionName, int occurrence,
                      std::string* paraOut, bool keepFormulas);
int ReadKsxRecord(MNote& note, Tkdats& items, int index, int mode, const char* folder);
int SaveCommonRecords(MNote& note, Tkdats& items, const VCnames& names);
// The file header is the note's last common record's header.
int SaveIndividualRecord(MNote& note, Tkdats& items, const VCnames& names);
int ImportRecordIntoNote(qrx::Hwnd window, MNote& note, Tkdats& items, const char* label, int index,
                         std::string* stampOut, const VCnames& names);
// The marked items as a kept document (system folder, base name, "KKK");
// the note named in a replaced file's first line loses one kept document.
int SaveKeptDocument(MTree* root, MNote& note, Tkdats& items, const char* baseName);

}  // namespace earlier

// --- tag list and linked items ---
void SetCheckEntry(int state);
void CollectLinkedItems(const Tkdats& items, TDicAry& list, const VCnames& names);
void ProtectLinkedItems(Tkdats& items, const TDicAry& list);
void ReleaseLinkedItems(Tkdats& items, const TDicAry& list);

// --- earlier loaders ---
int ReadRecordByName(MNote& note, Tkdats& items, const char* path);
int ReadCalcResultsOld(Tkdats& items, std::string* paraOut);
void ResetAllItems(Tkdats& items);
void ResetFlaggedColumns(Tarrys& table);

// --- earlier writers ---
int WriteCommonHeader(const MNote& note, const char* path, const VCnames& names);
int MergeRecordFileByLabel(const char* source, const char* work, const char* noteName, const char* label,
                           std::string* oldTextOut);
// The record file with the note's check state into work (the rewrite's
// work file, SetCheckState holding the record file).
int WriteCheckState(const char* base, const char* noteName, int state, const std::string& work);
int SetCheckState(const char* base, const char* noteName, int state);

// --- a note's records and archives ---
void ListImportRecords(const MNote& note, const char* folder, Tstrs& list);
void GetImportRecordLabel(const MNote& note, int index, std::string& out);
bool ImportLabelExists(const char* base, const char* noteName, const char* label);
void ListRecordMemberKeys(const MNote& note, const char* folder, Tstrs& list);
int ExportNoteRecords(const MNote& note);
int DeleteNoteRecords(const MNote& note);
void GetNoteRecordInfo(const MNote& note, int* count, int* size);
int DeleteImportRecord(MNote& note, const char* folder, int index, const VCnames& names);
int DeleteImportRecordByLabel(MNote& note, const char* label, const VCnames& names);
int RelabelImportRecord(MNote& note, const char* folder, int index, const char* newLabel, const VCnames& names);
void ScanNoteRecords(const char* path, const std::vector<MNote*>& notes);
void RecountLibraryNotes(MTree* root, const VCnames& names);
void CountKeptDocuments(MTree* root);
// Asks before it repairs; 0.
int CheckNoteArchive(qrx::Hwnd window, const MNote& note, const char* folder);

// Removes every member of the record (names beginning with prefix) from the
// archive and its split files. 0, 1 nothing to remove, -1 on failure.
int ArchiveDeleteRecord(const char* archive, const char* prefix);
// Counts (and with repair, mends) stray single-member files of an archive.
int ArchiveImportSingles(const char* archive, bool repair);
