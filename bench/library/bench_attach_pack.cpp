// A record's attachment pack with one large attachment (200 MB, or
// QRX_BENCH_ATTACH_MB): stored into the note's archive and loaded back,
// beside three plain copies of the file (what packing, storing and
// unpacking must at least move). The pack should cost about as much as the
// copies; its memory does not grow with the attachment (see the peak
// resident size printed at the end).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/common/env/fio.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/env/workdir.h"
#include "engine/document/archive/archive.h"
#include "engine/document/package/attachments.h"
#include "engine/document/package/package.h"
#include "engine/library/notes/note_archive.h"
#include "engine/library/tree/mtree.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/winpath.h"

namespace {

// The second and third copies each read the one before, so CopyFileKeepTime runs as a chain and a
// failure ends it.
const char* const kCopies[] = {"C:\\LIB\\SITE\\C1.DAT", "C:\\LIB\\SITE\\C2.DAT", "C:\\LIB\\SITE\\C3.DAT"};
std::string g_source;  // the attachment's copy in the temporary folder
int64_t g_bytes = 0;
MNote g_note("NOTE", nullptr);

// Runs once before the benchmarks and leaves state they share: the note, the attachment's
// temporary copy and the package entry naming it. QRX_ROOT is set first, and main reads it back to
// find the folder to remove.
bool Prepare() {
    char root[] = "/tmp/bench_attach_pack.XXXXXX";
    if (!mkdtemp(root)) return false;
    setenv("QRX_ROOT", root, 1);
    qrx::SetMessageBoxResponder([](const qrx::MessageBoxCall&) { return qrx::IDOK; });
    std::filesystem::create_directories(qrx::ToLinuxPath("C:\\LIB\\SITE"));
    SetRootAndSite("C:\\LIB\\", "SITE");
    CreateSessionTempFolder();
    g_note.SetArchivePath("BASE");
    const char* mb = getenv("QRX_BENCH_ATTACH_MB");
    // The shift turns MB into bytes, so 200 gives 209,715,200. The cast comes before it so that
    // 2048 MB and more do not overflow an int. Text that is no number gives 0 and an empty
    // attachment.
    g_bytes = int64_t(mb ? atoi(mb) : 200) << 20;
    std::string tempName;
    const int fd = CreateAttachmentCopy("large.bin", tempName);
    if (fd < 0) return false;
    std::string block(1 << 20, '\0');
    // 131 is odd, so the bytes (7, 138, 13, ...) run through all 256 values before they repeat.
    for (size_t i = 0; i < block.size(); ++i) block[i] = char(i * 131 + 7);
    // g_bytes is a whole number of MB, so full blocks end exactly on it.
    for (int64_t done = 0; done < g_bytes; done += int64_t(block.size()))
        if (qrx::FileWrite(fd, block.data(), block.size()) != long(block.size())) return false;
    qrx::FileClose(fd);
    g_source = TempPathOf(tempName);
    PackageState& p = Package();
    // Entry 1 is the attachment; what a load adds is expected from index 2 on.
    p.KDocAry.resize(2);
    p.KDocAry[1].attribute = 1;
    p.KDocAry[1].name = p.KDocAry[1].title = "large.bin";
    p.KDocAry[1].tempName = tempName;
    p.TkmxAry.resize(2);
    p.AttachmentOrder = {0, 1};
    return true;
}

void BM_RecordPackSavedAndLoaded(benchmark::State& state) {
    for (auto _ : state) {
        if (SaveAttachmentsToNote(g_note, "2026/05/01 09:30") != 0) state.SkipWithError("save failed");
        // The text is joined at run time because a hex escape takes every hex digit after it:
        // within one literal, \x01 would swallow the 2026 as well. The date must match the one
        // saved above.
        LoadAttachmentsFromNote("C:\\LIB\\SITE\\BASE", (std::string("NOTE\x01") + "2026/05/01 09:30").c_str());
        state.PauseTiming();
        // The loaded copy goes; the order is the saved one again.
        PackageState& p = Package();
        // The files go before the resize, which drops the entries holding their names. Entries 0
        // and 1 stay, since entry 1's file is the source of every later save and of the plain
        // copies.
        for (size_t i = 2; i < p.KDocAry.size(); ++i) DeleteAttachmentCopy(TempPathOf(p.KDocAry[i].tempName));
        p.KDocAry.resize(2);
        p.TkmxAry.resize(2);
        p.AttachmentOrder = {0, 1};
        // ArchiveFilePath is told no kind, so the attachment archive has to be selected around the
        // call. With the file gone, each round stores into a new archive.
        SelectArchiveKind(ARCHIVE_KIND_ATTACH);
        qrx::DeleteFileAt(ArchiveFilePath("BASE"));
        RestoreArchiveKind();
        state.ResumeTiming();
    }
    // The attachment counts once per round here and in the plain copies, though both move it
    // several times, so the two rates compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * g_bytes);
}
BENCHMARK(BM_RecordPackSavedAndLoaded)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ThreePlainCopies(benchmark::State& state) {
    const std::string src = qrx::ToWindowsPath(qrx::ToLinuxPath(g_source));
    for (auto _ : state) {
        if (CopyFileKeepTime(kCopies[0], src.c_str()) != 0 || CopyFileKeepTime(kCopies[1], kCopies[0]) != 0 ||
            CopyFileKeepTime(kCopies[2], kCopies[1]) != 0)
            state.SkipWithError("copy failed");
        state.PauseTiming();
        for (const char* c : kCopies) qrx::DeleteFileAt(c);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * g_bytes);
}
BENCHMARK(BM_ThreePlainCopies)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (!Prepare()) {
        std::fprintf(stderr, "bench_attach_pack: cannot prepare the attachment\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rusage ru{};
    // On Linux ru_maxrss is in kB and is the highest value of the whole process, preparation and
    // both benchmarks included.
    getrusage(RUSAGE_SELF, &ru);
    std::printf("peak resident size: %ld kB for an attachment of %lld MB\n", ru.ru_maxrss, (long long)(g_bytes >> 20));
    DeleteExtractedAttachments();
    const char* root = getenv("QRX_ROOT");
    if (root) std::filesystem::remove_all(root);
    return 0;
}
