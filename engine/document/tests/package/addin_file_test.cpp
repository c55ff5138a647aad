// Add-in hand-off files: recognition, the settings look-up, the copy, and
// what is started (recorded, and once for real with a stub program).
#include "engine/document/package/addin_file.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "engine/common/env/sysenv.h"
#include "engine/common/env/workdir.h"
#include "engine/document/package/program_start.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/winpath.h"
#include "testing/qrx_test.h"

namespace {

// One start as the recording starter saw it. Program and arguments stay apart, so a test can tell
// one argument with a space in it from two arguments.
struct Started {
    std::string program;
    std::vector<std::string> args;
};

// Puts a recorder in place of the real program start, so that most tests check what would have
// been started without running it. A test that wants the real start takes the recorder out itself.
class AddinTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        ResetSysEnvForTest();
        // The settings files that Configure writes lie in these two folders.
        qrx::testing::MakeFolders("C:\\JOV");
        qrx::testing::MakeFolders("C:\\WINDOWS");
        // The starter holds a pointer to this fixture, so TearDown has to take it out again.
        // startWorks_ is read at each call, which lets a test switch to failing starts after
        // SetUp.
        SetProgramStarterForTest([this](const std::string& p, const std::vector<std::string>& a) {
            started_.push_back({p, a});
            return startWorks_;
        });
    }
    void TearDown() override {
        SetProgramStarterForTest(nullptr);
        RemoveSessionTempFolder();
        QrxTest::TearDown();
    }
    // Writes one entry of the Addin section: the key is the name from the file's mark, the value
    // is the command line. An ASSERT in here only leaves this helper, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    void Configure(const char* file, const std::string& name, const char* command) {
        ASSERT_TRUE(qrx::WriteProfileString("Addin", name.c_str(), command, file));
    }

    std::vector<Started> started_;
    bool startWorks_ = true;
};

TEST_F(AddinTest, RecognisesHandOffFiles) {
    // The two names lie on either side of the length limit. Both are configured like ADD, so a 0
    // for the longer one comes from the recognition and not from a missing setting.
    const std::string n126(126, 'n'), n127(127, 'n');
    for (const std::string& n : {n126, n127, std::string("ADD")})
        ASSERT_NO_FATAL_FAILURE(Configure("C:\\JOV\\QRXWEB.INI", n, "C:\\BIN\\tool"));
    // Result 1 means the file was taken as a hand-off, 0 that it was not. The mark has to be
    // "<WQD:", a name of 1 to 126 bytes and ">"; what follows does not matter. So
    // "<WQD:ADD>\r\nanything" gives the name ADD and 1, while "<WQD>ADD>" has no colon and gives
    // 0.
    struct Case {
        const char* what;
        std::string bytes;
        int result;
    } cases[] = {
        {"tagged text file", "<WQD>ADD>", 0},
        {"empty name", "<WQD:>rest", 0},
        {"name of 126 bytes", "<WQD:" + n126 + ">payload", 1},
        {"name of 127 bytes", "<WQD:" + n127 + ">", 0},
        {"no closing mark", "<WQD:ADD", 0},
        {"shorter than the mark", "<WQ", 0},
        {"mark in lower case", "<wqd:ADD>", 0},
        {"plain hand-off", "<WQD:ADD>\r\nanything", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        started_.clear();
        WriteFile("C:\\IN\\doc.wqd", c.bytes);
        EXPECT_EQ(RunAddinForFile("C:\\IN\\doc.wqd"), c.result);
        // The result doubles as the number of starts, because each name recognised here has a
        // command and the recorder reports success.
        EXPECT_EQ(started_.size(), size_t(c.result));
    }
    EXPECT_EQ(RunAddinForFile("C:\\IN\\missing.wqd"), 0);
}

// The first settings file that knows the name wins: ViewerIniPath(), then kViewerIniFallback, then
// kViewerIniThird. Each row takes away one more source, from the front, until none is left.
TEST_F(AddinTest, SettingsLookUpOrder) {
    struct Case {
        const char* viewer;
        const char* fallback;
        const char* third;
        const char* program;  // nullptr: not supported
    } cases[] = {
        {"C:\\V\\v", "C:\\F\\f", "C:\\T\\t", "C:\\V\\v"},
        {nullptr, "C:\\F\\f", "C:\\T\\t", "C:\\F\\f"},
        {nullptr, nullptr, "C:\\T\\t", "C:\\T\\t"},
        {nullptr, nullptr, nullptr, nullptr},
    };
    WriteFile("C:\\IN\\doc.wqd", "<WQD:ADD>");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program ? c.program : "none");
        // An entry left over from the row before would be found ahead of the ones this row is
        // about.
        for (const char* f : {"C:\\JOV\\QRXWEB.INI", "C:\\WINDOWS\\xxxQRXWEB.INI", "C:\\WINDOWS\\QRXVIEW.INI"})
            qrx::DeleteFileAt(f);
        if (c.viewer) {
            ASSERT_NO_FATAL_FAILURE(Configure(ViewerIniPath(), "ADD", c.viewer));
        }
        if (c.fallback) {
            ASSERT_NO_FATAL_FAILURE(Configure(kViewerIniFallback, "ADD", c.fallback));
        }
        if (c.third) {
            ASSERT_NO_FATAL_FAILURE(Configure(kViewerIniThird, "ADD", c.third));
        }
        started_.clear();
        // The last row expects no copy at all, so the one made by the row before has to go first.
        qrx::DeleteFileAt(AddinCopyPath());
        qrx::testing::MessageBoxRecorder boxes;
        // The result is 1 even when no program is configured: the file was recognised and the user
        // got a message, so it counts as dealt with.
        EXPECT_EQ(RunAddinForFile("C:\\IN\\doc.wqd"), 1);
        if (c.program) {
            ASSERT_EQ(started_.size(), 1u);
            EXPECT_EQ(started_[0].program, c.program);
            EXPECT_TRUE(boxes.Calls().empty());
            EXPECT_EQ(ReadFile(AddinCopyPath()), "<WQD:ADD>");
        } else {
            EXPECT_TRUE(started_.empty());
            ASSERT_EQ(boxes.Calls().size(), 1u);
            EXPECT_EQ(boxes.Calls()[0].text, qrx::SJ("指定のAddinコマンドはサポートされていません"));
            EXPECT_EQ(boxes.Calls()[0].caption, "QRXVIEW");
            EXPECT_FALSE(qrx::FileExists(AddinCopyPath()));  // no copy without a program
        }
    }
}

