#include "engine/document/package/attachments.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/common/env/applog.h"
#include "engine/common/env/desktop_open.h"
#include "engine/common/env/fio.h"
#include "engine/common/env/workdir.h"
#include "engine/common/items/attr_strings.h"
#include "engine/document/package/edit_lock.h"
#include "engine/document/package/held_files.h"
#include "engine/document/package/library_services.h"
#include "engine/document/package/memfile.h"
#include "engine/document/package/package.h"
#include "engine/document/package/package_p.h"
#include "engine/document/package/package_writer_p.h"
#include "platform/cp932.h"
#include "platform/cp932_check.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/folder_walk.h"
#include "platform/hand_over.h"
#include "platform/held_open.h"
#include "platform/msgbox.h"
#include "platform/own_folders.h"
#include "platform/process.h"
#include "platform/ui/window.h"
#include "platform/winpath.h"
#include "platform/work_files.h"

namespace {

constexpr int kMaxNumbered = 999;
// Attempts when another process takes a free name between test and create.
constexpr int kCreateAttempts = 8;

// Copies this process made, so a clean-up never deletes another's file.
std::vector<std::string>& OwnCopies() {
    static std::vector<std::string> copies;
    return copies;
}

AttachmentIconProvider& IconProvider() {
    static AttachmentIconProvider provider;
    return provider;
}

std::vector<std::string>& IconTypes() {
    static std::vector<std::string> types;
    return types;
}

// Text after the last "." (no dot: empty).
std::string ExtensionOf(std::string_view name) {
    size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
}

// Part of a path behind its last separator ("\\" or "/"); a trail byte 0x5C
// of a double-byte character is not a separator.
std::string FileNameOfPath(std::string_view path) {
    size_t start = 0;
    for (size_t i = 0; i < path.size(); i += qrx::CharLenAt(path, i))
        if (qrx::CharLenAt(path, i) == 1 && (path[i] == '\\' || path[i] == '/')) start = i + 1;
    return std::string(path.substr(start));
}

// Types the desktop may run as a program rather than show.
bool IsProgramType(std::string_view name) {
    static const char* const kTypes[] = {"EXE", "COM", "BAT", "CMD", "PIF", "SCR",     "JS",       "JSE",
                                         "VBS", "VBE", "WSF", "WSH", "MSI", "LNK",     "JAR",      "SH",
                                         "PY",  "PL",  "RUN", "BIN", "CPL", "DESKTOP", "APPIMAGE", "PS1"};
    std::string ext = qrx::UpperAscii(ExtensionOf(name));
    for (const char* t : kTypes)
        if (ext == t) return true;
    return false;
}

// A new file at the path, private to the user; fails when anything exists there.
int CreateNewFile(const std::string& winPath) {
    std::string linux = qrx::ToLinuxPath(winPath);
    if (!qrx::MayChangeFileAt(linux)) return -1;
    // From its folder as held (the temporary folder), never by the path.
    return qrx::OpenWalked(linux, qrx::LastLink::Keep, O_WRONLY | O_CREAT | O_EXCL);
}

// The folder this process made in the temporary folder to hand attached
// files out to the desktop's programs, as made: a folder found at its name
// that is not this one is not the process's to use, empty or remove.
struct HandOutPlace {
    std::string win, linux;
    dev_t dev = 0;
    ino_t ino = 0;
};
std::vector<HandOutPlace>& HandOutPlaces() {
    static std::vector<HandOutPlace> places;
    return places;
}

// Whether the folder made is still the one at its name.
bool StillMade(const HandOutPlace& place) {
    struct stat st;
    return qrx::StatWalked(place.linux, st, qrx::LastLink::Keep) && S_ISDIR(st.st_mode) && st.st_dev == place.dev &&
           st.st_ino == place.ino;
}

// That folder, WQDA<pid> (WQDA<pid>.<part> when the name was taken): made
// by this process alone, the user's alone, listed as a whole so a killed
// process leaves nothing. Empty when it cannot be made.
std::string HandOutFolder() {
    std::vector<HandOutPlace>& places = HandOutPlaces();
    if (!places.empty() && StillMade(places.back())) {
        qrx::FolderFault fault;
        const int fd = qrx::OpenPrivateFolderAt(AT_FDCWD, places.back().linux.c_str(), 0, fault);
        if (fd >= 0) {
            ::close(fd);
            return places.back().win + "\\";
        }
    }
    HandOutPlace place;
    const int fd = qrx::NewWorkFolder("WQDA", place.linux);
    if (fd < 0) return {};
    struct stat st;
    const bool known = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!known) {
        // Not to be told from another later: not used.
        if (qrx::EmptyAndRemoveOwnFolder(place.linux)) qrx::ReleaseWorkFileAt(place.linux);
        return {};
    }
    place.win = qrx::TempFolder() + place.linux.substr(place.linux.rfind('/') + 1);
    place.dev = st.st_dev;
    place.ino = st.st_ino;
    places.push_back(place);
    return place.win + "\\";
}

