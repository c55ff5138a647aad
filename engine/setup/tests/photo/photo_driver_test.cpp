// The photo driver against a stand-in library, the photo list it fills and
// the photo sheet drawn onto the recording device context.
#include "engine/setup/photo/photo_driver.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/common/env/sysenv.h"
#include "engine/common/items/items.h"
#include "engine/common/tests/ui/dlg_fixture.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/gdi/recording_dc.h"
#include "platform/process.h"
#include "platform/winpath.h"

namespace {

using qrx::SJ;

// The name is turned into CP932, the encoding of the field names in the driver's records, so the
// two can be matched. The column starts without cells.
Tarry Column(const char* utf8) {
    Tarry c;
    c.name = SJ(utf8);
    return c;
}

// Only the name is converted. The content is stored as given, so Japanese content must already be
// CP932.
Tkdat Item(const char* utf8, const std::string& content) {
    Tkdat k;
    k.name = SJ(utf8);
    k.content = content;
    return k;
}

class PhotoDriverTest : public DlgTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DlgTest::SetUp());
        // The last part stands for the program's file name. Only the folder before it matters, as
        // that is where the driver is looked for.
        const std::string program = qrx::ToWindowsPath(qrx::ProgramFolderLinux() + "/photostub/qrxwin");
        SysEnvInit(0, program.c_str(), 0);  // no unit settings: only the program folder counts here
        // Cuts the 6 characters of "qrxwin", so the program folder is expected with its closing
        // backslash.
        ASSERT_EQ(std::string(GetProgramDir()), program.substr(0, program.size() - 6));
        qrx::testing::MakeFolders("C:\\ROOT\\S1\\");
        SetRootAndSite("C:\\ROOT\\", "S1");
        ::setenv("QRX_PHOTO_DRIVER_LOG", qrx::ToLinuxPath("C:\\driver.log").c_str(), 1);
    }
    void TearDown() override {
        // Unloaded first, while the log variable and the site are still set, since unloading calls
        // the driver's End.
        UnloadPhotoDriver();
        ::unsetenv("QRX_PHOTO_DRIVER_DATA");
        ::unsetenv("QRX_PHOTO_DRIVER_LOG");
        ResetSysEnvForTest();
        DlgTest::TearDown();
    }
    // Records of the driver, one a line; fields separated by TAB.
    void Photos(const std::string& lines) {
        WriteFile("C:\\photos.txt", lines);
        ::setenv("QRX_PHOTO_DRIVER_DATA", qrx::ToLinuxPath("C:\\photos.txt").c_str(), 1);
    }
    std::string Log() { return ReadFile("C:\\driver.log"); }
    // A table with five columns and the two items that narrow the list. The last column's name is
    // in none of the records, and its cell is there to show whether a fill clears old content.
    Tkdats ListItems() {
        Tkdats items(0, 0, 5);
        Tkdat list = Item("写真リスト", "");
        list.flags = ITEM_TABLE;
        for (const char* c : {"ＩＤ番号", "ファイル名", "工種", "全情報", "なし"}) list.table.columns.push_back(Column(c));
        list.table.columns[4].cells.Add("stays empty");
        items.items.push_back(list);
        items.items.push_back(Item("指定大分類", SJ("工事")));
        items.items.push_back(Item("指定工種", SJ("土工")));
        return items;
    }
};

TEST_F(PhotoDriverTest, WithoutADriverNothingIsFilled) {
    ::setenv("QRX_PHOTO_DRIVER_DATA", "/nonexistent", 1);
    SysEnvInit(0, "C:\\NODRIVER\\qrxwin", 0);
    EXPECT_FALSE(LoadPhotoDriver());
    Tkdats items = ListItems();
    EXPECT_EQ(FillPhotoList(items), -1);
    EXPECT_EQ(FillPhotoListByIds(items, {1}, 0), -1);
    // The flag 0x200 is set on the list even when nothing could be filled, while the cells keep
    // their content.
    EXPECT_EQ(items.items[0].flags & 0x200, 0x200);
    EXPECT_EQ(items.items[0].table.columns[4].cells.size(), 1u);
    EXPECT_FALSE(SelectPhotos(Owner(), ("SELECT" + SJ("　") + "x").c_str(), 0, 0));
}

TEST_F(PhotoDriverTest, ADriverThatDoesNotStartIsUnloaded) {
    EXPECT_FALSE(LoadPhotoDriver());  // no data: the stand-in refuses to start
    EXPECT_FALSE(PhotoDriverLoaded());
    // A driver that refuses to start is dropped without an End call; the site reaches it without a
    // closing backslash.
    EXPECT_EQ(Log(), "Start C:\\ROOT\\S1\n");
}

