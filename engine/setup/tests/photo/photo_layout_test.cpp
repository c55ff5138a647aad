// The photo layout: its text, its rows, its files, and the three dialogs as
// a person uses them.
#include "engine/setup/photo/photo_layout.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/common/env/sysenv.h"
#include "engine/common/tests/ui/dlg_fixture.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/ui/controls.h"
#include "platform/ui/user_input.h"
#include "platform/work_files.h"
#include "testing/dialog_driver.h"

namespace {

using qrx::SJ;
using qrx::testing::DialogDriver;
using qrx::testing::MessageBoxRecorder;

// Dialog numbers that tell driver.When which dialog a script belongs to. The layout dialog opens
// the save dialog with button 206 and the file list with button 205, so one test can queue scripts
// for several of them.
constexpr int kLayout = 2515, kSave = 2516, kOpen = 2517;

// Joins header and entries in one string, so a single comparison also shows that ratio, columns,
// order and line counts are unchanged.
std::string Text(const TDicAry& e, const PhotoLayoutHeader& h) {
    std::string s;
    FormatPhotoLayout(s, e, h);
    return s;
}

class PhotoLayoutTest : public DlgTest {
protected:
    // An ASSERT that fails in the base set-up returns only from that function, so the wrapper is
    // needed to stop here too. The folder is kept without a closing separator, and each use adds
    // its own.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DlgTest::SetUp());
        folder = PixCsvFolder();
        qrx::testing::MakeFolders(folder + "\\");
    }
    // GoogleTest runs this after a failed test too, so settings are reset whatever way the test
    // ended.
    void TearDown() override {
        ResetSysEnvForTest();
        DlgTest::TearDown();
    }
    // Writes the four-line form the reader accepts: marker, 0, comment, layout. The name must
    // bring its own extension, and an empty comment makes a file the open dialog leaves out.
    void Layout(const std::string& name, const std::string& comment, const std::string& layout) {
        WriteFile(folder + "\\" + name, "GALVO\n0\n" + comment + "\n" + layout + "\n");
    }
    std::string folder;
};

TEST_F(PhotoLayoutTest, TextReadsAndWritesBack) {
    // Where out differs from in, the text was put in order on the way through. "工種,,0" and
    // "種別,,-2" both read as one line, and one line with no display name is written as the bare
    // key. A missing last separator is added, while an empty entry between two separators is kept.
    const struct {
        std::string in;
        int ratio, columns;
        std::vector<std::tuple<std::string, std::string, int>> entries;
        std::string out;
    } cases[] = {
        {"", 30, 1, {}, "30;"},
        {SJ("40;ＩＤ番号;撮影年月日,日付,2;"), 40, 1,
         {{SJ("ＩＤ番号"), "", 1}, {SJ("撮影年月日"), SJ("日付"), 2}}, SJ("40;ＩＤ番号;撮影年月日,日付,2;")},
        {SJ("40,2;ＩＤ番号;"), 40, 2, {{SJ("ＩＤ番号"), "", 1}}, SJ("40,2;ＩＤ番号;")},
        {SJ("30;ＩＤ番号;;工種＋,,3"), 30, 1, {{SJ("ＩＤ番号"), "", 1}, {"", "", 1}, {SJ("工種＋"), "", 3}},
         SJ("30;ＩＤ番号;;工種＋,,3;")},
        {SJ("150,7;工種,,0;種別,,-2;細別,x,12;"), 150, 7,
         {{SJ("工種"), "", 1}, {SJ("種別"), "", 1}, {SJ("細別"), "x", 12}}, SJ("150,7;工種;種別;細別,x,12;")},
        {",;", 0, 1, {}, "0;"},  // an empty first field reads as 0
        {";", 30, 1, {}, "30;"},  // no header field at all
    };
    for (const auto& c : cases) {
        TDicAry e;
        PhotoLayoutHeader h;
        // No case expects 77, so a parser that left the ratio alone would be caught, even where
        // the expected value is 30.
        h.ratio = 77;
        ParsePhotoLayout(c.in, e, h);
        const std::string label = qrx::Cp932ToUtf8(c.in);
        EXPECT_EQ(h.ratio, c.ratio) << label;
        EXPECT_EQ(h.columns, c.columns) << label;
        // Must stop the test on a mismatch, because the loop below indexes c.entries by the size
        // of e.
        ASSERT_EQ(e.size(), c.entries.size()) << label;
        for (size_t i = 0; i < e.size(); ++i) {
            EXPECT_EQ(e[i].key, std::get<0>(c.entries[i])) << label;
            EXPECT_EQ(e[i].value, std::get<1>(c.entries[i])) << label;
            EXPECT_EQ(e[i].number, std::get<2>(c.entries[i])) << label;
        }
        EXPECT_EQ(Text(e, h), c.out) << label;
    }
    std::vector<std::string> pieces;
    // The empty piece between two separators counts, but nothing is added after the last one. The
    // next call reuses the same vector and expects 2 pieces, so the split must clear what was
    // there.
    SplitBySeparator(';', "a;;b;", pieces);
    EXPECT_EQ(pieces, (std::vector<std::string>{"a", "", "b"}));
    SplitBySeparator(';', SJ("表;能"), pieces);  // trail bytes 0x5C and 0x5C are not separators
    EXPECT_EQ(pieces.size(), 2u);
}

