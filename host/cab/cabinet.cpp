#include "host/cab/cabinet.h"

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <optional>

#include "platform/cabinet/cabinet.h"
#include "platform/cp932.h"
#include "platform/cp932_check.h"
#include "platform/files.h"
#include "platform/folder_walk.h"
#include "platform/held_open.h"
#include "platform/own_folders.h"
#include "platform/process.h"
#include "platform/winpath.h"

namespace {

// One extraction at a time.
struct Extraction {
    std::string names;                  // met so far, joined by "/"
    std::string wanted;                 // empty: every member
    std::optional<std::string> folder;  // none: only list
    std::string openPath;               // the member being written
};

Extraction& State() {
    static Extraction state;
    return state;
}

// Position of the last backslash that is not the second byte of a
// double-byte character, or npos.
size_t LastSeparator(const std::string& path) {
    for (size_t i = path.size(); i-- > 0;)
        if (path[i] == '\\' && !qrx::IsTrailPosition(path, i)) return i;
    return std::string::npos;
}

// A member name stays inside the folder it is extracted into.
bool IsPlainName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || !qrx::IsValidCp932(name)) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if ((c == '\\' && !qrx::IsTrailPosition(name, i)) || c == '/' || c == ':') return false;
    }
    return true;
}

// FILETIME units of a DOS date and time taken as local time.
int64_t DosTimeToFileTime(uint16_t date, uint16_t time) {
    std::tm tm{};
    tm.tm_year = 80 + (date >> 9);
    tm.tm_mon = ((date >> 5) & 0x0F) - 1;
    tm.tm_mday = date & 0x1F;
    tm.tm_hour = time >> 11;
    tm.tm_min = (time >> 5) & 0x3F;
    tm.tm_sec = (time & 0x1F) * 2;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == std::time_t(-1)) return 0;
    return (int64_t(t) + 11644473600LL) * 10000000LL;
}

enum class CopyResult { Done, CannotOpen, NotCabinet, Failed };

CopyResult RunCopy(const char* cabinet, const std::string& wanted, std::optional<std::string> folder) {
    Extraction& st = State();
    st.names.clear();
    st.wanted = wanted;
    st.folder = std::move(folder);
    st.openPath.clear();
    const std::string path = cabinet ? cabinet : "";
    const int fd = qrx::FileOpen(path, qrx::kOpenRead);
    if (fd < 0) return CopyResult::CannotOpen;
    qrx::FileClose(fd);
    if (!qrx::IsCabinetFile(path)) return CopyResult::NotCabinet;
    auto copyFile = [](const qrx::CabMember& m) {
        CabNotifyRecord r;
        r.name = m.name;
        return CabNotify(kCabCopyFile, r);
    };
    auto closeFile = [](const qrx::CabMember& m, int handle) {
        CabNotifyRecord r;
        r.name = m.name;
        r.handle = handle;
        r.dosDate = m.dosDate;
        r.dosTime = m.dosTime;
        r.attributes = m.attributes;
        return CabNotify(kCabCloseFileInfo, r) == 1;
    };
    return qrx::CopyCabinet(path, copyFile, closeFile) ? CopyResult::Done : CopyResult::Failed;
}

std::string FolderOf(const std::string& path) {
    const size_t sep = LastSeparator(path);
    return sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
}

// A folder of this process's own beside the cabinet, so that two documents
// unpacked at once never meet in one "BASE.wqd".
std::string MakeOwnFolder(const std::string& parent) {
    static int serial = 0;
    if (!qrx::MayChangeFileAt(qrx::ToLinuxPath(parent + "CAB"))) return {};
    for (int tries = 0; tries < 100; ++tries) {
        std::string folder = parent + "CAB" + std::to_string(qrx::ProcessId()) + "_" + std::to_string(++serial);
        // Made here and now, the user's alone: nobody else puts a file or a
        // link into it.
        const std::string linux = qrx::ToLinuxPath(folder);
        if (qrx::MakeFolderWalked(linux, 0700) != 0) continue;
        // What is unpacked into it is reached from it from now on.
        if (const int fd = qrx::OpenFolderWalked(linux); fd >= 0) {
            qrx::HoldFolderForWalks(linux, fd);
            ::close(fd);
        }
        return folder + "\\";
    }
    return {};
}

