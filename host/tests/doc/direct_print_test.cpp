// The shell's print commands with the real engine: "/pt FILE OUT.pdf"
// writes the PDF, which appears only whole; a print that writes nothing
// ends with a message and a non-zero exit, an earlier file as it was; and
// the program's own usage text.
#include "host/doc/direct_print.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/common/env/workdir.h"
#include "host/app/zerivo_app.h"
#include "host/doc/host_window.h"
#include "host/doc/save_to_server.h"
#include "host/tests/program_run.h"
#include "host/tests/road_fixture.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/print/printer.h"
#include "platform/profile.h"
#include "platform/winpath.h"
#include "platform/work_files.h"
#include "testing/file_faults.h"
#include "testing/killed_writer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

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
    const std::string earlier = Root() + "/earlier.pdf";
    struct Case {
        const char* what;
        std::string printer;
        bool failRename;   // the whole new file cannot take the earlier one's name
        rlim_t room;       // bytes a file may grow to, as on a full disk; 0: no limit
        std::string says;  // what the box says besides (CP932); empty: nothing looked for
    } cases[] = {
        {"a PDF file in a folder that does not exist", Root() + "/no/such/folder/out.pdf", false, 0, ""},
        {"a printer that does not exist", "NO-SUCH-PRINTER-Q", false, 0, ""},
        {"a PDF file over an earlier one it cannot replace", earlier, true, 0, ""},
        {"a PDF file on a full disk", earlier, false, 1024,
         qrx::ToWindowsPath(earlier) + SJ("（ディスクの空きが足りません）")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(qrx::ToWindowsPath(earlier), "the earlier print");
        HostCommandLine cmd = ParseHostCommandLine({"/pt", FillInSampleFile(), c.printer});
        qrx::testing::MessageBoxRecorder boxes;
        if (c.failRename) qrx::FailRenameAfterForTest(1);
        {
            std::optional<qrx::testing::FileSizeLimit> full;
            if (c.room) full.emplace(c.room);
            EXPECT_EQ(PrintOpenDocument(cmd), 1);
        }
        qrx::FailRenameAfterForTest(0);
        ASSERT_FALSE(boxes.Calls().empty());
        // One box: the engine's, or ours when the engine said nothing.
        EXPECT_EQ(boxes.Calls().size(), 1u);
        if (!c.says.empty()) {
            EXPECT_NE(boxes.Calls()[0].text.find(c.says), std::string::npos) << qrx::Cp932ToUtf8(boxes.Calls()[0].text);
        }
        EXPECT_EQ(ReadFile(qrx::ToWindowsPath(earlier)), "the earlier print");
        std::string beside;
        for (const fs::directory_entry& e : fs::directory_iterator(Root()))
            if (e.is_regular_file()) beside += e.path().filename().string() + " ";
        EXPECT_EQ(beside, "earlier.pdf ");
    }
}