TEST_F(PhotoDriverTest, FillsTheListFromTheDriversRecords) {
    // The second record gives its number after the file name, the first has a field without a
    // column, and the third fills the whole buffer without an end.
    Photos(SJ("ＩＤ番号\t7\tファイル名\tdsc.jpg\t工種\t土工\t余分\tz\n") +
           SJ("ファイル名\tq.jpg\tＩＤ番号\t12\t工種\t基礎工\n") + "LONG\n");
    ASSERT_TRUE(LoadPhotoDriver());
    Tkdats items = ListItems();
    Tkdats none(0, 0, 5);
    // Without a list item the fill gives up before it asks the driver: the log below holds a
    // single OpenAry.
    EXPECT_EQ(FillPhotoList(none), -1);
    ASSERT_EQ(FillPhotoList(items), 0);
    const Tarrys& t = items.items[0].table;
    // Numbers are filled up to five digits, 7 becoming 00007, and the record without a number adds
    // no row.
    EXPECT_EQ(t.columns[0].cells, (TstrsLarge{"00007", "00012"}));
    // The file name comes from the record's own number, wherever it stands.
    EXPECT_EQ(t.columns[1].cells, (TstrsLarge{"P00007.JPG", "P00012.JPG"}));
    EXPECT_EQ(t.columns[2].cells, (TstrsLarge{SJ("土工"), SJ("基礎工")}));
    EXPECT_EQ(t.columns[3].cells, (TstrsLarge{"7", "12"}));  // the third record has no number
    EXPECT_TRUE(t.columns[4].cells.empty() || t.columns[4].cells[0].empty());
    EXPECT_EQ(Log(), "Start C:\\ROOT\\S1\nOpenAry " + SJ("工事") + ",," + SJ("土工") +
                         " -1\nGetAry\nGetAry\nGetAry\nCloseAry\n");
    UnloadPhotoDriver();
    EXPECT_FALSE(PhotoDriverLoaded());
    EXPECT_EQ(Log().substr(Log().size() - 4), "End\n");
}

TEST_F(PhotoDriverTest, RecordsAreReadWithinTheirBuffer) {
    std::string full;
    // Letters and 0x01 by turns: a name, its separator, a value and its separator take 4 bytes, so
    // the full buffer holds a quarter of its size in pairs.
    for (size_t i = 0; i < kPhotoRecordSize; ++i) full += (i % 2) ? '\x01' : char('a' + (i / 2) % 26);
    // A vector, because a string's own buffer would end in a NUL. The reader has to stop by the
    // length alone.
    std::vector<char> buf(full.begin(), full.end());  // no terminating NUL
    const auto pairs = ReadPhotoRecord(buf.data(), buf.size());
    EXPECT_EQ(pairs.size(), kPhotoRecordSize / 4);
    EXPECT_EQ(pairs.back().second, std::string(1, char('a' + (kPhotoRecordSize / 2 - 1) % 26)));
    // The last value lacks its 0x01, so the pair is dropped rather than kept half read. The
    // literals are split because a hex escape would otherwise take in the digit or letters that
    // follow it.
    const std::string cut = SJ("ＩＤ番号") + "\x01" "3" "\x01" + SJ("工種") + "\x01" "ab";  // cut short
    const auto p = ReadPhotoRecord(cut.c_str(), cut.size());
    ASSERT_EQ(p.size(), 1u);
    // The number is filled up to five digits by the record reader itself, before a list sees it.
    EXPECT_EQ(p[0].second, "00003");
}

TEST_F(PhotoDriverTest, FillsRowsByPhotoNumbers) {
    Photos(SJ("ＩＤ番号\t1\t工種\tA\n") + SJ("ＩＤ番号\t2\t工種\tB\n"));
    ASSERT_TRUE(LoadPhotoDriver());
    Tkdats items = ListItems();
    items.items[0].table.columns[2].cells.Add("old");
    // Rows are filled from row 1 in the order of the numbers, not in that of the records: row 1
    // gets photo 2, row 2 stays empty as there is no photo 9, and row 3 gets photo 1. Row 0 keeps
    // "old", and a column that was empty gets a blank cell there.
    ASSERT_EQ(FillPhotoListByIds(items, {2, 9, 1}, 1), 0);
    const Tarrys& t = items.items[0].table;
    EXPECT_EQ(t.columns[2].cells, (TstrsLarge{"old", "B", "", "A"}));
    EXPECT_EQ(t.columns[0].cells, (TstrsLarge{"", "00002", "", "00001"}));
    EXPECT_EQ(items.items[0].flags & 0x200, 0x200);
}

