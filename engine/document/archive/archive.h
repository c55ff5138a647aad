#pragma once
// Library archives: flat containers of named members, one file per archive
// kind (KFX entry layers, KFY form layers, KFZ attachment packs) beside a
// note's record files. A member's body may live in a split member file
// ("KFN0" header) in the archive's folder; the archive then keeps a
// two-byte stub and lists the split file in its reserved member.
//
// Operations answer 0 for success and negative codes for failure; none shows
// a message. They use the Fio functions and leave FioError set as the last
// file operation left it.
#include <cstdint>
#include <string>

#include "engine/common/items/items.h"

// Archive kinds.
enum : int { ARCHIVE_KIND_ENTRY = 0, ARCHIVE_KIND_FORM = 1, ARCHIVE_KIND_ATTACH = 2 };

// Format constants.
inline constexpr int16_t kArchiveMagic = 2926;
inline constexpr int16_t kArchiveVersion = 1;
inline constexpr size_t kArchiveNameMax = 126;      // bytes of a member name
inline constexpr size_t kSplitMemberNameMax = 111;  // bytes of a name kept in a split file
inline constexpr int kSplitHeaderSize = 128;
// Name of the reserved member that holds the split list.
extern const char* const kArchiveSplitListName;  // "\x01_DVD_MARK_STR"

// Makes the kind current for the following operations, remembering the one
// it replaces (only one is remembered).
void SelectArchiveKind(int kind);
// Returns to the remembered kind, if any.
void RestoreArchiveKind();
// Extension of the current kind: "KFX", "KFY" or "KFZ".
const char* ArchiveExtension();

// The archive file of a name in the current kind: a name with a colon is a
// full path without extension; any other name lies in the site folder.
std::string ArchiveFilePath(const char* archive);

// Read-only handle of the archive file; negative when it cannot be opened.
int ArchiveOpen(const char* archive);
// Read-only handle of the split file that the last lookup answering
// ARCHIVE_IN_SPLIT_FILE found; the body starts at byte 128.
enum ArchiveSplitSelector { kArchiveSplitFile = 3 };
int ArchiveOpen(ArchiveSplitSelector);

// True when the name table holds the member; true for an empty archive name.
bool ArchiveHasMember(const char* archive, const char* member);

// ArchiveFindMember answers: -1 archive missing or name empty, -4 header or
// tables bad, 0 no such member, ARCHIVE_IN_SPLIT_FILE body in a split file,
// anything else the body's offset in the archive file. size gets the body size.
enum : int { ARCHIVE_IN_SPLIT_FILE = 3 };
int ArchiveFindMember(const char* archive, const char* member, int* size);
// Full path of the split file found by the last lookup that answered 3.
const char* ArchiveSplitFilePath();

// Adds, replaces (the old name when given, else the member) or, without a
// source, removes a member. 0 done; -1 nothing to remove, no readable
// source, or a name over the format's limits; -4 header bad; otherwise the
// negated file-error word, with the archive as it was.
int ArchiveStoreMember(const char* archive, const char* member, const char* sourcePath, const char* oldMember);

// Every member name in member order (the reserved one included); empty when
// the archive cannot be read.
void ArchiveListMembers(const char* archive, Tstrs& list);

// Copies a member's body into a file. 0 done; -1 no such member or the
// archive cannot be read; -2 the target cannot be created; else the code of
// CopyFileRange.
int ArchiveExtractMember(const char* archive, const char* targetPath, const char* member);

// A name "<dir><prefix>xxxx.<ext>" (xxxx four hex digits) that no file has.
// 0, or -1 when every number is taken.
int MakeUniqueTempName(const char* dir, const char* prefix, const char* ext, std::string& out);

// Copies length bytes from offset of src to the current position of dst in
// blocks of 32000 bytes; length 0 copies up to the end of src. 0, or the
// negated file-error word (-8 for a failed write when copying to the end).
int CopyFileRange(int src, int dst, int64_t offset, int64_t length);

// Writes a split member file: header with the name, length bytes of src from
// offset, two zero bytes. False when it cannot be created or written whole,
// or the name does not fit its field.
bool WriteSingleMemberFile(const char* path, int src, int64_t offset, int64_t length, const char* member);

// Tests: the kind state and last split path as at start; the split-file
// name numbers seeded.
void ResetArchiveStateForTest(unsigned seed);
