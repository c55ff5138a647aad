// Figure document copies: under a new path, over its own file, into an
// archive member, into a handle; their errors, write and read failures; and the
// smaller operations beside them.
#include "engine/document/figdoc/gfile_copy.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

#include "engine/document/figdoc/gfile.h"
#include "engine/document/tests/archive/archive_fixture.h"
#include "engine/document/tests/figdoc/gfile_test_util.h"
#include "platform/cp932.h"
#include "platform/work_files.h"
#include "testing/read_faults.h"

using namespace gfiletest;

namespace {

// Three pages that differ in title and figures, so a page that ends up in the wrong place is
// noticed. Page 1 is the one the tests edit.
const std::string kPage0 = PageV3(2024, 3, 3, "zero", List({RectFigure(1, 2, 3, 4)}));
const std::string kPage1 = PageV3(2024, 3, 3, "one", List({RectFigure(5, 6, 7, 8)}));
const std::string kPage2 = PageV3(2024, 3, 3, "two", EmptyList());

// Where a copy goes: over the document's own file, or to a path.
const struct CopyTarget {
    const char* what;
    const char* path;  // none: over the document's own file
    // The file whose bytes are compared before and after the copy; in the first row it is the file
    // the document itself reads from.
    const char* target;
} kTargets[] = {{"over its own file", nullptr, "C:\\DOC\\F.KFM"}, {"to a path", "C:\\OUT\\T.KFM", "C:\\OUT\\T.KFM"}};

// Gives the copy tests an edited three-page document, recorded hook calls and the check for a copy
// that failed. The hooks capture the fixture, so they must not be called once it is gone.
class GfileCopyTest : public GfileTest {
protected:
    void SetUp() override {
        // A fatal failure in the base SetUp only returns from that function; the wrapper makes
        // this one stop as well.
        ASSERT_NO_FATAL_FAILURE(GfileTest::SetUp());
        qrx::testing::MakeFolders(archive_test::kDir);
        FigureDocHooks hooks;
        hooks.registerClientDoc = [this](const std::string&, const std::string& name) {
            registered_.push_back(name);
            // Hands out 1, 2, 3 and so on, so each registration gets a distinct, nonzero number.
            return long(registered_.size());
        };
        hooks.renameClientDoc = [this](long, const std::string& name) { renamed_.push_back(name); };
        SetFigureDocHooks(hooks);
    }

    // The document of C:\DOC\F.KFM at page 1, its page 1 changed.
    std::unique_ptr<GFILE_DATA> Changed() {
        // The file is written anew on every call, so a loop can call this per round and start from
        // the same bytes even if the last copy replaced the file.
        WriteFile("C:\\DOC\\F.KFM", FigureFile({kPage0, kPage1, kPage2}));
        auto doc = std::make_unique<GFILE_DATA>(0, "C:\\DOC\\F.KFM", 1, nullptr, nullptr, false);
        doc->SetPageTitle("one, edited");
        // Title and changed flag are set separately; tests later read the flag back to see whether
        // a copy took the edit as saved.
        doc->SetChanged(true);
        return doc;
    }
    std::vector<std::string> FilesIn(const char* folder) {
        std::vector<std::string> out;
        // The pattern is appended directly, so the folder must be passed with its closing
        // backslash.
        for (const qrx::FindEntry& fe : qrx::FindFiles(std::string(folder) + "*.*"))
            if (!fe.isDirectory) out.push_back(fe.name);
        return out;
    }
    // What a failed copy leaves: the target as it was before, no file more
    // or less in either folder, the document at its page with its edit
    // under its own name.
    void ExpectLeftAsItWas(const GFILE_DATA& doc, const char* target, const std::string& before) {
        EXPECT_EQ(ReadFile(target), before);
        EXPECT_EQ(FilesIn("C:\\DOC\\"), (std::vector<std::string>{"F.KFM"}));
        // Expected for both targets, so a caller must write T.KFM even when copying over the own
        // file, and must delete the saved.bin that SaveBytes leaves in this folder.
        EXPECT_EQ(FilesIn("C:\\OUT\\"), (std::vector<std::string>{"T.KFM"}));
        EXPECT_EQ(doc.GetCurrentPage(), 1);
        EXPECT_EQ(doc.PageTitle(), "one, edited");
        EXPECT_EQ(doc.DocumentName(), "C:\\DOC\\F.KFM");
    }
    static bool Holds(const qrx::MessageBoxCall& call, const char* utf8Text) {
        // Message texts are in CP932 while the literals here are UTF-8, so the wanted text is
        // converted before the search.
        return call.text.find(qrx::SJ(utf8Text)) != std::string::npos;
    }