// The file name has a space, quotes and the characters a shell would split at or expand. It must
// still arrive as a single, unchanged argument.
TEST_F(AddinTest, FileGoesToTheProgramAsOneArgument) {
    const std::string path = "C:\\IN BOX\\a b;$(touch x)&'q'.wqd";
    WriteFile(path, "<WQD:ADD>");
    ASSERT_NO_FATAL_FAILURE(
        Configure("C:\\JOV\\QRXWEB.INI", "ADD", "\"C:\\ADD INS\\tool.exe\" /x \"two words\" C:\\DATA\\"));
    EXPECT_EQ(RunAddinForFile(path.c_str()), 1);
    ASSERT_EQ(started_.size(), 1u);
    EXPECT_EQ(started_[0].program, "C:\\ADD INS\\tool.exe");
    // The document, not the copy, in the form a Linux program opens.
    EXPECT_EQ(started_[0].args, (std::vector<std::string>{"/x", "two words", "C:\\DATA\\", qrx::ToLinuxPath(path)}));
}

TEST_F(AddinTest, CopyGoesToTheWorkingFolder) {
    WriteFile("C:\\IN\\doc.wqd", "<WQD:ADD>one");
    ASSERT_NO_FATAL_FAILURE(Configure("C:\\JOV\\QRXWEB.INI", "ADD", "C:\\BIN\\tool"));
    // Without a working folder the copy has a name of this process's own,
    // made once, which nobody could foresee.
    const std::string own = AddinCopyPath();
    // Only the beginning of the name is fixed: temporary folder, "ZUADDIN.", process number and a
    // dot. What follows is left open.
    EXPECT_EQ(own.rfind(qrx::TempFolder() + "ZUADDIN." + std::to_string(::getpid()) + ".", 0), 0u) << own;
    // Asking for the path has already created the file, before anything was copied.
    EXPECT_TRUE(qrx::FileExists(own));
    EXPECT_EQ(AddinCopyPath(), own);
    // Once there is a session folder, AddinCopyPath() no longer gives the name made above but a
    // fixed one inside that folder.
    CreateSessionTempFolder();
    ASSERT_STRNE(GetSessionTempFolder(), "");
    EXPECT_EQ(AddinCopyPath(), std::string(GetSessionTempFolder()) + "\\ZUADDIN.tmp");
    // A copy from an earlier hand-off is replaced whole, not added to.
    WriteFile(AddinCopyPath(), "older copy");
    EXPECT_EQ(RunAddinForFile("C:\\IN\\doc.wqd"), 1);
    EXPECT_EQ(ReadFile(AddinCopyPath()), "<WQD:ADD>one");
    EXPECT_FALSE(qrx::FileExists(qrx::TempFolder() + "ZUADDIN.tmp"));
}