// The package takes the cabinet's place in one step: renamed over it, or,
// when the cabinet is held (a document's served copy), held in its place
// and reached by no name either.
bool TakeCabinetsPlace(const std::string& extracted, const std::string& target) {
    if (!qrx::IsHeldFile(target)) return qrx::ReplaceFileWith(extracted, target);
    const int fd = qrx::FileOpen(extracted, qrx::kOpenRead | qrx::kOpenNoLink);
    if (fd < 0) return false;
    // Its name goes first: no change of mode through it reaches what is held.
    qrx::SetFileReadOnly(extracted, false);
    const bool held = qrx::DeleteFileAt(extracted) && qrx::HoldFile(target, fd);
    qrx::FileClose(fd);
    return held;
}

}  // namespace

int CabNotify(int notification, const CabNotifyRecord& record) {
    Extraction& st = State();
    if (notification == kCabCopyFile) {
        if (!st.wanted.empty() && !qrx::EqualsNoCase(st.wanted, record.name)) return 0;
        const bool extracting = st.folder && !st.folder->empty();
        // A member whose name would leave the folder is never written.
        if (extracting && !IsPlainName(record.name)) return 0;
        if (!st.names.empty()) st.names += "/";
        st.names += record.name;
        if (!extracting) return 0;
        st.openPath = *st.folder + record.name;
        qrx::DeleteFileAt(st.openPath);
        const int fd = qrx::FileOpen(st.openPath, qrx::kOpenWrite | qrx::kOpenCreate | qrx::kOpenCreateNew);
        return fd > 0 ? fd : -1;
    }
    if (notification == kCabCloseFileInfo) {
        if (!st.folder || st.folder->empty()) return 0;
        const bool closed = qrx::FileClose(record.handle) == 0;
        qrx::FileTimes times;
        if (qrx::GetFileTimesAt(st.openPath, times)) {
            const int64_t stamp = DosTimeToFileTime(record.dosDate, record.dosTime);
            if (stamp) {
                times.creation = times.write = stamp;
                qrx::SetFileTimesAt(st.openPath, times);
            }
        }
        // Of the attributes only read-only means anything here.
        if ((record.attributes & 0x27) & qrx::kCabAttrReadOnly) qrx::SetFileReadOnly(st.openPath, true);
        st.openPath.clear();
        return closed ? 1 : 0;
    }
    return 0;
}

int ExtractCabinet(const char* cabinet, const char* folder, std::string& names) {
    std::optional<std::string> target;
    if (folder) target = folder;
    switch (RunCopy(cabinet, "", target)) {
        case CopyResult::CannotOpen:
            return -1;
        case CopyResult::NotCabinet:
            return -2;
        case CopyResult::Failed:
            return -3;
        case CopyResult::Done:
            break;
    }
    names = State().names;
    return 0;
}

int ExtractCabinetFile(const char* cabinet, const char* folder, const char* member) {
    const std::string wanted = member ? member : "";
    if (wanted.empty() || !folder) return -1;
    if (RunCopy(cabinet, wanted, std::string(folder)) != CopyResult::Done) return -1;
    return qrx::EqualsNoCase(State().names, wanted) ? 0 : -1;
}

int UnpackBaseWqd(const char* path) {
    static const char kBase[] = "BASE.wqd";
    const std::string target = path ? path : "";
    std::string names;
    int result = ExtractCabinet(target.c_str(), nullptr, names);
    if (result != 0 || names != kBase) return result;

    const std::string own = MakeOwnFolder(FolderOf(target));
    if (own.empty()) return -1;
    result = ExtractCabinetFile(target.c_str(), own.c_str(), kBase);
    const std::string extracted = own + kBase;
    if (result == 0 && !TakeCabinetsPlace(extracted, target)) result = -1;
    // What is left of the folder goes, never through a link.
    qrx::EmptyAndRemoveOwnFolder(qrx::ToLinuxPath(own.substr(0, own.size() - 1)));
    return result;
}