    std::vector<std::string> registered_, renamed_;
};

TEST_F(GfileCopyTest, UnderANewPathTheDocumentMovesThere) {
    std::unique_ptr<GFILE_DATA> doc = Changed();
    // The reference bytes are taken before the copy, from the edited document. SaveBytes leaves
    // its saved.bin in C:\OUT, which is why the folder listing below names it.
    const std::string expected = SaveBytes(*doc);
    WriteFile("C:\\OUT\\NEW.KFM", "an older file of that name");
    ASSERT_EQ(CopyFigureFile(doc.get(), "C:\\OUT\\NEW.KFM", nullptr, -1, false), 0);
    EXPECT_EQ(ReadFile("C:\\OUT\\NEW.KFM"), expected);
    EXPECT_EQ(FilesIn("C:\\OUT\\"), (std::vector<std::string>{"NEW.KFM", "saved.bin"}));
    EXPECT_EQ(doc->DocumentName(), "C:\\OUT\\NEW.KFM");
    EXPECT_EQ(doc->Mode(), GFILE_DATA::MODE_OWN_FILE);
    EXPECT_EQ(doc->StateFlags(), unsigned(GFILE_DATA::STATE_OWN_FILE));
    EXPECT_EQ(doc->GetCurrentPage(), 1);
    EXPECT_EQ(doc->PageTitle(), "one, edited");
    // 8 header bytes and three directory entries of 8 make 32, then page 0. A page kept in a
    // scratch file has offset 0, so this value shows that the edited page is now read from the new
    // file.
    EXPECT_EQ(doc->PageTable()[1].offset, 32 + int64_t(kPage0.size()));
    // The edited page's scratch file is no longer needed once the page lies in the new file.
    EXPECT_TRUE(ScratchFiles().empty());
    // Stops the test if no rename was reported, since back() on an empty vector is undefined.
    ASSERT_FALSE(renamed_.empty());
    EXPECT_EQ(renamed_.back(), "C:\\OUT\\NEW.KFM");
    EXPECT_EQ(registered_.back(), "C:\\OUT\\NEW.KFM");
    EXPECT_EQ(ReadFile("C:\\DOC\\F.KFM"), FigureFile({kPage0, kPage1, kPage2})) << "the old file stays";
}

TEST_F(GfileCopyTest, OverItsOwnFile) {
    std::unique_ptr<GFILE_DATA> doc = Changed();
    const std::string expected = SaveBytes(*doc);
    // No path, no member and handle -1 together select the document's own file.
    ASSERT_EQ(CopyFigureFile(doc.get(), nullptr, nullptr, -1, false), 0);
    EXPECT_EQ(ReadFile("C:\\DOC\\F.KFM"), expected);
    // Whatever the copy used on the way to replacing the file must be gone from the folder
    // afterwards.
    EXPECT_EQ(FilesIn("C:\\DOC\\"), (std::vector<std::string>{"F.KFM"}));
    EXPECT_EQ(doc->GetCurrentPage(), 1);
    EXPECT_EQ(doc->PageTitle(), "one, edited");
    // A copy over the own file counts as a save and clears the flag; the copy into an archive
    // member further down leaves it set.
    EXPECT_FALSE(doc->IsChanged());
    EXPECT_TRUE(ScratchFiles().empty());
}

TEST_F(GfileCopyTest, ReadOnlyFileIsLeftAsItWas) {
    std::unique_ptr<GFILE_DATA> doc = Changed();
    const std::string before = ReadFile("C:\\DOC\\F.KFM");
    ASSERT_TRUE(qrx::SetFileReadOnly("C:\\DOC\\F.KFM", true));
    qrx::testing::MessageBoxRecorder boxes;
    EXPECT_EQ(CopyFigureFile(doc.get(), nullptr, nullptr, -1, false), -1);
    // Must be fatal, as the next line indexes the first call.
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_TRUE(Holds(boxes.Calls()[0], "<C:\\DOC\\F.KFM> ファイルが書き込み禁止です")) << boxes.Calls()[0].text;
    EXPECT_EQ(ReadFile("C:\\DOC\\F.KFM"), before);
    EXPECT_EQ(FilesIn("C:\\DOC\\"), (std::vector<std::string>{"F.KFM"}));
    // The edit is still unsaved, so the flag has to survive the refusal, or the user could close
    // without being asked.
    EXPECT_TRUE(doc->IsChanged());
    EXPECT_EQ(doc->GetCurrentPage(), 1);
    EXPECT_EQ(doc->PageTitle(), "one, edited");

    // The same for a read-only target path.
    WriteFile("C:\\OUT\\RO.KFM", "keep");
    ASSERT_TRUE(qrx::SetFileReadOnly("C:\\OUT\\RO.KFM", true));
    EXPECT_EQ(CopyFigureFile(doc.get(), "C:\\OUT\\RO.KFM", nullptr, -1, false), -1);
    EXPECT_EQ(ReadFile("C:\\OUT\\RO.KFM"), "keep");
    // The document takes the new name only when the copy succeeds.
    EXPECT_EQ(doc->DocumentName(), "C:\\DOC\\F.KFM");
}

TEST_F(GfileCopyTest, WriteFailuresLeaveTheOriginalInPlace) {
    for (const CopyTarget& c : kTargets) {
        SCOPED_TRACE(c.what);
        int failures = 0;
        // Round n makes the n-th write fail. The loop ends at the first round in which the copy
        // succeeds, so each write the copy makes has failed once; 50 is only an upper bound.
        for (int n = 1; n < 50; ++n) {
            SCOPED_TRACE(n);
            std::unique_ptr<GFILE_DATA> doc = Changed();
            WriteFile("C:\\OUT\\T.KFM", "previous target");
            // Read after both files are set up, because the target may be either of them.
            const std::string before = ReadFile(c.target);
            qrx::testing::MessageBoxRecorder boxes;
            // Armed only now, so that the writes of the setup are not counted, and disarmed right
            // after the copy so that the checks and the next round are not hit.
            FioFailWriteAfterForTest(n);
            const int rc = CopyFigureFile(doc.get(), c.path, nullptr, -1, false);
            FioFailWriteAfterForTest(0);
            if (rc == 0) break;
            ++failures;
            ExpectLeftAsItWas(*doc, c.target, before);
            ASSERT_EQ(boxes.Calls().size(), 1u);
            EXPECT_TRUE(Holds(boxes.Calls()[0], "ディスクスペースが足りません"));
            EXPECT_NE(boxes.Calls()[0].text.find(c.target), std::string::npos);
        }
        // Without a lower bound, a fault that did not take effect would end the loop in its first
        // round and the test would pass having checked nothing.
        EXPECT_GE(failures, 3);
    }
}

// A read of the document's source failing (an error, or an end before the
// file's end) at any read of the copy: it fails, told, with the target and
// the document as they were; or, when that read did not feed it, it writes
// what it writes without one and the document shows what it showed.
TEST_F(GfileCopyTest, ReadFailuresLeaveTheOriginalInPlace) {
    for (const CopyTarget& c : kTargets) {
        // A run without faults supplies the reference: the bytes written to the target and what
        // the document saves afterwards.
        std::unique_ptr<GFILE_DATA> clean = Changed();
        WriteFile("C:\\OUT\\T.KFM", "previous target");
        ASSERT_EQ(CopyFigureFile(clean.get(), c.path, nullptr, -1, false), 0);
        const std::string written = ReadFile(c.target);
        const std::string shown = SaveBytes(*clean);
        for (const auto& fault : qrx::testing::kReadFaults) {
            int failures = 0;
            // Unlike the write test, success does not end the loop: a read that did not feed the
            // copy can fail without harm while a later one matters, so all 29 positions are tried.
            for (int n = 1; n < 30; ++n) {
                SCOPED_TRACE(std::string(c.what) + ", " + fault.what + " at read " + std::to_string(n));
                std::unique_ptr<GFILE_DATA> doc = Changed();
                WriteFile("C:\\OUT\\T.KFM", "previous target");
                // An earlier round that succeeded has called SaveBytes, and its saved.bin would
                // break the folder listing in ExpectLeftAsItWas.
                qrx::DeleteFileAt("C:\\OUT\\saved.bin");
                const std::string before = ReadFile(c.target);
                qrx::testing::MessageBoxRecorder boxes;
                // The fault is armed after Changed has opened the document, so read 1 is the first
                // read of the copy itself.
                qrx::FailReadAfterForTest(n, fault.kind);
                const int rc = CopyFigureFile(doc.get(), c.path, nullptr, -1, false);
                qrx::FailReadAfterForTest(0);
                if (rc == 0) {
                    // A zero return allows no partial result: with the fault absorbed, target and
                    // document must match the run without one.
                    EXPECT_EQ(ReadFile(c.target), written);
                    EXPECT_EQ(SaveBytes(*doc), shown);
                    continue;
                }
                ++failures;
                EXPECT_FALSE(boxes.Calls().empty());
                // The finished bytes differ from the earlier ones for both targets, since they
                // carry the edited title, so equality here means the write was complete and the
                // failure came later.
                if (ReadFile(c.target) == written) {
                    // Written whole, then not read back: what is shown is no longer named for the file.
                    EXPECT_NE(doc->DocumentName(), c.target);
                    continue;
                }
                ExpectLeftAsItWas(*doc, c.target, before);
            }
            // At least one position must really fail the copy for each kind of fault, or the
            // checks above would not have run.
            EXPECT_GE(failures, 1);
        }
    }
}

TEST_F(GfileCopyTest, IntoAnArchiveMember) {
    std::unique_ptr<GFILE_DATA> doc = Changed();
    const std::string expected = SaveBytes(*doc);
    // Another member is present from the start, so the test can see that storing and removing DOC1
    // leaves it alone.
    WriteFile(archive_test::kArcFile, archive_test::ArchiveBytes({{"A", "a"}}));
    ASSERT_EQ(CopyFigureFile(doc.get(), archive_test::kArc, "DOC1", -1, false), 0);
    int size = 0;
    const int at = ArchiveFindMember(archive_test::kArc, "DOC1", &size);
    // Fatal, because the position is used for substr below and a missing member has none.
    ASSERT_GT(at, 0);
    // The member holds the same bytes as a saved file; its page offsets count from the member's
    // start, not from the archive's.
    EXPECT_EQ(ReadFile(archive_test::kArcFile).substr(size_t(at), size_t(size)), expected);
    // The document stays as it was.
    EXPECT_EQ(doc->DocumentName(), "C:\\DOC\\F.KFM");
    EXPECT_EQ(doc->GetCurrentPage(), 1);
    EXPECT_EQ(doc->PageTitle(), "one, edited");
    // Storing a member is a copy aside, not a save of the document, so the edit still counts as
    // unsaved.
    EXPECT_TRUE(doc->IsChanged());
    EXPECT_EQ(ScratchFiles().size(), 1u) << "only the changed page's file";

    // A document with nothing worth keeping removes the member.
    GFILE_DATA empty(0, "KFX.WRK", 0, "", "", false);
    // Blank pages, however many, do not count as content, so the copy below removes the member
    // instead of storing an empty document.
    empty.AppendPages(3);
    ASSERT_EQ(CopyFigureFile(&empty, archive_test::kArc, "DOC1", -1, false), 0);
    EXPECT_FALSE(ArchiveHasMember(archive_test::kArc, "DOC1"));
    EXPECT_TRUE(ArchiveHasMember(archive_test::kArc, "A"));
    qrx::testing::MessageBoxRecorder boxes;
    // Removing a member that is already gone is a success and raises no message.
    EXPECT_EQ(CopyFigureFile(&empty, archive_test::kArc, "DOC1", -1, false), 0) << "nothing there to remove";
    EXPECT_TRUE(boxes.Calls().empty());
}

TEST_F(GfileCopyTest, FailedMemberStoreIsReportedAndAnswered) {
    // Failures at every write: of the work file, then of the archive's rewrite.
    const std::string archive = archive_test::ArchiveBytes({{"A", "a"}});
    int failures = 0;
    for (int n = 1; n < 60; ++n) {
        SCOPED_TRACE(n);
        std::unique_ptr<GFILE_DATA> doc = Changed();
        WriteFile(archive_test::kArcFile, archive);
        qrx::testing::MessageBoxRecorder boxes;
        // The count runs across both stages, so the failure moves from the edited page to the work
        // file and then into the archive's rewrite as n grows.
        FioFailWriteAfterForTest(n);
        const int rc = CopyFigureFile(doc.get(), archive_test::kArc, "DOC1", -1, false);
        FioFailWriteAfterForTest(0);
        // The first round without a failure means that the store needs fewer than n writes, so
        // every one of them has been tried.
        if (rc == 0) break;
        ++failures;
        EXPECT_EQ(boxes.Calls().size(), 1u);
        // Compared byte for byte: a failure halfway through the rewrite must not reach the archive
        // itself.
        EXPECT_EQ(ReadFile(archive_test::kArcFile), archive);
        // The first write puts the edited page into its scratch file. If that fails, no scratch
        // file remains; from the second write on, the page's file exists and belongs to the open
        // document, so exactly one is expected.
        EXPECT_EQ(ScratchFiles().size(), n == 1 ? 0u : 1u) << "no work file is left behind";
        EXPECT_EQ(doc->PageTitle(), "one, edited");
    }
    // The changed page, the work file's header and three pages, and at least one write of the archive.
    EXPECT_GE(failures, 6);
}

// The work-file list cannot grow (the disk or the quota is full, or the
// file-size limit is reached), so no work file can be made (the copy's, the
// archive's new one): a member stored, or removed by a document with
// nothing worth keeping, fails at every try with the archive as it was,
// and says the disk is full.
TEST_F(GfileCopyTest, AWorkFileListThatCannotGrowIsAFullDisk) {
    // DOC1 exists already, so storing would have to replace it and removing has something to
    // remove; either change would be seen in the comparison below.
    const std::string archive = archive_test::ArchiveBytes({{"A", "a"}, {"DOC1", "old"}});
    for (bool remove : {false, true}) {
        for (int error : {ENOSPC, EDQUOT, EFBIG}) {
            // The setup is repeated for the second try, so only what the first failure left in the
            // process could make the two tries differ.
            for (int attempt = 1; attempt <= 2; ++attempt) {
                SCOPED_TRACE(std::string(remove ? "removed" : "stored") + " / " + std::to_string(error) + " / try " +
                             std::to_string(attempt));
                std::unique_ptr<GFILE_DATA> doc = Changed();
                GFILE_DATA empty(0, "KFX.WRK", 0, "", "", false);
                empty.AppendPages(3);
                WriteFile(archive_test::kArcFile, archive);
                qrx::testing::MessageBoxRecorder boxes;
                // Set after Changed and WriteFile, so only the copy meets the full list, and
                // cleared before the next round.
                qrx::SetWorkFileListFullForTest(error);
                const int rc = CopyFigureFile(remove ? &empty : doc.get(), archive_test::kArc, "DOC1", -1, false);
                qrx::SetWorkFileListFullForTest(0);
                EXPECT_EQ(rc, -1);
                ASSERT_EQ(boxes.Calls().size(), 1u);
                EXPECT_TRUE(Holds(boxes.Calls()[0], "ディスクスペースが足りません"))
                    << qrx::Cp932ToUtf8(boxes.Calls()[0].text);
                // Position 0: the message has to begin with the archive's path in angle brackets,
                // not with the name of some work file.
                EXPECT_EQ(boxes.Calls()[0].text.find(std::string("<") + archive_test::kArc + ">"), 0u)
                    << qrx::Cp932ToUtf8(boxes.Calls()[0].text);
                EXPECT_EQ(ReadFile(archive_test::kArcFile), archive);
            }
        }
    }
}

TEST_F(GfileCopyTest, EmbeddedDocumentCopiesItsPagesFromTheContainer) {
    // One page with two lists behind each other, one with a figure and one empty, as the entry
    // layer of a document holds them.
    const std::string file = FigureFile({PageV3(2024, 1, 1, "entry", List({RectFigure(1, 1, 9, 9)}) + EmptyList())});
    WriteFile("C:\\DOC\\PKG.BIN", "package head" + file + "rest");
    int h = FioOpenRead("C:\\DOC\\PKG.BIN");
    // "package head" is 12 bytes long; the constructor reads the embedded file from the handle's
    // current position.
    FioSeek(h, 12, SEEK_SET);
    GFILE_DATA doc(0, "C:\\TEMP\\KFM2.WRK", "C:\\DOC\\PKG.BIN", h, 3);
    // Closed before the copy, so the pages cannot come through this handle; the container's path
    // was passed to the constructor as well.
    FioClose(h);
    // Both settings of the last argument must give the same member. The second pass also replaces
    // the member stored by the first.
    for (bool containerSource : {true, false}) {
        SCOPED_TRACE(containerSource);
        ASSERT_EQ(CopyFigureFile(&doc, archive_test::kArc, "DOC1", -1, containerSource), 0);
        int size = 0;
        const int at = ArchiveFindMember(archive_test::kArc, "DOC1", &size);
        ASSERT_GT(at, 0);
        EXPECT_EQ(ReadFile(archive_test::kArcFile).substr(size_t(at), size_t(size)), file);
        // Still -1: the pages are carried over without any of them becoming the current one.
        EXPECT_EQ(doc.GetCurrentPage(), -1);
    }
}

TEST_F(GfileCopyTest, IntoAHandle) {
    std::unique_ptr<GFILE_DATA> doc = Changed();
    const std::string expected = SaveBytes(*doc);
    int h = FioCreate("C:\\OUT\\H.BIN");
    // The copy has to start at the handle's position, behind these 3 bytes, and not at the start
    // of the file.
    FioWrite(h, "XYZ", 3);
    ASSERT_EQ(CopyFigureFile(doc.get(), nullptr, nullptr, h, false), 0);
    FioClose(h);
    // The bytes equal those of a separate file, so the directory counts from the figure file's own
    // start: page 0 is entered as 32 although it lies at 35 in H.BIN.
    EXPECT_EQ(ReadFile("C:\\OUT\\H.BIN"), "XYZ" + expected);
    // Still usable, its changed page included.
    EXPECT_EQ(doc->GetCurrentPage(), 1);
    EXPECT_EQ(doc->PageTitle(), "one, edited");
    EXPECT_EQ(SaveBytes(*doc), expected);
}

TEST_F(GfileCopyTest, PageRangesSinglePagesAndDetachedPages) {
    WriteFile("C:\\DOC\\F.KFM", FigureFile({kPage0, kPage1, kPage2}));
    GFILE_DATA doc(0, "C:\\DOC\\F.KFM", 0, nullptr, nullptr, false);
    int h = FioCreate("C:\\OUT\\R.BIN");
    EXPECT_EQ(doc.SavePageRange(h, 1, 2), 0);
    FioClose(h);
    // Both ends of the range are included, and the result is a complete file with a new directory:
    // the first page now starts at 8 + 2 * 8 = 24.
    EXPECT_EQ(ReadFile("C:\\OUT\\R.BIN"), FigureFile({kPage1, kPage2}));
    // Below zero, reversed, and past the last page, which is 2.
    for (auto [first, last] : {std::pair{-1, 0}, {2, 1}, {0, 3}}) EXPECT_EQ(doc.SavePageRange(h, first, last), -1);

    // One page of an archive member, pasted.
    WriteFile("C:\\LIB\\NOTE.KFX", archive_test::ArchiveBytes({{"M", FigureFile({kPage0, kPage1})}}));
    EXPECT_EQ(doc.ReadPageFrom(1, archive_test::kArc, "M"), 0);
    // Page 0 had one figure and the member's page 1 brings one more; what is pasted joins the list
    // and does not replace it.
    ASSERT_EQ(doc.List1()->Count(), 2);
    EXPECT_TRUE(doc.List1()->At(1)->IsSelected());
    // The member has pages 0 and 1 only. Neither this miss nor the missing member below may add to
    // the list.
    EXPECT_EQ(doc.ReadPageFrom(2, archive_test::kArc, "M"), -1);
    EXPECT_EQ(doc.ReadPageFrom(0, archive_test::kArc, "NONE"), -1);
    EXPECT_EQ(doc.List1()->Count(), 2);
    EXPECT_STREQ(ArchiveExtension(), "KFX");
    // Drops the mark for the pasted figure, so that the pages saved below are the original ones.
    doc.SetChanged(false);

    // Every page out of the source: the file can go, the document stays whole.
    ASSERT_EQ(doc.DetachPagesFromSource(), 0);
    // Offset 0 marks a page that no longer lies in the source file; each of the three now has a
    // scratch file of its own.
    for (const GPAGE_TBL& e : doc.PageTable()) EXPECT_EQ(e.offset, 0);
    EXPECT_EQ(ScratchFiles().size(), 3u);
    qrx::DeleteFileAt("C:\\DOC\\F.KFM");
    // With the source deleted, these bytes can only come from the scratch files.
    EXPECT_EQ(SaveBytes(doc), FigureFile({kPage0, kPage1, kPage2}));
    ASSERT_EQ(doc.GotoPage(2), 0);
    EXPECT_EQ(doc.PageTitle(), "two");
}

TEST_F(GfileCopyTest, FirstPageSizeOfAFile) {
    const std::vector<int> own = {12, 2, 14570, 10318, 0, 0, 0, 0};
    // The answer is 2 for a version 3 file, 1 for version 2 and -1 when there is no page to read.
    // Version 2 records begin directly with the settings, without date and title. The cut file
    // keeps its 16 bytes of header and directory and only 14 of the page.
    struct Case {
        const char* what;
        std::string bytes;
        int answer;
        int paper;
    } cases[] = {
        {"version 3", FigureFile({PageV3(2024, 1, 1, "title", EmptyList(), own), kPage1}), 2, 12},
        {"version 2", FigureFile({Settings(own) + EmptyList()}, 2), 1, 12},
        {"another magic", Le16(2924) + Le16(3) + Le16(0) + Le16(1), -1, 0},
        {"no page", FigureFile({}), -1, 0},
        {"first page outside the file", FigureFile({kPage0}).substr(0, 30), -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two bytes in front, so the header and the page offset must be taken relative to the
        // handle's position.
        WriteFile("C:\\DOC\\P.BIN", "ab" + c.bytes);
        int h = FioOpenRead("C:\\DOC\\P.BIN");
        FioSeek(h, 2, SEEK_SET);
        GPageSize ps{};
        ps.paper = 0;
        EXPECT_EQ(ReadFigureFilePageSize(h, ps), c.answer);
        FioClose(h);
        // The size is checked only for files that have one; for the others just the answer counts.
        if (c.answer > 0) {
            EXPECT_EQ(ps.paper, c.paper);
            EXPECT_EQ(ps.width, 14570);
            EXPECT_EQ(ps.height, 10318);
        }
    }
}

TEST_F(GfileCopyTest, ArchiveMembersOfAKind) {
    // The two kinds live in files of the same name with different extensions: kind 1 is looked up
    // in the .KFY file, kind 0 in the .KFX file.
    WriteFile("C:\\LIB\\NOTE.KFY", archive_test::ArchiveBytes({{"FORM", "f"}, {"B", "b"}}));
    WriteFile("C:\\LIB\\NOTE.KFX", archive_test::ArchiveBytes({{"ENTRY", "e"}}));
    EXPECT_TRUE(IsArchiveMemberOfKind(archive_test::kArc, "FORM", 1));
    EXPECT_FALSE(IsArchiveMemberOfKind(archive_test::kArc, "FORM", 0));
    EXPECT_TRUE(IsArchiveMemberOfKind(archive_test::kArc, "ENTRY", 0));
    // The extension is shared state that archive calls depend on. A lookup of the other kind must
    // put it back, or later calls would go to the wrong file.
    EXPECT_STREQ(ArchiveExtension(), "KFX");
    EXPECT_EQ(RemoveArchiveMemberOfKind(archive_test::kArc, "FORM", 1), 0);
    EXPECT_FALSE(IsArchiveMemberOfKind(archive_test::kArc, "FORM", 1));
    EXPECT_TRUE(IsArchiveMemberOfKind(archive_test::kArc, "B", 1));
    EXPECT_STREQ(ArchiveExtension(), "KFX");
}

TEST_F(GfileCopyTest, AppendedFilesGoThroughThePictureWriter) {
    GFILE_DATA doc(0, "C:\\DOC\\A.KFM", -1, nullptr, nullptr, false);
    doc.AppendedFileNames() = {"P1.WMF", "P2.KGG"};
    std::vector<std::string> written;
    FigureDocHooks hooks;
    // Captures the local list by reference, so the hook is valid only within this test. It writes
    // nothing to the handle, which leaves just the closing zero length in the file.
    hooks.appendReferencedPicture = [&](int, const std::string& name) {
        written.push_back(name);
        return 0;
    };
    SetFigureDocHooks(hooks);
    int h = FioCreate("C:\\OUT\\T.BIN");
    EXPECT_EQ(doc.WriteAppendedFiles(h), 0);
    FioClose(h);
    // One call for each name, in the order of the list.
    EXPECT_EQ(written, (std::vector<std::string>{"P1.WMF", "P2.KGG"}));
    EXPECT_EQ(ReadFile("C:\\OUT\\T.BIN"), Le16(0));
    EXPECT_TRUE(doc.AppendedFileNames().empty());
    // A save starts a new, empty list.
    doc.AppendedFileNames() = {"X"};
    // Names left from an earlier round must not be carried into the next save, or pictures no
    // longer used would be appended.
    SaveBytes(doc);
    EXPECT_TRUE(doc.AppendedFileNames().empty());
}

}  // namespace
