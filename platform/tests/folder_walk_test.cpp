// A data root a group shares (2775): another member replaces a folder on
// the way to a file (drive_c, JOV, OPELOG) by a link to a folder of the
// user's. No write, made file, made folder or clean-up goes through it:
// every road walks the path by descriptor and judges each link it meets,
// the roads that take their file as the process's own (logs, the
// temporary folder, working folders) included. The user's own link there
// is followed. And a pipe at a file's name is never opened as a file.
// Tests run as root, so "another user" is a link handed to another uid.
#include "platform/folder_walk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/cp932.h"
#include "platform/failure.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/own_folders.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/winpath.h"
#include "platform/work_files.h"
#include "platform/write_operation.h"
#include "testing/qrx_test.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kOther = 65534;

using qrx::testing::ReadLinuxFile;
using qrx::testing::WriteLinuxFile;

// Everything under a folder, with kinds, modes and contents: what a road
// must leave as it was.
std::string Listing(const std::string& folder) {
    std::vector<std::string> rows;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        struct stat st;
        ::lstat(e.path().c_str(), &st);
        std::string row = fs::relative(e.path(), folder).string() + " " + std::to_string(st.st_mode & 0170777);
        if (S_ISREG(st.st_mode)) row += " " + ReadLinuxFile(e.path().string());
        rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    std::string all;
    for (const std::string& r : rows) all += r + "\n";
    return all;
}

class FolderOnTheWay : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        // The data root the group shares.
        ASSERT_EQ(::chmod(Root().c_str(), 02775), 0);
        mine_ = Root() + "/mine";
        ASSERT_NO_FATAL_FAILURE(LayOutMine());
        qrx::SetTempFolder("");
    }
    void TearDown() override {
        qrx::SetTempFolder("");
        QrxTest::TearDown();
    }
    // The user's own folder elsewhere, which a planted link would lead
    // to: it holds a settings folder, a log folder and an old working
    // folder, as a user's drive does.
    void LayOutMine() {
        fs::remove_all(mine_);
        fs::create_directories(mine_ + "/JOV/OPELOG");
        fs::create_directories(mine_ + "/TEMP/WQDS0000");
        ASSERT_EQ(::chmod((mine_ + "/TEMP").c_str(), 0700), 0);
        WriteLinuxFile(mine_ + "/JOV/QRXWEB.INI", "[WORK]\r\nAutoSave=7\r\n");
        WriteLinuxFile(mine_ + "/JOV/OPELOG/OpeLog_20261214.txt", "the user's log\n");
        ASSERT_EQ(::chmod((mine_ + "/JOV/OPELOG/OpeLog_20261214.txt").c_str(), 0644), 0);
        WriteLinuxFile(mine_ + "/TEMP/WQDS0000/WORK.DAT", "left three days ago");
        WriteLinuxFile(mine_ + "/JOV/NOTE.TXT", "a note");
    }
    // A link of the owner's at the path (Linux), to the folder.
    static void Plant(const std::string& at, const std::string& to, uid_t owner) {
        fs::remove_all(at);
        fs::create_symlink(to, at);
        ASSERT_EQ(::lchown(at.c_str(), owner, owner), 0);
    }
    // The drive's folders down to the level where the link stands, each a
    // group's (2775), and the link there leading to the same level of
    // the user's folder.
    void PlantAt(const std::string& level, uid_t owner) {
        const std::string drive = Root() + "/drive_c";
        if (level == "drive_c") {
            ASSERT_NO_FATAL_FAILURE(Plant(drive, mine_, owner));
            return;
        }
        fs::remove_all(drive);
        fs::create_directories(drive);
        ::chmod(drive.c_str(), 02775);
        if (level == "JOV") {
            ASSERT_NO_FATAL_FAILURE(Plant(drive + "/JOV", mine_ + "/JOV", owner));
            return;
        }
        fs::create_directories(drive + "/JOV");
        ::chmod((drive + "/JOV").c_str(), 02775);
        ASSERT_NO_FATAL_FAILURE(Plant(drive + "/JOV/OPELOG", mine_ + "/JOV/OPELOG", owner));
    }
    // The check once through another's link at the level and once through
    // the user's own, the user's folder laid out anew after each.
    void ThroughEachLink(const std::string& what, const char* level, const std::function<void(bool own)>& check) {
        for (const uid_t owner : {kOther, ::geteuid()}) {
            const bool own = owner == ::geteuid();
            SCOPED_TRACE(what + " through " + (own ? "the user's own" : "another's") + " link at " + level);
            ASSERT_NO_FATAL_FAILURE(PlantAt(level, owner));
            qrx::StartRunForTest();
            check(own);
            ASSERT_NO_FATAL_FAILURE(LayOutMine());
        }
    }
    std::string mine_;
};

