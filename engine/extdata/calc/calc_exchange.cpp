#include "engine/extdata/calc/calc_exchange.h"

#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>

#include "engine/common/env/applog.h"
#include "engine/common/env/current_page.h"
#include "engine/common/env/desktop_open.h"
#include "engine/common/env/host_callbacks.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/env/workdir.h"
#include "engine/common/items/items.h"
#include "engine/common/text/linebreaks.h"
#include "engine/document/figures/macro_hook.h"
#include "engine/document/package/edit_lock.h"
#include "engine/document/package/package.h"
#include "engine/extdata/calc/calc_trust.h"
#include "engine/extdata/macro/macro_targets.h"
#include "engine/extdata/macro/macro_viewer.h"
#include "engine/extdata/macro/server_ids.h"
#include "platform/app.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/folder_walk.h"
#include "platform/hand_over.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "platform/ui/cursor.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/winpath.h"

namespace {

std::vector<std::string>& DropFiles() {
    static std::vector<std::string> files;
    return files;
}

int& PollMs() {
    static int ms = 20;
    return ms;
}

// The child being waited for, and whether someone asked to stop the wait.
struct Wait {
    int pid = -1;
    bool cancelled = false;
};
Wait*& CurrentWait() {
    static Wait* w = nullptr;
    return w;
}

int& SteadyMs() {
    static int ms = 1000;
    return ms;
}

// A file another process writes, taken as complete once it exists and its
// size has not changed for SteadyMs (there are no share modes to tell).
class SteadyFile {
public:
    explicit SteadyFile(std::string path) : path_(std::move(path)) {}
    bool Complete() {
        const int64_t size = SizeNow();
        const auto now = std::chrono::steady_clock::now();
        if (size < 0 || size != size_) {
            size_ = size;
            since_ = now;
            return false;
        }
        return now - since_ >= std::chrono::milliseconds(SteadyMs());
    }

private:
    int64_t SizeNow() const {
        if (qrx::DirectoryExists(path_)) return -1;
        const int fd = qrx::FileOpen(path_, qrx::kOpenRead);
        if (fd < 0) return -1;
        const int64_t size = qrx::FileSize(fd);
        qrx::FileClose(fd);
        return size;
    }

    std::string path_;
    int64_t size_ = -1;
    std::chrono::steady_clock::time_point since_;
};

const char* kCalcError = "計算エラー";
const char* kCalcMessage = "計算メッセージ";

std::string ProgramFileName(std::string_view name) {
    std::string file(name);
    if (file.find('.') == std::string::npos) file += ".EXE";
    return file;
}

std::string WorkFolder() {
    if (!GetSessionTempFolder()[0]) CreateSessionTempFolder();
    return GetSessionTempFolder();
}

void StartFailed(qrx::Hwnd window) {
    AppMessageBox(window, qrx::SJ("計算プログラムが起動できません").c_str(), qrx::SJ(kCalcError).c_str(), qrx::MB_OK);
}

// Size and local modification time ("%04d%02d%02d%02d%02d%02d") of a file.
void LocalStamp(const std::string& path, int& size, std::string& time) {
    size = 0;
    time.clear();
    const int fd = qrx::FileOpen(path, qrx::kOpenRead);
    if (fd < 0) return;
    const int64_t s = qrx::FileSize(fd);
    qrx::FileClose(fd);
    size = s > 0x7FFFFFFF ? 0x7FFFFFFF : int(s < 0 ? 0 : s);
    qrx::FileTimes t;
    if (!qrx::GetFileTimesAt(path, t)) return;
    const time_t unix = time_t((t.write - 116444736000000000LL) / 10000000LL);
    struct tm lt {};
    localtime_r(&unix, &lt);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour,
                  lt.tm_min, lt.tm_sec);
    time = buf;
}

// The file a program name starts: the name itself, or the ".EXE" copy the
// host keeps up to date.
std::string StartableProgram(std::string_view name) {
    const std::string direct = CalcProgramPath(name);
    if (qrx::FileExists(direct) && !qrx::DirectoryExists(direct)) return direct;
    const std::string exe = CalcProgramPath(ProgramFileName(name));
    if (qrx::FileExists(exe) && !qrx::DirectoryExists(exe)) return exe;
    return std::string();
}

void AddLine(std::string& out, const char* key, std::string_view value) {
    out += key;
    out += value;
    out += "\n";
}