TEST_F(AddinTest, FailedStartIsReported) {
    WriteFile("C:\\IN\\doc.wqd", "<WQD:ADD>");
    ASSERT_NO_FATAL_FAILURE(Configure("C:\\JOV\\QRXWEB.INI", "ADD", "C:\\BIN\\tool"));
    // The recorder still notes the start but reports that it failed. The result stays 1, since the
    // file was a hand-off all the same.
    startWorks_ = false;
    qrx::testing::MessageBoxRecorder boxes;
    EXPECT_EQ(RunAddinForFile("C:\\IN\\doc.wqd"), 1);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, qrx::SJ("Addinプログラムが異常です"));
    EXPECT_EQ(boxes.Calls()[0].caption, "QRXVIEW");
    EXPECT_EQ(boxes.Calls()[0].owner, 0u);
}

TEST_F(AddinTest, RealStartPassesTheArgumentsUntouched) {
    // Without a starter set for tests the program is really run.
    SetProgramStarterForTest(nullptr);
    const std::string out = Root() + "/args.txt";
    ::setenv("QRX_STUB_OUT", out.c_str(), 1);
    // The stub prints one argument per line into a .tmp file and renames it at the end. The final
    // name therefore appears only with the full contents, and the wait below can go by its
    // existence.
    WriteFile("C:\\ADDIN\\stub",
              "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$QRX_STUB_OUT.tmp\"\n"
              "mv \"$QRX_STUB_OUT.tmp\" \"$QRX_STUB_OUT\"\n");
    // The script needs the execute bit to be started; owner_all also takes every right from group
    // and others.
    std::filesystem::permissions(qrx::ToLinuxPath("C:\\ADDIN\\stub"), std::filesystem::perms::owner_all);
    const std::string path = "C:\\IN\\a b;$(echo hi)`id`.wqd";
    WriteFile(path, "<WQD:ADD>");
    ASSERT_NO_FATAL_FAILURE(Configure("C:\\JOV\\QRXWEB.INI", "ADD", "C:\\ADDIN\\stub -v"));
    qrx::testing::MessageBoxRecorder boxes;
    EXPECT_EQ(RunAddinForFile(path.c_str()), 1);
    EXPECT_TRUE(boxes.Calls().empty());
    // Wait for the stub to finish (it renames its output when done).
    for (int i = 0; i < 1000 && !std::filesystem::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Two lines are expected, the configured -v and the document's path. Had a shell seen the
    // name, $(echo hi) and `id` would have been replaced. The wait before this ends after 1000
    // rounds of 10 ms, about ten seconds.
    EXPECT_EQ(ReadFile(qrx::ToWindowsPath(out)), "-v\n" + qrx::ToLinuxPath(path) + "\n");
    ::unsetenv("QRX_STUB_OUT");

    // A program that is not there fails to start.
    ASSERT_NO_FATAL_FAILURE(Configure("C:\\JOV\\QRXWEB.INI", "ADD", "C:\\ADDIN\\missing"));
    // The recorder is still the one from the first start, which left it empty, so the one message
    // counted below belongs to this start.
    EXPECT_EQ(RunAddinForFile(path.c_str()), 1);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, qrx::SJ("Addinプログラムが異常です"));
}

