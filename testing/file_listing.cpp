/*
 * Walks a folder tree into a map from relative path to the kind, size, time, inode, mode and byte
 * digest found there, and compares two such maps. A test calls ListFolder before and after the
 * step it watches, then hands both maps to ListingChanges for a readable account.
 */
#include "testing/file_listing.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace qrx::testing {

namespace {

uint64_t DigestOf(const std::string& path) {
    // FNV-1a over the bytes.
    uint64_t h = 14695981039346656037ull;
    std::ifstream in(path, std::ios::binary);
    char buf[65536];
    // The last read of a file fails yet may leave bytes in the buffer, so gcount is asked too:
    // 70000 bytes come as 65536, then 4464 with the failed read, then 0.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); ++i) {
            h ^= static_cast<unsigned char>(buf[i]);
            h *= 1099511628211ull;
        }
    }
    return h;
}

bool LeftOut(const std::string& rel, const std::vector<std::string>& leaveOut) {
    // The slash test spares siblings: "a/b" leaves out "a/b" and "a/b/c" but not "a/bc".
    for (const std::string& l : leaveOut)
        if (rel == l || (rel.size() > l.size() && rel.compare(0, l.size(), l) == 0 && rel[l.size()] == '/'))
            return true;
    return false;
}

}  // namespace

FolderListing ListFolder(const std::string& linuxFolder, const std::vector<std::string>& leaveOut, bool folderTimes) {
    namespace fs = std::filesystem;
    FolderListing out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(linuxFolder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string path = it->path().string();
        const std::string rel = fs::relative(it->path(), linuxFolder, ec).string();
        if (LeftOut(rel, leaveOut)) {
            if (it->is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) continue;
        ListedEntry e;
        e.folder = S_ISDIR(st.st_mode);
        e.size = e.folder ? 0 : uint64_t(st.st_size);
        e.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        e.inode = uint64_t(st.st_ino);
        e.mode = uint32_t(st.st_mode);
        // Only regular files are opened: a link would give its target's bytes, and a pipe could
        // block.
        if (S_ISREG(st.st_mode)) e.digest = DigestOf(path);
        if (e.folder && !folderTimes) e.modifiedNs = 0;
        out[rel] = e;
    }
    return out;
}

std::string ListingChanges(const FolderListing& before, const FolderListing& after) {
    std::string changes;
    for (const auto& [path, entry] : before) {
        auto it = after.find(path);
        if (it == after.end()) {
            changes += "gone: " + path + "\n";
            continue;
        }
        // The notes tell how it was written: same bytes written in place give "(time)" alone, a
        // replacing file also "(a new file)".
        if (it->second == entry) continue;
        changes += "changed: " + path;
        if (it->second.digest != entry.digest) changes += " (bytes)";
        if (it->second.inode != entry.inode) changes += " (a new file)";
        if (it->second.modifiedNs != entry.modifiedNs) changes += " (time)";
        if (it->second.mode != entry.mode) changes += " (mode)";
        changes += "\n";
    }
    for (const auto& [path, entry] : after)
        if (!before.count(path)) changes += "new: " + path + "\n";
    return changes;
}

}  // namespace qrx::testing
