// The application object: command line, registration, path helpers,
// default settings and the engine binding.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "host/app/engine_binding.h"
#include "host/app/host_state.h"
#include "host/app/host_utils.h"
#include "host/app/zerivo_app.h"
#include "host/tests/program_run.h"
#include "platform/cp932.h"
#include "platform/file_lock.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/winpath.h"
#include "platform/write_operation.h"
#include "testing/at_once.h"
#include "testing/docserver/doc_server.h"
#include "testing/killed_writer.h"
#include "testing/qrx_test.h"

namespace {

using qrx::RegRoot;
using qrx::SJ;

class HostAppTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        InitHostPaths();
        qrx::testing::MakeFolders("C:\\JOV");
        qrx::testing::MakeFolders(qrx::WindowsFolder());
        xdg_ = Root() + "/xdg";
        ::setenv("XDG_DATA_HOME", xdg_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("XDG_DATA_HOME");
        QrxTest::TearDown();
    }
    std::string xdg_;
};

TEST(HostCommandLineTest, SwitchesAsTheStartReadsThem) {
    struct Case {
        std::vector<std::string> args;
        bool reg, embedding, hide;
        const char* options;
        const char* print;
    } cases[] = {
        {{}, false, false, false, "", ""},
        {{"/RegServer"}, true, false, false, "RegServer\n", ""},
        {{"/regserver"}, false, false, false, "regserver\n", ""},
        {{"/REG"}, true, false, false, "REG\n", ""},
        {{"-b", "a.wqd"}, false, false, true, "b\n", ""},
        {{"-B"}, false, false, true, "B\n", ""},
        {{"/b"}, false, false, false, "b\n", ""},
        {{"-Ux", "a.wqd"}, false, false, false, "Ux\n", "U"},
        {{"/u"}, false, false, false, "u\n", "U"},
        {{"-Embedding"}, false, true, false, "Embedding\n", ""},
        {{"-", "/"}, false, false, false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(empty)" : c.args[0]);
        HostCommandLine cmd = ParseHostCommandLine(c.args);
        EXPECT_EQ(cmd.registerOnly, c.reg);
        EXPECT_EQ(cmd.embedding, c.embedding);
        EXPECT_EQ(cmd.hideSiblingButtons, c.hide);
        CollectCommandSwitches(c.args);
        EXPECT_EQ(HostOptionText, c.options);
        EXPECT_EQ(PrintOptionText, c.print);
    }
}

TEST(HostCommandLineTest, FileArgumentsInWindowsForm) {
    EXPECT_EQ(HostFileArgument("Z:\\tmp\\a.wqd"), "Z:\\tmp\\a.wqd");
    EXPECT_EQ(HostFileArgument("http://h/a.wqd"), "http://h/a.wqd");
    // Taken as Linux takes it: ".." goes up from the folder reached; after
    // a folder that is not there it is left out, so the open names that
    // folder as missing rather than find a file Linux would not.
    EXPECT_EQ(HostFileArgument("/tmp/../tmp/a.wqd"), "Z:\\tmp\\a.wqd");
    EXPECT_EQ(HostFileArgument("/no-such-folder-q/../a.wqd"), "Z:\\no-such-folder-q\\a.wqd");
    std::string rel = HostFileArgument("a.wqd");
    EXPECT_EQ(rel.substr(0, 3), "Z:\\");
    EXPECT_EQ(rel.substr(rel.size() - 6), "\\a.wqd");
}

TEST(HostCommandLineTest, FileAndPrintTo) {
    HostCommandLine open = ParseHostCommandLine({"-b", "Z:\\tmp\\a.wqd"});
    EXPECT_EQ(open.file, "Z:\\tmp\\a.wqd");
    EXPECT_FALSE(open.print);
    // The desktop hands a Linux path over: it is the file, not a switch.
    HostCommandLine linux = ParseHostCommandLine({"/tmp/x/a.wqd"});
    EXPECT_EQ(linux.file, "Z:\\tmp\\x\\a.wqd");
    HostCommandLine both = ParseHostCommandLine({"/p", "/tmp/a.wqd"});
    EXPECT_TRUE(both.print);
    EXPECT_EQ(both.file, "Z:\\tmp\\a.wqd");
    HostCommandLine pt = ParseHostCommandLine({"/pt", "C:\\a.wqd", "PDF", "drv", "port"});
    EXPECT_TRUE(pt.print);
    EXPECT_EQ(pt.file, "C:\\a.wqd");
    EXPECT_EQ(pt.printer, "PDF");
    EXPECT_EQ(pt.port, "port");
    // A PDF file for a printer: a Linux path takes its Windows form; a
    // Windows path and a printer's name stay.
    struct Case {
        const char* printer;
        const char* taken;
    } cases[] = {
        {"/tmp/out.pdf", "Z:\\tmp\\out.pdf"},
        {"/tmp/OUT.PDF", "Z:\\tmp\\OUT.PDF"},
        {"C:\\OUT\\a.pdf", "C:\\OUT\\a.pdf"},
        {"Office-2F", "Office-2F"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseHostCommandLine({"/pt", "/tmp/a.wqd", c.printer}).printer, c.taken) << c.printer;
}

TEST(HostUtilsTest, BackslashHelpersSeeDoubleByteCharacters) {
    const std::string hyo = SJ("表");  // 0x95 0x5C
    ASSERT_EQ(hyo.size(), 2u);
    ASSERT_EQ(hyo[1], '\\');
    EXPECT_EQ(AddTrailingBackslash("C:\\" + hyo), "C:\\" + hyo + "\\");
    EXPECT_EQ(AddTrailingBackslash("C:\\a\\"), "C:\\a\\");
    EXPECT_EQ(RemoveTrailingBackslash("C:\\" + hyo), "C:\\" + hyo);
    EXPECT_EQ(RemoveTrailingBackslash("C:\\a\\"), "C:\\a");
    char buf[8] = "C:\\ab";
    AddTrailingBackslashBuf(buf, sizeof buf);
    EXPECT_STREQ(buf, "C:\\ab\\");
    AddTrailingBackslashBuf(buf, 7);  // full: already ends with one
    char full[6] = "C:\\ab";
    AddTrailingBackslashBuf(full, sizeof full);  // no room for another byte
    EXPECT_STREQ(full, "C:\\ab");
    RemoveTrailingBackslashBuf(buf);
    EXPECT_STREQ(buf, "C:\\ab");
}

TEST(HostUtilsTest, DelimitedFields) {
    EXPECT_EQ(GetDelimitedField("key=value=x", 0, '='), "key");
    EXPECT_EQ(GetDelimitedField("key=value=x", 1, '='), "value");
    EXPECT_EQ(GetDelimitedField("key=value=x", 3, '='), "");
    EXPECT_EQ(GetDelimitedField("=v", 0, '='), "");
    const std::string field = SJ("表") + "=" + SJ("表");
    EXPECT_EQ(GetDelimitedField(field, 1, '='), SJ("表"));
    EXPECT_EQ(GetDelimitedField("a" + SJ("、") + "b", 1, ',', SJ("、")), "b");
    EXPECT_EQ(GetDelimitedField(std::string(300, 'x'), 0, '=').size(), 255u);
}

TEST_F(HostAppTest, MergeDefaultIniFillsOnlyEmptyKeys) {
    WriteFile(qrx::WindowsFolder() + "\\QRXWEB.INI", "[OPTION]\nOpeLog_Flag=1\nAutoSave=30\nUrl=a=b\n[Proxy]\nID=x\n");
    WriteFile(UserIniPath, "[OPTION]\nAutoSave=10\n");
    MergeDefaultIni(UserIniPath);
    EXPECT_EQ(qrx::GetProfileStr("OPTION", "AutoSave", "", UserIniPath), "10");
    EXPECT_EQ(qrx::GetProfileStr("OPTION", "OpeLog_Flag", "", UserIniPath), "1");
    EXPECT_EQ(qrx::GetProfileStr("OPTION", "Url", "", UserIniPath), "a");  // cut at a second "="
    EXPECT_EQ(qrx::GetProfileStr("Proxy", "ID", "", UserIniPath), "x");
}

// Defaults the root's group may change (the Windows folder open to it) are
// not copied into settings of the user's alone, where the log file and the
// programs they name would count as the user's own choice; the next
// operation says so. Into settings the group may change anyway, or from
// defaults of the user's alone, they are copied as before.
TEST_F(HostAppTest, DefaultsTheGroupMayChangeGoNotIntoTheUsersOwnSettings) {
    const std::string windows = qrx::ToLinuxPath(qrx::WindowsFolder()), jov = qrx::ToLinuxPath("C:\\JOV");
    struct Case {
        const char* what;
        mode_t windowsMode, jovMode;
        bool merged;
    } cases[] = {
        {"the group's defaults, the user's own settings", 02775, 0755, false},
        {"the group's defaults, settings the group may change", 02775, 02775, true},
        {"the user's own defaults", 0755, 0755, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qrx::StartRunForTest();
        WriteFile(qrx::WindowsFolder() + "\\QRXWEB.INI", "[OPTION]\r\nDBG_LogFile=Z:\\home\\u\\notes.txt\r\n");
        WriteFile(UserIniPath, "[Inst]\r\nVer=1\r\n");
        for (const auto& [folder, mode] : {std::pair{windows, c.windowsMode}, std::pair{jov, c.jovMode}}) {
            ASSERT_EQ(::chown(folder.c_str(), ::geteuid(), 65534), 0);
            ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
        }
        qrx::testing::MessageBoxRecorder boxes;
        {
            qrx::WriteOperation op(0, "qrxweb");
            MergeDefaultIni(UserIniPath);
        }
        EXPECT_EQ(qrx::GetProfileStr("OPTION", "DBG_LogFile", "", UserIniPath),
                  c.merged ? "Z:\\home\\u\\notes.txt" : "");
        if (c.merged) {
            EXPECT_TRUE(boxes.Calls().empty());
        } else {
            ASSERT_EQ(boxes.Calls().size(), 1u);
            EXPECT_EQ(qrx::Cp932ToUtf8(boxes.Calls()[0].text),
                      "C:\\WINDOWS\\QRXWEB.INI の既定の設定を C:\\JOV\\QRXWEB.INI に写しませんでした（C:\\WINDOWS "
                      "にグループの他のユーザも書き込めるため）。");
        }
        for (const std::string& folder : {windows, jov}) ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    }
}

// The default settings merged while other programs write settings of
// their own into the same file: each key is tested and written under one
// hold, so no value another program was told was written goes back to the
// default.
TEST_F(HostAppTest, MergeDefaultIniNeverUndoesAnotherProgramsWrite) {
    constexpr int kKeys = 300;
    std::string defaults = "[Option]\r\n";
    for (int k = 0; k < kKeys; ++k) defaults += "K" + std::to_string(k) + "=default\r\n";
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        WriteFile(qrx::WindowsFolder() + "\\QRXWEB.INI", defaults);
        WriteFile(UserIniPath, "[Base]\r\nKept=1\r\n");
        // Process 0 merges; processes 1 and 2 each write every other key once.
        qrx::testing::AtOnce run;
        run.processes = 3;
        run.each = kKeys / 2;
        run.write = [&](int p, int i) {
            if (p == 0) {
                if (i == 0) MergeDefaultIni(UserIniPath);
                return true;
            }
            const std::string key = "K" + std::to_string(2 * i + p - 1);
            return qrx::WriteProfileString("Option", key.c_str(), "mine", UserIniPath);
        };
        const qrx::testing::AtOnceOutcome got = qrx::testing::RunAtOnce(run);
        EXPECT_EQ(got.refused, std::vector<int>(3, 0));
        int mine = 0;
        for (int k = 0; k < kKeys; ++k)
            mine += qrx::GetProfileStr("Option", ("K" + std::to_string(k)).c_str(), "", UserIniPath) == "mine";
        EXPECT_EQ(mine, kKeys);
        EXPECT_EQ(qrx::GetProfileInt("Base", "Kept", 0, UserIniPath), 1);
    }
}

// The type's flags set by the registration while another program writes
// them too (its own count in their second byte, rising): the registration
// reads, tests and writes the flags under one hold of the store, so it
// never writes back a count older than one already written, and the count
// seen never goes down.
TEST_F(HostAppTest, EditFlagsAreNeverWrittenBackFromAnOlderRead) {
    constexpr int kWrites = 150;
    auto count = [] {
        const auto f = qrx::RegGetValue(RegRoot::ClassesRoot, "QrXWeb.Document", "EditFlags");
        return f && f->data.size() == 4 ? int(uint8_t(f->data[1])) : -1;
    };
    ASSERT_TRUE(qrx::RegSetValue(RegRoot::ClassesRoot, "QrXWeb.Document", "EditFlags",
                                 {qrx::RegType::Binary, std::string(4, '\0')}));
    int highest = 0;
    qrx::testing::AtOnce run;
    run.processes = 2;
    run.each = kWrites;
    run.write = [&](int p, int i) {
        if (p == 0) {
            RegisterDocumentType();
            return true;
        }
        // The flag the registration sets is cleared, so it has work each time.
        const std::string flags = std::string(1, '\0') + char(i + 1) + std::string(2, '\0');
        return qrx::RegSetValue(RegRoot::ClassesRoot, "QrXWeb.Document", "EditFlags", {qrx::RegType::Binary, flags});
    };
    run.read = [&] {
        const int now = count();
        if (now < highest) return false;
        highest = now;
        return true;
    };
    const qrx::testing::AtOnceOutcome got = qrx::testing::RunAtOnce(run);
    EXPECT_EQ(got.refused, std::vector<int>(2, 0));
    EXPECT_TRUE(got.readsRight) << "a count went down after " << got.reads << " reads";
    EXPECT_EQ(count(), kWrites);
}

// "qrxweb /reg" while another program keeps the settings file: the
// registration waits for it once, writes the registry, and says once that
// the settings file was not written (never that the registration is done).
TEST_F(HostAppTest, ARegistrationWaitsOnceForAKeptSettingsFile) {
    qrx::SetRewriteLockWaitForTest(300);
    std::string defaults = "[Option]\r\n";
    for (int k = 0; k < 20; ++k) defaults += "K" + std::to_string(k) + "=default\r\n";
    WriteFile(qrx::WindowsFolder() + "\\QRXWEB.INI", defaults);
    WriteFile(UserIniPath, "[Option]\r\nAutoSave=30\r\n");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"/reg"}, std::vector<std::string>{}}) {
        SCOPED_TRACE(args.empty() ? "(empty)" : args[0]);
        qrx::StartRunForTest();  // a start of its own
        qrx::RegDeleteTree(RegRoot::ClassesRoot, ".wqd");
        qrx::testing::LockKeptElsewhere kept(UserIniPath);
        ASSERT_TRUE(kept.Kept());
        qrx::testing::MessageBoxRecorder boxes;
        const int waitsBefore = qrx::RewriteLockWaitsRunOut();
        CZerivoApp app;
        EXPECT_FALSE(app.InitInstance(args, {}));
        EXPECT_EQ(qrx::RewriteLockWaitsRunOut() - waitsBefore, 1);
        ASSERT_EQ(boxes.Calls().size(), 1u);
        // Named with its cause: another program keeps it.
        EXPECT_EQ(boxes.Calls()[0].text,
                  SJ("設定ファイルに書き込めませんでした。\n") + UserIniPath + SJ("（他のプログラムが使用中です）"));
        EXPECT_EQ(qrx::RegGetValue(RegRoot::ClassesRoot, ".wqd", "")->data, "QrXWeb.Document");
        EXPECT_EQ(ReadFile(UserIniPath), "[Option]\r\nAutoSave=30\r\n");
        app.ExitInstance();
    }
}