// The hand-out folders and the copies in them go (a link among them is
// removed, never followed); a folder at such a name that this process did
// not make stays as it is, and off the list.
void RemoveHandOutFolders() {
    for (const HandOutPlace& place : HandOutPlaces()) {
        if (!StillMade(place) || qrx::EmptyAndRemoveOwnFolder(place.linux)) qrx::ReleaseWorkFileAt(place.linux);
    }
    HandOutPlaces().clear();
}

// A new copy of the attached file at index for the desktop's program to
// show: made exclusively and never through a link in the hand-out folder,
// under the name of its working copy (the copy handed out before under
// that name goes first), and read-only on its own descriptor. Its bytes
// are those a save writes now: as held while the document's files are
// held, else its working copy's, read never through a link. Its path, or
// empty when it could not be made whole.
std::string HandOutCopy(size_t index) {
    const KDoc& d = Package().KDocAry[index];
    int in = -1;
    uint64_t length = 0;
    const bool held = DocumentFilesHeld() && HeldFilesFrom() != HeldFrom::WorkingCopies;
    const int fromHeld = held ? OpenHeldAttachment(index, in, length) : 0;
    if (fromHeld < 0) return {};
    if (fromHeld == 0) {
        in = qrx::FileOpen(TempPathOf(d.tempName), qrx::kOpenRead | qrx::kOpenNoLink);
        const int64_t size = in >= 0 ? qrx::FileSize(in) : -1;
        if (size < 0) {
            if (in >= 0) qrx::FileClose(in);
            return {};
        }
        length = uint64_t(size);
    }
    const std::string folder = HandOutFolder();
    const std::string path = folder + d.tempName;
    int out = -1;
    if (!folder.empty()) {
        const std::string linux = qrx::ToLinuxPath(path);
        if (qrx::MayChangeFileAt(linux)) qrx::UnlinkWalked(linux);
        out = CreateNewFile(path);
    }
    bool ok = out >= 0;
    std::string block;
    for (uint64_t left = length; ok && left > 0;) {
        const size_t n = size_t(std::min<uint64_t>(left, kPackageCopyBlock));
        block.resize(n);
        ok = qrx::FileRead(in, block.data(), n) == long(n) && qrx::FileWrite(out, block.data(), n) == long(n);
        left -= n;
    }
    qrx::FileClose(in);
    if (out < 0) return {};
    ok = ::fchmod(out, S_IRUSR) == 0 && ok;
    ok = ::close(out) == 0 && ok;
    if (!ok) {
        qrx::UnlinkWalked(qrx::ToLinuxPath(path));
        WriteDbgLog(("HandOutCopy: no whole copy of " + d.name).c_str());
        return {};
    }
    return path;
}

// The working copy of an attached file handed out for editing, writable
// again if it was made read-only: the file this process made, never one a
// link put in its place names. Empty when it is not such a file.
std::string WritableWorkingCopy(const KDoc& d) {
    const std::string path = TempPathOf(d.tempName);
    const int fd = qrx::FileOpen(path, qrx::kOpenRead | qrx::kOpenNoLink);
    if (fd < 0) return {};
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid();
    if (ok && !(st.st_mode & S_IWUSR)) ok = ::fchmod(fd, (st.st_mode & 0777) | S_IWUSR) == 0;
    qrx::FileClose(fd);
    return ok ? path : std::string();
}

