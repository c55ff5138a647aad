// The programs started where there is no screen (no display named, as over
// ssh, or one an ended session left named that nothing answers, and no
// toolkit platform asked for): one that shows windows says so
// on the terminal and ends with 2 at once, rather than running where nobody
// sees it until it is killed; what needs no screen works as before.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/tests/program_run.h"
#include "platform/app.h"
#include "testing/docserver/doc_server.h"
#include "testing/qrx_test.h"

namespace {

namespace fs = std::filesystem;

// Where the run finds no screen: nothing named, or a display nobody answers.
struct NoScreen {
    const char* what;
    const char* display;  // empty: none named
};
constexpr NoScreen kNoScreens[] = {{"no display named", ""}, {"a display nobody answers", ":99999"}};

// What the program says of the screen it lacks: the words depend on what
// the environment names, so they are made with the run's.
std::string NoScreenSaid(const char* program, const NoScreen& where) {
    const char* was = std::getenv("DISPLAY");
    const std::string kept = was ? was : "";
    if (*where.display)
        ::setenv("DISPLAY", where.display, 1);
    else
        ::unsetenv("DISPLAY");
    const std::string said = qrx::NoScreenText(program);
    if (was)
        ::setenv("DISPLAY", kept.c_str(), 1);
    else
        ::unsetenv("DISPLAY");
    return said;
}

class NoScreenTest : public qrx::testing::QrxTest {
protected:
    std::string Sample(const char* name) const { return "'" + std::string(QRX_SOURCE_ROOT) + "/samples/" + name + "'"; }
    // The host's settings file, which every start of qrxweb writes.
    std::string SettingsFile() const { return Root() + "/drive_c/JOV/QRXWEB.INI"; }
};

TEST_F(NoScreenTest, AProgramShowingWindowsSaysThereIsNoScreenAndEnds) {
    struct Case {
        const char* what;
        const char* program;
        std::string args;
        std::string more;  // what the program adds after the common line
    } cases[] = {
        {"a document file", "qrxweb", Sample("sample3.wqd"), ""},
        {"a document's address", "qrxweb", "http://127.0.0.1:9/doc/sample3.wqd", ""},
        {"a document handed over embedded", "qrxweb", "/Embedding " + Sample("sample3.wqd"), ""},
        {"the ID list's choice", "xwidcnfg", "", ""},
        {"the developer's host", "qrxview", Sample("sample3.wqd"),
         "qrxview: --screenshot FILE.png で、書類を画面なしに PNG ファイルへ描けます。\n"},
    };
    for (const NoScreen& where : kNoScreens)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + where.what);
            // A program that ran unseen is ended by the limit.
            const hosttest::ProgramRun run =
                hosttest::RunBuiltProgramWithoutScreen(c.program, Root(), c.args, 60, where.display);
            EXPECT_EQ(run.rc, 2) << run.out;
            EXPECT_EQ(run.out, NoScreenSaid(c.program, where) + "\n" + c.more);
            // Nothing of a start was done: not even the settings written.
            EXPECT_FALSE(fs::exists(SettingsFile()));
        }
}

TEST_F(NoScreenTest, WhatNeedsNoScreenWorksWithoutOne) {
    qrx::testing::DocServer server(std::string(QRX_SOURCE_ROOT) + "/samples");
    ASSERT_TRUE(server.Start());
    server.SetNextPage(server.NextPageUrl());
    const std::string pdf = Root() + "/out.pdf", png = Root() + "/page.png";
    struct Case {
        const char* what;
        const char* program;
        std::string args;
        std::string said;     // a part of what the run says
        std::string written;  // the file it makes
    } cases[] = {
        {"a print to a PDF file", "qrxweb", "/pt " + Sample("sample3.wqd") + " '" + pdf + "'", "", pdf},
        {"the registration", "qrxweb", "/reg", "", SettingsFile()},
        {"the registration by its other switch", "qrxweb", "/RegServer", "", SettingsFile()},
        {"the start without a document", "qrxweb", "", "プログラムの登録が完了しました。", SettingsFile()},
        {"a page drawn into a picture", "wqdtool", "render " + Sample("sample3.wqd") + " '" + png + "' 1", "", png},
        {"the road without a person", "hostroad", "'" + server.DocumentUrl("sample3.wqd") + "'", "update: done", ""},
    };
    for (const NoScreen& where : kNoScreens)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + where.what);
            if (!c.written.empty()) fs::remove(c.written);
            const hosttest::ProgramRun run =
                hosttest::RunBuiltProgramWithoutScreen(c.program, Root(), c.args, 120, where.display);
            EXPECT_EQ(run.rc, 0) << run.out;
            EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
            EXPECT_EQ(run.out.find(NoScreenSaid(c.program, where)), std::string::npos) << run.out;
            if (!c.written.empty()) {
                EXPECT_TRUE(fs::exists(c.written)) << run.out;
            }
        }
    server.Stop();
}

// Over ssh as root or from a service there is no session's runtime folder:
// the toolkit makes one of its own and says so in English. A print says
// nothing on success, so nothing but its own words reaches the terminal.
TEST_F(NoScreenTest, WithoutASessionsRuntimeFolderTheToolkitKeepsQuiet) {
    const std::string pdf = Root() + "/out.pdf";
    struct Case {
        const char* what;
        std::string command;
        bool saysNothing;  // on success
    } cases[] = {
        {"a print", "qrxweb' /pt " + Sample("sample3.wqd") + " '" + pdf + "'", true},
        {"a page drawn", "wqdtool' render " + Sample("sample3.wqd") + " '" + Root() + "/page.png' 1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const hosttest::ProgramRun run = hosttest::RunCommandLine(
            "env -u XDG_RUNTIME_DIR -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM QRX_ROOT='" + Root() +
            "' XDG_DATA_HOME='" + Root() + "/xdg' '" + std::string(QRX_BUILD_DIR) + "/bin/" + c.command +
            " 2>&1 </dev/null");
        EXPECT_EQ(run.rc, 0) << run.out;
        EXPECT_EQ(run.out.find("XDG_RUNTIME_DIR"), std::string::npos) << run.out;
        if (c.saysNothing) {
            EXPECT_EQ(run.out, "");
        }
    }
}

}  // namespace
