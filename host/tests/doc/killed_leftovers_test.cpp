// A process killed in the middle of writing a work file (an auto-save or a
// temporary save, first or later, a save of a copy, a download) leaves
// nothing the next start does not take: not the file it wrote, nor any
// other work file of its in the temporary folder, nor a part copy in the
// store; a process that still runs keeps its own, the user's file stays,
// and so does a data root reached through a link. The processes are this
// test program started again with only KilledInTheMiddle.WorkingSide
// selected; each stops inside the write it is told of, reports the file and
// waits to be killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/common/env/workdir.h"
#include "host/store/auto_save.h"
#include "host/store/mem_box.h"
#include "host/tests/road_fixture.h"
#include "platform/files.h"
#include "platform/ui/common_dialogs.h"
#include "platform/winpath.h"
#include "testing/qrx_test.h"
#include "testing/test_side.h"

namespace {

// The working side's orders, in its environment.
constexpr const char* kRootVar = "QRX_KILLED_ROOT";  // the root both sides share
constexpr const char* kStepVar = "QRX_KILLED_STEP";  // autosave, tempsave, savecopy, download
constexpr const char* kStopVar = "QRX_KILLED_STOP";  // the name the file it stops in starts with
constexpr const char* kRoleVar = "QRX_KILLED_ROLE";  // its report's name

std::string g_stopAt, g_report, g_ownRoot;

void Report(const std::string& text) {
    std::ofstream(g_report + ".part") << text;  // closed at the end of the statement
    std::filesystem::rename(g_report + ".part", g_report);
}

// The write seam: the first write into a file of the name it waits for
// reports the file and holds the process there for good.
void StopInTheWrite(int fd) {
    char buf[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf - 1);
    if (n <= 0) return;
    const std::string path(buf, size_t(n));
    const std::string base = path.substr(path.rfind('/') + 1);
    if (base.compare(0, g_stopAt.size(), g_stopAt) != 0) return;
    qrx::SetWriteHookForTest(nullptr);
    Report(path + "\n" + g_ownRoot + "\n");
    for (;;) ::pause();
}

// Each side's store of its own: a side that stops inside a save holds its
// store, which the other side would find in use.
std::string StoreOf(const std::string& role) { return "C:\\WqdBox-" + role; }

struct Case {
    const char* what;
    const char* step;
    const char* stopAt;
    const char* folder;       // where that work file lies (its Linux folder's name)
    int stepsBefore = 0;      // whole steps done before the one it stops in
    bool linkedRoot = false;  // the sides reach the data root through a link
};

class KilledInTheMiddle : public HostRoadFixture, public ::testing::WithParamInterface<Case> {
protected:
    void BeforeLoad() override { ServeFillInSample(); }

