#pragma once
// What a folder holds, entry by entry, to tell whether anything was written
// in it: a file rewritten with the same bytes shows by its new inode and
// time as well as one whose bytes changed, a folder by its time when an
// entry was made or removed in it.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qrx::testing {

struct ListedEntry {
    bool folder = false;
    uint64_t size = 0;
    int64_t modifiedNs = 0;
    uint64_t inode = 0;
    uint32_t mode = 0;
    uint64_t digest = 0;  // of a file's bytes
    bool operator==(const ListedEntry&) const = default;
};

// Linux paths relative to the folder, links not followed. Paths that are,
// or lie under, one of leaveOut (relative too) are not listed. Without
// folderTimes a folder is listed by its name alone, for a test where a
// file is made and removed again in it.
using FolderListing = std::map<std::string, ListedEntry>;
FolderListing ListFolder(const std::string& linuxFolder, const std::vector<std::string>& leaveOut = {},
                         bool folderTimes = true);

// One line per entry made, gone or changed between the two; empty when
// none was.
std::string ListingChanges(const FolderListing& before, const FolderListing& after);

}  // namespace qrx::testing
