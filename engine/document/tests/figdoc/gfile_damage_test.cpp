// Damaged figure document files: every bad header, count, offset, size and
// title length fails its read cleanly (FIO_SHORT_READ, no page taken from
// it), never an over-read or a document without pages.
#include <gtest/gtest.h>

#include "engine/document/figdoc/gfile.h"
#include "engine/document/tests/figdoc/gfile_test_util.h"

using namespace gfiletest;

namespace {

class GfileDamageTest : public GfileTest {};

// The 8 bytes in front of the directory: magic, version, a zero and the page count. The tests
// treat 2925 with version 3 as a good header.
std::string Header(int magic, int version, int count) { return Le16(magic) + Le16(version) + Le16(0) + Le16(count); }

const std::string kPage = PageV3(2020, 2, 2, "p", EmptyList());

struct BadFile {
    const char* what;
    std::string bytes;
    bool damaged;  // FIO_SHORT_READ expected (a foreign file is merely no figure document)
};

std::vector<BadFile> BadFiles() {
    // Where the first page of a one-page file starts: 8 header bytes and one directory entry of 8.
    const uint32_t first = 16;
    // Only files that lack bytes or hold an impossible count are damaged; a different magic or
    // version just means another kind of file. A count of 1000 would need 8000 bytes of directory,
    // and the cut one has 8 of its 16.
    return {
        {"shorter than a header", Le16(2925) + Le16(3), true},
        {"another magic", Header(2926, 3, 1) + Le32(first) + Le32(uint32_t(kPage.size())) + kPage, false},
        {"version 4", Header(2925, 4, 1) + Le32(first) + Le32(uint32_t(kPage.size())) + kPage, false},
        {"negative page count", Header(2925, 3, -1) + kPage, true},
        {"directory beyond the end", Header(2925, 3, 1000) + kPage, true},
        {"directory cut", Header(2925, 3, 2) + Le32(first) + Le32(uint32_t(kPage.size())), true},
    };
}

TEST_F(GfileDamageTest, BadTablesMakeANewDocument) {
    for (const BadFile& f : BadFiles()) {
        SCOPED_TRACE(f.what);
        WriteFile("C:\\DOC\\BAD.KFM", f.bytes);
        // The flags stay set until cleared, so a leftover from the previous case would falsify the
        // check at the end.
        FioError = 0;
        GFILE_DATA doc(0, "C:\\DOC\\BAD.KFM", 0, nullptr, nullptr, false);
        EXPECT_EQ(doc.GetPageCount(), 1);
        EXPECT_EQ(doc.GetCurrentPage(), 0);
        EXPECT_EQ(doc.Version(), 3);
        EXPECT_EQ(doc.StateFlags(), 0u) << "a new document, not one opened from the file";
        EXPECT_EQ(doc.DocumentName(), "C:\\DOC\\BAD.KFM");
        // Falling back to a new document must not touch the file it was named for.
        EXPECT_EQ(ReadFile("C:\\DOC\\BAD.KFM"), f.bytes);
        // Open reports the failure that the constructor can only show through an empty document.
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
        // Skips "head", so the damaged header is met in the middle of a container.
        FioSeek(h, 4, SEEK_SET);
        GFILE_DATA doc(0, "C:\\TEMP\\KFM2.WRK", "C:\\DOC\\PKG.BIN", h, 3);
        FioClose(h);
        EXPECT_EQ(doc.GetPageCount(), 1);
        EXPECT_EQ(doc.GetCurrentPage(), 0);
        // The fallback takes a default name here, while a document with a file of its own keeps
        // the path it was given; the embedded mode stays.
        EXPECT_EQ(doc.DocumentName(), "NONAME00.KFM");
        EXPECT_EQ(doc.Mode(), GFILE_DATA::MODE_EMBEDDED_ENTRY);
    }
}

// Directory entries that put page 1 of three (partly) outside the bytes.
struct BadEntry {
    const char* what;
    uint32_t offset;  // 0: the page's own offset
    uint32_t size;
};
// Values around the limits of 32-bit arithmetic. 0x7FFFFF00 is still positive as a signed number,
// 0x80000000 is not, and 0xFFFFFFF0 + 0x20 wraps to 0x10, which a 32-bit sum would take for a
// place inside the file. The last row points at bytes that exist but belong to the directory.
const BadEntry kBadEntries[] = {
    {"page beyond the end", 0, 0x7FFFFF00u}, {"size above 2 GiB", 0, 0x80000000u},
    {"offset wrapping", 0xFFFFFFF0u, 0x20},  {"offset past the end", 0x10000, 4},
    {"page inside the directory", 8, 4},
};

std::string WithEntry(std::string file, int page, const BadEntry& bad) {
    // Entries follow the 8 header bytes, 8 bytes each with the offset first: page 1 has its offset
    // at 16 and its size at 20. Four bytes replace four, so the file keeps its length.
    const size_t at = 8 + 8 * size_t(page);
    if (bad.offset) file.replace(at, 4, Le32(bad.offset));
    file.replace(at + 4, 4, Le32(bad.size));
    return file;
}

const std::string kGood = PageV3(2020, 2, 2, "good", List({RectFigure(10, 20, 300, 400)}));
// Two figures against one in the good page, so the count alone tells which page is shown.
const std::string kThird = PageV3(2020, 2, 2, "third", List({RectFigure(1, 2, 3, 4), RectFigure(5, 6, 7, 8)}));

TEST_F(GfileDamageTest, ADamagedEntryRefusesOnlyItsPage) {
    const std::string intact = FigureFile({kGood, PageV3(2020, 2, 2, "middle", EmptyList()), kThird});
    for (const BadEntry& bad : kBadEntries) {
        SCOPED_TRACE(bad.what);
        const std::string file = WithEntry(intact, 1, bad);
        WriteFile("C:\\DOC\\BAD.KFM", file);
        FioError = 0;
        GFILE_DATA doc(0, "C:\\DOC\\BAD.KFM", 0, nullptr, nullptr, false);
        ASSERT_EQ(doc.GetPageCount(), 3);
        EXPECT_EQ(doc.PageTitle(), "good");
        EXPECT_EQ(doc.List1()->Count(), 1);
        EXPECT_EQ(doc.GotoPage(1), -1);
        EXPECT_TRUE(FioError & FIO_SHORT_READ);
        // A refused page leaves the current one in place, with its list untouched.
        EXPECT_EQ(doc.GetCurrentPage(), 0);
        EXPECT_EQ(doc.List1()->Count(), 1);
        ASSERT_EQ(doc.GotoPage(2), 0);
        // Pages behind the damaged entry stay reachable, since each is found through its own
        // entry.
        EXPECT_EQ(doc.PageTitle(), "third");
        EXPECT_EQ(doc.List1()->Count(), 2);

        // Saved, the intact pages come back whole; the file is never emptied.
        int rc = -1;
        const std::string saved = SaveBytes(doc, &rc);
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(ReadFile("C:\\DOC\\BAD.KFM"), file);
        WriteFile("C:\\DOC\\SAVED.KFM", saved);
        GFILE_DATA back(0, "C:\\DOC\\SAVED.KFM", 0, nullptr, nullptr, false);
        // The damaged page keeps its place in the count; dropping it would move the third page to
        // index 1.
        ASSERT_EQ(back.GetPageCount(), 3);
        EXPECT_EQ(back.PageTitle(), "good");
        EXPECT_EQ(back.List1()->Count(), 1);
        ASSERT_EQ(back.GotoPage(2), 0);
        EXPECT_EQ(back.PageTitle(), "third");
        EXPECT_EQ(back.List1()->Count(), 2);
    }
}

TEST_F(GfileDamageTest, ADamagedEntryInAPackageKeepsBothLayers) {
    // Form layer, then the entry layer behind its last page, as a document
    // body holds them.
    const std::string form = FigureFile({kGood, PageV3(2020, 2, 2, "middle", EmptyList()), kThird});
    const std::string entry = FigureFile({PageV3(2020, 2, 2, "entry", List({RectFigure(9, 9, 99, 99)}) + List({}))});
    for (const BadEntry& bad : kBadEntries) {
        SCOPED_TRACE(bad.what);
        // The entry layer starts directly behind the form layer, so it can be found only if the
        // end of the form's pages is worked out correctly.
        WriteFile("C:\\DOC\\PKG.BIN", "head" + WithEntry(form, 1, bad) + entry);
        int h = FioOpenRead("C:\\DOC\\PKG.BIN");
        ASSERT_GE(h, 0);
        FioSeek(h, 4, SEEK_SET);
        GFILE_DATA formDoc(0, "C:\\TEMP\\KFM.WRK", "C:\\DOC\\PKG.BIN", h, 2);
        ASSERT_EQ(formDoc.GetPageCount(), 3);
        formDoc.SeekPastPages(h);
        // Despite the damaged entry, the handle must land behind the last page. An end taken from
        // that entry's offset and size would lie somewhere else, and the entry layer would be read
        // from the wrong place.
        EXPECT_EQ(FioTell(h), int64_t(4 + form.size()));
        GFILE_DATA entryDoc(0, "C:\\TEMP\\KFM2.WRK", "C:\\DOC\\PKG.BIN", h, 3);
        FioClose(h);
        // The handle is closed by now, so the pages have to be read through the container's path.
        ASSERT_EQ(formDoc.GotoPage(0), 0);
        EXPECT_EQ(formDoc.PageTitle(), "good");
        EXPECT_EQ(formDoc.GotoPage(1), -1);
        ASSERT_EQ(formDoc.GotoPage(2), 0);
        EXPECT_EQ(formDoc.PageTitle(), "third");
        ASSERT_EQ(entryDoc.GetPageCount(), 1);
        ASSERT_EQ(entryDoc.GotoPage(0), 0);
        EXPECT_EQ(entryDoc.PageTitle(), "entry");
        EXPECT_EQ(entryDoc.List1()->Count(), 1);
    }
}

TEST_F(GfileDamageTest, NoPagesGivesOneEmptyPage) {
    WriteFile("C:\\DOC\\ZERO.KFM", Header(2925, 3, 0));
    // Index 3 lies outside the file's pages as well as the single page created, and must end at
    // page 0 too.
    for (int index : {0, 3}) {
        GFILE_DATA doc(0, "C:\\DOC\\ZERO.KFM", index, nullptr, nullptr, false);
        // In contrast to a damaged header, a count of zero is valid, and the document counts as
        // opened from its file.
        EXPECT_EQ(doc.StateFlags(), unsigned(GFILE_DATA::STATE_OWN_FILE));
        EXPECT_EQ(doc.GetPageCount(), 1);
        EXPECT_EQ(doc.GetCurrentPage(), 0);
        // Header and one directory entry take 16 bytes, which leaves 25 for the record of the
        // empty page.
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
    // Settings with a first value of 8, so a failed read that had already overwritten them would
    // be noticed.
    const std::string good = PageV3(2020, 2, 2, "good", EmptyList(), {8, 2, 1, 2, 3, 4, 5, 6});
    // The directory is right in all of these; the damage lies within the record. One title claims
    // 200 bytes where 3 are left, and one record stops after 9 bytes of its settings.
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
        // Cleared after the good page was opened, so the flag checked below comes from the page
        // change.
        FioError = 0;
        EXPECT_EQ(doc.GotoPage(1), -1);
        EXPECT_TRUE(FioError & FIO_SHORT_READ);
        EXPECT_EQ(doc.GetCurrentPage(), 0);
        EXPECT_EQ(doc.PageTitle(), "good");
        // Title and settings still belong to page 0: nothing of the damaged record may be taken
        // over before it has been read whole.
        EXPECT_EQ(doc.PageSetting(1), 8);
        // The damaged page is not rewritten: it goes back as it came.
        EXPECT_EQ(SaveBytes(doc), file);

        // Opened at the damaged page, the document shows it empty and keeps its bytes.
        GFILE_DATA at(0, "C:\\DOC\\PAGE.KFM", 1, nullptr, nullptr, false);
        EXPECT_EQ(at.GetCurrentPage(), 1);
        EXPECT_EQ(at.PageTitle(), "");
        // Showing the page as empty is no edit, so a save must not replace the damaged bytes with
        // an empty record.
        EXPECT_EQ(SaveBytes(at), file);
    }
}

TEST_F(GfileDamageTest, EmbeddedPageThatCannotBeReadStillLeavesAPage) {
    // The first record ends after 6 bytes while its title claims 300. The read has to stop at the
    // record's size and not run on into the next page.
    const std::string file = FigureFile({Le16(2020) + "\x02\x02" + Le16(300), kPage});
    WriteFile("C:\\DOC\\PKG.BIN", file);
    int h = FioOpenRead("C:\\DOC\\PKG.BIN");
    GFILE_DATA doc(0, "C:\\TEMP\\KFM.WRK", "C:\\DOC\\PKG.BIN", h, 2);
    FioClose(h);
    // An embedded document starts without a current page, which is what makes the next step differ
    // from a failed page change in an open document.
    ASSERT_EQ(doc.GetCurrentPage(), -1);
    // With no page to stay on, the page is shown empty; its bytes stay in the source.
    EXPECT_EQ(doc.GotoPage(0), -1);
    EXPECT_EQ(doc.GetCurrentPage(), 0);
    EXPECT_EQ(doc.PageTitle(), "");
    // 8 + 2 * 8 = 24, the page's place in the source. An offset of 0 would mean that the empty
    // page had taken over from the stored bytes.
    EXPECT_EQ(doc.PageTable()[0].offset, 24);
    EXPECT_EQ(doc.GotoPage(1), 0);
    EXPECT_EQ(doc.PageTitle(), "p");
}

}  // namespace