// Each road that changes a name, at a file below the level the link
// stands at: refused for another's link, the user's folder as it was;
// followed for the user's own.
TEST_F(FolderOnTheWay, NoRoadGoesThroughAnothersLinkAboveTheFile) {
    struct Road {
        const char* what;
        const char* level;  // the folder the link stands at
        std::function<bool()> run;
    } roads[] = {
        {"a settings write", "drive_c",
         [] { return qrx::WriteProfileString("WORK", "AutoSave", "3", "C:\\JOV\\QRXWEB.INI"); }},
        {"a settings write", "JOV",
         [] { return qrx::WriteProfileString("WORK", "AutoSave", "3", "C:\\JOV\\QRXWEB.INI"); }},
        {"a log appended to, no link at its name", "OPELOG",
         [] {
             const int fd = qrx::FileOpen("C:\\JOV\\OPELOG\\OpeLog_20261214.txt",
                                          qrx::kOpenWrite | qrx::kOpenCreate | qrx::kOpenAppend | qrx::kOpenNoLink);
             const bool ok = fd >= 0 && qrx::FileWrite(fd, "x\n", 2) == 2;
             qrx::FileClose(fd);
             return ok;
         }},
        {"a new log file", "OPELOG",
         [] {
             FILE* f = qrx::StreamOpen("C:\\JOV\\OPELOG\\OpeLog_20261217.txt", "a");
             const bool ok = f && std::fputs("x\n", f) >= 0;
             return f && std::fclose(f) == 0 && ok;
         }},
        {"a file made anew", "JOV",
         [] {
             FILE* f = qrx::StreamOpen("C:\\JOV\\NEW.TXT", "wx");
             return f && std::fclose(f) == 0;
         }},
        {"a work file beside a target", "JOV",
         [] {
             std::string made;
             const int fd = qrx::NewWorkFile("C:\\JOV\\QRXWEB.INI", ".~wr", made);
             if (fd >= 0) {
                 qrx::FileClose(fd);
                 qrx::DeleteFileAt(made);
             }
             return fd >= 0;
         }},
        {"a folder made", "JOV", [] { return qrx::CreateFolder("C:\\JOV\\SUB"); }},
        {"a folder of the user's alone made", "drive_c",
         [] { return qrx::CreatePrivateFolderAt(qrx::ToLinuxPath("C:\\JOV\\MINE")); }},
        {"a file deleted", "JOV", [] { return qrx::DeleteFileAt("C:\\JOV\\NOTE.TXT"); }},
        {"a file deleted by a clean-up", "drive_c", [] { return qrx::DeleteFileForCleanup("C:\\JOV\\NOTE.TXT"); }},
        {"a file renamed", "JOV", [] { return qrx::MoveFileTo("C:\\JOV\\NOTE.TXT", "C:\\JOV\\NOTE2.TXT"); }},
        {"a file's mode changed", "JOV", [] { return qrx::SetFileReadOnly("C:\\JOV\\NOTE.TXT", true); }},
        {"a file replaced", "drive_c", [] { return qrx::WriteFileReplacing("C:\\JOV\\NOTE.TXT", "replaced"); }},
        {"an old working folder emptied", "drive_c",
         [] { return qrx::EmptyAndRemoveOwnFolder(qrx::ToLinuxPath("C:\\TEMP\\WQDS0000")); }},
        {"an old working folder taken as the user's", "drive_c",
         [] { return qrx::IsOwnFolderNoLinkAt(qrx::ToLinuxPath("C:\\TEMP\\WQDS0000")); }},
    };
    const std::string before = Listing(mine_);
    for (const Road& road : roads) {
        ASSERT_NO_FATAL_FAILURE(ThroughEachLink(road.what, road.level, [&](bool own) {
            EXPECT_EQ(road.run(), own);
            if (!own) {
                EXPECT_EQ(Listing(mine_), before);
            }
        }));
    }
}