// Whole runs of the programs while another program keeps the settings
// file all along: the start, the opening and the end each write it, yet the
// run waits for it once and says once that it was not written; the print is
// made and the end goes on all the same.
TEST_F(HostAppTest, ARunWaitsOnceForAKeptSettingsFileAndSaysItOnce) {
    WriteFile(UserIniPath, "[Option]\r\nAutoSave=30\r\n");
    qrx::testing::DocServer server(std::string(QRX_SOURCE_ROOT) + "/samples");
    ASSERT_TRUE(server.Start());
    server.SetNextPage(server.NextPageUrl());
    const std::string pdf = Root() + "/kept.pdf";
    struct Case {
        const char* what;
        const char* program;
        std::string args;
        const char* done;  // what the run prints at its end
    } cases[] = {
        {"a print to a PDF file", "qrxweb",
         "/pt '" + std::string(QRX_SOURCE_ROOT) + "/samples/sample3.wqd' '" + pdf + "'", ""},
        {"an end without saving", "hostroad", "--end '" + server.DocumentUrl("sample3.wqd") + "'",
         "end without saving: done"},
    };
    qrx::testing::LockKeptElsewhere kept(UserIniPath);
    ASSERT_TRUE(kept.Kept());
    const std::string said = "設定ファイルに書き込めませんでした。";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const hosttest::ProgramRun run = hosttest::RunBuiltProgram(c.program, Root(), c.args);
        EXPECT_EQ(run.rc, 0) << run.out;
        size_t times = 0;
        for (size_t at = run.out.find(said); at != std::string::npos; at = run.out.find(said, at + 1)) ++times;
        EXPECT_EQ(times, 1u) << run.out;
        EXPECT_NE(run.out.find(c.done), std::string::npos) << run.out;
    }
    std::ifstream in(pdf, std::ios::binary);
    std::string head(5, '\0');
    in.read(head.data(), 5);
    EXPECT_EQ(head, "%PDF-");
    EXPECT_EQ(ReadFile(UserIniPath), "[Option]\r\nAutoSave=30\r\n");
    server.Stop();
}

