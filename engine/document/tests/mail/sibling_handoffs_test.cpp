// The box and tray hand-offs: the question, the registration library found
// beside the engine or where the tray settings say, the record it gets, and
// the tray program found where it is installed.
#include "engine/document/mail/sibling_handoffs.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/common/env/sysenv.h"
#include "engine/common/items/items.h"
#include "engine/document/package/attachments.h"
#include "engine/document/package/package.h"
#include "engine/document/package/program_start.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "platform/winpath.h"
#include "testing/qrx_test.h"

namespace {

class SiblingHandoffs : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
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

Tkdat Item(const char* name, const char* content, int32_t flags = 0) {
    Tkdat k;
    k.name = name;
    k.content = content;
    k.flags = flags;
    return k;
}

// The record's settings part (fields 11 and 13-18) as the library logs it.
std::string SettingsLines(const std::string& log) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = log.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(log.substr(start, nl - start));
    if (lines.size() < 20) return "<short log>";
    std::string out = lines[12];  // line 0 is the owner line
    for (int i = 14; i <= 19; ++i) out += "|" + lines[i];
    for (size_t i = 20; i < lines.size(); ++i) out += "\n" + lines[i];
    return out;
}

TEST_F(SiblingHandoffs, BoxSettingsFillTheRecordAndChooseTheEntryPoint) {
    TraySettingsNameTheBoxLibrary();
    Package().CurrentDocTitle = "Form";
    Tkdats items(0, 0, 5);
    items.items = {Item("A", "a-value"), Item("HID", "h", ITEM_NOT_ENTRY), Item("T", "t", ITEM_TABLE),
                   Item("B", "b-value"), Item("A", "second A")};
    struct Case {
        const char* what;
        std::vector<std::string> settings;  // empty: no record for the form
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"no record", {}, "(null)|(null)|(null)|(null)|(null)|(null)|(null)"},
        {"only the form name", {"Form"}, "(null)|(null)|(null)|(null)|(null)|(null)|(null)"},
        {"a text and an item that is missing",
         {"Form", "memo", "A", "NOSUCH"},
         "memo|A|a-value|NOSUCH||(null)|(null)"},
        {"a divider or a table is no item", {"Form", "m", "HID", "T", "B"}, "m|HID||T||B|b-value"},
        {"an empty list name", {"Form", "m", "A", "B", "", ""}, "m|A|a-value|B|b-value||"},
        {"a list name",
         {"Form", "m", "A", "B", "", "LIST"},
         "m|A|a-value|B|b-value||\nlist LIST\nA=a-value\nB=b-value\nA=second A\nend"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(qrx::ToWindowsPath(log), "");
        std::string askedFor;
        const BoxSettingsReader reader = [&](qrx::Hwnd, const std::string& form, std::vector<std::string>& fields) {
            askedFor = form;
            if (c.settings.empty()) return false;
            fields = c.settings;
            return true;
        };
        qrx::testing::MessageBoxRecorder boxes;
        boxes.Answer(qrx::IDOK);
        EXPECT_EQ(StoreInBox(3, "C:\\TEMP\\ZU_BOXIN.WQD", &items, reader), 0);
        EXPECT_EQ(askedFor, "Form");
        EXPECT_EQ(SettingsLines(BoxLog()), c.expected);
    }
    // Declined: the settings are not even read.
    qrx::testing::MessageBoxRecorder boxes;
    boxes.Answer(qrx::IDCANCEL);
    bool read = false;
    EXPECT_EQ(StoreInBox(3, "C:\\TEMP\\ZU_BOXIN.WQD", &items,
                         [&](qrx::Hwnd, const std::string&, std::vector<std::string>&) { return read = true; }),
              -1);
    EXPECT_FALSE(read);
}

TEST_F(SiblingHandoffs, ListNameWithALibraryWithoutBoxIn2StillHandsTheDocumentOver) {
    WriteFile("C:\\JOV\\SOLVAT.INI",
              "[Install]\r\nPATH=" + qrx::ToWindowsPath(qrx::ProgramFolderLinux() + "/boxstub-old") + "\r\n");
    Package().CurrentDocTitle = "Form";
    Tkdats items(0, 0, 5);
    items.items = {Item("A", "a-value")};
    qrx::testing::MessageBoxRecorder boxes;
    boxes.Answer(qrx::IDOK);
    EXPECT_EQ(StoreInBox(3, "C:\\TEMP\\ZU_BOXIN.WQD", &items,
                         [](qrx::Hwnd, const std::string&, std::vector<std::string>& fields) {
                             fields = {"Form", "m", "A", "", "", "LIST"};
                             return true;
                         }),
              0);
    EXPECT_EQ(SettingsLines(BoxLog()), "m|A|a-value||||");
}

