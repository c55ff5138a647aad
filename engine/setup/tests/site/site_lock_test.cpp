// The site lock: slots, the list file and its sweep, update lists, and the
// wait for a site that a second real process holds.
#include "engine/setup/site/site_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/common/env/fio.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/items/items.h"
#include "engine/common/tests/ui/dlg_fixture.h"
#include "engine/setup/tests/site/lock_peer.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/ui/message_loop.h"
#include "platform/winpath.h"
#include "platform/work_files.h"
#include "testing/dialog_driver.h"

namespace {

using qrx::SJ;
using qrx::testing::DialogDriver;

const char* const kSite = "C:\\SITES\\A\\";
const char* const kList = "C:\\SITES\\A\\GULIST.SX";

class SiteLockTest : public DlgTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DlgTest::SetUp());
        qrx::testing::MakeFolders(kSite);
    }
    void TearDown() override {
        for (int s = 0; s < kSiteLockSlots; ++s) {
            CloseUpdateList(s);
            ReleaseSiteLock(s);
        }
        ResetSysEnvForTest();
        DlgTest::TearDown();
    }
    // An update list file held open by its owner, as a registering process keeps it.
    int HoldList(const std::string& path) {
        WriteFile(path, "U,PC01\nD,DOC,1\n");
        const int fd = qrx::FileOpen(path, qrx::kOpenRead);
        EXPECT_TRUE(qrx::TryLockFile(fd, qrx::FileLockKind::Read));
        return fd;
    }
};

TEST_F(SiteLockTest, SlotsLockAndReleaseTheListFile) {
    EXPECT_EQ(ReleaseSiteLock(3), 0);  // a free slot
    for (int bad : {-1, 5}) {
        EXPECT_EQ(AcquireSiteLock(0, bad, kSite), -1);
        EXPECT_EQ(ReleaseSiteLock(bad), -1);
        EXPECT_EQ(PruneUpdateLists(bad), -1);
    }
    ASSERT_EQ(AcquireSiteLock(0, 2, "C:\\SITES\\A"), 0);  // with or without the backslash
    EXPECT_TRUE(qrx::FileExists(kList));
    EXPECT_EQ(SiteLockSlot(2).lockPath, kList);
    EXPECT_EQ(SiteLockSlot(2).ownHandle, SiteLockSlot(2).listHandle);
    EXPECT_EQ(FindSiteLock(kSite), 2);
    EXPECT_EQ(FindSiteLock("C:\\sites\\a"), 2);
    EXPECT_EQ(PruneUpdateLists(2), 0);
    EXPECT_EQ(ReleaseSiteLock(2), 0);
    EXPECT_FALSE(qrx::FileExists(kList));  // nothing pending
    EXPECT_EQ(SiteLockSlot(2).ownHandle, -1);
    EXPECT_EQ(FindSiteLock(kSite), -1);
}

TEST_F(SiteLockTest, LockingASlotAgainReleasesItFirst) {
    qrx::testing::MakeFolders("C:\\SITES\\B\\");
    ASSERT_EQ(AcquireSiteLock(0, 1, kSite), 0);
    ASSERT_EQ(AcquireSiteLock(0, 1, "C:\\SITES\\B\\"), 0);
    EXPECT_FALSE(qrx::FileExists(kList));
    EXPECT_TRUE(qrx::FileExists("C:\\SITES\\B\\GULIST.SX"));
    EXPECT_EQ(SiteLockSlot(1).lockPath, "C:\\SITES\\B\\GULIST.SX");
    // The first site is free again: another slot takes it at once.
    EXPECT_EQ(AcquireSiteLock(0, 0, kSite), 0);
}

TEST_F(SiteLockTest, WithoutAFolderTheCurrentSiteIsLocked) {
    qrx::testing::MakeFolders("C:\\ROOT\\S1\\");
    SetRootAndSite("C:\\ROOT\\", "S1");
    ASSERT_EQ(AcquireSiteLock(0, 0, nullptr), 0);
    EXPECT_EQ(SiteLockSlot(0).lockPath, "C:\\ROOT\\S1\\GULIST.SX");
    EXPECT_TRUE(qrx::FileExists("C:\\ROOT\\S1\\GULIST.SX"));
    EXPECT_EQ(SiteLockPath(""), "C:\\ROOT\\S1\\GULIST.SX");
}