// Reads too: what another's link on the way leads to is not read, looked
// at or listed, and the end of the next operation names the file and the
// link (a look too: the file may be there); the user's own link leads where
// it leads. A folder looked for to be made says its link in its own words.
TEST_F(FolderOnTheWay, NoReadGoesThroughAnothersLinkAboveTheFile) {
    struct Road {
        const char* what;
        const char* level;
        const char* file;  // named as not read, or null for a look that says nothing
        std::function<bool()> run;
    } roads[] = {
        {"a settings file read", "drive_c", "C:\\JOV\\QRXWEB.INI",
         [] { return qrx::GetProfileInt("WORK", "AutoSave", 0, "C:\\JOV\\QRXWEB.INI") == 7; }},
        {"a file read whole", "JOV", "C:\\JOV\\NOTE.TXT",
         [] {
             std::string bytes;
             return qrx::ReadFileWhole("C:\\JOV\\NOTE.TXT", bytes) && bytes == "a note";
         }},
        {"a stream read", "JOV", "C:\\JOV\\NOTE.TXT",
         [] {
             FILE* f = qrx::StreamOpen("C:\\JOV\\NOTE.TXT", "rb");
             char buf[16] = {};
             const bool ok = f && std::fread(buf, 1, sizeof buf, f) == 6 && std::string(buf) == "a note";
             return f && std::fclose(f) == 0 && ok;
         }},
        {"a folder listed", "OPELOG", "C:\\JOV\\OPELOG\\",
         [] { return qrx::FindFiles("C:\\JOV\\OPELOG\\*.txt").size() == 1; }},
        {"a file looked at", "JOV", "C:\\JOV\\NOTE.TXT", [] { return qrx::FileExists("C:\\JOV\\NOTE.TXT"); }},
        {"a folder looked at", "drive_c", "C:\\JOV\\OPELOG", [] { return qrx::DirectoryExists("C:\\JOV\\OPELOG"); }},
        {"a folder looked for to be made", "drive_c", nullptr, [] { return qrx::DirectoryStands("C:\\JOV\\OPELOG"); }},
    };
    for (const Road& road : roads) {
        ASSERT_NO_FATAL_FAILURE(ThroughEachLink(road.what, road.level, [&](bool own) {
            qrx::testing::MessageBoxRecorder boxes;
            {
                qrx::WriteOperation op(0, "qrxweb");
                EXPECT_EQ(road.run(), own);
            }
            if (own || !road.file) {
                EXPECT_TRUE(boxes.Calls().empty());
            } else {
                ASSERT_EQ(boxes.Calls().size(), 1u);
                EXPECT_EQ(boxes.Calls()[0].text,
                          qrx::SJ("次のファイルは読み込めませんでした。") + "\n" + road.file +
                              qrx::SJ("（他のユーザが置いたリンクです：") +
                              qrx::Utf8ToCp932(Root() + "/drive_c" +
                                               (std::string(road.level) == "drive_c" ? ""
                                                : std::string(road.level) == "JOV"   ? "/JOV"
                                                                                     : "/JOV/OPELOG")) +
                              qrx::SJ("）"));
            }
        }));
    }
}

// The temporary folder is held from its first use: a member who then
// renames drive_c and puts a link of theirs in its place, or exchanges it
// for a tree of folders, leads nothing the program does in it elsewhere.
// The sweep of dead lists, reads, made and removed work files all reach
// the folder held, and the tree in drive_c's place is left as it was (the
// memo there a link to a private file of the user's).
TEST_F(FolderOnTheWay, WhatLiesInTheHeldTemporaryFolderIsReachedFromItWhateverTakesDriveCsName) {
    for (const bool exchanged : {false, true}) {
        SCOPED_TRACE(exchanged ? "drive_c exchanged for a tree" : "another's link at drive_c");
        ASSERT_NO_FATAL_FAILURE(LayOutMine());
        const std::string drive = Root() + "/drive_c", listed = drive + "/TEMP/left.txt";
        fs::remove_all(drive);
        qrx::SetTempFolder("");
        qrx::testing::MakeFolders("C:\\TEMP\\QRXOWN");
        ::chmod((drive + "/TEMP").c_str(), 0700);
        ::chmod((drive + "/TEMP/QRXOWN").c_str(), 0700);
        WriteLinuxFile(drive + "/TEMP/memo.txt", "the document's memo");
        WriteLinuxFile(listed, "left by a killed run");
        WriteLinuxFile(drive + "/TEMP/QRXOWN/QRXP99998.OWN", listed + "\n");
        // The tree the member puts in drive_c's place.
        const std::string secret = Root() + "/private.txt";
        WriteLinuxFile(secret, "the user's private file");
        ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
        fs::create_directories(mine_ + "/TEMP/QRXOWN");
        ::chmod((mine_ + "/TEMP/QRXOWN").c_str(), 0700);
        fs::create_symlink(secret, mine_ + "/TEMP/memo.txt");
        WriteLinuxFile(mine_ + "/TEMP/report.txt", "the user's report");
        WriteLinuxFile(mine_ + "/TEMP/QRXOWN/QRXP99999.OWN", listed.substr(0, listed.rfind('/')) + "/report.txt\n");
        // Held from here.
        ASSERT_TRUE(qrx::TempFolderIsUsersAlone());
        std::string held = drive;
        if (exchanged) {
            ASSERT_EQ(::renameat2(AT_FDCWD, drive.c_str(), AT_FDCWD, mine_.c_str(), RENAME_EXCHANGE), 0);
            held = mine_;
        } else {
            held = Root() + "/drive_c.moved";
            fs::rename(drive, held);
            ASSERT_NO_FATAL_FAILURE(Plant(drive, mine_, kOther));
        }
        const std::string tree = exchanged ? drive : mine_;
        const std::string before = Listing(tree);
        std::string memo;
        EXPECT_TRUE(qrx::ReadFileWhole("C:\\TEMP\\memo.txt", memo));
        EXPECT_EQ(memo, "the document's memo");
        EXPECT_EQ(qrx::SweepDeadWorkFiles(), 1);
        EXPECT_FALSE(fs::exists(held + "/TEMP/left.txt"));
        std::string made;
        const int fd = qrx::NewWorkFile("C:\\TEMP\\WQDX", ".TMP", made);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(qrx::FileWrite(fd, "work", 4), 4);
        qrx::FileClose(fd);
        EXPECT_EQ(ReadLinuxFile(held + "/TEMP/" + made.substr(made.rfind('\\') + 1)), "work");
        EXPECT_TRUE(qrx::DeleteFileAt(made));
        EXPECT_TRUE(qrx::DeleteFileAt("C:\\TEMP\\memo.txt"));
        EXPECT_FALSE(fs::exists(held + "/TEMP/memo.txt"));
        EXPECT_EQ(Listing(tree), before);
        EXPECT_EQ(ReadLinuxFile(secret), "the user's private file");
        // Put back as it was, the held folder let go with it.
        if (exchanged) {
            ASSERT_EQ(::renameat2(AT_FDCWD, drive.c_str(), AT_FDCWD, mine_.c_str(), RENAME_EXCHANGE), 0);
        } else {
            fs::remove(drive);
            fs::rename(held, drive);
        }
        fs::remove_all(drive);
        fs::remove(secret);
    }
}

