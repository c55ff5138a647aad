// Figure document pages: navigation, page files of changed pages, which
// pages a save writes, truncation, appending and deleting pages, old and
// lists-only page records, names, settings and the watermark.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/common/env/applog.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/tests/figdoc/gfile_test_util.h"
#include "platform/cp932.h"
#include "platform/gdi/recording_dc.h"

using namespace gfiletest;

namespace {

// Drives one GFILE_DATA through page changes and checks the current page, the change flags, the
// page table and the page files in the scratch folder. A changed page lives in memory until it is
// left; then it goes to a page file, and its table entry points there until the page is deleted,
// truncated or the document is destroyed. A save gathers pages from the original file, from page
// files and from memory, and cuts unused pages off the end. Tests that need a page put aside
// therefore edit it first and then go to another one.
class GfilePagesTest : public GfileTest {
protected:
    // Marks the current page changed the way an edit does.
    static void Edit(GFILE_DATA& doc, const std::string& title) {
        // The title is set first and the page marked afterwards. The mark is what makes GotoPage
        // write the page out when it is left.
        doc.SetPageTitle(title);
        doc.SetChanged(true);
    }
    // Sizes of the directory of a saved file.
    static std::vector<uint32_t> DirectorySizes(const std::string& file) {
        std::vector<uint32_t> out;
        // The page count is stored low byte first at bytes 6 and 7. Going through uint8_t keeps a
        // byte above 127 from turning negative.
        const int n = int(uint8_t(file[6])) | int(uint8_t(file[7])) << 8;
        for (int i = 0; i < n; ++i) {
            // The directory starts at byte 8 with 8 bytes per page, the offset first. The last 4
            // skip the offset to reach the size.
            const unsigned char* p = reinterpret_cast<const unsigned char*>(file.data()) + 8 + 8 * i + 4;
            // The top byte is made unsigned before the shift, since shifting a value of 128 or
            // more by 24 would not fit in an int.
            out.push_back(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
        }
        return out;
    }
};

TEST_F(GfilePagesTest, GotoPageOutsideTheTableChangesNothing) {
    GFILE_DATA doc(0, "C:\\DOC\\A.KFM", -1, nullptr, nullptr, false);
    // Appending two pages to the one of a new document makes three and leaves page 2 current.
    doc.AppendPages(2);
    ASSERT_EQ(doc.GetPageCount(), 3);
    Edit(doc, "kept");
    for (int index : {-1, 3, 100}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(doc.GotoPage(index), -1);
        EXPECT_EQ(doc.GetCurrentPage(), 2);
        EXPECT_EQ(doc.PageTitle(), "kept");
        EXPECT_TRUE(doc.StateFlags() & GFILE_DATA::STATE_PAGE_CHANGED);
    }
    // A refused index must be noticed before the current page is put aside, so the changed page
    // leaves no page file behind.
    EXPECT_TRUE(ScratchFiles().empty());
}

TEST_F(GfilePagesTest, ChangedPageGoesToAPageFileWhenLeft) {
    WriteFile("C:\\DOC\\TWO.KFM",
              FigureFile({PageV3(2023, 4, 5, "first", EmptyList()), PageV3(2023, 4, 5, "second", EmptyList())}));
    {
        GFILE_DATA doc(0, "C:\\DOC\\TWO.KFM", 0, nullptr, nullptr, false);
        Edit(doc, "first, edited");
        ASSERT_EQ(doc.GotoPage(1), 0);
        EXPECT_FALSE(doc.StateFlags() & GFILE_DATA::STATE_PAGE_CHANGED);
        EXPECT_TRUE(doc.IsChanged());
        const GPAGE_TBL& e = doc.PageTable()[0];
        // A page in its own page file starts at offset 0 there. Its size is 38: 23 bytes for date,
        // title length, zero byte and settings, 13 for the title and 2 for the empty list.
        EXPECT_EQ(e.offset, 0);
        EXPECT_EQ(e.size, 23 + 13 + 2);
        ASSERT_EQ(ScratchFiles().size(), 1u);
        EXPECT_EQ(ScratchFiles()[0].substr(0, 3), "CFP");
        EXPECT_TRUE(qrx::SamePath(e.tempName, qrx::TempFolder() + ScratchFiles()[0]));

        // The page comes back from its page file; an unchanged page is not written again.
        ASSERT_EQ(doc.GotoPage(0), 0);
        EXPECT_EQ(doc.PageTitle(), "first, edited");
        ASSERT_EQ(doc.GotoPage(1), 0);
        EXPECT_EQ(ScratchFiles().size(), 1u);
        EXPECT_EQ(doc.PageTitle(), "second");

        const std::string saved = SaveBytes(doc);
        // Bytes 4 to 6 of an empty page are its title length and zero byte. Swapping them for the
        // length 14, the 13 characters and a zero byte gives the edited page, dated today.
        EXPECT_EQ(saved, FigureFile({EmptyPageToday(false).replace(4, 3, Le16(14) + "first, edited" + '\0'),
                                     PageV3(2023, 4, 5, "second", EmptyList())}));
        EXPECT_TRUE(doc.IsChanged()) << "a save leaves the changed state to its caller";
    }
    EXPECT_TRUE(ScratchFiles().empty()) << "page files go with the document";
}

TEST_F(GfilePagesTest, SaveWritesPagesUpToTheLastUsedOne) {
    struct Case {
        const char* what;
        const char* archive;  // "": a two-list document
        int usedPage;         // -1: none
        // Sizes expected in the directory. Pages before the last used one are written even when
        // empty, at 25 or 27 bytes, while pages 3 and 4 are dropped. A document with nothing used
        // still gets one page.
        std::vector<uint32_t> sizes;
    } cases[] = {
        {"one list, page 2 of 5 used", nullptr, 2, {25, 25, 23 + 10 + 2}},
        {"two lists, page 2 of 5 used", "", 2, {27, 27, 23 + 10 + 4}},
        {"nothing used", nullptr, -1, {25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GFILE_DATA doc(0, "C:\\DOC\\FIVE.KFM", c.archive ? 0 : -1, c.archive, "", false);
        doc.AppendPages(4);
        ASSERT_EQ(doc.GetPageCount(), 5);
        if (c.usedPage >= 0) {
            ASSERT_EQ(doc.GotoPage(c.usedPage), 0);
            Edit(doc, "0123456789");
            // Leaves the used page so that it is put aside, and makes a blank page current. The
            // save then has to find the last used page through the table.
            ASSERT_EQ(doc.GotoPage(4), 0);
        }
        // The count is the index of the last used page plus one, so it is 0 when nothing is used,
        // although the save still writes one page.
        EXPECT_EQ(doc.GetUsedPageCount(), c.usedPage + 1);
        const std::string saved = SaveBytes(doc);
        EXPECT_EQ(DirectorySizes(saved), c.sizes);
        // Written back, the used page reads back intact.
        WriteFile("C:\\DOC\\BACK.KFM", saved);
        GFILE_DATA back(0, "C:\\DOC\\BACK.KFM", std::max(c.usedPage, 0), nullptr, nullptr, false);
        EXPECT_EQ(back.PageTitle(), c.usedPage >= 0 ? "0123456789" : "");
    }
}

TEST_F(GfilePagesTest, TruncatePagesDropsTheTailAndItsPageFiles) {
    GFILE_DATA doc(0, "C:\\DOC\\A.KFM", -1, nullptr, nullptr, false);
    doc.AppendPages(3);
    // Going on from one edited page to the next writes the page left behind. The step to page 0
    // after the loop puts the third one aside, which makes three page files.
    for (int p : {1, 2, 3}) {
        ASSERT_EQ(doc.GotoPage(p), 0);
        Edit(doc, "page");
    }
    ASSERT_EQ(doc.GotoPage(0), 0);
    ASSERT_EQ(ScratchFiles().size(), 3u);
    const unsigned state = doc.StateFlags();

    // The first page cannot be cut, and 4 is the page count, so there is nothing behind it to
    // drop. Only indexes from 1 to one below the count have an effect.
    for (int first : {0, -1, 4, 9}) {
        doc.TruncatePages(first);
        EXPECT_EQ(doc.GetPageCount(), 4) << first;
    }
    doc.TruncatePages(2);
    EXPECT_EQ(doc.GetPageCount(), 2);
    // Pages 2 and 3 are dropped together with their page files. Page 1 keeps its file.
    EXPECT_EQ(ScratchFiles().size(), 1u);
    EXPECT_EQ(doc.GetCurrentPage(), 0);
    EXPECT_EQ(doc.StateFlags(), state);
    // A current page cut off leaves no page current until one is chosen.
    ASSERT_EQ(doc.GotoPage(1), 0);
    doc.TruncatePages(1);
    EXPECT_EQ(doc.GetCurrentPage(), -1);
    EXPECT_TRUE(ScratchFiles().empty());
    EXPECT_EQ(doc.GotoPage(0), 0);
}

TEST_F(GfilePagesTest, AppendInsertAndDeletePages) {
    GFILE_DATA doc(0, "C:\\DOC\\A.KFM", -1, nullptr, nullptr, false);
    // A document keeps at least one page, so deleting the only one is refused.
    EXPECT_EQ(doc.DeletePage(), -1);
    Edit(doc, "p0");
    doc.SetChanged(false);
    // SetChanged(false) took the mark off the page as well. Without this second edit AppendPages
    // would leave a page it takes for unchanged, and p0 would not be put aside.
    Edit(doc, "p0");
    ASSERT_EQ(doc.AppendPages(1), 0);
    EXPECT_EQ(doc.GetCurrentPage(), 1);
    // The appended page changes the document, but the new current page itself has no edit yet, so
    // the two states differ here.
    EXPECT_TRUE(doc.IsChanged());
    EXPECT_FALSE(doc.StateFlags() & GFILE_DATA::STATE_PAGE_CHANGED);
    Edit(doc, "p1");
    ASSERT_EQ(doc.GotoPage(0), 0);
    ASSERT_EQ(doc.InsertPage(), 0);  // before p0
    EXPECT_EQ(doc.GetCurrentPage(), 0);
    EXPECT_EQ(doc.PageTitle(), "");
    // The pages now stand as blank, p0, p1. The page file of p0 has to follow its table entry from
    // index 0 to 1.
    ASSERT_EQ(doc.GotoPage(1), 0);
    EXPECT_EQ(doc.PageTitle(), "p0");
    // Deleting a middle page keeps the index, so the page behind it, p1, moves up and becomes
    // current.
    ASSERT_EQ(doc.DeletePage(), 0);
    EXPECT_EQ(doc.GetPageCount(), 2);
    EXPECT_EQ(doc.GetCurrentPage(), 1);
    EXPECT_EQ(doc.PageTitle(), "p1");
    // This time the last page goes, so the index steps back to the page before it, the blank one.
    ASSERT_EQ(doc.DeletePage(), 0);
    EXPECT_EQ(doc.GetCurrentPage(), 0);
    EXPECT_EQ(doc.PageTitle(), "");
    EXPECT_TRUE(ScratchFiles().empty());

    // Pages appended to an entry layer of the library do not count as a change.
    GFILE_DATA entry(0, "C:\\DOC\\E.KFM", 0, "", "", false);
    ASSERT_EQ(entry.Mode(), GFILE_DATA::MODE_ARCHIVE_ENTRY);
    entry.AppendPages(2);
    EXPECT_FALSE(entry.IsChanged());
}

TEST_F(GfilePagesTest, OldVersionFileSavedAsVersionThree) {
    const std::vector<int> own = {12, 2, 20000, 14000, 3, 1, 2, 40};
    // A version 2 page has no date and no title, which is why the year reads as 0 and the title as
    // empty below.
    const std::string v2page = Settings(own) + EmptyList();
    WriteFile("C:\\DOC\\OLD.KFM", FigureFile({v2page, v2page}, 2));
    GFILE_DATA doc(0, "C:\\DOC\\OLD.KFM", 1, nullptr, nullptr, false);
    EXPECT_EQ(doc.Version(), 2);
    EXPECT_EQ(doc.PageYear(), 0);
    EXPECT_EQ(doc.PageTitle(), "");
    EXPECT_EQ(doc.PageSetting(1), 12);
    // Converted pages are recorded at their new size; empty ones are not kept.
    const std::string page3 = TodayBytes() + Le16(1) + '\0' + Settings(own) + EmptyList();
    // Both pages have settings of their own but neither a title nor a figure. At 25 bytes after
    // conversion they count as unused, so just the first is written.
    EXPECT_EQ(SaveBytes(doc), FigureFile({page3}));
    // The current page was left out of the saved file, but the open document still has it with its
    // settings.
    EXPECT_EQ(doc.GetCurrentPage(), 1);
    EXPECT_EQ(doc.PageSetting(1), 12);
}

TEST_F(GfilePagesTest, ListsOnlyRecordKeepsTitleAndSettings) {
    const std::vector<int> own = {8, 2, 1000, 2000, 0, 0, 0, 10};
    // A first word with the top bit set marks a record that holds its lists alone, without date,
    // title or settings.
    const std::string listsOnly = Le16(0x8005) + EmptyList();
    const std::string last = PageV3(2017, 6, 6, "last page", EmptyList());
    WriteFile("C:\\DOC\\LO.KFM", FigureFile({PageV3(2017, 6, 6, "before", EmptyList(), own), listsOnly, last}));
    GFILE_DATA doc(0, "C:\\DOC\\LO.KFM", 0, nullptr, nullptr, false);
    // The record brings no title or settings, so those of the page shown before remain. Coming
    // from page 0 is what makes the title read as before here.
    ASSERT_EQ(doc.GotoPage(1), 0);
    EXPECT_EQ(doc.PageTitle(), "before");
    EXPECT_EQ(doc.PageSetting(1), 8);
    EXPECT_EQ(doc.PageSetting(8), 10);
    const qrx::LocalTime now = qrx::GetLocalTime();
    EXPECT_EQ(doc.PageYear(), now.year);
    EXPECT_EQ(doc.PageMonth(), now.month);
    // Unchanged, it is copied as it stands.
    EXPECT_EQ(SaveBytes(doc).substr(8 + 24 + 31, 4), listsOnly);
}

TEST_F(GfilePagesTest, ObjectNamesCountPerOpening) {
    GFILE_DATA own(0, "C:\\DOC\\A.KFM", -1, nullptr, nullptr, false);
    EXPECT_EQ(own.NextObjectName(), "ObjB0");
    EXPECT_EQ(own.NextObjectName(), "ObjB1");
    GFILE_DATA entry(0, "C:\\DOC\\E.KFM", 0, "", "", false);
    EXPECT_EQ(entry.NextObjectName(), "ObjE0");
    EXPECT_EQ(entry.NextObjectName(), "ObjE1");
    // The counter starts again at 0 with a new document, while the letter E stays because the
    // object is still an entry layer.
    entry.NewDocument("C:\\DOC\\F.KFM", 0);
    EXPECT_EQ(entry.NextObjectName(), "ObjE0");
}

TEST_F(GfilePagesTest, NewDocumentNames) {
    GFILE_DATA doc(0, "C:\\DOC\\A.KFM", -1, nullptr, nullptr, false);
    // The second argument is the page to be current. The document gets as many pages as that
    // needs, so index 2 gives three.
    doc.NewDocument("C:\\DOC\\B.KFM", 2);
    EXPECT_EQ(doc.DocumentName(), "C:\\DOC\\B.KFM");
    EXPECT_EQ(doc.GetPageCount(), 3);
    EXPECT_EQ(doc.GetCurrentPage(), 2);
    // A bare extension, with or without its dot, is not taken as a file name; it is put behind
    // NONAME00.
    doc.NewDocument("KFM", 0);
    EXPECT_EQ(doc.DocumentName(), "NONAME00.KFM");
    doc.NewDocument(".KGX", 0);
    EXPECT_EQ(doc.DocumentName(), "NONAME00.KGX");
}

TEST_F(GfilePagesTest, ClientDocumentRegistration) {
    std::vector<std::string> calls;
    FigureDocHooks hooks;
    long next = 0;
    hooks.registerClientDoc = [&](const std::string& cls, const std::string& name) {
        calls.push_back("register " + cls + " " + name);
        return ++next;
    };
    hooks.revokeClientDoc = [&](long h) { calls.push_back("revoke " + std::to_string(h)); };
    SetFigureDocHooks(hooks);
    WriteFile("C:\\DOC\\A.KFM", FigureFile({PageV3(2024, 1, 1, "a", EmptyList())}));
    {
        GFILE_DATA doc(0, "C:\\DOC\\A.KFM", 0, nullptr, nullptr, false);
        int h = FioOpenRead("C:\\DOC\\A.KFM");
        // Opening again on the same object must give up the first registration before it makes the
        // next, or handle 1 would stay registered for good.
        EXPECT_EQ(doc.OpenEmbedded("C:\\TEMP\\KFM.WRK", "C:\\DOC\\A.KFM", h, 2), 0);
        FioClose(h);
        EXPECT_EQ(doc.OleClientDoc(), 2);
    }
    // The second revoke comes from the destructor at the end of the inner block, so the log is
    // complete only once the document is gone. The class name differs as well: the application's
    // name for an own file, QRXVIEW for the embedded one.
    EXPECT_EQ(calls, (std::vector<std::string>{std::string("register ") + GetAppName() + " C:\\DOC\\A.KFM", "revoke 1",
                                               "register QRXVIEW C:\\TEMP\\KFM.WRK", "revoke 2"}));
}

TEST_F(GfilePagesTest, SaveWithTheConversionHookWritesTheSameFile) {
    const std::string file = FigureFile({PageV3(2024, 1, 1, "a", List({RectFigure(0, 0, 5, 5)})),
                                         PageV3(2024, 1, 1, "b", List({RectFigure(0, 0, 5, 5)}))});
    WriteFile("C:\\DOC\\A.KFM", file);
    GFILE_DATA doc(0, "C:\\DOC\\A.KFM", 1, nullptr, nullptr, false);
    // Save writes to a handle the caller opened, and the caller closes it before the file is read
    // back.
    int h = FioCreate("C:\\OUT\\H.KFM");
    EXPECT_EQ(doc.Save(h, true), 0);
    FioClose(h);
    EXPECT_EQ(ReadFile("C:\\OUT\\H.KFM"), file);
    EXPECT_EQ(doc.GetCurrentPage(), 1);
    EXPECT_EQ(doc.PageTitle(), "b");
}

TEST_F(GfilePagesTest, ChangedStateAndSettings) {
    GFILE_DATA doc(0, "C:\\DOC\\A.KFM", -1, nullptr, nullptr, false);
    EXPECT_FALSE(doc.IsChanged());
    GViewSettings vs;
    doc.GetViewSettings(vs);
    EXPECT_EQ(vs.gridPitch, -10);
    EXPECT_EQ(vs.displayFlags, 530);
    vs.displayFlags |= 1;
    vs.gridPitch = 144;
    doc.SetViewSettings(vs);
    // The default flags 530 have the lowest bit clear, so setting it gives 531. Settings 5 and 8
    // are the display flags and the grid pitch.
    EXPECT_EQ(doc.PageSetting(5), 531);
    EXPECT_EQ(doc.PageSetting(8), 144);
    doc.SetChanged(true);
    doc.SetChanged(false);
    EXPECT_EQ(doc.StateFlags() & 6u, 0u);
    GPageSize ps{13, 2, 14570, 10318};
    doc.SetPageSize(ps);
    // SetPageSize sets both state bits by itself, with no call to SetChanged: the paper belongs to
    // the document.
    EXPECT_EQ(doc.StateFlags() & 6u, 6u);
    GPageSize back;
    doc.GetPageSize(back);
    EXPECT_EQ(back.paper, 13);
    EXPECT_EQ(back.width, 14570);
}

// The grid is how a page is looked at: setting it is no edit of the
// document, and the page keeps it while another one is shown.
TEST_F(GfilePagesTest, AViewSettingIsNoEditAndStaysWithItsPage) {
    GFILE_DATA doc(0, "C:\\DOC\\A.KFM", -1, nullptr, nullptr, false);
    ASSERT_EQ(doc.AppendPages(1), 0);
    ASSERT_EQ(doc.GotoPage(0), 0);
    // Appending the page marked the document as changed, and that mark would hide what the view
    // settings do.
    doc.SetChanged(false);
    GViewSettings vs;
    doc.GetViewSettings(vs);
    // The same settings again: nothing to keep.
    doc.SetViewSettings(vs);
    EXPECT_EQ(doc.StateFlags() & 6u, 0u);
    // Flips the lowest flag bit, so the default 530 becomes 531. Page 1 below must still show 530.
    vs.displayFlags ^= 1;
    vs.gridPitch = 144;
    doc.SetViewSettings(vs);
    EXPECT_FALSE(doc.IsChanged());
    ASSERT_EQ(doc.GotoPage(1), 0);
    EXPECT_EQ(doc.PageSetting(5), 530);
    ASSERT_EQ(doc.GotoPage(0), 0);
    // The page carried no edit when it was left, so its new settings have to be kept some other
    // way than by the change flag.
    EXPECT_EQ(doc.PageSetting(5), 531);
    EXPECT_EQ(doc.PageSetting(8), 144);
    EXPECT_FALSE(doc.IsChanged());
}

TEST_F(GfilePagesTest, WatermarkCoversThePage) {
    GFILE_DATA doc(0, "C:\\DOC\\A.KFM", -1, nullptr, nullptr, false);
    qrx::RecordingDc dc;
    doc.DrawWatermark(dc);
    std::vector<std::string> texts;
    for (const std::string& l : dc.Lines())
        if (l.rfind("TextOut", 0) == 0) texts.push_back(l);
    ASSERT_EQ(texts.size(), 10u);  // 2 columns, 5 rows on A4
    // The first text is at the top left and the last at the bottom right: 6000 apart across for
    // two columns, and 16000 down, which is 4000 a row over five even rows.
    EXPECT_EQ(texts.front(), "TextOut 1000,3000 \"SAMPLE\"");
    EXPECT_EQ(texts.back(), "TextOut 7000,19000 \"SAMPLE\"");
    EXPECT_NE(dc.Text().find("SelectFont \"ＭＳ 明朝\",1000,0,300,700"), std::string::npos) << dc.Text();
    EXPECT_NE(dc.Text().find("SetTextColor 0xC0C0C0"), std::string::npos);
}

}  // namespace
