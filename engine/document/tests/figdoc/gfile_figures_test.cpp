// Figure documents with figures: hand-written files read into figure lists
// and written back, changed pages written through the lists, page files of
// the copy and paste commands, and the settings layer of data figures.
#include <gtest/gtest.h>

#include "engine/document/figures/fig_command.h"
#include "engine/document/figures/fig_frame.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/tests/figdoc/gfile_test_util.h"

using namespace gfiletest;

namespace {

// Builds figure documents byte by byte, opens them through GFILE_DATA and compares the lists, the
// change state and the saved bytes with what the same builders give. GotoPage fills the document's
// lists from a page record, and leaving a changed page writes those lists out so that a later
// visit or a save finds them. Selected figures travel between two documents through WritePageFile
// and ReadPageFile. The settings tests work between the first list of a form and the second list
// of an entry document.
class GfileFiguresTest : public GfileTest {
protected:
    // The cast gives null for a figure of another kind, and the result is used unchecked, so the
    // index must be that of a command figure.
    static GCMD_DATA* Command(GGG_LIST* list, int i) { return dynamic_cast<GCMD_DATA*>(list->At(i)); }
    static qrx::Rect FrameOf(GGG_LIST* list, int i) { return dynamic_cast<GGG_RECT*>(list->At(i))->Frame(); }
};

// These records are both the input of the files and the expected output, so a change to one of
// them moves both sides of a comparison together.
const std::string kRect = RectFigure(100, 200, 1100, 900);
const std::string kRect2 = RectFigure(-50, 0, 30, 4000);
const std::string kCmd = CommandFigure(500, 500, 2500, 800, "AMOUNT");

TEST_F(GfileFiguresTest, GoldenFilesOfOnePageTwoPagesAndTwoLists) {
    struct Case {
        const char* what;
        std::vector<std::string> pages;
        int mode;  // 0 own file, 3 embedded with two lists
        std::vector<int> list1Counts;
        // One count per page. An empty vector stands for a document without a second list, where
        // List2 must be null; a second list without figures has the count 0 instead.
        std::vector<int> list2Counts;
    } cases[] = {
        {"one page", {PageV3(2024, 1, 2, "one", List({kRect}))}, 0, {1}, {}},
        {"two pages",
         {PageV3(2024, 1, 2, "one", List({kRect, kRect2})), PageV3(2024, 1, 3, "two", List({kCmd}))},
         0,
         {2, 1},
         {}},
        {"two lists",
         {PageV3(2024, 1, 2, "one", List({kRect}) + List({kCmd})), PageV3(2024, 1, 3, "", List({}) + List({kCmd}))},
         3,
         {1, 0},
         {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = FigureFile(c.pages);
        std::unique_ptr<GFILE_DATA> doc;
        if (c.mode == 0) {
            WriteFile("C:\\DOC\\G.KFM", file);
            doc = std::make_unique<GFILE_DATA>(0, "C:\\DOC\\G.KFM", 0, nullptr, nullptr, false);
        } else {
            // Three bytes go in front so that the document does not start at offset 0 of its
            // container. The handle is moved to 3 before the constructor takes it.
            WriteFile("C:\\DOC\\PKG.BIN", "pre" + file);
            int h = FioOpenRead("C:\\DOC\\PKG.BIN");
            FioSeek(h, 3, SEEK_SET);
            doc = std::make_unique<GFILE_DATA>(0, "C:\\TEMP\\KFM2.WRK", "C:\\DOC\\PKG.BIN", h, c.mode);
            // The handle is closed before a page is visited, so GotoPage below has to get at the
            // container by its name.
            FioClose(h);
        }
        ASSERT_EQ(doc->GetPageCount(), int(c.pages.size()));
        for (int p = 0; p < doc->GetPageCount(); ++p) {
            ASSERT_EQ(doc->GotoPage(p), 0);
            ASSERT_NE(doc->List1(), nullptr);
            EXPECT_EQ(doc->List1()->Count(), c.list1Counts[size_t(p)]) << p;
            if (c.list2Counts.empty()) {
                EXPECT_EQ(doc->List2(), nullptr);
            } else {
                ASSERT_NE(doc->List2(), nullptr);
                EXPECT_EQ(doc->List2()->Count(), c.list2Counts[size_t(p)]) << p;
            }
            // The stored size is the length of the page's record in the file, lists included, and
            // not the size of the figures in memory.
            EXPECT_EQ(doc->GetStoredSize(), int(c.pages[size_t(p)].size())) << p;
        }
        EXPECT_EQ(SaveBytes(*doc), file) << "unchanged pages go back as they came";

        // Every page changed: each is written again through its lists, dated today.
        std::vector<std::string> rewritten;
        // SetChanged marks the current page, so each page has to be visited and marked in turn.
        // Going on to the next page puts the marked one aside.
        for (int p = 0; p < doc->GetPageCount(); ++p) {
            ASSERT_EQ(doc->GotoPage(p), 0);
            doc->SetChanged(true);
            // The date fills the first four bytes of a page record. Replacing those and keeping
            // the rest from byte 4 on gives the record a rewrite should produce: same title,
            // settings and lists under today's date.
            rewritten.push_back(TodayBytes() + c.pages[size_t(p)].substr(4));
        }
        // With two pages this leaves the last one, so its changes go to a page file too and the
        // save has to collect the pages from there.
        ASSERT_EQ(doc->GotoPage(0), 0);
        EXPECT_EQ(SaveBytes(*doc), FigureFile(rewritten));
    }
}

TEST_F(GfileFiguresTest, FiguresOfAChangedPageSurviveLeavingIt) {
    GFILE_DATA doc(0, "C:\\DOC\\N.KFM", -1, nullptr, nullptr, false);
    doc.AppendPages(1);
    // AppendPages leaves the last new page current, so the test has to go back to page 0 before it
    // draws.
    ASSERT_EQ(doc.GotoPage(0), 0);
    ASSERT_NE(doc.List1()->CreateFigure(FIG_RECT, {10, 20}), nullptr);
    EXPECT_TRUE(doc.IsChanged()) << "the list marks its document";
    ASSERT_EQ(doc.GotoPage(1), 0);
    // The list must show the new page's own figures. A count of 1 here would mean that page 0's
    // rectangle had stayed behind.
    EXPECT_EQ(doc.List1()->Count(), 0);
    ASSERT_EQ(doc.GotoPage(0), 0);
    ASSERT_EQ(doc.List1()->Count(), 1);
    EXPECT_EQ(doc.List1()->At(0)->Kind(), FIG_RECT);
    // The table entry takes its new size when the page is put aside. A size above the limit for
    // empty pages keeps the page among the used ones when the document is saved.
    EXPECT_GT(doc.PageTable()[0].size, kEmptyPageSizeMax);
}

TEST_F(GfileFiguresTest, OldVersionPagesWithFiguresAreRewritten) {
    // A page record of this older layout starts with the settings and has neither date nor title.
    // The second argument of FigureFile puts version 1 in the header.
    const std::string v2 = Settings() + List({kRect});
    WriteFile("C:\\DOC\\OLD.KFM", FigureFile({v2, v2}, 1));
    GFILE_DATA doc(0, "C:\\DOC\\OLD.KFM", 0, nullptr, nullptr, false);
    EXPECT_EQ(doc.List1()->Count(), 1);
    // The converted record gains today's date and an empty title. The title length counts the
    // closing zero byte, hence 1 and not 0.
    const std::string v3 = TodayBytes() + Le16(1) + '\0' + Settings() + List({kRect});
    // Both pages come out converted although page 1 was not visited and nothing was edited.
    EXPECT_EQ(SaveBytes(doc), FigureFile({v3, v3}));
    EXPECT_EQ(doc.List1()->Count(), 1);
}

TEST_F(GfileFiguresTest, PageFilesOfCopyAndPaste) {
    WriteFile("C:\\DOC\\SRC.KFM", FigureFile({PageV3(2024, 5, 5, "src", List({kRect, kRect2, kCmd}))}));
    GFILE_DATA src(0, "C:\\DOC\\SRC.KFM", 0, nullptr, nullptr, false);
    GGG_LIST* l = src.List1();
    // The page file takes the selected figures alone: with figures 1 and 2 selected out of three,
    // the list written holds kRect2 and kCmd, and kRect stays out.
    l->At(1)->SetState(FIG_STATE_SELECTED);
    l->At(2)->SetState(FIG_STATE_SELECTED);
    ASSERT_EQ(src.WritePageFile("C:\\DOC\\CLIP"), 0);
    // The length 4 is the three letters of the title and the closing zero byte. The date is
    // today's, not the 2024 date of the source page.
    EXPECT_EQ(ReadFile("C:\\DOC\\CLIP"), TodayBytes() + Le16(4) + "src" + '\0' + Settings() + List({kRect2, kCmd}));
    EXPECT_FALSE(src.IsChanged());

    WriteFile("C:\\DOC\\DST.KFM", FigureFile({PageV3(2024, 5, 5, "dst", List({kRect}), {8, 2, 1, 2, 3, 4, 5, 6})}));
    GFILE_DATA dst(0, "C:\\DOC\\DST.KFM", 0, nullptr, nullptr, false);
    dst.List1()->At(0)->SetState(FIG_STATE_SELECTED);
    // The stream version is a global shared by the figure readers. A stale 1 is put there to show
    // that ReadPageFile sets the version itself before it reads figures.
    FigureStreamVersion = 1;
    ASSERT_EQ(dst.ReadPageFile("C:\\DOC\\CLIP"), 0);
    EXPECT_EQ(FigureStreamVersion, 3);
    // One figure was there and two are pasted behind it. The selection moves to the pasted ones,
    // so the figure selected before the paste is no longer selected.
    ASSERT_EQ(dst.List1()->Count(), 3);
    EXPECT_FALSE(dst.List1()->At(0)->IsSelected());
    EXPECT_TRUE(dst.List1()->At(1)->IsSelected());
    EXPECT_TRUE(dst.List1()->At(2)->IsSelected());
    EXPECT_EQ(FrameOf(dst.List1(), 1), (qrx::Rect{-50, 0, 30, 4000}));
    EXPECT_EQ(dst.PageTitle(), "dst") << "title and settings stay";
    // The target page has paper setting 8 of its own, while the page file carries the default
    // settings, so 8 proves that the pasted settings were left out.
    EXPECT_EQ(dst.PageSetting(1), 8);
    EXPECT_TRUE(dst.IsChanged());

    // A page file holding its lists alone is pasted too, never put in place of the page.
    WriteFile("C:\\DOC\\CLIP2", Le16(0x8001) + List({kRect}));
    ASSERT_EQ(dst.ReadPageFile("C:\\DOC\\CLIP2"), 0);
    EXPECT_EQ(dst.List1()->Count(), 4);
    EXPECT_TRUE(dst.List1()->At(3)->IsSelected());
    EXPECT_FALSE(dst.List1()->At(1)->IsSelected());

    // A damaged page file pastes nothing.
    const std::string damaged = TodayBytes() + Le16(1) + '\0' + Settings() + Le16(2) + kRect;
    WriteFile("C:\\DOC\\CLIP3", damaged);
    EXPECT_EQ(dst.ReadPageFile("C:\\DOC\\CLIP3"), -1);
    EXPECT_EQ(dst.List1()->Count(), 4);
    // The selection is checked as well as the count: a failed paste must not have cleared it
    // before the damage was found.
    EXPECT_TRUE(dst.List1()->At(3)->IsSelected());
    EXPECT_EQ(dst.ReadPageFile("C:\\DOC\\NONE"), -1);
}

TEST_F(GfileFiguresTest, SettingsLayerOfDataFigures) {
    // Form: two command figures; entry: settings for the first one only.
    const std::string other = CommandFigure(0, 0, 100, 100, "OTHER");
    // The form document and the entry document lie back to back in one container. The entry page
    // has an empty first list and keeps its settings figures in the second.
    WriteFile("C:\\DOC\\PKG.BIN",
              FigureFile({PageV3(2024, 1, 1, "form", List({kCmd, other, kRect}))}) +
                  FigureFile({PageV3(2024, 1, 1, "entry",
                                     List({}) + List({CommandFigure(500, 500, 2500, 800, "AMOUNT", "Y")}))}));
    int h = FioOpenRead("C:\\DOC\\PKG.BIN");
    GFILE_DATA form(0, "C:\\TEMP\\KFM.WRK", "C:\\DOC\\PKG.BIN", h, 0);
    // This moves the handle to the end of the form's pages, which is where the entry document
    // starts. The entry constructor reads from the handle's current position, so the order of
    // these three lines matters.
    form.SeekPastPages(h);
    GFILE_DATA entry(0, "C:\\TEMP\\KFM2.WRK", "C:\\DOC\\PKG.BIN", h, 3);
    FioClose(h);
    ASSERT_EQ(form.GotoPage(0), 0);
    ASSERT_EQ(entry.GotoPage(0), 0);
    GGG_LIST* fl = form.List1();
    CMD_OBJ link;
    // The link gives the form figure something to lose: loading settings must change its
    // attributes without touching what it is bound to.
    Command(fl, 0)->SetLink(&link);

    entry.LoadDataFigureSettings(*fl);
    EXPECT_EQ(Command(fl, 0)->CommandAttr().prefix, "Y");
    EXPECT_EQ(Command(fl, 0)->Link(), &link) << "the form figure keeps its link";
    // The second command figure has no counterpart in the entry's list and keeps its empty prefix.
    EXPECT_EQ(Command(fl, 1)->CommandAttr().prefix, "");
    EXPECT_FALSE(entry.IsChanged());
    // A one-list document has no settings layer.
    form.LoadDataFigureSettings(*fl);
    form.StoreDataFigureSettings(*fl);
    EXPECT_FALSE(form.IsChanged());

    // Store: only selected data figures; a new settings figure where none matches.
    Command(fl, 0)->CommandAttr().prefix = "Z";
    // All three form figures are selected, the plain rectangle among them. It must not reach the
    // settings list, so two figures are expected there and not three.
    Command(fl, 0)->SetState(FIG_STATE_SELECTED);
    Command(fl, 1)->SetState(FIG_STATE_SELECTED);
    fl->At(2)->SetState(FIG_STATE_SELECTED);
    entry.StoreDataFigureSettings(*fl);
    EXPECT_TRUE(entry.IsChanged());
    GGG_LIST* sl = entry.List2();
    ASSERT_EQ(sl->Count(), 2);
    // The figure for AMOUNT is updated in place from Y to Z. The list grows from one to two
    // because OTHER found no match and was added behind it.
    EXPECT_EQ(Command(sl, 0)->CommandAttr().prefix, "Z");
    EXPECT_EQ(Command(sl, 0)->Link(), nullptr) << "a settings figure is bound to nothing";
    EXPECT_EQ(Command(sl, 1)->CommandName(), "OTHER");
    EXPECT_EQ(FrameOf(sl, 1), (qrx::Rect{0, 0, 100, 100}));
    // Settings belong in the second list; the entry page's own figures stay as they were.
    EXPECT_EQ(entry.List1()->Count(), 0);
}

TEST_F(GfileFiguresTest, PictureFramesGoThroughTheFrameHooks) {
    const std::string frame = Le16(6403) + Le16(0) + Le16(0) + Le16(0) + Le16(300) + Le16(300) + std::string(10, '\0') +
                              TextField("PHOTO") + TextField("") + Le16(0);
    WriteFile("C:\\DOC\\FORM.KFM", FigureFile({PageV3(2024, 1, 1, "", List({frame}))}));
    GFILE_DATA form(0, "C:\\DOC\\FORM.KFM", 0, nullptr, nullptr, false);
    // An empty archive name, unlike a null one, gives a new document with two lists, which the
    // settings calls need.
    GFILE_DATA entry(0, "C:\\DOC\\E.KFM", 0, "", "", false);
    ASSERT_EQ(form.List1()->Count(), 1);
    form.List1()->At(0)->SetState(FIG_STATE_SELECTED);

    // Without the frame kind's copies nothing is recorded.
    entry.StoreDataFigureSettings(*form.List1());
    EXPECT_EQ(entry.List2()->Count(), 0);
    EXPECT_FALSE(entry.IsChanged());

    int made = 0, copied = 0, loaded = 0;
    FigureDocHooks hooks;
    hooks.newPictureFrame = [&](GFILE_DATA* doc) {
        ++made;
        EXPECT_EQ(doc, &entry);
        // Clone gives a bare pointer and the unique_ptr takes it over, so the new frame passes to
        // the document as its owner.
        return std::unique_ptr<GGG_DATA>(form.List1()->At(0)->Clone());
    };
    // The hook just counts and copies nothing, so this test covers which hook is called and how
    // often, not the content of the settings.
    hooks.copyFrameSettings = [&](GGG_DATA&, const GGG_DATA&) { ++copied; };
    hooks.copyFrameSettingsKeepLink = [&](GGG_DATA& f, const GGG_DATA&) {
        ++loaded;
        EXPECT_EQ(&f, form.List1()->At(0));
    };
    SetFigureDocHooks(hooks);
    entry.StoreDataFigureSettings(*form.List1());
    EXPECT_EQ(made, 1);
    // A frame that was just made still goes through the copy hook: creating it and filling it are
    // separate steps.
    EXPECT_EQ(copied, 1);
    EXPECT_EQ(entry.List2()->Count(), 1);
    entry.StoreDataFigureSettings(*form.List1());
    EXPECT_EQ(made, 1) << "the frame found again";
    // Loading uses the hook that keeps the link, and its target is the form's own frame. The
    // entry's frame is the source.
    entry.LoadDataFigureSettings(*form.List1());
    EXPECT_EQ(loaded, 1);
}

}  // namespace
