#pragma once
// Helpers shared by the package writer's files: record heads, lengths
// written in place, block copies and the stored working-folder files.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct KDoc;

namespace package_writer_detail {

struct RecordHead {
    uint16_t id = 0;
    uint16_t attr = 0;
    uint32_t length = 0;
    int64_t payload = 0;  // file position of the payload
};

// Writes bytes at the handle (through the record writer); false on failure.
bool PutBytes(int handle, const void* data, size_t n);
bool PutRecordHead(int handle, uint16_t id, uint16_t attr, uint32_t length);
// A record head with length 0; answers where the length lies, or -1.
int64_t BeginRecord(int handle, uint16_t id, uint16_t attr);
// Writes the length of everything behind it and returns to the end.
bool EndRecord(int handle, int64_t lengthAt);
// Exactly n bytes from one handle to the other; a short read fails
// (FIO_SHORT_READ).
bool CopyBytes(int from, int to, uint64_t n, size_t block);
// Everything up to the end of the file.
bool CopyFileToEnd(int from, int to);
// The next record head of a package of fileSize bytes; false (with
// FIO_SHORT_READ) when the head or its payload does not fit what is left.
bool ReadRecordHead(int handle, int64_t fileSize, RecordHead& head);
// Whether two paths name the same file.
bool SameFile(const std::string& a, const std::string& b);
void ShowOpenError(const std::string& path, const char* caption);
// Positions src at the body of the attached file's own record in the
// package it was read from (bodyOffset, the Tkmx's) and answers the body's
// length; false when the source holds no record of that file there.
bool SeekSourceBody(const KDoc& doc, int32_t bodyOffset, int src, uint64_t& length);
// Records 0x1301 of the working folder, leaving out the files at the paths
// given. A file that cannot be opened fails the write, told in a box unless
// the caller tells its own failure.
bool WriteStoredFiles(int handle, const std::vector<std::string>& skip, bool tell = true);

}  // namespace package_writer_detail
