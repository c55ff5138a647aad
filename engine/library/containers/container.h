#pragma once
// The 2927 container shared by sheet libraries (".SSD") and document-set
// files (".SSV"): a 64-byte header (magic, version, library number, member
// count, directory size, 48-byte title), the directory (size, attribute,
// name, comment per member) and the members' data back to back.
//
// Every length and size read is checked against the bytes that remain: a
// damaged container answers -4, never an over-read. A container is
// rewritten into a work file of its own (one per process and rewrite) and
// renamed over the old file in one step; a failed rename leaves the old one.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_lock.h"

class TDic;
class TDicAry;
class RecordWriter;

namespace container {

inline constexpr uint16_t kMagic = 2927;
inline constexpr int kHeaderSize = 64;
inline constexpr size_t kTitleField = 48;
inline constexpr size_t kTextMax = 255;  // names and comments

struct Header {
    uint32_t number = 0;
    uint32_t count = 0;
    uint32_t dirSize = 0;
    std::string title;
};

// One directory entry while a container is read or rewritten; offset is
// where its data lies in the source file.
struct GRPAry {
    int64_t offset = 0;
    uint32_t size = 0;
    uint32_t attr = 0;
    std::string name;
    std::string comment;
    size_t EntryBytes() const { return 14 + name.size() + comment.size(); }
};

// <system folder>\<name>.<ext>; empty when the name is no plain base name.
std::string Path(const char* ext, std::string_view name);
// -1 missing (or an unusable name), 1 read-only, 0 writable.
int Exists(const char* ext, std::string_view name);
// The open file at offset 64; -1 cannot be opened or read, -4 not a 2927
// container of version 1 or below.
int OpenHeader(const std::string& path, Header& h);
// Reads the directory at the handle's position (just past the header):
// 0, or -4 when the directory or a member's data does not fit the file.
int ReadDirectory(int handle, const Header& h, std::vector<GRPAry>& out);

void WriteHeader(RecordWriter& w, uint32_t number, uint32_t count, uint32_t dirSize, std::string_view title);
void WriteEntry(RecordWriter& w, const GRPAry& e);
// The title as stored: at most 47 bytes, cut on a character boundary.
std::string StoredTitle(std::string_view title);
// Creates a new work file of this process in the system folder
// ("SSD.<pid>.<random part>.WRK", qrx::NewWorkFile), put on the process's
// list of work files so that a process killed before its rename leaves it
// to the next start's sweep; its handle and name, or -1.
int CreateWorkFile(std::string& work);
// Puts the work file in place of the container the lock holds (held from
// its read, since another program may rewrite it too) in one rename, the
// lock going along; false (work file deleted) when that fails.
bool Replace(qrx::FileRewriteLock& lock, const std::string& work);
// Copies length bytes at offset of src to the position of dst (32000-byte blocks).
bool CopyData(int src, int64_t offset, int64_t length, int dst);

int Create(const char* ext, std::string_view name, std::string_view title);
int Copy(const char* ext, std::string_view name, const TDic& entry);
int Delete(const char* ext, std::string_view name);
int List(const char* ext, TDicAry& list);
// May rename the file: name becomes the entry's key then.
int SetInfo(const char* ext, std::string& name, const TDic& entry);
int ListMembers(const char* ext, std::string_view name, TDicAry& list);

}  // namespace container
