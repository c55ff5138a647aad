// The shut-down lock's tries: only a lock another instance holds is worth
// the wait; a name that can never be the lock ends the tries at once and
// is said once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "host/app/host_state.h"
#include "host/doc/zerivo_view.h"
#include "platform/app.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/winpath.h"
#include "testing/as_user.h"
#include "testing/at_once.h"
#include "testing/dialog_driver.h"
#include "testing/qrx_test.h"

namespace {

namespace fs = std::filesystem;

int g_pauses = 0;
void CountPause() { ++g_pauses; }

class EndingLockTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        InitHostPaths();
        ASSERT_EQ(::chmod(Root().c_str(), 02775), 0);
        lock_ = qrx::ToLinuxPath(EndingLockPath);
        fs::create_directories(fs::path(lock_).parent_path());
        for (const fs::path& p : {fs::path(Root()) / "drive_c", fs::path(lock_).parent_path()})
            ASSERT_EQ(::chmod(p.c_str(), 02775), 0);
    }
    void TearDown() override {
        LetGo();
        StartEndingLockRunForTest(nullptr);
        QrxTest::TearDown();
    }
    static void LetGo() {
        if (EndingLockHandle >= 0) qrx::FileClose(EndingLockHandle);
        EndingLockHandle = -1;
    }
    std::string lock_;
};

TEST_F(EndingLockTest, OnlyALockAnotherInstanceHoldsIsWaitedFor) {
    const std::string mine = Root() + "/mine.txt";
    std::ofstream(mine) << "the user's own file";
    std::unique_ptr<qrx::testing::LockKeptElsewhere> holder;
    struct Case {
        const char* what;
        std::function<void()> plant;
        bool taken;
        int pauses;
        bool said;
    } cases[] = {
        {"nothing there yet", [] {}, true, 0, false},
        {"the user's own file", [&] { std::ofstream(lock_) << ""; }, true, 0, false},
        {"held by another instance",
         [&] {
             std::ofstream(lock_) << "";
             holder = std::make_unique<qrx::testing::LockKeptElsewhere>(EndingLockPath);
             ASSERT_TRUE(holder->Kept());
         },
         false, 14, false},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(lock_.c_str(), 0644), 0); }, false, 0, true},
        {"a folder", [&] { fs::create_directory(lock_); }, false, 0, true},
        {"another user's file",
         [&] {
             std::ofstream(lock_) << "theirs";
             ASSERT_EQ(::chown(lock_.c_str(), 65534, 65534), 0);
         },
         false, 0, true},
        {"another user's link",
         [&] {
             fs::create_symlink(mine, lock_);
             ASSERT_EQ(::lchown(lock_.c_str(), 65534, 65534), 0);
         },
         false, 0, true},
        {"a link that leads nowhere", [&] { fs::create_symlink(Root() + "/none", lock_); }, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(lock_);
        ASSERT_NO_FATAL_FAILURE(c.plant());
        g_pauses = 0;
        StartEndingLockRunForTest(CountPause);
        qrx::testing::MessageBoxRecorder boxes;
        EXPECT_EQ(TakeEndingLock(), c.taken);
        EXPECT_EQ(EndingLockHandle >= 0, c.taken);
        EXPECT_EQ(g_pauses, c.pauses);
        EXPECT_EQ(boxes.Calls().size(), c.said ? 1u : 0u);
        if (c.said && boxes.Calls().size() == 1u) {
            const std::string head =
                qrx::SJ("次のファイルは終了処理のロックに使えないため、待たずに終了します。\n") + EndingLockPath;
            EXPECT_EQ(boxes.Calls()[0].text.substr(0, head.size()), head);
            // Said once in the run: a second end says nothing more.
            EXPECT_FALSE(TakeEndingLock());
            EXPECT_EQ(boxes.Calls().size(), 1u);
        }
        holder.reset();
        LetGo();
    }
}

// What the open of the lock met is its cause: its folder the user may not
// enter, or one that takes no new name from the user. Run as another user:
// a folder's mode keeps nothing from root.
TEST_F(EndingLockTest, WhatTheOpenMetIsSaidAsItsCause) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run a step as another user";
    const std::string jov = fs::path(lock_).parent_path().string();
    struct Case {
        const char* what;
        mode_t mode;
        std::string cause;
    } cases[] = {
        {"a folder the user may not enter", 0700, "（フォルダの読み取りが許可されていません：" + jov + "）"},
        {"a folder that takes no new name", 0755, "（書き込みが許可されていません：" + jov + "）"},
    };
    for (const fs::path& p : {fs::path(Root()), fs::path(Root()) / "drive_c"}) ASSERT_EQ(::chmod(p.c_str(), 0711), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(lock_);
        ASSERT_EQ(::chmod(jov.c_str(), c.mode), 0);
        std::string said;
        ASSERT_TRUE(qrx::testing::RunAsUser(
            qrx::testing::kNobody, qrx::testing::kNobody,
            [] {
                StartEndingLockRunForTest(CountPause);
                qrx::testing::MessageBoxRecorder boxes;
                if (TakeEndingLock()) return std::string("taken");
                return boxes.Calls().size() == 1u ? qrx::Cp932ToUtf8(boxes.Calls()[0].text) : std::string("not said");
            },
            said));
        EXPECT_EQ(said,
                  "次のファイルは終了処理のロックに使えないため、待たずに終了します。\nC:\\JOV\\Ending.SCH" + c.cause);
    }
    ASSERT_EQ(::chmod(jov.c_str(), 02775), 0);
}

int g_signalAtPause = 0;  // the pause an ending signal comes in; 0: none
void CountPauseSignalled() {
    if (++g_pauses == g_signalAtPause) qrx::TakeEndingSignalForTest(SIGTERM);
}

// A lock another instance holds is waited for once in a run: the window's
// close tries, and the teardown after it waits no more, taken or not. An
// ending signal in the wait ends the tries at the next one.
TEST_F(EndingLockTest, TheWaitIsOneRoundAndAnEndingSignalEndsIt) {
    std::ofstream(lock_) << "";
    qrx::testing::LockKeptElsewhere holder(EndingLockPath);
    ASSERT_TRUE(holder.Kept());
    struct Case {
        const char* what;
        int signalAt;
        int pauses;
    } cases[] = {
        {"no signal", 0, 14},
        {"a signal in the third pause", 3, 3},
        {"a signal in the first pause", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_pauses = 0;
        g_signalAtPause = c.signalAt;
        StartEndingLockRunForTest(CountPauseSignalled);
        qrx::testing::MessageBoxRecorder boxes;
        EXPECT_FALSE(TakeEndingLock());
        EXPECT_EQ(g_pauses, c.pauses);
        // The teardown after the close: no second round.
        EXPECT_FALSE(TakeEndingLock());
        EXPECT_EQ(g_pauses, c.pauses);
        EXPECT_TRUE(boxes.Calls().empty());
        qrx::TakeEndingSignalForTest(0);
    }
}

}  // namespace
