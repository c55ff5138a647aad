// hostroad: the host's road without a person. Starts as qrxweb does, opens
// the document (a path or an address), then presses the update (or, with
// --end, the end-without-saving) command and prints every message and the
// next page the browser would be sent to. Runs offscreen, where nobody can
// answer a dialog (a proxy's password dialog, a file chooser): each one is
// named, cancelled at once, and the run ends with status 3.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/app/zerivo_app.h"
#include "host/doc/browser.h"
#include "host/doc/callbacks.h"
#include "host/doc/host_window.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/dialog.h"

namespace {

constexpr int kUnansweredDialog = 3;
int g_unanswered = 0;

void NoteUnanswered(const std::string& what) {
    ++g_unanswered;
    std::printf("dialog nobody can answer offscreen: %s; cancelled\n", what.c_str());
    std::fflush(stdout);
}

void CancelDialogs() {
    qrx::SetDialogObserver([](qrx::Dialog& d) {
        if (!d.IsModal()) return;
        NoteUnanswered("[" + qrx::Cp932ToUtf8(d.GetText()) + "] (dialog " + std::to_string(d.TemplateId()) + ")");
        d.EndDialog(qrx::IDCANCEL);
    });
    qrx::SetCommonDialogResponder([](qrx::CommonDialogCall& call) {
        static const char* const kKinds[] = {"open file", "save file", "folder", "colour", "font"};
        NoteUnanswered("[" + qrx::Cp932ToUtf8(call.title) + "] (" + kKinds[call.kind] + ")");
        return false;
    });
}

void Usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: hostroad [--end] DOCUMENT.wqd|http://.../DOCUMENT.wqd\n"
                 "  opens the document offscreen as qrxweb does and presses the update\n"
                 "  --end   press the end without saving instead\n"
                 "  status: 0 done, 1 failed, 2 usage, 3 a dialog nobody could answer\n");
}

}  // namespace

int main(int argc, char** argv) {
    bool end = argc > 1 && std::string(argv[1]) == "--end";
    if (end) {
        argv[1] = argv[0];
        ++argv;
        --argc;
    }
    // Only a document goes on to qrxweb's start: its switches are not ours.
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        Usage(stdout);
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-') {
        Usage(stderr);
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const HostCallbackSet callbacks = ProgramCallbacks();
    auto runner = [end](const HostCommandLine& cmd) {
        CancelDialogs();
        qrx::SetMessageBoxResponder([](const qrx::MessageBoxCall& call) {
            std::printf("message [%s] %s\n", qrx::Cp932ToUtf8(call.caption).c_str(),
                        qrx::Cp932ToUtf8(call.text).c_str());
            return qrx::DefaultButtonOf(call.style);
        });
        SetBrowserOpener([](const std::string& url) {
            std::printf("next page: %s\n", url.c_str());
            return true;
        });
        std::unique_ptr<CZerivoFrame> frame;
        int rc = 1;
        if (OpenHostDocument(cmd.file, frame)) {
            std::printf("opened %s\n", cmd.file.c_str());
            rc = (end ? frame->OnInetret() : frame->OnInetup()) == 0 ? 0 : 1;
            std::printf("%s: %s\n", end ? "end without saving" : "update", rc == 0 ? "done" : "failed");
        } else {
            std::printf("cannot open %s\n", cmd.file.c_str());
        }
        CloseHostDocument(frame);
        return g_unanswered ? kUnansweredDialog : rc;
    };
    return CZerivoApp::Main(argc, argv, callbacks, runner);
}
