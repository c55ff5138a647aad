#pragma once
// Archive internals shared by the everyday operations and the maintenance
// operations: the tables of an archive as read, and the rewrite through the
// work file.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/common/items/items.h"
#include "platform/file_lock.h"

namespace archive_detail {

// Where the body of a member comes from when the archive is written anew.
enum class BodySource {
    Old,        // the old archive, at oldOffset
    Stub,       // two zero bytes (the body lies in a split file)
    Source,     // the whole source file being stored
    SplitFile,  // a split file (splitPath), from byte 128
};

struct Member {
    std::string name;
    uint32_t size = 0;
    int64_t oldOffset = -1;
    BodySource body = BodySource::Old;
    std::string splitPath;  // BodySource::SplitFile
};

enum class ReadResult { Ok, Missing, BadHeader, Damaged };

class ArchiveImage {
public:
    ArchiveImage() = default;
    ~ArchiveImage();
    ArchiveImage(const ArchiveImage&) = delete;
    ArchiveImage& operator=(const ArchiveImage&) = delete;

    // Resolves the archive of a name in the current kind.
    explicit ArchiveImage(const char* archive);

    // Opens and reads the tables; the file stays open for the body copies.
    // Damaged tables leave FIO_SHORT_READ in FioError.
    ReadResult Read();
    void Close();

    bool IsReserved(size_t i) const;
    // First member of that name, or -1.
    int FindMember(const std::string& name) const;
    // First split entry of that key, or -1.
    int FindSplit(const std::string& key) const;
    // The split list stream as stored in the reserved member.
    std::string SplitListStream() const;

    // Writes the archive anew from the lists (the reserved member first when
    // the split list is not empty) and renames it over the old one. 0, -1
    // over the format's limits, else the negated file-error word; the old
    // archive stays as it was on failure.
    int Rewrite(int sourceHandle);
    // Holds the archive's lock from the read to the rewrite: another
    // program's change in between is not lost. False when it cannot be had.
    bool HoldForRewrite() { return rewriteLock.Take(path); }

    qrx::FileRewriteLock rewriteLock;
    std::string path;  // archive file
    std::string dir;   // its folder, with the separator
    std::string base;  // file name up to the first '.'
    int16_t magic = 2926, version = 1, reserved = 0;
    std::vector<Member> members;  // as read, reserved member included
    // The split list: number = body size, key = member name, value = split
    // file name without folder.
    TDicAry split;
    int handle = -1;
};

// Reads the archive for a look-up or a member operation: 0 read, -1 no
// archive, -4 an archive that cannot be read.
int ReadForLookup(ArchiveImage& img);

// "<dir><base>_xxxx.kfn": a fresh split file name (no folder); empty when none is free.
std::string NewSplitFileName(const ArchiveImage& img);
// The split file name is a plain name inside the archive's folder.
bool IsSafeSplitName(const std::string& name);

}  // namespace archive_detail
