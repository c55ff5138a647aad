// The close question of a document with a large attached file: the fill-in
// sample with 200 MB attached (times the size asked for) opened in the
// program's window with the real engine, the memory the program holds at
// rest after the open, and the time and peak memory of telling whether the
// document has unsaved edits, set beside `cp` of the package file in the
// same run, and beside the plain sample. Each step in a process of its own,
// the best time of a few rounds.
//
//   bench_close [--size N] [working folder]   (default: 1, a new folder under /tmp)
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/bench_steps.h"
#include "engine/common/items/record_io.h"
#include "engine/document/package/package.h"
#include "host/app/engine_binding.h"
#include "host/app/host_state.h"
#include "host/doc/close_prompt.h"
#include "host/doc/host_window.h"
#include "host/doc/save_to_server.h"
#include "host/frames/host_frames.h"
#include "host/store/mem_box.h"
#include "platform/app.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/ui/message_loop.h"
#include "platform/winpath.h"

namespace {

using namespace benchsteps;

constexpr int kRounds = 3;
const char* kProgram = "bench_close";
const char* kPlain = "C:\\BENCH\\plain.wqd";
const char* kLarge = "C:\\BENCH\\large.wqd";
const char* kCopy = "C:\\BENCH\\copy.wqd";

std::string SampleBytes() {
    std::ifstream in(std::string(QRX_SOURCE_ROOT) + "/samples/sample3.wqd", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Field(const std::string& text, size_t n) {
    std::string f = text.substr(0, n);
    f.resize(n, '\0');
    return f;
}

// The sample, and the sample with one more attached file of `bytes`
// bytes, written a block at a time.
bool WritePackages(uint64_t bytes) {
    const std::string sample = SampleBytes();
    if (sample.size() < 4) return false;
    std::ofstream(qrx::ToLinuxPath(kPlain), std::ios::binary) << sample;
    std::ofstream out(qrx::ToLinuxPath(kLarge), std::ios::binary);
    std::string head;
    {
        RecordWriter w(head);
        w.U16(WQDID_DOC);
        w.U16(1);
        w.U32(uint32_t(kDocPayloadFixed + bytes));
    }
    head += Field("survey.dat", 32) + Field("survey.dat", 60) + std::string(4, '\0');
    out << sample << head;
    std::string block(1 << 20, '\0');
    uint32_t x = 1;
    for (uint64_t left = bytes; left > 0 && out;) {
        for (char& c : block) {
            x = x * 1103515245u + 12345u;
            c = char(x >> 16);
        }
        const size_t n = size_t(std::min<uint64_t>(left, block.size()));
        out.write(block.data(), std::streamsize(n));
        left -= n;
    }
    out.close();
    return bool(out);
}

// The program as qrxweb starts it, with the document open in its window;
// the window is left to the end of the process.
bool OpenInProgram(const char* package, std::unique_ptr<CZerivoFrame>& frame) {
    static int argc = 1;
    static char name[] = "bench_close";
    static char* argv[] = {name, nullptr};
    qrx::AppInit(argc, argv);
    InitHostPaths();
    qrx::CreateFolder("C:\\JOV");
    qrx::CreateFolder(qrx::WindowsFolder());
    SetStoreFolderForTest("C:\\BENCH\\WqdBox");
    HostCallbackSet callbacks;
    callbacks.retOnly = CallbackRetOnly;
    if (!LoadEngine(std::string(), callbacks)) return false;
    if (!OpenHostDocument(package, frame)) return false;
    for (int i = 0; i < 5; ++i) qrx::PumpMessages();
    return true;
}

// The open, timed; what the program holds after it is its memory at rest.
std::function<bool(double&)> Open(const char* package) {
    return [package](double& t) {
        std::unique_ptr<CZerivoFrame> frame;
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = OpenInProgram(package, frame);
        t = Seconds(t0);
        NoteMemoryAtRest();
        return ok;
    };
}

// The engine's copy of the attached file (the one file of its size under
// the root) marked changed, so that its bytes are read again.
bool TouchAttachedCopy(uint64_t bytes) {
    namespace fs = std::filesystem;
    int touched = 0;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(std::getenv("QRX_ROOT"), ec))
        if (e.is_regular_file(ec) && e.file_size(ec) == bytes &&
            ::utimensat(AT_FDCWD, e.path().c_str(), nullptr, 0) == 0)
            ++touched;
    return touched == 1;
}

// The question a close asks first, on the document as it was opened (its
// attached copy marked changed when `bytes` is given): its time and the
// peak memory it takes from the rest after the open.
std::function<bool(double&)> CloseQuestion(const char* package, uint64_t touch = 0) {
    return [package, touch](double& t) {
        std::unique_ptr<CZerivoFrame> frame;
        if (!OpenInProgram(package, frame)) return false;
        if (touch && !TouchAttachedCopy(touch)) return false;
        NoteMemoryAtRest();
        if (!CountPeakFromHere()) return false;
        const auto t0 = std::chrono::steady_clock::now();
        const bool edits = DocumentHasUnsavedEdits();
        t = Seconds(t0);
        return !edits;
    };
}

}  // namespace

int main(int argc, char** argv) {
    Args args;
    if (!ParseArgs(argc, argv, kProgram, args)) return 2;
    const std::string root = PrepareRoot(args, kProgram);
    if (root.empty()) return 1;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const uint64_t attached = uint64_t(200) * args.size << 20;
    InChild(kProgram, "write the packages", Timed([attached] { return WritePackages(attached); }));
    std::printf("package: the fill-in sample with %.0f MB attached: %.1f MB\n", double(attached) / (1 << 20),
                double(FileBytes(kLarge)) / (1 << 20));
    std::fflush(stdout);

    const std::string from = qrx::ToLinuxPath(kLarge), to = qrx::ToLinuxPath(kCopy);
    const std::vector<Step> steps = InTurns(kRounds, kProgram,
                                            {{"cp of the package",
                                              [&](double& t) {
                                                  qrx::DeleteFileAt(kCopy);
                                                  t = RunProgram("cp", {"cp", from, to}).seconds;
                                                  return FileBytes(kCopy) == FileBytes(kLarge);
                                              }},
                                             {"open, plain sample", Open(kPlain)},
                                             {"open, 200 MB attached", Open(kLarge)},
                                             {"close question, plain sample", CloseQuestion(kPlain)},
                                             {"close question, 200 MB attached", CloseQuestion(kLarge)},
                                             {"the same, its copy marked changed", CloseQuestion(kLarge, attached)}});

    std::printf("%-34s %10s %9s %12s %12s\n", "step", "seconds", "x cp", "peak MB", "at rest MB");
    const double cp = steps[0].seconds;
    for (const Step& s : steps) {
        std::printf("%-34s %10.3f %9.2f %12.1f", s.name, s.seconds, cp > 0 ? s.seconds / cp : 0.0, s.peakMb);
        if (s.restMb >= 0)
            std::printf(" %12.1f\n", s.restMb);
        else
            std::printf(" %12s\n", "-");
    }
    std::printf("(a close question's peak is counted from the rest after the open)\n");
    for (const char* f : {kPlain, kLarge, kCopy}) qrx::DeleteFileAt(f);
    RemoveRoot(args, root);
    return 0;
}
