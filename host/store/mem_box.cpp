#include "host/store/mem_box.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <utility>

#include "host/app/host_state.h"
#include "host/store/store_files_p.h"
#include "platform/app.h"
#include "platform/clock.h"
#include "platform/cp932.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/name_look.h"
#include "platform/own_folders.h"
#include "platform/winpath.h"

namespace {

std::string g_storeFolder;
std::string g_storeFolderForTest;
// The store folder's Linux path, when no Windows path can name it (a
// character of the data root's name CP932 cannot hold): the store is not
// used then, and that is said.
std::string g_storeFolderUnnamed;

// An index larger than this is not a store this program wrote (32767
// entries of ordinary names stay far below it); the rest is not read.
constexpr int64_t kMaxIndexRead = 64 * 1024 * 1024;

void PutU16(std::string& out, uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}
void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
bool GetU16(const std::string& b, std::size_t& pos, uint16_t& v) {
    if (b.size() - pos < 2 || pos > b.size()) return false;
    v = static_cast<uint16_t>(static_cast<unsigned char>(b[pos]) | (static_cast<unsigned char>(b[pos + 1]) << 8));
    pos += 2;
    return true;
}
bool GetU32(const std::string& b, std::size_t& pos, uint32_t& v) {
    if (pos > b.size() || b.size() - pos < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(b[pos + i])) << (8 * i);
    pos += 4;
    return true;
}
bool GetText(const std::string& b, std::size_t& pos, std::string& text) {
    uint16_t len = 0;
    if (!GetU16(b, pos, len)) return false;
    // The length is a signed number: with its top bit set it is below zero,
    // damage like a length past the end.
    if (static_cast<int16_t>(len) < 0 || b.size() - pos < len) return false;
    std::string raw = b.substr(pos, len);
    pos += len;
    std::size_t nul = raw.find('\0');
    text = nul == std::string::npos ? raw : raw.substr(0, nul);
    return true;
}
bool PutText(std::string& out, const std::string& text) {
    // The stored length counts the NUL; a text is cut at its first NUL.
    std::string t = text.substr(0, text.find('\0'));
    if (t.size() + 1 > 0xFFFF) return false;
    PutU16(out, static_cast<uint16_t>(t.size() + 1));
    out += t;
    out.push_back('\0');
    return true;
}

// What is wrong with index bytes that did not read whole, for the message
// (failure.h): entriesRead entries read before the damage; droppedOwn: an
// entry named one of the store's own files.
void NoteIndexDamage(const std::string& index, const std::string& bytes, std::size_t entriesRead, bool droppedOwn) {
    std::size_t pos = 0;
    uint16_t magic = 0, version = 0, count = 0;
    const bool head = GetU16(bytes, pos, magic) && GetU16(bytes, pos, version) && GetU16(bytes, pos, count);
    if (bytes.empty())
        qrx::NoteDamaged(index, qrx::Cause::Empty);
    else if (head && (magic != CMemBox::kMagic || version != CMemBox::kVersion))
        qrx::NoteDamaged(index, qrx::Cause::Damaged, qrx::SJ("一時保存の記録情報の形式ではありません"));
    else if (!head && bytes.size() >= 2 && magic != CMemBox::kMagic)
        qrx::NoteDamaged(index, qrx::Cause::Damaged, qrx::SJ("一時保存の記録情報の形式ではありません"));
    else if (!head)
        qrx::NoteDamaged(index, qrx::Cause::Cut, qrx::SJ("記録情報の見出し"));
    else if (static_cast<int16_t>(count) < 0)
        qrx::NoteDamaged(index, qrx::Cause::Damaged, qrx::SJ("記録の数"));
    else if (droppedOwn)
        qrx::NoteDamaged(index, qrx::Cause::Damaged, qrx::SJ("一時保存自身のファイルを指す記録"));
    else
        // An entry reads only while bytes remain: one that did not ended early.
        qrx::NoteDamaged(index, qrx::Cause::Cut, std::to_string(entriesRead + 1) + qrx::SJ(" 番目の記録"));
}

bool SameLocalDay(time_t a, time_t b) {
    struct tm ta {
    }, tb{};
    if (!localtime_r(&a, &ta) || !localtime_r(&b, &tb)) return false;
    return ta.tm_year == tb.tm_year && ta.tm_mon == tb.tm_mon && ta.tm_mday == tb.tm_mday;
}

constexpr const char* kLockName = "QrxWeb_WQDBOX.lock";

// The lock lies in the store folder itself: two processes whose data roots
// differ may still share the store beside the program.
std::string LockFilePath() { return StoreFolder() + "\\" + kLockName; }

// The index, its kept and temporary copies and the lock: never an entry's
// data file, whatever a damaged index says.
bool IsStoreOwnName(const std::string& name) {
    static const std::string index = "WQDBOX";
    if (qrx::EqualsNoCase(name, index) || qrx::EqualsNoCase(name, kLockName)) return true;
    return name.size() > index.size() && name[index.size()] == '.' &&
           qrx::EqualsNoCase(std::string_view(name).substr(0, index.size()), index);
}

// A data file name from the index is used only as a plain name inside the
// store folder.
bool IsPlainName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (qrx::IsLeadByte(c) && i + 1 < name.size()) {
            ++i;
            continue;
        }
        if (c == '\\' || c == '/' || c == ':' || c < 0x20) return false;
    }
    return !IsStoreOwnName(name);
}

