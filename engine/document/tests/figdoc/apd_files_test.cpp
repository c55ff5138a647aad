// The appended-file table: extraction into the working folder, the list of
// where each file lies, names and sizes that end the table, and the entry
// writer.
#include <gtest/gtest.h>

#include "engine/common/env/fio.h"
#include "engine/common/env/workdir.h"
#include "engine/document/figdoc/appended_files.h"
#include "engine/document/tests/figdoc/gfile_test_util.h"
#include "platform/cp932.h"

using namespace gfiletest;

namespace {

// Adds to the base fixture a path helper for the working folder and a reader that builds the table
// object from a document file. The tests compare three views of the same table: the list in
// memory, the files extracted, and where the handle ends up.
class ApdFilesTest : public GfileTest {
protected:
    std::string Work(const std::string& name) { return std::string(GetSessionTempFolder()) + "\\" + name; }

    // Writes the bytes behind a prefix and reads the table from there.
    APDFiles ReadTable(const std::string& table, int64_t* endPos = nullptr) {
        // The 5 bytes of "pages" put the table at a nonzero position, so a recorded offset that
        // counted from the table instead of the file start would show up.
        WriteFile("C:\\DOC\\DOC.BIN", "pages" + table);
        int h = FioOpenRead("C:\\DOC\\DOC.BIN");
        FioSeek(h, 5, SEEK_SET);
        APDFiles files(h);
        // Taken before the close; it is the position at which the constructor stopped reading.
        if (endPos) *endPos = FioTell(h);
        FioClose(h);
        return files;
    }
};

// One table entry: a 16-bit name length that counts the closing NUL, the name, the NUL, a 32-bit
// data size, then the data. "A.WMF" with 9 bytes of data takes 2 + 6 + 4 + 9 = 21 bytes.
std::string Entry(const std::string& name, const std::string& data) {
    return Le16(int(name.size() + 1)) + name + '\0' + Le32(uint32_t(data.size())) + data;
}

TEST_F(ApdFilesTest, FilesAreWrittenAndListed) {
    const std::string kanji = qrx::SJ("表.WMF");  // a trail byte 0x5C
    // Guards the test's own premise: the name must hold a backslash byte inside a double-byte
    // character, so that a check for separators byte by byte would wrongly refuse it.
    ASSERT_NE(kanji.find('\\'), std::string::npos);
    const std::string table = Entry("A.WMF", "wmf bytes") + Entry(kanji, "kanji") + Entry("E.KGG", "") + Le16(0);
    int64_t end = 0;
    APDFiles files = ReadTable(table, &end);
    ASSERT_EQ(files.Files().size(), 3u);
    EXPECT_EQ(files.Files()[0].name, "A.WMF");
    // Prefix 5, length field 2, name with NUL 6, size field 4: the data starts at 17.
    EXPECT_EQ(files.Files()[0].offset, 5 + 2 + 6 + 4);
    EXPECT_EQ(files.Files()[0].size, 9);
    EXPECT_EQ(ReadFile(Work("A.WMF")), "wmf bytes");
    EXPECT_EQ(ReadFile(Work(kanji)), "kanji");
    // An entry of size 0 still produces a file.
    EXPECT_TRUE(qrx::FileExists(Work("E.KGG")));
    // Reading stops right behind the closing zero length, so whatever follows the table can be
    // read on from the same handle.
    EXPECT_EQ(end, int64_t(5 + table.size()));

    int h = FioOpenRead("C:\\DOC\\DOC.BIN");
    // SeekFile answers the size of the data and leaves the handle at its first byte, which the
    // read below relies on.
    EXPECT_EQ(files.SeekFile(h, kanji.c_str()), 5);
    char buf[5];
    FioRead(h, buf, 5);
    EXPECT_EQ(std::string(buf, 5), "kanji");
    // Letter case counts; a miss leaves the handle where it was.
    FioSeek(h, 3, SEEK_SET);
    EXPECT_EQ(files.SeekFile(h, "a.wmf"), -1);
    EXPECT_EQ(FioTell(h), 3);
    FioClose(h);
}

TEST_F(ApdFilesTest, AFileAlreadyThereIsListedButNotReplaced) {
    WriteFile(Work("A.WMF"), "first contents");
    APDFiles files = ReadTable(Entry("A.WMF", "second") + Entry("B.WMF", "b") + Le16(0));
    ASSERT_EQ(files.Files().size(), 2u);
    EXPECT_EQ(ReadFile(Work("A.WMF")), "first contents");
    EXPECT_EQ(ReadFile(Work("B.WMF")), "b");
    int h = FioOpenRead("C:\\DOC\\DOC.BIN");
    // The size comes from the document's entry ("second", 6 bytes), not from the 14-byte file that
    // was already in the folder.
    EXPECT_EQ(files.SeekFile(h, "A.WMF"), 6);
    FioClose(h);
}

TEST_F(ApdFilesTest, WhereTheTableEnds) {
    const std::string good = Entry("OK.WMF", "ok");
    // Each row gives the number of entries expected before reading stops. Rows that put another
    // good entry behind the bad length show that reading ends there and does not look for a next
    // entry.
    struct Case {
        const char* what;
        std::string table;
        size_t listed;
    } cases[] = {
        {"length 0 first", Le16(0) + good, 0},
        {"length 257", good + Le16(257) + std::string(257, 'x') + Le32(0), 1},
        {"negative length", good + Le16(-5) + good, 1},
        {"one byte left", good + "\x01", 1},
        {"nothing left", good, 1},
        {"name without its end", good + Le16(3) + "abc" + Le32(0), 1},
        {"size beyond the file", good + Entry("BIG.WMF", "").substr(0, 10) + Le32(1000) + "short", 1},
        {"entry cut in its name", good + Le16(20) + "abc", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder for each case: files left from the previous one would be counted by
        // WorkFiles, and an existing OK.WMF would not be written again.
        RemoveSessionTempFolder();
        CreateSessionTempFolder();
        APDFiles files = ReadTable(c.table);
        EXPECT_EQ(files.Files().size(), c.listed);
        EXPECT_EQ(WorkFiles().size(), c.listed) << "nothing of a bad entry is written";
    }
}

TEST_F(ApdFilesTest, NamesThatAreNoBareFileNames) {
    // The empty name is an entry of length 1 holding only the NUL, unlike length 0, which ends the
    // table.
    for (const std::string& name : {std::string("..\\x.wmf"), std::string("/tmp/x"), std::string("a\\b"),
                                    std::string(""), std::string(".."), std::string("C:x"), std::string("a\tb")}) {
        SCOPED_TRACE(name);
        RemoveSessionTempFolder();
        CreateSessionTempFolder();
        // The refused entry's data still has to be stepped over by its size, 4 bytes here, or
        // AFTER.WMF would not be found.
        APDFiles files = ReadTable(Entry(name, "evil") + Entry("AFTER.WMF", "after") + Le16(0));
        ASSERT_EQ(files.Files().size(), 1u) << "skipped, and the table goes on";
        EXPECT_EQ(files.Files()[0].name, "AFTER.WMF");
        EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"AFTER.WMF"}));
        EXPECT_FALSE(qrx::FileExists("C:\\TEMP\\x.wmf"));
    }
}

