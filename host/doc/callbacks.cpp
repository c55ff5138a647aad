/*
 * Answers the engine's call-backs, which ProgramCallbacks gathers into one set: the engine's C
 * strings become server requests, a date dialog, a print command or a browser start, and unusable
 * arguments are refused with -1. Requests to the document's own server take its address and
 * session fields afresh from the engine through ServerInfo. A path that a download would write is
 * checked by Inside before the request goes out. Function-local statics hold the replaceable
 * download folder, confirmation and print command; while unset, the defaults apply.
 */
#include "host/doc/callbacks.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "host/app/engine_binding.h"
#include "host/app/host_dialogs.h"
#include "host/app/host_state.h"
#include "host/app/qelto_api.h"
#include "host/doc/browser.h"
#include "host/doc/save_to_server.h"
#include "host/net/param_list.h"
#include "host/net/server_session.h"
#include "host/upload/multi_upload.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/folder_walk.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "platform/winpath.h"
#include "platform/work_files.h"

namespace {

constexpr std::size_t kServerInfoSize = 2048;
constexpr std::size_t kDateTextSize = 4000;

std::string& DownloadFolderOverride() {
    static std::string folder;
    return folder;
}
NewProgramConfirm& Confirm() {
    static NewProgramConfirm confirm;
    return confirm;
}
PrintCommand& Printer() {
    static PrintCommand command;
    return command;
}

CParamList ServerInfo() {
    // One byte more than the size, zeroed again after the call, so Parse meets an end even when
    // all 2048 bytes are filled. Without GetSvrInfo an empty text is parsed.
    std::vector<char> buf(kServerInfoSize + 1, '\0');
    if (Qelto().GetSvrInfo) Qelto().GetSvrInfo(buf.data());
    buf[kServerInfoSize] = '\0';
    CParamList info;
    info.Parse(buf.data());
    return info;
}

bool StartsWithNoCase(const char* text, const char* prefix) {
    std::size_t n = std::strlen(prefix);
    // The length test must come first: a view of n bytes over a shorter text would reach past its
    // end.
    return std::strlen(text) >= n && qrx::EqualsNoCase(std::string_view(text, n), prefix);
}

// The Linux form of a path, its links spelt out as the walk of every file
// call takes them, for comparing places; empty when it cannot be reached
// (another's link on the way, a folder missing).
std::filesystem::path Resolved(const std::string& winPath) {
    std::string spelt;
    return qrx::SpellWalked(qrx::ToLinuxPath(winPath), qrx::LastLink::Follow, spelt) ? std::filesystem::path(spelt)
                                                                                     : std::filesystem::path();
}

// True when winPath names a file whose parent chain lies under folder.
bool Inside(const std::string& winPath, const std::string& folder) {
    std::filesystem::path file = Resolved(winPath), root = Resolved(folder);
    if (file.empty() || root.empty() || !file.has_filename()) return false;
    // A comparison of names alone, which is enough because both sides have their links resolved.
    // With root /t/w, the file /t/w/a/b.txt gives a/b.txt and passes, while /t/x.txt gives
    // ../x.txt and is refused.
    auto rel = file.lexically_relative(root);
    if (rel.empty() || rel.is_absolute()) return false;
    for (const auto& part : rel)
        if (part == "..") return false;
    return rel != ".";
}

bool AskNewProgram(const std::string& name) {
    if (Confirm()) return Confirm()(name);
    std::string text = qrx::SJ("新しいプログラムがサーバから届きました。使用しますか？") + "\n" + name;
    // The second button, No, is the default, so a stray Enter does not accept the program.
    return qrx::ShowMessageBox(HostFrameWindow, text, AppTitle(),
                               qrx::MB_YESNO | qrx::MB_ICONQUESTION | qrx::MB_DEFBUTTON2) == qrx::IDYES;
}

}  // namespace

std::string ProgramDownloadFolder() {
    if (!DownloadFolderOverride().empty()) return DownloadFolderOverride();
    return ProgramFolder() + "download\\";
}
void SetProgramDownloadFolderForTest(const std::string& folder) { DownloadFolderOverride() = folder; }
void SetNewProgramConfirm(NewProgramConfirm confirm) { Confirm() = std::move(confirm); }
void SetPrintCommand(PrintCommand command) { Printer() = std::move(command); }

bool IsAllowedDownloadTarget(const std::string& winPath) { return Inside(winPath, qrx::TempFolder()); }

