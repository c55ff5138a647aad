// A path a program is given may be relative: it lies in the current folder,
// which is on Z: like any Linux path. Its forms are absolute, ".." steps go
// up from the current folder, and a file written there through a work file
// beside it arrives whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/winpath.h"
#include "platform/work_files.h"
#include "testing/qrx_test.h"

namespace {

namespace fs = std::filesystem;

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

}  // namespace
