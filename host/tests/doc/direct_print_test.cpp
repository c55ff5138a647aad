// The shell's print commands with the real engine: "/pt FILE OUT.pdf"
// writes the PDF, a print that writes nothing ends with a message and a
// non-zero exit; and the program's own usage text.
#include "host/doc/direct_print.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "host/app/zerivo_app.h"
#include "host/doc/host_window.h"
#include "host/doc/save_to_server.h"
#include "host/tests/program_run.h"
#include "host/tests/road_fixture.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/winpath.h"

namespace {

using qrx::SJ;

class DirectPrintTest : public HostRoadFixture {
protected:
    void BeforeLoad() override { ServeFillInSample(); }
    // The first bytes of a file: a PDF's mark.
    static std::string Head(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::string head(5, '\0');
        in.read(head.data(), 5);
        return head;
    }
};

TEST_F(DirectPrintTest, PrintToAPdfFileWritesItAndEndsWell) {
    ASSERT_TRUE(OpenHostDocument(FillInSample(false), frame_));
    const std::string out = Root() + "/out.pdf";
    HostCommandLine cmd = ParseHostCommandLine({"/pt", FillInSampleFile(), out});
    ASSERT_TRUE(cmd.print);
    qrx::testing::MessageBoxRecorder boxes;
    EXPECT_EQ(PrintOpenDocument(cmd), 0);
    EXPECT_TRUE(boxes.Calls().empty());
    EXPECT_EQ(Head(out), "%PDF-");
}

TEST_F(DirectPrintTest, APrintThatWritesNothingSaysSoAndFails) {
    ASSERT_TRUE(OpenHostDocument(FillInSample(false), frame_));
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
        HostCommandLine cmd = ParseHostCommandLine({"/pt", FillInSampleFile(), c.printer});
        qrx::testing::MessageBoxRecorder boxes;
        EXPECT_EQ(PrintOpenDocument(cmd), 1);
        ASSERT_FALSE(boxes.Calls().empty());
        // One box: the engine's, or ours when the engine said nothing.
        EXPECT_EQ(boxes.Calls().size(), 1u);
    }
}

// The program itself, as a terminal starts it.
TEST_F(DirectPrintTest, ProgramPrintsToAPdfFileAndTellsItsUsage) {
    hosttest::ProgramRun run = hosttest::RunBuiltProgram("qrxweb", Root(), "--help");
    EXPECT_EQ(run.rc, 0);
    EXPECT_NE(run.out.find("使い方: qrxweb"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("/pt"), std::string::npos) << run.out;
    EXPECT_EQ(run.out, HostUsageText());

    const std::string pdf = Root() + "/program.pdf";
    run = hosttest::RunBuiltProgram("qrxweb", Root(),
                                    "/pt '" + std::string(QRX_SOURCE_ROOT) + "/samples/sample3.wqd' '" + pdf + "'");
    EXPECT_EQ(run.rc, 0) << run.out;
    EXPECT_EQ(Head(pdf), "%PDF-") << run.out;
}

// A normal end takes its working files and its list of them along: the
// temporary folder holds nothing of the run's.
TEST_F(DirectPrintTest, ANormalEndLeavesNothingInTheTemporaryFolder) {
    const std::string pdf = Root() + "/end.pdf";
    const hosttest::ProgramRun run = hosttest::RunBuiltProgram(
        "qrxweb", Root(), "/pt '" + std::string(QRX_SOURCE_ROOT) + "/samples/sample3.wqd' '" + pdf + "'");
    EXPECT_EQ(run.rc, 0) << run.out;
    ASSERT_EQ(Head(pdf), "%PDF-") << run.out;
    std::string left;
    for (const char* pattern : {"C:\\TEMP\\*.*", "C:\\TEMP\\QRXOWN\\*.*"})
        for (const qrx::FindEntry& e : qrx::FindFiles(pattern))
            if (!e.isDirectory) left += e.name + " ";
    EXPECT_EQ(left, "");
}

TEST_F(DirectPrintTest, WithoutAScreenANoticeGoesToStandardErrorAndThePrintGoesOn) {
    // The first sample's "/E" option brings a notice (no unit program for
    // re-editing here); no screen shows it, so nobody could answer a box.
    const std::string pdf = Root() + "/notice.pdf";
    const hosttest::ProgramRun run = hosttest::RunBuiltProgram(
        "qrxweb", Root(), "/pt '" + std::string(QRX_SOURCE_ROOT) + "/samples/sample1.wqd' '" + pdf + "'");
    EXPECT_EQ(run.rc, 0) << run.out;
    EXPECT_NE(run.out.find("ポルナ台帳がインストールされていません\n再編集機能は使用できません"), std::string::npos)
        << run.out;
    EXPECT_EQ(Head(pdf), "%PDF-") << run.out;
}

}  // namespace