    struct Side {
        pid_t pid = -1;
        std::string file;  // the work file it stopped in (a Linux path)
        std::string root;  // its own test root, removed at the end
    };
    // A working side started and stopped inside its write; pid -1 when it
    // did not get there.
    Side Start(const std::string& role) {
        Side side;
        const std::string report = Root() + "/" + role + ".report";
        const pid_t pid =
            qrx::testing::StartTestSide(std::string("Writes/KilledInTheMiddle.WorkingSide/") + GetParam().what,
                                        {{kRootVar, GetParam().linkedRoot ? Root() + "/link" : Root()},
                                         {kStepVar, GetParam().step},
                                         {kStopVar, GetParam().stopAt},
                                         {kRoleVar, role}});
        if (pid <= 0) return side;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!std::filesystem::exists(report) && std::chrono::steady_clock::now() < until) {
            if (::waitpid(pid, nullptr, WNOHANG) == pid) return side;  // ended without stopping
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::ifstream in(report);
        std::getline(in, side.file);
        std::getline(in, side.root);
        side.pid = pid;
        if (side.file.empty()) Kill(side);
        return side;
    }
    static void Kill(Side& side) {
        if (side.pid <= 0) return;
        ::kill(side.pid, SIGKILL);
        ::waitpid(side.pid, nullptr, 0);
        side.pid = -1;
    }
    // What a process may leave behind: every file in the temporary folder
    // (the lists' own folder aside) and in the sides' stores, but for the
    // stores' indexes, their locks and the data files the indexes name.
    std::set<std::string> WorkFilesThere() const {
        namespace fs = std::filesystem;
        const fs::path drive = Root() + "/drive_c";
        std::set<std::string> there;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(drive / "TEMP", ec), end; !ec && it != end; it.increment(ec)) {
            if (it->path().filename() == "QRXOWN")
                it.disable_recursion_pending();
            else if (it->is_regular_file())
                there.insert(it->path());
        }
        for (const char* role : {"dead", "live"}) {
            std::set<std::string> kept{"WQDBOX", "QrxWeb_WQDBOX.lock"};
            CMemBox index;
            if (index.ReadIndex(StoreOf(role) + "\\WQDBOX") == 0)
                for (std::size_t i = 0; i < index.GetCount(); ++i) kept.insert(index.GetAt(i).dataFile);
            for (const fs::directory_entry& e : fs::directory_iterator(drive / ("WqdBox-" + std::string(role)), ec))
                if (!kept.count(e.path().filename())) there.insert(e.path());
        }
        return there;
    }
    static std::set<std::string> Without(const std::set<std::string>& all, const std::set<std::string>& less) {
        std::set<std::string> out;
        for (const std::string& f : all)
            if (!less.count(f)) out.insert(f);
        return out;
    }
    // What a start does first: the temporary folder's sweep, then its
    // store's (here each side's store in turn).
    static void NextStart() {
        CleanOldTempFolders();
        for (const char* role : {"dead", "live"}) {
            SetStoreFolderForTest(StoreOf(role));
            CAutoSave(0).StartUp();
        }
        SetStoreFolderForTest("C:\\WqdBox");
    }
    void TearDown() override {
        for (Side* s : {&dead_, &live_}) {
            Kill(*s);
            // The side's own end removes it too, maybe at this very moment.
            std::error_code ec;
            if (!s->root.empty()) std::filesystem::remove_all(s->root, ec);
        }
        HostRoadFixture::TearDown();
    }
    Side dead_, live_;
};

TEST_P(KilledInTheMiddle, TheNextStartSweepsTheKilledProcesssWorkFileOnly) {
    qrx::testing::MakeFolders("C:\\OUT");
    qrx::testing::MakeFolders("C:\\TEMP");
    WriteFile("C:\\OUT\\copy.wqd", "the user's earlier copy");
    if (GetParam().linkedRoot) std::filesystem::create_directory_symlink(Root(), Root() + "/link");
    const std::set<std::string> before = WorkFilesThere();
    dead_ = Start("dead");
    ASSERT_GT(dead_.pid, 0) << "the first process did not stop in its write";
    const std::set<std::string> deads = Without(WorkFilesThere(), before);
    live_ = Start("live");
    ASSERT_GT(live_.pid, 0) << "the second process did not stop in its write";
    const std::set<std::string> lives = Without(Without(WorkFilesThere(), before), deads);
    ASSERT_NE(dead_.file, live_.file);
    for (const Side* s : {&dead_, &live_})
        EXPECT_NE(s->file.find(std::string("/") + GetParam().folder), std::string::npos) << s->file;
    ASSERT_TRUE(std::filesystem::exists(dead_.file)) << dead_.file;
    ASSERT_TRUE(std::filesystem::exists(live_.file)) << live_.file;
    const pid_t deadPid = dead_.pid, livePid = live_.pid;
    Kill(dead_);

    NextStart();
    EXPECT_FALSE(std::filesystem::exists(dead_.file)) << dead_.file;
    for (const std::string& f : deads) EXPECT_FALSE(std::filesystem::exists(f)) << "the killed one's " << f;
    EXPECT_TRUE(std::filesystem::exists(live_.file)) << live_.file;
    for (const std::string& f : lives) EXPECT_TRUE(std::filesystem::exists(f)) << "the running one's " << f;
    EXPECT_FALSE(qrx::FileExists("C:\\TEMP\\QRXOWN\\QRXP" + std::to_string(deadPid) + ".OWN"));
    EXPECT_TRUE(qrx::FileExists("C:\\TEMP\\QRXOWN\\QRXP" + std::to_string(livePid) + ".OWN"));

    Kill(live_);
    NextStart();
    EXPECT_FALSE(std::filesystem::exists(live_.file)) << live_.file;
    for (const std::string& f : lives) EXPECT_FALSE(std::filesystem::exists(f)) << "the ended one's " << f;
    EXPECT_TRUE(qrx::FindFiles("C:\\TEMP\\QRXOWN\\*.OWN").empty());
    EXPECT_EQ(ReadFile("C:\\OUT\\copy.wqd"), "the user's earlier copy");
}

