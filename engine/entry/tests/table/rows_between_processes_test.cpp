// Table rows copied in one engine process and pasted in another through
// the clipboard block and its copied-rows file. The paste side is this test
// program started again with only RowsBetweenProcesses.PasteSide selected;
// it reports through a file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/entry/tests/screen/entry_fixture.h"
#include "platform/process.h"
#include "platform/ui/clipboard.h"
#include "platform/winpath.h"
#include "testing/dialog_driver.h"
#include "testing/test_side.h"

using namespace entry_test;

namespace {

// Set in the paste side's environment: the root of the copying side.
constexpr const char* kPasteRootVar = "QRX_ROWS_PASTE_ROOT";

Tkdat Workers(std::vector<std::vector<std::string>> rows) {
    Tkdat k = TableItem(SJ("作業員"), {SJ("氏名"), SJ("職種")}, rows);
    k.table.rowCount = 5;
    return k;
}

class RowsBetweenProcesses : public EntryScreen {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EntryScreen::SetUp());
        // The paste side works in the copying side's root: the same
        // temporary folder, the same clipboard file.
        if (const char* r = std::getenv(kPasteRootVar); r && *r) {
            root = r;
            ::setenv("QRX_ROOT", r, 1);
            qrx::SetProcessIdForTest(2);
        } else {
            root = Root();
            qrx::SetProcessIdForTest(1);
        }
        ::setenv("QRX_CLIPBOARD_FILE", (root + "/clipboard.bin").c_str(), 1);
    }
    void TearDown() override {
        EntryScreen::TearDown();
        ::unsetenv("QRX_CLIPBOARD_FILE");
    }
    TAWinMain* OpenGrid(Tkdat table) {
        if (!Show({Plain("A", "a"), std::move(table)}, "A")) return nullptr;
        if (!OpenScreen()) return nullptr;
        List()->MoveToRow(1);
        Keys({qrx::VK_RETURN});
        return Client()->Mode() == 1 ? Client()->TableGrid() : nullptr;
    }
    std::string Column(int c) {
        std::string out;
        const Tarrys& t = Item(1).table;
        for (int r = 0; r < t.GetRowCount(c, true); ++r) out += (r ? "," : "") + std::string(t.GetCell(c, r, true));
        return out;
    }
    std::string RunPasteSide() {
        return qrx::testing::RunTestSide("RowsBetweenProcesses.PasteSide", {{kPasteRootVar, root}},
                                         root + "/paste_report.txt");
    }

    std::string root;
};

TEST_F(RowsBetweenProcesses, CopiedHereArePastedThere) {
    TAWinMain* g = OpenGrid(Workers({{SJ("山田"), SJ("鉄筋工")},
                                     {SJ("佐藤,一郎"),
                                      "\"A\"\x1f"
                                      "B"},
                                     {"c", "d"}}));
    ASSERT_NE(g, nullptr);
    Keys({qrx::VK_DOWN});
    OpenEntryFrameWindow()->RouteCommand(5100);  // the current row alone
    EXPECT_EQ(RunPasteSide(), SJ("佐藤,一郎") +
                                  ",x|\"A\"\x1f"
                                  "B,y");

    // A block naming a copied-rows file outside the user's temporary folder
    // is refused by the other process too.
    std::string bytes;
    ASSERT_TRUE(qrx::ClipboardGetData(EntryRowsClipboardFormat(), bytes));
    const auto path = DecodeRowBlock(bytes);
    ASSERT_TRUE(path);
    qrx::testing::MakeFolders("C:\\ELSE");
    std::filesystem::copy_file(qrx::ToLinuxPath(*path), qrx::ToLinuxPath("C:\\ELSE") + "/CLIPARRY.CSV");
    ASSERT_TRUE(qrx::ClipboardSetData(EntryRowsClipboardFormat(), EncodeRowBlock("C:\\ELSE\\CLIPARRY.CSV")));
    EXPECT_EQ(RunPasteSide(), "x|y");
}

// Runs only as the paste side of the test above.
TEST_F(RowsBetweenProcesses, PasteSide) {
    if (!std::getenv(kPasteRootVar)) GTEST_SKIP() << "the paste side of CopiedHereArePastedThere";
    TAWinMain* g = OpenGrid(Workers({{"x", "y"}}));
    ASSERT_NE(g, nullptr);
    qrx::testing::DialogDriver driver(qrx::testing::DialogDriver::Mode::Lenient);
    driver.When(3042).Press(1);
    OpenEntryFrameWindow()->RouteCommand(5110);
    qrx::PumpMessages();
    std::ofstream(root + "/paste_report.txt") << Column(0) << "|" << Column(1);
}

}  // namespace
