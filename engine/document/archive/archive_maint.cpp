#include "engine/document/archive/archive_maint.h"

#include <cstring>
#include <set>
#include <string>

#include "engine/common/env/fio.h"
#include "engine/document/archive/archive.h"
#include "engine/document/archive/archive_p.h"
#include "platform/files.h"
#include "platform/own_folders.h"

using archive_detail::ArchiveImage;
using archive_detail::BodySource;
using archive_detail::Member;
using archive_detail::ReadForLookup;
using archive_detail::ReadResult;

namespace {

bool HasPrefix(const std::string& name, const char* prefix) {
    size_t n = prefix ? std::strlen(prefix) : 0;
    return name.size() >= n && std::memcmp(name.data(), prefix, n) == 0;
}

void DeleteAll(const std::vector<std::string>& paths) {
    for (const std::string& p : paths) qrx::DeleteFileAt(p);
}

// The split file holds a body of that size for that member, and its end mark.
bool SplitFileFits(const std::string& path, const std::string& member, uint32_t size) {
    int h = FioOpenRead(path.c_str());
    if (h < 0) return false;
    char head[kSplitHeaderSize];
    long got = FioRead(h, head, sizeof head);
    int64_t fileSize = FioFileSize(h);
    FioClose(h);
    if (got != long(sizeof head) || std::memcmp(head, "KFN0", 4) != 0) return false;
    if (std::string(head + 16, strnlen(head + 16, kSplitHeaderSize - 16)) != member) return false;
    return fileSize >= int64_t(kSplitHeaderSize) + int64_t(size) + 2;
}

}  // namespace

int ArchiveRewrite(const char* archive, const std::vector<uint16_t>& positions) {
    ArchiveImage img(archive);
    if (!img.HoldForRewrite()) return -1;
    switch (img.Read()) {
        case ReadResult::Ok:
            break;
        case ReadResult::Missing:
            return 0;
        default:
            return -1;
    }
    std::set<size_t> drop;
    for (uint16_t p : positions)
        if (p < img.members.size()) drop.insert(p);

    std::vector<std::string> oldSplitFiles;  // deleted once the new archive is in place
    std::vector<Member> kept;
    for (size_t i = 0; i < img.members.size(); ++i) {
        Member& m = img.members[i];
        if (!drop.count(i)) {
            kept.push_back(std::move(m));
            continue;
        }
        if (m.size != 2) continue;
        int s = img.FindSplit(m.name);
        if (s < 0) continue;
        oldSplitFiles.push_back(img.dir + img.split[size_t(s)].value);
        img.split.erase(img.split.begin() + s);
    }
    img.members = std::move(kept);
    if (img.Rewrite(-1) != 0) return -1;
    DeleteAll(oldSplitFiles);
    return 0;
}

void ArchiveRecordInfo(const char* archive, const char* prefix, int* inArchive, int* inSplitFiles) {
    int a = 0, s = 0;
    ArchiveImage img(archive);
    if (img.Read() == ReadResult::Ok) {
        for (const Member& m : img.members) {
            if (!HasPrefix(m.name, prefix)) continue;
            if (m.size == 2)
                ++s;
            else
                ++a;
        }
    }
    if (inArchive) *inArchive = a;
    if (inSplitFiles) *inSplitFiles = s;
}

int ArchiveExportRecord(const char* archive, const char* prefix) {
    ArchiveImage img(archive);
    if (!img.HoldForRewrite()) return -1;
    if (int rc = ReadForLookup(img); rc != 0) return rc;
    std::vector<std::string> written;
    for (size_t i = 0; i < img.members.size(); ++i) {
        Member& m = img.members[i];
        if (img.IsReserved(i) || !HasPrefix(m.name, prefix) || m.size == 2) continue;
        // A name that does not fit a split file's header stays in the archive.
        if (m.name.size() > kSplitMemberNameMax) continue;
        std::string file = archive_detail::NewSplitFileName(img);
        std::string path = img.dir + file;
        // A member becomes a stub only when its split file holds its body.
        if (file.empty() || !WriteSingleMemberFile(path.c_str(), img.handle, m.oldOffset, m.size, m.name.c_str())) {
            DeleteAll(written);
            return -1;
        }
        written.push_back(path);
        img.split.push_back(TDic{int32_t(m.size), m.name, file});
        m.size = 2;
        m.body = BodySource::Stub;
    }
    if (written.empty()) return 1;
    if (img.Rewrite(-1) != 0) {
        DeleteAll(written);  // the old archive lists none of them
        return -1;
    }
    return 0;
}

