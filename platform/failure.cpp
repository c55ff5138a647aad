/*
 * Turns a failed file call into one cause and words it in CP932. A failing call leaves its path,
 * errno and any refused link in a slot of its thread, or a reader leaves a verdict of damage
 * there. FailureFor matches that note by path, and Judge settles the cause from errno, then the
 * link, then a look at the name. CauseText words the result for the messages and for the left-out
 * list. The slot holds one note, so a newer failure replaces an older one; the left-out list is
 * shared by the threads under a mutex.
 */
#include "platform/failure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <utility>

#include "platform/cp932.h"
#include "platform/folder_walk.h"
#include "platform/name_look.h"
#include "platform/winpath.h"

namespace qrx {

namespace {

// The last failure this thread noted: the file and what the call knew.
struct Noted {
    std::string file;
    int err = 0;
    std::string refusedLink;  // another's link the failing walk met
    // When this is not None, FailureFor takes it as the answer and does not look at the file.
    Cause damage = Cause::None;
    std::string where;
};

// The thread's record goes with the thread; at the process's exit that is
// before static objects go, and one of them (a loaded library's own) may
// still open a file then: it notes nothing more and finds nothing noted.
thread_local bool t_notedGone = false;
// The destructor raises the flag, a plain bool with no destructor of its own, which can still be
// read once the slot is gone.
struct NotedSlot {
    Noted noted;
    ~NotedSlot() { t_notedGone = true; }
};
thread_local NotedSlot t_slot;

const Noted& LastNoted() {
    // Allocated and not freed, so the empty note can still be returned while static objects are
    // being destroyed.
    static const Noted* const none = new Noted;
    return t_notedGone ? *none : t_slot.noted;
}

void KeepNoted(Noted&& n) {
    if (!t_notedGone) t_slot.noted = std::move(n);
}
// How many failures this thread has noted (FailureWatch).
thread_local unsigned long t_notes = 0;

struct LeftOutState {
    std::mutex mutex;
    std::vector<std::string> lines;
    std::set<std::string> said;  // file and cause, once in a run
    LeftOutLog log = nullptr;
};

LeftOutState& LeftOut() {
    static LeftOutState* state = new LeftOutState;  // outlives static destructors
    return *state;
}

// "/a/b" gives "/a"; "/a" and a name without a slash both give "/".
std::string Parent(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

// The folder on the path's way that the user may not enter or list: the
// walk, or the look at a name in it, is refused there.
std::string ClosedFolderOnWay(const std::string& path) {
    // Starts past the leading slash and takes in one more name each round: for "/a/b/c" the levels
    // are "/a", "/a/b" and "/a/b/c".
    size_t from = 1;
    for (;;) {
        const size_t slash = path.find('/', from);
        const std::string level = slash == std::string::npos ? path : path.substr(0, slash);
        WalkedName w;
        if (!WalkTo(level, LastLink::Keep, w)) {
            // A refusal on the way to the name "/a/b" means "/a" could not be entered, so the
            // level's parent is returned. A walk stopped by another user's link is not a closed
            // folder and gives an empty string.
            if (errno == EACCES && !WalkMetForeignLink()) return Parent(level);
            return std::string();
        }
        struct stat st;
        if (::fstatat(w.folder, w.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == EACCES ? Parent(level) : std::string();
        if (slash == std::string::npos) return std::string();
        from = slash + 1;
    }
}

// Whether the user may read (or write) the regular file at the path, by its
// mode as the system judges it.
bool MayAccess(const std::string& path, bool writing) {
    WalkedName w;
    if (!WalkTo(path, LastLink::Follow, w)) return true;  // the look said why
    // AT_EACCESS asks for the effective user, as an open does. Only EACCES counts as a refusal;
    // another error here leaves the cause to the errno Judge was given.
    return ::faccessat(w.folder, w.name.c_str(), writing ? W_OK : R_OK, AT_EACCESS) == 0 || errno != EACCES;
}

// A cause errno tells by itself, whatever stands at the name.
Cause CauseOfErrno(int err) {
    switch (err) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG:  // the file-size limit: no room for it either
            return Cause::NoSpace;
        case ENAMETOOLONG:
            return Cause::NameTooLong;
        case EROFS:
        case ETXTBSY:
            return Cause::ReadOnlyPlace;
        case EIO:
            return Cause::InputOutput;
        case EBUSY:
        case EWOULDBLOCK:
            return Cause::Locked;
        case EILSEQ:
            return Cause::NoCp932Name;
        default:
            return Cause::None;
    }
}

// Tries the causes in a fixed order and returns at the first that fits. An err of 0 means no
// failed call is known, so the present state of the path decides alone, and a usable file leaves
// the cause at None. For example, a read that failed with ENOENT on "/a/b/c.txt", where the look
// finds "/a/b" missing, gives MissingFolder with at "/a/b".
Failure Judge(std::string_view winPath, int err, const std::string& refusedLink, bool writing) {
    Failure f;
    f.file = std::string(winPath);
    f.err = err;
    // Comes before any look at the path: a write that met a full disk says NoSpace even when the
    // file itself is in order.
    if (const Cause c = CauseOfErrno(err); c != Cause::None) {
        f.cause = c;
        return f;
    }
    // The link comes from the walk that failed, so it is reported without asking what stands at
    // the name now.
    if (!refusedLink.empty()) {
        f.cause = Cause::ForeignLink;
        f.at = refusedLink;
        return f;
    }
    const std::string path = ToLinuxPath(winPath);
    const NameLook look = LookAtName(path, LastLink::Follow);
    // at stays empty when the cause stands at the file's own name, which the message shows
    // already. A foreign link is the exception and is named in both cases.
    if (!look.atName) f.at = look.at;
    switch (look.kind) {
        case NameLook::ForeignLink:
            f.cause = Cause::ForeignLink;
            f.at = look.at;
            return f;
        case NameLook::MissingFolder:
            f.cause = Cause::MissingFolder;
            return f;
        case NameLook::FileOnWay:
            f.cause = Cause::FileOnWay;
            return f;
        case NameLook::DanglingLink:
            f.cause = Cause::DanglingLink;
            return f;
        case NameLook::LinkLoop:
            f.cause = Cause::LinkLoop;
            return f;
        case NameLook::Folder:
            f.cause = Cause::Folder;
            return f;
        case NameLook::NotAFile:
            f.cause = Cause::NotAFile;
            return f;
        case NameLook::Nothing:
            // For a read, an empty name is a failure whatever err is. For a write it is one only
            // if a call failed, since the file may yet be created; with err 0 the cause stays
            // None.
            if (!writing) {
                f.cause = Cause::NotThere;
            } else if (err == EACCES || err == EPERM) {
                // Nothing to write over: the folder takes no new name.
                f.cause = Cause::NotWritable;
                f.at = Parent(path);
            } else if (err != 0) {
                f.cause = Cause::Other;
            }
            return f;
        case NameLook::Unknown:
            // The look could not tell what is there, so a closed folder is searched for first and
            // errno is used only when none is found.
            if (std::string closed = ClosedFolderOnWay(path); !closed.empty()) {
                f.cause = Cause::ClosedFolder;
                f.at = std::move(closed);
            } else if (err == ELOOP) {
                f.cause = Cause::LinkLoop;
            } else if (err != 0) {
                f.cause = Cause::Other;
            }
            return f;
        // These kinds may be a usable file, so the folders, the mode and errno decide below.
        case NameLook::Link:
        case NameLook::OwnFile:
        case NameLook::OthersFile:
            break;
    }
    // Asked before the file's own mode, because EACCES can come from a folder on the way as well
    // as from the file; blaming the file would send the user to the wrong permissions.
    if (std::string closed = ClosedFolderOnWay(path); !closed.empty()) {
        f.cause = Cause::ClosedFolder;
        // MayAccess matters when err is 0 or unrelated: it finds a file the user may not use
        // although no refused call was noted.
        f.at = std::move(closed);
    } else if (err == EACCES || err == EPERM || !MayAccess(path, writing)) {
        f.cause = writing ? Cause::NotWritable : Cause::NotReadable;
    } else if (err == ELOOP && LookAtName(path, LastLink::Keep).kind == NameLook::Link) {
        // The look went through to the file: the call met a link at the
        // name that it never goes through.
        f.cause = Cause::Link;
    } else if (err != 0 && err != ENOENT) {
        f.cause = Cause::Other;
    }
    return f;
}

// "（<what>）", or "（<what>：<where>）".
std::string Said(const char* what, const std::string& where = std::string()) {
    std::string text = SJ("（") + SJ(what);
    if (!where.empty()) text += SJ("：") + where;
    return text + SJ("）");
}

}  // namespace

void NoteFileFailure(std::string_view winPath, int err) {
    Noted n;
    n.file = std::string(winPath);
    n.err = err;
    // The record of the walk is read now, since the next walk replaces it; call this straight
    // after the failure.
    if (WalkMetForeignLink()) n.refusedLink = LastRefusedLink();
    KeepNoted(std::move(n));
    ++t_notes;
}

// err stays 0, as no system call failed: the bytes were read and found wrong.
void NoteDamaged(std::string_view winPath, Cause cause, std::string_view where) {
    Noted n;
    n.file = std::string(winPath);
    n.damage = cause;
    n.where = std::string(where);
    KeepNoted(std::move(n));
    ++t_notes;
}

void NoteFileOpened(std::string_view winPath) {
    // Clears the note only when it is about this same file, so a success elsewhere does not hide
    // it. t_notes is left as it is, which is why FailureWatch also tests for an empty file name.
    if (!LastNoted().file.empty() && SamePath(LastNoted().file, winPath)) KeepNoted(Noted());
}

FailureWatch::FailureWatch() : from_(t_notes) {}

Failure FailureWatch::Last(bool writing) const {
    // An unchanged count means that whatever is noted is older than the watch. An empty name means
    // a later successful open cleared the note.
    if (t_notes == from_ || LastNoted().file.empty()) return Failure();
    return FailureFor(LastNoted().file, writing);
}

Failure FailureFor(std::string_view winPath, bool writing) {
    // Judging makes system calls that change errno, so it is put back for a caller that still has
    // to read it.
    const int saved = errno;
    Failure f;
    const Noted& noted = LastNoted();
    if (!noted.file.empty() && SamePath(noted.file, winPath)) {
        if (noted.damage != Cause::None) {
            f.file = std::string(winPath);
            f.cause = noted.damage;
            f.where = noted.where;
        } else {
            f = Judge(winPath, noted.err, noted.refusedLink, writing);
        }
    } else {
        f = Judge(winPath, 0, std::string(), writing);
    }
    errno = saved;
    return f;
}

Failure FailureOf(std::string_view winPath, int err, bool writing) {
    const int saved = errno;
    // Fetched before Judge runs, because Judge walks the path itself and would replace the record.
    const std::string link = WalkMetForeignLink() ? LastRefusedLink() : std::string();
    // A refused link can explain only EACCES or ELOOP; with another errno it is not passed on, so
    // it cannot hide the real cause.
    Failure f = Judge(winPath, err, err == EACCES || err == ELOOP ? link : std::string(), writing);
    errno = saved;
    return f;
}

Failure NoCp932NameFailure(std::string_view linuxPath) {
    Failure f;
    f.file = Utf8ToCp932(linuxPath);
    f.cause = Cause::NoCp932Name;
    f.err = EILSEQ;
    // The first folder on the way whose name holds such a character; none
    // when it is the file's own name.
    for (size_t slash = linuxPath.find('/', 1); slash != std::string_view::npos;
         slash = linuxPath.find('/', slash + 1)) {
        // For "/a/b/c" this tests "/a", then "/a/b", and stops at the first that fails. The last
        // name is not tested, so at stays empty when the fault is there.
        if (!Cp932HoldsUtf8(linuxPath.substr(0, slash))) {
            f.at = std::string(linuxPath.substr(0, slash));
            break;
        }
    }
    return f;
}

std::string CauseText(const Failure& f) {
    // at is a UTF-8 path and is converted here; where is CP932 already and must not be converted
    // again.
    const std::string at = f.at.empty() ? std::string() : Utf8ToCp932(f.at);
    // There is no default case, so a compiler that checks switches over enums can point out a
    // Cause added without a wording.
    switch (f.cause) {
        case Cause::None:
            return std::string();
        case Cause::NotThere:
            return Said("ファイルがありません");
        case Cause::MissingFolder:
            return Said("フォルダがありません", at);
        case Cause::FileOnWay:
            return Said("フォルダではありません", at);
        case Cause::Folder:
            return Said("フォルダです");
        case Cause::NotAFile:
            return Said("通常のファイルではありません");
        case Cause::NotReadable:
            return Said("読み取りが許可されていません");
        case Cause::ClosedFolder:
            return Said("フォルダの読み取りが許可されていません", at);
        case Cause::NotWritable:
            return Said("書き込みが許可されていません", at);
        case Cause::ForeignLink:
            return Said("他のユーザが置いたリンクです", at);
        case Cause::DanglingLink:
            return Said("リンク先のないリンクです", at);
        case Cause::LinkLoop:
            return Said("循環するリンクです", at);
        case Cause::Link:
            return Said("リンクです");
        case Cause::Damaged:
            return f.where.empty() ? Said("内容が壊れています") : Said("内容が壊れています", f.where);
        case Cause::Empty:
            return Said("空のファイルです");
        case Cause::Cut:
            return f.where.empty() ? Said("途中で切れています") : Said("途中で切れています", f.where);
        case Cause::Unended:
            return Said("最後の行に行末がありません。途中で切れているおそれがあります");
        case Cause::Locked:
            return Said("他のプログラムが使用中です");
        case Cause::NoCp932Name:
            return Said("名前にシフトJISで表せない文字があります", at);
        case Cause::TooCostly:
            return f.where.empty() ? Said("処理量が大きすぎます") : Said("処理量が大きすぎます", f.where);
        case Cause::OverLimit:
            return f.where.empty() ? Said("読み取れる上限を超えています")
                                   : Said("読み取れる上限を超えています", f.where);
        case Cause::NoSetting:
            return f.where.empty() ? Said("設定がありません") : Said("設定がありません", f.where);
        case Cause::Undrawable:
            return f.where.empty() ? Said("画像として描けません") : Said("画像として描けません", f.where);
        case Cause::NoSuchPrinter:
            return Said("そのような名前のプリンタはありません");
        case Cause::NotSpooled:
            return f.where.empty() ? Said("印刷システムが受け付けませんでした")
                                   : Said("印刷システムが受け付けませんでした", f.where);
        case Cause::NoSpace:
            return Said("ディスクの空きが足りません");
        case Cause::ReadOnlyPlace:
            return Said("変更できない場所です");
        case Cause::InputOutput:
            return Said("装置の読み書きエラーです");
        case Cause::NameTooLong:
            return Said("名前が長すぎます");
        case Cause::OutsideRoot:
            return Said("データフォルダの外にあります", at);
        case Cause::NotTheirsToWrite:
            return Said("この設定を変更できる他のユーザには書き込めない場所です", at);
        case Cause::OthersMayRename:
            return Said("他のユーザも名前を付け替えられるフォルダを通ります", at);
        case Cause::Other:
            return Said("エラー番号", std::to_string(f.err));
    }
    return std::string();
}

std::string FileWithCause(const Failure& f) { return f.file + CauseText(f); }

std::string FailureText(std::string_view heading, const Failure& f) {
    std::string text(heading);
    if (!text.empty()) text += "\n\n";
    return text + FileWithCause(f);
}

// Unended is left out although its wording warns of a possible cut, and so is TooCostly: neither
// shows that the bytes are wrong.
bool IsDamage(const Failure& f) {
    return f.cause == Cause::Damaged || f.cause == Cause::Empty || f.cause == Cause::Cut || f.cause == Cause::OverLimit;
}

void NoteLeftOut(const Failure& f, std::string_view part) {
    std::string line = part.empty() ? FileWithCause(f) : std::string(part) + SJ("：") + FileWithCause(f);
    LeftOutState& s = LeftOut();
    LeftOutLog log = nullptr;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // The part is not in the key, so the same file and cause noted for a second part is
        // dropped. Lower case makes two spellings of one file match.
        if (!s.said.insert(LowerAscii(f.file) + '\n' + CauseText(f)).second) return;
        s.lines.push_back(line);
        // Copied under the lock and called after it is released, so a log function that itself
        // notes or takes lines does not deadlock on the mutex.
        log = s.log;
    }
    if (log) log(line);
}

std::vector<std::string> TakeLeftOut() {
    LeftOutState& s = LeftOut();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Only the lines are emptied. The said set stays, so a file and cause already taken is not
    // noted again in this run.
    return std::exchange(s.lines, {});
}

std::string TakeLeftOutText(std::string_view heading) {
    const std::vector<std::string> lines = TakeLeftOut();
    if (lines.empty()) return std::string();
    std::string text(heading);
    // The line break goes before each line, so the text ends without one.
    for (const std::string& line : lines) text += "\n" + LogLineText(line);
    return text;
}

void SetLeftOutLog(LeftOutLog log) {
    LeftOutState& s = LeftOut();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.log = log;
}

std::string ScreenCauseText(const ScreenFailure& f) {
    // A variable with another name than this is worded as an X server's.
    const bool wayland = f.variable == "WAYLAND_DISPLAY";
    const std::string& server = wayland ? SJ("コンポジタ") : SJ("サーバー");
    std::string why;
    switch (f.cause) {
        case ScreenCause::None:
            return std::string();
        case ScreenCause::NotNamed:
            // Returns early, as an unset variable has no value for the "name=value" form at the
            // end.
            return SJ("（") + f.variable + SJ(" が設定されていません）");
        case ScreenCause::NoServer:
            why = SJ("接続を受け付ける") + server + SJ("がありません");
            break;
        case ScreenCause::NotAllowed:
            why = server + SJ("がこのユーザーの接続を許可しません。XAUTHORITY が示す認証情報を確かめてください");
            break;
        case ScreenCause::Refused:
            why = server + SJ("が接続を断りました");
            break;
        case ScreenCause::NoAnswer:
            // Rounds up to whole seconds: 5000 ms gives 5, 4001 ms also gives 5, and a wait of 1
            // ms says 1 and not 0.
            why = server + SJ("が応答しません。") + std::to_string((f.waitedMs + 999) / 1000) + SJ(" 秒待ちました");
            break;
        case ScreenCause::NoRuntimeFolder:
            why = SJ("XDG_RUNTIME_DIR が設定されていないため、コンポジタを探せません");
            break;
        case ScreenCause::NoToolkitPart:
            why = SJ("この画面に描く Qt の部品（") + (wayland ? "wayland" : "xcb") +
                  SJ(" プラグイン）がインストールされていません");
            break;
    }
    return SJ("（") + f.variable + "=" + Utf8ToCp932(f.name) + SJ("：") + why + SJ("）");
}

void ForgetFailuresForTest() {
    KeepNoted(Noted());
    // Counts as a note, yet a watch already open still answers None, because the slot's file name
    // is now empty.
    ++t_notes;
    LeftOutState& s = LeftOut();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.lines.clear();
    // With the keys gone, the same file and cause can be noted again. The log function stays set.
    s.said.clear();
}

}  // namespace qrx