// Ends the wait's mouse clicks: they must not reach the page meanwhile.
bool DropClicks(qrx::Msg& m) {
    if (!CurrentWait()) return false;
    if (m.message == qrx::WM_LBUTTONDOWN || m.message == qrx::WM_LBUTTONUP || m.message == qrx::WM_LBUTTONDBLCLK)
        return true;
    if (m.message == qrx::WM_KEYDOWN && m.wParam == qrx::VK_ESCAPE) {
        CancelCalcWait();
        return true;
    }
    return false;
}

// The first line of "ZUCULC.ERR", at most 79 bytes, without CR and LF.
std::string ErrorLine(const std::string& path) {
    std::string line;
    if (FILE* f = qrx::StreamOpen(path, "rb")) {
        char buf[80] = {};
        if (std::fgets(buf, sizeof buf, f)) line = buf;
        std::fclose(f);
    }
    const size_t cut = line.find_first_of("\r\n");
    if (cut != std::string::npos) line.resize(cut);
    line.resize(qrx::SafeCutLength(line, 79));
    return line;
}

// Opens a file a program names with "/D": only a file of a viewable type
// inside this process's working folder.
void OpenProgramFile(std::string_view arg) {
    std::string path(arg);
    if (path.find('\\') == std::string::npos && path.find('/') == std::string::npos) path = WorkFolder() + "\\" + path;
    const qrx::SplitPathResult parts = qrx::SplitPath(path);
    const std::string base = parts.fname + parts.ext;
    std::string folder = parts.drive + parts.dir;
    StripBackslashStr(folder);
    // Where the file and the folder lie, links spelt out as the walk of
    // every file call takes them (another's link is never followed).
    std::string r, realFolder;
    bool inside = IsPlainFileName(base) && HasViewableExtension(base) && qrx::SamePath(folder, WorkFolder()) &&
                  qrx::FileExists(path) && !qrx::DirectoryExists(path) &&
                  qrx::SpellWalked(qrx::ToLinuxPath(path), qrx::LastLink::Follow, r) &&
                  qrx::SpellWalked(qrx::ToLinuxPath(WorkFolder()), qrx::LastLink::Follow, realFolder);
    // A link inside the folder may not lead out of it.
    if (inside) {
        inside = r.size() > realFolder.size() && r.compare(0, realFolder.size(), realFolder) == 0 &&
                 r[realFolder.size()] == '/' && r.find('/', realFolder.size() + 1) == std::string::npos;
    }
    const std::string real = r;
    if (!inside) {
        WriteDbgLog("calc /D: file refused");
        return;
    }
    // The viewer reads it later, by a way nobody else may change meanwhile.
    std::string handed;
    qrx::Failure why;
    if (!qrx::PathForReader(qrx::ToWindowsPath(real), handed, why)) {
        WriteDbgLog(("calc /D: " + qrx::FileWithCause(why)).c_str());
        return;
    }
    OpenWithDesktop(handed);
}

}  // namespace

std::string& CalcReturnWord() {
    static std::string word;
    return word;
}

const std::vector<std::string>& CalcDropFiles() { return DropFiles(); }

void SetCalcPollIntervalForTest(int ms) { PollMs() = ms > 0 ? ms : 20; }

void SetCalcSteadyIntervalForTest(int ms) { SteadyMs() = ms > 0 ? ms : 1000; }

bool CancelCalcWait() {
    if (!CurrentWait()) return false;
    CurrentWait()->cancelled = true;
    return true;
}

std::string CalcExchangePath(const char* fileName) { return WorkFolder() + "\\" + fileName; }

std::string CalcProgramPath(std::string_view fileName) {
    std::string dir;
    MakeSysPathStr(dir, SP_DIR_PROGRAM, nullptr, nullptr);
    AppendBackslashStr(dir);
    return dir + "CPROG\\" + std::string(fileName);
}

int PrepareCalcProgram(std::string_view name) {
    // The name comes from the document: one plain name inside "CPROG".
    if (!IsPlainFileName(name)) {
        WriteDbgLog("calc: program name refused");
        return -1;
    }
    const std::string file = ProgramFileName(name);
    // The local copy is the file a start would take; the host refreshes it.
    std::string local = StartableProgram(name);
    if (local.empty()) local = CalcProgramPath(file);
    std::string folder;
    MakeSysPathStr(folder, SP_DIR_PROGRAM, nullptr, nullptr);
    AppendBackslashStr(folder);
    folder += "CPROG";
    if (!qrx::DirectoryExists(folder)) qrx::CreateFolder(folder);
    int size = 0;
    std::string time;
    LocalStamp(local, size, time);
    const int r = HostCPROG(file.c_str(), local.c_str(), size, time.c_str());
    return (r != 0 && size == 0) ? -1 : 0;
}