TEST_F(SiblingHandoffs, ItemListStopsAtItsLimit) {
    Tkdats items(0, 0, 5);
    std::vector<std::string> names;
    for (int i = 0; i < 600; ++i) names.push_back("N" + std::to_string(i));
    for (const std::string& n : names) items.items.push_back(Item(n.c_str(), "v"));
    items.items.insert(items.items.begin(), Item("HIDDEN", "x", ITEM_NOT_ENTRY));
    const std::vector<BoxInItem> list = ListItemValues(&items, kBoxInItemMax);
    ASSERT_EQ(list.size(), kBoxInItemMax + 1);
    EXPECT_STREQ(list[0].name, "N0");
    EXPECT_STREQ(list[kBoxInItemMax - 1].name, "N499");
    EXPECT_EQ(list.back().name, nullptr);
    EXPECT_EQ(ListItemValues(nullptr, kBoxInItemMax).size(), 1u);
    EXPECT_EQ(GetItemValueByName(nullptr, "N0"), "");
}

TEST_F(SiblingHandoffs, SiblingFileWhereTheTraySettingsSay) {
    // No folder named anywhere: nothing.
    EXPECT_EQ(FindSiblingFile("Rvbox", "csv"), "");
    WriteFile("C:\\JOV\\SOLVAT.INI", "[Install]\r\nPATH=C:\\BOXES\r\n");
    EXPECT_TRUE(qrx::SamePath(FindSiblingFile("Rvbox", "csv"), "C:\\BOXES\\Rvbox.csv"));
    // The tray program is looked for there too.
    EXPECT_EQ(FindTrayProgram(), "");
    WriteFile("C:\\BOXES\\Solvat.exe", "#!/bin/sh\n");
    EXPECT_TRUE(qrx::SamePath(FindTrayProgram(), "C:\\BOXES\\Solvat.exe"));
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

// The tray and unit files lie under the data root, which a group may
// share: a library or program in a folder they name is loaded or started
// only when nobody but the user or the system can change the file that
// named it, the library or program, or a folder on the way; the refusal
// is said, with which file and why. The user's own still loads and runs.
TEST_F(SiblingHandoffs, BoxLibraryNamedWhereOthersMayChangeIsNotLoaded) {
    const std::string loaded = Root() + "/loaded";
    ::setenv("QRX_TEST_BOX_LOADED", loaded.c_str(), 1);
    const std::string boxes = qrx::ToLinuxPath("C:\\BOXES");
    const std::string library = boxes + "/libfenrain.so";
    const std::string tray = qrx::ToLinuxPath("C:\\JOV") + "/SOLVAT.INI";
    struct Case {
        const char* what;
        std::string shared;  // what another member may write to
    } cases[] = {
        {"the tray file", tray},
        {"the tray file's folder", qrx::ToLinuxPath("C:\\JOV")},
        {"the library's folder", boxes},
        {"the library", library},
    };
    const auto layOut = [&] {
        std::filesystem::remove_all(boxes);
        WriteFile("C:\\JOV\\SOLVAT.INI", "[Install]\r\nPATH=C:\\BOXES\r\n");
        qrx::testing::MakeFolders("C:\\BOXES");
        std::filesystem::copy_file(qrx::ProgramFolderLinux() + "/boxstub/libfenrain.so", library);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(layOut());
        struct stat before;
        ASSERT_EQ(::stat(c.shared.c_str(), &before), 0);
        ASSERT_EQ(::chmod(c.shared.c_str(), (before.st_mode & 07777) | S_IWGRP), 0);
        ASSERT_EQ(::chown(c.shared.c_str(), ::geteuid(), 65534), 0);
        qrx::testing::MessageBoxRecorder answers;
        answers.Answer(qrx::IDOK);
        EXPECT_EQ(StoreInBox(3, "C:\\TEMP\\ZU_BOXIN.WQD"), 0);
        ASSERT_EQ(answers.Calls().size(), 2u);
        EXPECT_EQ(qrx::Cp932ToUtf8(answers.Calls()[1].text),
                  "C:\\JOV\\SOLVAT.INI に指定されたライブラリ C:\\BOXES\\libfenrain.so は読み込みません（" +
                      qrx::Cp932ToUtf8(qrx::ToWindowsPath(c.shared)) + " にグループの他のユーザも書き込めるため）。");
        EXPECT_EQ(answers.Calls()[1].caption, "NORVEL : QrxView");
        EXPECT_FALSE(std::filesystem::exists(loaded));
        EXPECT_EQ(BoxLog(), "");
        ASSERT_EQ(::chmod(c.shared.c_str(), before.st_mode & 07777), 0);
        ASSERT_EQ(::chown(c.shared.c_str(), before.st_uid, before.st_gid), 0);
    }
    // The user's own: loaded and handed the document, nothing said.
    ASSERT_NO_FATAL_FAILURE(layOut());
    qrx::testing::MessageBoxRecorder answers;
    answers.Answer(qrx::IDOK);
    EXPECT_EQ(StoreInBox(3, "C:\\TEMP\\ZU_BOXIN.WQD"), 0);
    EXPECT_EQ(answers.Calls().size(), 1u);
    EXPECT_EQ(ReadFile(qrx::ToWindowsPath(loaded)), "loaded\n");
    EXPECT_NE(BoxLog(), "");
    ::unsetenv("QRX_TEST_BOX_LOADED");
}

TEST_F(SiblingHandoffs, TrayProgramNamedWhereOthersMayChangeIsNotStarted) {
    SetProgramStarterForTest(nullptr);
    qrx::testing::MakeFolders("C:\\WINDOWS");
    // The program notes each start in the file the environment names.
    const auto marker = [&](int n) { return Root() + "/started" + std::to_string(n); };
    struct Case {
        const char* what;
        const char* settings;  // the file that names the folder
        const char* text;
        const char* shared;  // what another member may write to
    } cases[] = {
        {"the tray file", "C:\\JOV\\SOLVAT.INI", "[Install]\r\nPATH=C:\\TRAY\r\n", "C:\\JOV\\SOLVAT.INI"},
        {"the tray fallback file", "C:\\WINDOWS\\xxxSOLVAT.INI", "[Install]\r\nPATH=C:\\TRAY\r\n",
         "C:\\WINDOWS\\xxxSOLVAT.INI"},
        {"the unit file", "C:\\JOV\\RENDAK.INI", "[Install]\r\nSystemPath=C:\\TRAY\r\n", "C:\\JOV\\RENDAK.INI"},
        {"the program's folder", "C:\\JOV\\RENDAK.INI", "[Install]\r\nSystemPath=C:\\TRAY\r\n", "C:\\TRAY"},
        {"the program", "C:\\JOV\\SOLVAT.INI", "[Install]\r\nPATH=C:\\TRAY\r\n", "C:\\TRAY\\Solvat.exe"},
    };
    const auto layOut = [&](const char* settings, const char* text) {
        for (const char* f : {"C:\\JOV\\SOLVAT.INI", "C:\\WINDOWS\\xxxSOLVAT.INI", "C:\\JOV\\RENDAK.INI"})
            qrx::DeleteFileAt(f);
        WriteFile(settings, text);
        WriteFile("C:\\TRAY\\Solvat.exe", "#!/bin/sh\n: > \"$QRX_STUB_OUT\"\n");
        ASSERT_EQ(::chmod(qrx::ToLinuxPath("C:\\TRAY\\Solvat.exe").c_str(), 0755), 0);
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::setenv("QRX_STUB_OUT", marker(++n).c_str(), 1);
        ASSERT_NO_FATAL_FAILURE(layOut(c.settings, c.text));
        const std::string shared = qrx::ToLinuxPath(c.shared);
        struct stat before;
        ASSERT_EQ(::stat(shared.c_str(), &before), 0);
        ASSERT_EQ(::chmod(shared.c_str(), (before.st_mode & 07777) | S_IWGRP), 0);
        ASSERT_EQ(::chown(shared.c_str(), ::geteuid(), 65534), 0);
        qrx::testing::MessageBoxRecorder boxes;
        EXPECT_EQ(StartTrayProgram(3), -1);
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(qrx::Cp932ToUtf8(boxes.Calls()[0].text),
                  std::string(c.settings) + " に指定されたプログラム C:\\TRAY\\Solvat.exe は起動しません（" + c.shared +
                      " にグループの他のユーザも書き込めるため）。");
        EXPECT_EQ(boxes.Calls()[0].caption, "NORVEL : QrxView");
        ASSERT_EQ(::chmod(shared.c_str(), before.st_mode & 07777), 0);
        ASSERT_EQ(::chown(shared.c_str(), before.st_uid, before.st_gid), 0);
    }
    // The user's own: started, nothing said. Once it has run, none refused has.
    ::setenv("QRX_STUB_OUT", marker(0).c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(layOut("C:\\JOV\\RENDAK.INI", "[Install]\r\nSystemPath=C:\\TRAY\r\n"));
    qrx::testing::MessageBoxRecorder boxes;
    EXPECT_EQ(StartTrayProgram(3), 0);
    EXPECT_TRUE(boxes.Calls().empty());
    for (int i = 0; i < 1000 && !std::filesystem::exists(marker(0)); ++i) ::usleep(10000);
    EXPECT_TRUE(std::filesystem::exists(marker(0)));
    for (int i = 1; i <= n; ++i) EXPECT_FALSE(std::filesystem::exists(marker(i))) << i;
    ::unsetenv("QRX_STUB_OUT");
}

}  // namespace

namespace {

// The print of an attachment goes to the print system for the kinds it
// reads, never to a program of the file's kind.
TEST_F(SiblingHandoffs, AttachmentsArePrintedByThePrintSystemOnly) {
    // A spooler of our own that notes what it was given.
    const std::string bin = Root() + "/bin";
    const std::string spooled = Root() + "/lp.args";
    qrx::testing::MakeFolders(qrx::ToWindowsPath(bin) + "\\");
    // It reads only once told to (or after a minute), so the test can
    // change what stands at the file's name before.
    const std::string go = Root() + "/lp.go";
    WriteFile(qrx::ToWindowsPath(bin + "/lp"),
              "#!/bin/sh\ni=0\nwhile [ ! -e \"" + go + "\" ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n"
              "cat > \"" + spooled + ".bytes\"\nprintf '%s\\n' \"$@\" > \"" + spooled + ".tmp\"\nmv \"" + spooled +
                  ".tmp\" \"" + spooled + "\"\n");
    ASSERT_EQ(::chmod((bin + "/lp").c_str(), 0755), 0);
    const std::string oldPath = ::getenv("PATH") ? ::getenv("PATH") : "";
    ::setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    PackageState& p = Package();
    p.KDocAry.resize(4);
    p.KDocAry[1].attribute = 1;
    p.KDocAry[1].name = p.KDocAry[1].tempName = "plan.pdf";
    p.KDocAry[2].attribute = 1;
    p.KDocAry[2].name = p.KDocAry[2].tempName = "tool.sh";
    p.KDocAry[3].attribute = 0;
    p.KDocAry[3].name = "memo.txt";
    p.AttachmentOrder = {0, 2, 1, 3};
    WriteFile(TempPathOf("plan.pdf"), "%PDF-1.4\n");
    WriteFile(TempPathOf("tool.sh"), "#!/bin/sh\n");
    EXPECT_EQ(ShellPrintAttachment(0, 1), -1);  // a kind the print system does not read
    EXPECT_EQ(ShellPrintAttachment(0, 3), -1);  // no file of its own
    EXPECT_EQ(ShellPrintAttachment(0, 4), -1);
    EXPECT_EQ(ShellPrintAttachment(0, -1), -1);
    EXPECT_FALSE(qrx::FileExists(qrx::ToWindowsPath(spooled)));
    EXPECT_EQ(ShellPrintAttachment(0, 2), 0);
    // Another puts a file of theirs at the name before the spooler reads.
    WriteFile(TempPathOf("theirs.pdf"), "%PDF-1.4 theirs\n");
    ASSERT_EQ(::rename(qrx::ToLinuxPath(TempPathOf("theirs.pdf")).c_str(),
                       qrx::ToLinuxPath(TempPathOf("plan.pdf")).c_str()),
              0);
    WriteFile(qrx::ToWindowsPath(go), "");
    for (int i = 0; i < 3000 && !qrx::FileExists(qrx::ToWindowsPath(spooled)); ++i) ::usleep(20000);
    ::setenv("PATH", oldPath.c_str(), 1);
    // Given the file it was opened as, not a name to look up again.
    EXPECT_EQ(ReadFile(qrx::ToWindowsPath(spooled)), "-t\nplan.pdf\n");
    EXPECT_EQ(ReadFile(qrx::ToWindowsPath(spooled + ".bytes")), "%PDF-1.4\n");
}

}  // namespace