// The settings file is the group's where the data root is shared: a
// program it names is started only when nobody but the user or the system
// can change the file, the program or a folder on the way; otherwise the
// message says which file named it and why. The user's own still starts.
TEST_F(AddinTest, ProgramOthersMayChangeIsNotStarted) {
    SetProgramStarterForTest(nullptr);
    // The stub makes an empty file here, named after its first argument. Each case passes a
    // different word, so the files show which commands really ran.
    const std::string markers = Root() + "/markers";
    std::filesystem::create_directories(markers);
    ::setenv("QRX_STUB_OUT", markers.c_str(), 1);
    const std::string ini = qrx::ToLinuxPath("C:\\JOV\\QRXWEB.INI");
    const std::string jov = qrx::ToLinuxPath("C:\\JOV");
    const std::string bin = qrx::ToLinuxPath("C:\\ADDIN");
    const std::string stub = bin + "/stub";
    const std::string linked = qrx::ToLinuxPath("C:\\") + "LINKED";
    const std::string cwd = std::filesystem::current_path();
    // A bare name is found in the current folder: it is ours again after.
    struct BackTo {
        std::string folder;
        // Runs on each way out of the test, also when an ASSERT returns early. A destructor has no
        // use for the result of chdir, so it is dropped on purpose.
        ~BackTo() { (void)!::chdir(folder.c_str()); }
    } backTo{cwd};
    WriteFile("C:\\IN\\doc.wqd", "<WQD:ADD>");
    // Everything the user's own, as a root of the user's alone has it.
    const auto layOut = [&](const std::string& command) {
        // Removing the folder also clears the owners and modes the case before gave to it and to
        // the stub.
        std::filesystem::remove_all(bin);
        std::filesystem::remove(linked);
        ASSERT_EQ(::chdir(cwd.c_str()), 0);
        // Only the mode is put back. The folder may keep the group an earlier case gave it, since
        // 0755 lets no group write.
        ASSERT_EQ(::chmod(jov.c_str(), 0755), 0);
        ASSERT_NO_FATAL_FAILURE(Configure("C:\\JOV\\QRXWEB.INI", "ADD", command.c_str()));
        // Mode and owner are set after the entry is written, so they hold whatever the writing did
        // to the file.
        ASSERT_EQ(::chmod(ini.c_str(), 0644), 0);
        ASSERT_EQ(::chown(ini.c_str(), ::geteuid(), ::getegid()), 0);
        WriteFile("C:\\ADDIN\\stub", "#!/bin/sh\n: > \"$QRX_STUB_OUT/$1\"\n");
        ASSERT_EQ(::chmod(bin.c_str(), 0755), 0);
        ASSERT_EQ(::chmod(stub.c_str(), 0755), 0);
    };
    const std::string group = "にグループの他のユーザも書き込めるため";
    // The message names the other user by account name, or as "uid 65534" where the system has no
    // account for that number.
    const struct passwd* nobody = ::getpwuid(65534);
    const std::string theirs = "が他のユーザ（" + (nobody ? std::string(nobody->pw_name) : "uid 65534") + "）";
    // shownProgram is the program as the message names it, fault the path that others may change,
    // and reason the text explaining why. The path at fault may be the settings file, a folder, a
    // link or the program itself.
    struct Case {
        const char* what;
        const char* command;
        std::function<void()> share;  // what another member may change
        std::string shownProgram, fault, reason;
    } cases[] = {
        {"settings file of the group", "C:\\ADDIN\\stub settings",
         [&] {
             // The user still owns the file; the group's right to write is enough for the refusal.
             ASSERT_EQ(::chmod(ini.c_str(), 0664), 0);
             ASSERT_EQ(::chown(ini.c_str(), ::geteuid(), 65534), 0);
         },
         "C:\\ADDIN\\stub", "C:\\JOV\\QRXWEB.INI", group},
        {"settings folder 2775 of the group", "C:\\ADDIN\\stub folder",
         [&] {
             // The settings file keeps 0644 here, but whoever may write to its folder can put
             // another file in its place. The message therefore names the folder.
             ASSERT_EQ(::chmod(jov.c_str(), 02775), 0);
             ASSERT_EQ(::chown(jov.c_str(), ::geteuid(), 65534), 0);
         },
         "C:\\ADDIN\\stub", "C:\\JOV", group},
        {"another member's program", "C:\\ADDIN\\stub program",
         [&] { ASSERT_EQ(::chown(stub.c_str(), 65534, 65534), 0); }, "C:\\ADDIN\\stub", "C:\\ADDIN\\stub",
         theirs + "のものであるため"},
        {"another member's link on the way", "C:\\LINKED\\stub link",
         [&] {
             std::filesystem::create_directory_symlink(bin, linked);
             // lchown changes the link itself; the folder it leads to stays the user's own.
             ASSERT_EQ(::lchown(linked.c_str(), 65534, 65534), 0);
         },
         "C:\\LINKED\\stub", "C:\\LINKED", theirs + "の置いたリンクであるため"},
        {"a bare name in a current folder of the group", "stub bare",
         [&] {
             // A bare name is looked up in the current folder, and the message shows the full path
             // found there, C:\ADDIN\stub, with its folder as the cause.
             ASSERT_EQ(::chmod(bin.c_str(), 02775), 0);
             ASSERT_EQ(::chown(bin.c_str(), ::geteuid(), 65534), 0);
             ASSERT_EQ(::chdir(bin.c_str()), 0);
         },
         "C:\\ADDIN\\stub", "C:\\ADDIN", group},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(layOut(c.command));
        ASSERT_NO_FATAL_FAILURE(c.share());
        qrx::testing::MessageBoxRecorder boxes;
        EXPECT_EQ(RunAddinForFile("C:\\IN\\doc.wqd"), 1);
        // The bare-name case has made C:\ADDIN the current folder, and the next layOut removes
        // that folder before it changes back.
        ASSERT_EQ(::chdir(cwd.c_str()), 0);
        ASSERT_EQ(boxes.Calls().size(), 1u);
        // Not started, and why; no word of a faulty program.
        EXPECT_EQ(qrx::Cp932ToUtf8(boxes.Calls()[0].text), "C:\\JOV\\QRXWEB.INI に指定されたプログラム " +
                                                               c.shownProgram + " は起動しません（" + c.fault + " " +
                                                               c.reason + "）。");
        EXPECT_EQ(boxes.Calls()[0].caption, "QRXVIEW");
    }
    // The user's own: started. Once it has run, none refused has.
    ASSERT_NO_FATAL_FAILURE(layOut("C:\\ADDIN\\stub own"));
    qrx::testing::MessageBoxRecorder boxes;
    EXPECT_EQ(RunAddinForFile("C:\\IN\\doc.wqd"), 1);
    EXPECT_TRUE(boxes.Calls().empty());
    for (int i = 0; i < 1000 && !std::filesystem::exists(markers + "/own"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(std::filesystem::exists(markers + "/own"));
    // These are the first arguments of the five refused commands; a file by one of these names
    // would mean that its stub ran.
    for (const char* refused : {"settings", "folder", "program", "link", "bare"})
        EXPECT_FALSE(std::filesystem::exists(markers + "/" + refused)) << refused;
    ::unsetenv("QRX_STUB_OUT");
}

// Double quotes group words and runs of spaces part them. \" gives a plain quote, and so does ""
// inside quotes. Of two backslashes before a quote one stays and the quote still counts: g\\"h i"
// becomes g\h i. Elsewhere backslashes are kept, as in c\d. In the last row the backslash is the
// second byte of a double-byte character, so the quote after it opens a group and disappears.
TEST(WindowsCommandLine, Splits) {
    struct Case {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {"  C:\\A\\b.exe", {"C:\\A\\b.exe"}},
        {"\"C:\\P F\\b.exe\" x  y", {"C:\\P F\\b.exe", "x", "y"}},
        {"C:\\b.exe \"a b\" c\\d \"e\\\"f\" g\\\\\"h i\"", {"C:\\b.exe", "a b", "c\\d", "e\"f", "g\\h i"}},
        {"C:\\b.exe \"say \"\"hi\"\"\"", {"C:\\b.exe", "say \"hi\""}},
        {"C:\\b.exe \x95\\\"x", {"C:\\b.exe", "\x95\\x"}},  // a trail byte '\' escapes nothing
    };
    for (const Case& c : cases) EXPECT_EQ(SplitWindowsCommandLine(c.line), c.words) << c.line;
}

}  // namespace
