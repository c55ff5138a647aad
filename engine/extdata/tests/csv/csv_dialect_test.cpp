// The engine's CSV dialect: field quoting, the stored forms of line breaks
// and tabs, the reader's buffer limits, raw copies and the choice-list file.
#include "engine/extdata/csv/csv_dialect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/common/env/workdir.h"
#include "engine/extdata/tests/extdata_fixture.h"

namespace {

using extdata_test::ExtDataTest;

// Input and output have separate paths so that a test can hold a reader open on kPath while
// Written replaces kOut, as the raw copy test does.
constexpr const char* kPath = "C:\\DATA\\t.csv";
constexpr const char* kOut = "C:\\DATA\\out.csv";

class CsvDialect : public ExtDataTest {
protected:
    // Writes through the dialect's writer into a file and gives its bytes.
    template <class Fn>
    std::string Written(Fn&& fn) {
        qrx::testing::MakeFolders("C:\\DATA");
        FILE* f = FioFOpenWrite(kOut, "wb");
        EXPECT_NE(f, nullptr);
        // Written returns a string, and gtest's ASSERT macros need a void function, so a failed
        // open is recorded by the EXPECT and left here by hand.
        if (!f) return {};
        fn(f);
        // The close must come before ReadFile, since bytes still buffered in the stream would be
        // absent from the result.
        FioFClose(f);
        return ReadFile(kOut);
    }
    // Each call replaces the content of kPath, so a second file open at the same time needs a path
    // of its own. The view carries its length, which lets cases hold NUL bytes, and binary mode
    // keeps CR LF and 0x1A as written. The caller checks the result for null and closes it.
    FILE* OpenWith(std::string_view bytes) {
        WriteFile(kPath, bytes);
        return FioFOpenRead(kPath, "rb");
    }
};

TEST_F(CsvDialect, FieldWritingTable) {
    struct Case {
        const char* what;
        std::string text;
        std::string bytes;
    };
    // In memory a line break is 0x1F and a tab is 0x1C. A comma, a stored break or a quote in
    // first place brings on quoting, and inner quotes are doubled just then: a"b stays as it is,
    // while a"b,c becomes "a""b,c". Literals such as "a\x1F" "b" are split because b is a hex
    // digit and would otherwise join the escape.
    const Case cases[] = {
        {"empty writes nothing", "", ""},
        {"plain", "abc", "abc"},
        {"comma quotes", "x,y", "\"x,y\""},
        {"leading quote quotes and doubles", "\"abc", "\"\"\"abc\""},
        {"inner quote alone stays plain", "a\"b", "a\"b"},
        {"stored break becomes a bare LF, quoted", "a\x1F" "b", "\"a\nb\""},
        {"stored tab alone is a plain TAB", "\x1C", "\t"},
        {"quote doubled only when quoted", "a\"b,c", "\"a\"\"b,c\""},
        {"double-byte text passes", "\x82\xa0\x95\x5c", "\x82\xa0\x95\x5c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Written([&](FILE* f) { CsvWriteField(f, c.text); }), c.bytes);
    }
}

TEST_F(CsvDialect, RecordReadingTable) {
    // A result of 0 means a record was read, -1 that the end was met. The fields are compared in
    // both cases, because fields finished before a Ctrl-Z stay in the record.
    struct Case {
        const char* what;
        std::string bytes;
        int result;
        CsvRecord fields;
    };
    // One empty field is dropped from the end, not all of them: a,b,, gives a, b and one empty
    // field. The case with a NUL passes its length of 9, since building the string from the bare
    // literal would stop at the NUL.
    const Case cases[] = {
        {"empty middle field kept", "a,,b\r\n", 0, {"a", "", "b"}},
        {"empty last field dropped", "a,b,\r\n", 0, {"a", "b"}},
        {"two empty last fields: one stays", "a,b,,\r\n", 0, {"a", "b", ""}},
        {"CR LF alone", "\r\n", 0, {}},
        {"empty quoted last field dropped", "a,\"\"\r\n", 0, {"a"}},
        {"quote before a letter stays in the value", "\"a\"b\"\r\n", 0, {"a\"b"}},
        {"quote before a letter keeps the quoting", "\"a,b\"c,d\"\r\n", 0, {"a,b\"c,d"}},
        {"doubled quotes", "\"\"\"x\"\"\",y\r\n", 0, {"\"x\"", "y"}},
        {"quote outside quoting is a byte", "a\"b,c\r\n", 0, {"a\"b", "c"}},
        {"after the closing quote the field goes on plain", "\"a\"\rb,c\r\n", 0, {"ab", "c"}},
        {"tab stored", "a\tb,\"\t\"\r\n", 0, {"a\x1C" "b", "\x1C"}},
        {"CR dropped inside quotes", "\"a\rb\"\r\n", 0, {"ab"}},
        {"last line without LF", "a,b", 0, {"a", "b"}},
        {"Ctrl-Z first", "\x1A" "a,b\r\n", -1, {}},
        {"Ctrl-Z inside quotes keeps earlier fields", "a,\"b\x1A" "c\",d\r\n", -1, {"a"}},
        {"nothing", "", -1, {}},
        {"line break in quotes, file ends", "\"a\n", 0, {"a\x1F"}},
        {"NUL ends the line text", std::string("a,b\0c,d\r\n", 9), 0, {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FILE* f = OpenWith(c.bytes);
        ASSERT_NE(f, nullptr);
        auto b = CsvAllocBuffers();
        // The old content shows that the reader clears the record itself, even when it returns -1
        // for an empty file.
        CsvRecord rec{"stale"};
        EXPECT_EQ(CsvReadRecord(*b, f, &rec), c.result);
        EXPECT_EQ(rec, c.fields);
        FioFCloseRead(f);
    }
}

// The last record ends without a line feed and has a break inside quotes, yet still counts as a
// full record with result 0. The end is told by the next call, which also empties the record.
TEST_F(CsvDialect, LastRecordThenEnd) {
    FILE* f = OpenWith("h\r\nx,\"1\n2\"");
    auto b = CsvAllocBuffers();
    CsvRecord rec;
    EXPECT_EQ(CsvReadRecord(*b, f, &rec), 0);
    EXPECT_EQ(CsvReadRecord(*b, f, &rec), 0);
    EXPECT_EQ(rec, (CsvRecord{"x", "1\x1F" "2"}));
    EXPECT_EQ(CsvReadRecord(*b, f, &rec), -1);
    EXPECT_TRUE(rec.empty());
    FioFCloseRead(f);
}

TEST_F(CsvDialect, MultiLineRecordCopiedWithAllItsLines) {
    const std::string record = "k,\"one\r\ntwo\nthree\",\"x\"\"y\"\r\n";
    FILE* f = OpenWith(record + "next\r\n");
    auto b = CsvAllocBuffers();
    CsvRecord rec;
    ASSERT_EQ(CsvReadRecord(*b, f, &rec), 0);
    // Both kinds of line break in the value become one 0x1F: the CR is dropped and the LF is
    // converted. The raw text keeps the difference.
    EXPECT_EQ(rec, (CsvRecord{"k", "one\x1Ftwo\x1Fthree", "x\"y"}));
    EXPECT_EQ(b->RawRecord(), record);
    EXPECT_EQ(b->LastLine(), "three\",\"x\"\"y\"\r\n");
    // This overload takes the buffers and writes the raw record. Writing from the fields would not
    // give the same bytes, as the CR LF inside the quotes would come out as a bare LF.
    EXPECT_EQ(Written([&](FILE* out) { CsvWriteRecord(out, *b); }), record);
    // Passed over without fields, the record still ends where it ends.
    ASSERT_EQ(std::fseek(f, 0, SEEK_SET), 0);
    // With a null record the reader must still follow the quoting, or the second physical line
    // would be taken for the next record.
    ASSERT_EQ(CsvReadRecord(*b, f, nullptr), 0);
    EXPECT_EQ(b->RawRecord(), record);
    ASSERT_EQ(CsvReadRecord(*b, f, &rec), 0);
    EXPECT_EQ(rec, CsvRecord{"next"});
    FioFCloseRead(f);
}

TEST_F(CsvDialect, LongLineSplitsAndLongFieldIsCut) {
    // One physical line holds 31,999 bytes; the rest of a longer line is the
    // next record. A field keeps 3,999 bytes.
    std::string line(32005, 'a');
    FILE* f = OpenWith(line + "\r\nz\r\n");
    auto b = CsvAllocBuffers();
    CsvRecord rec;
    ASSERT_EQ(CsvReadRecord(*b, f, &rec), 0);
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_EQ(rec[0], std::string(kCsvFieldBuffer - 1, 'a'));
    // The field cut does not touch the raw text, which holds all 31,999 bytes of the part read.
    // The 32,005 letters leave 6 over, and these form the next record.
    EXPECT_EQ(b->RawRecord().size(), size_t(kCsvLineBuffer - 1));
    ASSERT_EQ(CsvReadRecord(*b, f, &rec), 0);
    EXPECT_EQ(rec, CsvRecord{"aaaaaa"});
    ASSERT_EQ(CsvReadRecord(*b, f, &rec), 0);
    EXPECT_EQ(rec, CsvRecord{"z"});
    FioFCloseRead(f);

    // A cut never leaves half a double-byte character.
    std::string field = std::string(kCsvFieldBuffer - 2, 'b') + "\x82\xa0" + "tail";
    // After 3,998 letters there is room for one more byte. The two-byte character would need two,
    // so it is dropped whole and the field ends at 3,998 bytes. The rest of the field is skipped
    // and the next field reads normally.
    f = OpenWith(field + ",next\r\n");
    ASSERT_EQ(CsvReadRecord(*b, f, &rec), 0);
    ASSERT_EQ(rec.size(), 2u);
    EXPECT_EQ(rec[0], std::string(kCsvFieldBuffer - 2, 'b'));
    EXPECT_EQ(rec[1], "next");
    FioFCloseRead(f);
}

// The reader stays as it is, and tells what a record lost beyond its
// limits; the pass-over finds where such a record truly ends, so the rest
// of a long line never reads as records of its own.
TEST_F(CsvDialect, RecordsBeyondTheLimitsAreToldAndPassedOverWhole) {
    const std::string longLine(kCsvLineBuffer + 10, 'a');
    const std::string longValue(kCsvFieldBuffer, 'v');
    // A quoted field whose line break lies beyond the cut: the record goes
    // on past the next line end.
    const std::string quotedLong = "\"" + std::string(kCsvLineBuffer, 'q') + "\nz,\"\"y\"\"\",w\r\n";
    // The result, fieldCut, lineCut and endMark describe what CsvReadRecord leaves in the buffers;
    // ended is what CsvPassOverRecord returns for the same bytes.
    struct Case {
        const char* what;
        std::string record;  // the record the pass-over takes whole
        int result;
        bool fieldCut, lineCut, endMark, ended;
    };
    // The two sides can differ. With a Ctrl-Z behind a long line, the reader stops at 31,999 bytes
    // and never meets the mark, so it gives 0, while the pass-over runs into it and returns false.
    // In the NUL case the quote after the NUL opens nothing, so the record ends at its first LF.
    const Case cases[] = {
        {"within the limits", "a,\"b\nc\",d\r\n", 0, false, false, false, true},
        {"a value of 3,999 bytes", std::string(kCsvFieldBuffer - 1, 'v') + "\r\n", 0, false, false, false, true},
        {"a value of 4,000 bytes", longValue + ",x\r\n", 0, true, false, false, true},
        {"a line of 31,999 bytes", std::string(kCsvLineBuffer - 3, ',') + "\r\n", 0, false, false, false, true},
        {"a line over 31,999 bytes", "a," + longLine + "\r\n", 0, true, true, false, true},
        {"a long line's break inside quotes", quotedLong, 0, true, true, false, true},
        {"a NUL ends its line", std::string("a\0b,\"c\r\n", 8), 0, false, false, false, true},
        {"a Ctrl-Z", "a,b\x1A", -1, false, false, true, false},
        {"a Ctrl-Z in the rest of a long line", longLine + "\x1A", 0, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FILE* f = OpenWith(c.record + "next\r\n");
        ASSERT_NE(f, nullptr);
        auto b = CsvAllocBuffers();
        CsvRecord rec;
        EXPECT_EQ(CsvReadRecord(*b, f, &rec), c.result);
        EXPECT_EQ(b->FieldCut(), c.fieldCut);
        EXPECT_EQ(b->LineCut(), c.lineCut);
        EXPECT_EQ(b->AtEndMark(), c.endMark);
        ASSERT_EQ(std::fseek(f, 0, SEEK_SET), 0);
        // Starting at -1 shows that the count is set by the call, also where the record has no
        // line feed and 0 is expected.
        long lines = -1;
        EXPECT_EQ(CsvPassOverRecord(f, lines), c.ended);
        // Line feeds inside quotes count too: the long quoted record gives 2.
        EXPECT_EQ(lines, long(std::count(c.record.begin(), c.record.end(), '\n')));
        if (c.ended) {
            // Behind it the next record, read as before.
            EXPECT_EQ(std::ftell(f), long(c.record.size()));
            EXPECT_EQ(CsvReadRecord(*b, f, &rec), 0);
            EXPECT_EQ(rec, CsvRecord{"next"});
            // The same buffers served the cut record before, so the flags must be reset by each
            // read.
            EXPECT_FALSE(b->FieldCut() || b->LineCut() || b->AtEndMark());
        }
        FioFCloseRead(f);
    }
}

TEST_F(CsvDialect, RecordsRoundTrip) {
    // No record here ends in an empty field, since the reader would drop it and the comparison
    // would fail.
    const CsvRecord records[] = {
        {"plain", "x,y", "\"lead", "in\"ner", "two\x1Flines", "tab\x1Cin"},
        {"", "", "mid"},
        {"\x82\xa0\x82\xa2", "\x95\x5c,\x95\x5c"},
    };
    std::string bytes = Written([&](FILE* f) {
        for (const CsvRecord& r : records) CsvWriteRecord(f, r);
    });
    // Written leaves its file at kOut, and it is read back from there.
    FILE* f = FioFOpenRead(kOut, "rb");
    auto b = CsvAllocBuffers();
    CsvRecord rec;
    for (const CsvRecord& r : records) {
        ASSERT_EQ(CsvReadRecord(*b, f, &rec), 0);
        EXPECT_EQ(rec, r);
    }
    EXPECT_EQ(CsvReadRecord(*b, f, &rec), -1);
    FioFCloseRead(f);
    // A last empty field reads back one field shorter.
    Written([&](FILE* out) { CsvWriteRecord(out, CsvRecord{"a", "b", ""}); });
    f = FioFOpenRead(kOut, "rb");
    ASSERT_EQ(CsvReadRecord(*b, f, &rec), 0);
    EXPECT_EQ(rec, (CsvRecord{"a", "b"}));
    FioFCloseRead(f);
}

TEST_F(CsvDialect, WriteFailureLandsInTheErrorWord) {
    qrx::testing::MakeFolders("C:\\DATA");
    FILE* f = FioFOpenWrite(kPath, "wb");
    ASSERT_NE(f, nullptr);
    FioFailWriteAfterForTest(1);
    CsvWriteRecord(f, CsvRecord{"a", "b"});
    FioFClose(f);
    // The failure is looked up in a bit of FioError after the close, not in a result of
    // CsvWriteRecord.
    EXPECT_NE(FioError & FIO_WRITE_FAILED, 0);
}

TEST_F(CsvDialect, ReaderBuffersAreTheirOwn) {
    // Two readers at once: each keeps the raw text of its own last record.
    FILE* f1 = OpenWith("one\r\n");
    WriteFile("C:\\DATA\\u.csv", "two\r\n");
    FILE* f2 = FioFOpenRead("C:\\DATA\\u.csv", "rb");
    auto b1 = CsvAllocBuffers();
    auto b2 = CsvAllocBuffers();
    CsvRecord r;
    ASSERT_EQ(CsvReadRecord(*b1, f1, &r), 0);
    ASSERT_EQ(CsvReadRecord(*b2, f2, &r), 0);
    // Both raw texts are checked after both reads; with a shared buffer the first would now hold
    // the second file's line.
    EXPECT_EQ(b1->RawRecord(), "one\r\n");
    EXPECT_EQ(b2->RawRecord(), "two\r\n");
    // Freeing also sets the caller's pointer to null.
    CsvFreeBuffers(b1);
    EXPECT_EQ(b1, nullptr);
    FioFCloseRead(f1);
    FioFCloseRead(f2);
}

TEST_F(CsvDialect, ChoiceListFile) {
    struct Case {
        const char* what;
        std::string bytes;
        int result;
        std::string out;
    };
    // Second fields are joined with 0x02, and an empty one keeps its place once something has been
    // gathered: a, empty, empty, b gives three separators in a row. If nothing is gathered the
    // result is -1 and the output string keeps its old value.
    const Case cases[] = {
        {"second fields joined", "x,a\r\ny\r\nz,\r\nw,b\r\n", 0, "a\x02\x02\x02" "b"},
        {"leading empty entries vanish", ",\r\nq\r\n\r\nr,s\r\n", 0, "s"},
        {"multi-line value", "k,\"1\n2\"\r\n", 0, "1\x1F" "2"},
        {"nothing gathered", "a\r\nb,\r\n", -1, "untouched"},
    };
    // The file lies in the process's own working folder.
    const std::string path = std::string(GetSessionTempFolder()) + "\\CHOICE.CSV";
    // The backslash and file name take 11 characters, so this demands a folder of at least two and
    // stops the test when the folder name is empty.
    ASSERT_GT(path.size(), 12u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file is written anew for each case because reading it deletes it, even when the
        // result is -1.
        WriteFile(path, c.bytes);
        std::string out = "untouched";
        EXPECT_EQ(ReadChoiceListFile("CHOICE.CSV", out), c.result);
        EXPECT_EQ(out, c.out);
        EXPECT_FALSE(Exists(path));
    }
    std::string out;
    EXPECT_EQ(ReadChoiceListFile("MISSING.CSV", out), -1);
    // Not one of the shared temporary folder, nor a name that leaves the folder.
    WriteFile("C:\\TEMP\\SHARED.CSV", "a,b\r\n");
    // The file exists and holds a usable second field, so -1 comes from where it lies. A refused
    // file must also be left undeleted.
    EXPECT_EQ(ReadChoiceListFile("SHARED.CSV", out), -1);
    EXPECT_TRUE(Exists("C:\\TEMP\\SHARED.CSV"));
    WriteFile("C:\\OUT.CSV", "a,b\r\n");
    EXPECT_EQ(ReadChoiceListFile("..\\OUT.CSV", out), -1);
    EXPECT_EQ(ReadChoiceListFile("..", out), -1);
    EXPECT_TRUE(Exists("C:\\OUT.CSV"));
}

}  // namespace