INSTANTIATE_TEST_SUITE_P(Writes, KilledInTheMiddle,
                         ::testing::Values(Case{"AutoSaveInTheWorkingCopysRewrite", "autosave", "~WQ", "TEMP"},
                                           Case{"AutoSaveInTheStoresIndex", "autosave", "WQDBOX.", "WqdBox-"},
                                           // The store has no index yet.
                                           Case{"FirstTempSaveInTheStoresCopy", "tempsave", "KBX", "WqdBox-"},
                                           // The working-state image's name used again.
                                           Case{"SecondAutoSaveInTheStoresCopy", "autosave", "KBX", "WqdBox-", 1},
                                           Case{"SecondTempSaveInTheStoresCopy", "tempsave", "KBX", "WqdBox-", 1},
                                           Case{"AutoSaveUnderALinkedRoot", "autosave", "~WQ", "TEMP", 0, true},
                                           Case{"SaveOfACopy", "savecopy", "~WQ", "OUT"},
                                           Case{"Download", "download", "qrxget", "TEMP"}),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.what); });

// Runs only as a working side of the test above: opens the fill-in sample,
// arms the write seam and does its step in the root both sides share.
TEST_P(KilledInTheMiddle, WorkingSide) {
    const char* root = std::getenv(kRootVar);
    if (!root || std::string(GetParam().step) != std::getenv(kStepVar) ||
        std::string(GetParam().stopAt) != std::getenv(kStopVar))
        GTEST_SKIP() << "a working side of TheNextStartSweepsTheKilledProcesssWorkFileOnly";
    g_ownRoot = Root();
    g_report = std::string(root) + "/" + std::getenv(kRoleVar) + ".report";
    g_stopAt = GetParam().stopAt;
    ::setenv("QRX_ROOT", root, 1);
    SetStoreFolderForTest(StoreOf(std::getenv(kRoleVar)));
    const std::string step = GetParam().step;
    if (step == "download") {
        qrx::SetWriteHookForTest(StopInTheWrite);
        OpenHostDocument(FillInSample(true), frame_);
    } else {
        ASSERT_TRUE(OpenHostDocument(FillInSample(false), frame_));
        qrx::testing::MessageBoxRecorder boxes;  // the temporary save's question: OK
        for (int i = 0; i <= GetParam().stepsBefore; ++i) {
            if (i == GetParam().stepsBefore) qrx::SetWriteHookForTest(StopInTheWrite);
            if (step == "autosave") {
                CAutoSave saver(frame_->Handle());
                saver.AutoSave();
            } else if (step == "tempsave") {
                OnTempSave(frame_->Handle(), false);
            } else {
                qrx::SetCommonDialogResponder([](qrx::CommonDialogCall& call) {
                    if (call.kind != qrx::CommonDialogCall::kSave) return false;
                    call.file->fileName = "C:\\OUT\\copy.wqd";
                    return true;
                });
                frame_->OnSaveCopyAs();
                qrx::SetCommonDialogResponder(nullptr);
            }
        }
    }
    qrx::SetWriteHookForTest(nullptr);
    Report("\n");  // never stopped: the other side's test fails
}

}  // namespace
