// The real programs at their start sweep the working folders killed
// programs left in the temporary folder. A link at such a folder's name,
// to a folder of the user's own last changed days ago, is no working
// folder: the link stays, and so does everything it leads to; a folder of
// that name without the programs' mark is none either.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/tests/program_run.h"
#include "testing/qrx_test.h"

namespace {

namespace fs = std::filesystem;

class StartCleanUp : public qrx::testing::QrxTest {
protected:
    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Last changed two days ago; a link itself, not what it leads to.
    static void TwoDaysOld(const std::string& path) {
        const time_t then = ::time(nullptr) - 2 * 24 * 3600;
        const struct timespec times[2] = {{then, 0}, {then, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
    }
    struct Run {
        const char* program;
        std::string args;
    };
    // Each program that starts by sweeping the temporary folder.
    std::vector<Run> Runs() const {
        const std::string samples = std::string(QRX_SOURCE_ROOT) + "/samples/";
        return {
            {"qrxweb", "/pt '" + samples + "sample3.wqd' '" + Root() + "/out.pdf'"},
            {"wqdtool", "render '" + samples + "sample1.wqd' '" + Root() + "/page.png'"},
            {"qrxview", "--screenshot '" + Root() + "/view.png' '" + samples + "sample1.wqd'"},
        };
    }
};

TEST_F(StartCleanUp, ALinkAtAWorkingFoldersNameIsLeftWithAllItLeadsTo) {
    const std::string docs = Root() + "/docs", temp = Root() + "/drive_c/TEMP";
    fs::create_directories(docs);
    fs::create_directories(temp);
    ASSERT_EQ(::chmod(temp.c_str(), 0700), 0);
    std::ofstream(docs + "/photo.jpg") << "photo";
    std::ofstream(docs + "/thesis.odt") << "thesis";
    const std::string link = temp + "/WQDS0000";
    ASSERT_EQ(::symlink(docs.c_str(), link.c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(TwoDaysOld(docs));
    ASSERT_NO_FATAL_FAILURE(TwoDaysOld(link));
    for (const Run& run : Runs()) {
        SCOPED_TRACE(run.program);
        // A real left-over beside it, a working folder whose mark no
        // process holds, which the start does take.
        const std::string left = temp + "/WQDS0001";
        fs::create_directories(left);
        std::ofstream(left + "/zutemp.jpg") << "left";
        std::ofstream(left + "/.qrxowner");

        const hosttest::ProgramRun r = hosttest::RunBuiltProgram(run.program, Root(), run.args);
        EXPECT_EQ(r.rc, 0) << r.out;
        EXPECT_FALSE(fs::exists(left)) << r.out;
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(Slurp(docs + "/photo.jpg"), "photo");
        EXPECT_EQ(Slurp(docs + "/thesis.odt"), "thesis");
    }
}

// A folder of a working folder's name without the mark, a month old,
// holding the user's files: none of the programs', and every start leaves
// it with all it holds.
TEST_F(StartCleanUp, AnUnmarkedFolderOfAWorkingFoldersNameKeepsItsFiles) {
    const std::string temp = Root() + "/drive_c/TEMP", mine = temp + "/WQDS0000";
    fs::create_directories(mine);
    ASSERT_EQ(::chmod(temp.c_str(), 0700), 0);
    std::ofstream(mine + "/photo.jpg") << "photo";
    const time_t then = ::time(nullptr) - 30 * 24 * 3600;
    const struct timespec times[2] = {{then, 0}, {then, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, mine.c_str(), times, 0), 0);
    for (const Run& run : Runs()) {
        SCOPED_TRACE(run.program);
        const hosttest::ProgramRun r = hosttest::RunBuiltProgram(run.program, Root(), run.args);
        EXPECT_EQ(r.rc, 0) << r.out;
        EXPECT_EQ(Slurp(mine + "/photo.jpg"), "photo");
    }
}

}  // namespace