// Refused under an operation of the user's: its end names the file and
// the link on the way that stopped it. Said once: a later operation that
// only reads it names only the files it has not said yet.
TEST_F(FolderOnTheWay, ASettingsWriteRefusedForALinkOnTheWayNamesTheLink) {
    ASSERT_NO_FATAL_FAILURE(PlantAt("JOV", kOther));
    qrx::StartRunForTest();
    qrx::testing::MessageBoxRecorder boxes;
    {
        qrx::WriteOperation op(0, "qrxweb");
        EXPECT_FALSE(qrx::WriteProfileString("WORK", "AutoSave", "3", "C:\\JOV\\QRXWEB.INI"));
    }
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, qrx::SJ("設定ファイルに書き込めませんでした。") + "\nC:\\JOV\\QRXWEB.INI" +
                                         qrx::SJ("（他のユーザが置いたリンクです：") +
                                         qrx::Utf8ToCp932(Root() + "/drive_c/JOV") + qrx::SJ("）"));
    EXPECT_EQ(ReadLinuxFile(mine_ + "/JOV/QRXWEB.INI"), "[WORK]\r\nAutoSave=7\r\n");
    {
        qrx::WriteOperation op(0, "qrxweb");
        EXPECT_EQ(qrx::GetProfileInt("WORK", "AutoSave", 0, "C:\\JOV\\QRXWEB.INI"), 0);
        EXPECT_EQ(qrx::GetProfileInt("WORK", "AutoSave", 0, "C:\\JOV\\RENDAK.INI"), 0);
    }
    ASSERT_EQ(boxes.Calls().size(), 2u);
    EXPECT_EQ(boxes.Calls()[1].text, qrx::SJ("次のファイルは読み込めませんでした。") + "\nC:\\JOV\\RENDAK.INI" +
                                         qrx::SJ("（他のユーザが置いたリンクです：") +
                                         qrx::Utf8ToCp932(Root() + "/drive_c/JOV") + qrx::SJ("）"));
}