TEST_F(PhotoLayoutTest, RowsKeepTheNameColumnWholeCharacters) {
    // The name column is 18 bytes wide. ＩＤ番号 takes 8 and gets 10 spaces; "A" with eight
    // double-byte characters takes 17 and gets one space, since half a character may not fill the
    // last byte. The 21 single-byte letters are simply cut after R.
    const struct {
        std::string key;
        int lines;
        std::string value;
        std::string row;
    } cases[] = {
        {SJ("ＩＤ番号"), 1, "", SJ("ＩＤ番号") + std::string(10, ' ') + " | 1 | "},
        {SJ("撮影年月日"), 2, SJ("日付"), SJ("撮影年月日") + std::string(8, ' ') + " | 2 | " + SJ("日付")},
        // 19 bytes: the ninth double-byte character would start at byte 18.
        {"A" + SJ("工種区分予備１２３"), 12, "", "A" + SJ("工種区分予備１２") + " " + " | 12 | "},
        {"ABCDEFGHIJKLMNOPQRSTU", 1, "", "ABCDEFGHIJKLMNOPQR | 1 | "},
    };
    for (const auto& c : cases) {
        TDic e;
        e.key = c.key;
        e.number = c.lines;
        e.value = c.value;
        EXPECT_EQ(PhotoLayoutRowText(e), c.row) << qrx::Cp932ToUtf8(c.key);
    }
    // Order matters as well as count: the dialog tests pick names by position, 1 for ＩＤ番号 and 7
    // for 工種.
    EXPECT_EQ(PhotoFieldNames().size(), 38u);
    EXPECT_EQ(PhotoFieldNames().front(), SJ("(空)"));
    EXPECT_EQ(PhotoFieldNames().back(), SJ("撮影箇所＋"));
}