// The folder of the PDF file renamed while the job draws, another made at
// its name (by another member, say): the whole PDF is in the folder the job
// began in, wherever it has gone, and the print ends well; a file someone
// put at the PDF's name in the new folder is none of the print's, and is
// never taken for it when the job could not put its own in place.
TEST_F(DirectPrintTest, TheJobSaysWhetherItsPdfIsInPlaceWhereverItsFolderWent) {
    ASSERT_TRUE(OpenHostDocument(FillInSample(false), frame_));
    static std::string out, moved;
    static bool othersFile;
    out = Root() + "/out";
    moved = Root() + "/moved";
    struct Case {
        const char* what;
        bool othersFile;
        bool placed;  // else the job cannot put its file in place
        int rc;
    } cases[] = {
        {"renamed, a new folder at its name", false, true, 0},
        {"renamed, another's file at the PDF's name in the new one", true, true, 0},
        {"renamed, another's file there, the job's own not put in place", true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(out);
        fs::remove_all(moved);
        fs::create_directories(out);
        othersFile = c.othersFile;
        qrx::SetPrintEndHookForTest([] {
            fs::rename(out, moved);
            fs::create_directories(out);
            if (othersFile) std::ofstream(out + "/s.pdf") << "another's file";
        });
        HostCommandLine cmd = ParseHostCommandLine({"/pt", FillInSampleFile(), out + "/s.pdf"});
        qrx::testing::MessageBoxRecorder boxes;
        if (!c.placed) qrx::FailRenameAfterForTest(1);
        EXPECT_EQ(PrintOpenDocument(cmd), c.rc);
        qrx::FailRenameAfterForTest(0);
        qrx::SetPrintEndHookForTest(nullptr);
        EXPECT_EQ(boxes.Calls().empty(), c.rc == 0);
        EXPECT_EQ(Head(moved + "/s.pdf"), c.placed ? "%PDF-" : std::string(5, '\0'));
        if (c.othersFile) {
            EXPECT_EQ(ReadFile(qrx::ToWindowsPath(out + "/s.pdf")), "another's file");
        }
    }
}

// "/pt" into a folder others can write: links planted at the names the
// print's work file beside the PDF would take (the one the process id alone
// made easy to guess, and the first random name this test gives) lead
// nowhere. The PDF file ends up a file of its own holding the print;
// nothing outside is written or made; what was planted stays.
TEST_F(DirectPrintTest, LinksPlantedBesideThePdfFileLeadNowhere) {
    ASSERT_TRUE(OpenHostDocument(FillInSample(false), frame_));
    const std::string shared = Root() + "/shared", out = shared + "/out.pdf";
    const std::string victim = Root() + "/victim.txt", nowhere = Root() + "/made-through-a-link";
    fs::create_directories(shared);
    const std::string guessed = out + "." + std::to_string(::getpid()) + ".NEW";
    const std::string first = qrx::WorkNameFor(out, ".NEW", "plantedpart0");
    struct Case {
        const char* what;
        std::string at, to;
    } cases[] = {
        {"a link to a file at the name the process id gave", guessed, victim},
        {"a link to no file yet at the name the process id gave", guessed, nowhere},
        {"a link to a file at the first random name", first, victim},
        {"a link to no file yet at the first random name", first, nowhere},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(victim) << "the victim's bytes";
        fs::remove(out);
        fs::create_symlink(c.to, c.at);
        qrx::SetWorkNamePartsForTest({"plantedpart0", "freshpart000"});
        HostCommandLine cmd = ParseHostCommandLine({"/pt", FillInSampleFile(), out});
        qrx::testing::MessageBoxRecorder boxes;
        EXPECT_EQ(PrintOpenDocument(cmd), 0);
        qrx::SetWorkNamePartsForTest({});
        EXPECT_TRUE(boxes.Calls().empty());
        struct stat st;
        ASSERT_EQ(::lstat(out.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << "the PDF file became a link";
        EXPECT_EQ(Head(out), "%PDF-");
        std::ifstream in(victim);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the victim's bytes");
        EXPECT_FALSE(fs::exists(nowhere));
        EXPECT_TRUE(fs::is_symlink(c.at)) << "what was planted went";
        fs::remove(c.at);
        std::string beside;
        for (const fs::directory_entry& e : fs::directory_iterator(shared))
            beside += e.path().filename().string() + " ";
        EXPECT_EQ(beside, "out.pdf ");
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

// A relative data root lies in the folder the program starts in, as every
// relative path it is given: "QRX_ROOT=relroot qrxweb /pt sample3.wqd
// out.pdf" prints as it does with the full root, the root's folders there.
TEST_F(DirectPrintTest, ARelativeRootPrintsAsAFullOne) {
    const std::string start = Root() + "/start";
    fs::create_directories(start);
    fs::copy_file(std::string(QRX_SOURCE_ROOT) + "/samples/sample3.wqd", start + "/sample3.wqd");
    for (const std::string& root :
         {std::string("relroot"), std::string("./relroot/"), std::string("relroot/../relroot"), start + "/relroot"}) {
        SCOPED_TRACE(root);
        fs::remove(start + "/out.pdf");
        const hosttest::ProgramRun run =
            hosttest::RunBuiltProgram("qrxweb", root, "/pt sample3.wqd out.pdf", 120, start);
        EXPECT_EQ(run.rc, 0) << run.out;
        EXPECT_EQ(Head(start + "/out.pdf"), "%PDF-") << run.out;
        EXPECT_EQ(run.out.find("FileOpenErr"), std::string::npos) << run.out;
        EXPECT_TRUE(fs::is_directory(start + "/relroot/drive_c/JOV")) << run.out;
        std::vector<std::string> there;
        for (const fs::directory_entry& e : fs::directory_iterator(start)) there.push_back(e.path().filename());
        std::sort(there.begin(), there.end());
        EXPECT_EQ(there, (std::vector<std::string>{"out.pdf", "relroot", "sample3.wqd"}));
    }
}

// The paths a program is given are taken as Linux takes them: through a
// link and ".." ("lnk/../sample3.wqd", which "ls" lists) the document, the
// PDF file and the data root are where the link's target's folder holds
// them. A name the code page cannot hold ("José/") is said as such, for the
// document and for the PDF file, and nothing is printed.
TEST_F(DirectPrintTest, ThePathsGivenAreTakenAsLinuxTakesThem) {
    const std::string real = Root() + "/real", start = Root() + "/start";
    fs::create_directories(real + "/sub");
    fs::create_directories(start);
    fs::create_symlink(real + "/sub", start + "/lnk");
    fs::copy_file(std::string(QRX_SOURCE_ROOT) + "/samples/sample3.wqd", real + "/sample3.wqd");
    hosttest::ProgramRun run =
        hosttest::RunBuiltProgram("qrxweb", "lnk/../root", "/pt lnk/../sample3.wqd lnk/../out.pdf", 120, start);
    EXPECT_EQ(run.rc, 0) << run.out;
    EXPECT_EQ(Head(real + "/out.pdf"), "%PDF-") << run.out;
    EXPECT_TRUE(fs::is_directory(real + "/root/drive_c/JOV")) << run.out;
    EXPECT_FALSE(fs::exists(start + "/root"));

    const std::string jose = Root() + "/Jos\xC3\xA9";
    fs::create_directories(jose);
    fs::copy_file(std::string(QRX_SOURCE_ROOT) + "/samples/sample3.wqd", jose + "/sample3.wqd");
    const std::string said = "（名前にシフトJISで表せない文字があります：" + Root() + "/Jos?）";
    struct Case {
        std::string args, heading, file;
    } cases[] = {
        {"/pt '" + jose + "/sample3.wqd' " + start + "/out.pdf", "書類ファイルを開けません。",
         Root() + "/Jos?/sample3.wqd"},
        {"/pt " + real + "/sample3.wqd '" + jose + "/out.pdf'", "書類を印刷できませんでした。",
         Root() + "/Jos?/out.pdf"},
        {"'" + jose + "/sample3.wqd'", "書類ファイルを開けません。", Root() + "/Jos?/sample3.wqd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        run = hosttest::RunBuiltProgram("qrxweb", Root() + "/root", c.args, 120, start);
        EXPECT_EQ(run.rc, 1) << run.out;
        EXPECT_NE(run.out.find(c.heading + "\n\n" + c.file + said), std::string::npos) << run.out;
        EXPECT_FALSE(fs::exists(jose + "/out.pdf"));
        EXPECT_FALSE(fs::exists(start + "/out.pdf"));
    }
}

// A writer of the settings file killed in the middle of its rewrite leaves
// its work file beside it; the program started to print takes it as it
// starts, whether or not a document opens (here none can), and the
// settings file holds what it held.
TEST_F(DirectPrintTest, APrintingStartTakesTheWorkFileOfAKilledSettingsWriter) {
    const std::string ini = "C:\\JOV\\QRXWEB.INI";
    WriteFile(ini, "[Option]\r\nAutoSave=30\r\n");
    const std::string left =
        qrx::testing::KillAWriterInItsWorkFile([&] { qrx::WriteProfileString("Option", "AutoSave", "60", ini); });
    ASSERT_FALSE(left.empty()) << "the writer never wrote into its work file";
    ASSERT_TRUE(fs::exists(left));
    const std::string pdf = Root() + "/start.pdf";
    const hosttest::ProgramRun run =
        hosttest::RunBuiltProgram("qrxweb", Root(), "/pt '" + Root() + "/no such document.wqd' '" + pdf + "'");
    EXPECT_NE(run.rc, 0) << run.out;
    EXPECT_FALSE(fs::exists(pdf));
    EXPECT_FALSE(fs::exists(left)) << left;
    EXPECT_EQ(qrx::GetProfileStr("Option", "AutoSave", "", ini), "30");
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

// "qrxweb /pt" with its root shared by a group (2775): another member's
// links at the settings file and the registry store (the names in lower
// case, which the look-up finds for the program's own spelling) lead to a
// file of the user's own elsewhere, or to no file yet. The print goes on;
// the file elsewhere stays byte for byte, nothing is made where a link
// leads, the link stays, and the program names each file it left unwritten
// with the cause.
class PrintInASharedFolder : public qrx::testing::QrxTest {
protected:
    static constexpr uid_t kOther = 65534;
    std::string SharedFolder(const std::string& path) {
        fs::create_directories(path);
        EXPECT_EQ(::chmod(path.c_str(), 02775), 0);
        return path;
    }
    static void PlantOthersLink(const std::string& at, const std::string& to) {
        fs::create_symlink(to, at);
        ASSERT_EQ(::lchown(at.c_str(), kOther, kOther), 0);
    }
    // A fresh copy of the sample site at `drive`, its folders shared (and the
    // group's own where `groupsFolders`), and no folder `mine`.
    void FreshSharedSite(const std::string& drive, const std::string& mine, bool groupsFolders) {
        fs::remove_all(drive);
        fs::remove_all(mine);
        fs::copy(std::string(QRX_SOURCE_ROOT) + "/samples/site/drive_c", drive, fs::copy_options::recursive);
        std::vector<std::string> folders{drive};
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(drive))
            if (e.is_directory()) folders.push_back(e.path().string());
        for (const std::string& f : folders) {
            SharedFolder(f);
            if (groupsFolders) {
                ASSERT_EQ(::chown(f.c_str(), ::geteuid(), kOther), 0);
            }
        }
    }
    // What stands at `at` moves to the folder `mine`, and a link to it takes
    // its place: another member's, or the user's own.
    static void PutBehindLink(const std::string& at, const std::string& mine, bool others) {
        fs::create_directories(mine);
        const std::string moved = mine + "/" + fs::path(at).filename().string();
        fs::rename(at, moved);
        if (others)
            ASSERT_NO_FATAL_FAILURE(PlantOthersLink(at, moved));
        else
            fs::create_symlink(moved, at);
    }
    // The site's tagged document printed over an earlier print.
    hosttest::ProgramRun PrintTagged(const std::string& drive, const std::string& pdf) {
        std::ofstream(pdf, std::ios::binary) << "the earlier print";
        return hosttest::RunBuiltProgram("qrxweb", Root(), "/pt '" + drive + "/IN/sample_tagged.txt' '" + pdf + "'");
    }
    hosttest::ProgramRun Print(const std::string& pdf) {
        return hosttest::RunBuiltProgram(
            "qrxweb", Root(), "/pt '" + std::string(QRX_SOURCE_ROOT) + "/samples/sample3.wqd' '" + pdf + "'");
    }
    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(PrintInASharedFolder, AnotherMembersLinksSteerNoWrite) {
    const std::string mine = Root() + "/mine";
    fs::create_directories(mine);
    const std::string ini = SharedFolder(Root() + "/drive_c/JOV") + "/qrxweb.ini";
    const std::string store = SharedFolder(Root() + "/registry") + "/classes_root.reg";
    const std::string settingsNamed = "C:\\JOV\\QRXWEB.INI";
    struct Case {
        const char* what;
        std::string at;
        bool dangling;
    } cases[] = {
        {"a link at the settings file to the user's own file", ini, false},
        {"a link at the settings file to no file yet", ini, true},
        {"a link at the registry store to the user's own file", store, false},
        {"a link at the registry store to no file yet", store, true},
    };
    const std::string cause = "（他のユーザが置いたリンクです）";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string outside = mine + "/kept.txt";
        fs::remove(outside);
        if (!c.dangling) {
            std::ofstream(outside, std::ios::binary) << "[Mine]\r\nKept=1\r\nthe user's own lines\n";
        }
        const std::string before = Slurp(outside);
        fs::remove(c.at);  // what an earlier print wrote
        ASSERT_NO_FATAL_FAILURE(PlantOthersLink(c.at, outside));
        const std::string pdf = Root() + "/out.pdf";
        const hosttest::ProgramRun run = Print(pdf);
        EXPECT_EQ(run.rc, 0) << run.out;
        EXPECT_EQ(Slurp(pdf).substr(0, 5), "%PDF-") << run.out;
        if (c.dangling)
            EXPECT_FALSE(fs::exists(fs::symlink_status(outside))) << "made where the link leads";
        else
            EXPECT_EQ(Slurp(outside), before);
        EXPECT_TRUE(fs::is_symlink(c.at));
        // Named with its cause: the settings file as the program spells it,
        // the store by its place, a Linux path.
        const std::string named = c.at == ini ? settingsNamed : store;
        EXPECT_NE(run.out.find("設定ファイルに書き込めませんでした。"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(named + cause), std::string::npos) << run.out;
        // Nothing beside it: no work file, no file of the name in another spelling.
        const std::string name = qrx::LowerAscii(fs::path(c.at).filename().string());
        for (const fs::directory_entry& e : fs::directory_iterator(fs::path(c.at).parent_path())) {
            const std::string other = qrx::LowerAscii(e.path().filename().string());
            EXPECT_TRUE(other == fs::path(c.at).filename() || other.rfind(name, 0) != 0) << e.path();
        }
        fs::remove(c.at);
        fs::remove(pdf);
    }
}

// A file another member made at the name the user prints to, set-id and
// writable by everyone: the new PDF is a file of the user's own with the
// mode the user's umask gives a new file, lending nothing of the earlier.
TEST_F(PrintInASharedFolder, ThePdfOverAnotherMembersFileTakesNothingOfIt) {
    const std::string folder = SharedFolder(Root() + "/out");
    struct Case {
        mode_t earlier, umask, expected;
    } cases[] = {
        {06777, 022, 0644},
        {0666, 002, 0664},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.earlier);
        const std::string pdf = folder + "/print.pdf";
        std::ofstream(pdf) << "another member's file";
        ASSERT_EQ(::chown(pdf.c_str(), kOther, kOther), 0);
        ASSERT_EQ(::chmod(pdf.c_str(), c.earlier), 0);
        const mode_t old = ::umask(c.umask);
        const hosttest::ProgramRun run = Print(pdf);
        ::umask(old);
        EXPECT_EQ(run.rc, 0) << run.out;
        EXPECT_EQ(Slurp(pdf).substr(0, 5), "%PDF-") << run.out;
        struct stat st;
        ASSERT_EQ(::lstat(pdf.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(st.st_mode & 07777, c.expected);
        fs::remove(pdf);
    }
}

// How many times the text stands in the output.
size_t Times(const std::string& out, const std::string& text) {
    size_t n = 0;
    for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + text.size())) ++n;
    return n;
}

// What stands at the shut-down lock's name (C:\JOV\Ending.SCH) and can
// never be the lock: no regular file of the user's own, a link, another
// member's link on the way. The print is done, what stands there stays as
// it was, and the program says once which file it is and why, and that it
// ends without waiting.
TEST_F(PrintInASharedFolder, WhatCanNeverBeTheShutDownLockIsSaidOnce) {
    const std::string mine = Root() + "/mine", drive = SharedFolder(Root() + "/drive_c");
    const std::string jov = drive + "/JOV", lock = jov + "/Ending.SCH";
    fs::create_directories(mine + "/JOV");
    std::ofstream(mine + "/lock", std::ios::binary) << "the user's own file";
    // Each case plants at the lock's name, or (the last) at JOV.
    struct Case {
        const char* what;
        std::function<void()> plant;
        std::string cause;
    } cases[] = {
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(lock.c_str(), 0644), 0); }, "（通常のファイルではありません）"},
        {"a socket",
         [&] {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             ASSERT_GE(fd, 0);
             sockaddr_un addr{};
             addr.sun_family = AF_UNIX;
             ASSERT_LT(lock.size(), sizeof addr.sun_path);
             std::memcpy(addr.sun_path, lock.c_str(), lock.size() + 1);
             const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
             ::close(fd);
             ASSERT_EQ(bound, 0);
         },
         "（通常のファイルではありません）"},
        {"a folder", [&] { fs::create_directory(lock); }, "（フォルダです）"},
        {"another member's file",
         [&] {
             std::ofstream(lock) << "theirs";
             ASSERT_EQ(::chown(lock.c_str(), kOther, kOther), 0);
         },
         "（他のユーザのファイルです）"},
        {"another member's link", [&] { PlantOthersLink(lock, mine + "/lock"); }, "（他のユーザが置いたリンクです）"},
        {"another member's link that leads nowhere", [&] { PlantOthersLink(lock, mine + "/none"); },
         "（他のユーザが置いた、リンク先のないリンクです）"},
        {"a link that leads nowhere", [&] { fs::create_symlink(mine + "/none", lock); },
         "（リンク先のないリンクです）"},
        {"another member's link at JOV",
         [&] {
             fs::remove_all(jov);
             PlantOthersLink(jov, mine + "/JOV");
         },
         "（他のユーザが置いたリンクです：" + jov + "）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(jov);
        SharedFolder(jov);
        ASSERT_NO_FATAL_FAILURE(c.plant());
        const std::string planted = fs::is_symlink(jov) ? jov : lock;
        struct stat before;
        ASSERT_EQ(::lstat(planted.c_str(), &before), 0);
        const std::string pdf = Root() + "/out.pdf";
        const hosttest::ProgramRun run = Print(pdf);
        EXPECT_EQ(run.rc, 0) << run.out;
        EXPECT_EQ(Slurp(pdf).substr(0, 5), "%PDF-") << run.out;
        EXPECT_EQ(
            Times(run.out,
                  "次のファイルは終了処理のロックに使えないため、待たずに終了します。\nC:\\JOV\\Ending.SCH" + c.cause),
            1u)
            << run.out;
        struct stat after;
        ASSERT_EQ(::lstat(planted.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_FALSE(fs::exists(fs::symlink_status(mine + "/JOV/Ending.SCH"))) << "made where the link leads";
        EXPECT_FALSE(fs::exists(fs::symlink_status(mine + "/none"))) << "made where the link leads";
        fs::remove(pdf);
    }
}

// The folder the PDF file goes into, or the one above it, is another
// member's link (or one that leads nowhere): the print writes nothing, and
// its message names the folder and the link, a link that leads nowhere
// said as such, not as a missing folder.
TEST_F(PrintInASharedFolder, AnOutputFolderBehindALinkNamesTheLink) {
    const std::string mine = Root() + "/mine", shared = SharedFolder(Root() + "/shared");
    fs::create_directories(mine + "/sub");
    struct Case {
        const char* what;
        std::string link, to;
        bool others;
        std::string pdf, said;
    } cases[] = {
        {"another member's link at the folder", shared + "/out", mine, true, shared + "/out/x.pdf",
         "出力先のフォルダを使えません: " + shared + "/out（他のユーザが置いたリンクです：" + shared + "/out）"},
        {"another member's link at the folder above", shared + "/up", mine, true, shared + "/up/sub/x.pdf",
         "出力先のフォルダを使えません: " + shared + "/up/sub（他のユーザが置いたリンクです：" + shared + "/up）"},
        {"another member's link at the folder, leading nowhere", shared + "/out", mine + "/none", true,
         shared + "/out/x.pdf",
         "出力先のフォルダを使えません: " + shared + "/out（他のユーザが置いた、リンク先のないリンクです：" + shared +
             "/out）"},
        {"the user's own link at the folder, leading nowhere", shared + "/out", mine + "/none", false,
         shared + "/out/x.pdf",
         "出力先のフォルダを使えません: " + shared + "/out（リンク先のないリンクです：" + shared + "/out）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.others)
            ASSERT_NO_FATAL_FAILURE(PlantOthersLink(c.link, c.to));
        else
            fs::create_symlink(c.to, c.link);
        const hosttest::ProgramRun run = Print(c.pdf);
        EXPECT_NE(run.rc, 0) << run.out;
        EXPECT_EQ(Times(run.out, "ﾌﾟﾘﾝﾀｴﾗｰ\n" + c.said), 1u) << run.out;
        EXPECT_EQ(Times(run.out, "出力先のフォルダがありません"), 0u) << run.out;
        EXPECT_TRUE(fs::is_symlink(c.link));
        EXPECT_FALSE(fs::exists(fs::symlink_status(mine + "/none"))) << "made where the link leads";
        std::string made;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(mine))
            if (!e.is_directory()) made += e.path().string() + " ";
        EXPECT_EQ(made, "") << "written where the link leads";
        fs::remove(c.link);
    }
}

// The root's settings file may be changed by another member of its group
// (its folder, or itself, open to the group): the debug log and the
// operation log it names outside the data root, the user's notes and a
// folder of the user's, are left as they were by a print that logs, and the
// program names each entry passed over. Named by settings of the user's
// alone they are written, each line of them the program's own: a line break
// in the document's name starts no line.
TEST_F(PrintInASharedFolder, TheGroupsSettingsWriteNoLogOutsideTheRoot) {
    const std::string outside = OutsideRoot();
    const std::string notes = outside + "/notes.txt", logs = outside + "/logs";
    const std::string jov = Root() + "/drive_c/JOV", ini = jov + "/QRXWEB.INI";
    fs::create_directories(jov);
    const std::string named = qrx::Cp932ToUtf8(qrx::ToWindowsPath(outside));
    std::ofstream(ini, std::ios::binary) << "[OPTION]\r\nDBG_LogFile=" << named << "\\notes.txt\r\nOpeLog_Flag=1\r\n"
                                         << "OpeLog_Path=" << named << "\\logs\r\n";
    // A document whose name holds a line break, as another member may name one.
    fs::create_directories(Root() + "/docs");
    const std::string document = Root() + "/docs/report\nssh-ed25519 AAAA member.wqd";
    fs::copy_file(std::string(QRX_SOURCE_ROOT) + "/samples/sample3.wqd", document);
    const std::string group = "にグループの他のユーザも書き込めるため";
    struct Case {
        const char* what;
        mode_t jovMode, iniMode;
        std::string why;  // "" when the places named are used
    } cases[] = {
        {"the settings' folder open to the group", 02775, 0644, "C:\\JOV " + group},
        {"the settings file open to the group", 0755, 0664, "C:\\JOV\\QRXWEB.INI " + group},
        {"the settings of the user's alone", 0755, 0644, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(outside);
        fs::create_directories(logs);
        ASSERT_EQ(::chmod(logs.c_str(), 0700), 0);
        std::ofstream(notes, std::ios::binary) << "the user's own notes\n";
        ASSERT_EQ(::chmod(notes.c_str(), 0600), 0);
        ASSERT_EQ(::chown(jov.c_str(), ::geteuid(), kOther), 0);
        ASSERT_EQ(::chmod(jov.c_str(), c.jovMode), 0);
        ASSERT_EQ(::chown(ini.c_str(), ::geteuid(), kOther), 0);
        ASSERT_EQ(::chmod(ini.c_str(), c.iniMode), 0);
        const std::string pdf = Root() + "/out.pdf";
        const hosttest::ProgramRun run =
            hosttest::RunBuiltProgram("qrxweb", Root(), "/pt '" + document + "' '" + pdf + "'");
        EXPECT_EQ(run.rc, 0) << run.out;
        EXPECT_EQ(Slurp(pdf).substr(0, 5), "%PDF-") << run.out;
        const std::string kept = Slurp(notes);
        if (!c.why.empty()) {
            EXPECT_EQ(kept, "the user's own notes\n");
            EXPECT_TRUE(fs::is_empty(logs));
            for (const char* entry : {"DBG_LogFile", "OpeLog_Path"})
                EXPECT_EQ(Times(run.out, std::string("C:\\JOV\\QRXWEB.INI の [OPTION] ") + entry +
                                             " に指定された次の場所は使いません。" + c.why +
                                             "、この設定はないものとして扱います。\n\n" + named +
                                             (entry[0] == 'D' ? "\\notes.txt" : "\\logs") +
                                             "（データフォルダの外にあります：" + Root() + "）"),
                          1u)
                    << run.out;
        } else {
            EXPECT_EQ(Times(run.out, "データフォルダ"), 0u) << run.out;
            EXPECT_FALSE(fs::is_empty(logs));
            ASSERT_EQ(kept.rfind("the user's own notes\n", 0), 0u);
            EXPECT_NE(kept.find("report<0A>ssh-ed25519 AAAA member.wqd"), std::string::npos);
            // Every line the print added begins with its time stamp.
            std::string line;
            std::istringstream lines(kept.substr(std::strlen("the user's own notes\n")));
            size_t n = 0;
            for (; std::getline(lines, line); ++n)
                EXPECT_TRUE(line.size() > 20 && line[4] == '/' && line[13] == ':' && line.back() == '\r') << line;
            EXPECT_GT(n, 10u);
        }
        fs::remove(pdf);
    }
    ASSERT_EQ(::chmod(jov.c_str(), 0755), 0);
}

// The words of a PDF file (poppler's pdftotext, UTF-8).
std::string PdfText(const std::string& pdf) {
    std::string text;
    FILE* p = ::popen(("pdftotext '" + pdf + "' - 2>&1").c_str(), "r");
    if (!p) return text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    ::pclose(p);
    return text;
}

// The sample site's tagged document printed from a site root the group
// shares, each file it is drawn from in turn behind another member's link:
// its site's file (the site's name on the paper), the site's folder, its
// form's library and the library's folder, the unit settings that say where
// those lie, and the document itself. Nothing is printed (the earlier PDF
// file stays), the exit is no success, and the program names the file and
// the link, never a missing or damaged one. The user's own link is
// followed, and the paper shows the site's name.
TEST_F(PrintInASharedFolder, AFileTheDocumentIsDrawnFromBehindAnotherMembersLinkIsNamedAndNothingPrinted) {
    const std::string drive = Root() + "/drive_c", mine = Root() + "/mine", pdf = Root() + "/out.pdf";
    struct Case {
        const char* what;
        std::string at;
        bool others;
        std::string file;  // as the program names it
    } cases[] = {
        {"the site's file", drive + "/QRXLIB/GENBA01/GENBA.KYX", true, "C:\\QRXLIB\\GENBA01\\GENBA.KYX"},
        {"the site's folder", drive + "/QRXLIB/GENBA01", true, "C:\\QRXLIB\\GENBA01\\GENBA.KYX"},
        {"the form's library", drive + "/QRXSYS/sample1.SSD", true, "C:\\QRXSYS\\sample1.SSD"},
        {"the library's folder", drive + "/QRXSYS", true, "C:\\QRXSYS\\sample1.SSD"},
        {"the unit settings", drive + "/JOV/RENDAK.INI", true, "C:\\JOV\\RENDAK.INI"},
        {"the document", drive + "/IN/sample_tagged.txt", true, "C:\\IN\\sample_tagged.txt"},
        {"the user's own link at the site's file", drive + "/QRXLIB/GENBA01/GENBA.KYX", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(FreshSharedSite(drive, mine, false));
        // What stood there goes to a folder of the user's, where the link leads.
        ASSERT_NO_FATAL_FAILURE(PutBehindLink(c.at, mine, c.others));
        const hosttest::ProgramRun run = PrintTagged(drive, pdf);
        if (!c.others) {
            EXPECT_EQ(run.rc, 0) << run.out;
            EXPECT_NE(PdfText(pdf).find("駅前ﾋﾞﾙ新築工事"), std::string::npos) << run.out;
            continue;
        }
        EXPECT_EQ(run.rc, 1) << run.out;
        EXPECT_EQ(Slurp(pdf), "the earlier print");
        EXPECT_NE(run.out.find("次のファイルは読み込めませんでした。\n" + c.file + "（他のユーザが置いたリンクです：" +
                               c.at + "）"),
                  std::string::npos)
            << run.out;
        for (const char* untrue : {"指定の書式が「ポルナライブラリ」にありません", "指定ファイルは形式が異常です",
                                   "ファイルがないか、読み取りできません"})
            EXPECT_EQ(run.out.find(untrue), std::string::npos) << run.out;
    }
}

// The sample site in a root the group shares, its unit file the group's to
// change: another member's link at a folder it names (the form library's
// folder, the site root, the site's folder) is said as that, naming the
// entry and the link, never as a place outside the data root, and no
// untrue message follows (a form not in its library, a missing file); the
// print is not made. The user's own link is followed.
TEST_F(PrintInASharedFolder, AFolderTheGroupsUnitFileNamesBehindAnotherMembersLinkIsSaidWithTheLink) {
    const std::string drive = Root() + "/drive_c", mine = Root() + "/mine", pdf = Root() + "/out.pdf";
    struct Case {
        const char* what;
        std::string at;  // under drive_c
        std::string entry, place;
        bool others;
    } cases[] = {
        {"the form library's folder", "QRXSYS", "[Install] MenuPath", "C:\\QRXSYS\\", true},
        {"the site root", "QRXLIB", "[Rendak] GL_root_dir", "C:\\QRXLIB\\", true},
        {"the site's folder", "QRXLIB/GENBA01", "[Rendak] GL_usr_dir", "C:\\QRXLIB\\GENBA01", true},
        {"the user's own link at the site's folder", "QRXLIB/GENBA01", "", "", false},
    };
    // The root reachable by the group, as a shared one is.
    ASSERT_EQ(::chmod(Root().c_str(), 0711), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every folder the group's, as members of a shared root make them.
        ASSERT_NO_FATAL_FAILURE(FreshSharedSite(drive, mine, true));
        const std::string at = drive + "/" + c.at;
        ASSERT_NO_FATAL_FAILURE(PutBehindLink(at, mine, c.others));
        const hosttest::ProgramRun run = PrintTagged(drive, pdf);
        if (!c.others) {
            EXPECT_EQ(run.rc, 0) << run.out;
            EXPECT_NE(PdfText(pdf).find("駅前ﾋﾞﾙ新築工事"), std::string::npos) << run.out;
            EXPECT_EQ(run.out.find("使いません"), std::string::npos) << run.out;
            continue;
        }
        EXPECT_EQ(run.rc, 1) << run.out;
        EXPECT_EQ(Slurp(pdf), "the earlier print");
        EXPECT_NE(run.out.find("C:\\JOV\\RENDAK.INI の " + c.entry +
                               " に指定された次の場所は使いません。C:\\ "
                               "にグループの他のユーザも書き込めるため、この設定はないものとして扱います。\n\n" +
                               c.place + "（他のユーザが置いたリンクです：" + at + "）"),
                  std::string::npos)
            << run.out;
        for (const char* untrue : {"データフォルダ", "指定の書式が「ポルナライブラリ」にありません",
                                   "指定ファイルは形式が異常です", "ファイルがないか、読み取りできません"})
            EXPECT_EQ(run.out.find(untrue), std::string::npos) << run.out;
    }
}

// The real program printing to a PDF file, which holds an earlier print,
// ended from outside at some point of the print.
class PrintEnded : public qrx::testing::QrxTest {
protected:
    // A program a failed assertion left running goes before its root does,
    // which it would write into again.
    void TearDown() override {
        if (running_ > 0) {
            ::kill(running_, SIGKILL);
            ::waitpid(running_, nullptr, 0);
        }
        QrxTest::TearDown();
    }
    // The program started as a terminal starts it: "qrxweb /pt FILE pdf".
    pid_t StartPrint(const std::string& pdf) {
        const std::string program = std::string(QRX_BUILD_DIR) + "/bin/qrxweb";
        const std::string sample = std::string(QRX_SOURCE_ROOT) + "/samples/sample3.wqd";
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            if (v.rfind("QRX_ROOT=", 0) != 0 && v.rfind("XDG_DATA_HOME=", 0) != 0 &&
                v.rfind("QT_QPA_PLATFORM=", 0) != 0)
                env.push_back(v);
        }
        env.insert(env.end(), {"QRX_ROOT=" + Root(), "XDG_DATA_HOME=" + Root() + "/xdg", "QT_QPA_PLATFORM=offscreen"});
        std::vector<std::string> args = {program, "/pt", sample, pdf};
        std::vector<char*> argv, envp;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& v : env) envp.push_back(v.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        const std::string log = Root() + "/output.txt";
        posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        pid_t pid = -1;
        if (posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        running_ = pid;
        return pid;
    }
    // The program's end, waited for.
    bool Waited(pid_t pid, int& status, int options) {
        if (::waitpid(pid, &status, options) != pid) return false;
        running_ = -1;
        return true;
    }
    // A folder's files with what tells one version from another.
    static std::map<std::string, std::pair<ino_t, off_t>> FilesOf(const std::string& folder) {
        std::map<std::string, std::pair<ino_t, off_t>> files;
        std::error_code ec;
        for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
            struct stat st;
            if (::lstat(e.path().c_str(), &st) == 0) files[e.path().filename()] = {st.st_ino, st.st_size};
        }
        return files;
    }
    // Whether pdfinfo reads the file as a PDF.
    static bool ReadsAsAPdf(const std::string& pdf) {
        return std::system(("pdfinfo '" + pdf + "' >/dev/null 2>&1").c_str()) == 0;
    }
    // Files left in the temporary folder, the lists' folder included.
    std::vector<std::string> LeftInTemp() {
        std::vector<std::string> left;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(qrx::ToLinuxPath("C:\\TEMP"), ec), end; !ec && it != end;
             it.increment(ec))
            if (!it->is_directory()) left.push_back(it->path());
        return left;
    }
    pid_t running_ = -1;  // a program started and not waited for yet
};

// A logout, a closed terminal or Ctrl+C at once, at the first sign of the
// print's output beside the file, or a moment later: the program ends as
// one ended by that signal, and the file is the earlier print or the whole
// new one, never cut; nothing of the print is left beside it or in the
// temporary folder. Killed outright, it leaves only its work file beside
// the file, on its list, and the next start sweeps it.
TEST_F(PrintEnded, ThePdfFileIsTheEarlierOneOrTheWholeNewOne) {
    if (std::system("pdfinfo -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdfinfo is not installed";
    enum When { AtOnce, AtTheFirstOutput, AMomentLater };
    struct Case {
        const char* what;
        int sig;
        When when;
    } cases[] = {
        {"SIGTERM at once", SIGTERM, AtOnce},
        {"SIGTERM at the first output", SIGTERM, AtTheFirstOutput},
        {"SIGHUP at the first output", SIGHUP, AtTheFirstOutput},
        {"SIGINT a moment after the first output", SIGINT, AMomentLater},
        {"SIGKILL at the first output", SIGKILL, AtTheFirstOutput},
    };
    const std::string folder = Root() + "/out", pdf = folder + "/print.pdf";
    fs::create_directories(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        { std::ofstream(pdf) << "the earlier print"; }
        const auto before = FilesOf(folder);
        const pid_t pid = StartPrint(pdf);
        ASSERT_GT(pid, 0);
        int status = 0;
        bool ended = false;
        if (c.when != AtOnce) {
            // The first sign: a file beside it, or the file itself changed.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (!ended && FilesOf(folder) == before && std::chrono::steady_clock::now() < until)
                ended = Waited(pid, status, WNOHANG);
            ASSERT_FALSE(ended) << "ended before any output";
            if (c.when == AMomentLater) std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        ::kill(pid, c.sig);
        ASSERT_TRUE(Waited(pid, status, 0));
        std::ifstream log(Root() + "/output.txt");
        const std::string out((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        std::ifstream in(pdf);
        const std::string head((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (c.sig == SIGKILL) {
            EXPECT_TRUE(WIFSIGNALED(status)) << status;
            // Beside the file, only what its list names.
            const std::string list = ReadFile("C:\\TEMP\\QRXOWN\\QRXP" + std::to_string(pid) + ".OWN");
            for (const auto& [name, version] : FilesOf(folder)) {
                const bool listed = name == "print.pdf" || list.find(folder + "/" + name + "\n") != std::string::npos;
                EXPECT_TRUE(listed) << name << " is on no list";
            }
            // The next start takes what it left.
            CleanOldTempFolders();
        } else {
            // It may have printed before the signal came, or been ended
            // before its handler was there (a shell sees 128 + the signal).
            const bool asSignalled = WIFSIGNALED(status) && WTERMSIG(status) == c.sig;
            EXPECT_TRUE(asSignalled ||
                        (WIFEXITED(status) && (WEXITSTATUS(status) == 128 + c.sig || WEXITSTATUS(status) == 0)))
                << status << " " << out;
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
                EXPECT_TRUE(ReadsAsAPdf(pdf)) << out;
            }
        }
        EXPECT_TRUE(head == "the earlier print" || ReadsAsAPdf(pdf)) << head.size() << " bytes; " << out;
        std::string beside;
        for (const auto& [name, version] : FilesOf(folder)) beside += name + " ";
        EXPECT_EQ(beside, "print.pdf ");
        EXPECT_EQ(LeftInTemp(), std::vector<std::string>());
    }
}

}  // namespace
