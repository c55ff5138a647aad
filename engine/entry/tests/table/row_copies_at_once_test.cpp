// Engine processes of one user copying table rows at once: they share the
// temporary folder and so the copied-rows file. A paste reads that file at
// any moment, so it must always find a whole copy, one process's or
// another's, never a file cut short or none at all. The copying sides are
// this test program started again with only RowCopiesAtOnce.CopySide
// selected.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "engine/entry/tests/screen/entry_fixture.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/winpath.h"
#include "testing/test_side.h"

using namespace entry_test;

namespace {

// Set in a copying side's environment: the root of the reading side, and
// which side it is.
constexpr const char* kRootVar = "QRX_ROW_COPIES_ROOT";
constexpr const char* kSideVar = "QRX_ROW_COPIES_SIDE";
constexpr int kSides = 3;
constexpr int kCopies = 40;

// Side p's table: its one row is long, so a copy takes several writes.
Tkdat SideTable(int p) {
    const std::string cell(3000, char('a' + p));
    Tkdat k = TableItem(SJ("資材表"), {SJ("品名"), SJ("数量")}, {{cell, std::to_string(p)}});
    k.table.rowCount = 3;  // one row alone would open the element editor
    return k;
}

std::string SideCopy(int p) {
    return SJ("品名,数量") + "\r\n" + std::string(3000, char('a' + p)) + "," + std::to_string(p) + "\r\n";
}

class RowCopiesAtOnce : public EntryScreen {
protected:
    pid_t StartSide(int p, const std::string& root) {
        return qrx::testing::StartTestSide("RowCopiesAtOnce.CopySide",
                                           {{kRootVar, root}, {kSideVar, std::to_string(p)}});
    }
};

TEST_F(RowCopiesAtOnce, EveryReadMeetsAWholeCopy) {
    if (std::getenv(kRootVar)) GTEST_SKIP() << "a copying side";
    const std::string path = qrx::TempFolder() + "CLIPARRY.CSV";
    std::set<std::string> whole;
    for (int p = 0; p < kSides; ++p) whole.insert(SideCopy(p));
    std::vector<pid_t> sides;
    for (int p = 0; p < kSides; ++p) {
        const pid_t pid = StartSide(p, Root());
        ASSERT_GT(pid, 0);
        sides.push_back(pid);
    }
    // Read over and over until every side has ended.
    int reads = 0, missing = 0, cut = 0;
    bool seen = false;
    std::vector<int> codes(sides.size(), -1);
    for (size_t ended = 0; ended < sides.size();) {
        std::string now;
        const bool there = qrx::FileExists(path) && qrx::ReadFileWhole(path, now);
        if (there) {
            ++reads;
            seen = true;
            if (!whole.count(now)) ++cut;
        } else if (seen) {
            ++missing;
        }
        for (size_t k = 0; k < sides.size(); ++k) {
            int status = 0;
            if (codes[k] != -1 || ::waitpid(sides[k], &status, WNOHANG) != sides[k]) continue;
            codes[k] = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            ++ended;
        }
    }
    EXPECT_EQ(codes, std::vector<int>(sides.size(), 0));
    EXPECT_TRUE(seen);
    EXPECT_EQ(missing, 0) << "of " << reads << " reads";
    EXPECT_EQ(cut, 0) << "of " << reads << " reads";
    std::string last;
    ASSERT_TRUE(qrx::ReadFileWhole(path, last));
    EXPECT_EQ(whole.count(last), 1u);
    // Nothing else of the copies (a work file) is left beside the file.
    std::vector<std::string> left;
    for (const qrx::FindEntry& e : qrx::FindFiles(qrx::TempFolder() + "CLIPARRY*"))
        if (!e.isDirectory) left.push_back(e.name);
    EXPECT_EQ(left, std::vector<std::string>{"CLIPARRY.CSV"});
}

// Runs only as a copying side of the test above: its table's row copied
// over and over through the grid's command.
TEST_F(RowCopiesAtOnce, CopySide) {
    const char* root = std::getenv(kRootVar);
    const char* side = std::getenv(kSideVar);
    if (!root || !side) GTEST_SKIP() << "a copying side of EveryReadMeetsAWholeCopy";
    ::setenv("QRX_ROOT", root, 1);
    const int p = std::atoi(side);
    qrx::SetProcessIdForTest(0);
    // The sides share a root: each its own package.
    ASSERT_NE(Show({Plain("A", "a"), SideTable(p)}, "A", true, "C:\\IN\\side" + std::to_string(p) + ".wqd"), nullptr);
    ASSERT_NE(OpenScreen(), nullptr);
    List()->MoveToRow(1);
    Keys({qrx::VK_RETURN});
    ASSERT_EQ(Client()->Mode(), 1);
    const size_t shown = boxes->Calls().size();
    for (int i = 0; i < kCopies; ++i) {
        OpenEntryFrameWindow()->RouteCommand(5100);
        qrx::PumpMessages();
    }
    EXPECT_EQ(boxes->Calls().size(), shown);
}

}  // namespace