bool SetFileTimeFromText(const std::string& path, const std::string& text) {
    std::tm tm{};
    // The field widths split digits that have no separators: 20240315093000 reads as 2024, 3, 15,
    // 9, 30, 0. An empty text fills no field and is refused.
    if (std::sscanf(text.c_str(), "%4d%2d%2d%2d%2d%2d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
                    &tm.tm_sec) != 6)
        return false;
    // std::tm counts years from 1900 and months from 0, so 2024 and 3 become 124 and 2.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // A negative value lets mktime work out whether summer time applied at that date.
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return false;
    qrx::FileTimes times;
    // The present times are read first so that those not set below are written back as they were.
    if (!qrx::GetFileTimesAt(path, times)) return false;
    // 100 ns units since 1601.
    times.write = (static_cast<std::int64_t>(t) + 11644473600LL) * 10000000LL;
    times.creation = times.write;
    return qrx::SetFileTimesAt(path, times);
}

// Returns 0 when the local copy is current or has been replaced, else -1. CHKCPROG asks for the
// server's size and time; GETCPROG follows only when either differs from localSize or localTime.
int CallbackCProg(const char* name, const char* localPath, int localSize, const char* localTime) {
    if (!name || !localPath || !*name) return -1;
    CParamList info = ServerInfo();
    std::string address = info.GetValue("WQD_RCV"), sid = info.GetValue("SID");
    if (address.empty()) return -1;
    // Programs are only ever kept in the download folder.
    if (!Inside(localPath, ProgramDownloadFolder())) return -1;

    std::string form = "CMD=CHKCPROG";
    AppendFormField(form, "DATA", name);
    if (!sid.empty()) AppendFormField(form, "SID", sid);
    std::string reply;
    {
        CServerSession session;
        if (session.Request(address, form, reply, nullptr, nullptr) != 0) return -1;
    }
    if (reply.compare(0, 6, "STATUS") != 0) return -1;
    CParamList check;
    check.Parse(reply);
    if (std::atoi(check.GetValue("FSIZE").c_str()) == localSize &&
        check.GetValue("FTIME") == (localTime ? localTime : ""))
        return 0;

    // A new version: fetched beside its place, used only when the user agrees.
    qrx::CreateFolder(ProgramDownloadFolder());
    // A copy's work file of this process's own, made anew and listed while
    // it exists; the download is renamed over it once whole.
    std::string part;
    const int made = qrx::NewWorkFile(localPath, ".~cp", part);
    if (made < 0) return -1;
    // The made file stays until a whole download is renamed over it: only
    // another file at the name tells that one came.
    struct stat empty {};
    const bool stated = ::fstat(made, &empty) == 0;
    qrx::FileClose(made);
    if (!stated) {
        if (!qrx::DeleteFileAt(part)) qrx::ReleaseWorkFile(part);
        return -1;
    }
    form = "CMD=GETCPROG";
    AppendFormField(form, "DATA", name);
    if (!sid.empty()) AppendFormField(form, "SID", sid);
    // Emptied so that the STATUS of the check cannot pass for an answer to the download.
    reply.clear();
    {
        CServerSession session;
        struct stat now {};
        // Device and inode together identify a file: the same pair as before means the empty work
        // file still stands and nothing was renamed over it, even if the reply begins with STATUS.
        if (session.Request(address, form, reply, nullptr, part.c_str()) != 0 || reply.compare(0, 6, "STATUS") != 0 ||
            !qrx::StatWalked(qrx::ToLinuxPath(part), now) ||
            (now.st_dev == empty.st_dev && now.st_ino == empty.st_ino)) {
            if (!qrx::DeleteFileAt(part)) qrx::ReleaseWorkFile(part);
            return -1;
        }
    }
    // The order matters: the replacement runs only after a yes, so a refusal leaves the program at
    // localPath untouched.
    if (!AskNewProgram(name) || !qrx::ReplaceFileWith(part, localPath)) {
        qrx::DeleteFileAt(part);
        return -1;
    }
    CParamList got;
    got.Parse(reply);
    // The server's time goes onto the new file so that a later check can find it current. The
    // result does not count, as the program is already in place.
    SetFileTimeFromText(localPath, got.GetValue("FTIME"));
    return 0;
}

