// The item entry screen on a document of 2,000 entry items (the first
// document of the large package of bench_package): the screen opened from
// the page, then every item stepped through with Enter, each step painted.
// Set beside the plain read of the same package. A size makes the package
// and the document's items that many times as large.
//
//   bench_entry [--size N] [working folder]   (default: 1, a new folder under /tmp)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/common/bench_steps.h"
#include "bench/common/engine_host.h"
#include "bench/common/big_package.h"
#include "engine/common/env/fio.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/env/workdir.h"
#include "engine/common/items/items.h"
#include "engine/common/ui/ed_win.h"
#include "engine/document/package/attachments.h"
#include "engine/document/package/package.h"
#include "engine/entry/client/sw_win.h"
#include "engine/entry/frame/zu_frame.h"
#include "engine/entry/list/item_list.h"
#include "engine/viewer/engine/engine_entry.h"
#include "engine/viewer/engine_start.h"
#include "engine/viewer/items/entry_frame_open.h"
#include "engine/viewer/view/page_view.h"
#include "platform/app.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/user_input.h"
#include "platform/ui/window.h"

namespace {

using namespace bigpkg;
using Clock = std::chrono::steady_clock;
constexpr int kRounds = 3;
const char* kPackage = "C:\\BENCH\\big.wqd";
const char* kBody = "C:\\BENCH\\body.bin";

double Seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Gives the best time of the rounds, or -1 as soon as one fails, so a time is returned only when
// every round read the whole package.
double ReadPackage(const Shape& shape) {
    double best = -1;
    for (int round = 0; round < kRounds; ++round) {
        // Done before the clock starts, so each round reads into a cleared state and the clearing
        // is not measured.
        ResetPackageState();
        const auto t0 = Clock::now();
        int fh = FioOpenRead(kPackage);
        // The count must match documents plus attached files, 60 at size 1; a package read in part
        // does not pass as a fast one.
        const bool ok = fh >= 0 && ReadDocumentPackage(0, fh) == shape.Entries();
        if (fh >= 0) FioClose(fh);
        const double s = Seconds(t0);
        // Outside the timed part, and ahead of the check so that a failed round cleans up too.
        DeleteExtractedAttachments();
        if (!ok) return -1;
        best = best < 0 ? s : std::min(best, s);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    benchsteps::Args args;
    if (!benchsteps::ParseArgs(argc, argv, "bench_entry", args)) return 2;
    const std::string root = benchsteps::PrepareRoot(args, "bench_entry");
    if (root.empty()) return 1;
    // Lets the run do without a display; the 0 keeps a platform the caller has already chosen. It
    // has to be set before AppInit.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    SysEnvInit(0, nullptr, 0);
    CreateSessionTempFolder();
    const Shape shape(args.size);
    if (!WriteBigPackage(kPackage, kBody, shape)) {
        std::fprintf(stderr, "bench_entry: cannot write the package\n");
        return 1;
    }
    const double read = ReadPackage(shape);
    if (read < 0) {
        std::fprintf(stderr, "bench_entry: the package does not read\n");
        return 1;
    }

    qrx::AppInit(argc, argv);
    auto top = benchsteps::StartEngineInHostWindow(1024, 768);
    bool ok = top != nullptr;
    TGWinMain* view = EnginePageView();
    char dbuf[kDocListBufferSize] = {};
    ok = ok && view && EngineOpenDoc(0, kPackage, dbuf, 0) == 0;
    if (!ok) {
        std::fprintf(stderr, "bench_entry: the package does not open in the view\n");
        return 1;
    }
    // Every item editable, as a day's entry has them; a larger size repeats
    // the document's items under names of their own.
    Package().EditingAllowed = 1;
    Tkdats& items = *DocumentItems();
    // Taken before the list grows, so that only the original items are repeated. Size 3 turns
    // 2,000 items into 6,000, with "item0" joined by "item0-1" and "item0-2".
    const size_t first = items.items.size();
    for (int copy = 1; copy < args.size; ++copy)
        for (size_t i = 0; i < first; ++i) {
            // A copy, not a reference: push_back may move the vector's storage.
            Tkdat k = items.items[i];
            k.name += "-" + std::to_string(copy);
            items.items.push_back(std::move(k));
        }

    // `open` keeps the best round and `total` sums the steps of all rounds, while `worst` looks at
    // the first round alone.
    double open = -1, worst = 0, total = 0;
    int steps = 0, rows = 0;
    for (int round = 0; ok && round < kRounds; ++round) {
        auto t0 = Clock::now();
        view->RunButton(39);
        qrx::PumpMessages();
        TZuFrame* frame = OpenEntryFrameWindow();
        ok = frame && frame->Client();
        if (!ok) break;
        TSWinMain* list = frame->Client()->ItemList();
        // Paints the list at once, so that its first painting falls inside the opening time.
        list->UpdateWindow();
        const double s = Seconds(t0);
        open = open < 0 ? s : std::min(open, s);
        rows = list->RowCount;
        // Not timed; it gives every round the same starting row.
        list->MoveToRow(0);
        const qrx::Hwnd editor = list->Editor->Handle();
        // One Enter fewer than there are rows: 2,000 rows take 1,999 steps from row 0 to row
        // 1,999.
        for (int r = 0; r + 1 < rows; ++r) {
            t0 = Clock::now();
            qrx::sim::Key(editor, qrx::VK_RETURN);
            qrx::PumpMessages();  // the rows it changed are painted here
            const double step = Seconds(t0);
            worst = round == 0 ? std::max(worst, step) : worst;
            total += step;
            ++steps;
        }
        // Shows that each Enter moved on by one row in sum; a key that did nothing would leave the
        // list short of the end, and the timings would mean little.
        ok = list->CurrentRow == rows - 1;
        // Closed and pumped here, so that the next round opens the screen anew.
        frame->SendMessage(qrx::WM_CLOSE);
        qrx::PumpMessages();
    }
    // Taken down from the inside out: the engine's frame, the host window around it, the engine,
    // and the application last.
    EngineDelete();
    top->Destroy();
    EngineEnd();
    DeleteExtractedAttachments();
    qrx::AppShutdown();
    // Checked after the teardown, so a failed run also shuts the engine down and deletes the
    // extracted files.
    if (!ok) {
        std::fprintf(stderr, "bench_entry: the entry screen did not step through every item\n");
        return 1;
    }
    std::printf("package: %d documents, %d attached files\n", shape.documents, shape.attachments);
    std::printf("package read (best of %d):            %8.3f s\n", kRounds, read);
    std::printf("entry screen open, %d items (best):  %8.3f s  (%.2f x the read; aim 2)\n", rows, open, open / read);
    // With a single row there are no steps, and the mean is given as 0 instead of dividing by
    // zero.
    std::printf("Enter, one item to the next:         %8.3f ms mean, %.3f ms worst of the first round (aim 16)\n",
                steps ? 1000.0 * total / steps : 0.0, 1000.0 * worst);
    // Deleted by name because RemoveRoot leaves a folder given by the user in place.
    qrx::DeleteFileAt(kPackage);
    benchsteps::RemoveRoot(args, root);
    return 0;
}