TEST_F(PhotoLayoutTest, LayoutFilesOfAnotherFormAreNotRead) {
    // Either kind of line end will do and the last one may be missing, but all four lines must be
    // there and not empty. The marker is compared with its case, and a second line other than 0 is
    // refused.
    const struct {
        std::string bytes;
        bool ok;
    } cases[] = {
        {"GALVO\n0\nComment\n40;A;\n", true},
        {"GALVO\r\n0\r\nComment\r\n40;A;\r\n", true},
        {"GALVO\n0\nComment\n40;A;", true},
        {"GALVO\n1\nComment\n40;A;\n", false},
        {"galvo\n0\nComment\n40;A;\n", false},
        {"GALVO\n0\n\n40;A;\n", false},
        {"GALVO\n0\nComment\n\n", false},
        {"GALVO\n0\nComment\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        // The same file is written over for each case. Its name without folder and extension, "T",
        // is what the reader hands back as the layout's name.
        WriteFile(folder + "\\T.PAF", c.bytes);
        std::string name, comment, layout;
        EXPECT_EQ(ReadPicLayoutFile(folder + "\\T.PAF", name, comment, layout), c.ok) << c.bytes;
        if (c.ok) {
            EXPECT_EQ(name, "T");
            EXPECT_EQ(comment, "Comment");
            EXPECT_EQ(layout, "40;A;");
        }
    }
    std::string n, c, l;
    EXPECT_FALSE(ReadPicLayoutFile(folder + "\\MISSING.PAF", n, c, l));
    ASSERT_TRUE(WritePicLayoutFile(folder + "\\W.PAF", "c", "30;x;"));
    EXPECT_EQ(ReadFile(folder + "\\W.PAF"), "GALVO\n0\nc\n30;x;\n");
    // The text goes through a work file named after the target; once the write has succeeded none
    // may be left beside it.
    EXPECT_TRUE(qrx::FindFiles(folder + "\\W.PAF.*.~wr").empty());
    EXPECT_FALSE(WritePicLayoutFile("C:\\NO\\SUCH\\W.PAF", "c", "30;x;"));
    // A write that fails leaves the old file as it was: every name a work
    // file could take is in the way.
    qrx::SetWorkNamePartsForTest({"blockedpart0"});
    // A folder now has the name the work file needs, so the file cannot be created and the write
    // has to give up before it touches W.PAF.
    qrx::testing::MakeFolders(qrx::WorkNameFor(folder + "\\W.PAF", ".~wr", "blockedpart0") + "\\");
    EXPECT_FALSE(WritePicLayoutFile(folder + "\\W.PAF", "new", "1;"));
    EXPECT_EQ(ReadFile(folder + "\\W.PAF"), "GALVO\n0\nc\n30;x;\n");
}

TEST_F(PhotoLayoutTest, DisplayNamesAreCutOnACharacterBoundary) {
    PhotoLayoutHeader h;
    TDicAry e;
    ParsePhotoLayout("30;A;", e, h);
    std::string typed;
    for (int i = 0; i < 30; ++i) typed += SJ("名");  // 60 bytes
    DialogDriver driver(DialogDriver::Mode::Strict);
    // No row is picked first, yet the typed name ends up in e[0], so the dialog must open with the
    // first row selected. Of the 60 bytes typed 58 are kept, which is 29 whole characters.
    driver.When(kLayout).Type(302, typed).Press(qrx::IDOK);
    RunPicInfoSetDlg(Owner(), h, e, PhotoFieldNames());
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].value, typed.substr(0, 58));
}

