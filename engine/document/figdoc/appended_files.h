#pragma once
// The appended-file table behind the pages of an entry-layer figure
// document: copies of the picture files its picture frames name. Entries
// back to back, little-endian:
//   i16 name length L counting the NUL (0 ends the table; 1..256 valid),
//   the name and its NUL, u32 data size S, S bytes.
// Reading writes each file into the working folder (unless a file of that
// name is there) and lists where each file's bytes lie in the document file.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kAppendedNameMax = 256;  // bytes of a name with its NUL

struct APDFile {
    std::string name;
    int64_t offset = 0;  // absolute position of the bytes in the document file
    int size = 0;
};

class APDFiles {
public:
    APDFiles() = default;
    // Reads the table at the handle's position into the per-process working
    // folder.
    explicit APDFiles(int handle);
    // The same into the given folder (none: nothing is written).
    APDFiles(int handle, const std::string& folder);

    // Reads the table; the handle ends behind the last entry read. A length
    // or size that does not fit the bytes that remain ends the table. A name
    // that is not a bare file name is neither written nor listed.
    void Read(int handle, const std::string& folder);
    // The data size, with the handle at the file's bytes; -1 when no entry
    // has that name (case counts), the handle then not moved.
    int SeekFile(int handle, const char* name) const;

    const std::vector<APDFile>& Files() const { return files_; }

private:
    std::vector<APDFile> files_;
};

// A name that can only name a file inside its folder: not empty, not "." or
// "..", no separator, colon or control byte (CP932 trail bytes aside).
bool IsBareFileName(std::string_view name);

// Writes one entry: the name and the whole file at sourcePath. 0, or -1
// when the name or the file cannot be taken (nothing written then) or a
// write failed (FioError).
int WriteAppendedFileEntry(int handle, std::string_view name, const char* sourcePath);
// The 16-bit 0 that ends a table.
int WriteAppendedFileTableEnd(int handle);
