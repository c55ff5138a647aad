#include "engine/common/env/applog.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/common/env/engine_state.h"
#include "engine/common/env/sysenv.h"
#include "platform/clock.h"
#include "platform/cp932.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/folder_walk.h"
#include "platform/msgbox.h"
#include "platform/own_folders.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/trusted_start.h"
#include "platform/window_query.h"
#include "platform/winpath.h"

namespace {

struct LogState {
    std::string dbgPath = "c:\\jov\\dbgout.txt";
    bool dbgOn = false;
    // The debug log's folder as judged, held for the run, and its name
    // there: every line is appended from that folder, whatever is put at
    // its path later. A file is made there again only when the settings
    // that named it are the user's alone.
    int dbgFolder = -1;
    std::string dbgName;
    bool dbgMayMake = false;
    bool opeOn = false;
    std::string opeFolder;
    std::string opeFile;
    std::function<bool()> editingAllowed;
    std::function<void(const char*)> listener;
};

LogState& L() {
    static LogState s;
    return s;
}

// A log opened to append to, made when missing; never through a link
// planted at its name (a log folder may be everyone's).
int OpenLogToAppend(const std::string& file) {
    return qrx::FileOpen(file, qrx::kOpenWrite | qrx::kOpenCreate | qrx::kOpenAppend | qrx::kOpenNoLink);
}

// The debug log as judged: from its held folder alone.
int OpenDbgLog(const LogState& s) { return qrx::OpenLogAt(s.dbgFolder, s.dbgName, s.dbgPath, s.dbgMayMake); }

// One line appended to the log open at fd (the stream takes it), or
// dropped when it is not open.
void AppendLineTo(int fd, const std::string& header, const char* text) {
    FILE* f = fd >= 0 ? qrx::StreamOnFile(fd, "a") : nullptr;
    if (!f) return;  // a line that cannot be written is dropped
    // One line each: a line break or other control byte in a name or a
    // reply is shown, never written as it is.
    const std::string body = qrx::LogLineText(text ? text : "");
    std::fprintf(f, "%s\t\t%s\n", header.c_str(), body.c_str());
    std::fclose(f);
}

}  // namespace

std::string AppMessageCaption(const char* subtitle) {
    std::string caption = "NORVEL";
    if (subtitle && *subtitle) {
        caption += " : ";
        caption += subtitle;
    }
    return caption;
}

int AppMessageBox(qrx::Hwnd owner, const char* text, const char* subtitle, unsigned style) {
    return qrx::ShowMessageBox(owner, text ? text : "", AppMessageCaption(subtitle), style);
}

const char* GetAppName() { return "QrxView"; }

void ReadDbgLogSetting() {
    LogState& s = L();
    s.dbgPath = qrx::GetProfileStr("OPTION", "DBG_LogFile", "", ViewerIniPath(), 260);
    s.dbgOn = false;
    if (s.dbgFolder >= 0) ::close(s.dbgFolder);
    s.dbgFolder = -1;
    s.dbgName.clear();
    // A file the group's settings name is appended to only inside the data
    // root, where they could write it themselves.
    if (!qrx::MayNamePlace(ViewerIniPath(), "OPTION", "DBG_LogFile", s.dbgPath, qrx::PlaceUse::Write))
        s.dbgPath.clear();
    if (s.dbgPath.empty()) return;
    // Its folder walked once and held: the place judged below, and written
    // into at every line, is the one reached now, whatever another puts at
    // its path or on its way later.
    qrx::WalkedName w;
    if (!qrx::WalkTo(qrx::ToLinuxPath(s.dbgPath), qrx::LastLink::Keep, w)) {
        qrx::NoteFileFailure(s.dbgPath, errno);
        return;
    }
    bool shared = false;
    if (!qrx::MayNameHeldPlace(ViewerIniPath(), "OPTION", "DBG_LogFile", s.dbgPath, w.folder, w.name, &shared)) {
        s.dbgPath.clear();
        return;
    }
    s.dbgFolder = std::exchange(w.folder, -1);
    s.dbgName = w.name;
    s.dbgMayMake = true;
    const int fd = OpenDbgLog(s);
    if (fd < 0) return;
    qrx::FileClose(fd);
    s.dbgOn = true;
    s.dbgMayMake = !shared;
}

bool IsDbgLogOn() { return L().dbgOn; }
void SetDbgLogListener(std::function<void(const char*)> listener) { L().listener = std::move(listener); }
const std::string& DbgLogPath() { return L().dbgPath; }

void WriteDbgLog(const char* text) {
    LogState& s = L();
    if (s.listener) s.listener(text ? text : "");
    if (!s.dbgOn) return;
    qrx::LocalTime t = qrx::GetLocalTime();
    char header[64];
    std::snprintf(header, sizeof header, "%02d/%02d/%02d %02d:%02d:%02d\t%05d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, qrx::ProcessId());
    AppendLineTo(OpenDbgLog(s), header, text);
}

void WriteDbgLogInts(int a, int b, int c) {
    if (!L().dbgOn) return;
    char text[64];
    std::snprintf(text, sizeof text, "%d,%d,%d", a, b, c);
    WriteDbgLog(text);
}

void SetEditingAllowedQuery(std::function<bool()> query) { L().editingAllowed = std::move(query); }

void InitOpeLog() {
    LogState& s = L();
    if (s.editingAllowed && !s.editingAllowed()) return;
    int flag = qrx::GetProfileInt("OPTION", "OpeLog_Flag", s.opeOn ? 1 : 0, ViewerIniPath());
    s.opeOn = flag != 0;
    if (!s.opeOn) return;
    // The log holds session data: its folder is the user's alone (made so
    // when missing), or one of the user's own beside it.
    std::string folder = qrx::OperationLogFolderNamedIn(ViewerIniPath());
    if (folder.empty()) {
        s.opeOn = false;
        return;
    }
    AppendBackslashStr(folder);
    s.opeFolder = folder;
    qrx::LocalTime t = qrx::GetLocalTime();
    char name[300];
    std::snprintf(name, sizeof name, "%sOpeLog_%04d%02d%02d.txt", folder.c_str(), t.year, t.month, t.day);
    s.opeFile = name;
}

bool IsOpeLogOn() { return L().opeOn; }
const std::string& OpeLogFileName() { return L().opeFile; }

void WriteOpeLog(const char* text) {
    LogState& s = L();
    if (!s.opeOn || s.opeFile.empty()) return;
    qrx::LocalTime t = qrx::GetLocalTime();
    char header[48];
    std::snprintf(header, sizeof header, "%02d:%02d:%02d\t%05d", t.hour, t.minute, t.second, qrx::ProcessId());
    AppendLineTo(OpenLogToAppend(s.opeFile), header, text);
}

int EnableTopWindowTraced(bool enable) {
    qrx::Hwnd w = HostViewWindow();
    if (!w) return 0;
    qrx::Hwnd top = w;
    for (qrx::Hwnd p = qrx::ParentWindowOf(w); p; p = qrx::ParentWindowOf(p)) {
        char text[300];
        std::snprintf(text, sizeof text, "wh=%08X className=%s", unsigned(p), qrx::WindowClassNameOf(p).c_str());
        qrx::ShowMessageBox(0, text, "TEST", qrx::MB_OK);
        top = p;
    }
    return qrx::EnableWindowOf(top, enable) ? 1 : 0;
}