// The store's files go never through another's link at the store's name,
// and a link at a file's name goes as a link.
void DeleteDataFile(const std::string& name) {
    if (IsPlainName(name)) qrx::DeleteFileForCleanup(StoreFolder() + "\\" + name);
}

}  // namespace

const std::string& AutoSaveSiteMark() { return qrx::SJ(" [自動保存] "); }

bool CMemBoxEntry::IsAutoSave() const {
    const std::string& mark = AutoSaveSiteMark();
    return site.compare(0, mark.size(), mark) == 0;
}

int CMemBoxEntry::Read(const std::string& bytes, std::size_t& pos) {
    std::size_t p = pos;
    std::string f, s, d;
    uint32_t t = 0;
    if (!GetText(bytes, p, f) || !GetText(bytes, p, s) || !GetText(bytes, p, d) || !GetU32(bytes, p, t)) return -1;
    dataFile = f;
    site = s;
    document = d;
    time = static_cast<int32_t>(t);
    deleteMark = false;
    pos = p;
    return 0;
}

int CMemBoxEntry::Write(std::string& out) const {
    std::string e;
    if (!PutText(e, dataFile) || !PutText(e, site) || !PutText(e, document)) return -1;
    PutU32(e, static_cast<uint32_t>(time));
    out += e;
    return 0;
}

void InitStoreFolder() {
    if (!g_storeFolder.empty()) return;
    // Beside the program where the user may write there (a private install);
    // an installed tree is shared and read-only, so the user's data root
    // holds the store instead.
    const std::string program = ProgramFolder();
    if (::access(qrx::ToLinuxPath(program).c_str(), W_OK) == 0) {
        g_storeFolder = program + "WqdBox";
        return;
    }
    const std::string folder = qrx::QrxRoot() + "/WqdBox";
    g_storeFolder = qrx::ToWindowsPath(folder);
    if (!qrx::Cp932HoldsUtf8(folder)) g_storeFolderUnnamed = folder;
}

const std::string& StoreFolder() {
    if (!g_storeFolderForTest.empty()) return g_storeFolderForTest;
    InitStoreFolder();
    return g_storeFolder;
}

std::string StoreIndexPath() { return StoreFolder() + "\\WQDBOX"; }

void SetStoreFolderForTest(const std::string& winFolder) {
    g_storeFolderForTest = winFolder;
    while (!g_storeFolderForTest.empty() && g_storeFolderForTest.back() == '\\') g_storeFolderForTest.pop_back();
}

CMemBox::CMemBox() { InitStoreFolder(); }

CMemBox::~CMemBox() {
    // Data files copied in but never named by a written index.
    for (const std::string& f : unsavedFiles_) DeleteDataFile(f);
    for (const std::string& f : retiredFiles_) qrx::DeleteFileForCleanup(f);
    if (lockFd_ >= 0) qrx::FileClose(lockFd_);
}