// Lists an attached file whose copy is made, behind the others.
void AppendAttachment(KDoc d) {
    PackageState& p = Package();
    const AttachmentIcon icon = LookupAttachmentIcon(TempPathOf(d.tempName));
    p.AttachmentOrder.push_back(uint16_t(p.KDocAry.size()));
    p.KDocAry.push_back(std::move(d));
    p.TkmxAry.push_back(Tkmx{-1, icon});
}

}  // namespace

std::string SanitizeFileName(std::string_view name) {
    // Bytes that are no text of the code page could carry a separator
    // into the path: such a name is refused whole.
    if (!qrx::IsValidCp932(name)) return {};
    size_t start = 0;
    for (size_t i = 0; i < name.size(); i += qrx::CharLenAt(name, i)) {
        char c = name[i];
        if (qrx::CharLenAt(name, i) == 1 && (c == '\\' || c == '/' || c == ':')) start = i + 1;
    }
    std::string_view base = name.substr(start);
    std::string out;
    for (size_t i = 0; i < base.size();) {
        size_t n = qrx::CharLenAt(base, i);
        unsigned char c = static_cast<unsigned char>(base[i]);
        bool dropped =
            n == 1 && (c < 0x20 || c == 0x7F || c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*');
        if (!dropped) out.append(base.substr(i, n));
        i += n;
    }
    size_t lead = out.find_first_not_of(' ');
    out.erase(0, lead == std::string::npos ? out.size() : lead);
    // Neither byte can be a trail byte, so this never splits a character.
    while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
    return out;
}

std::string TempPathOf(std::string_view tempName) {
    std::string path;
    MakeTempPath(path, tempName);
    return path;
}

bool MakeUniqueAttachmentName(std::string_view name, std::string& out) {
    out.clear();
    std::string clean = SanitizeFileName(name);
    if (clean.empty()) clean = "noname";
    size_t dot = clean.rfind('.');
    std::string base = dot == std::string::npos ? clean : clean.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : clean.substr(dot);
    for (int i = 0; i <= kMaxNumbered; ++i) {
        std::string candidate = base;
        if (i > 0) candidate += "(" + std::to_string(i) + ")";
        candidate += ext;
        if (!qrx::FileExists(TempPathOf(candidate))) {
            out = candidate;
            return true;
        }
    }
    return false;
}

int CreateAttachmentCopy(std::string_view name, std::string& tempName) {
    tempName.clear();
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        std::string candidate;
        if (!MakeUniqueAttachmentName(name, candidate)) break;
        std::string path = TempPathOf(candidate);
        // Left behind by a killed process, it is swept at a later start.
        std::string linuxPath = qrx::ToLinuxPath(path);
        int fd = qrx::CreateListedWorkFile(linuxPath, [&path](std::string&) { return CreateNewFile(path); });
        if (fd >= 0) {
            OwnCopies().push_back(path);
            tempName = candidate;
            return fd;
        }
        if (errno != EEXIST) break;
    }
    WriteDbgLog(("CreateAttachmentCopy: no copy for " + std::string(name)).c_str());
    return -1;
}

void DeleteAttachmentCopy(const std::string& path) {
    auto& own = OwnCopies();
    auto it = std::find_if(own.begin(), own.end(), [&](const std::string& p) { return qrx::SamePath(p, path); });
    if (it == own.end()) return;
    // Its name goes, whatever its mode: no mode is changed, through a link
    // put in its place least of all.
    if (qrx::IsHeldFile(path)) {
        qrx::LetGoHeldFile(path);
    } else {
        const std::string linux = qrx::ToLinuxPath(path);
        if (qrx::MayChangeFileAt(linux) && (qrx::UnlinkWalked(linux) == 0 || errno == ENOENT))
            qrx::ReleaseWorkFileAt(linux);
    }
    own.erase(it);
}