TEST_F(ApdFilesTest, AFileNotWrittenWholeIsRemoved) {
    // Makes the first write fail. Later writes succeed again, which is why B.WMF still arrives.
    FioFailWriteAfterForTest(1);
    APDFiles files = ReadTable(Entry("A.WMF", std::string(70000, 'a')) + Entry("B.WMF", "b") + Le16(0));
    FioFailWriteAfterForTest(0);
    // The list describes the document, not the folder, so the file that could not be extracted
    // keeps its entry.
    EXPECT_EQ(files.Files().size(), 2u);
    EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"B.WMF"}));
    // A later document brings it again.
    ReadTable(Entry("A.WMF", "again") + Le16(0));
    // Shows why the partial file has to go: a file already present is not replaced, so a leftover
    // would keep the good contents out.
    EXPECT_EQ(ReadFile(Work("A.WMF")), "again");
}

TEST_F(ApdFilesTest, WithoutAWorkingFolderNothingIsWritten) {
    RemoveSessionTempFolder();
    WriteFile("C:\\DOC\\DOC.BIN", Entry("A.WMF", "abc") + Le16(0));
    int h = FioOpenRead("C:\\DOC\\DOC.BIN");
    APDFiles files(h);
    EXPECT_EQ(files.Files().size(), 1u);
    // The table starts at position 0 here, and the data stays reachable through the document even
    // though no extraction took place.
    EXPECT_EQ(files.SeekFile(h, "A.WMF"), 3);
    FioClose(h);
    EXPECT_FALSE(qrx::FileExists("C:\\TEMP\\A.WMF"));
}

TEST_F(ApdFilesTest, EntriesWrittenReadBack) {
    WriteFile("C:\\DOC\\PIC.WMF", "picture bytes");
    int h = FioCreate("C:\\OUT\\T.BIN");
    EXPECT_EQ(WriteAppendedFileEntry(h, "PIC.WMF", "C:\\DOC\\PIC.WMF"), 0);
    EXPECT_EQ(WriteAppendedFileEntry(h, "..\\PIC.WMF", "C:\\DOC\\PIC.WMF"), -1);
    EXPECT_EQ(WriteAppendedFileEntry(h, "NONE.WMF", "C:\\DOC\\NONE.WMF"), -1);
    EXPECT_EQ(WriteAppendedFileTableEnd(h), 0);
    FioClose(h);
    // The two refused calls, one for its name and one for a source that does not exist, must leave
    // no bytes behind, or the table would be unreadable from there on.
    EXPECT_EQ(ReadFile("C:\\OUT\\T.BIN"), Entry("PIC.WMF", "picture bytes") + Le16(0));
}

}  // namespace