int CMemBox::Lock() {
    if (lockFd_ >= 0) return 0;
    lockFault_.clear();
    const std::string& folder = StoreFolder();
    if (g_storeFolderForTest.empty() && !g_storeFolderUnnamed.empty()) {
        // Its Windows path would lead to another name.
        lockFault_ = qrx::SJ("一時保存のﾌｫﾙﾀﾞを使えません。\n") +
                     qrx::FileWithCause(qrx::NoCp932NameFailure(g_storeFolderUnnamed));
        return -1;
    }
    if (!qrx::MakeFolderIfMissing(folder)) {
        // A folder that cannot be used for what stands there (another's
        // link, a link that leads nowhere, no folder) is said with that;
        // one that cannot be made for want of room or rights takes no save
        // either: Load fails and says so.
        const std::string why = qrx::NameLookCause(qrx::LookAtName(qrx::ToLinuxPath(folder), qrx::LastLink::Follow));
        if (why.empty()) return 0;
        lockFault_ = qrx::SJ("一時保存のﾌｫﾙﾀﾞを使えません。\n") + folder + why;
        return -1;
    }
    // The lock is held by an open descriptor; a crashed holder releases it.
    // Only a file is the lock: anything else at its name is said, never
    // opened, and the store is not used unguarded.
    const std::string path = LockFilePath();
    const std::string name = qrx::ToLinuxPath(path);
    std::string why = qrx::NameLookCause(qrx::LookAtName(name, qrx::LastLink::Keep));
    int fd = -1;
    if (why.empty()) {
        fd = qrx::FileOpen(path, qrx::kOpenReadWrite | qrx::kOpenCreate | qrx::kOpenNoLink, qrx::FileShare::DenyAll);
        if (fd < 0 && errno != EBUSY && errno != ELOOP)
            fd = qrx::FileOpen(path, qrx::kOpenRead | qrx::kOpenNoLink, qrx::FileShare::DenyAll);
        if (fd < 0 && errno == EBUSY) return -1;
        // Told to end, the program makes none and says nothing of it.
        if (fd < 0 && qrx::EndingSignal()) return 0;
        if (fd < 0) {
            why = qrx::NameLookCause(qrx::LookAtName(name, qrx::LastLink::Keep));
            // What the open met: its mode, a folder closed to the user, ...
            if (why.empty()) why = qrx::CauseText(qrx::FailureFor(path, true));
            if (why.empty()) why = qrx::SJ("（作成できません）");
        }
    }
    if (fd < 0) {
        lockFault_ = qrx::SJ("一時保存のﾛｯｸﾌｧｲﾙを使えません。\n") + path + why;
        return -1;
    }
    lockFd_ = fd;
    return 0;
}

int CMemBox::Load() {
    entries_.clear();
    damaged_ = false;
    damagedBytes_.clear();
    loadFailure_ = LoadFailure::None;
    indexReadWhole_ = false;
    const std::string& folder = StoreFolder();
    if (!qrx::DirectoryStands(folder)) {
        if (!store_files::Step() || !qrx::CreateFolder(folder)) {
            loadFailure_ = LoadFailure::Folder;
            return -1;
        }
    }
    std::string index = StoreIndexPath();
    if (!qrx::FileExists(index)) {
        // No index names anything: every data file here is a left-over (a
        // copy a killed process made while adding the store's first entry).
        indexReadWhole_ = true;
        return 0;
    }
    std::string bytes;
    if (!store_files::ReadWhole(index, bytes, kMaxIndexRead)) {
        // Entries not read are not gone: a save now would drop them all.
        loadFailure_ = LoadFailure::Read;
        std::fprintf(stderr, "qrxweb: the store index %s cannot be read\n", qrx::ToLinuxPath(index).c_str());
        return -1;
    }
    const bool read = ReadIndexBytes(bytes) == 0;
    const std::size_t entriesRead = entries_.size();
    if (!read || DropEntriesNamingStoreFiles()) {
        NoteIndexDamage(index, bytes, entriesRead, read);
        damaged_ = true;
        damagedBytes_ = std::move(bytes);
        std::fprintf(stderr, "qrxweb: the store index %s is damaged; %zu entries read\n",
                     qrx::ToLinuxPath(index).c_str(), entries_.size());
        return 0;
    }
    indexReadWhole_ = true;
    return 0;
}