// A step tells whether its reads met another's link, and says them in
// place of "missing" or "damaged" in the words of an operation's end, once:
// the operation that runs names them no more. A settings file read so is
// told apart (the program goes on with its defaults); a file on Z: is named
// by its Linux path.
TEST_F(FolderOnTheWay, AStepTellsTheReadsItsWayRefusedAndSaysThemOnce) {
    ASSERT_NO_FATAL_FAILURE(PlantAt("JOV", kOther));
    const std::string jov = qrx::Utf8ToCp932(Root() + "/drive_c/JOV");
    const std::string outside = Root() + "/shared";
    fs::create_directories(mine_ + "/papers");
    WriteLinuxFile(mine_ + "/papers/x.wqd", "a package");
    ASSERT_NO_FATAL_FAILURE(Plant(outside, mine_ + "/papers", kOther));
    const auto said = [](const std::string& file, const std::string& link) {
        return qrx::SJ("次のファイルは読み込めませんでした。\n") + file + qrx::SJ("（他のユーザが置いたリンクです：") +
               link + qrx::SJ("）");
    };
    struct Case {
        const char* what;
        std::function<bool()> read;
        bool settings;
        std::string text;
    } cases[] = {
        {"a file looked at", [] { return qrx::FileExists("C:\\JOV\\NOTE.TXT"); }, false,
         said("C:\\JOV\\NOTE.TXT", jov)},
        {"a file read", [] { return qrx::FileOpen("C:\\JOV\\NOTE.TXT", qrx::kOpenRead) >= 0; }, false,
         said("C:\\JOV\\NOTE.TXT", jov)},
        {"a settings file read", [] { return qrx::GetProfileInt("WORK", "AutoSave", 0, "C:\\JOV\\QRXWEB.INI") == 7; },
         true, said("C:\\JOV\\QRXWEB.INI", jov)},
        {"a file on Z: read",
         [&] {
             std::string bytes;
             return qrx::ReadFileWhole(qrx::ToWindowsPath(outside + "/x.wqd"), bytes) && !bytes.empty();
         },
         false, said(qrx::Utf8ToCp932(outside + "/x.wqd"), qrx::Utf8ToCp932(outside))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qrx::StartRunForTest();
        qrx::testing::MessageBoxRecorder boxes;
        const qrx::ReadRefusalWatch before;
        {
            qrx::WriteOperation op(0, "qrxweb");
            const qrx::ReadRefusalWatch step;
            EXPECT_FALSE(c.read());
            EXPECT_TRUE(step.Met());
            EXPECT_EQ(step.Met(false), !c.settings);
            EXPECT_EQ(step.TakeText(false), c.settings ? "" : c.text);
            EXPECT_EQ(step.TakeText(), c.text);
            // Nothing met after the step.
            EXPECT_FALSE(qrx::ReadRefusalWatch().Met());
        }
        EXPECT_TRUE(boxes.Calls().empty()) << qrx::Cp932ToUtf8(boxes.Calls()[0].text);
        // The run remembers it for a step that depends on it, whatever was said.
        EXPECT_TRUE(before.Met());
        EXPECT_TRUE(qrx::ReadRefusalWatch::OfRun().Met());
        qrx::StartRunForTest();
        EXPECT_FALSE(qrx::ReadRefusalWatch::OfRun().Met());
    }
}

// The temporary folder reached through another's link at drive_c is none
// of the user's alone: nothing is made or listed in the folder the link
// leads to, whether TEMP is there or not, and the fault names the link.
TEST_F(FolderOnTheWay, TheTemporaryFolderIsNotTakenThroughAnothersLinkAndTheLinkIsNamed) {
    for (const bool tempThere : {true, false}) {
        SCOPED_TRACE(tempThere ? "TEMP there" : "no TEMP there");
        if (!tempThere) fs::remove_all(mine_ + "/TEMP");
        const std::string before = Listing(mine_);
        ASSERT_NO_FATAL_FAILURE(PlantAt("drive_c", kOther));
        qrx::SetTempFolder("");
        qrx::TempFolder();
        EXPECT_FALSE(qrx::TempFolderIsUsersAlone());
        std::string made;
        EXPECT_LT(qrx::NewWorkFile("C:\\TEMP\\WQDX", ".TMP", made), 0);
        EXPECT_EQ(Listing(mine_), before);
        const std::string text = qrx::TempFolderFaultText();
        EXPECT_NE(text.find(qrx::SJ("一時フォルダに至る途中のフォルダが他のユーザの置いたリンクのため使えません。")),
                  std::string::npos)
            << qrx::Cp932ToUtf8(text);
        EXPECT_NE(text.find(qrx::Utf8ToCp932(Root() + "/drive_c")), std::string::npos) << qrx::Cp932ToUtf8(text);
    }
}

// The log folder made for the user's own logs is the user's alone,
// whatever the umask of a group.
TEST_F(FolderOnTheWay, AFolderOfTheUsersAloneIsMadePrivateUnderAGroupUmask) {
    const mode_t old = ::umask(002);
    fs::create_directories(Root() + "/drive_c/JOV");
    ::chmod((Root() + "/drive_c/JOV").c_str(), 02775);
    const bool made = qrx::CreatePrivateFolderAt(qrx::ToLinuxPath("C:\\JOV\\OPELOG"));
    ::umask(old);
    ASSERT_TRUE(made);
    struct stat st;
    ASSERT_EQ(::lstat((Root() + "/drive_c/JOV/OPELOG").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

// A walk spells out where links lead, ".." from where a link led, and
// tells what stands in the way.
TEST_F(FolderOnTheWay, AWalkSpellsOutWhereItLeadsAndNamesTheLinkThatStops) {
    const std::string a = Root() + "/a";
    fs::create_directories(a + "/b");
    fs::create_symlink(a + "/b", Root() + "/own");
    struct Case {
        std::string path;
        qrx::LastLink last;
        bool ok;
        std::string name, spelt;
    } cases[] = {
        {a + "/b/f.txt", qrx::LastLink::Keep, true, "f.txt", a + "/b/f.txt"},
        {Root() + "/own/f.txt", qrx::LastLink::Keep, true, "f.txt", a + "/b/f.txt"},
        {Root() + "/own/../x", qrx::LastLink::Keep, true, "x", a + "/x"},
        {Root() + "/own", qrx::LastLink::Keep, true, "own", Root() + "/own"},
        {Root() + "/own", qrx::LastLink::Follow, true, "b", a + "/b"},
        {a + "/b/", qrx::LastLink::Keep, true, "b", a + "/b"},
        {a + "/missing/f.txt", qrx::LastLink::Keep, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        qrx::WalkedName w;
        ASSERT_EQ(qrx::WalkTo(c.path, c.last, w), c.ok);
        if (!c.ok) {
            EXPECT_EQ(errno, ENOENT);
            EXPECT_FALSE(qrx::WalkMetForeignLink());
            continue;
        }
        EXPECT_EQ(w.name, c.name);
        EXPECT_EQ(w.spelt, c.spelt);
    }
    ASSERT_NO_FATAL_FAILURE(PlantAt("JOV", kOther));
    qrx::WalkedName w;
    EXPECT_FALSE(qrx::WalkTo(Root() + "/drive_c/JOV/QRXWEB.INI", qrx::LastLink::Keep, w));
    EXPECT_EQ(errno, EACCES);
    EXPECT_TRUE(qrx::WalkMetForeignLink());
    EXPECT_EQ(qrx::LastRefusedLink(), Root() + "/drive_c/JOV");
}

// A library's static object may read a file at the process's exit, after
// the thread's own records went (they go first). Each case runs in a child
// that meets the failure once before, so the thread's records hold text,
// and again from an exit handler: the child ends by that handler, never
// by an abort in a record already gone.
namespace {
std::function<void()> g_atExit;
void RunAtExit() {
    g_atExit();
    _exit(0);
}
}  // namespace

TEST_F(FolderOnTheWay, AFailureMetAtTheProcesssExitIsNoCrash) {
    ASSERT_NO_FATAL_FAILURE(PlantAt("JOV", kOther));
    const std::string missing = "C:\\NOFOLDER\\a name longer than a short string holds.ini";
    struct Case {
        const char* what;
        std::function<void()> meet;
    } cases[] = {
        {"a read of a missing file",
         [&] {
             std::string out;
             qrx::ReadFileWhole(missing, out);
             (void)qrx::FailureFor(missing);
         }},
        {"a file found damaged",
         [&] { qrx::NoteDamaged(missing, qrx::Cause::Damaged, "at byte 12345678901234567890"); }},
        {"a walk refused at another's link",
         [&] {
             std::string out;
             qrx::ReadFileWhole("C:\\JOV\\QRXWEB.INI", out);
             (void)qrx::TakeForeignLinkCause();
             qrx::ReadFileWhole("C:\\JOV\\QRXWEB.INI", out);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            c.meet();
            g_atExit = c.meet;
            std::atexit(RunAtExit);
            std::exit(3);  // RunAtExit ends it with 0
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << signal;
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    }
}

// A pipe (or another thing that is no file) at a settings, registry or log
// name: never opened as a file, so nothing waits on it; the read goes on
// as with a file it cannot read, the write fails, and both are said with
// the cause.
TEST_F(FolderOnTheWay, APipeAtAFilesNameHoldsNothingAndIsSaid) {
    fs::create_directories(Root() + "/drive_c/JOV");
    const std::string ini = Root() + "/drive_c/JOV/QRXWEB.INI";
    ASSERT_EQ(::mkfifo(ini.c_str(), 0644), 0);
    const std::string log = Root() + "/drive_c/JOV/dbgout.txt";
    ASSERT_EQ(::mkfifo(log.c_str(), 0644), 0);

    std::string out;
    EXPECT_FALSE(qrx::ReadFileWhole("C:\\JOV\\QRXWEB.INI", out));
    EXPECT_LT(qrx::FileOpen("C:\\JOV\\QRXWEB.INI", qrx::kOpenRead), 0);
    EXPECT_EQ(errno, ENXIO);
    EXPECT_EQ(qrx::StreamOpen("C:\\JOV\\QRXWEB.INI", "r"), nullptr);
    EXPECT_EQ(qrx::StreamOpen("C:\\JOV\\dbgout.txt", "a"), nullptr);
    EXPECT_LT(
        qrx::FileOpen("C:\\JOV\\dbgout.txt", qrx::kOpenWrite | qrx::kOpenCreate | qrx::kOpenAppend | qrx::kOpenNoLink),
        0);
    EXPECT_EQ(qrx::GetProfileInt("WORK", "AutoSave", 5, "C:\\JOV\\QRXWEB.INI"), 5);

    qrx::StartRunForTest();
    qrx::testing::MessageBoxRecorder boxes;
    {
        qrx::WriteOperation op(0, "qrxweb");
        EXPECT_FALSE(qrx::WriteProfileString("WORK", "AutoSave", "3", "C:\\JOV\\QRXWEB.INI"));
    }
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, qrx::SJ("設定ファイルに書き込めませんでした。") + "\nC:\\JOV\\QRXWEB.INI" +
                                         qrx::SJ("（通常のファイルではありません）"));
    // Only read under an operation: named among the files not used.
    {
        qrx::WriteOperation op(0, "qrxweb");
        EXPECT_EQ(qrx::GetProfileInt("WORK", "Grid", 1, "C:\\JOV\\dbgout.txt"), 1);
    }
    ASSERT_EQ(boxes.Calls().size(), 2u);
    EXPECT_EQ(boxes.Calls()[1].text,
              qrx::SJ("次のファイルは通常のファイルではないため使えませんでした。") + "\nC:\\JOV\\dbgout.txt");
    struct stat st;
    ASSERT_EQ(::lstat(ini.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A terminal at a file's name (the user's own link to one) is refused as
// any device is, and never becomes the controlling terminal of a process
// that has none: a session of its own opens it by every road that refuses
// what is not a regular file, and has no terminal afterwards.
TEST_F(FolderOnTheWay, ATerminalAtAFilesNameNeverBecomesTheProcesssOwn) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string terminal = ::ptsname(master);
    fs::create_directories(Root() + "/drive_c/JOV");
    fs::create_symlink(terminal, Root() + "/drive_c/JOV/QRXWEB.INI");
    struct Road {
        const char* what;
        std::function<bool()> refused;
    } roads[] = {
        {"a file read", [] { return qrx::FileOpen("C:\\JOV\\QRXWEB.INI", qrx::kOpenRead) < 0; }},
        {"a stream read", [] { return qrx::StreamOpen("C:\\JOV\\QRXWEB.INI", "r") == nullptr; }},
        {"a log appended to",
         [] { return qrx::FileOpen("C:\\JOV\\QRXWEB.INI", qrx::kOpenWrite | qrx::kOpenAppend) < 0; }},
        {"a settings rewrite", [] { return !qrx::WriteProfileString("WORK", "AutoSave", "3", "C:\\JOV\\QRXWEB.INI"); }},
        {"a read lock",
         [] {
             qrx::FileReadLock lock;
             return !lock.Take("C:\\JOV\\QRXWEB.INI");
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Only plain calls, and the road, in the child: its answer is its status.
            if (::setsid() < 0) ::_exit(10);
            const bool refused = road.refused();
            const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
            ::_exit(!refused ? 11 : tty >= 0 ? 12 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "11: not refused; 12: the terminal became the child's";
    }
    ::close(master);
}

}  // namespace

namespace {

// Another member exchanges two names of a folder the group shares, over
// and over, while the user's walks go through one of them: the user's own
// link `mine` (to a folder of the user's) and the member's `evil` (to
// another folder of the user's, which the member cannot write).
class ExchangedNames {
public:
    ExchangedNames(const std::string& folder) : folder_(folder) {
        swapper_ = std::thread([this] {
            const int dir = ::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            while (!stop_.load(std::memory_order_relaxed))
                if (::renameat2(dir, "mine", dir, "evil", RENAME_EXCHANGE) == 0) swaps_.fetch_add(1);
            ::close(dir);
        });
    }
    ~ExchangedNames() { Stop(); }
    long Stop() {
        stop_ = true;
        if (swapper_.joinable()) swapper_.join();
        return swaps_;
    }

private:
    std::string folder_;
    std::atomic<bool> stop_{false};
    std::atomic<long> swaps_{0};
    std::thread swapper_;
};

}  // namespace

// What a walk judged of a link is what it reads and follows: a link of the
// user's own exchanged for another's between the two never leads the
// walk, nor the quick walk of a signal handler, where the other's leads.
TEST_F(FolderOnTheWay, ALinkExchangedBetweenItsLookAndItsUseLeadsNowhereElse) {
    const std::string out = Root() + "/out", a = Root() + "/a", b = Root() + "/b";
    fs::create_directories(out);
    ASSERT_EQ(::chmod(out.c_str(), 02775), 0);
    fs::create_directories(a);
    fs::create_directories(b);
    WriteLinuxFile(a + "/s.pdf", "A");
    WriteLinuxFile(b + "/s.pdf", "B");
    ASSERT_NO_FATAL_FAILURE(Plant(out + "/mine", a, ::geteuid()));
    ASSERT_NO_FATAL_FAILURE(Plant(out + "/evil", b, kOther));
    const std::string path = out + "/mine/s.pdf";
    long reachedMine = 0, steered = 0, quickMine = 0, quickSteered = 0;
    {
        ExchangedNames swapping(out);
        for (int i = 0; i < 20000; ++i) {
            qrx::WalkedName w;
            if (qrx::WalkTo(path, qrx::LastLink::Follow, w)) {
                if (w.spelt == a + "/s.pdf") ++reachedMine;
                if (w.spelt.rfind(b, 0) == 0) ++steered;
            }
            const int fd = qrx::OpenWalkedQuick(path.c_str(), O_RDONLY, 0, true, -1, nullptr);
            if (fd >= 0) {
                char c = 0;
                if (::read(fd, &c, 1) == 1) {
                    quickMine += c == 'A';
                    quickSteered += c == 'B';
                }
                ::close(fd);
            }
        }
        EXPECT_GT(swapping.Stop(), 0);
    }
    EXPECT_EQ(steered, 0) << "walks led where the other's link leads";
    EXPECT_EQ(quickSteered, 0) << "quick walks led where the other's link leads";
    // The user's own link is still followed whenever it stands there.
    EXPECT_GT(reachedMine, 0);
    EXPECT_GT(quickMine, 0);
    EXPECT_EQ(ReadLinuxFile(b + "/s.pdf"), "B");
}

namespace {

// A folder held for one operation of the thread is where the operation's
// names below it are looked up and reached: another member who exchanges
// it for a folder of theirs (with files of the same names in other case)
// leads no read, write, look or listing of the operation into theirs.
// Once the hold ends, the path is taken by its name again.
TEST_F(FolderOnTheWay, AFolderHeldForAnOperationIsWhereItsNamesAreReached) {
    const std::string shared = Root() + "/drive_c/SHARED";
    fs::create_directories(shared + "/DATA");
    fs::create_directories(shared + "/THEIRS");
    ASSERT_EQ(::chmod(shared.c_str(), 02775), 0);
    WriteLinuxFile(shared + "/DATA/table.csv", "mine");
    WriteLinuxFile(shared + "/THEIRS/TABLE.CSV", "theirs");
    WriteLinuxFile(shared + "/THEIRS/new.txt", "theirs");
    struct Road {
        const char* what;
        std::function<bool()> reached;  // the operation's road answered what it should
    } roads[] = {
        {"a name's case looked up", [] { return qrx::ToLinuxPath("C:\\SHARED\\DATA\\TABLE.CSV").ends_with("/table.csv"); }},
        {"a file read",
         [] {
             std::string got;
             return qrx::ReadFileWhole("C:\\SHARED\\DATA\\Table.csv", got) && got == "mine";
         }},
        {"a look", [] { return qrx::FileExists("C:\\SHARED\\DATA\\table.csv") && !qrx::FileExists("C:\\SHARED\\DATA\\x"); }},
        {"a file made", [] { return qrx::WriteFileReplacing("C:\\SHARED\\DATA\\new.txt", "made"); }},
        {"a listing",
         [] {
             const auto found = qrx::FindFiles("C:\\SHARED\\DATA\\*.csv");
             return found.size() == 1 && found[0].name == "table.csv";
         }},
        {"a rewrite under its lock",
         [] {
             qrx::FileRewriteLock lock;
             return lock.Take("C:\\SHARED\\DATA\\TABLE.CSV") && lock.Rewrite("rewritten");
         }},
    };
    const std::string mineAt = shared + "/DATA", theirsAt = shared + "/THEIRS";
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        const int found = qrx::OpenFolderWalked(mineAt);
        ASSERT_GE(found, 0);
        bool reached = false;
        {
            const qrx::FolderHeldForOperation held(mineAt, found);
            ::close(found);
            ASSERT_TRUE(held.Held());
            // Theirs takes the folder's name; the user's goes to theirs'.
            ASSERT_EQ(::renameat2(AT_FDCWD, mineAt.c_str(), AT_FDCWD, theirsAt.c_str(), RENAME_EXCHANGE), 0);
            reached = road.reached();
        }
        EXPECT_TRUE(reached);
        // Theirs, at the path now, as they left it.
        EXPECT_EQ(ReadLinuxFile(mineAt + "/TABLE.CSV"), "theirs");
        EXPECT_EQ(ReadLinuxFile(mineAt + "/new.txt"), "theirs");
        EXPECT_FALSE(fs::exists(mineAt + "/table.csv"));
        // The hold ended: the path is taken by its name again.
        std::string got;
        EXPECT_TRUE(qrx::ReadFileWhole("C:\\SHARED\\DATA\\new.txt", got));
        EXPECT_EQ(got, "theirs");
        ASSERT_EQ(::renameat2(AT_FDCWD, mineAt.c_str(), AT_FDCWD, theirsAt.c_str(), RENAME_EXCHANGE), 0);
        fs::remove(mineAt + "/new.txt");
        WriteLinuxFile(mineAt + "/table.csv", "mine");
    }
    // Held by one thread, the folder leads no other thread's walks.
    const int found = qrx::OpenFolderWalked(mineAt);
    ASSERT_GE(found, 0);
    const qrx::FolderHeldForOperation held(mineAt, found);
    ::close(found);
    ASSERT_EQ(::renameat2(AT_FDCWD, mineAt.c_str(), AT_FDCWD, theirsAt.c_str(), RENAME_EXCHANGE), 0);
    std::string other;
    std::thread([&] { (void)qrx::ReadFileWhole("C:\\SHARED\\DATA\\new.txt", other); }).join();
    EXPECT_EQ(other, "theirs");
    ASSERT_EQ(::renameat2(AT_FDCWD, mineAt.c_str(), AT_FDCWD, theirsAt.c_str(), RENAME_EXCHANGE), 0);
}

}  // namespace