TEST_F(PhotoLayoutTest, DialogEditsAWorkingCopyAndHandsItBackOnOk) {
    PhotoLayoutHeader h;
    TDicAry e;
    ParsePhotoLayout(SJ("150,7;ＩＤ番号;撮影年月日,日付,2;"), e, h);
    const TDicAry before = e;
    // Cancel comes first because OK changes e, and both passes expect to start from the same two
    // entries.
    for (bool ok : {false, true}) {
        DialogDriver driver(DialogDriver::Mode::Strict);
        auto& s = driver.When(kLayout);
        // The rows move like this: 工種 is added to the two entries and goes up to the middle, then
        // ＩＤ番号 is pushed down from the top, which leaves 工種, ＩＤ番号, 撮影年月日. The spin steps +1, +1,
        // -1 take the new entry from 1 line to 2.
        s.Snapshot()
            .Pick(401, 7)  // 工種
            .Press(201)
            .Do([](qrx::Dialog& d) {
                auto* spin = d.ItemAs<qrx::UpDownControl>(1000);
                spin->Step(1);
                spin->Step(1);
                spin->Step(-1);
            })
            .Type(302, SJ("工種名"))
            .Press(203)  // up above 撮影年月日
            .Pick(402, 0)
            .Press(203)  // the first row stays
            .Press(204)
            .Snapshot()
            .Pick(402, 2)
            .Press(204)  // so does the last
            .Type(301, "25")
            .Pick(701, 1);
        s.Press(ok ? qrx::IDOK : qrx::IDCANCEL);
        int answer = 0;
        PhotoLayoutHeader hh = h;
        // The call returns true for Cancel as well as OK; only answer tells the two apart.
        EXPECT_TRUE(RunPicInfoSetDlg(Owner(), hh, e, PhotoFieldNames(), &answer));
        // The indices count one record for the opening of a dialog and one for each Snapshot, in
        // the order they happen. Here 0 is the opening, 1 the first Snapshot and 2 the second.
        const auto& first = driver.Records().at(1);
        EXPECT_EQ(first.texts.at(301), "40");  // 150 is out of range
        EXPECT_EQ(first.selections.at(701), 0);  // 7 columns: "1"
        EXPECT_EQ(first.items.at(402).size(), 2u);
        EXPECT_EQ(first.texts.at(302), "");
        const auto& moved = driver.Records().at(2);
        ASSERT_EQ(moved.items.at(402).size(), 3u);
        EXPECT_EQ(moved.items.at(402)[0], SJ("工種") + std::string(14, ' ') + " | 2 | " + SJ("工種名"));
        EXPECT_EQ(moved.items.at(402)[1], PhotoLayoutRowText(before[0]));
        EXPECT_EQ(moved.selections.at(402), 1);  // the selection follows the entry
        // The fields show the selected row, now ＩＤ番号 with one line and no display name, and not
        // the 2 and 工種名 entered for the row above it.
        EXPECT_EQ(moved.texts.at(901), "1");
        EXPECT_EQ(moved.texts.at(302), "");
        if (!ok) {
            EXPECT_EQ(answer, qrx::IDCANCEL);
            // Cancel gives back even the 150 and the 7 that the dialog could not show, so values
            // corrected for display must not leak into the header.
            EXPECT_EQ(Text(e, hh), Text(before, h));
            continue;
        }
        EXPECT_EQ(answer, qrx::IDOK);
        EXPECT_EQ(Text(e, hh), SJ("25,2;工種,工種名,2;ＩＤ番号;撮影年月日,日付,2;"));
    }
}

TEST_F(PhotoLayoutTest, RatioOutOfRangeIsRefused) {
    PhotoLayoutHeader h;
    TDicAry e;
    MessageBoxRecorder boxes;
    DialogDriver driver(DialogDriver::Mode::Strict);
    // With the ratio empty both OK and the save button 206 are refused and the dialog stays open,
    // so two messages are expected before Cancel ends it.
    driver.When(kLayout).Type(301, "").Press(qrx::IDOK).Press(206).Press(qrx::IDCANCEL);
    int answer = 0;
    RunPicInfoSetDlg(Owner(), h, e, PhotoFieldNames(), &answer);
    EXPECT_EQ(answer, qrx::IDCANCEL);
    ASSERT_EQ(boxes.Calls().size(), 2u);
    for (const auto& c : boxes.Calls()) {
        EXPECT_EQ(c.text, SJ("項目名表示割合が正しくありません。\n（有効範囲 0 ～ 99）"));
        EXPECT_EQ(c.caption, "NORVEL");
    }
}

