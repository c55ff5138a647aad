// qrxview: plays the host's part for the engine with its entry points
// alone: loads "QRXWIN.DLL" by name, registers the call-backs, makes a
// top-level window with a child as the host's view, creates the engine
// window in it, opens the package named on the command line and runs the
// button codes given (--button 3 --button 3). It then shows the window,
// or with --screenshot FILE.png draws it offscreen into a picture and ends.
// Where nobody can answer (offscreen, or a timed check) a message box takes
// its default button and a dialog or chooser is cancelled, each said on the
// terminal, so every button code ends.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/viewer/exports/qrxwin_api.h"
#include "platform/app.h"
#include "platform/cp932.h"
#include "platform/dynlib.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/held_open.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"
#include "platform/ui/window_picture.h"
#include "platform/winpath.h"
#include "platform/work_files.h"
#include "platform/write_operation.h"

namespace {

void Usage() {
    std::fprintf(stderr,
                 "usage: qrxview [options] PACKAGE.wqd\n"
                 "  --button CODE        run a button code after the open (repeatable; one whose\n"
                 "                       state is disabled is named so)\n"
                 "  --screenshot FILE    draw the window offscreen into a PNG file and end (windows\n"
                 "                       and dialogs the buttons opened go into FILE-1.png,\n"
                 "                       FILE-2.png, ...)\n"
                 "  --size WxH           size of the view (default 900x700)\n"
                 "  --docmode N          docmode of the open (default 0)\n"
                 "  --open-first         open before the engine window exists (the browser's order)\n"
                 "  --close-after MS     close the window after MS milliseconds (checks of the shown path)\n");
}

// The entry points, bound by name.
struct Engine {
    qrx::LibraryHandle lib = nullptr;
    QeltoStartFn Start = nullptr;
    QeltoEndFn End = nullptr;
    QeltoOpenDocFn OpenDoc = nullptr;
    QeltoGetDocListFn GetDocList = nullptr;
    QeltoCreateFn Create = nullptr;
    QeltoDeleteFn Delete = nullptr;
    QeltoReSizeFn ReSize = nullptr;
    QeltoChgDocFn ChgDoc = nullptr;
    QeltoChkBtnFn ChkBtn = nullptr;
    QeltoRunBtnFn RunBtn = nullptr;
    QeltoGetPGSizeFn GetPGSize = nullptr;
    QeltoGetSvrInfoFn GetSvrInfo = nullptr;
    QeltoIdleActionFn IdleAction = nullptr;
    QeltoPPMsgFn PPMsg = nullptr;
    QeltoOpeLockFn OpeLock = nullptr;
    QeltoSetAdrCPROGFn SetAdrCPROG = nullptr;
    QeltoSetAdrCallSPROGFn SetAdrCallSPROG = nullptr;
    QeltoSetAdrDateDlgFn SetAdrDateDlg = nullptr;
    QeltoSetAdrGetFileFn SetAdrGetFile = nullptr;
    QeltoSetAdrPRTRUNFn SetAdrPRTRUN = nullptr;
    QeltoSetAdrMultiUpFn SetAdrMultiUp = nullptr;
    QeltoSetAdrCallInetFn SetAdrCallInet = nullptr;
    QeltoSetAdrRetOnlyFn SetAdrRetOnly = nullptr;
    QeltoCommandCallFn CommandCall = nullptr;