std::string BuildCalcHeader(qrx::Hwnd window) {
    std::string rcv, sid, gid, uid;
    GetServerIds(rcv, sid, gid, uid);
    const MacroButtonRect& b = GetMacroButtonRect();
    std::string h;
    AddLine(h, "K-//PARA:=", "");
    AddLine(h, "K-//WIN:", std::to_string(static_cast<unsigned long long>(window)));
    AddLine(h, "K-//DISP:", "1");
    AddLine(h, "K-//URL:", rcv);
    AddLine(h, "K-//SID:", sid);
    AddLine(h, "K-//GID:", gid);
    AddLine(h, "K-//UID:", uid);
    AddLine(h, "K-//CURPAGE:", std::to_string(GetCurrentPage(0) + 1));
    AddLine(h, "K-//BRCTX1:", std::to_string(b.left));
    AddLine(h, "K-//BRCTY1:", std::to_string(b.top));
    AddLine(h, "K-//BRCTX2:", std::to_string(b.right));
    AddLine(h, "K-//BRCTY2:", std::to_string(b.bottom));
    if (!DropFiles().empty()) {
        h += "H-FUPLST:\n";
        h += "N-FPATH:";
        for (size_t i = 0; i < DropFiles().size(); ++i) {
            if (i) h += '\x01';
            h += DropFiles()[i];
        }
        h += "\n--:\n";
        const std::string& info = Package().ServerInfoText;
        size_t at = 0;
        while (at < info.size()) {
            size_t end = info.find('\n', at);
            if (end == std::string::npos) end = info.size();
            std::string line = info.substr(at, end - at);
            at = end + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            h += "K-" + line.substr(0, eq) + ":" + line.substr(eq + 1) + "\n";
        }
    }
    AddLine(h, "K-//GDIR:", WorkFolder());
    std::string sys;
    MakeSysPathStr(sys, SP_DIR_SYSTEM, nullptr, nullptr);
    StripBackslashStr(sys);
    AddLine(h, "K-//MDIR:", sys);
    return h;
}

void RunReturnWords(qrx::Hwnd window, std::string_view text) {
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && text[at] == ' ') ++at;
        size_t end = text.find(' ', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(at, end - at);
        at = end;
        if (word.size() < 2 || word[0] != '/') continue;
        std::string arg(word.substr(2));
        arg.resize(qrx::SafeCutLength(arg, 127));
        switch (word[1]) {
            case 'E':
            case 'M':
                AppMessageBox(window, UnpackLineBreaksStr(arg, 1).c_str(), qrx::SJ(kCalcMessage).c_str(), qrx::MB_OK);
                break;
            case 'D':
                OpenProgramFile(arg);
                break;
            case 'R':
                CalcReturnWord() = arg;
                break;
            default:
                break;
        }
    }
}

bool& CalcRunFailed() {
    static bool failed = false;
    return failed;
}

