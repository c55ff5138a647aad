// The table grid of the entry screen on a table item of 200 columns and
// 9,999 rows: the grid opened from the page, scrolled to the last cell, a
// row inserted and deleted in the middle, each step painted. Set beside
// the document's own open. A size makes the table that many times as wide.
//
//   bench_table [--size N] [working folder]   (default: 1, a new folder under /tmp)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "bench/common/bench_steps.h"
#include "bench/common/engine_host.h"
#include "engine/common/env/fio.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/env/workdir.h"
#include "engine/common/items/items.h"
#include "engine/common/items/record_io.h"
#include "engine/common/ui/ed_win.h"
#include "engine/document/figdoc/appended_files.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/figures/fig_command.h"
#include "engine/document/package/attachments.h"
#include "engine/document/package/package.h"
#include "engine/entry/client/sw_win.h"
#include "engine/entry/frame/zu_frame.h"
#include "engine/entry/list/item_list.h"
#include "engine/entry/table/table_grid.h"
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

using Clock = std::chrono::steady_clock;
// Not constexpr like the row count: main multiplies it by the size before the package is written.
// The writer, the cell the scroll step goes to and the check of the opened grid all read it, so it
// must not change after that.
int kColumns = 200;
constexpr int kRows = 9999;
constexpr int kRounds = 3;
const char* kPackage = "C:\\BENCH\\table.wqd";
const char* kBody = "C:\\BENCH\\body.bin";

double Seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Makes a field of exactly n bytes, cutting longer text and padding shorter text with NULs: "doc0"
// at 32 becomes 4 letters and 28 NULs. Text of n bytes or more leaves no terminating NUL.
std::string Fixed(const std::string& text, size_t n) {
    std::string f = text.substr(0, n);
    f.resize(n, '\0');
    return f;
}

// Builds a one-page layer in the given mode and saves it through the caller's open handle, which
// both layers and the item record share. False when the page, its list or the save fails.
bool SaveLayer(int h, int mode, bool input) {
    GFILE_DATA doc(0, "BENCH.KFM", "", -1, mode);
    if (doc.GotoPage(0) != 0 || !doc.List1()) return false;
    if (input) {
        auto f = std::make_unique<GCMD_DATA>();
        f->SetFrame({500, 500, 3000, 800});
        // "table" and "c0" match the names of the item and of its first column in WritePackage;
        // the two must be changed together.
        f->SetNaming(GCMD_NAME_ATR{"table", "c0", 0, 0});
        f->CalcBounds();
        doc.List1()->Append(std::move(f));
    }
    doc.SetChanged(true);
    return doc.Save(h, false) == 0;
}

