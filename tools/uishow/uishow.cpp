// uishow: a dialog of the resource scripts, by module and id, for a person
// to look at (uishow qrxwin 2505), or drawn offscreen into a PNG file
// (--screenshot file.png). --fill puts sample texts and items into the
// controls the program would fill at run time, so their room can be judged.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/app.h"
#include "platform/cp932.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/resources.h"
#include "platform/ui/window_picture.h"

namespace {

void Usage() {
    std::fprintf(stderr,
                 "usage: uishow [--resources DIR] [--screenshot FILE.png] [--fill] MODULE ID\n"
                 "       uishow [--resources DIR] --list MODULE\n"
                 "  MODULE   resource module (qrxwin, ui_example, ...)\n"
                 "  ID       dialog number or name\n"
                 "  --resources DIR     folder of the resource scripts (else the usual search)\n"
                 "  --screenshot FILE   draw the dialog offscreen into a PNG file and end\n"
                 "  --fill              sample texts in empty texts, edits, lists and combo boxes\n"
                 "  --list              the module's dialogs\n");
}

qrx::ResId ParseId(const std::string& s) {
    bool digits = !s.empty();
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) digits = false;
    if (digits) return qrx::ResId(std::atoi(s.c_str()));
    return qrx::ResId(std::string_view(s));
}

// Sample contents where the program puts its own at run time.
void Fill(qrx::Dialog& d) {
    const std::string text = qrx::SJ("サンプル文字列ＡＢＣ１２３");
    for (qrx::Hwnd h : qrx::ChildWindows(d.Handle())) {
        qrx::Window* w = qrx::WindowFromHandle(h);
        if (!w) continue;
        std::string cls = w->ClassName();
        if (auto* list = dynamic_cast<qrx::ListControlBase*>(w)) {
            for (int i = 1; i <= 3; ++i) list->AddString(qrx::SJ("項目") + std::to_string(i) + " " + text);
            list->SetSelIndex(0);
        } else if ((cls == "Static" || cls == "Edit") && w->GetText().empty()) {
            w->SetText(text);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string resources, screenshot, module, id;
    bool fill = false, list = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--resources" && i + 1 < argc) {
            resources = argv[++i];
        } else if (a == "--screenshot" && i + 1 < argc) {
            screenshot = argv[++i];
        } else if (a == "--fill") {
            fill = true;
        } else if (a == "--list") {
            list = true;
        } else if (a == "-h" || a == "--help") {
            Usage();
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            Usage();
            return 2;
        } else if (module.empty()) {
            module = a;
        } else if (id.empty()) {
            id = a;
        } else {
            Usage();
            return 2;
        }
    }
    if (module.empty() || (id.empty() && !list)) {
        Usage();
        return 2;
    }
    if (!resources.empty()) ::setenv("QRX_RESOURCES", resources.c_str(), 1);
    if (screenshot.empty() && !list && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "uishow: no display to show the dialog on; use --screenshot FILE.png\n");
        return 2;
    }
    // A picture is drawn offscreen, whatever display there is.
    if (!screenshot.empty()) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qrx::AppInit(argc, argv);

    const qrx::ResourceSet& set = qrx::ModuleResources(module);
    int rc = 0;
    if (list) {
        for (const std::string& key : set.DialogKeys()) {
            auto t = set.Dialog(qrx::ResId(std::string_view(key)));
            std::printf("%s\t%s\n", key.c_str(), qrx::Cp932ToUtf8(t ? t->caption : std::string()).c_str());
        }
    } else if (auto tmpl = set.Dialog(ParseId(id)); !tmpl) {
        std::fprintf(stderr, "uishow: no dialog %s in module %s (resources: %s)\n", id.c_str(), module.c_str(),
                     qrx::ResourceFolder().c_str());
        rc = 1;
    } else if (!screenshot.empty()) {
        qrx::Dialog dlg(qrx::Hwnd(0), tmpl);
        if (!dlg.Create()) {
            std::fprintf(stderr, "uishow: the dialog could not be made\n");
            rc = 1;
        } else {
            if (fill) Fill(dlg);
            dlg.Show(qrx::SW_SHOW);
            qrx::PumpMessages();
            int w = 0, h = 0;
            if (qrx::SaveWindowPicture(dlg.Handle(), screenshot, &w, &h)) {
                std::printf("%s: %s, %d x %d pixels\n", screenshot.c_str(), qrx::Cp932ToUtf8(tmpl->caption).c_str(), w,
                            h);
            } else {
                std::fprintf(stderr, "uishow: cannot write %s\n", screenshot.c_str());
                rc = 1;
            }
            dlg.Destroy();
        }
    } else {
        qrx::Dialog dlg(qrx::Hwnd(0), tmpl);
        if (fill) qrx::SetDialogObserver([](qrx::Dialog& d) { Fill(d); });
        int answer = dlg.Execute();
        qrx::SetDialogObserver(nullptr);
        std::printf("answer %d\n", answer);
    }
    qrx::AppShutdown();
    return rc;
}
