// The box and tray hand-offs: the question, the registration library found
// beside the engine or where the tray settings say, the record it gets, and
// the tray program found where it is installed.
#include "engine/document/mail/sibling_handoffs.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "engine/common/env/sysenv.h"
#include "engine/document/package/package.h"
#include "engine/document/package/program_start.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "platform/winpath.h"
#include "testing/qrx_test.h"

namespace {

class SiblingHandoffs : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        QrxTest::SetUp();
        ResetSysEnvForTest();
        ResetPackageState();
        SetProgramStarterForTest([this](const std::string& program, const std::vector<std::string>& args) {
            starts.push_back(program);
            EXPECT_TRUE(args.empty());
            return true;
        });
        log = Root() + "/box.log";
        ::setenv("QRX_TEST_BOX_LOG", log.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("QRX_TEST_BOX_LOG");
        SetProgramStarterForTest(nullptr);
        ResetPackageState();
        ResetSysEnvForTest();
        QrxTest::TearDown();
    }
    // Where the tray settings say the registration library lies.
    void TraySettingsNameTheBoxLibrary() {
        WriteFile("C:\\JOV\\SOLVAT.INI",
                  "[Install]\r\nPATH=" + qrx::ToWindowsPath(qrx::ProgramFolderLinux() + "/boxstub") + "\r\n");
    }
    std::string BoxLog() { return ReadFile(qrx::ToWindowsPath(log)); }
    std::vector<std::string> starts;
    std::string log;
};

TEST_F(SiblingHandoffs, BoxQuestionAndAMissingLibrary) {
    qrx::testing::MessageBoxRecorder boxes;
    boxes.Answer(qrx::IDCANCEL);
    EXPECT_EQ(StoreInBox(3, "C:\\TEMP\\ZU_BOXIN.WQD"), -1);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, qrx::SJ("現在表示中の書類をポルナボックスに保管します"));
    EXPECT_EQ(boxes.Calls()[0].caption, "NORVEL : QrxView");
    EXPECT_EQ(boxes.Calls()[0].style & 0xF, qrx::MB_OKCANCEL);
    // Accepted, but no library anywhere: nothing is said.
    boxes.Answer(qrx::IDOK);
    EXPECT_EQ(StoreInBox(3, "C:\\TEMP\\ZU_BOXIN.WQD"), 0);
    EXPECT_EQ(boxes.Calls().size(), 2u);
    EXPECT_EQ(BoxLog(), "");
}

TEST_F(SiblingHandoffs, BoxLibraryGetsTheDocumentsRecord) {
    TraySettingsNameTheBoxLibrary();
    PackageState& p = Package();
    p.SendName = "S01";
    p.SendText = qrx::SJ("送信者");
    p.SendStamp = {0xE8, 0x07, 5, 1, 12, 30, 15, 0};  // 2024-5-1 12:30:15
    p.Send2Name = "S02";
    p.Send2Text = "second";
    p.SiteName = qrx::SJ("駅前工事");
    p.CurrentDocTitle = "Form";
    p.CurrentDocName = "Lib";
    qrx::testing::MessageBoxRecorder boxes;
    boxes.Answer(qrx::IDOK);
    EXPECT_EQ(StoreInBox(3, "C:\\TEMP\\ZU_BOXIN.WQD"), 0);
    const std::string expected = "owner 3 buffers '' ''\nS01\n2024-5-1 12:30:15\n" + qrx::SJ("送信者") +
                                 "\nS02\n0-0-0 0:0:0\nsecond\n" + qrx::SJ("駅前工事") +
                                 "\n0\n0\nForm\nLib\n(null)\nC:\\TEMP\\ZU_BOXIN.WQD\n(null)\n(null)\n(null)\n(null)\n("
                                 "null)\n(null)\n";
    EXPECT_EQ(BoxLog(), expected);
}

TEST_F(SiblingHandoffs, TrayProgramOnlyWhereInstalled) {
    EXPECT_EQ(FindTrayProgram(), "");
    EXPECT_EQ(StartTrayProgram(0), -1);
    // Named by the unit settings, but not there.
    WriteFile("C:\\JOV\\RENDAK.INI", "[Install]\r\nSystemPath=C:\\TALVEX\r\n");
    EXPECT_EQ(StartTrayProgram(0), -1);
    EXPECT_TRUE(starts.empty());
    WriteFile("C:\\TALVEX\\Solvat.exe", "#!/bin/sh\n");
    EXPECT_EQ(StartTrayProgram(0), 0);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_TRUE(qrx::SamePath(starts[0], "C:\\TALVEX\\Solvat.exe")) << starts[0];
}

}  // namespace