// Works in two stages: the item and the layers go to a file of their own, which is then read back
// whole, because the document record states its length ahead of its bytes.
bool WritePackage() {
    int h = FioCreate(kBody);
    if (h < 0) return false;
    {
        // The writer is flushed and gone before SaveLayer uses the same handle, so the item's
        // bytes come ahead of the layers.
        RecordWriter w(h);
        w.I16(1);
        w.I16(1);
        Tkdat k;
        k.name = "table";
        k.flags = ITEM_TABLE | ITEM_AS_LOADED;
        for (int c = 0; c < kColumns; ++c) {
            Tarry col;
            col.name = "c" + std::to_string(c);
            // Each cell names its own place as row-column, both from 0: row 4999 of column 0 holds
            // "4999-0". main relies on this to tell whether the row came back after the delete.
            for (int r = 0; r < kRows; ++r) col.cells.Add(std::to_string(r) + "-" + std::to_string(c));
            k.table.columns.push_back(std::move(col));
            k.table.order.push_back(uint16_t(c));
            k.table.orderNames.Add("c" + std::to_string(c));
        }
        k.table.rowCount = kRows;
        k.WriteTo(w, RECORD_CONTENTS);
        if (!w.Flush()) return false;
    }
    // The order is fixed: form layer, entry layer, then the end of the appended file table. The
    // result is kept, not returned, so that the handle is still closed below.
    bool ok = SaveLayer(h, GFILE_DATA::MODE_EMBEDDED_FORM, true) &&
              SaveLayer(h, GFILE_DATA::MODE_EMBEDDED_ENTRY, false) && WriteAppendedFileTableEnd(h) == 0;
    // The close stands first in the condition, so it runs even when a layer failed.
    if (FioCloseTracked(h) != 0 || !ok || FioError) return false;
    int body = FioOpenRead(kBody);
    std::string bodyBytes(size_t(FioFileSize(body)), '\0');
    const bool read = FioRead(body, bodyBytes.data(), bodyBytes.size()) == long(bodyBytes.size());
    FioClose(body);
    // Deleted before the read is judged, so the body file goes either way.
    qrx::DeleteFileAt(kBody);
    if (!read) return false;
    h = FioCreate(kPackage);
    if (h < 0) return false;
    RecordWriter w(h);
    w.U16(kPackageMagic);
    w.U16(kPackageVersion);
    const std::string header = "WQDUTYPE=BENCH\n*LMTTIME=2099/12/31 23:59:59\n";
    w.U16(WQDID_SVRINF);
    w.U16(1);
    // The length counts the terminating NUL, which is written too: 44 characters of text give 45.
    w.U32(uint32_t(header.size() + 1));
    w.Bytes(header.c_str(), header.size() + 1);
    // 32 + 60 + 4 = 96 bytes stand before the body, and the length written below covers both.
    const std::string head = Fixed("doc0", 32) + Fixed("Table", 60) + std::string(4, '\0');
    w.U16(WQDID_DOC);
    w.U16(0);
    w.U32(uint32_t(head.size() + bodyBytes.size()));
    w.Bytes(head.data(), head.size());
    w.Bytes(bodyBytes.data(), bodyBytes.size());
    return w.Flush() && FioCloseTracked(h) == 0 && !FioError;
}