    template <class Fn>
    bool Bind(Fn& fn, const char* name, std::string& missing) {
        fn = reinterpret_cast<Fn>(qrx::GetProcAddressByName(lib, name));
        if (!fn) missing += std::string(" ") + name;
        return fn != nullptr;
    }
    bool Load(std::string& error) {
        lib = qrx::LoadLibraryByName("QRXWIN.DLL");
        if (!lib) {
            error = "cannot load " + qrx::LibraryFileFor("QRXWIN.DLL");
            return false;
        }
        std::string missing;
        Bind(Start, "QeltoStart", missing);
        Bind(End, "QeltoEnd", missing);
        Bind(OpenDoc, "QeltoOpenDoc", missing);
        Bind(GetDocList, "QeltoGetDocList", missing);
        Bind(Create, "QeltoCreate", missing);
        Bind(Delete, "QeltoDelete", missing);
        Bind(ReSize, "QeltoReSize", missing);
        Bind(ChgDoc, "QeltoChgDoc", missing);
        Bind(ChkBtn, "QeltoChkBtn", missing);
        Bind(RunBtn, "QeltoRunBtn", missing);
        Bind(GetPGSize, "QeltoGetPGSize", missing);
        Bind(GetSvrInfo, "QeltoGetSvrInfo", missing);
        Bind(IdleAction, "QeltoIdleAction", missing);
        Bind(PPMsg, "QeltoPPMsg", missing);
        Bind(OpeLock, "QeltoOpeLock", missing);
        Bind(SetAdrCPROG, "QeltoSetAdrCPROG", missing);
        Bind(SetAdrCallSPROG, "QeltoSetAdrCallSPROG", missing);
        Bind(SetAdrDateDlg, "QeltoSetAdrDateDlg", missing);
        Bind(SetAdrGetFile, "QeltoSetAdrGetFile", missing);
        Bind(SetAdrPRTRUN, "QeltoSetAdrPRTRUN", missing);
        Bind(SetAdrMultiUp, "QeltoSetAdrMultiUp", missing);
        Bind(SetAdrCallInet, "QeltoSetAdrCallInet", missing);
        Bind(SetAdrRetOnly, "QeltoSetAdrRetOnly", missing);
        Bind(CommandCall, "QeltoCommandCall", missing);
        if (!missing.empty()) error = "entry points missing:" + missing;
        return missing.empty();
    }
    ~Engine() {
        if (lib) qrx::FreeLibraryHandle(lib);
    }
};

Engine g_engine;

// The call-backs of a host without a server: each says what it was asked
// and answers as a host that cannot do it.
extern "C" {
int CbCprog(const char* program, const char*, int, const char*) {
    std::fprintf(stderr, "qrxview: program download asked: %s (no server)\n", program ? program : "");
    return -1;
}
int CbCallSprog(const char* program, const char*, char* reply, std::size_t, const char*, const char*) {
    std::fprintf(stderr, "qrxview: server call asked: %s (no server)\n", program ? program : "");
    if (reply) reply[0] = '\0';
    return -1;
}
int CbPrtrun(const char* path) {
    std::fprintf(stderr, "qrxview: print asked: %s (not printed)\n", path ? path : "");
    return -1;
}
int CbMultiUp(const char*) {
    std::fprintf(stderr, "qrxview: upload asked (no server)\n");
    return -1;
}
int CbCallInet(const char* frame, const char* address) {
    std::fprintf(stderr, "qrxview: navigation asked: %s %s\n", frame ? frame : "", address ? address : "");
    return -1;
}
int CbRetOnly() { return 0; }
int CbDateDlg(const char*, char*) { return -1; }  // cancelled: the value stays
int CbGetFile(const char* address, const char*) {
    std::fprintf(stderr, "qrxview: download asked: %s (no server)\n", address ? address : "");
    return -1;
}
}

// The host's view: a child filling the top-level window; the engine
// window is sized to it.
class HostView : public qrx::Window {
public:
    explicit HostView(qrx::Window* parent) : qrx::Window(parent) {
        Attr().style = qrx::WS_CHILD | qrx::WS_VISIBLE | qrx::WS_CLIPCHILDREN;
    }
    bool engineMade = false;

protected:
    void OnSize(unsigned, qrx::Size size) override {
        if (engineMade) g_engine.ReSize(size.cx, size.cy);
    }
};

class HostFrame : public qrx::Window {
public:
    HostFrame() : qrx::Window(static_cast<qrx::Window*>(nullptr), "QRXVIEW"), view(new HostView(this)) {
        Attr().style = qrx::WS_OVERLAPPEDWINDOW;
    }
    HostView* view;

protected:
    void OnSize(unsigned, qrx::Size size) override { view->Move(0, 0, size.cx, size.cy); }
    // The engine window goes before the host's windows it lives in.
    void OnClose() override {
        if (view->engineMade) g_engine.Delete();
        view->engineMade = false;
        DefaultProcessing();
    }
    void OnDestroy() override { qrx::PostQuitMessage(0); }
    void OnTimer(unsigned id) override {
        if (id == kCloseTimer) {
            KillTimer(id);
            PostMessage(qrx::WM_CLOSE);
        }
    }

public:
    static constexpr unsigned kCloseTimer = 1;
};

bool ParseSize(const char* text, int& w, int& h) { return std::sscanf(text, "%dx%d", &w, &h) == 2 && w > 0 && h > 0; }

// Draws the window into the picture file (a Linux path); false when it
// could not be written whole, said with the file as shown and the cause.
// What was at the name stays as it was then.
bool WritePicture(qrx::Hwnd window, const std::string& linuxPath, const std::string& shown, int* w, int* h) {
    qrx::Failure why;
    if (qrx::SaveWindowPicture(window, linuxPath, w, h, &why)) return true;
    if (why.cause != qrx::Cause::NoCp932Name) why.file = qrx::Utf8ToCp932(shown);
    std::fprintf(stderr, "qrxview: %s\n",
                 qrx::Cp932ToUtf8(qrx::FailureText(qrx::SJ("画像ファイルを書き込めませんでした。"), why)).c_str());
    return false;
}

// The pictures of --screenshot FILE.png beyond the first: FILE-1.png, ...
class MorePictures {
public:
    explicit MorePictures(const std::string& screenshot)
        : base_(screenshot.size() > 4 && screenshot.ends_with(".png") ? screenshot.substr(0, screenshot.size() - 4)
                                                                      : screenshot),
          on_(!screenshot.empty()) {}
    // Draws the window into the next one and says so; false when it could
    // not be written (or no pictures are asked for).
    bool Draw(qrx::Hwnd window) {
        if (!on_) return false;
        const std::string file = base_ + "-" + std::to_string(++count_) + ".png";
        int w = 0, h = 0;
        if (!WritePicture(window, file, file, &w, &h)) {
            failed_ = true;
            return false;
        }
        std::printf("%s: %d x %d pixels\n", file.c_str(), w, h);
        std::fflush(stdout);
        return true;
    }
    // Whether a picture could not be written.
    bool Failed() const { return failed_; }

private:
    std::string base_;
    bool on_;
    int count_ = 0;
    bool failed_ = false;
};

// Nobody is there to answer a dialog: it is drawn (with --screenshot),
// named on the terminal and cancelled before its loop runs; a file, folder,
// colour or font chooser is named and cancelled the same way.
void CancelDialogsNobodyCanAnswer(MorePictures& pictures) {
    qrx::SetDialogObserver([&pictures](qrx::Dialog& d) {
        if (!d.IsModal()) return;
        pictures.Draw(d.Handle());
        std::fprintf(stderr, "qrxview: dialog \"%s\" (%d): nobody can answer it here; cancelled\n",
                     qrx::Cp932ToUtf8(d.GetText()).c_str(), d.TemplateId());
        d.EndDialog(qrx::IDCANCEL);
    });
    qrx::SetCommonDialogResponder([](qrx::CommonDialogCall& call) {
        static const char* const kKinds[] = {"open file", "save file", "folder", "colour", "font"};
        std::fprintf(stderr, "qrxview: %s dialog \"%s\": nobody can answer it here; cancelled\n", kKinds[call.kind],
                     qrx::Cp932ToUtf8(call.title).c_str());
        return false;
    });
}

// The engine keeps the path of the package it opens in 260 bytes, its NUL
// among them, and opens a path without any dot with this extension.
constexpr std::size_t kEnginePathBytes = 260;
constexpr const char* kEngineExtension = ".WQD";

// The bytes written whole, or false with errno.
bool WriteWhole(int fd, const char* bytes, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, bytes, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        bytes += w;
        n -= std::size_t(w);
    }
    return true;
}