qrx::Failure CMemBox::WhyNotLoaded() const {
    if (loadFailure_ == LoadFailure::Folder) return qrx::FailureFor(StoreFolder(), true);
    return qrx::FailureFor(StoreIndexPath());
}

int CMemBox::ReadIndex(const std::string& path) {
    entries_.clear();
    std::string bytes;
    if (!store_files::ReadWhole(path, bytes, kMaxIndexRead)) return -2;
    return ReadIndexBytes(bytes);
}

int CMemBox::ReadIndexBytes(const std::string& bytes) {
    entries_.clear();
    std::size_t pos = 0;
    uint16_t magic = 0, version = 0, count = 0;
    if (!GetU16(bytes, pos, magic) || !GetU16(bytes, pos, version) || !GetU16(bytes, pos, count)) return -1;
    if (magic != kMagic || version != kVersion) return -1;
    int n = static_cast<int16_t>(count);
    if (n < 0) return -1;
    for (int i = 0; i < n; ++i) {
        CMemBoxEntry e;
        if (e.Read(bytes, pos) != 0) return -1;
        entries_.push_back(std::move(e));
    }
    return 0;
}

bool CMemBox::DropEntriesNamingStoreFiles() {
    const std::size_t before = entries_.size();
    std::erase_if(entries_, [](const CMemBoxEntry& e) { return IsStoreOwnName(e.dataFile); });
    return entries_.size() != before;
}

std::string CMemBox::WriteIndex() const {
    std::string out;
    PutU16(out, kMagic);
    PutU16(out, kVersion);
    PutU16(out, static_cast<uint16_t>(entries_.size()));
    for (const CMemBoxEntry& e : entries_) {
        if (e.Write(out) != 0) return {};
    }
    return out;
}

int CMemBox::Save() {
    store_files::BeginOperation();
    std::vector<CMemBoxEntry> kept;
    std::vector<std::string> gone = pendingDeletes_;
    for (const CMemBoxEntry& e : entries_) {
        if (e.deleteMark)
            gone.push_back(e.dataFile);
        else
            kept.push_back(e);
    }
    if (kept.size() > kMaxEntries) return -1;
    // What could not be read must not be written over.
    if (loadFailure_ == LoadFailure::Read) return -1;
    const std::string& folder = StoreFolder();
    if (!qrx::DirectoryStands(folder)) {
        if (!store_files::Step() || !qrx::CreateFolder(folder)) return -1;
    }
    std::string index = StoreIndexPath();
    // What the damaged index held stays beside it for a person to look at;
    // without that copy the index is not replaced.
    if (damaged_ && !KeepDamagedIndex(index)) return -1;

    std::swap(entries_, kept);
    std::string bytes = WriteIndex();
    std::swap(entries_, kept);
    if (bytes.empty()) return -1;
    if (!store_files::WriteWholeAtomic(index, bytes)) return -1;

    // The index no longer names them: now the data files can go.
    entries_ = std::move(kept);
    for (const std::string& f : gone) {
        if (!deferDeletes_ || !IsPlainName(f)) {
            DeleteDataFile(f);
            continue;
        }
        // A plain rename: the file goes anyway, nothing to make durable.
        const std::string path = folder + "\\" + f;
        if (!qrx::FileExists(path + ".DEL") && qrx::MoveFileTo(path, path + ".DEL"))
            retiredFiles_.push_back(path + ".DEL");
        else
            qrx::DeleteFileForCleanup(path);
    }
    pendingDeletes_.clear();
    unsavedFiles_.clear();
    damaged_ = false;
    return 0;
}