TEST_F(PhotoDriverTest, SelectionHandsTheTextOverAndEndsTheDriver) {
    Photos("");
    ASSERT_TRUE(LoadPhotoDriver());
    const std::string select = "SELECT" + SJ("　");
    // The word must be followed by the full-width space. With a plain one the call is refused
    // before it reaches the driver, so the log has no line for it.
    EXPECT_FALSE(SelectPhotos(Owner(), "SELECT x", 1, 2));
    EXPECT_TRUE(SelectPhotos(Owner(), (select + "pick").c_str(), 1, 2));
    EXPECT_FALSE(SelectPhotos(Owner(), (select + "ng").c_str(), 3, 4));
    // Only the text after the prefix is handed over. End follows each selection, the failed one
    // included.
    EXPECT_EQ(Log(), "Start C:\\ROOT\\S1\nSelect pick 1 2\nEnd\nSelect ng 3 4\nEnd\n");
    EXPECT_TRUE(PhotoDriverLoaded());  // the library stays loaded
}

// ---- sheet ----

class PhotoSheetTest : public PhotoDriverTest {
protected:
    // The drawing calls of a sheet: lines, pictures and the texts shown.
    std::vector<std::string> Draw(const std::string& layout, const std::string& photo,
                                  qrx::Rect sheet = {0, 0, 2000, 900}) {
        Tkdats items(0, 0, 5);
        items.items.push_back(Item("写真FMT", "1;"));
        // Two items bear the same name, and the later one is the layout that takes effect: the
        // "1;" before it has no entries and would draw nothing.
        items.items.push_back(Item("写真FMT", layout));
        qrx::RecordingDc dc;
        PhotoMargins m;
        // The last four are left, right, top and bottom. 99 comes first so that reading the
        // margins one place off would show in the picture's position.
        const int32_t margins[5] = {99, 10, 20, 30, 40};
        std::copy(margins, margins + 5, m.value);
        DrawPhotoSheet(dc, sheet, photo.c_str(), m, items);
        // Text is drawn a character at a time: the characters of one text
        // (between its font and the font put back) make one "text" line
        // with the rectangle it is clipped to.
        std::vector<std::string> out;
        std::string run, clip;
        bool inText = false;
        for (const std::string& l : dc.Lines()) {
            // rfind with position 0 tests whether the line begins with the word.
            if (l.rfind("MoveTo", 0) == 0 || l.rfind("LineTo", 0) == 0 || l.rfind("StretchDIBits", 0) == 0) {
                out.push_back(l);
            } else if (l.rfind("SelectFont", 0) == 0) {
                // Selecting a font closes the text before it. An empty font name is the old font
                // put back, so it closes a text without opening another.
                if (inText) out.push_back("text " + clip + " " + run);
                inText = l.rfind("SelectFont \"\"", 0) != 0;
                run.clear();
                clip.clear();
            } else if (l.rfind("ExtTextOut", 0) == 0) {
                // The first quote opens the drawn character and the field just before it is the
                // clip rectangle. The last substr drops the closing quote.
                const size_t q = l.find('"');
                const size_t r = l.rfind(' ', q - 1);
                clip = l.substr(l.rfind(' ', r - 1) + 1, r - l.rfind(' ', r - 1) - 1);
                run += l.substr(q + 1, l.size() - q - 2);
            }
        }
        // A text still open when the calls run out is added here.
        if (inText) out.push_back("text " + clip + " " + run);
        return out;
    }
    // Looks for a part of a text line, so "rectangle text" checks place and content together,
    // while a text alone checks only that it appears. The recorded lines are UTF-8, hence the
    // conversions from CP932 in the callers.
    static bool Shows(const std::vector<std::string>& calls, const std::string& text) {
        for (const std::string& c : calls)
            if (c.rfind("text ", 0) == 0 && c.find(text) != std::string::npos) return true;
        return false;
    }
    static std::vector<std::string> Lines(const std::vector<std::string>& calls) {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.rfind("text ", 0) != 0) out.push_back(c);
        return out;
    }
};