void SetAttachmentIconProvider(AttachmentIconProvider provider) { IconProvider() = std::move(provider); }

AttachmentIcon LookupAttachmentIcon(const std::string& path) {
    if (IconProvider()) return IconProvider()(Package().moduleInstance, path);
    std::string type = qrx::UpperAscii(ExtensionOf(FileNameOfPath(path)));
    auto& types = IconTypes();
    auto it = std::find(types.begin(), types.end(), type);
    if (it == types.end()) it = types.insert(types.end(), type);
    return AttachmentIcon(it - types.begin() + 1);
}

std::string AttachmentIconType(AttachmentIcon icon) {
    const auto& types = IconTypes();
    return icon >= 1 && icon <= types.size() ? types[icon - 1] : std::string();
}

namespace {

// The specified text names a path too long; any other cause is said in its
// place, with the file it stands at (the chosen file, or its copy in the
// working folder).
std::string AttachFailureText(qrx::Failure f, const std::string& path) {
    if (!f || f.err == ENAMETOOLONG) {
        f.file = path;
        f.cause = qrx::Cause::None;
        return qrx::FailureText(qrx::SJ("指定ファイルに異常があります\n　(ファイルパスが長すぎます)"), f);
    }
    return qrx::FailureText(qrx::SJ("指定ファイルを添付できません。"), f);
}

}  // namespace

int AttachFile(qrx::Hwnd window, const char* path, const char* title) {
    if (!AttachmentsWritable()) return -3;
    PackageState& p = Package();
    if (p.AttachmentOrder.size() >= kMaxAttachments || p.KDocAry.size() >= 0xFFFF) {
        AppMessageBox(window, qrx::SJ("添付ファイル数が最大ファイル数（２０）を超えました").c_str(), nullptr,
                      qrx::MB_OK);
        return -2;
    }
    std::string fileName = FileNameOfPath(path ? path : "");
    std::string settings;
    if (p.VersionCheckMode && !CheckAttachmentVersion(window, fileName, settings)) return -1;

    std::string tempName;
    bool copied = false;
    // Why the file was not attached: the file, or its copy.
    qrx::Failure failure;
    int src = path ? qrx::FileOpen(path, qrx::kOpenRead) : -1;
    if (path && src < 0) failure = qrx::FailureFor(path);
    int dst = src >= 0 ? CreateAttachmentCopy(fileName, tempName) : -1;
    if (src >= 0 && dst < 0) failure = qrx::FailureOf(TempPathOf(SanitizeFileName(fileName)), errno, true);
    if (dst >= 0) {
        copied = true;
        std::vector<char> block(kPackageCopyBlock);
        for (;;) {
            long n = qrx::FileRead(src, block.data(), block.size());
            if (n < 0) {
                copied = false;
                failure = qrx::FailureOf(path, errno);
            }
            if (n <= 0) break;
            if (FioWrite(dst, block.data(), size_t(n)) != n) {
                copied = false;
                failure = qrx::FailureOf(TempPathOf(tempName), errno, true);
                break;
            }
        }
        if (FioCloseTracked(dst) != 0 && copied) {
            copied = false;
            failure = qrx::FailureOf(TempPathOf(tempName), errno, true);
        }
        if (!copied) DeleteAttachmentCopy(TempPathOf(tempName));
    }
    if (src >= 0) qrx::FileClose(src);
    if (!copied) {
        AppMessageBox(window, AttachFailureText(failure, path ? path : "").c_str(), nullptr, qrx::MB_OK);
        return -2;
    }
    KDoc d;
    d.attribute = 1;
    d.name = fileName;
    d.title = title ? title : fileName;
    d.tempName = tempName;
    d.settings = settings;
    AppendAttachment(std::move(d));
    return 0;
}

bool AttachmentInPackageOnly(size_t index) {
    const PackageState& p = Package();
    if (index >= p.KDocAry.size() || index >= p.TkmxAry.size()) return false;
    const KDoc& d = p.KDocAry[index];
    const bool haveCopy = !d.tempName.empty() && qrx::FileExists(TempPathOf(d.tempName));
    return !haveCopy && p.TkmxAry[index].bodyOffset >= 0;
}

