// The table grid and the external-database window, with a stand-in for
// the window: records inserted or written over the current row, and rows
// of another table pasted through the window.
#include <gtest/gtest.h>

#include "engine/common/env/workdir.h"
#include "engine/entry/rules/db_import.h"
#include "engine/entry/tests/screen/entry_fixture.h"
#include "platform/ui/clipboard.h"
#include "testing/dialog_driver.h"
#include "testing/read_faults.h"

using namespace entry_test;

namespace {

// Opens the table the link names, links the columns named like its
// columns, and marks the records asked for.
struct StandIn {
    int opened = 0;
    std::string linkText;
    bool tablePaste = false;
    std::vector<int> marked;
    int current = 0;
    bool overwrite = false;

    DbImportWindow Install() {
        DbImportWindow w;
        w.open = [this](qrx::Hwnd, TSWin&, DbImportCache& c, bool, bool, bool paste) {
            ++opened;
            linkText = c.linkText;
            tablePaste = paste;
            const std::string path = c.linkText.substr(paste ? 2 : 1);  // after "D+" or "D"
            if (c.db.Open(path.c_str()) != 0 || c.db.BuildIndex(nullptr, false) < 0) return false;
            for (Nstr& link : c.links)
                for (size_t col = 0; col < c.db.header.size(); ++col)
                    if (link.text == c.db.header[col]) link.number = int(col);
            for (int r : marked) c.db.recordMarks[size_t(r)] = 1;
            c.db.currentRecord = current;
            c.db.overwrite = overwrite;
            return true;
        };
        w.close = [] {};
        return w;
    }
};

class TableDbImport : public EntryScreen {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EntryScreen::SetUp());
        WriteFile("C:\\DB\\M.CSV", SJ("資材,単価") + "\r\n" + SJ("鉄筋,28000") + "\r\n" + SJ("生コン,15000") + "\r\n" +
                                       SJ("砂,900") + "\r\n");
        SetDbImportWindow(window.Install());
    }
    void TearDown() override {
        SetDbImportWindow({});
        EntryScreen::TearDown();
    }
    TAWinMain* OpenGrid() {
        Tkdat k = TableItem(SJ("資材表"), {SJ("資材"), SJ("単価"), SJ("備考")}, {{"a", "1", "x"}, {"b", "2", "y"}});
        k.table.rowCount = 4;
        k.attr = "DC:\\DB\\M.CSV";
        k.flags |= ITEM_DBLINK;
        if (!Show({Plain("A", "a"), k}, "A")) return nullptr;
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
    void Answer(int command) {
        OpenEntryFrameWindow()->SendMessage(qrx::WM_COMMAND, command, 0);
        qrx::PumpMessages();
    }
    StandIn window;
};

TEST_F(TableDbImport, MarkedRecordsAreInsertedAtTheCursor) {
    TAWinMain* g = OpenGrid();
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(Enabled(CM_ENTRY_DB_IMPORT));
    Keys({qrx::VK_DOWN});
    window.marked = {0, 2};
    Keys({qrx::VK_F3});
    ASSERT_EQ(window.opened, 1);
    EXPECT_EQ(window.linkText, "DC:\\DB\\M.CSV");
    Answer(CM_ENTRY_DB_RESULT);
    EXPECT_EQ(Column(0), "a," + SJ("鉄筋") + "," + SJ("砂") + ",b");
    EXPECT_EQ(Column(1), "1,28000,900,2");
    EXPECT_EQ(Column(2), "x,,,y");  // a column the table does not have is emptied
    EXPECT_EQ(g->MarkCount, 3);
    Answer(CM_ENTRY_DB_CLOSED);
    EXPECT_FALSE(g->DbImportOpen());
}