TEST_F(PhotoSheetTest, EntriesRunDownAColumnAndOnIntoTheNext) {
    const std::string photo = SJ("工種=土工\x1F種別=掘削\x1F細別=床掘り");
    // 30 is the name part in percent and 2 the number of columns; an entry's third field is its
    // height in shares, 1 if left out. The shares 1, 2 and 3 make 6, so each column holds 3 and a
    // share is 900 / 3 = 300 high. The name part is 30% of the 1000 wide column, 300.
    const auto calls = Draw(SJ("30,2;工種;種別,,2;細別,,3;"), photo);
    EXPECT_EQ(Lines(calls), (std::vector<std::string>{
                                 "MoveTo 1000,0", "LineTo 1000,900",   // between the columns
                                 "MoveTo 0,300", "LineTo 1000,300",    // below 工種
                                 "MoveTo 300,0", "LineTo 300,300",     // its name part
                                 "MoveTo 0,300", "LineTo 1000,300",    // above 種別
                                 "MoveTo 300,300", "LineTo 300,900",   // 種別 runs to the bottom
                                 "MoveTo 1300,0", "LineTo 1300,900",   // 細別 at the top of column 2
                             }));
    for (const char* t : {"0,0,300,300 工種", "300,0,1000,300 土工", "0,300,300,900 種別", "300,300,1000,900 掘削",
                          "1000,0,1300,900 細別", "1300,0,2000,900 床掘り"})
        EXPECT_TRUE(Shows(calls, t)) << t;
}

TEST_F(PhotoSheetTest, WithoutNamePartsValuesTakeTheWholeCell) {
    const auto calls = Draw(SJ("0;工種;種別;"), SJ("工種=土工"));
    // The two cells are 450 high, and their common edge is drawn twice, once as the bottom of the
    // first and once as the top of the second.
    EXPECT_EQ(Lines(calls), (std::vector<std::string>{"MoveTo 0,450", "LineTo 2000,450", "MoveTo 0,450",
                                                      "LineTo 2000,450"}));
    EXPECT_FALSE(Shows(calls, qrx::Cp932ToUtf8(SJ("工種"))));  // no names
    EXPECT_TRUE(Shows(calls, qrx::Cp932ToUtf8(SJ("土工"))));
    EXPECT_TRUE(Draw("30;", "").empty());   // no entries: nothing, not even column lines
    EXPECT_TRUE(Draw("30,0;A;", "").empty());  // no columns
    // A stored layout beyond reason draws no more columns than the sheet is
    // wide (the lines; how many runs a name takes to fit is the text layout's).
    EXPECT_LE(Lines(Draw("2147483647,2147483647;A,,2147483647;B,,2147483647;", "")).size(), 2u * 2000u + 10u);
}

TEST_F(PhotoSheetTest, TheNamePartStaysWithinItsCellWhateverTheStoredRatio) {
    const std::string name = qrx::Cp932ToUtf8(SJ("工種")), value = qrx::Cp932ToUtf8(SJ("土工"));
    const struct {
        // The ratio is in percent of the cell: 40 of 2000 puts the line at 800. The large values
        // would not fit in 32 bits once multiplied by the width.
        const char* ratio;
        std::vector<std::string> lines;  // the name part's line
        std::string nameText, valueText;
    } cases[] = {
        {"40", {"MoveTo 800,0", "LineTo 800,900"}, "0,0,800,900 " + name, "800,0,2000,900 " + value},
        {"100", {"MoveTo 2000,0", "LineTo 2000,900"}, "0,0,2000,900 " + name, ""},
        // Beyond either end: held at all of the cell, or none of it.
        {"150", {"MoveTo 2000,0", "LineTo 2000,900"}, "0,0,2000,900 " + name, ""},
        {"2147483647", {"MoveTo 2000,0", "LineTo 2000,900"}, "0,0,2000,900 " + name, ""},
        {"-1", {}, "", "0,0,2000,900 " + value},
        {"-62356047", {}, "", "0,0,2000,900 " + value},
        {"-2147483648", {}, "", "0,0,2000,900 " + value},
    };
    for (const auto& c : cases) {
        const auto calls = Draw(std::string(c.ratio) + SJ(";工種;"), SJ("工種=土工"));
        EXPECT_EQ(Lines(calls), c.lines) << c.ratio;
        if (!c.nameText.empty()) {
            EXPECT_TRUE(Shows(calls, c.nameText)) << c.ratio;
        }
        // Checked both ways: the name must show when the case has one and must be absent when it
        // has none.
        EXPECT_EQ(Shows(calls, name), !c.nameText.empty()) << c.ratio;
        // An empty value text means only that the case makes no claim about the value.
        if (!c.valueText.empty()) {
            EXPECT_TRUE(Shows(calls, c.valueText)) << c.ratio;
        }
    }
}

