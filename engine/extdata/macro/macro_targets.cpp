/*
 * Checks addresses and file names that come from a document's macro and hands them to other
 * programs. ExecuteTarget passes an address through CheckedAddress to the desktop's opener.
 * DownloadAndOpen tests a file name, has CallGetCsv ask the download library for it, looks for the
 * result in "cdata" and opens the path that PathForReader gives. A refusal is logged and shown
 * through ShowOpenFailed. The one shared state is the StandIn function, which CallGetCsv uses
 * instead of the library when it is set.
 */
#include "engine/extdata/macro/macro_targets.h"

#include <cstdio>
#include <utility>

#include "engine/common/env/applog.h"
#include "engine/common/env/desktop_open.h"
#include "engine/common/env/sysenv.h"
#include "engine/extdata/macro/server_ids.h"
#include "platform/cp932.h"
#include "platform/cp932_check.h"
#include "platform/dynlib.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/hand_over.h"
#include "platform/msgbox.h"
#include "platform/winpath.h"

namespace {

using GetCsvStandIn = std::function<int(int, int, const char*, const char*, const char*, const char*)>;
GetCsvStandIn& StandIn() {
    static GetCsvStandIn fn;
    return fn;
}

// Cut at the first CR, LF or Ctrl-Z.
std::string_view CutAtBreak(std::string_view s) {
    const size_t at = s.find_first_of(std::string_view("\r\n\x1A", 3));
    return at == std::string_view::npos ? s : s.substr(0, at);
}

// Case counts here, unlike in CheckedAddress; ExecuteTarget relies on it to tell "http:" from
// "HTTP:".
bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

std::string ProgramFolder() {
    std::string dir;
    MakeSysPathStr(dir, SP_DIR_PROGRAM, nullptr, nullptr);
    AppendBackslashStr(dir);
    return dir;
}

}  // namespace

bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name.size() > 64 || name[0] == '.') return false;
    for (char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.';
        if (!ok) return false;
    }
    // A leading dot is already out; this also refuses "a..b".
    return name.find("..") == std::string_view::npos;
}

bool IsPlainDataFileName(std::string_view name) {
    if (name.empty() || name.size() > 200 || name[0] == '.' || name.find("..") != std::string_view::npos) return false;
    if (!qrx::IsValidCp932(name)) return false;
    // Steps by whole characters, since the second byte of a double-byte one may equal an ASCII
    // character: 表 is 0x95 0x5C in CP932, and that 0x5C is no path separator.
    for (size_t i = 0; i < name.size();) {
        const size_t n = qrx::CharLenAt(name, i);
        if (n == 2) {
            if (i + 1 >= name.size() || !qrx::IsTrailByte(static_cast<unsigned char>(name[i + 1]))) return false;
        } else {
            const unsigned char c = static_cast<unsigned char>(name[i]);
            const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                            c == '-' || c == '.' || qrx::IsHalfKana(c);
            if (!ok) return false;
        }
        i += n ? n : 1;
    }
    return true;
}

bool HasViewableExtension(std::string_view name) {
    static const char* const kTypes[] = {"csv", "txt", "pdf", "htm", "html", "jpg", "jpeg", "png", "gif", "bmp"};
    // The last dot decides: "a.pdf.sh" has the extension "sh" and is refused, "a.sh.pdf" passes as
    // "pdf".
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view ext = name.substr(dot + 1);
    for (const char* t : kTypes)
        if (qrx::EqualsNoCase(ext, t)) return true;
    return false;
}

// The output is filled while the bytes are checked, so after a false return it may hold part of
// the address; use it only after true.
bool CheckedAddress(std::string_view address, std::string& out) {
    out.clear();
    size_t restAt = 0;
    bool web = false;
    for (const char* scheme : {"http://", "https://"}) {
        const std::string_view s(scheme);
        if (address.size() > s.size() && qrx::EqualsNoCase(address.substr(0, s.size()), s)) {
            restAt = s.size();
            web = true;
        }
    }
    if (!web) {
        if (address.size() > 7 && qrx::EqualsNoCase(address.substr(0, 7), "mailto:"))
            restAt = 7;
        else
            return false;
    }
    // A web address needs a host: something before its first "/", "?" or "#".
    if (web) {
        const size_t hostEnd = address.find_first_of("/?#", restAt);
        if (hostEnd == restAt) return false;
    }
    static const char kHex[] = "0123456789ABCDEF";
    // Converted before the check, because a CP932 trail byte can be 0x5C and would be taken for a
    // backslash. In UTF-8 the bytes of a non-ASCII character are all 0x80 or above: あ becomes E3
    // 81 82 and is written as "%E3%81%82". A "%" already in the address is kept as it is.
    const std::string utf8 = qrx::Cp932ToUtf8(address);
    for (unsigned char c : utf8) {
        if (c <= 0x20 || c == 0x7F || c == '"' || c == '\'' || c == '<' || c == '>' || c == '\\' || c == '`')
            return false;
        if (c >= 0x80) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += char(c);
        }
    }
    return true;
}

