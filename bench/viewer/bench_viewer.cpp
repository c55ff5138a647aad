// Showing the first page of a large package in the engine's page view: 50
// documents of 20 pages with 200 figures a page and 2,000 entry items each,
// and 20 MB of attached files, times the size asked for (the package of
// bench_package). The open goes through the engine as the host calls it,
// into an engine window of 1024 x 768 pixels; the first page is then
// painted at actual size and at whole page, and the view steps to the next
// page and paints it, each time into the one client image the window keeps.
// Set beside the plain read of the same package in the same run, each step
// in a process of its own with its peak memory.
//
//   bench_viewer [--size N] [working folder]   (default: 1, a new folder under /tmp)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "bench/common/big_package.h"
#include "engine/common/env/fio.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/env/workdir.h"
#include "engine/common/items/items.h"
#include "engine/common/items/record_io.h"
#include "engine/document/figdoc/appended_files.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/figures/fig_command.h"
#include "engine/document/figures/fig_ellipse.h"
#include "engine/document/figures/fig_frame.h"
#include "engine/document/figures/fig_line.h"
#include "engine/document/figures/fig_text.h"
#include "engine/document/package/attachments.h"
#include "engine/document/package/package.h"
#include "engine/viewer/engine/engine_entry.h"
#include "engine/viewer/engine_start.h"
#include "engine/viewer/view/page_view.h"
#include "platform/app.h"
#include "platform/files.h"
#include "platform/gdi/image_dc.h"
#include "platform/msgbox.h"
#include "platform/ui/window.h"

namespace {

using namespace bigpkg;

constexpr int kWindowW = 1024, kWindowH = 768;
// Enough rounds for the best of them to be one the machine did not disturb.
constexpr int kRounds = 15;
// The first page is painted within this many times the plain read.
constexpr double kFirstPageGoal = 1.6;

const char* kPackage = "C:\\BENCH\\big.wqd";
Shape shape;
const char* kBody = "C:\\BENCH\\body.bin";

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// ---- steps in child processes

struct Step {
    std::string name;
    double seconds = 0;
    double peakMb = 0;
};

// The child reports the seconds of its measured parts through the pipe;
// wait4 gives its peak memory.
template <class F>
std::vector<Step> InChild(const std::vector<std::string>& names, F&& f) {
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    std::fflush(stdout);  // the child must not print the parent's lines again
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        CreateSessionTempFolder();
        std::vector<double> seconds(names.size(), -1);
        const bool ok = f(seconds);
        const size_t bytes = seconds.size() * sizeof(double);
        if (write(fds[1], seconds.data(), bytes) != ssize_t(bytes)) _exit(1);
        _exit(ok ? 0 : 1);
    }
    close(fds[1]);
    std::vector<double> seconds(names.size(), -1);
    const size_t bytes = seconds.size() * sizeof(double);
    if (read(fds[0], seconds.data(), bytes) != ssize_t(bytes)) seconds.assign(names.size(), -1);
    close(fds[0]);
    int status = 0;
    rusage u{};
    wait4(pid, &status, 0, &u);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_viewer: %s failed\n", names.front().c_str());
        std::exit(1);
    }
    std::vector<Step> steps;
    for (size_t i = 0; i < names.size(); ++i) steps.push_back({names[i], seconds[i], double(u.ru_maxrss) / 1024.0});
    return steps;
}

// The window's client image: kept from paint to paint, as the window's
// own backing store is.
int paintedClientW = 0, paintedClientH = 0;
std::unique_ptr<qrx::ImageDc> clientImage;

// Blanks the kept image, so that a paint that draws nothing is seen; not
// timed, a window does not do it.
void BlankClient(TGWinMain& view) {
    const qrx::Rect client = view.GetClientRect();
    if (!clientImage || client.Width() != paintedClientW || client.Height() != paintedClientH) {
        paintedClientW = client.Width();
        paintedClientH = client.Height();
        clientImage = std::make_unique<qrx::ImageDc>(std::max(1, paintedClientW), std::max(1, paintedClientH));
    }
    clientImage->FillRect(client, qrx::Brush::Solid(0xFFFFFF));
}

// The page as the window's paint handler draws it, with the state of a
// fresh paint each time.
qrx::ImageDc& PaintClient(TGWinMain& view) {
    const int saved = clientImage->SaveDC();
    view.Paint(*clientImage, true, view.GetClientRect());
    clientImage->RestoreDC(saved);
    return *clientImage;
}

// False when nothing of the page's figures came out (the step would have
// measured nothing).
bool HasFigures(const qrx::ImageDc& dc) {
    for (int y = 0; y < paintedClientH; y += 2)
        for (int x = 0; x < paintedClientW; x += 2)
            if (dc.PixelAt(x, y) == 0x000000) return true;
    return false;
}

