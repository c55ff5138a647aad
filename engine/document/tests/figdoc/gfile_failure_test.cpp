// Write failures while a figure document is saved or a page is put aside:
// the answer says so, nothing of the document is lost, and a later save
// writes the whole document.
#include <gtest/gtest.h>

#include <memory>

#include "engine/document/figdoc/gfile.h"
#include "engine/document/tests/figdoc/gfile_test_util.h"

using namespace gfiletest;

namespace {

class GfileFailureTest : public GfileTest {
protected:
    // Three pages: page 0 from the file, page 1 changed and put aside, page
    // 2 current and changed (not yet put aside).
    std::unique_ptr<GFILE_DATA> MakeDocument() {
        WriteFile("C:\\DOC\\F.KFM",
                  FigureFile({PageV3(2024, 2, 2, "zero", List({RectFigure(1, 2, 3, 4)})),
                              PageV3(2024, 2, 2, "one", EmptyList()), PageV3(2024, 2, 2, "two", EmptyList())}));
        auto doc = std::make_unique<GFILE_DATA>(0, "C:\\DOC\\F.KFM", 1, nullptr, nullptr, false);
        doc->SetPageTitle("one, edited");
        doc->SetChanged(true);
        EXPECT_EQ(doc->GotoPage(2), 0);
        doc->List1()->CreateFigure(FIG_RECT, {5, 5});
        return doc;
    }
};

TEST_F(GfileFailureTest, SaveFailsAtEveryWriteAndLosesNothing) {
    const std::string expected = SaveBytes(*MakeDocument());
    ASSERT_GT(expected.size(), 100u);

    int failures = 0;
    for (int n = 1; n < 50; ++n) {
        SCOPED_TRACE(n);
        std::unique_ptr<GFILE_DATA> doc = MakeDocument();
        FioFailWriteAfterForTest(n);
        int rc = 0;
        SaveBytes(*doc, &rc);
        FioFailWriteAfterForTest(0);
        if (rc == 0) break;
        ++failures;
        EXPECT_NE(FioError, 0);
        // The document is as it was: current page, its figures, the others.
        EXPECT_EQ(doc->GetCurrentPage(), 2);
        EXPECT_EQ(doc->PageTitle(), "two");
        EXPECT_EQ(doc->List1()->Count(), 1);
        EXPECT_EQ(SaveBytes(*doc), expected);
        ASSERT_EQ(doc->GotoPage(1), 0);
        EXPECT_EQ(doc->PageTitle(), "one, edited");
    }
    // The current page's file, the header, and the bodies of three pages.
    EXPECT_GE(failures, 4);
}

TEST_F(GfileFailureTest, PageThatCannotBePutAsideStaysCurrent) {
    std::unique_ptr<GFILE_DATA> doc = MakeDocument();
    const GPAGE_TBL before = doc->PageTable()[2];
    const size_t workFiles = WorkFiles().size();

    FioFailWriteAfterForTest(1);
    EXPECT_EQ(doc->GotoPage(0), -1);
    FioFailWriteAfterForTest(0);
    EXPECT_EQ(doc->GetCurrentPage(), 2);
    EXPECT_EQ(doc->List1()->Count(), 1);
    EXPECT_EQ(doc->PageTable()[2].offset, before.offset);
    EXPECT_EQ(doc->PageTable()[2].size, before.size);
    EXPECT_EQ(WorkFiles().size(), workFiles) << "no half-written page file is left";

    FioFailWriteAfterForTest(1);
    EXPECT_EQ(doc->AppendPages(1), -1);
    FioFailWriteAfterForTest(0);
    EXPECT_EQ(doc->GetPageCount(), 3);
    EXPECT_EQ(doc->GetCurrentPage(), 2);

    ASSERT_EQ(doc->GotoPage(0), 0);
    ASSERT_EQ(doc->GotoPage(2), 0);
    EXPECT_EQ(doc->List1()->Count(), 1);
}

TEST_F(GfileFailureTest, PageFileReplacedOnlyWhenWrittenWhole) {
    std::unique_ptr<GFILE_DATA> doc = MakeDocument();
    doc->List1()->At(0)->SetState(FIG_STATE_SELECTED);
    WriteFile("C:\\DOC\\CLIP", "previous copy");
    FioFailWriteAfterForTest(1);
    EXPECT_EQ(doc->WritePageFile("C:\\DOC\\CLIP"), -1);
    FioFailWriteAfterForTest(0);
    EXPECT_EQ(ReadFile("C:\\DOC\\CLIP"), "previous copy");
    std::vector<std::string> files;
    for (const qrx::FindEntry& fe : qrx::FindFiles("C:\\DOC\\*.*"))
        if (!fe.isDirectory) files.push_back(fe.name);
    EXPECT_EQ(files.size(), 2u) << "F.KFM and CLIP only";
    ASSERT_EQ(doc->WritePageFile("C:\\DOC\\CLIP"), 0);
    EXPECT_NE(ReadFile("C:\\DOC\\CLIP"), "previous copy");
}

}  // namespace