// Writers of the settings file and of the registry store killed in the
// middle of their rewrites leave their work files beside them; "qrxweb
// /reg" takes them as it starts, with no document ever opened, and the
// files hold what they held.
TEST_F(HostAppTest, ARegistrationTakesTheWorkFilesOfKilledWriters) {
    WriteFile(UserIniPath, "[Option]\r\nAutoSave=30\r\n");
    const std::string settings = qrx::testing::KillAWriterInItsWorkFile(
        [] { qrx::WriteProfileString("Option", "AutoSave", "60", UserIniPath); });
    const std::string store = qrx::testing::KillAWriterInItsWorkFile([] {
        qrx::RegSetValue(RegRoot::CurrentUser, "Software\\Killed", "V", {qrx::RegType::String, "x"});
    });
    for (const std::string& left : {settings, store}) {
        ASSERT_FALSE(left.empty()) << "a writer never wrote into its work file";
        ASSERT_TRUE(std::filesystem::exists(left)) << left;
    }
    qrx::testing::MessageBoxRecorder boxes;
    CZerivoApp app;
    EXPECT_FALSE(app.InitInstance({"/reg"}, {}));
    app.ExitInstance();
    for (const std::string& left : {settings, store}) EXPECT_FALSE(std::filesystem::exists(left)) << left;
    EXPECT_EQ(qrx::GetProfileStr("Option", "AutoSave", "", UserIniPath), "30");
    EXPECT_FALSE(qrx::RegGetValue(RegRoot::CurrentUser, "Software\\Killed", "V"));
}

