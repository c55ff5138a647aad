// Opening and rewriting a large package: 50 documents of 20 pages with 200
// figures a page and 2,000 entry items each, and 20 MB of attached files.
// The open reads the package (extracting the attached files) and the first
// document as the viewer does; the rewrite saves it with one changed value
// and one changed entry page. Both are set next to a plain copy of the same
// file, with the time taken and the process's peak memory after each step.
//
//   bench_package [working folder]   (default: a new folder under /tmp)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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

const char* kPackage = "C:\\BENCH\\big.wqd";
const char* kCopy = "C:\\BENCH\\copy.wqd";
const char* kRewritten = "C:\\BENCH\\rewritten.wqd";
const char* kBody = "C:\\BENCH\\body.bin";

int64_t FileBytes(const char* path) {
    int h = qrx::FileOpen(path, qrx::kOpenRead);
    if (h < 0) return -1;
    int64_t n = qrx::FileSize(h);
    qrx::FileClose(h);
    return n;
}

double Seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Step {
    const char* name;
    double seconds = 0;
    double peakMb = 0;
};

// Runs the step in a child process, so each step's peak memory is its own:
// the child reports the seconds its measured part took, wait4 its peak.
template <class F>
Step InChild(const char* name, F&& f) {
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        CreateSessionTempFolder();  // a working folder of its own
        double seconds = -1;
        const bool ok = f(seconds);
        if (write(fds[1], &seconds, sizeof seconds) != sizeof seconds) _exit(1);
        _exit(ok ? 0 : 1);
    }
    close(fds[1]);
    Step s{name};
    if (read(fds[0], &s.seconds, sizeof s.seconds) != sizeof s.seconds) s.seconds = -1;
    close(fds[0]);
    int status = 0;
    rusage u{};
    wait4(pid, &status, 0, &u);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_package: %s failed\n", name);
        std::exit(1);
    }
    s.peakMb = double(u.ru_maxrss) / 1024.0;
    return s;
}

bool PlainCopy() {
    int in = qrx::FileOpen(kPackage, qrx::kOpenRead);
    int out = qrx::FileOpen(kCopy, qrx::kOpenWrite | qrx::kOpenCreate | qrx::kOpenTruncate);
    bool ok = in >= 0 && out >= 0;
    std::vector<char> buf(1 << 20);
    while (ok) {
        long n = qrx::FileRead(in, buf.data(), buf.size());
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = qrx::FileWrite(out, buf.data(), size_t(n)) == n;
    }
    if (in >= 0) qrx::FileClose(in);
    if (out >= 0 && qrx::FileClose(out) != 0) ok = false;
    return ok;
}

struct Opened {
    Tkdats items{0, 0, 5};
    std::unique_ptr<GFILE_DATA> form, entry;
};

bool OpenPackage(Opened& doc) {
    int h = FioOpenRead(kPackage);
    if (h < 0 || ReadDocumentPackage(0, h) != kDocuments + kAttachments) return false;
    if (SeekAttachment(h, -1) != 0) return false;
    FioError = 0;
    RecordReader r(h);
    r.I16();
    const size_t n = r.Count(16);
    r.Sync();
    for (size_t i = 0; i < n && !FioError; ++i) {
        std::unique_ptr<Tkdat> k = Tkdat::FromFile(h, 1, RECORD_CONTENTS);
        if (k) doc.items.items.push_back(std::move(*k));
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
    std::string root = argc > 1 ? argv[1] : "";
    if (root.empty()) {
        char tmpl[] = "/tmp/bench_package.XXXXXX";
        if (!mkdtemp(tmpl)) return 1;
        root = tmpl;
    }
    setenv("QRX_ROOT", root.c_str(), 1);
    qrx::SetMessageBoxResponder([](const qrx::MessageBoxCall&) { return qrx::IDOK; });
    qrx::CreateFolder("C:\\BENCH");
    SysEnvInit(0, nullptr, 0);

    // Written by a child too, so its buffers do not count in the steps.
    InChild("write the package", [](double& t) {
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = WriteBigPackage(kPackage, kBody);
        t = Seconds(t0);
        return ok;
    });
    const double size = double(FileBytes(kPackage)) / (1 << 20);
    std::printf("package: %d documents x %d pages x %d figures, %d items each, %d x %zu MB attached: %.1f MB\n",
                kDocuments, kPages, kFiguresPerPage, kItems, kAttachments, kAttachmentBytes >> 20, size);

    std::vector<Step> steps;
    steps.push_back(InChild("nothing (the program alone)", [](double& t) {
        t = 0;
        return true;
    }));
    steps.push_back(InChild("plain copy", [](double& t) {
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = PlainCopy();
        t = Seconds(t0);
        return ok;
    }));
    steps.push_back(InChild("open (read, first document)", [](double& t) {
        Opened doc;
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = OpenPackage(doc);
        t = Seconds(t0);
        DeleteExtractedAttachments();
        return ok;
    }));
    steps.push_back(InChild("open, then rewrite (timed)", [](double& t) {
        Opened doc;
        bool ok = OpenPackage(doc);
        const auto t0 = std::chrono::steady_clock::now();
        ok = ok && Rewrite(doc);
        t = Seconds(t0);
        doc.entry.reset();
        doc.form.reset();
        DeleteExtractedAttachments();
        return ok;
    }));

    std::printf("%-30s %9s %9s %12s\n", "step", "seconds", "MB/s", "peak RSS MB");
    for (const Step& s : steps)
        std::printf("%-30s %9.3f %9.1f %12.1f\n", s.name, s.seconds, s.seconds > 0 ? size / s.seconds : 0.0, s.peakMb);
    std::printf("rewritten package: %.1f MB\n", double(FileBytes(kRewritten)) / (1 << 20));

    for (const char* f : {kPackage, kCopy, kRewritten}) qrx::DeleteFileAt(f);
    // A root made here goes again; a root given is left as it is.
    if (argc <= 1) std::filesystem::remove_all(root);
    return 0;
}