TEST_F(SiteLockTest, SweepKeepsOnlyListsTheirOwnersHold) {
    const int held = HoldList("C:\\SITES\\A\\UAI0003.UX");
    WriteFile("C:\\SITES\\A\\UAI0002.UX", "");               // left empty by a process that died
    WriteFile("C:\\SITES\\A\\UAI0004.UX", "U,PC02\nD,X\n");  // closed by its owner
    WriteFile("C:\\SITES\\OUTSIDE.UX", "U,PC09\n");
    WriteFile(kList, "UAI0001,\nUAI0002,\r\nUAI0003,keep\n\nUAI0004,\n..\\OUTSIDE,\nUAI0005");
    ASSERT_EQ(AcquireSiteLock(0, 1, kSite), 0);
    EXPECT_EQ(PruneUpdateLists(1), 1);
    EXPECT_EQ(ReadFile(kList), "UAI0003,keep\n");
    EXPECT_FALSE(qrx::FileExists("C:\\SITES\\A\\UAI0002.UX"));
    EXPECT_FALSE(qrx::FileExists("C:\\SITES\\A\\UAI0004.UX"));
    EXPECT_TRUE(qrx::FileExists("C:\\SITES\\A\\UAI0003.UX"));
    EXPECT_TRUE(qrx::FileExists("C:\\SITES\\OUTSIDE.UX"));  // a name that leaves the folder is only dropped
    EXPECT_EQ(ReleaseSiteLock(1), 0);
    EXPECT_TRUE(qrx::FileExists(kList));  // a list is pending
    qrx::FileClose(held);
    ASSERT_EQ(AcquireSiteLock(0, 1, kSite), 0);
    EXPECT_EQ(ReleaseSiteLock(1), 0);
    EXPECT_FALSE(qrx::FileExists(kList));
    EXPECT_FALSE(qrx::FileExists("C:\\SITES\\A\\UAI0003.UX"));
}