int CallbackCallSProg(const char* data, const char* extra, char* replyBuf, std::size_t replySize,
                      const char* uploadFile, const char* downloadFile) {
    if (!data) return -1;
    if (downloadFile && *downloadFile && !IsAllowedDownloadTarget(downloadFile)) return -1;
    // Data that is itself an address is requested directly, without the CALCCALL form. Here
    // replyBuf stays unwritten and the caller gets Request's own result code.
    if (StartsWithNoCase(data, "HTTP:") || StartsWithNoCase(data, "HTTPS:")) {
        if (!IsWebAddress(data)) return -1;
        std::string reply = "(GETFILE)";
        CServerSession session;
        return session.Request(data, "", reply, nullptr, downloadFile);
    }
    CParamList info = ServerInfo();
    std::string address = info.GetValue("WQD_RCV"), sid = info.GetValue("SID"), gid = info.GetValue("GID");
    if (address.empty()) return -1;
    std::string form = "CMD=CALCCALL";
    AppendFormField(form, "DATA", data);
    if (!sid.empty()) AppendFormField(form, "SID", sid);
    if (!gid.empty()) AppendFormField(form, "GID", gid);
    // The engine's extra fields come encoded already.
    if (extra && *extra) {
        // The engine may send its fields with or without the leading separator: "A=1" and "&A=1"
        // are both joined as "&A=1".
        if (*extra != '&') form += "&";
        form += extra;
    }
    std::string reply;
    CServerSession session;
    if (session.Request(address, form, reply, uploadFile, downloadFile) != 0) return -1;
    if (reply.compare(0, 6, "STATUS") != 0) return -1;
    // The reply must fit the engine's area whole; a cut reply would be read as another.
    if (!replyBuf || reply.size() + 1 > replySize) return -1;
    // The copied count includes the closing zero, so a reply of 100 bytes needs a replySize of at
    // least 101.
    std::memcpy(replyBuf, reply.c_str(), reply.size() + 1);
    return 0;
}

int CallbackGetFile(const char* url, const char* file) {
    if (!url || !file || !IsWebAddress(url) || !IsAllowedDownloadTarget(file)) return -1;
    std::string reply = "(GETFILE)";
    CServerSession session;
    return session.Request(url, "", reply, nullptr, file) == 0 ? 0 : -1;
}

int CallbackDateDlg(const char* title, char* dateText) {
    if (!dateText) return -1;
    // dateText is both input and output, and its area must hold kDateTextSize bytes. A cancelled
    // dialog leaves it as it was.
    std::string value(dateText, qrx::SafeCutLength(dateText, kDateTextSize - 1));
    if (!RunDateDialog(title ? title : "", value)) return -1;
    // At most 3999 bytes are kept, so the zero at index n still falls inside the 4000.
    std::size_t n = qrx::SafeCutLength(value, kDateTextSize - 1);
    std::memcpy(dateText, value.data(), n);
    dateText[n] = '\0';
    return 0;
}

int CallbackPrtRun(const char* file) {
    if (!file || !*file) return -1;
    const std::string linuxPath = qrx::ToLinuxPath(file);
    std::vector<std::string> argv = Printer() ? Printer()(linuxPath) : std::vector<std::string>{"lp", linuxPath};
    // A replaced print command may return an empty list, which has no program to take from
    // argv[0].
    if (argv.empty()) return -1;
    const std::vector<std::string> args(argv.begin() + 1, argv.end());
    // Nothing printed is a failure the engine must hear of. The spooler
    // takes a file in seconds; one that answers in no minute is not there.
    return qrx::RunProgramAndWait(argv[0], args, 60000) == 0 ? 0 : -1;
}

int CallbackCallInet(const char* targetFrame, const char* url) {
    if (!url) return -1;
    // A missing frame name becomes an empty string, because a std::string cannot be built from a
    // null pointer.
    return NavigateBrowser(HostFrameWindow, url, targetFrame ? targetFrame : "");
}

HostCallbackSet ProgramCallbacks() {
    HostCallbackSet callbacks;
    callbacks.cprog = CallbackCProg;
    callbacks.callSprog = CallbackCallSProg;
    callbacks.dateDlg = CallbackDateDlg;
    callbacks.getFile = CallbackGetFile;
    callbacks.prtrun = CallbackPrtRun;
    callbacks.retOnly = CallbackRetOnly;
    callbacks.callInet = CallbackCallInet;
    callbacks.multiUp = CallbackMultiUp;
    return callbacks;
}