// The package the engine is handed: the file given, or, where its path is
// longer than the engine keeps, a copy in the temporary folder, held for
// the run and reached by no name, as qrxweb hands the engine every
// document. Empty when the copy could not be made: said on the terminal,
// the file named as given (shown).
std::string PackageForEngine(const std::string& given, std::string shown) {
    std::string winPath = given;
    if (winPath.find('.') == std::string::npos) {
        winPath += kEngineExtension;
        shown += kEngineExtension;
    }
    if (winPath.size() < kEnginePathBytes) return given;
    auto say = [](const char* heading, const qrx::Failure& f) {
        std::fprintf(stderr, "qrxview: %s\n", qrx::Cp932ToUtf8(qrx::FailureText(qrx::SJ(heading), f)).c_str());
    };
    auto named = [&shown](qrx::Failure f) {
        f.file = qrx::Utf8ToCp932(shown);
        return f;
    };
    const int in = qrx::FileOpen(winPath, qrx::kOpenRead);
    if (in < 0) {
        say("書類ファイルを開けません。", named(qrx::FailureFor(winPath)));
        return std::string();
    }
    std::string copy;
    const int out = qrx::NewWorkFile(qrx::TempFolder() + "view", ".wqd", copy);
    int writeErr = out < 0 ? errno : 0;
    qrx::Failure readFailure;
    std::vector<char> block(1 << 16);
    for (long n = 0; out >= 0 && !writeErr && !readFailure && (n = qrx::FileRead(in, block.data(), block.size()));) {
        if (n < 0)
            readFailure = named(qrx::FailureOf(winPath, errno));
        else if (!WriteWhole(out, block.data(), std::size_t(n)))
            writeErr = errno;
    }
    qrx::FileClose(in);
    if (out >= 0 && !writeErr && !readFailure && !qrx::HoldFile(copy, out)) writeErr = errno;
    if (out >= 0) ::close(out);
    if (out >= 0 && !writeErr && !readFailure) return copy;
    if (out >= 0) qrx::DeleteFileAt(copy);
    if (readFailure)
        say("書類ファイルを開けません。", readFailure);
    else
        say("書類を開けません。一時フォルダに書類の作業ファイルを作成できません。",
            qrx::FailureOf(copy.empty() ? qrx::TempFolder() : copy, writeErr, true));
    return std::string();
}

}  // namespace