AttachmentMatch CompareAttachment(size_t index, int source, int handle, int64_t offset, uint64_t size) {
    const PackageState& p = Package();
    if (index >= p.KDocAry.size()) return AttachmentMatch::Different;
    const KDoc& doc = p.KDocAry[index];
    // The bytes a save writes: its record in the package, else its copy.
    const bool inPackage = AttachmentInPackageOnly(index);
    const bool haveCopy = !inPackage && !doc.tempName.empty() && qrx::FileExists(TempPathOf(doc.tempName));
    int in = -1;
    uint64_t ourSize = 0;
    if (haveCopy) {
        in = qrx::FileOpen(TempPathOf(doc.tempName), qrx::kOpenRead);
        if (in < 0) return AttachmentMatch::Unreadable;
        const int64_t n = qrx::FileSize(in);
        if (n < 0) {
            qrx::FileClose(in);
            return AttachmentMatch::Unreadable;
        }
        ourSize = uint64_t(n);
    } else if (inPackage) {
        if (source < 0 || !package_writer_detail::SeekSourceBody(doc, p.TkmxAry[index].bodyOffset, source, ourSize))
            return AttachmentMatch::Unreadable;
    } else {
        // Its bytes are nowhere: nothing the image's file could repeat.
        return AttachmentMatch::Different;
    }
    const int ours = haveCopy ? in : source;
    AttachmentMatch m = ourSize == size ? AttachmentMatch::Same : AttachmentMatch::Different;
    if (m == AttachmentMatch::Same && FioSeek(handle, offset, SEEK_SET) != offset) m = AttachmentMatch::Unreadable;
    std::string ourBlock, theirBlock;
    for (uint64_t left = size; m == AttachmentMatch::Same && left > 0;) {
        const size_t n = size_t(std::min<uint64_t>(left, kPackageCopyBlock));
        if (!package_detail::ReadExact(handle, theirBlock, n) || !package_detail::ReadExact(ours, ourBlock, n))
            m = AttachmentMatch::Unreadable;
        else if (ourBlock != theirBlock)
            m = AttachmentMatch::Different;
        left -= n;
    }
    if (in >= 0) qrx::FileClose(in);
    return m;
}

int AttachFromFile(KDoc doc, int handle, int64_t offset, uint64_t size) {
    if (!AttachmentsWritable()) return -3;
    const PackageState& p = Package();
    if (p.AttachmentOrder.size() >= kMaxAttachments || p.KDocAry.size() >= 0xFFFF) return -2;
    std::string tempName;
    const int out = CreateAttachmentCopy(doc.name, tempName);
    if (out < 0) return -1;
    bool copied = FioSeek(handle, offset, SEEK_SET) == offset;
    std::string block;
    for (uint64_t left = size; copied && left > 0;) {
        const size_t n = size_t(std::min<uint64_t>(left, kPackageCopyBlock));
        copied = package_detail::ReadExact(handle, block, n) && FioWrite(out, block.data(), n) == long(n);
        left -= n;
    }
    if (FioCloseTracked(out) != 0) copied = false;
    if (!copied) {
        // A cut copy would be saved on as if whole.
        DeleteAttachmentCopy(TempPathOf(tempName));
        return -1;
    }
    doc.tempName = tempName;
    AppendAttachment(std::move(doc));
    return 0;
}

