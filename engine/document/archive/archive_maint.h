#pragma once
// Maintenance of library archives: removing members by position, counting
// and moving the bodies of one record (the members whose names begin with a
// note name and the byte 0x01) out to split files and back, and checking
// the split files against the archive's split list.
#include <cstdint>
#include <vector>

// Removes the members at the positions (as read; order and repeats do not
// matter). 0 done, also when the archive does not exist; -1 the archive
// cannot be read or written.
int ArchiveRewrite(const char* archive, const std::vector<uint16_t>& positions);

// Members of the record kept in the archive and moved out to split files.
void ArchiveRecordInfo(const char* archive, const char* prefix, int* inArchive, int* inSplitFiles);

// Moves the record's bodies out into split files. 0 done; 1 nothing to
// move; -1 archive missing or a copy failed; -4 header or tables bad.
int ArchiveExportRecord(const char* archive, const char* prefix);

// Brings the record's bodies back from their split files. 0 done; 1 nothing
// to bring back; -1 archive or split file missing or unfit, or a copy
// failed; -4 header or tables bad.
int ArchiveImportRecord(const char* archive, const char* prefix);

// Counts disagreements between the split list and the split files on disk;
// with repair, deletes unlisted split files and removes members whose split
// file is missing. -1 when the archive or a split file exists but cannot be
// read (nothing is touched) or the repair's rewrite failed.
int ArchiveCheckSplitFiles(const char* archive, bool repair);