TEST_F(HostAppTest, RegistrationRepairAndRewrite) {
    // Nothing registered yet.
    EXPECT_TRUE(CheckRegistration({}, false));
    RunRegistration();
    EXPECT_FALSE(CheckRegistration({}, false));
    EXPECT_EQ(qrx::RegGetValue(RegRoot::ClassesRoot, ".wqd", "Content Type")->data, "application/x-wqd");
    EXPECT_EQ(qrx::RegGetValue(RegRoot::ClassesRoot, "QrXWeb.Document", "EditFlags")->data, std::string("\0\0\1\0", 4));

    // Another program took ".wqd": its tree goes and the registration is due.
    qrx::RegSetValue(RegRoot::ClassesRoot, ".wqd", "", {qrx::RegType::String, "Other.Document"});
    qrx::RegCreateKey(RegRoot::ClassesRoot, ".wqd\\OpenWithList");
    EXPECT_TRUE(CheckRegistration({}, false));
    EXPECT_FALSE(qrx::RegKeyExists(RegRoot::ClassesRoot, ".wqd"));

    // The former registration is removed.
    RunRegistration();
    qrx::RegCreateKey(RegRoot::ClassesRoot, "QRXVIEW.Application.1");
    qrx::RegCreateKey(RegRoot::ClassesRoot, "QRXVIEW.Document.1");
    EXPECT_TRUE(CheckRegistration({}, false));
    EXPECT_FALSE(qrx::RegKeyExists(RegRoot::ClassesRoot, "QRXVIEW.Application.1"));
    EXPECT_FALSE(qrx::RegKeyExists(RegRoot::ClassesRoot, "QRXVIEW.Document.1"));

    // "/RegServer" also drops the shell's application entries.
    qrx::RegCreateKey(RegRoot::ClassesRoot, "Applications\\qrxview.exe\\shell");
    CheckRegistration({}, true);
    EXPECT_FALSE(qrx::RegKeyExists(RegRoot::ClassesRoot, "Applications\\qrxview.exe"));
}