int main(int argc, char** argv) {
    std::string package, screenshot;
    std::vector<int> buttons;
    int width = 900, height = 700, docmode = 0;
    bool openFirst = false;
    int closeAfter = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--button" && i + 1 < argc) {
            buttons.push_back(std::atoi(argv[++i]));
        } else if (a == "--screenshot" && i + 1 < argc) {
            screenshot = argv[++i];
        } else if (a == "--size" && i + 1 < argc) {
            if (!ParseSize(argv[++i], width, height)) {
                Usage();
                return 2;
            }
        } else if (a == "--docmode" && i + 1 < argc) {
            docmode = std::atoi(argv[++i]);
        } else if (a == "--close-after" && i + 1 < argc) {
            closeAfter = std::atoi(argv[++i]);
        } else if (a == "--open-first") {
            openFirst = true;
        } else if (a == "-h" || a == "--help") {
            Usage();
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            Usage();
            return 2;
        } else if (package.empty()) {
            package = a;
        } else {
            Usage();
            return 2;
        }
    }
    if (package.empty()) {
        Usage();
        return 2;
    }
    qrx::SetCommandLine(argc, argv);
    if (!screenshot.empty()) {
        qrx::AppInitOffscreen(argc, argv);
    } else if (!qrx::AppInitWithScreen(argc, argv)) {
        std::fprintf(
            stderr, "%s\n",
            qrx::Cp932ToUtf8(qrx::SJ("qrxview: --screenshot FILE.png で、書類を画面なしに PNG ファイルへ描けます。"))
                .c_str());
        return 2;
    }
    // The picture's path is taken as Linux takes it, as the document's is.
    MorePictures pictures(screenshot.empty() ? screenshot : qrx::ResolvedLinuxPath(screenshot));
    // Offscreen (asked for, or the only platform there is), or in a timed
    // check, nobody answers: a message box is told and answered with its
    // default button, a dialog is told and cancelled.
    const bool nobodyAnswers = !screenshot.empty() || closeAfter > 0 || qrx::MessageBoxesGoToStandardError();
    if (nobodyAnswers) CancelDialogsNobodyCanAnswer(pictures);
    if (nobodyAnswers)
        qrx::SetMessageBoxResponder([](const qrx::MessageBoxCall& call) {
            std::fprintf(stderr, "qrxview: message box \"%s\": %s\n", qrx::Cp932ToUtf8(call.caption).c_str(),
                         qrx::Cp932ToUtf8(call.text).c_str());
            return qrx::DefaultButtonOf(call.style);
        });

    // A file whose name the code page cannot hold has no name the engine
    // can open it by: said as such, not as a file that is not there. A
    // picture's name likewise, before anything is drawn: its Windows form
    // would name another file.
    if (const std::string path = qrx::ResolvedLinuxPath(package); !qrx::Cp932HoldsUtf8(path)) {
        std::fprintf(
            stderr, "qrxview: %s\n",
            qrx::Cp932ToUtf8(qrx::FailureText(qrx::SJ("書類ファイルを開けません。"), qrx::NoCp932NameFailure(path)))
                .c_str());
        qrx::AppShutdown();
        return 1;
    }
    if (const std::string path = screenshot.empty() ? screenshot : qrx::ResolvedLinuxPath(screenshot);
        !qrx::Cp932HoldsUtf8(path)) {
        std::fprintf(stderr, "qrxview: %s\n",
                     qrx::Cp932ToUtf8(qrx::FailureText(qrx::SJ("画像ファイルを書き込めませんでした。"),
                                                       qrx::NoCp932NameFailure(path)))
                         .c_str());
        qrx::AppShutdown();
        return 1;
    }
    // Taken as Linux takes it: a ".." after a link goes up from where the
    // link leads.
    const std::string winPath = PackageForEngine(qrx::ToWindowsPath(qrx::ResolvedLinuxPath(package)), package);
    if (winPath.empty()) {
        qrx::AppShutdown();
        return 1;
    }
    std::string error;
    if (!g_engine.Load(error)) {
        std::fprintf(stderr, "qrxview: %s\n", error.c_str());
        qrx::AppShutdown();
        return 1;
    }
    // The host's order: start, register, window and open, size. As the host
    // does, each step is one operation: what it could not read or write is
    // said at its end.
    auto step = std::make_unique<qrx::WriteOperation>(0, "QrxView");
    // The settings folder, as the document client's start makes it: the
    // engine keeps its viewer settings there, and writes them at its end.
    qrx::MakeFolderIfMissing("C:\\JOV");
    g_engine.Start();
    g_engine.SetAdrCPROG(CbCprog);
    g_engine.SetAdrCallSPROG(CbCallSprog);
    g_engine.SetAdrDateDlg(CbDateDlg);
    g_engine.SetAdrGetFile(CbGetFile);
    g_engine.SetAdrPRTRUN(CbPrtrun);
    g_engine.SetAdrMultiUp(CbMultiUp);
    g_engine.SetAdrCallInet(CbCallInet);
    g_engine.SetAdrRetOnly(CbRetOnly);
    int ppHook = qrx::AddPreTranslateHook([](qrx::Msg& m) { return g_engine.PPMsg(&m) != 0; });
    int idleHook = qrx::AddIdleHook([](long count) { return g_engine.IdleAction(int(count)) != 0; });

    auto frame = std::make_unique<HostFrame>();
    frame->Attr().w = width;
    frame->Attr().h = height;
    frame->Create();
    HostView* view = frame->view;

    std::vector<char> dbuf(10000, '\0');
    int opened = 0;
    auto open = [&] {
        // What the engine says about the file names it as it was given here.
        g_engine.CommandCall(("SET_ShownFileName=" + qrx::Utf8ToCp932(package)).c_str());
        opened = g_engine.OpenDoc(0, winPath.c_str(), dbuf.data(), docmode);
        std::printf("open %s: %d\n", package.c_str(), opened);
    };
    if (openFirst) open();
    qrx::Hwnd engineWindow = g_engine.Create(view->Handle(), 0);
    view->engineMade = engineWindow != 0;
    if (!openFirst) open();
    qrx::Rect client = view->GetClientRect();
    g_engine.ReSize(client.right - client.left, client.bottom - client.top);
    frame->Show(qrx::SW_SHOW);
    qrx::PumpMessages();
    step.reset();

    // The titles of the set, each NUL-terminated.
    std::vector<char> list(10000, '\0');
    if (g_engine.GetDocList(list.data(), 0) == 1)
        for (const char* t = list.data(); *t && t < list.data() + list.size(); t += std::strlen(t) + 1)
            std::printf("document: %s\n", qrx::Cp932ToUtf8(t).c_str());
    int pw = 0, ph = 0;
    g_engine.GetPGSize(&pw, &ph);
    std::printf("page size: %d x %d twips\n", pw, ph);

    for (int code : buttons) {
        qrx::WriteOperation op(0, "QrxView");
        int state = g_engine.ChkBtn(code);
        int result = g_engine.RunBtn(code);
        // Sent all the same, as a batch code is: the engine refuses what
        // its state refuses.
        std::printf("button %d: state %d%s, result %d\n", code, state, (state & 1) ? " (disabled)" : "", result);
        qrx::PumpMessages();
    }

    int rc = opened == -1 ? 1 : 0;
    if (!screenshot.empty()) {
        qrx::PumpMessages();
        int w = 0, h = 0;
        if (WritePicture(view->Handle(), qrx::ResolvedLinuxPath(screenshot), screenshot, &w, &h)) {
            std::printf("%s: %d x %d pixels\n", screenshot.c_str(), w, h);
        } else {
            rc = 1;
        }
        // Windows the buttons opened (the item entry screen, for one) go
        // into the next of FILE-1.png, FILE-2.png, ...
        for (qrx::Hwnd top : qrx::TopLevelWindows()) {
            if (top == frame->Handle() || !qrx::IsWindowVisible(top)) continue;
            pictures.Draw(top);
        }
        if (pictures.Failed()) rc = 1;
    } else {
        if (closeAfter > 0) frame->SetTimer(HostFrame::kCloseTimer, unsigned(closeAfter));
        qrx::RunMessageLoop();
    }
    step = std::make_unique<qrx::WriteOperation>(0, "QrxView");
    g_engine.Delete();
    qrx::RemovePreTranslateHook(ppHook);
    qrx::RemoveIdleHook(idleHook);
    if (frame->IsCreated()) frame->Destroy();
    frame.reset();
    g_engine.End();
    step.reset();
    qrx::SetDialogObserver(nullptr);
    qrx::SetCommonDialogResponder(nullptr);
    qrx::AppShutdown();
    return rc;
}
