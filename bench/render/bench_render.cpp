// Drawing page 1 of a sample package into a PNG file at 96 and 300 dpi with
// `wqdtool render`, beside poppler's pdftoppm and pdftocairo drawing the same
// page from the PDF the engine prints of it. Each drawing is a program of
// its own, as a user starts it: the best time of a few rounds, and the peak
// memory of the process.
//
//   bench_render [package.wqd] [rounds]   (default: the first sample, 5)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/bench_steps.h"
#include "bench/common/engine_host.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/env/workdir.h"
#include "engine/document/package/attachments.h"
#include "engine/viewer/engine/engine_entry.h"
#include "engine/viewer/engine_start.h"
#include "engine/viewer/view/page_view.h"
#include "platform/app.h"
#include "platform/files.h"
#include "platform/ui/window.h"
#include "platform/winpath.h"

namespace {

const char* kProgram = "bench_render";
const char* kPdf = "C:\\BENCH\\PAGE.PDF";
constexpr int kDpis[] = {96, 300};

// The engine prints the package's first document as the print command does
// with a PDF file for its printer.
bool PrintToPdf(const std::string& package, int argc, char** argv) {
    qrx::AppInit(argc, argv);
    CreateSessionTempFolder();
    auto top = benchsteps::StartEngineInHostWindow(1024, 768, false);
    bool ok = top != nullptr;
    EngineReSize(1024, 768);
    TGWinMain* view = EnginePageView();
    char dbuf[kDocListBufferSize] = {};
    const std::string winPackage = qrx::ToWindowsPath(package);
    ok = ok && view && EngineOpenDoc(0, winPackage.c_str(), dbuf, 0) == 0 && view->ShownKind == 0;
    if (ok) view->PrintDirect(false, "PDF", "", kPdf);
    EngineDelete();
    top->Destroy();
    EngineEnd();
    DeleteExtractedAttachments();
    qrx::AppShutdown();
    return ok && benchsteps::FileBytes(kPdf) > 0;
}

std::string OwnFolder() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string package =
        std::filesystem::absolute(argc > 1 ? argv[1] : QRX_SOURCE_ROOT "/samples/sample1.wqd").string();
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::string root = benchsteps::PrepareRoot(benchsteps::Args(), kProgram);
    if (root.empty()) return 1;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    SysEnvInit(0, nullptr, 0);

    benchsteps::InChild(kProgram, "print the page to PDF", [&](double& t) {
        t = 0;
        int n = 1;
        return PrintToPdf(package, n, argv);
    });
    const std::string wqdtool = OwnFolder() + "/wqdtool";
    const std::string pdf = qrx::ToLinuxPath(kPdf);
    const std::string out = root + "/page";

    std::printf("page 1 of %s, best of %d rounds\n", package.c_str(), rounds);
    std::printf("%-24s %4s %9s %9s %10s %9s\n", "program", "dpi", "seconds", "x poppler", "peak MB", "x poppler");
    for (int dpi : kDpis) {
        const std::string d = std::to_string(dpi);
        using benchsteps::BestRun;
        using benchsteps::Run;
        const Run ppm =
            BestRun(rounds, kProgram, {"pdftoppm", "-png", "-r", d, "-f", "1", "-l", "1", "-singlefile", pdf, out});
        const Run cairo =
            BestRun(rounds, kProgram, {"pdftocairo", "-png", "-r", d, "-f", "1", "-l", "1", "-singlefile", pdf, out});
        const Run ours = BestRun(rounds, kProgram, {wqdtool, "render", package, out + ".png", "1", d});
        auto line = [&](const char* name, const Run& r) {
            std::printf("%-24s %4d %9.3f %9.2f %10.1f %9.2f\n", name, dpi, r.seconds, r.seconds / ppm.seconds, r.peakMb,
                        r.peakMb / ppm.peakMb);
        };
        line("pdftoppm", ppm);
        line("pdftocairo", cairo);
        line("wqdtool render", ours);
    }
    std::filesystem::remove_all(root);
    return 0;
}