TEST_F(PhotoLayoutTest, SaveWritesALayoutFileAndAsksBeforeReplacing) {
    Layout(SJ("ﾚｲｱｳﾄ1.PAF"), "old", "1;");
    PhotoLayoutHeader h;
    TDicAry e;
    ParsePhotoLayout(SJ("40;ＩＤ番号;"), e, h);
    // Answers are used in the order they are queued: No for the first question, Yes for the
    // second. The first save asks nothing, as its file is new.
    MessageBoxRecorder boxes;
    boxes.Answer(qrx::IDNO);
    boxes.Answer(qrx::IDYES);
    DialogDriver driver(DialogDriver::Mode::Strict);
    // Choice 2 of the column list means 3 columns. Button 206 is pressed twice, and each press
    // uses up the next kSave script.
    driver.When(kLayout).Pick(701, 2).Press(206).Press(206).Press(qrx::IDCANCEL);
    driver.When(kSave)
        .Snapshot()
        .Type(301, SJ("工事写真"))
        .Snapshot()
        .Press(qrx::IDOK);
    driver.When(kSave)
        .Type(302, SJ("ﾚｲｱｳﾄ1"))
        .Type(301, SJ("上書き"))
        .Press(qrx::IDOK)  // No: stays open
        .Press(qrx::IDOK);  // Yes
    RunPicInfoSetDlg(Owner(), h, e, PhotoFieldNames());
    const auto& fresh = driver.Records().at(1);
    // ﾚｲｱｳﾄ1.PAF already exists, so the next free number is proposed. OK stays disabled until a
    // comment has been typed.
    EXPECT_EQ(fresh.texts.at(302), SJ("ﾚｲｱｳﾄ2"));
    EXPECT_FALSE(fresh.enabled.at(qrx::IDOK));
    EXPECT_TRUE(driver.Records().at(3).enabled.at(qrx::IDOK));
    // The file gets "40,3" from what the dialog shows at that moment, although the layout itself
    // is never confirmed with OK.
    EXPECT_EQ(ReadFile(folder + "\\" + SJ("ﾚｲｱｳﾄ2.PAF")), "GALVO\n0\n" + SJ("工事写真") + "\n" + SJ("40,3;ＩＤ番号;") + "\n");
    ASSERT_EQ(boxes.Calls().size(), 2u);
    EXPECT_EQ(boxes.Calls()[0].text, SJ("指定のファイル名は既に存在します。\n既存のファイルを削除して保存しますか？"));
    EXPECT_EQ(boxes.Calls()[0].caption, "NORVEL : " + SJ("写真レイアウト保存確認"));
    EXPECT_EQ(ReadFile(folder + "\\" + SJ("ﾚｲｱｳﾄ1.PAF")), "GALVO\n0\n" + SJ("上書き") + "\n" + SJ("40,3;ＩＤ番号;") + "\n");
    EXPECT_EQ(Text(e, h), SJ("40;ＩＤ番号;"));  // saving changes nothing of the layout
}

TEST_F(PhotoLayoutTest, SaveRefusesANameOutsideTheFolderAndAFailedWrite) {
    PhotoLayoutHeader h;
    TDicAry e;
    MessageBoxRecorder boxes;
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(kSave).Type(301, "c").Type(302, "..\\X").Press(qrx::IDOK).Type(302, "OK").Press(qrx::IDCANCEL);
    TPicLayoutSave(Owner(), h, e).Execute();
    // With the folder gone even the proposed name cannot be written. The user sees the same
    // message as for the name that leads out of the folder.
    qrx::RemoveFolder(folder);
    driver.When(kSave).Type(301, "c").Press(qrx::IDOK).Press(qrx::IDCANCEL);
    TPicLayoutSave(Owner(), h, e).Execute();
    ASSERT_EQ(boxes.Calls().size(), 2u);
    for (const auto& c : boxes.Calls()) EXPECT_EQ(c.text, SJ("ﾌｧｲﾙ作成ｴﾗｰ"));
    // Looks in the parent of the layout folder, which is where "..\X" with its extension would
    // have landed.
    EXPECT_FALSE(qrx::FileExists(PixCsvFolder().substr(0, PixCsvFolder().rfind('\\')) + "\\X.PAF"));
}