bool CMemBox::KeepDamagedIndex(const std::string& index) {
    // An earlier damage's copy is kept too: the next free name, or the one
    // that already holds these bytes.
    constexpr int kMaxCopies = 99;
    for (int n = 1; n <= kMaxCopies; ++n) {
        const std::string bad = index + ".BAD" + (n == 1 ? std::string() : std::to_string(n));
        if (qrx::FileExists(bad)) {
            std::string held;
            if (store_files::ReadWhole(bad, held, kMaxIndexRead) && held == damagedBytes_) return true;
            if (n < kMaxCopies) continue;
        }
        if (store_files::WriteWholeAtomic(bad, damagedBytes_)) return true;
        if (!qrx::EndingSignal())
            std::fprintf(stderr, "qrxweb: the damaged store index cannot be kept as %s\n",
                         qrx::ToLinuxPath(bad).c_str());
        return false;
    }
    return false;
}

std::vector<std::string> CMemBox::TakeRetiredFiles() { return std::exchange(retiredFiles_, {}); }

int CMemBox::SweepOrphans() {
    if (lockFd_ < 0 || !indexReadWhole_ || damaged_) return 0;
    const std::string& folder = StoreFolder();
    int swept = 0;
    for (const qrx::FindEntry& f : qrx::FindFiles(folder + "\\KBX*")) {
        if (f.isDirectory || !IsPlainName(f.name)) continue;
        bool named = false;
        for (const CMemBoxEntry& e : entries_) named = named || qrx::EqualsNoCase(e.dataFile, f.name);
        for (const std::string& u : unsavedFiles_) named = named || qrx::EqualsNoCase(u, f.name);
        for (const std::string& p : pendingDeletes_) named = named || qrx::EqualsNoCase(p, f.name);
        if (named) continue;
        if (qrx::DeleteFileForCleanup(folder + "\\" + f.name)) ++swept;
    }
    return swept;
}

int CMemBox::Add(const CMemBoxEntry& entry, const std::string& file) {
    store_files::BeginOperation();
    time_t now = qrx::UnixNow();
    std::ptrdiff_t replaced = -1;
    if (entry.IsAutoSave()) {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const CMemBoxEntry& e = entries_[i];
            if (e.site == entry.site && e.document == entry.document && SameLocalDay(e.time, now)) {
                replaced = static_cast<std::ptrdiff_t>(i);
                break;
            }
        }
    }
    if (replaced < 0 && entries_.size() >= kMaxEntries) return -1;
    std::string name;
    const int made = store_files::CreateUniqueFile(StoreFolder(), "KBX", name);
    if (made < 0) return -1;
    std::string target = StoreFolder() + "\\" + name;
    if (!store_files::CopyFile(file, made)) {
        qrx::DeleteFileAt(target);
        return -1;
    }
    // The old auto-save goes only now that its replacement exists, and its
    // file only once an index without it is written.
    if (replaced >= 0) RemoveAt(static_cast<std::size_t>(replaced));
    CMemBoxEntry e = entry;
    e.dataFile = name;
    e.deleteMark = false;
    entries_.push_back(std::move(e));
    unsavedFiles_.push_back(name);
    return 0;
}

void CMemBox::RemoveAt(std::size_t index) {
    if (index >= entries_.size()) return;
    const std::string name = entries_[index].dataFile;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    // A file this object copied in and no index names can go at once.
    for (auto it = unsavedFiles_.begin(); it != unsavedFiles_.end(); ++it) {
        if (*it == name) {
            unsavedFiles_.erase(it);
            DeleteDataFile(name);
            return;
        }
    }
    pendingDeletes_.push_back(name);
}

int CMemBox::MarkOldAutoSaves(int days) {
    int64_t now = static_cast<int64_t>(qrx::UnixNow());
    int64_t limit = static_cast<int64_t>(days) * 86400;
    int marked = 0;
    for (CMemBoxEntry& e : entries_) {
        if (e.IsAutoSave() && now - static_cast<int64_t>(e.time) > limit) {
            e.deleteMark = true;
            ++marked;
        }
    }
    return marked;
}

void CMemBox::MarkForDelete(std::size_t index) {
    if (index < entries_.size()) entries_[index].deleteMark = true;
}

std::string CMemBox::GetDataPath(std::size_t index) const {
    if (index >= entries_.size() || !IsPlainName(entries_[index].dataFile)) return {};
    return StoreFolder() + "\\" + entries_[index].dataFile;
}