// The type's key is "application/x-wqd" whole; a store written when '/'
// still parted key names holds it as "application" with "x-wqd" under it,
// and the registration takes that pair away (a key of another type under
// "application" stays).
TEST_F(HostAppTest, TheMimeTypeIsOneKeyAndTheOldSplitOneGoes) {
    const std::string types = "MIME\\Database\\Content Type\\";
    struct Case {
        const char* what;
        bool otherType;  // "application\\pdf" beside the old pair
    } cases[] = {{"the old pair alone", false}, {"beside another type", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qrx::RegDeleteTree(RegRoot::ClassesRoot, "MIME");
        qrx::RegSetValue(RegRoot::ClassesRoot, types + "application\\x-wqd", "Extension",
                         {qrx::RegType::String, ".wqd"});
        if (c.otherType) qrx::RegCreateKey(RegRoot::ClassesRoot, types + "application\\pdf");
        RunRegistration();
        EXPECT_EQ(qrx::RegGetValue(RegRoot::ClassesRoot, types + "application/x-wqd", "Extension")->data, ".wqd");
        EXPECT_FALSE(qrx::RegKeyExists(RegRoot::ClassesRoot, types + "application\\x-wqd"));
        EXPECT_EQ(qrx::RegKeyExists(RegRoot::ClassesRoot, types + "application"), c.otherType);
    }
}

TEST_F(HostAppTest, EditFlagsKeepTheirLength) {
    const std::string eight("\x01\x00\x00\x00\x05\x06\x07\x08", 8);
    qrx::RegSetValue(RegRoot::ClassesRoot, "QrXWeb.Document", "EditFlags", {qrx::RegType::Binary, eight});
    RegisterDocumentType();
    std::string now = qrx::RegGetValue(RegRoot::ClassesRoot, "QrXWeb.Document", "EditFlags")->data;
    ASSERT_EQ(now.size(), 8u);
    EXPECT_EQ(now[2], '\x01');
    EXPECT_EQ(now.substr(3), eight.substr(3));
}

TEST_F(HostAppTest, DesktopHandoverNamesTheProgramForWqdFiles) {
    EXPECT_FALSE(DesktopHandoverCurrent());
    ASSERT_TRUE(RegisterDesktopHandover());
    EXPECT_TRUE(DesktopHandoverCurrent());
    std::ifstream mime(xdg_ + "/mime/packages/qrxweb-wqd.xml");
    std::stringstream m;
    m << mime.rdbuf();
    EXPECT_NE(m.str().find("type=\"application/x-wqd\""), std::string::npos);
    EXPECT_NE(m.str().find("pattern=\"*.wqd\""), std::string::npos);
    std::ifstream desk(xdg_ + "/applications/qrxweb.desktop");
    std::stringstream d;
    d << desk.rdbuf();
    EXPECT_NE(d.str().find("MimeType=application/x-wqd;"), std::string::npos);
    EXPECT_NE(d.str().find("/qrxweb\" %f"), std::string::npos);
}

// Programs registering at once write the desktop's entry and type each
// under the file's lock through a work file of their own: every write goes
// through, and only the two files are left.
TEST_F(HostAppTest, TheDesktopHandoverWrittenByProgramsAtOnce) {
    qrx::testing::AtOnce run;
    run.processes = 3;
    run.each = 8;
    run.write = [](int, int) { return RegisterDesktopHandover(); };
    const qrx::testing::AtOnceOutcome got = qrx::testing::RunAtOnce(run);
    EXPECT_EQ(got.refused, std::vector<int>(3, 0));
    EXPECT_TRUE(DesktopHandoverCurrent());
    for (const char* folder : {"/applications", "/mime/packages"}) {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(xdg_ + folder))
            names.push_back(e.path().filename().string());
        EXPECT_EQ(names.size(), 1u) << folder << ": " << (names.empty() ? "" : names.back());
    }
}

