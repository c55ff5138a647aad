// Figure document files: the bytes of new documents, files written by hand
// read and written back byte for byte, and opening in each mode (a file of
// its own, an archive member, a split member, embedded at an offset).
#include <gtest/gtest.h>

#include "platform/process.h"

#include "engine/document/figdoc/gfile.h"
#include "engine/document/tests/archive/archive_fixture.h"
#include "engine/document/tests/figdoc/gfile_test_util.h"
#include "platform/files.h"

using namespace gfiletest;

namespace {

// Opens figure documents from a file of their own, from archive members and from the middle of a
// container, and checks the mode, names and page table each opening gives. Saving then has to
// return the bytes the document was built from, whatever container it came from. Page offsets
// count from the start of the file that holds the document, so the expected values add what lies
// in front of it to the document's header and directory. The archive tests run on a fixture that
// also makes the archive folder.
class GfileFileTest : public GfileTest {};

// Two pages with titles, one of them with settings of its own.
std::string TwoPageFile() {
    // A version 3 page takes 4 bytes of date, 2 of title length, the title with its zero byte, 16
    // of settings and 2 for an empty list: 27 for AB and 33 for Page two. The date arguments are
    // year, day, month.
    return FigureFile({PageV3(2023, 4, 5, "AB", EmptyList(), {8, 2, 23811, 16838, 1, 100, 200, 5}),
                       PageV3(2022, 28, 12, "Page two", EmptyList())});
}

TEST_F(GfileFileTest, NewDocumentSavedAtOnce) {
    struct Case {
        const char* what;
        int pageIndex;
        // Null and empty differ: null opens a file of its own with one list, while an empty name
        // opens an entry layer with two.
        const char* archive;
        bool twoLists;
        // The header takes 8 bytes, one directory entry 8 and the empty page 25, which makes 41.
        // The second list adds its 2-byte count, which makes 43.
        size_t size;
    } cases[] = {
        {"own file, one list", -1, nullptr, false, 41},
        {"new entry layer of an empty archive name, two lists", 0, "", true, 43},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GFILE_DATA doc(0, "C:\\DOC\\NEW.KFM", c.pageIndex, c.archive, "", false);
        EXPECT_EQ(doc.HasTwoLists(), c.twoLists);
        EXPECT_EQ(doc.GetPageCount(), 1);
        EXPECT_EQ(doc.GetCurrentPage(), 0);
        EXPECT_EQ(doc.DocumentName(), "C:\\DOC\\NEW.KFM");
        EXPECT_EQ(doc.Version(), 3);
        // Starts at a failure value, so the check for 0 holds only if SaveBytes really reports a
        // result.
        int rc = -1;
        std::string bytes = SaveBytes(doc, &rc);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(bytes.size(), c.size);
        // The directory entry gives the page's offset, 16, which is right behind the header and
        // the one entry, and then its size, 25 or 27.
        const std::string expected = Le16(2925) + Le16(3) + Le16(0) + Le16(1) + Le32(16) + Le32(uint32_t(c.size - 16)) +
                                     EmptyPageToday(c.twoLists);
        EXPECT_EQ(bytes, expected);
    }
}

TEST_F(GfileFileTest, HandWrittenFileReadAndWrittenBackByteForByte) {
    const std::string file = TwoPageFile();
    WriteFile("C:\\DOC\\TWO.KFM", file);
    GFILE_DATA doc(0, "C:\\DOC\\TWO.KFM", 0, nullptr, nullptr, false);
    ASSERT_EQ(doc.Mode(), GFILE_DATA::MODE_OWN_FILE);
    EXPECT_EQ(doc.StateFlags(), unsigned(GFILE_DATA::STATE_OWN_FILE));
    ASSERT_EQ(doc.GetPageCount(), 2);
    // The header of 8 bytes and two directory entries of 8 put the first page at 24. The second
    // follows without a gap at 51.
    EXPECT_EQ(doc.PageTable()[0].offset, 24);
    EXPECT_EQ(doc.PageTable()[0].size, 27);
    EXPECT_EQ(doc.PageTable()[1].offset, 24 + 27);
    EXPECT_EQ(doc.PageTable()[1].size, 33);
    EXPECT_EQ(doc.PageTitle(), "AB");
    EXPECT_EQ(doc.PageYear(), 2023);
    // The record holds the day before the month, so the bytes 4 and 5 are 4 May.
    EXPECT_EQ(doc.PageMonth(), 5);
    EXPECT_EQ(doc.PageDay(), 4);
    GPageSize ps;
    doc.GetPageSize(ps);
    // The eight settings are stored in the order paper, orientation, width, height, display flags,
    // grid origin x and y, grid pitch. PageSetting counts them from 1, so PageSetting(1) is the
    // paper.
    EXPECT_EQ(ps.paper, 8);
    EXPECT_EQ(ps.orientation, 2);
    EXPECT_EQ(ps.width, 23811);
    EXPECT_EQ(ps.height, 16838);
    GViewSettings vs;
    doc.GetViewSettings(vs);
    EXPECT_EQ(vs.gridPitch, 5);
    EXPECT_EQ(vs.gridOriginX, 100);
    EXPECT_EQ(vs.gridOriginY, 200);
    EXPECT_EQ(vs.displayFlags, 1);

    EXPECT_EQ(SaveBytes(doc), file);
    ASSERT_EQ(doc.GotoPage(1), 0);
    EXPECT_EQ(doc.PageTitle(), "Page two");
    EXPECT_EQ(doc.PageSetting(1), 9);
    // Saved again with the other page current: the bytes must not depend on which page is being
    // shown.
    EXPECT_EQ(SaveBytes(doc), file);
    // Saving leaves the current page as it was.
    EXPECT_EQ(doc.GetCurrentPage(), 1);
    EXPECT_EQ(doc.PageTitle(), "Page two");
    EXPECT_FALSE(doc.IsChanged());
}

TEST_F(GfileFileTest, OpensAtTheGivenPageOrOneBehindTheLast) {
    WriteFile("C:\\DOC\\TWO.KFM", TwoPageFile());
    struct Case {
        int index;
        int current;
        int pages;
        const char* title;
    } cases[] = {{1, 1, 2, "Page two"}, {5, 0, 2, "AB"}, {2, 2, 3, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        GFILE_DATA doc(0, "C:\\DOC\\TWO.KFM", c.index, nullptr, nullptr, false);
        EXPECT_EQ(doc.GetCurrentPage(), c.current);
        EXPECT_EQ(doc.GetPageCount(), c.pages);
        EXPECT_EQ(doc.PageTitle(), c.title);
        EXPECT_FALSE(doc.IsChanged());
    }
}

TEST_F(GfileFileTest, EmbeddedAtAnOffsetOfALargerFile) {
    // A page of a two-list document holds two lists one after the other, so even an empty one
    // carries two counts.
    const std::string twoListPage = PageV3(2021, 3, 7, "entry", EmptyList() + EmptyList());
    const std::string doc1 = FigureFile({twoListPage, PageV3(2021, 3, 7, "2", EmptyList() + EmptyList())});
    const std::string head(37, 'h');
    WriteFile("C:\\DOC\\PKG.BIN", head + doc1 + "TAIL");

    int h = FioOpenRead("C:\\DOC\\PKG.BIN");
    ASSERT_GE(h, 0);
    FioSeek(h, 37, SEEK_SET);
    GFILE_DATA doc(0, "C:\\TEMP\\KFM2.WRK", "C:\\DOC\\PKG.BIN", h, 3);
    EXPECT_EQ(doc.Mode(), GFILE_DATA::MODE_EMBEDDED_ENTRY);
    EXPECT_TRUE(doc.HasTwoLists());
    // An embedded document opens with its page table read but no page current, so callers have to
    // choose one with GotoPage before they use the lists or the title.
    EXPECT_EQ(doc.GetCurrentPage(), -1);
    EXPECT_EQ(doc.StateFlags(), 0u);
    ASSERT_EQ(doc.GetPageCount(), 2);
    // Offsets are kept relative to the container: 37 bytes in front, then 24 for the header and
    // two entries, give 61.
    EXPECT_EQ(doc.PageTable()[0].offset, 37 + 24);
    EXPECT_EQ(doc.GetClientDocName(), "C:\\DOC\\PKG.BIN");
    doc.SeekPastPages(h);
    // The handle ends right behind the last page, at 37 + 84 = 121, where TAIL begins. A caller
    // can go on reading the container from there.
    EXPECT_EQ(FioTell(h), int64_t(37 + doc1.size()));
    FioClose(h);

    ASSERT_EQ(doc.GotoPage(0), 0);
    EXPECT_EQ(doc.PageTitle(), "entry");
    // The saved directory counts from the document's own start again, so the first page is back at
    // 24 and the 37 bytes in front leave no trace.
    EXPECT_EQ(SaveBytes(doc), doc1);
}

TEST_F(GfileFileTest, EmptyOneListPageOfAnEmbeddedDocumentIsNotRead) {
    // 4 bytes of date, 2 of title length, 1 zero byte, 16 of settings and 2 for the list count
    // make 25, the size of an empty page with one list.
    const std::string empty = PageV3(2020, 1, 1, "", EmptyList());
    ASSERT_EQ(empty.size(), 25u);
    const std::string doc1 = FigureFile({PageV3(2020, 1, 1, "form", EmptyList()), empty});
    WriteFile("C:\\DOC\\PKG.BIN", "xy" + doc1);
    int h = FioOpenRead("C:\\DOC\\PKG.BIN");
    FioSeek(h, 2, SEEK_SET);
    GFILE_DATA doc(0, "C:\\TEMP\\KFM.WRK", "C:\\DOC\\PKG.BIN", h, 0);
    FioClose(h);
    EXPECT_EQ(doc.Mode(), GFILE_DATA::MODE_EMBEDDED_FORM);
    ASSERT_EQ(doc.GetPageCount(), 2);
    // The form page is 29 bytes long, so the empty record starts at 55. The entry points behind
    // that record, at 80, and its size is set to 0.
    EXPECT_EQ(doc.PageTable()[1].offset, 2 + 24 + 29 + 25);
    EXPECT_EQ(doc.PageTable()[1].size, 0);
    // Page 1 is read as a reset page even when the container is gone.
    qrx::DeleteFileAt("C:\\DOC\\PKG.BIN");
    ASSERT_EQ(doc.GotoPage(1), 0);
    // The record in the file says 2020. A year of 0 shows that it was not used.
    EXPECT_EQ(doc.PageYear(), 0);
}

TEST_F(GfileFileTest, EmbeddedWithoutContainerOrHandleIsANewDocument) {
    // Either lack is enough: here the container name is empty although a handle number is given,
    // and below the name is there but the handle is -1. Both give one blank current page in the
    // mode asked for.
    GFILE_DATA a(0, "C:\\TEMP\\KFM.WRK", "", 5, 0);
    EXPECT_EQ(a.Mode(), GFILE_DATA::MODE_EMBEDDED_FORM);
    EXPECT_EQ(a.GetPageCount(), 1);
    EXPECT_EQ(a.GetCurrentPage(), 0);

    GFILE_DATA b(0, "C:\\TEMP\\KFM2.WRK", "C:\\DOC\\PKG.BIN", -1, 3);
    EXPECT_EQ(b.Mode(), GFILE_DATA::MODE_EMBEDDED_ENTRY);
    EXPECT_EQ(b.GetPageCount(), 1);
    EXPECT_EQ(b.GetCurrentPage(), 0);
    EXPECT_EQ(b.DocumentName(), "C:\\TEMP\\KFM2.WRK");
    EXPECT_EQ(SaveBytes(b).size(), 43u);
}

class GfileArchiveTest : public GfileTest {
protected:
    // A fatal failure in the base SetUp would otherwise just return from it, and this one would go
    // on to make folders on a half-prepared fixture.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(GfileTest::SetUp());
        qrx::testing::MakeFolders(archive_test::kDir);
    }
};

TEST_F(GfileArchiveTest, ArchiveMembersOfBothKinds) {
    // Both archives have a member named DOC1, with two lists in the KFX file and one in the KFY
    // file. The last constructor argument picks the archive, and the title tells which one was
    // read.
    const std::string entry = FigureFile({PageV3(2019, 9, 9, "entry", EmptyList() + EmptyList())});
    const std::string form = FigureFile({PageV3(2019, 9, 9, "form", EmptyList())});
    WriteFile("C:\\LIB\\NOTE.KFX", archive_test::ArchiveBytes({{"other", "xx"}, {"DOC1", entry}}));
    WriteFile("C:\\LIB\\NOTE.KFY", archive_test::ArchiveBytes({{"DOC1", form}}));

    GFILE_DATA e(0, "KFX.WRK", 0, archive_test::kArc, "DOC1", false);
    EXPECT_EQ(e.Mode(), GFILE_DATA::MODE_ARCHIVE_ENTRY);
    // The work name KFX.WRK is turned into a path in the temp folder with the process id in it,
    // which keeps two running processes apart. KFY.WRK below is taken as given.
    EXPECT_EQ(e.DocumentName(), qrx::TempFolder() + "KFX" + std::to_string(qrx::ProcessId()) + ".WRK");
    EXPECT_EQ(e.ContainerName(), archive_test::kArc);
    EXPECT_EQ(e.StateFlags(), 0u);
    EXPECT_EQ(e.PageTitle(), "entry");
    EXPECT_EQ(e.GetClientDocName(), archive_test::kArc);
    EXPECT_EQ(SaveBytes(e), entry);

    GFILE_DATA f(0, "KFY.WRK", 0, archive_test::kArc, "DOC1", true);
    EXPECT_EQ(f.Mode(), GFILE_DATA::MODE_ARCHIVE_FORM);
    EXPECT_EQ(f.DocumentName(), "KFY.WRK");
    EXPECT_EQ(f.PageTitle(), "form");
    // The archive extension is process-wide state. Opening and saving the KFY document both have
    // to leave it at KFX, or later look-ups would go to the wrong archive.
    EXPECT_STREQ(ArchiveExtension(), "KFX");
    EXPECT_EQ(SaveBytes(f), form);
    EXPECT_STREQ(ArchiveExtension(), "KFX");
}

TEST_F(GfileArchiveTest, MissingMemberGivesANewDocumentInTheArchiveMode) {
    WriteFile("C:\\LIB\\NOTE.KFX", archive_test::ArchiveBytes({{"other", "xx"}}));
    for (bool kfy : {false, true}) {
        SCOPED_TRACE(kfy);
        GFILE_DATA doc(0, "C:\\DOC\\X.KFM", 0, archive_test::kArc, "NONE", kfy);
        EXPECT_EQ(doc.Mode(), kfy ? GFILE_DATA::MODE_ARCHIVE_FORM : GFILE_DATA::MODE_ARCHIVE_ENTRY);
        // A name other than the KFX work name is kept as it was passed, in both archive modes.
        EXPECT_EQ(doc.DocumentName(), "C:\\DOC\\X.KFM");
        EXPECT_EQ(doc.GetPageCount(), 1);
        EXPECT_EQ(doc.GetCurrentPage(), 0);
        EXPECT_STREQ(ArchiveExtension(), "KFX");
    }
}

TEST_F(GfileArchiveTest, SplitMemberIsReadFromItsOwnFile) {
    const std::string body = FigureFile({PageV3(2018, 2, 3, "split", EmptyList() + EmptyList())});
    // The reserved member lists the body's size, the member name and the file that holds it. DOC1
    // inside the archive is just two zero bytes, so the title can come only from the separate
    // file.
    const std::string list = archive_test::SplitListBytes({{int32_t(body.size()), "DOC1", "NOTE_0001.kfn"}});
    WriteFile("C:\\LIB\\NOTE.KFX",
              archive_test::ArchiveBytes({{archive_test::kReserved, list}, {"DOC1", std::string(2, '\0')}}));
    WriteFile("C:\\LIB\\NOTE_0001.kfn", archive_test::SplitFileBytes("DOC1", body));

    GFILE_DATA doc(0, "KFX.WRK", 0, archive_test::kArc, "DOC1", false);
    EXPECT_TRUE(doc.SplitFlag());
    EXPECT_EQ(doc.PageTitle(), "split");
    // The body starts 128 bytes into the split file, and its own header and single directory entry
    // take 16 more.
    EXPECT_EQ(doc.PageTable()[0].offset, 128 + 16);
    EXPECT_TRUE(qrx::SamePath(doc.GetClientDocName(), "C:\\LIB\\NOTE_0001.kfn")) << doc.GetClientDocName();
    // Another look-up moves the process-wide split path; the document keeps its own.
    int size = 0;
    ArchiveFindMember(archive_test::kArc, "other", &size);
    EXPECT_EQ(SaveBytes(doc), body);
}

}  // namespace