int ArchiveImportRecord(const char* archive, const char* prefix) {
    ArchiveImage img(archive);
    if (!img.HoldForRewrite()) return -1;
    if (int rc = ReadForLookup(img); rc != 0) return rc;
    std::vector<std::string> broughtBack;
    for (size_t i = 0; i < img.members.size(); ++i) {
        Member& m = img.members[i];
        if (img.IsReserved(i) || !HasPrefix(m.name, prefix) || m.size != 2) continue;
        int s = img.FindSplit(m.name);
        if (s < 0) continue;
        const TDic& e = img.split[size_t(s)];
        m.size = uint32_t(e.number);
        m.body = BodySource::SplitFile;
        m.splitPath = img.dir + e.value;
        // Bring back only a body that is really there.
        if (!SplitFileFits(m.splitPath, m.name, m.size)) return -1;
        broughtBack.push_back(m.splitPath);
        img.split.erase(img.split.begin() + s);
    }
    if (broughtBack.empty()) return 1;
    if (img.Rewrite(-1) != 0) return -1;
    DeleteAll(broughtBack);
    return 0;
}

int ArchiveCheckSplitFiles(const char* archive, bool repair) {
    ArchiveImage img(archive);
    // A repair holds the archive from the check to its rewrite.
    if (repair && !img.HoldForRewrite()) return -1;
    switch (img.Read()) {
        case ReadResult::Ok:
        case ReadResult::Missing:
            break;
        default:
            return -1;  // an unreadable archive says nothing about which files are orphans
    }
    // An archive that is there but did not open is no reason to call its split files orphans.
    if (img.handle < 0 && qrx::FileExists(img.path)) return -1;
    img.Close();

    struct Found {
        std::string member, file;
        bool listed = false;
    };
    std::vector<Found> found;
    const std::string stem = img.base + "_";
    for (const qrx::FindEntry& fe : qrx::FindFiles(img.dir + stem + "*.kfn")) {
        if (fe.isDirectory || fe.name.size() != stem.size() + 8) continue;
        int h = FioOpenRead((img.dir + fe.name).c_str());
        if (h < 0) continue;
        char head[kSplitHeaderSize];
        long got = FioRead(h, head, sizeof head);
        FioClose(h);
        // A file that could not be read may well be a listed one: no repair
        // may drop its member on that.
        if (got < 0) return -1;
        if (got != long(sizeof head) || std::memcmp(head, "KFN0", 4) != 0) continue;
        found.push_back({std::string(head + 16, strnlen(head + 16, kSplitHeaderSize - 16)), fe.name});
    }

    int faults = 0;
    std::vector<uint16_t> positions;
    for (const TDic& e : img.split) {
        bool hit = false;
        for (Found& f : found) {
            if (f.member == e.key && f.file == e.value) {
                f.listed = hit = true;
                break;
            }
        }
        if (hit) continue;
        ++faults;
        int k = img.FindMember(e.key);
        if (repair && k >= 0) positions.push_back(uint16_t(k));
    }
    for (const Found& f : found) {
        if (f.listed) continue;
        ++faults;
        // Never through another's link at the folder's name.
        if (repair) qrx::DeleteFileForCleanup(img.dir + f.file);
    }
    if (repair && !positions.empty() && ArchiveRewrite(archive, positions) < 0) return -1;
    return faults;
}