TEST_F(HostAppTest, InstallInfoNamesVersionAndFolder) {
    WriteInstallInfo();
    EXPECT_EQ(qrx::GetProfileStr("Inst", "Ver", "", UserIniPath), GetFileVersionText());
    std::string dir = qrx::GetProfileStr("Inst", "Dir", "", UserIniPath, 1024);
    EXPECT_FALSE(dir.empty());
    EXPECT_NE(dir.back(), '\\');
}

TEST_F(HostAppTest, BindsTheBuiltEngine) {
    qrx::testing::MessageBoxRecorder boxes;
    HostCallbackSet none;
    ASSERT_TRUE(LoadEngine(std::string(), none));
    EXPECT_NE(Qelto().MakeFile, nullptr);
    EXPECT_NE(Qelto().SetAdrCallInet, nullptr);
    EXPECT_NE(Qelto().SaveFile, nullptr);
    UnloadEngine();
    EXPECT_EQ(Qelto().Start, nullptr);
    EXPECT_TRUE(boxes.Calls().empty());
}

TEST_F(HostAppTest, MissingEngineIsReported) {
    qrx::testing::MessageBoxRecorder boxes;
    std::filesystem::create_directories(Root() + "/noengine");
    EXPECT_FALSE(LoadEngine(qrx::ToWindowsPath(Root() + "/noengine") + "\\", {}));
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, SJ("[QRXWIN.DLL] がロード出来ません。"));
    EXPECT_EQ(boxes.Calls()[0].caption, "qrxweb");
    UnloadEngine();
}

}  // namespace