bool ShowInView(std::vector<double>& t, int argc, char** argv) {
    qrx::AppInit(argc, argv);
    auto top = benchsteps::StartEngineInHostWindow(kWindowW, kWindowH);
    bool ok = top != nullptr;
    EngineReSize(kWindowW, kWindowH);
    TGWinMain* view = EnginePageView();
    ok = ok && view;
    // The best of a few rounds: the machine may be busy with other work.
    auto best = [](double& slot, double seconds) { slot = slot < 0 ? seconds : std::min(slot, seconds); };
    for (int round = 0; ok && round < kRounds; ++round) {
        char dbuf[kDocListBufferSize] = {};
        // As the read step does between its rounds, and as a first open
        // finds it: the copies and working folders of the last round go,
        // untimed. Left in place they pile up (the copies of fifteen rounds
        // waiting to be written out slow the next copies' writes) and each
        // open would search past more names for its copies.
        DeleteExtractedAttachments();
        BlankClient(*view);
        auto t0 = Clock::now();
        ok = EngineOpenDoc(0, kPackage, dbuf, 0) == 0 && view->ShownKind == 0;
        const double open = Seconds(t0);
        t0 = Clock::now();
        view->SetZoom(100);
        ok = ok && HasFigures(PaintClient(*view));
        const double paint = Seconds(t0);
        best(t[0], open);
        best(t[1], paint);
        best(t[2], open + paint);
        BlankClient(*view);
        t0 = Clock::now();
        view->SetZoom(0);
        const qrx::ImageDc& whole = PaintClient(*view);
        best(t[3], Seconds(t0));
        ok = ok && HasFigures(whole);
        BlankClient(*view);
        t0 = Clock::now();
        view->CmNextPage();
        const qrx::ImageDc& next = PaintClient(*view);
        best(t[4], Seconds(t0));
        ok = ok && HasFigures(next) && view->DataDoc && view->DataDoc->GetCurrentPage() == 1;
    }
    std::printf("view client: %d x %d pixels, best of %d rounds\n", paintedClientW, paintedClientH, kRounds);
    std::fflush(stdout);
    clientImage.reset();
    EngineDelete();
    top->Destroy();
    EngineEnd();
    DeleteExtractedAttachments();
    qrx::AppShutdown();
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    benchsteps::Args args;
    if (!benchsteps::ParseArgs(argc, argv, "bench_viewer", args)) return 2;
    shape = Shape(args.size);
    const std::string root = benchsteps::PrepareRoot(args, "bench_viewer");
    if (root.empty()) return 1;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    SysEnvInit(0, nullptr, 0);

    InChild({"write the package"}, [](std::vector<double>& t) {
        const auto t0 = Clock::now();
        const bool ok = WriteBigPackage(kPackage, kBody, shape);
        t[0] = Seconds(t0);
        return ok;
    });
    int h = qrx::FileOpen(kPackage, qrx::kOpenRead);
    const double size = h < 0 ? 0 : double(qrx::FileSize(h)) / (1 << 20);
    if (h >= 0) qrx::FileClose(h);
    std::printf("package: %d documents x %d pages x %d figures, %d items each, %d x %zu MB attached: %.1f MB\n",
                shape.documents, kPages, kFiguresPerPage, kItems, shape.attachments, kAttachmentBytes >> 20, size);

    std::vector<Step> steps = InChild({"package read"}, [](std::vector<double>& t) {
        bool ok = true;
        for (int round = 0; ok && round < kRounds; ++round) {
            ResetPackageState();
            const auto t0 = Clock::now();
            int fh = FioOpenRead(kPackage);
            ok = fh >= 0 && ReadDocumentPackage(0, fh) == shape.Entries();
            if (ok) FioClose(fh);
            const double seconds = Seconds(t0);
            t[0] = t[0] < 0 ? seconds : std::min(t[0], seconds);
            DeleteExtractedAttachments();
        }
        return ok;
    });
    const double read = steps[0].seconds;
    for (Step& s : InChild({"open in the view", "paint at 100 %", "first page painted (open + paint)",
                            "fit and paint the whole page", "next page and paint"},
                           [argv](std::vector<double>& t) {
                               int n = 1;
                               return ShowInView(t, n, argv);
                           }))
        steps.push_back(s);

    std::printf("%-36s %9s %9s %12s\n", "step", "seconds", "x read", "peak RSS MB");
    for (const Step& s : steps)
        std::printf("%-36s %9.3f %9.2f %12.1f\n", s.name.c_str(), s.seconds, read > 0 ? s.seconds / read : 0.0,
                    s.peakMb);
    const double first = steps.size() > 3 ? steps[3].seconds : 0;
    std::printf("first painted page within %.1f x the read: %s\n", kFirstPageGoal,
                first <= kFirstPageGoal * read ? "yes" : "no");

    qrx::DeleteFileAt(kPackage);
    benchsteps::RemoveRoot(args, root);
    return 0;
}
