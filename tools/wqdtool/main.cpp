// wqdtool: writes the sample packages, lists what a package holds and
// draws a page of its first document into a PNG file.
//
//   wqdtool write <folder>                  the samples as sample1.wqd, sample2.wqd, sample3.wqd
//                                           (a missing folder is made, as for site)
//   wqdtool write-roads <package> [--open]  the sealed first sample with the roads of its tests
//                                           (--open: its seals lock nothing)
//   wqdtool inspect <package>               the records and what they hold
//   wqdtool inspect <file.SSD|SSV|KSX|KYX>  a library file: containers, members, record lines
//   wqdtool site <folder>                   the sample site, laid out as a root (QRX_ROOT=<folder>)
//   wqdtool render <package> <png> [page] [dpi]   page counts from 1; 96 dpi by default
//
// Paths are Linux paths, relative ones taken in the current folder.
// Messages the engine would show in a box go to standard error.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/common/env/host_callbacks.h"
#include "engine/common/env/sysenv.h"
#include "engine/document/package/attachments.h"
#include "platform/app.h"
#include "platform/cp932.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/folder_walk.h"
#include "platform/msgbox.h"
#include "platform/winpath.h"
#include "platform/write_operation.h"
#include "tools/wqdtool/entry_sample.h"
#include "tools/wqdtool/library_listing.h"
#include "tools/wqdtool/name_cause.h"
#include "tools/wqdtool/record_listing.h"
#include "tools/wqdtool/render.h"
#include "tools/wqdtool/sample_site.h"
#include "tools/wqdtool/sample_writer.h"

