// Every developer tool tells its own usage when asked, and a file it cannot
// use (a folder, a missing file) ends it with a message naming the file and
// a failure status, never with an abort.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/tests/program_run.h"
#include "testing/qrx_test.h"

namespace {

class ToolArguments : public qrx::testing::QrxTest {};

TEST_F(ToolArguments, HelpIsTheToolsOwn) {
    for (const char* tool : {"hostroad", "wqdstore", "wqdtool", "qrxview", "uishow"}) {
        SCOPED_TRACE(tool);
        const hosttest::ProgramRun run = hosttest::RunBuiltProgram(tool, Root(), "--help", 60);
        EXPECT_EQ(run.rc, 0) << run.out;
        EXPECT_EQ(run.out.rfind(std::string("usage: ") + tool, 0), 0u) << run.out;
    }
}

TEST_F(ToolArguments, AFileThatCannotBeUsedIsSaidNotAborted) {
    const std::string folder = Root() + "/a-folder.wqd";
    std::filesystem::create_directories(folder);
    const std::string missing = Root() + "/missing.wqd";
    struct Case {
        const char* tool;
        std::string args;
        std::string names;  // the file the message must name (its base name: some say it in its Windows form)
    } cases[] = {
        {"hostroad", "'" + folder + "'", folder},
        {"hostroad", "'" + missing + "'", missing},
        {"wqdstore", "'" + folder + "'", folder},
        {"wqdstore", "'" + missing + "'", missing},
        {"wqdtool", "inspect '" + folder + "'", folder},
        {"wqdtool", "inspect '" + missing + "'", missing},
        {"wqdtool", "render '" + folder + "' '" + Root() + "/p.png'", folder},
        {"wqdtool", "render '" + missing + "' '" + Root() + "/p.png'", missing},
        {"qrxview", "--screenshot '" + Root() + "/v.png' '" + folder + "'", folder},
        {"qrxview", "--screenshot '" + Root() + "/v.png' '" + missing + "'", missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.args);
        const hosttest::ProgramRun run = hosttest::RunBuiltProgram(c.tool, Root(), c.args, 60);
        // -1: ended by a signal (an abort).
        EXPECT_GT(run.rc, 0) << run.out;
        EXPECT_NE(run.rc, hosttest::kTimedOut) << run.out;
        EXPECT_EQ(run.out.find("terminate called"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(std::filesystem::path(c.names).filename().string()), std::string::npos) << run.out;
    }
}

// A path is taken as Linux takes it ("lnk/../x.wqd", which ls lists, is
// the file beside the link's target), and a name the code page cannot hold
// ("José/") is said as such, not as a missing file or no package.
TEST_F(ToolArguments, PathsAreTakenAsLinuxTakesThemAndAnUnnamableOneIsSaid) {
    namespace fs = std::filesystem;
    const std::string sample = std::string(QRX_SOURCE_ROOT) + "/samples/sample3.wqd";
    const std::string real = Root() + "/real", start = Root() + "/start", jose = Root() + "/Jos\xC3\xA9";
    fs::create_directories(real + "/sub");
    fs::create_directories(start);
    fs::create_directories(jose);
    fs::create_symlink(real + "/sub", start + "/lnk");
    fs::copy_file(sample, real + "/doc.wqd");
    fs::copy_file(sample, jose + "/doc.wqd");
    struct Road {
        const char* tool;
        const char* args;
    } roads[] = {{"wqdtool", "inspect lnk/../doc.wqd"}, {"qrxview", "--screenshot lnk/../v.png lnk/../doc.wqd"}};
    for (const Road& r : roads) {
        SCOPED_TRACE(r.tool);
        const hosttest::ProgramRun run = hosttest::RunBuiltProgram(r.tool, Root() + "/root", r.args, 60, start);
        EXPECT_EQ(run.rc, 0) << run.out;
    }
    EXPECT_TRUE(fs::exists(real + "/v.png"));
    const std::string said = "（名前にシフトJISで表せない文字があります：" + Root() + "/Jos?）";
    for (const std::string& args :
         {"wqdtool inspect '" + jose + "/doc.wqd'", "wqdtool render '" + jose + "/doc.wqd' '" + Root() + "/p.png'",
          "qrxview --screenshot '" + Root() + "/v.png' '" + jose + "/doc.wqd'"}) {
        SCOPED_TRACE(args);
        const size_t blank = args.find(' ');
        const hosttest::ProgramRun run =
            hosttest::RunBuiltProgram(args.substr(0, blank), Root() + "/root", args.substr(blank + 1), 60);
        EXPECT_EQ(run.rc, 1) << run.out;
        EXPECT_NE(run.out.find(said), std::string::npos) << run.out;
        EXPECT_FALSE(fs::exists(Root() + "/p.png"));
    }
}

}  // namespace