namespace {

int RunCalcProgramOnce(qrx::Hwnd window, std::string_view name, std::string_view parameter, int limit,
                       bool keepEnabled) {
    // A name the document should not have given is reported, not passed over.
    if (!IsPlainFileName(name)) {
        StartFailed(window);
        return 0;
    }
    if (PrepareCalcProgram(name) == -1) return 1;
    const std::string program = StartableProgram(name);
    if (program.empty()) {
        StartFailed(window);
        return 0;
    }
    const long passLimit = limit > 0 ? 2L * limit : 0;
    const MacroViewerOps& v = GetMacroViewerOps();
    if (v.commitTextBarEdit) v.commitTextBarEdit(window);
    qrx::SetCursor(qrx::IDC_WAIT);
    Tkdats* items = v.items ? v.items() : nullptr;
    // Its answer could change nothing: the program is not started (the
    // macro that asked has said why).
    if (items && !ValuesWritable(*items)) {
        qrx::SetCursor(qrx::IDC_ARROW);
        return 1;
    }
    Tkdats none(0, 0, 1);
    // A run whose exchange files cannot be cleared or written stops here:
    // a program started anyway could answer with stale values.
    if (WriteCalcInput(items ? *items : none, BuildCalcHeader(window)) != 0) {
        qrx::SetCursor(qrx::IDC_ARROW);
        return 0;
    }
    if (!ConfirmCalcProgram(window, program)) {
        qrx::SetCursor(qrx::IDC_ARROW);
        return 0;
    }
    std::vector<std::string> args{qrx::ToLinuxPath(WorkFolder()) + "/"};
    if (!parameter.empty()) args.emplace_back(parameter);
    const int pid = qrx::StartChild(qrx::ToLinuxPath(program), args, qrx::ToLinuxPath(WorkFolder()));
    if (pid < 0) {
        StartFailed(window);
        qrx::SetCursor(qrx::IDC_ARROW);
        return 0;
    }
    if (!keepEnabled && window) qrx::EnableWindow(window, false);
    const auto enable = [&] {
        if (window) qrx::EnableWindow(window, true);
        qrx::SetCursor(qrx::IDC_ARROW);
    };

    Wait wait;
    wait.pid = pid;
    Wait* outer = CurrentWait();
    CurrentWait() = &wait;
    const int hook = qrx::AddPreTranslateHook(&DropClicks);
    // The answer is read once the program has ended, or once its output or
    // error file has stood unchanged for a while: a program that answers
    // and stays running is not waited for, and a file it is still writing
    // is not taken.
    int exitCode = 0;
    long passes = 0;
    bool ended = false, answered = false;
    SteadyFile outFile(CalcExchangePath("ZUCULC.OUT")), errFile(CalcExchangePath("ZUCULC.ERR"));
    // The wait holds the program's windows as a modal dialog does: one
    // taken away meanwhile (from outside, or by an ending signal) stops it
    // as Escape does and goes once the wait is over, never under it.
    std::optional<qrx::ModalRun> held(std::in_place, 0, [&wait] { wait.cancelled = true; });
    const auto stopped = [&wait] {
        // An ending signal stops it too where no window is there to go.
        if (qrx::EndingSignal()) wait.cancelled = true;
        return wait.cancelled;
    };
    while (!stopped()) {
        qrx::PumpMessages();
        // Stopped meanwhile: the program goes, also one that has just
        // answered or ended.
        if (stopped()) break;
        // One that has ended takes along what it left running.
        if (qrx::PollChild(pid, &exitCode) != 0) {
            ended = true;
            break;
        }
        if (errFile.Complete() || outFile.Complete()) {
            answered = true;
            break;
        }
        if (passLimit && ++passes >= passLimit) break;
        ::usleep(useconds_t(PollMs()) * 1000);
    }
    held.reset();
    qrx::RemovePreTranslateHook(hook);
    CurrentWait() = outer;
    if (answered)
        qrx::LeaveChild(pid);
    else if (!ended)
        qrx::KillChild(pid);
    ended = ended || answered;

    if (wait.cancelled) {
        enable();
        return 0;
    }
    if (!ended) {
        enable();
        AppMessageBox(window, qrx::SJ("計算時間が長すぎます").c_str(), qrx::SJ(kCalcError).c_str(), qrx::MB_OK);
        return 0;
    }
    const std::string err = CalcExchangePath("ZUCULC.ERR");
    if (qrx::FileExists(err)) {
        const std::string line = ErrorLine(err);
        qrx::DeleteFileAt(err);
        enable();
        AppMessageBox(window, line.c_str(), qrx::SJ(kCalcMessage).c_str(), qrx::MB_OK);
        return 0;
    }
    if (!qrx::FileExists(CalcExchangePath("ZUCULC.OUT"))) {
        enable();
        char text[160];
        std::snprintf(text, sizeof text, qrx::SJ("計算プログラムが結果を返さずに終了しました (%d)").c_str(), exitCode);
        AppMessageBox(window, text, qrx::SJ(kCalcError).c_str(), qrx::MB_OK);
        return 0;
    }
    if (window) qrx::EnableWindow(window, true);
    std::string returnText;
    ReadCalcOutput(items ? *items : none, returnText);
    qrx::SetCursor(qrx::IDC_ARROW);
    RunReturnWords(window, returnText);
    if (v.refreshAfterCalc) v.refreshAfterCalc(window);
    return 1;
}

}  // namespace

int RunCalcProgram(qrx::Hwnd window, std::string_view name, std::string_view parameter, int limit, bool keepEnabled) {
    CalcReturnWord().clear();
    const int result = RunCalcProgramOnce(window, name, parameter, limit, keepEnabled);
    if (result == 0) CalcRunFailed() = true;
    return result;
}

void RunCalcCommand(qrx::Hwnd window, std::string_view dropParameters, const std::vector<std::string>& fileList) {
    const std::string text = "CALC " + std::string(dropParameters);
    struct Scope {
        explicit Scope(const std::vector<std::string>& files) { DropFiles() = files; }
        ~Scope() { DropFiles().clear(); }
    } scope(fileList);
    CalcReturnWord().clear();
    RunMacro(window, text.c_str());
    if (CalcReturnWord() == "RELOAD") HostRetOnly();
}