namespace {

int Usage(std::FILE* to = stderr) {
    std::fprintf(to,
                 "usage: wqdtool write <folder>\n"
                 "       wqdtool write-roads <package.wqd> [--open]\n"
                 "       wqdtool inspect <package.wqd | library file>\n"
                 "       wqdtool site <folder>\n"
                 "       wqdtool render <package.wqd> <out.png> [page from 1] [dpi]\n");
    return 2;
}

// A path given on the command line, taken as Linux takes it.
std::string WinPath(const char* linuxPath) { return qrx::ToWindowsPath(qrx::ResolvedLinuxPath(linuxPath)); }

// Whether the path has a Windows name, as the engine names files: one
// whose name the code page cannot hold has none, and is said so.
bool Nameable(const std::string& linuxPath) {
    if (qrx::Cp932HoldsUtf8(linuxPath)) return true;
    std::fprintf(stderr, "wqdtool: %s: %s\n", linuxPath.c_str(),
                 qrx::Cp932ToUtf8(qrx::CauseText(qrx::NoCp932NameFailure(linuxPath))).c_str());
    return false;
}

// A root of its own, removed at the end: nothing of the user's settings or
// folders goes into a sample or a reading, and nothing is left behind.
class PrivateRoot {
public:
    bool Enter() {
        char root[] = "/tmp/wqdtool.XXXXXX";
        if (!mkdtemp(root)) return false;
        path_ = root;
        setenv("QRX_ROOT", root, 1);
        return true;
    }
    ~PrivateRoot() {
        if (!path_.empty()) std::filesystem::remove_all(path_);
    }

private:
    std::string path_;
};

std::string AbsolutePath(const char* path) {
    std::string p = qrx::ResolvedLinuxPath(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// The folder a subcommand writes into, made when missing: each level from
// the one above it, as every file call walks (folder_walk.h). False (said,
// with what stands in the way) when it cannot be.
bool MakeFolder(const std::string& dir) {
    int err = 0;
    for (size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        const std::string level = slash == std::string::npos ? dir : dir.substr(0, slash);
        struct stat st;
        if (!(qrx::StatWalked(level, st) && S_ISDIR(st.st_mode)) && qrx::MakeFolderWalked(level, 0777) != 0) {
            err = errno;
            break;
        }
        if (slash == std::string::npos) break;
    }
    struct stat st;
    if (qrx::StatWalked(dir, st) && S_ISDIR(st.st_mode)) return true;
    std::string cause = wqdtool::NameCause(dir, true);
    if (cause.empty() && err != 0) cause = std::string(": ") + std::strerror(err);
    std::fprintf(stderr, "wqdtool: %s: cannot make the folder%s\n", dir.c_str(), cause.c_str());
    return false;
}

int Write(const char* folder) {
    const std::string dir = AbsolutePath(folder);
    if (!Nameable(dir) || !MakeFolder(dir)) return 1;
    PrivateRoot root;
    if (!root.Enter()) return 1;
    for (int n = 1; n <= wqdtool::kSampleCount; ++n) {
        const std::string out = dir + "/sample" + std::to_string(n) + ".wqd";
        std::string error;
        if (!wqdtool::WriteSamplePackage(n, WinPath(out.c_str()), error)) {
            std::fprintf(stderr, "wqdtool: %s: %s\n", out.c_str(), error.c_str());
            return 1;
        }
        std::printf("%s\n", out.c_str());
    }
    // The table the fill-in sample's database link names (it belongs in
    // the system folder, where the entry screen looks for it).
    const std::string table = dir + "/" + wqdtool::kEntrySampleTable;
    if (!qrx::WriteFileReplacing(WinPath(table.c_str()), wqdtool::EntrySampleTableBytes())) {
        // The failed call's cause (a full disk, a read-only file system).
        std::fprintf(stderr, "wqdtool: %s: cannot write%s\n", table.c_str(),
                     qrx::Cp932ToUtf8(qrx::CauseText(qrx::FailureFor(WinPath(table.c_str()), true))).c_str());
        return 1;
    }
    std::printf("%s\n", table.c_str());
    return 0;
}

int WriteRoads(const char* path, bool approved) {
    const std::string out = AbsolutePath(path);
    if (!Nameable(out)) return 1;
    PrivateRoot root;
    if (!root.Enter()) return 1;
    std::string error;
    if (!wqdtool::WriteRoadsSample(WinPath(out.c_str()), approved, error)) {
        std::fprintf(stderr, "wqdtool: %s: %s\n", out.c_str(), error.c_str());
        return 1;
    }
    std::printf("%s\n", out.c_str());
    return 0;
}

int Inspect(const char* path) {
    // The engine's reader extracts attached files while it reads.
    const std::string file = AbsolutePath(path);
    if (!Nameable(file)) return 1;
    PrivateRoot root;
    if (!root.Enter()) return 1;
    std::string listing;
    const qrx::ReadRefusalWatch reads;
    const bool library = wqdtool::IsLibraryFile(file);
    const bool ok = library ? wqdtool::InspectLibraryFile(WinPath(file.c_str()), listing)
                            : wqdtool::InspectPackage(WinPath(file.c_str()), listing);
    std::fputs(listing.c_str(), stdout);
    // A file behind another's link is not read, which says nothing of
    // whether it is damaged.
    if (!ok && reads.Met()) {
        std::fprintf(stderr, "wqdtool: %s: %s\n", path, qrx::Cp932ToUtf8(reads.TakeText()).c_str());
    } else if (!ok) {
        // What the readers met, said as the programs say it, the file named
        // as it was given.
        qrx::Failure f = qrx::FailureFor(WinPath(file.c_str()));
        f.file = qrx::Utf8ToCp932(path);
        if (f)
            std::fprintf(stderr, "wqdtool: %s\n", qrx::Cp932ToUtf8(qrx::FileWithCause(f)).c_str());
        else
            std::fprintf(stderr, "wqdtool: %s: %s (see the listing)\n", path,
                         library ? "damaged" : "refused or damaged");
    }
    return ok ? 0 : 1;
}

int Site(const char* folder) {
    const std::string dir = AbsolutePath(folder);
    if (!MakeFolder(dir)) return 1;
    std::string error;
    if (!wqdtool::WriteSampleSite(dir, error)) {
        std::fprintf(stderr, "wqdtool: %s: %s\n", dir.c_str(), error.c_str());
        return 1;
    }
    std::printf("%s\n", dir.c_str());
    return 0;
}

int Render(int argc, char** argv) {
    const int page = argc > 4 ? std::atoi(argv[4]) : 1;
    const int dpi = argc > 5 ? std::atoi(argv[5]) : 96;
    if (page < 1 || dpi < 10 || dpi > 1200) return Usage();
    // Neither the package nor the picture may have a name the programs
    // cannot keep: the picture's Windows form would name another file.
    if (!Nameable(AbsolutePath(argv[2])) || !Nameable(AbsolutePath(argv[3]))) return 1;
    std::string error;
    // What is said of the package names it as it was given.
    const std::string package = WinPath(argv[2]);
    SetCurrentPackagePath(package.c_str());
    SetCurrentPackageShownName(qrx::Utf8ToCp932(argv[2]));
    if (!wqdtool::RenderPackagePage(package, page - 1, dpi, qrx::ResolvedLinuxPath(argv[3]), error, 0, argv[3])) {
        std::fprintf(stderr, "wqdtool: %s: %s\n", argv[2], error.c_str());
        return 1;
    }
    std::printf("%s\n", argv[3]);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        Usage(stdout);
        return 0;
    }
    if (argc < 3) return Usage();
    const std::string mode = argv[1];
    qrx::SetMessageBoxResponder([](const qrx::MessageBoxCall& call) {
        std::fprintf(stderr, "[%s] %s\n", qrx::Cp932ToUtf8(call.caption).c_str(), qrx::Cp932ToUtf8(call.text).c_str());
        return qrx::IDOK;
    });
    int rc;
    // One operation: what the subcommand could not read or write, and has
    // not said, is said at its end.
    auto op = std::make_unique<qrx::WriteOperation>(0, "wqdtool");
    if (mode == "write") {
        rc = Write(argv[2]);
    } else if (mode == "write-roads" && (argc == 3 || (argc == 4 && std::strcmp(argv[3], "--open") == 0))) {
        rc = WriteRoads(argv[2], argc == 3);
    } else if (mode == "site") {
        rc = Site(argv[2]);
    } else if (mode == "inspect") {
        rc = Inspect(argv[2]);
    } else if (mode == "render" && argc >= 4) {
        // Text metrics and pictures need the toolkit, never a screen.
        qrx::AppInitOffscreen(argc, argv);
        SysEnvInit(0, nullptr, 0);
        rc = Render(argc, argv);
        // What the drawing went without on purpose (a stored picture that
        // cannot be drawn), named as a print names it.
        const std::string leftOut =
            qrx::TakeLeftOutText(qrx::SJ("次のファイルが使えないため、その部分を欠いたまま描きました。"));
        if (!leftOut.empty()) std::fprintf(stderr, "%s\n", qrx::Cp932ToUtf8(leftOut).c_str());
        DeleteExtractedAttachments();  // the copies and the working folder the read made
        op.reset();
        qrx::AppShutdown();
    } else {
        rc = Usage();
    }
    op.reset();
    qrx::SetMessageBoxResponder(nullptr);
    return rc;
}
