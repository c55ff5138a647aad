// The shell's print commands with the real engine: "/pt FILE OUT.pdf"
// writes the PDF, a print that writes nothing ends with a message and a
// non-zero exit; and the program's own usage text.
#include "host/doc/direct_print.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "host/app/zerivo_app.h"
#include "host/doc/host_window.h"
#include "host/doc/save_to_server.h"
#include "host/tests/road_fixture.h"
#include "platform/cp932.h"
#include "platform/winpath.h"

namespace {

using qrx::SJ;

class DirectPrintTest : public HostRoadFixture {
protected:
    HostCallbackSet Callbacks() const override {
        HostCallbackSet cbs;
        cbs.retOnly = CallbackRetOnly;
        return cbs;
    }
    // The fill-in sample: it opens without any question.
    std::string FillInSample() {
        const std::string to = Root() + "/samples/sample3.wqd";
        std::filesystem::copy_file(std::string(QRX_SOURCE_ROOT) + "/samples/sample3.wqd", to,
                                   std::filesystem::copy_options::overwrite_existing);
        return qrx::ToWindowsPath(to);
    }
};

TEST_F(DirectPrintTest, PrintToAPdfFileWritesItAndEndsWell) {
    ASSERT_TRUE(OpenHostDocument(FillInSample(), frame_));
    const std::string out = Root() + "/out.pdf";
    HostCommandLine cmd = ParseHostCommandLine({"/pt", Root() + "/samples/sample3.wqd", out});
    ASSERT_TRUE(cmd.print);
    qrx::testing::MessageBoxRecorder boxes;
    EXPECT_EQ(PrintOpenDocument(cmd), 0);
    EXPECT_TRUE(boxes.Calls().empty());
    std::ifstream in(out, std::ios::binary);
    std::string head(5, '\0');
    in.read(head.data(), 5);
    EXPECT_EQ(head, "%PDF-");
}

TEST_F(DirectPrintTest, APrintThatWritesNothingSaysSoAndFails) {
    ASSERT_TRUE(OpenHostDocument(FillInSample(), frame_));
    struct Case {
        const char* what;
        std::string printer;
        bool engineSaysWhy;  // the engine's own box already told the user
    } cases[] = {
        {"a PDF file in a folder that does not exist", Root() + "/no/such/folder/out.pdf", true},
        {"a printer that does not exist", "NO-SUCH-PRINTER-Q", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostCommandLine cmd = ParseHostCommandLine({"/pt", Root() + "/samples/sample3.wqd", c.printer});
        qrx::testing::MessageBoxRecorder boxes;
        EXPECT_EQ(PrintOpenDocument(cmd), 1);
        ASSERT_FALSE(boxes.Calls().empty());
        // One box: the engine's, or ours when the engine said nothing.
        EXPECT_EQ(boxes.Calls().size(), 1u);
    }
}

// The program itself, as a terminal starts it.
std::string RunProgram(const std::string& root, const std::string& args, int& rc) {
    // A program that waits for ever is ended: the test fails instead of hanging.
    const std::string cmd = "env QT_QPA_PLATFORM=offscreen QRX_ROOT='" + root + "' XDG_DATA_HOME='" + root +
                            "/xdg' timeout -k 5 120 '" + std::string(QRX_BUILD_DIR) + "/bin/qrxweb' " + args + " 2>&1";
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    int status = ::pclose(p);
    rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

TEST_F(DirectPrintTest, ProgramPrintsToAPdfFileAndTellsItsUsage) {
    int rc = -1;
    std::string out = RunProgram(Root(), "--help", rc);
    EXPECT_EQ(rc, 0);
    EXPECT_NE(out.find("使い方: qrxweb"), std::string::npos) << out;
    EXPECT_NE(out.find("/pt"), std::string::npos) << out;
    EXPECT_EQ(out, HostUsageText());

    const std::string pdf = Root() + "/program.pdf";
    out = RunProgram(Root(), "/pt '" + std::string(QRX_SOURCE_ROOT) + "/samples/sample3.wqd' '" + pdf + "'", rc);
    EXPECT_EQ(rc, 0) << out;
    std::ifstream in(pdf, std::ios::binary);
    std::string head(5, '\0');
    in.read(head.data(), 5);
    EXPECT_EQ(head, "%PDF-") << out;
}

TEST_F(DirectPrintTest, WithoutAScreenANoticeGoesToStandardErrorAndThePrintGoesOn) {
    // The first sample's "/E" option brings a notice (no unit program for
    // re-editing here); no screen shows it, so nobody could answer a box.
    const std::string pdf = Root() + "/notice.pdf";
    int rc = -1;
    const std::string out =
        RunProgram(Root(), "/pt '" + std::string(QRX_SOURCE_ROOT) + "/samples/sample1.wqd' '" + pdf + "'", rc);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("ポルナ台帳がインストールされていません\n再編集機能は使用できません"), std::string::npos) << out;
    std::ifstream in(pdf, std::ios::binary);
    std::string head(5, '\0');
    in.read(head.data(), 5);
    EXPECT_EQ(head, "%PDF-") << out;
}

}  // namespace