TEST_F(PhotoLayoutTest, ImportListsLayoutFilesAndCancelKeepsTheItem) {
    Layout("A.PAF", SJ("橋梁"), SJ("55,2;工種;細別,,3;"));
    Layout("B.PAF", "", "1;");  // no comment: not listed
    WriteFile(folder + "\\C.TXT", "GALVO\n0\nx\n1;\n");
    Tkdats items(0, 0, 5);
    // Two items share the layout's name. Only the last of them is read and written; the first must
    // keep "10;" in both passes.
    for (const char* n : {"写真FMT", "other", "写真FMT"}) {
        Tkdat k;
        k.name = SJ(n);
        k.content = "10;";
        items.items.push_back(k);
    }
    for (bool ok : {false, true}) {
        DialogDriver driver(DialogDriver::Mode::Strict);
        driver.When(kLayout).Press(205).Snapshot().Press(ok ? qrx::IDOK : qrx::IDCANCEL);
        driver.When(kOpen).Snapshot().Press(qrx::IDOK);
        EditPhotoLayout(Owner(), items);
        // Record 1 is the opening of the file list and record 3 the layout dialog after the
        // import. The first file is already selected, so its name and comment show without a
        // click.
        const auto& open = driver.Records().at(1);
        EXPECT_EQ(open.items.at(401), (std::vector<std::string>{SJ("橋梁")}));
        EXPECT_EQ(open.texts.at(901), "A");
        EXPECT_EQ(open.texts.at(301), SJ("橋梁"));
        const auto& after = driver.Records().at(3);
        // The import replaces ratio, columns and entries in the dialog only; the item takes them
        // over when OK is pressed.
        EXPECT_EQ(after.texts.at(301), "55");
        EXPECT_EQ(after.selections.at(701), 1);
        EXPECT_EQ(after.items.at(402).size(), 2u);
        EXPECT_EQ(items.items[0].content, "10;");
        EXPECT_EQ(items.items[2].content, ok ? SJ("55,2;工種;細別,,3;") : std::string("10;"));
    }
    Tkdats none(0, 0, 5);
    DialogDriver driver(DialogDriver::Mode::Strict);
    EditPhotoLayout(Owner(), none);  // no layout item: no dialog
    EXPECT_TRUE(driver.Records().empty());
}

TEST_F(PhotoLayoutTest, DoubleClicksAddRemoveAndOpen) {
    Layout("A.PAF", "first", "20;A;");
    Layout("B.PAF", "second", "30;B;C;");
    PhotoLayoutHeader h;
    TDicAry e;
    ParsePhotoLayout("10;X;Y;", e, h);
    DialogDriver driver(DialogDriver::Mode::Strict);
    // X and Y become X, Y, ＩＤ番号 and then Y, ＩＤ番号, which is why the Snapshot finds two rows with
    // the added one in second place.
    driver.When(kLayout)
        .Do([](qrx::Dialog& d) { qrx::sim::DoubleClickItem(d.ItemHandle(401), 1); })  // add ＩＤ番号
        .Do([](qrx::Dialog& d) { qrx::sim::DoubleClickItem(d.ItemHandle(402), 0); })  // remove X
        .Snapshot()
        .Press(205)
        .Snapshot()
        .Press(qrx::IDOK);
    int row = -1;
    // Looks the row up by its comment, so the test does not depend on the order of the files. No
    // button is pressed here: the double click alone must accept the file and close the dialog.
    driver.When(kOpen).Do([&row](qrx::Dialog& d) {
        auto* list = d.ItemAs<qrx::ListBoxControl>(401);
        row = list->FindStringExact("second");
        qrx::sim::DoubleClickItem(d.ItemHandle(401), row);
    });
    int answer = 0;
    RunPicInfoSetDlg(Owner(), h, e, PhotoFieldNames(), &answer);
    EXPECT_EQ(answer, qrx::IDOK);
    EXPECT_EQ(driver.Records().at(1).items.at(402).size(), 2u);
    EXPECT_EQ(driver.Records().at(1).items.at(402)[1].substr(0, 8), SJ("ＩＤ番号"));
    EXPECT_GE(row, 0);
    EXPECT_EQ(Text(e, h), "30;B;C;");
}

TEST_F(PhotoLayoutTest, AnEmptyFolderOpensAnEmptyList) {
    // The folder is taken away altogether, not just left empty. The dialog must still open, with
    // nothing to accept.
    qrx::RemoveFolder(folder);
    PhotoLayoutHeader h;
    TDicAry e;
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(kOpen).Snapshot().Press(qrx::IDCANCEL);
    EXPECT_EQ(TPicLayoutOpen(Owner(), h, e).Execute(), qrx::IDCANCEL);
    EXPECT_TRUE(driver.Records().at(1).items.at(401).empty());
    EXPECT_FALSE(driver.Records().at(1).enabled.at(qrx::IDOK));
}

}  // namespace
