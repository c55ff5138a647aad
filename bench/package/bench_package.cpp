// Opening and rewriting a large package: 50 documents of 20 pages with 200
// figures a page and 2,000 entry items each, and 20 MB of attached files
// (times the size asked for). The open reads the package (extracting the
// attached files) and the first document as the viewer does; the rewrite
// saves it with one changed value and one changed entry page. Both are set
// next to a plain copy of the same file, and next to a copy synced to the
// disk as the rewrite syncs its new copy, with the best time of a few rounds
// and the process's peak memory.
//
//   bench_package [--size N] [working folder]   (default: 1, a new folder under /tmp)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/bench_steps.h"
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
#include "engine/document/package/package_writer.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/winpath.h"

namespace {

using namespace bigpkg;
using benchsteps::FileBytes;
using benchsteps::Seconds;
using benchsteps::Step;
using benchsteps::Timed;

const char* kPackage = "C:\\BENCH\\big.wqd";
const char* kCopy = "C:\\BENCH\\copy.wqd";
const char* kRewritten = "C:\\BENCH\\rewritten.wqd";
const char* kBody = "C:\\BENCH\\body.bin";

constexpr int kRounds = 5;
Shape shape;

struct Opened {
    Tkdats items{0, 0, 5};
    std::unique_ptr<GFILE_DATA> form, entry;
};

bool OpenPackage(Opened& doc) {
    int h = FioOpenRead(kPackage);
    if (h < 0 || ReadDocumentPackage(0, h) != shape.Entries()) return false;
    if (SeekAttachment(h, -1) != 0) return false;
    FioError = 0;
    {
        RecordReader r(h);
        r.I16();
        const size_t n = r.Count(16);
        doc.items.items.reserve(n);
        for (size_t i = 0; i < n && r.ok(); ++i) doc.items.items.emplace_back().Read(r, 1, RECORD_CONTENTS);
    }
    doc.form = std::make_unique<GFILE_DATA>(0, "FORM.KFM", kPackage, h, 0);
    doc.form->SeekPastPages(h);
    doc.entry = std::make_unique<GFILE_DATA>(0, "KFM2.WRK", kPackage, h, 3);
    FioClose(h);
    return !FioError && doc.form->GotoPage(0) == 0 && doc.entry->GotoPage(0) == 0 &&
           int(doc.items.items.size()) == kItems;
}

bool Rewrite(Opened& doc) {
    Tkdat& k = doc.items.items[7];
    k.content = "changed";
    k.flags = (k.flags | ITEM_CHANGED) & ~ITEM_AS_LOADED;
    auto f = std::make_unique<GLIN_DATA>();
    f->SetEnds({10, 10}, {2000, 2000});
    f->CalcBounds();
    doc.entry->List1()->Append(std::move(f));
    doc.entry->SetChanged(true);
    return AppendTxtToFile(kPackage, kRewritten, &doc.items, doc.entry.get(), doc.form.get(), false) == 1;
}

}  // namespace

int main(int argc, char** argv) {
    benchsteps::Args args;
    if (!benchsteps::ParseArgs(argc, argv, "bench_package", args)) return 2;
    shape = Shape(args.size);
    const std::string root = benchsteps::PrepareRoot(args, "bench_package");
    if (root.empty()) return 1;
    SysEnvInit(0, nullptr, 0);

    // Written by a child too, so its buffers do not count in the steps.
    benchsteps::InChild("bench_package", "write the package",
                        Timed([] { return WriteBigPackage(kPackage, kBody, shape); }));
    const double size = double(FileBytes(kPackage)) / (1 << 20);
    std::printf("package: %d documents x %d pages x %d figures, %d items each, %d x %zu MB attached: %.1f MB\n",
                shape.documents, kPages, kFiguresPerPage, kItems, shape.attachments, kAttachmentBytes >> 20, size);

    // Each step in a child with a working folder of its own; each writes a
    // new file, none replaces what an earlier round left.
    auto ownFolder = [](std::function<bool(double&)> f) {
        return [f](double& t) {
            CreateSessionTempFolder();
            return f(t);
        };
    };
    const std::vector<Step> steps =
        benchsteps::InTurns(kRounds, "bench_package",
                            {
                                {"nothing (the program alone)",
                                 [](double& t) {
                                     t = 0;
                                     return true;
                                 }},
                                {"plain copy",
                                 [](double& t) {
                                     qrx::DeleteFileAt(kCopy);
                                     return Timed([] { return benchsteps::PlainCopy(kPackage, kCopy); })(t);
                                 }},
                                // The rewrite syncs the new copy before it takes the
                                // package's name; its baseline is a synced copy.
                                {"plain copy, synced",
                                 [](double& t) {
                                     qrx::DeleteFileAt(kCopy);
                                     return Timed([] { return benchsteps::PlainCopy(kPackage, kCopy, true); })(t);
                                 }},
                                {"open (read, first document)", ownFolder([](double& t) {
                                     Opened doc;
                                     const auto t0 = std::chrono::steady_clock::now();
                                     const bool ok = OpenPackage(doc);
                                     t = Seconds(t0);
                                     DeleteExtractedAttachments();
                                     return ok;
                                 })},
                                {"open, then rewrite (timed)", ownFolder([](double& t) {
                                     Opened doc;
                                     bool ok = OpenPackage(doc);
                                     qrx::DeleteFileAt(kRewritten);
                                     const auto t0 = std::chrono::steady_clock::now();
                                     ok = ok && Rewrite(doc);
                                     t = Seconds(t0);
                                     doc.entry.reset();
                                     doc.form.reset();
                                     DeleteExtractedAttachments();
                                     return ok;
                                 })},
                            });

    const double copy = steps[1].seconds, synced = steps[2].seconds;
    std::printf("%-30s %9s %9s %9s %9s %12s\n", "step", "seconds", "MB/s", "x copy", "x synced", "peak RSS MB");
    for (const Step& s : steps)
        std::printf("%-30s %9.3f %9.1f %9.2f %9.2f %12.1f\n", s.name, s.seconds, s.seconds > 0 ? size / s.seconds : 0.0,
                    copy > 0 ? s.seconds / copy : 0.0, synced > 0 ? s.seconds / synced : 0.0, s.peakMb);
    std::printf("rewritten package: %.1f MB\n", double(FileBytes(kRewritten)) / (1 << 20));

    for (const char* f : {kPackage, kCopy, kRewritten}) qrx::DeleteFileAt(f);
    benchsteps::RemoveRoot(args, root);
    return 0;
}