// A composite field joins the parts the photo has and drops the separator of a missing one. When a
// field comes twice the last value counts, so A2 replaces A. A date of eight digits is written
// without leading zeros, 03 becoming 3, and one that is refused leaves nothing on the sheet.
TEST_F(PhotoSheetTest, CompositeFieldsAndDates) {
    const struct {
        std::string layout, photo, shown;
        bool present;
    } cases[] = {
        {SJ("0;写真種＋;"), SJ("写真大分類=工事\x1F写真整理区分=施工状況"), SJ("工事 : 施工状況"), true},
        {SJ("0;写真種＋;"), SJ("写真大分類=工事"), SJ("工事"), true},
        {SJ("0;工種＋;"), SJ("工種=A\x1F種別=B\x1F細別=C\x1F工種=A2"), "A2 : B : C", true},
        {SJ("0;工種＋;"), SJ("工種=A\x1F種別=B"), "A : B", true},
        {SJ("0;撮影箇所＋;"), SJ("撮影箇所=P\x1F撮影部位=Q"), "P Q", true},
        {SJ("0;撮影年月日;"), SJ("撮影年月日=20011203"), SJ("2001年12月3日"), true},
        {SJ("0;撮影年月日;"), SJ("撮影年月日=18991231"), "1899", false},
        {SJ("0;撮影年月日;"), SJ("撮影年月日=2001"), "2001", false},  // too short: nothing, no over-read
        {SJ("0;工種;"), SJ("種別=B"), "B", false},                     // a field the photo lacks
    };
    for (const auto& c : cases) {
        const auto calls = Draw(c.layout, c.photo);
        EXPECT_EQ(Shows(calls, qrx::Cp932ToUtf8(c.shown)), c.present) << qrx::Cp932ToUtf8(c.photo);
    }
}

TEST_F(PhotoSheetTest, APhotoNumberIsAskedOfTheDriver) {
    Photos(SJ("ＩＤ番号\t7\tファイル名\tx\t工種\t護岸工\n"));
    ASSERT_TRUE(LoadPhotoDriver());
    // A photo text that is just a number is looked up in the driver. 1 asks for the first record,
    // but what shows is that record's own number, 7, and the file name made from it, not the "x"
    // it carries.
    const auto calls = Draw(SJ("30;ＩＤ番号;ファイル名;工種;"), "1");
    EXPECT_TRUE(Shows(calls, "00007"));
    EXPECT_TRUE(Shows(calls, "P00007.JPG"));
    EXPECT_TRUE(Shows(calls, qrx::Cp932ToUtf8(SJ("護岸工"))));
    // There is no fifth record, so the sheet is drawn without values.
    const auto missing = Draw(SJ("30;工種;"), "5");
    EXPECT_FALSE(Shows(missing, qrx::Cp932ToUtf8(SJ("護岸工"))));
}

TEST_F(PhotoSheetTest, AReferencePictureIsFittedAndCentredInItsCell) {
    const std::string fixture = std::string(QRX_SOURCE_ROOT) + "/testing/fixtures/colour_5x3.jpg";
    qrx::testing::MakeFolders("C:\\ROOT\\S1\\GALVO\\DRA\\");
    // The field holds the bare name; the site's folder and the .JPG ending are added to it.
    std::filesystem::copy_file(fixture, qrx::ToLinuxPath("C:\\ROOT\\S1\\GALVO\\DRA\\PLAN.JPG"));
    // Cell 0,0-2000,900 less the margins (10, 20, 30, 40): 10,30-1980,860.
    const auto calls = Draw(SJ("30;参考図１;"), SJ("参考図１=PLAN"));
    // The cell is 1970 by 830. At full height the 5 by 3 picture is 830 * 5 / 3 = 1383 wide, and
    // half of the 587 left over moves it from 10 to 303. It is the only call, so a picture entry
    // has no name part despite the ratio of 30.
    EXPECT_EQ(calls, (std::vector<std::string>{"StretchDIBits 303,30,1383,830 0,0,5,3 5x3x24 0xCC0020"}) );
    // A tall cell: the height decides.
    const auto tall = Draw(SJ("30;参考図１;"), SJ("参考図１=PLAN"), {0, 0, 500, 2000});
    // Here the cell is 470 by 1930. The full width gives a height of 470 * 3 / 5 = 282, and half
    // of the remaining 1648 moves the top from 30 to 854.
    EXPECT_EQ(tall, (std::vector<std::string>{"StretchDIBits 10,854,470,282 0,0,5,3 5x3x24 0xCC0020"}));
    // A name with path parts or without a file leaves the cell blank: no picture, and no text in
    // its place.
    for (const char* bad : {"..\\..\\PLAN", "MISSING", "a/b"})
        EXPECT_TRUE(Draw(SJ("30;参考図１;"), SJ("参考図１=") + bad).empty()) << bad;
}

}  // namespace
