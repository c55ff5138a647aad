// The real programs at their start sweep the working folders killed
// programs left in the temporary folder. A link at such a folder's name,
// to a folder of the user's own last changed days ago, is no working
// folder: the link stays, and so does everything it leads to.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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
};

TEST_F(StartCleanUp, ALinkAtAWorkingFoldersNameIsLeftWithAllItLeadsTo) {
    const std::string samples = std::string(QRX_SOURCE_ROOT) + "/samples/";
    const struct {
        const char* program;
        std::string args;
    } runs[] = {
        {"qrxweb", "/pt '" + samples + "sample3.wqd' '" + Root() + "/out.pdf'"},
        {"wqdtool", "render '" + samples + "sample1.wqd' '" + Root() + "/page.png'"},
        {"qrxview", "--screenshot '" + Root() + "/view.png' '" + samples + "sample1.wqd'"},
    };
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
    for (const auto& run : runs) {
        SCOPED_TRACE(run.program);
        // A real left-over beside it, which the start does take.
        const std::string left = temp + "/WQDS0001";
        fs::create_directories(left);
        std::ofstream(left + "/zutemp.jpg") << "left";
        ASSERT_NO_FATAL_FAILURE(TwoDaysOld(left));

        const hosttest::ProgramRun r = hosttest::RunBuiltProgram(run.program, Root(), run.args);
        EXPECT_EQ(r.rc, 0) << r.out;
        EXPECT_FALSE(fs::exists(left)) << r.out;
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(Slurp(docs + "/photo.jpg"), "photo");
        EXPECT_EQ(Slurp(docs + "/thesis.odt"), "thesis");
    }
}

}  // namespace