bool OpenAttachment(qrx::Hwnd window, int n, bool readOnly) {
    PackageState& p = Package();
    if (n < 0 || size_t(n) >= p.AttachmentOrder.size()) return false;
    size_t index = p.AttachmentOrder[size_t(n)];
    if (index >= p.KDocAry.size()) return false;
    const KDoc& d = p.KDocAry[index];
    if (d.tempName.empty()) return false;

    // A document that takes no edits hands its files out for reading only,
    // whichever road opens them.
    if (!AttachmentsWritable()) readOnly = true;
    const std::string path = readOnly ? HandOutCopy(index) : WritableWorkingCopy(d);
    if (path.empty()) {
        const char* why = readOnly
                              ? "表示用のコピーを一時フォルダに作れません。"
                              : "一時フォルダの作業用ファイルが見つからないか、別のファイルに置き換えられています。";
        AppMessageBox(window, (qrx::SJ("添付ファイルを開けませんでした。\n") + qrx::SJ(why) + "\n\n" + d.name).c_str(),
                      nullptr, qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
        return false;
    }

    if (qrx::EqualsNoCase(ExtensionOf(d.name), "KCI")) ShowAuthInfoFile(window, path, d.title);

    // A file that came with a document is run as a program only when the
    // user says so.
    if (IsProgramType(d.tempName)) {
        std::string text =
            qrx::SJ("プログラムとして実行される種類のファイルです。\n開いてもよろしいですか？\n") + d.name;
        if (AppMessageBox(window, text.c_str(), nullptr, qrx::MB_YESNO | qrx::MB_ICONWARNING | qrx::MB_DEFBUTTON2) !=
            qrx::IDYES)
            return false;
    }
    // The desktop tells only later that it has nothing to show the file with.
    auto noViewer = [window, name = d.name] {
        const std::string text =
            qrx::SJ("添付ファイルを開けませんでした。\nこの種類のファイルを開くプログラムが見つかりません。\n\n") +
            name;
        AppMessageBox(qrx::IsWindow(window) ? window : 0, text.c_str(), nullptr, qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
    };
    // What a viewer is handed lies where nobody else may exchange it before
    // it reads; a file edited in place must be the one read back, so where
    // others may rename on its way it is not handed out.
    std::string handed = qrx::ToLinuxPath(path);
    qrx::Failure why;
    if (readOnly ? !qrx::PathForReader(path, handed, why) : !qrx::MayHandForWriting(path, why)) {
        AppMessageBox(window, qrx::FailureText(qrx::SJ("添付ファイルを開けませんでした。\n") + d.name, why).c_str(),
                      nullptr, qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
        return false;
    }
    if (!OpenWithDesktop(handed, noViewer)) return false;
    p.LastOpenedAttachment = handed == qrx::ToLinuxPath(path) ? path : qrx::ToWindowsPath(handed);
    return true;
}

AttachmentIcon GetAttachmentIcon(int index) {
    const PackageState& p = Package();
    if (index < 0 || size_t(index) >= p.TkmxAry.size()) return 0;
    return p.TkmxAry[size_t(index)].icon;
}

bool CheckAttachmentVersion(qrx::Hwnd window, const std::string& fileName, std::string& settings) {
    // The extension is the text after the last dot, as everywhere else:
    // "plan.v2.xls" is a spreadsheet.
    std::string ext = qrx::UpperAscii(ExtensionOf(fileName));
    std::string appVer, docTitle;
    GetKeyValueText(settings, "APPVER", appVer);
    GetKeyValueText(settings, "DOCTITLE", docTitle);
    if (!ExecuteAppVerDlg(window, ext, appVer, docTitle)) return false;
    SetKeyValueText(settings, "APPVER", appVer);
    SetKeyValueText(settings, "DOCTITLE", docTitle);
    return true;
}

bool CheckAttachmentVersionAt(qrx::Hwnd window, int index) {
    PackageState& p = Package();
    if (index < 0 || size_t(index) >= p.KDocAry.size()) return false;
    KDoc& d = p.KDocAry[size_t(index)];
    return CheckAttachmentVersion(window, d.name, d.settings);
}

void DeleteExtractedAttachments() {
    ReleaseHeldFiles();
    RemoveHandOutFolders();
    for (const KDoc& d : Package().KDocAry)
        if ((d.attribute & 1) && !d.tempName.empty()) DeleteAttachmentCopy(TempPathOf(d.tempName));
    // Copies of packages read earlier in this process.
    while (!OwnCopies().empty()) DeleteAttachmentCopy(std::string(OwnCopies().back()));
    RemoveWorkingStateImage();
    RemoveSessionTempFolder();
    RemoveEarlierSessionTempFolders();
}
