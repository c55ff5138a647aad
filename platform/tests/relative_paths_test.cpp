// A path a program is given may be relative: it lies in the current folder,
// which is on Z: like any Linux path. Its forms are absolute, ".." steps go
// up from the current folder, and a file written there through a work file
// beside it arrives whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/winpath.h"
#include "platform/work_files.h"
#include "testing/qrx_test.h"

namespace {

using qrx::testing::EnvFor;

namespace fs = std::filesystem;

// The folder this test program started in, told as it loads.
const std::string kStartFolder = fs::current_path().string();

// The test's own current folder, the old one put back after it.
class InFolder {
public:
    explicit InFolder(const fs::path& folder) : old_(fs::current_path()) {
        fs::create_directories(folder);
        fs::current_path(folder);
    }
    ~InFolder() {
        std::error_code ec;
        fs::current_path(old_, ec);
    }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    fs::path old_;
};

std::string Backslashed(std::string s) {
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}

class RelativePaths : public qrx::testing::QrxTest {};

TEST_F(RelativePaths, TheirFormsAreAbsoluteInTheCurrentFolder) {
    InFolder in(fs::path(Root()) / "work" / "here");
    // As the system names it (links resolved), which is how getcwd says it.
    const std::string here = fs::current_path().string();
    const std::string work = fs::path(here).parent_path().string();
    fs::create_directories(here + "/Sub");
    struct Case {
        std::string given, linuxPath;
    } windowsCases[] = {
        {"out.png", here + "/out.png"},
        {"sub\\a.txt", here + "/Sub/a.txt"},  // names still found in any case
        {".\\x", here + "/x"},
        {"..\\up.pdf", work + "/up.pdf"},
        {"../../x", fs::path(work).parent_path().string() + "/x"},
        {"new\\", here + "/new/"},
    };
    for (const Case& c : windowsCases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(qrx::ToLinuxPath(c.given), c.linuxPath);
    }
    Case linuxCases[] = {
        {"out.png", here + "/out.png"}, {"./a/../b", here + "/b"}, {"../up.pdf", work + "/up.pdf"},
        {"dir/", here + "/dir/"},       {"/a/./b/../c", "/a/c"},   {"/../x", "/x"},
    };
    for (const Case& c : linuxCases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(qrx::AbsoluteLinuxPath(c.given), c.linuxPath);
        if (c.given[0] != '/') {
            EXPECT_EQ(qrx::ToWindowsPath(c.given), "Z:" + Backslashed(c.linuxPath));
        }
    }
}

// A path a program is given is taken as Linux takes it: a ".." after a
// link goes up from where the link leads (as "ls lnk/../doc.wqd" finds the
// file), and a ".." after what is no folder is left out, so the path's use
// meets that and says it; the data root's ".." after a missing folder goes
// by name, as "mkdir -p" makes the root.
TEST_F(RelativePaths, APathGivenToAProgramIsTakenAsLinuxTakesIt) {
    const std::string r = fs::canonical(Root()).string();
    fs::create_directories(r + "/real/sub");
    fs::create_directories(r + "/work/sub");
    fs::create_symlink(r + "/real/sub", r + "/work/lnk");
    fs::create_symlink("../real/sub", r + "/work/rel");
    std::ofstream(r + "/work/file") << "x";
    InFolder in(r + "/work");
    struct Case {
        const char* given;
        std::string linuxPath;
    } cases[] = {
        {"lnk/../doc.wqd", r + "/real/doc.wqd"},
        {"rel/../doc.wqd", r + "/real/doc.wqd"},
        {"lnk/../../work/lnk/../x/", r + "/real/x/"},
        {"lnk/..", r + "/real"},
        {"./sub/../b", r + "/work/b"},
        {"missing/../doc.wqd", r + "/work/missing/doc.wqd"},
        {"file/../doc.wqd", r + "/work/file/doc.wqd"},
        {"/../x", "/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(qrx::ResolvedLinuxPath(c.given), c.linuxPath);
    }
    // Inside the program paths stay text.
    EXPECT_EQ(qrx::AbsoluteLinuxPath("lnk/../doc.wqd"), r + "/work/doc.wqd");
    // The data root: after a link as Linux goes, after a missing folder by name.
    EnvFor viaLink("QRX_ROOT", (r + "/work/lnk/../root").c_str());
    EXPECT_EQ(qrx::QrxRoot(), r + "/real/root");
    EnvFor viaMissing("QRX_ROOT", (r + "/work/missing/../root").c_str());
    EXPECT_EQ(qrx::QrxRoot(), r + "/work/root");
}

// The roads that write a file the user named beside it through a listed
// work file: the picture and print writers (Linux paths), and a whole-file
// write (Windows).
TEST_F(RelativePaths, AFileIsWrittenBesideTheNameThroughAListedWorkFile) {
    InFolder in(fs::path(Root()) / "work" / "here");
    const std::string here = fs::current_path().string();
    for (const std::string stem : {"pic.png", "../up.png", "sub/../side.png"}) {
        SCOPED_TRACE(stem);
        std::string made;
        const int fd = qrx::NewWorkFileAt(stem, ".~cp", made);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        ::close(fd);
        const std::string want = qrx::AbsoluteLinuxPath(stem);
        EXPECT_EQ(made.rfind(want + ".", 0), 0u) << made;
        EXPECT_TRUE(qrx::IsListedWorkFileAt(made));
        EXPECT_TRUE(fs::is_regular_file(made));
        ::unlink(made.c_str());
        qrx::ReleaseWorkFileAt(made);
    }
    ASSERT_TRUE(qrx::WriteFileReplacing("out\\..\\whole.txt", "whole"));
    EXPECT_EQ(ReadFile("Z:" + Backslashed(here) + "\\whole.txt"), "whole");
    // Nothing of the work files is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(here), fs::directory_iterator()), 1);
}

// A relative data root lies in the folder the program started in, whatever
// the current folder is by now, and every spelling of one root is the same
// absolute path; each call reads the environment anew.
TEST_F(RelativePaths, ARelativeDataRootLiesInTheStartFolder) {
    const std::string start = kStartFolder == "/" ? "" : kStartFolder;
    struct Case {
        const char* root;
        const char* xdg;
        std::string want;
    } cases[] = {
        {"relroot", nullptr, start + "/relroot"},
        {"./relroot/", nullptr, start + "/relroot"},
        {"sub/../relroot//", nullptr, start + "/relroot"},
        {"/srv/qrx/./site/../root/", nullptr, "/srv/qrx/root"},
        {"/", nullptr, "/"},
        {nullptr, "/xdg/data", "/xdg/data/qrx"},
        {nullptr, "xdg/data", start + "/xdg/data/qrx"},
        {nullptr, nullptr, "/home/u/.local/share/qrx"},
    };
    EnvFor home("HOME", "/home/u");
    for (const bool elsewhere : {false, true}) {
        std::unique_ptr<InFolder> in;
        if (elsewhere) in = std::make_unique<InFolder>(fs::path(Root()) / "elsewhere");
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.root ? c.root : "(none)") + (elsewhere ? ", current folder elsewhere" : ""));
            EnvFor root("QRX_ROOT", c.root);
            EnvFor xdg("XDG_DATA_HOME", c.xdg);
            EXPECT_EQ(qrx::QrxRoot(), c.want);
        }
    }
}

// A program started in another folder is given the same root: a relative
// one as this program takes it.
TEST_F(RelativePaths, AStartedProgramIsGivenTheSameRoot) {
    EnvFor root("QRX_ROOT", "relroot");
    const std::string start = kStartFolder == "/" ? "" : kStartFolder;
    EXPECT_EQ(qrx::RunHelperAndRead("/usr/bin/printenv", {"QRX_ROOT"}, 10000), start + "/relroot\n");
    EnvFor absolute("QRX_ROOT", Root().c_str());
    EXPECT_EQ(qrx::RunHelperAndRead("/usr/bin/printenv", {"QRX_ROOT"}, 10000), Root() + "\n");
}

}  // namespace