// Records inserted near the end of the table push its rows below it, where
// they are kept as a row insert keeps them; an import that would pass the
// cells a column can store is refused whole, with the insert's message.
TEST_F(TableDbImport, InsertedRecordsKeepThePushedRowsOrAreRefusedWhenAColumnIsFull) {
    TAWinMain* g = OpenGrid();
    ASSERT_NE(g, nullptr);
    Tarrys& table = DocumentItems()->items[1].table;
    table.SetCell(0, 2, "c", true);
    table.SetCell(0, 3, "d", true);
    const Tarrys filled = table;
    Keys({qrx::VK_DOWN});
    Keys({qrx::VK_DOWN});
    ASSERT_EQ(g->CurrentRow, 2);
    struct Case {
        int room;  // cells column 備考 may still take; -1 no limit near
        const char* column0;
    } cases[] = {
        {-1, "a,b,#1,#3,c,d"},
        {2, "a,b,#1,#3,c,d"},
        {1, "a,b,c,d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        table = filled;
        if (c.room >= 0) {
            table.columns[2].cells.resize(size_t(kItemMaxRows - c.room));
            table.columns[2].cells.back() = "last";
        }
        const size_t calls = boxes->Calls().size();
        window.marked = {0, 2};
        Keys({qrx::VK_F3});
        Answer(CM_ENTRY_DB_RESULT);
        Answer(CM_ENTRY_DB_CLOSED);
        std::string want = c.column0;
        for (auto [mark, name] : {std::pair{"#1", "鉄筋"}, std::pair{"#3", "砂"}})
            if (const size_t at = want.find(mark); at != std::string::npos) want.replace(at, 2, SJ(name));
        EXPECT_EQ(Column(0), want);
        if (c.room >= 0) {
            EXPECT_EQ(table.GetCell(2, table.GetRowCount(2, true) - 1, true), "last");
        }
        if (c.room == 1) {
            ASSERT_EQ(boxes->Calls().size(), calls + 1);
            EXPECT_EQ(boxes->Calls().back().text, SJ("表の行数が上限に達しているため行を挿入出来ません"));
            EXPECT_TRUE(boxes->Calls().back().caption.ends_with(SJ("外部DB取込"))) << boxes->Calls().back().caption;
            EXPECT_EQ(table.GetRowCount(2, true), kItemMaxRows - 1);
        } else {
            EXPECT_EQ(boxes->Calls().size(), calls);
        }
    }
}

TEST_F(TableDbImport, OverwriteWritesTheCurrentRecordOverTheRow) {
    TAWinMain* g = OpenGrid();
    ASSERT_NE(g, nullptr);
    window.current = 1;
    window.overwrite = true;
    Keys({qrx::VK_F3});
    Answer(CM_ENTRY_DB_RESULT);
    EXPECT_EQ(Column(0), SJ("生コン") + ",b");
    EXPECT_EQ(Column(1), "15000,2");
    EXPECT_EQ(Column(2), "x,y");
}

TEST_F(TableDbImport, RowsOfAnotherTableArePastedThroughTheWindow) {
    TAWinMain* g = OpenGrid();
    ASSERT_NE(g, nullptr);
    // Rows copied from a table of other columns.
    const std::string path = std::string(GetSessionTempFolder()) + "\\CLIPARRY.CSV";
    WriteFile(path, SJ("資材,単価") + "\r\n" + SJ("砂利,700") + "\r\n");
    ASSERT_TRUE(qrx::ClipboardSetData(EntryRowsClipboardFormat(), EncodeRowBlock(path)));
    qrx::testing::DialogDriver driver(qrx::testing::DialogDriver::Mode::Strict);
    window.marked = {0};
    OpenEntryFrameWindow()->RouteCommand(5110);
    qrx::PumpMessages();
    EXPECT_TRUE(driver.Records().empty());  // no question for another table
    ASSERT_EQ(window.opened, 1);
    EXPECT_EQ(window.linkText, "D+" + path);
    EXPECT_TRUE(window.tablePaste);
    Answer(CM_ENTRY_DB_RESULT);
    EXPECT_EQ(Column(0), SJ("砂利") + ",a,b");
    // Without a window the paste is refused with a message.
    SetDbImportWindow({});
    Answer(CM_ENTRY_DB_CLOSED);
    OpenEntryFrameWindow()->RouteCommand(5110);
    qrx::PumpMessages();
    ASSERT_FALSE(boxes->Calls().empty());
    EXPECT_EQ(boxes->Calls().back().text, SJ("外部ＤＢ取込画面が開けないため、行データを貼り付け出来ません"));
    EXPECT_FALSE(g->DbImportOpen());
}

TEST_F(TableDbImport, RowsAreAddedToTheTableAppendedOrMerged) {
    TAWinMain* g = OpenGrid();
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(Enabled(CM_ENTRY_DB_ADD));
    const std::string before = ReadFile("C:\\DB\\M.CSV");
    // Both filled rows marked, appended.
    g->Marks[0] = g->Marks[1] = 1;
    g->UpdateMarkCount(false);
    boxes->Answer(qrx::IDYES);
    boxes->Answer(qrx::IDYES);  // the table outside the engine's folders may be rewritten
    Answer(CM_ENTRY_DB_ADD);
    EXPECT_EQ(ReadFile("C:\\DB\\M.CSV"), before + "a,1\r\nb,2\r\n") << BoxTexts();
    // One row merged by the current column (the key): the record of the same
    // material takes the row, the other marked row is appended.
    DocumentItems()->items[1].table.SetCell(0, 0, SJ("鉄筋"), true);
    DocumentItems()->items[1].table.SetCell(1, 0, "99", true);
    DocumentItems()->items[1].table.SetCell(0, 1, "c", true);
    boxes->Answer(qrx::IDNO);
    boxes->Answer(qrx::IDYES);
    Answer(CM_ENTRY_DB_ADD);
    EXPECT_EQ(ReadFile("C:\\DB\\M.CSV"), SJ("資材,単価") + "\r\n" + SJ("鉄筋,99") + "\r\n" + SJ("生コン,15000") +
                                             "\r\n" + SJ("砂,900") + "\r\na,1\r\nb,2\r\nc,2\r\n");
    // Cancel writes nothing.
    const std::string now = ReadFile("C:\\DB\\M.CSV");
    boxes->Answer(qrx::IDCANCEL);
    Answer(CM_ENTRY_DB_ADD);
    EXPECT_EQ(ReadFile("C:\\DB\\M.CSV"), now);
}

// The add writes every row of the table anew from its fields: a table
// the reader does not take whole would lose what it left out (the rest of
// a value or a line, what a NUL cuts, rows after a Ctrl-Z, rows past the
// index). Refused and said, the table as it was.
TEST_F(TableDbImport, RowsAreNotAddedToATableNotReadWhole) {
    TAWinMain* g = OpenGrid();
    ASSERT_NE(g, nullptr);
    const std::string head = SJ("資材,単価") + "\r\n" + SJ("鉄筋,28000") + "\r\n";
    std::string many = head;
    for (int i = 0; i < 9999; ++i) many += std::to_string(i) + ",1\r\n";
    struct Case {
        const char* what;
        std::string table;
        const char* cause;
    } cases[] = {
        {"a value over 3,999 bytes", head + "x," + std::string(4000, 'v') + "\r\n",
         "（読み取れる上限を超えています：3行目の値、3999バイトまで）"},
        {"a NUL", head + "y,1" + '\0' + "2\r\n", "（内容が壊れています：3行目にNUL文字（0x00）があります）"},
        {"rows after a Ctrl-Z", head + '\x1A' + "z,3\r\n",
         "（内容が壊れています：3行目以降が終端の印（0x1A）の後にあります）"},
        {"rows past the index", many, "（読み取れる上限を超えています：行数、9999行まで）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("C:\\DB\\M.CSV", c.table);
        g->Marks[0] = 1;
        g->UpdateMarkCount(false);
        boxes.reset();
        boxes = std::make_unique<qrx::testing::MessageBoxRecorder>();
        boxes->Answer(qrx::IDYES);
        Answer(CM_ENTRY_DB_ADD);
        EXPECT_EQ(ReadFile("C:\\DB\\M.CSV"), c.table);
        ASSERT_EQ(boxes->Calls().size(), 2u) << BoxTexts();
        EXPECT_EQ(qrx::Cp932ToUtf8(boxes->Calls()[1].text),
                  std::string("外部ＤＢに追加出来ません。\n表の一部を読めないため、書き換えません。\n\nC:\\DB\\M.CSV") +
                      c.cause);
    }
}

// Whatever step of an add fails, a read of the table or its rewrite, the
// user is told once: the table's own file box, or the add's box when the
// table said nothing. A run the fault spared says nothing.
TEST_F(TableDbImport, EveryFailureOfAnAddIsSaidOnce) {
    TAWinMain* g = OpenGrid();
    ASSERT_NE(g, nullptr);
    const std::string before = ReadFile("C:\\DB\\M.CSV");
    const std::string added = before + "a,1\r\n";
    struct Fault {
        std::string what;
        std::function<void()> arm;
    };
    std::vector<Fault> faults;
    std::vector<qrx::testing::ReadFaultCase> reads(std::begin(qrx::testing::kReadFaults),
                                                   std::end(qrx::testing::kReadFaults));
    reads.push_back({"errors from then on", qrx::ReadFault::ErrorOnwards});
    for (const auto& r : reads)
        for (int at = 1; at <= 24; ++at)
            faults.push_back({std::string(r.what) + " at read " + std::to_string(at),
                              [r, at] { qrx::FailReadAfterForTest(at, r.kind); }});
    for (int at = 1; at <= 3; ++at) {
        faults.push_back({"rename " + std::to_string(at), [at] { qrx::FailRenameAfterForTest(at); }});
        faults.push_back({"backup " + std::to_string(at), [at] { qrx::FailBackupAfterForTest(at); }});
        faults.push_back({"sync " + std::to_string(at), [at] { qrx::FailSyncAfterForTest(at); }});
    }
    auto off = [] {
        qrx::FailReadAfterForTest(0);
        qrx::FailRenameAfterForTest(0);
        qrx::FailBackupAfterForTest(0);
        qrx::FailSyncAfterForTest(0);
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.what);
        WriteFile("C:\\DB\\M.CSV", before);
        // Fresh answers: append, and yes to the rewrite of a table outside
        // the engine's folders when it is asked.
        boxes.reset();
        boxes = std::make_unique<qrx::testing::MessageBoxRecorder>();
        boxes->Answer(qrx::IDYES);
        boxes->Answer(qrx::IDYES);
        f.arm();
        Answer(CM_ENTRY_DB_ADD);
        off();
        size_t said = 0;
        for (const qrx::MessageBoxCall& c : boxes->Calls()) said += (c.style & 0xF) == qrx::MB_OK;
        const std::string now = ReadFile("C:\\DB\\M.CSV");
        if (now == added) {
            // Written; only a backup left stale is said.
            EXPECT_LE(said, 1u) << BoxTexts();
            if (said) {
                EXPECT_NE(BoxTexts().find("M.BAK"), std::string::npos) << BoxTexts();
            }
        } else {
            EXPECT_EQ(now, before);
            EXPECT_EQ(said, 1u) << BoxTexts();
        }
    }
}

}  // namespace