namespace {

TEST_F(HostAppTest, EngineLackingAnEntryPointIsNotStarted) {
    // Held open here too, so its counters outlive the host's unload.
    void* stub = ::dlopen(QRX_STUB_ENGINE_DIR "/libqrxwin.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(stub, nullptr);
    int* counters = reinterpret_cast<int* (*)()>(::dlsym(stub, "StubCounters"))();
    qrx::testing::MessageBoxRecorder boxes;
    EXPECT_FALSE(LoadEngine(qrx::ToWindowsPath(QRX_STUB_ENGINE_DIR) + "\\", {}));
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, SJ("[QRXWIN.DLL] が正しくロード出来ませんでした。"));
    EXPECT_EQ(counters[0], 0);
    EXPECT_EQ(Qelto().SaveFile, nullptr);
    UnloadEngine();  // the exit still ends the engine it found
    EXPECT_EQ(counters[1], 1);
    ::dlclose(stub);
}

}  // namespace

namespace {

TEST_F(HostAppTest, StartOrderByCommandLine) {
    struct Case {
        std::vector<std::string> args;
        bool goesOn;       // a document is opened
        bool doneMessage;  // "プログラムの登録が完了しました。"
        bool siblingShown;
    } cases[] = {
        {{}, false, true, true},
        {{"/RegServer"}, false, false, true},
        {{"/reg"}, false, false, true},
        {{"Z:\\tmp\\a.wqd"}, true, false, true},
        {{"-B", "Z:\\tmp\\a.wqd"}, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(empty)" : c.args[0]);
        qrx::RegDeleteTree(RegRoot::ClassesRoot, ".wqd");
        SiblingButtonsShown = true;
        qrx::testing::MessageBoxRecorder boxes;
        CZerivoApp app;
        EXPECT_EQ(app.InitInstance(c.args, {}), c.goesOn);
        EXPECT_EQ(app.WantsDocument(), c.goesOn);
        EXPECT_EQ(SiblingButtonsShown, c.siblingShown);
        // Every start repairs a missing registration.
        EXPECT_EQ(qrx::RegGetValue(RegRoot::ClassesRoot, ".wqd", "")->data, "QrXWeb.Document");
        ASSERT_EQ(boxes.Calls().size(), c.doneMessage ? 1u : 0u);
        if (c.doneMessage) {
            EXPECT_EQ(boxes.Calls()[0].text, SJ("プログラムの登録が完了しました。"));
        }
        EXPECT_EQ(qrx::GetProfileStr("Inst", "Ver", "", UserIniPath), GetFileVersionText());
        app.ExitInstance();
        EXPECT_EQ(Qelto().Start, nullptr);
    }
}

// One process serves one document: of several named, the first is opened
// and the program says on standard error which it leaves; --help says so.
TEST(HostCommandLineTest, OnlyTheFirstDocumentIsTakenAndTheOthersAreKept) {
    struct Case {
        std::vector<std::string> args;
        const char* file;
        std::vector<std::string> notOpened;
    } cases[] = {
        {{"a.wqd"}, "a.wqd", {}},
        {{"a.wqd", "b.wqd"}, "a.wqd", {"b.wqd"}},
        {{"-b", "a.wqd", "/U", "b.wqd", "c.wqd"}, "a.wqd", {"b.wqd", "c.wqd"}},
        {{"/pt", "a.wqd", "PDF", "drv", "port", "b.wqd"}, "a.wqd", {"b.wqd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const HostCommandLine cmd = ParseHostCommandLine(c.args);
        EXPECT_EQ(cmd.fileAsGiven, c.file);
        EXPECT_EQ(cmd.notOpened, c.notOpened);
        EXPECT_EQ(NotOpenedNote(cmd).empty(), c.notOpened.empty());
    }
}

TEST_F(HostAppTest, TheProgramOpensTheFirstOfSeveralDocumentsAndSaysSo) {
    std::ofstream(Root() + "/bad.wqd") << "not a package at all";
    const std::string sample = "'" + std::string(QRX_SOURCE_ROOT) + "/samples/sample3.wqd'";
    const std::string oneAtATime = "書類は一度に一つだけ開きます。";
    struct Case {
        const char* what;
        std::string args;
        std::string note;   // on standard error; empty: none
        std::string first;  // what the first document's open says
    } cases[] = {
        {"a missing first file", "none.wqd b.wqd", oneAtATime + "none.wqd を開き、b.wqd は開きません。",
         "書類ファイルを開けません。\n\nnone.wqd（ファイルがありません）\n"},
        {"a damaged first file", "bad.wqd " + sample + " c.wqd",
         oneAtATime + "bad.wqd を開き、" + std::string(QRX_SOURCE_ROOT) + "/samples/sample3.wqd c.wqd は開きません。",
         "指定ファイルは形式が異常です\n\nbad.wqd（内容が壊れています：書類パッケージの形式ではありません）\n"},
        {"one document", "none.wqd", "", "書類ファイルを開けません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const hosttest::ProgramRun run = hosttest::RunBuiltProgram("qrxweb", Root(), c.args, 60, Root());
        // The first document is the one tried, and it cannot be opened.
        EXPECT_EQ(run.rc, 1) << run.out;
        if (c.note.empty()) {
            EXPECT_EQ(run.out.find(oneAtATime), std::string::npos) << run.out;
        } else {
            EXPECT_NE(run.out.find("qrxweb: " + c.note + "\n"), std::string::npos) << run.out;
        }
        EXPECT_NE(run.out.find(c.first), std::string::npos) << run.out;
    }

    const hosttest::ProgramRun help = hosttest::RunBuiltProgram("qrxweb", Root(), "--help");
    EXPECT_EQ(help.rc, 0);
    EXPECT_NE(help.out.find(oneAtATime + "二つ以上を指定したときは最初の書類を開き"), std::string::npos) << help.out;
}

}  // namespace