// A site folder reached through another user's link: the sweep deletes no
// update list where the link leads.
TEST_F(SiteLockTest, TheSweepDeletesNothingThroughAnothersLinkAtTheSiteFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
    WriteFile("C:\\SITES\\A\\UAI0002.UX", "");  // as a process that died leaves it
    WriteFile(kList, "UAI0002,\n");
    const std::string link = qrx::ToLinuxPath("C:\\SITES") + "/L";
    ASSERT_EQ(::symlink(qrx::ToLinuxPath("C:\\SITES\\A").c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
    if (AcquireSiteLock(0, 1, "C:\\SITES\\L\\") == 0) {
        PruneUpdateLists(1);
        ReleaseSiteLock(1);
    }
    EXPECT_TRUE(qrx::FileExists("C:\\SITES\\A\\UAI0002.UX"));
}

TEST_F(SiteLockTest, ReadUpdateListGivesTheLinesAndTellsOwnership) {
    const int held = HoldList("C:\\SITES\\A\\UAI0100.UX");
    WriteFile("C:\\SITES\\A\\UAI0100.UX", "U,PC01\nd,DOC,1\nK,key,val\nX,a,b,c\nD\n");
    TDicAry lines;
    EXPECT_EQ(ReadUpdateList("C:\\SITES\\A\\UAI0100.UX", lines), 0);
    ASSERT_EQ(lines.size(), 5u);
    const struct {
        int number;
        const char* key;
        const char* value;
    } want[] = {{0, "PC01", ""}, {1, "DOC", "1"}, {2, "key", "val"}, {3, "a", "b"}, {1, "", ""}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(lines[i].number, want[i].number) << i;
        EXPECT_EQ(lines[i].key, want[i].key) << i;
        EXPECT_EQ(lines[i].value, want[i].value) << i;
    }
    qrx::FileClose(held);
    EXPECT_EQ(ReadUpdateList("C:\\SITES\\A\\UAI0100.UX", lines), -1);
    EXPECT_FALSE(qrx::FileExists("C:\\SITES\\A\\UAI0100.UX"));
    EXPECT_EQ(ReadUpdateList("C:\\SITES\\A\\UAI0100.UX", lines), -1);  // gone
    EXPECT_TRUE(lines.empty());
}

TEST_F(SiteLockTest, RegisteredListsRefuseTheSameObject) {
    ASSERT_EQ(AcquireSiteLock(0, 1, kSite), 0);
    TDicAry keys;
    for (const char* k : {"A", "B"}) {
        TDic d;
        d.key = k;
        d.value = "v";
        keys.push_back(d);
    }
    ASSERT_EQ(RegisterUpdateList("DOC", "1", &keys, 1), 0);
    const std::string name = SiteLockSlot(1).updateName;
    ASSERT_EQ(name.size(), 7u);
    EXPECT_EQ(name.substr(0, 3), "UAI");
    const std::string list = std::string(kSite) + name + ".UX";
    EXPECT_EQ(ReadFile(list), "U," + std::string(GetEngineUserName()) + "\nD,DOC,1\nK,A,v\nK,B,v\n");
    EXPECT_EQ(ReadFile(kList), name + ",\n");
    EXPECT_EQ(ReleaseSiteLock(1), 0);  // the registration outlives the lock
    EXPECT_TRUE(qrx::FileExists(kList));

    ASSERT_EQ(AcquireSiteLock(0, 2, kSite), 0);
    TDicAry mine;
    TDic a;
    a.key = "a";
    a.value = "V";
    mine.push_back(a);
    EXPECT_EQ(RegisterUpdateList("doc", "1", &mine, 2), -1);
    EXPECT_EQ(LockConflictUser(), GetEngineUserName());
    EXPECT_EQ(RegisterUpdateList("DOC", nullptr, &mine, 2), -1);  // any document of it
    EXPECT_EQ(RegisterUpdateList("DOC", "2", &mine, 2), 0);
    EXPECT_EQ(mine[0].number, -1);  // the other list has it already
    const std::string second = SiteLockSlot(2).updateName;
    EXPECT_EQ(ReadFile(std::string(kSite) + second + ".UX"), "U," + std::string(GetEngineUserName()) + "\nD,DOC,2\n");
    EXPECT_EQ(PruneUpdateLists(2), 2);

    EXPECT_EQ(CloseUpdateList(1), 0);  // the site is held by slot 2: its line goes through that lock
    EXPECT_FALSE(qrx::FileExists(list));
    EXPECT_EQ(ReadFile(kList), second + ",\n");
    EXPECT_EQ(CloseUpdateList(1), -1);
    EXPECT_EQ(CloseUpdateList(2), 0);
    EXPECT_EQ(ReleaseSiteLock(2), 0);
    EXPECT_FALSE(qrx::FileExists(kList));
}

TEST_F(SiteLockTest, NewUpdateListsNeverReplaceAFile) {
    WriteFile("C:\\SITES\\A\\UAI0007.UX", "U,OTHER\n");
    EXPECT_FALSE(WriteUpdateList("C:\\SITES\\A\\UAI0007.UX", nullptr, "X", nullptr));
    EXPECT_EQ(ReadFile("C:\\SITES\\A\\UAI0007.UX"), "U,OTHER\n");
    EXPECT_TRUE(WriteUpdateList("C:\\SITES\\A\\UAI0008.UX", nullptr, "X", nullptr));
    EXPECT_EQ(ReadFile("C:\\SITES\\A\\UAI0008.UX"), "U," + std::string(GetEngineUserName()) + "\nD,X\n");
    std::string name;
    MakeUpdateListName(name, kSite, "UX");
    ASSERT_EQ(name.size(), 7u);
    EXPECT_FALSE(qrx::FileExists(std::string(kSite) + name + ".UX"));
}

TEST_F(SiteLockTest, SecondProcessWaitsUntilTheFirstLetsGo) {
    LockPeer peer("lock", kSite, Root());
    ASSERT_TRUE(peer.Started());
    ASSERT_TRUE(peer.Ready());
    DialogDriver driver(DialogDriver::Mode::Strict);
    std::chrono::steady_clock::time_point released, done;
    // A person waits: the dialog goes by its own retry.
    driver.When(5001).Do([&](qrx::Dialog& d) {
        peer.Go();
        released = std::chrono::steady_clock::now();
        const qrx::Hwnd h = d.Handle();
        qrx::RunLoopUntil([h] { return !qrx::IsWindowVisible(h); }, 30000);
        done = std::chrono::steady_clock::now();
    });
    EXPECT_EQ(AcquireSiteLock(0, 1, kSite), 0);
    ASSERT_FALSE(driver.Records().empty());
    const auto& r = driver.Records()[0];
    EXPECT_EQ(r.caption, SJ("現場アクセス"));
    ASSERT_NE(r.StaticWithText(SJ("しばらくお待ち下さい．")), nullptr);
    EXPECT_EQ(r.texts.at(201), SJ("ｷｬﾝｾﾙ"));
    // One retry a second: the lock comes within about a second, so long
    // before the wait gives up, with room for a loaded machine.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(done - released).count(), 10000);
    EXPECT_EQ(SiteLockSlot(1).lockPath, kList);
    ASSERT_TRUE(peer.Ended());
    EXPECT_EQ(peer.ExitCode(), 0);
}

TEST_F(SiteLockTest, CancellingTheWaitLeavesTheSlotFree) {
    LockPeer peer("lock", kSite, Root());
    ASSERT_TRUE(peer.Ready());
    for (int slot : {1, 3}) {
        DialogDriver driver(DialogDriver::Mode::Strict);
        driver.When(5001).Press(201);
        EXPECT_EQ(AcquireSiteLock(0, slot, kSite), -1);
        EXPECT_EQ(SiteLockSlot(slot).ownHandle, -1);
        EXPECT_TRUE(SiteLockSlot(slot).lockPath.empty());
    }
    peer.Go();
    ASSERT_TRUE(peer.Ended());
    ASSERT_EQ(AcquireSiteLock(0, 1, kSite), 0);
    // Another slot of this process waits for the site as well.
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(5001).Press(201);
    EXPECT_EQ(AcquireSiteLock(0, 2, kSite), -1);
    EXPECT_EQ(SiteLockSlot(1).lockPath, kList);
}

TEST_F(SiteLockTest, AListHeldByAnotherProcessSurvivesTheSweep) {
    LockPeer peer("list", kSite, Root());
    ASSERT_TRUE(peer.Ready());
    const std::string before = ReadFile(kList);
    ASSERT_EQ(before.size(), 9u);  // "UAI####,\n"
    const std::string list = std::string(kSite) + before.substr(0, 7) + ".UX";
    ASSERT_EQ(AcquireSiteLock(0, 1, kSite), 0);
    EXPECT_EQ(PruneUpdateLists(1), 1);
    EXPECT_EQ(ReleaseSiteLock(1), 0);
    EXPECT_EQ(ReadFile(kList), before);
    EXPECT_TRUE(qrx::FileExists(list));
    // Once that process has ended, its list is an orphan and goes.
    peer.Go();
    ASSERT_TRUE(peer.Ended());
    ASSERT_EQ(AcquireSiteLock(0, 1, kSite), 0);
    EXPECT_EQ(PruneUpdateLists(1), 0);
    EXPECT_EQ(ReleaseSiteLock(1), 0);
    EXPECT_FALSE(qrx::FileExists(kList));
    EXPECT_FALSE(qrx::FileExists(list));
}

// The list file under a failing read, write or rename: a sweep, a registration and
// its end either fail and leave the list byte for byte, or do exactly what
// they do without a fault. Either way a document another user holds stays
// refused, and the list is never left to name fewer update lists.
TEST_F(SiteLockTest, ListRewritesKeepTheListUnderReadAndWriteFaults) {
    const std::string before = "UAI0002,\nUAI0003,\n";
    const std::string swept = "UAI0003,\n";
    int held = -1;
    auto fresh = [&] {
        for (int s = 0; s < kSiteLockSlots; ++s) {
            CloseUpdateList(s);
            ReleaseSiteLock(s);
        }
        if (held >= 0) qrx::FileClose(held);
        for (const qrx::FindEntry& fe : qrx::FindFiles(std::string(kSite) + "*.*"))
            if (!fe.isDirectory) qrx::DeleteFileAt(std::string(kSite) + fe.name);
        held = HoldList(std::string(kSite) + "UAI0003.UX");  // another user works on DOC 1
        WriteFile(std::string(kSite) + "UAI0002.UX", "");    // left by a process that died
        WriteFile(kList, before);
        ASSERT_EQ(AcquireSiteLock(0, 1, kSite), 0);
    };
    // A list file naming the held list and one more: what a registration leaves.
    auto registered = [&](const std::string& text) {
        return text.size() == 18 && text.substr(0, 9) == swept && text.substr(9, 3) == "UAI" && text[17] == '\n';
    };
    const struct Road {
        const char* what;
        int (*run)();
        bool (*fine)(int r, const std::string& text, const std::string& swept, bool registeredText);
    } roads[] = {
        {"sweep", [] { return PruneUpdateLists(1); },
         [](int r, const std::string& text, const std::string& swept, bool) { return r == 1 && text == swept; }},
        {"register", [] { return RegisterUpdateList("DOC", "2", nullptr, 1); },
         [](int r, const std::string&, const std::string&, bool reg) { return r == 0 && reg; }},
        {"register and close", [] { return RegisterUpdateList("DOC", "2", nullptr, 1) == 0 ? CloseUpdateList(1) : -1; },
         // A line the close could not take out names a list that is gone: the next sweep drops it.
         [](int r, const std::string& text, const std::string& swept, bool reg) {
             return r == 0 && (text == swept || reg);
         }},
    };
    struct Fault {
        std::string what;
        std::function<void()> arm;
    };
    std::vector<Fault> faults;
    for (int n = 1; n <= 5; ++n) {
        faults.push_back({"read error " + std::to_string(n), [n] { qrx::FailReadAfterForTest(n); }});
        faults.push_back(
            {"early end " + std::to_string(n), [n] { qrx::FailReadAfterForTest(n, qrx::ReadFault::EarlyEnd); }});
    }
    for (int n = 1; n <= 2; ++n) {
        faults.push_back({"write " + std::to_string(n), [n] { FioFailWriteAfterForTest(n); }});
        faults.push_back({"rename " + std::to_string(n), [n] { qrx::FailRenameAfterForTest(n); }});
    }

    for (const Road& road : roads) {
        int failures = 0;
        for (const Fault& fault : faults) {
            SCOPED_TRACE(std::string(road.what) + ", " + fault.what);
            fresh();
            fault.arm();
            const int r = road.run();
            qrx::FailReadAfterForTest(0);
            FioFailWriteAfterForTest(0);
            qrx::FailRenameAfterForTest(0);
            const std::string text = ReadFile(kList);
            if (r < 0) {
                ++failures;
                EXPECT_EQ(text, before);
            } else {
                EXPECT_TRUE(road.fine(r, text, swept, registered(text))) << r << " " << text;
            }
            EXPECT_TRUE(qrx::FindFiles(std::string(kList) + ".*.~wr").empty());
            // The document the other user holds is still refused to this one.
            CloseUpdateList(1);
            EXPECT_EQ(RegisterUpdateList("DOC", "1", nullptr, 1), -1);
            // Every update list on the disk is named by the list file.
            const std::string now = ReadFile(kList);
            for (const qrx::FindEntry& fe : qrx::FindFiles(std::string(kSite) + "UAI*.UX"))
                EXPECT_NE(now.find(fe.name.substr(0, 7)), std::string::npos) << fe.name;
        }
        EXPECT_GT(failures, 0);
    }
    if (held >= 0) qrx::FileClose(held);
}

}  // namespace
