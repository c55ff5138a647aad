// Damaged figure document files: every bad header, count, offset, size and
// title length fails its read cleanly (FIO_SHORT_READ, no page taken from
// it), never an over-read or a document without pages.
#include <gtest/gtest.h>

#include "engine/document/figdoc/gfile.h"
#include "engine/document/tests/figdoc/gfile_test_util.h"

using namespace gfiletest;

namespace {

class GfileDamageTest : public GfileTest {};

std::string Header(int magic, int version, int count) { return Le16(magic) + Le16(version) + Le16(0) + Le16(count); }

const std::string kPage = PageV3(2020, 2, 2, "p", EmptyList());

struct BadFile {
    const char* what;
    std::string bytes;
    bool damaged;  // FIO_SHORT_READ expected (a foreign file is merely no figure document)
};

std::vector<BadFile> BadFiles() {
    const uint32_t first = 16;
    return {
        {"shorter than a header", Le16(2925) + Le16(3), true},
        {"another magic", Header(2926, 3, 1) + Le32(first) + Le32(uint32_t(kPage.size())) + kPage, false},
        {"version 4", Header(2925, 4, 1) + Le32(first) + Le32(uint32_t(kPage.size())) + kPage, false},
        {"negative page count", Header(2925, 3, -1) + kPage, true},
        {"directory beyond the end", Header(2925, 3, 1000) + kPage, true},
        {"page inside the directory", Header(2925, 3, 1) + Le32(8) + Le32(4) + kPage, true},
        {"page beyond the end", Header(2925, 3, 1) + Le32(first) + Le32(uint32_t(kPage.size() + 1)) + kPage, true},
        {"size above 2 GiB", Header(2925, 3, 1) + Le32(first) + Le32(0x80000000u) + kPage, true},
        {"offset wrapping", Header(2925, 3, 1) + Le32(0xFFFFFFF0u) + Le32(0x20) + kPage, true},
    };
}

TEST_F(GfileDamageTest, BadTablesMakeANewDocument) {
    for (const BadFile& f : BadFiles()) {
        SCOPED_TRACE(f.what);
        WriteFile("C:\\DOC\\BAD.KFM", f.bytes);
        FioError = 0;
        GFILE_DATA doc(0, "C:\\DOC\\BAD.KFM", 0, nullptr, nullptr, false);
        EXPECT_EQ(doc.GetPageCount(), 1);
        EXPECT_EQ(doc.GetCurrentPage(), 0);
        EXPECT_EQ(doc.Version(), 3);
        EXPECT_EQ(doc.StateFlags(), 0u) << "a new document, not one opened from the file";
        EXPECT_EQ(doc.DocumentName(), "C:\\DOC\\BAD.KFM");
        EXPECT_EQ(ReadFile("C:\\DOC\\BAD.KFM"), f.bytes);
        EXPECT_EQ(doc.Open("C:\\DOC\\BAD.KFM", 0, nullptr, nullptr, false), -1);
        EXPECT_EQ((FioError & FIO_SHORT_READ) != 0, f.damaged);
    }
}

TEST_F(GfileDamageTest, BadTablesOfEmbeddedDocuments) {
    for (const BadFile& f : BadFiles()) {
        SCOPED_TRACE(f.what);
        WriteFile("C:\\DOC\\PKG.BIN", "head" + f.bytes);
        int h = FioOpenRead("C:\\DOC\\PKG.BIN");
        ASSERT_GE(h, 0);
        FioSeek(h, 4, SEEK_SET);
        GFILE_DATA doc(0, "C:\\TEMP\\KFM2.WRK", "C:\\DOC\\PKG.BIN", h, 3);
        FioClose(h);
        EXPECT_EQ(doc.GetPageCount(), 1);
        EXPECT_EQ(doc.GetCurrentPage(), 0);
        EXPECT_EQ(doc.DocumentName(), "NONAME00.KFM");
        EXPECT_EQ(doc.Mode(), GFILE_DATA::MODE_EMBEDDED_ENTRY);
    }
}

TEST_F(GfileDamageTest, NoPagesGivesOneEmptyPage) {
    WriteFile("C:\\DOC\\ZERO.KFM", Header(2925, 3, 0));
    for (int index : {0, 3}) {
        GFILE_DATA doc(0, "C:\\DOC\\ZERO.KFM", index, nullptr, nullptr, false);
        EXPECT_EQ(doc.StateFlags(), unsigned(GFILE_DATA::STATE_OWN_FILE));
        EXPECT_EQ(doc.GetPageCount(), 1);
        EXPECT_EQ(doc.GetCurrentPage(), 0);
        EXPECT_EQ(SaveBytes(doc).size(), 41u);
    }
    WriteFile("C:\\DOC\\PKG.BIN", Header(2925, 3, 0));
    int h = FioOpenRead("C:\\DOC\\PKG.BIN");
    GFILE_DATA emb(0, "C:\\TEMP\\KFM.WRK", "C:\\DOC\\PKG.BIN", h, 2);
    FioClose(h);
    EXPECT_EQ(emb.GetPageCount(), 1);
    EXPECT_EQ(emb.GetCurrentPage(), 0);
}

TEST_F(GfileDamageTest, DamagedPageRecordIsNotTaken) {
    const std::string good = PageV3(2020, 2, 2, "good", EmptyList(), {8, 2, 1, 2, 3, 4, 5, 6});
    struct Case {
        const char* what;
        std::string record;
    } cases[] = {
        {"negative title length", Le16(2020) + "\x02\x02" + Le16(-3) + "abc" + Settings() + EmptyList()},
        {"title beyond the record", Le16(2020) + "\x02\x02" + Le16(200) + "abc"},
        {"record ends inside the settings", Le16(2020) + "\x02\x02" + Le16(1) + '\0' + Settings().substr(0, 9)},
        {"record ends before the lists", Le16(2020) + "\x02\x02" + Le16(1) + '\0' + Settings()},
        {"lists-only record without its list", Le16(0x8005)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = FigureFile({good, c.record, PageV3(2020, 2, 2, "third page", EmptyList())});
        WriteFile("C:\\DOC\\PAGE.KFM", file);
        GFILE_DATA doc(0, "C:\\DOC\\PAGE.KFM", 0, nullptr, nullptr, false);
        ASSERT_EQ(doc.PageTitle(), "good");
        FioError = 0;
        EXPECT_EQ(doc.GotoPage(1), -1);
        EXPECT_TRUE(FioError & FIO_SHORT_READ);
        EXPECT_EQ(doc.GetCurrentPage(), 0);
        EXPECT_EQ(doc.PageTitle(), "good");
        EXPECT_EQ(doc.PageSetting(1), 8);
        // The damaged page is not rewritten: it goes back as it came.
        EXPECT_EQ(SaveBytes(doc), file);

        // Opened at the damaged page, the document shows it empty and keeps its bytes.
        GFILE_DATA at(0, "C:\\DOC\\PAGE.KFM", 1, nullptr, nullptr, false);
        EXPECT_EQ(at.GetCurrentPage(), 1);
        EXPECT_EQ(at.PageTitle(), "");
        EXPECT_EQ(SaveBytes(at), file);
    }
}

TEST_F(GfileDamageTest, EmbeddedPageThatCannotBeReadStillLeavesAPage) {
    const std::string file = FigureFile({Le16(2020) + "\x02\x02" + Le16(300), kPage});
    WriteFile("C:\\DOC\\PKG.BIN", file);
    int h = FioOpenRead("C:\\DOC\\PKG.BIN");
    GFILE_DATA doc(0, "C:\\TEMP\\KFM.WRK", "C:\\DOC\\PKG.BIN", h, 2);
    FioClose(h);
    ASSERT_EQ(doc.GetCurrentPage(), -1);
    // With no page to stay on, the page is shown empty; its bytes stay in the source.
    EXPECT_EQ(doc.GotoPage(0), -1);
    EXPECT_EQ(doc.GetCurrentPage(), 0);
    EXPECT_EQ(doc.PageTitle(), "");
    EXPECT_EQ(doc.PageTable()[0].offset, 24);
    EXPECT_EQ(doc.GotoPage(1), 0);
    EXPECT_EQ(doc.PageTitle(), "p");
}

}  // namespace