void ShowOpenFailed() {
    qrx::ShowMessageBox(0, qrx::SJ("指定データに異常がありました"), qrx::SJ("他アプリの実行"), qrx::MB_OK);
}

int ExecuteTarget(std::string_view text) {
    text = CutAtBreak(text);
    // The described forms: "http:"/"https:" went to the browser, "mailto:",
    // "HTTP:" and "HTTPS:" to the shell; any other text does nothing.
    const bool browser = StartsWith(text, "http:") || StartsWith(text, "https:");
    const bool shell = StartsWith(text, "mailto:") || StartsWith(text, "HTTP:") || StartsWith(text, "HTTPS:");
    if (!browser && !shell) return 0;
    std::string address;
    if (!CheckedAddress(text, address)) {
        WriteDbgLog("EXEC: address refused");
        ShowOpenFailed();
        return -1;
    }
    const bool started = OpenWithDesktop(address);
    // A lower-case "http:" or "https:" address that could not be started gives -1 without a box;
    // the other forms show one.
    if (!started && shell) {
        ShowOpenFailed();
        return -1;
    }
    return started ? 0 : -1;
}

int CallGetCsv(qrx::Hwnd window, std::string_view name) {
    std::string rcv, sid, gid, uid;
    GetServerIds(rcv, sid, gid, uid);
    // A string_view need not end in a null byte, so the library gets a copy; the pointers passed
    // hold only for the length of the call.
    const std::string base(name);
    const std::string prg = ProgramFolder();
    if (StandIn()) {
        StandIn()(int(window), 0, base.c_str(), prg.c_str(), rcv.c_str(), sid.c_str());
        return 0;
    }
    // By its full path in the program's folder, never by a search order.
    qrx::LibraryHandle lib = qrx::LoadLibraryByName("QrxCsv.dll");
    if (!lib) return -1;
    auto fn = reinterpret_cast<GetCsvFn>(qrx::GetProcAddressByName(lib, "GetCsv"));
    if (!fn) {
        qrx::FreeLibraryHandle(lib);
        return -1;
    }
    // The library's own result is dropped: the 0 returned below says only that it was called.
    fn(int(window), 0, base.c_str(), prg.c_str(), rcv.c_str(), sid.c_str());
    qrx::FreeLibraryHandle(lib);
    return 0;
}

void DownloadAndOpen(qrx::Hwnd window, std::string_view name) {
    name = CutAtBreak(name);
    // The name comes from the document: one plain name of a data type, kept
    // inside "cdata"; the file is shown, never run.
    if (!IsPlainDataFileName(name) || !HasViewableExtension(name)) {
        WriteDbgLog("IEXEC: file name refused");
        ShowOpenFailed();
        return;
    }
    const std::string local = ProgramFolder() + "cdata\\" + std::string(name);
    CallGetCsv(window, name);
    // The result of CallGetCsv is not used: whether the file is there decides, and a folder of
    // that name is passed over.
    if (!qrx::FileExists(local) || qrx::DirectoryExists(local)) return;
    // The viewer reads the file later: handed where nobody else may put
    // their own at its name meanwhile.
    std::string handed;
    qrx::Failure why;
    if (!qrx::PathForReader(local, handed, why)) {
        qrx::ShowMessageBox(0, qrx::FailureText(qrx::SJ("指定データを表示できませんでした。"), why),
                            qrx::SJ("他アプリの実行"), qrx::MB_OK);
        return;
    }
    OpenWithDesktop(handed);
}

void SetGetCsvForTest(GetCsvStandIn fn) { StandIn() = std::move(fn); }