// Returns the fastest round in seconds, or -1 as soon as one fails. The reset before the clock
// starts and the deletion of extracted files after it stops are not timed; opening and closing the
// file are.
double ReadPackage() {
    double best = -1;
    for (int round = 0; round < kRounds; ++round) {
        ResetPackageState();
        const auto t0 = Clock::now();
        int fh = FioOpenRead(kPackage);
        const bool ok = fh >= 0 && ReadDocumentPackage(0, fh) == 1;
        if (fh >= 0) FioClose(fh);
        const double s = Seconds(t0);
        DeleteExtractedAttachments();
        if (!ok) return -1;
        best = best < 0 ? s : std::min(best, s);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    benchsteps::Args args;
    if (!benchsteps::ParseArgs(argc, argv, "bench_table", args)) return 2;
    const std::string root = benchsteps::PrepareRoot(args, "bench_table");
    if (root.empty()) return 1;
    kColumns = 200 * args.size;
    // The final 0 keeps a value already set in the environment. It has to be in place before
    // AppInit starts the platform.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Nobody is there to press a button, so every message box is answered with OK.
    qrx::SetMessageBoxResponder([](const qrx::MessageBoxCall&) { return qrx::IDOK; });
    qrx::CreateFolder("C:\\BENCH");
    SysEnvInit(0, nullptr, 0);
    CreateSessionTempFolder();
    if (!WritePackage()) {
        std::fprintf(stderr, "bench_table: cannot write the package\n");
        return 1;
    }
    const double read = ReadPackage();
    if (read < 0) {
        std::fprintf(stderr, "bench_table: the package does not read\n");
        return 1;
    }

    qrx::AppInit(argc, argv);
    auto top = benchsteps::StartEngineInHostWindow(1024, 768);
    bool ok = top != nullptr;
    TGWinMain* view = EnginePageView();
    // The document's own open (its items read) is the read the grid is set beside.
    double docOpen = -1;
    for (int round = 0; ok && round < kRounds; ++round) {
        char dbuf[kDocListBufferSize] = {};
        const auto t0 = Clock::now();
        ok = view && EngineOpenDoc(0, kPackage, dbuf, 0) == 0;
        const double s = Seconds(t0);
        docOpen = docOpen < 0 ? s : std::min(docOpen, s);
    }
    if (!ok) {
        std::fprintf(stderr, "bench_table: the package does not open in the view\n");
        return 1;
    }
    Package().EditingAllowed = 1;

    // The open keeps its best round, with -1 for none yet; the three steps keep their worst, so
    // they start at 0.
    double open = -1, scroll = 0, insert = 0, remove = 0;
    auto step = [](double& worst, const std::function<void()>& f) {
        const auto t0 = Clock::now();
        f();
        // Pumped inside the timing, so that the messages a step leaves queued count towards it.
        qrx::PumpMessages();
        worst = std::max(worst, Seconds(t0));
    };
    for (int round = 0; ok && round < kRounds; ++round) {
        view->RunButton(39);
        qrx::PumpMessages();
        TZuFrame* frame = OpenEntryFrameWindow();
        ok = frame && frame->Client();
        if (!ok) break;
        TSWin* client = frame->Client();
        client->ItemList()->MoveToRow(0);
        qrx::PumpMessages();
        auto t0 = Clock::now();
        // The Return key in the list's editor on row 0 is what opens the grid; moving to that row
        // was done before the clock started.
        qrx::sim::Key(client->ItemList()->Editor->Handle(), qrx::VK_RETURN);
        qrx::PumpMessages();
        TAWinMain* grid = client->TableGrid();
        // Brings the pending paint forward, so that it falls within the measured time.
        grid->UpdateWindow();
        const double s = Seconds(t0);
        // A grid of the wrong size ends the rounds before its time is taken.
        ok = client->Mode() == 1 && grid->RowCount == kRows && grid->ColumnCount == kColumns;
        if (!ok) break;
        open = open < 0 ? s : std::min(open, s);
        step(scroll, [&] { grid->MoveToCell(kColumns - 1, kRows - 1); });
        // The current row alone would not show that the view scrolled; a top row above 0 does.
        ok = grid->CurrentRow == kRows - 1 && grid->TopRow() > 0;
        // Untimed: at size 1 this goes to column 100, row 4999, where the insert and the delete
        // then act.
        grid->MoveToCell(kColumns / 2, kRows / 2);
        qrx::PumpMessages();
        step(insert, [&] { frame->RouteCommand(2100); });
        // The new row must stand empty at 4999. Column 0 is looked at while the current cell is in
        // column 100, so clearing that one cell would not pass.
        ok = ok && grid->Columns->GetCell(0, kRows / 2, true).empty();
        step(remove, [&] { frame->RouteCommand(2080); });
        // "4999-0" back in its place shows that the delete took out the inserted row and not a
        // filled one.
        ok = ok && grid->Columns->GetCell(0, kRows / 2, true) == std::to_string(kRows / 2) + "-0";
        frame->SendMessage(qrx::WM_CLOSE);
        qrx::PumpMessages();
    }
    // Also reached when a round broke off, so the engine and the host window are taken down before
    // the failure is reported.
    EngineDelete();
    top->Destroy();
    EngineEnd();
    DeleteExtractedAttachments();
    qrx::AppShutdown();
    if (!ok) {
        std::fprintf(stderr, "bench_table: the grid did not open or a step went wrong\n");
        return 1;
    }
    std::printf("package directory read (best of %d):     %8.3f s\n", kRounds, read);
    std::printf("document open with its items (best):    %8.3f s\n", docOpen);
    // The factor is the grid's best open over the document's: 0.3 s against 0.2 s prints as 1.50,
    // within the aim of 2.
    std::printf("grid open, %d x %d (best):           %8.3f s  (%.2f x the document open; aim 2)\n", kColumns, kRows,
                open, open / docOpen);
    std::printf("scroll to the last cell (worst):        %8.3f ms (aim 16)\n", 1000.0 * scroll);
    std::printf("insert a row in the middle (worst):     %8.3f ms (aim 16)\n", 1000.0 * insert);
    std::printf("delete a row in the middle (worst):     %8.3f ms (aim 16)\n", 1000.0 * remove);
    qrx::DeleteFileAt(kPackage);
    benchsteps::RemoveRoot(args, root);
    return 0;
}
