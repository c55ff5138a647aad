#include "csvdownload/csvfile/csv_file.h"

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "platform/files.h"
#include "testing/file_faults.h"
#include "testing/qrx_test.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

class CsvFileTest : public qrx::testing::QrxTest {
protected:
    static constexpr const char* kPath = "C:\\DATA\\t.csv";

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        qrx::testing::MakeFolders("C:\\DATA");
    }

    // Reads every record until the first -1; the row left by that -1 is
    // appended to `rows` when it holds fields (fields read before a Ctrl-Z).
    Rows ReadAll(std::string_view content, unsigned char mode, bool* endRowEmpty = nullptr) {
        WriteFile(kPath, content);
        CCsvFile f(mode);
        EXPECT_EQ(f.Open(kPath, CCsvFile::kRead), 0);
        Rows rows;
        CCsvRow row;
        int guard = 0;
        for (;;) {
            row.clear();
            if (f.ReadRow(&row) != 0 || ++guard > 1000) break;
            rows.emplace_back(row.begin(), row.end());
        }
        if (endRowEmpty) *endRowEmpty = row.empty();
        if (!row.empty()) rows.emplace_back(row.begin(), row.end());
        // Reading past the end keeps answering -1.
        EXPECT_EQ(f.ReadRow(&row), -1);
        return rows;
    }

    std::string WriteRows(const Rows& rows) {
        CCsvFile f;
        EXPECT_EQ(f.Open(kPath, CCsvFile::kWrite), 0);
        for (const auto& r : rows) {
            CCsvRow row;
            for (const auto& s : r) row.push_back(s);
            EXPECT_EQ(f.WriteRow(&row), 0);
        }
        EXPECT_EQ(f.Close(), 0);
        return ReadFile(kPath);
    }
};

struct ReadCase {
    const char* name;
    std::string content;
    unsigned char mode;
    Rows expected;
};

TEST_F(CsvFileTest, ReadsTheDialect) {
    const std::vector<ReadCase> cases = {
        {"three fields CR LF", "a,b,c\r\n", 0, {{"a", "b", "c"}}},
        {"last line without break", "x\r\na,b,c", 0, {{"x"}, {"a", "b", "c"}}},
        {"empty field between commas", "a,,b\r\n", 0, {{"a", "", "b"}}},
        {"trailing empty fields dropped", "a,b,,\r\n", 0, {{"a", "b"}}},
        {"commas alone give an empty row", ",,,\r\nz\r\n", 0, {{}, {"z"}}},
        {"empty line", "\r\n\nq\n", 0, {{}, {}, {"q"}}},
        {"quoted comma and doubled quote", "\"x,y\"\"z\",w\r\n", 0, {{"x,y\"z", "w"}}},
        {"quoted line break, mode 0", "\"l1\r\nl2\",n\r\nnext\r\n", 0, {{"l1\x1Fl2", "n"}, {"next"}}},
        {"quoted line break, mode 1", "\"l1\r\nl2\",n\r\nnext\r\n", 1, {{"l1\r\nl2", "n"}, {"next"}}},
        {"quoted field over three lines",
         "\"a\nb\nc\"\n",
         0,
         {{"a\x1F"
           "b\x1F"
           "c"}}},
        {"quote inside unquoted field", "a\"b,c\r\n", 0, {{"a\"b", "c"}}},
        {"quote then letter stays quoted", "\"a\"b,c\",d\r\n", 0, {{"a\"b,c", "d"}}},
        {"quoting ends, field goes on unquoted", "\"ab\"\r\n", 0, {{"ab"}}},
        {"quoted quotes only", "\"\"\"x\"\"\"\r\n", 0, {{"\"x\""}}},
        {"TAB held as 0x1C",
         "a\tb,\t\r\n",
         0,
         {{"a\x1C"
           "b",
           "\x1C"}}},
        {"CR ignored anywhere", "a\rb,c\r\r\n", 0, {{"ab", "c"}}},
        {"unterminated quote at the end", "\"open\r\n", 0, {{"open\x1F"}}},
        {"NUL ends the line's text", std::string("a\0b,c\r\nd\r\n", 10), 0, {{"a"}, {"d"}}},
        {"double-byte text passes", "\x82\xa0,\x95\\\r\n", 0, {{"\x82\xa0", "\x95\\"}}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadAll(c.content, c.mode), c.expected);
    }
}

TEST_F(CsvFileTest, CtrlZEndsTheFile) {
    bool endEmpty = false;
    EXPECT_EQ(ReadAll("\x1A"
                      "a,b\r\n",
                      0, &endEmpty),
              Rows{});
    EXPECT_TRUE(endEmpty);
    // Fields read before the Ctrl-Z stay in the row; nothing after it is read.
    EXPECT_EQ(ReadAll("a,b\r\nc,d\x1A"
                      "e\r\nf\r\n",
                      0),
              (Rows{{"a", "b"}, {"c"}}));
    EXPECT_EQ(ReadAll("\"q\x1A\"\r\nf\r\n", 0), Rows{});
}

TEST_F(CsvFileTest, LongFieldsAndLinesAreCutAtTheBuffers) {
    const size_t maxField = CCsvFile::kFieldBufferSize - 1;
    const size_t maxLine = CCsvFile::kLineBufferSize - 1;

    std::string fits(maxField, 'f');
    EXPECT_EQ(ReadAll(fits + ",x\r\n", 0), (Rows{{fits, "x"}}));

    std::string over(maxField + 100, 'g');
    EXPECT_EQ(ReadAll(over + ",x\r\n", 0), (Rows{{std::string(maxField, 'g'), "x"}}));

    // A double-byte character across the limit is left out whole.
    std::string dbcs = std::string(maxField - 1, 'h') + "\x82\xa0" + "tail";
    EXPECT_EQ(ReadAll(dbcs + "\r\n", 0), (Rows{{std::string(maxField - 1, 'h')}}));

    // A line longer than the line buffer is read as several records: the
    // rest of it is the next one, nothing is lost.
    std::string longLine;
    while (longLine.size() < maxLine + 500) longLine += "abcd,";
    Rows rows = ReadAll(longLine + "ID9,pw\r\nnext,row\r\n", 0);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].size(), maxLine / 5 + 1);
    // Every byte of the line is in one of the two records.
    std::string joined, expected;
    for (const Rows::value_type& r : {rows[0], rows[1]})
        for (const std::string& f : r) joined += f;
    for (char c : longLine + "ID9,pw")
        if (c != ',') expected += c;
    EXPECT_TRUE(joined == expected);
    EXPECT_EQ(rows[1].back(), "pw");
    EXPECT_EQ(rows[2], (std::vector<std::string>{"next", "row"}));
    // Exactly the buffer's length before the LF: the LF that did not fit is
    // an empty line of its own.
    EXPECT_EQ(ReadAll(std::string(maxLine, 'z') + "\nnext\r\n", 0), (Rows{{std::string(maxField, 'z')}, {}, {"next"}}));
}

TEST_F(CsvFileTest, WritesTheDialect) {
    struct WriteCase {
        const char* name;
        std::vector<std::string> fields;
        std::string bytes;
    };
    const std::vector<WriteCase> cases = {
        {"plain", {"a", "b"}, "a,b\r\n"},
        {"comma is quoted", {"a", "b,c"}, "a,\"b,c\"\r\n"},
        {"leading quote quoted and doubled", {"\"q\"x"}, "\"\"\"q\"\"x\"\r\n"},
        {"inner quote unquoted and single", {"a\"b"}, "a\"b\r\n"},
        {"0x1C back to TAB", {"t\x1Cu"}, "t\tu\r\n"},
        {"0x1F back to CR LF, quoted", {"l1\x1Fl2"}, "\"l1\r\nl2\"\r\n"},
        {"CR LF kept in memory is quoted", {"l1\r\nl2"}, "\"l1\r\nl2\"\r\n"},
        {"empty fields write nothing", {"", "x", ""}, ",x,\r\n"},
        {"no fields", {}, "\r\n"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WriteRows({c.fields}), c.bytes);
    }
}

TEST_F(CsvFileTest, WrittenRowsReadBackTheSame) {
    const Rows rows = {{"id", "name", "note"},
                       {"1", "a,b", "\"quoted\" start"},
                       {"2", "x\x1Fy",
                        "t\x1C"
                        "u"},
                       {"3", "\x83\x65\x83\x58\x83\x67", "mid\"quote"}};
    WriteRows(rows);
    EXPECT_EQ(ReadAll(ReadFile(kPath), 0), rows);

    // Line-break mode 1 holds CR LF in memory and writes it back the same.
    const Rows crlf = {{"a\r\nb", "c"}};
    WriteRows(crlf);
    EXPECT_EQ(ReadAll(ReadFile(kPath), 1), crlf);
}

TEST_F(CsvFileTest, LineCopyWithoutRow) {
    // The last physical line read goes out unchanged, also to the next file
    // the same object opens.
    WriteFile("C:\\DATA\\in.csv", "\"x\"\"y\",\tz\n  spaced , line \r\n");
    CCsvFile f;
    ASSERT_EQ(f.Open("C:\\DATA\\in.csv", CCsvFile::kRead), 0);
    ASSERT_EQ(f.ReadRow(nullptr), 0);
    ASSERT_EQ(f.Open("C:\\DATA\\out.csv", CCsvFile::kWrite), 0);
    EXPECT_EQ(f.WriteRow(nullptr), 0);
    ASSERT_EQ(f.Open("C:\\DATA\\in.csv", CCsvFile::kRead), 0);
    ASSERT_EQ(f.ReadRow(nullptr), 0);
    ASSERT_EQ(f.ReadRow(nullptr), 0);
    EXPECT_EQ(f.ReadRow(nullptr), -1);
    ASSERT_EQ(f.Open("C:\\DATA\\out2.csv", CCsvFile::kWrite), 0);
    EXPECT_EQ(f.WriteRow(nullptr), 0);
    EXPECT_EQ(f.Close(), 0);
    EXPECT_EQ(ReadFile("C:\\DATA\\out.csv"), "\"x\"\"y\",\tz\n");
    EXPECT_EQ(ReadFile("C:\\DATA\\out2.csv"), "  spaced , line \r\n");
}

TEST_F(CsvFileTest, OpenCloseAndTheErrorWord) {
    CCsvFile f;
    EXPECT_EQ(f.Close(), -1);
    EXPECT_EQ(f.OpenMode(), 0);

    EXPECT_EQ(f.Open("C:\\DATA\\missing.csv", CCsvFile::kRead), -1);
    EXPECT_EQ(CCsvFile::ErrorWord(), CCsvFile::kErrorOpen);
    EXPECT_EQ(f.Open(kPath, 3), -1);

    // A new open resets the word; opening closes (and flushes) the previous file.
    ASSERT_EQ(f.Open("C:\\DATA\\a.csv", CCsvFile::kWrite), 0);
    EXPECT_EQ(CCsvFile::ErrorWord(), 0);
    EXPECT_EQ(f.OpenMode(), CCsvFile::kWrite);
    CCsvRow row{"k", "v"};
    ASSERT_EQ(f.WriteRow(&row), 0);
    ASSERT_EQ(f.Open("C:\\DATA\\a.csv", CCsvFile::kRead), 0);
    CCsvRow back;
    ASSERT_EQ(f.ReadRow(&back), 0);
    EXPECT_EQ(back, row);
    EXPECT_EQ(f.Close(), 0);
    EXPECT_EQ(f.OpenMode(), CCsvFile::kRead);  // closing leaves the mode
}

// The file may grow to a few bytes only, as on a disk that fills up: the
// writes past it fail (EFBIG) while the program goes on.
using qrx::testing::FileSizeLimit;

TEST_F(CsvFileTest, WriteFailuresSetTheErrorWord) {
    // Writes fail once the stream flushes past the limit.
    CCsvFile f;
    ASSERT_EQ(f.Open("C:\\DATA\\full.csv", CCsvFile::kWrite), 0);
    CCsvRow row{std::string(3000, 'x'), std::string(3000, 'y')};
    int rc = 0;
    {
        FileSizeLimit limit(100);
        for (int i = 0; i < 8 && rc == 0; ++i) rc = f.WriteRow(&row);
    }
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(CCsvFile::ErrorWord(), CCsvFile::kErrorWrite);

    // A small row stays in the buffer; the failure shows at closing.
    CCsvFile g;
    ASSERT_EQ(g.Open("C:\\DATA\\full2.csv", CCsvFile::kWrite), 0);
    CCsvRow small{"a"};
    EXPECT_EQ(g.WriteRow(&small), 0);
    {
        FileSizeLimit limit(0);
        EXPECT_EQ(g.Close(), -1);
    }
    EXPECT_EQ(CCsvFile::ErrorWord(), CCsvFile::kErrorWrite);
}

// A device at the name is no file: never opened as one.
TEST_F(CsvFileTest, ADeviceIsNotOpenedAsAFile) {
    CCsvFile f;
    EXPECT_NE(f.Open("Z:\\dev\\full", CCsvFile::kWrite), 0);
    EXPECT_NE(f.Open("Z:\\dev\\zero", CCsvFile::kRead), 0);
}

TEST_F(CsvFileTest, RowAssignmentCopiesEveryField) {
    CCsvRow a{"1", "2", "3"};
    CCsvRow b{"x"};
    b = a;
    EXPECT_EQ(b, a);
    a[0] = "changed";
    EXPECT_EQ(b[0], "1");
}

// Each record says what it lost beyond the reader's limits, and the
// physical line it began on: a field over 4,999 bytes is kept cut, a line
// over 31,999 bytes is read on as the next record, a NUL drops the rest of
// its line. A record within the limits (a 4,999-byte field, a line of
// 31,999 bytes with its end, a CR anywhere) says none.
TEST_F(CsvFileTest, RecordsSayWhatTheyLostBeyondTheLimits) {
    using B = CCsvFile::Beyond;
    // A line of 31,999 bytes with its CR LF, of seven fields within the
    // field's limit; and one of ten such fields, past the line's.
    std::string line31999 = std::string(4571, 'a');
    for (int i = 0; i < 6; ++i) line31999 += "," + std::string(4570, char('b' + i));
    line31999 += "\r\n";
    std::string line40009 = std::string(4000, 'a');
    for (int i = 0; i < 9; ++i) line40009 += "," + std::string(4000, char('b' + i));
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::pair<B, long>> records;  // what each record said, and its line
    } cases[] = {
        {"within the limits",
         "h\r\n" + std::string(4999, 'f') + ",b\r\nx\ry\r\n" + line31999,
         {{B::None, 1}, {B::None, 2}, {B::None, 3}, {B::None, 4}}},
        {"a field of 5,000 bytes",
         "h\r\n1," + std::string(5000, 'f') + ",z\r\nnext\r\n",
         {{B::None, 1}, {B::LongField, 2}, {B::None, 3}}},
        {"a line over the buffer, fields within",
         "h\r\n" + line40009 + "\r\nn\r\n",
         {{B::None, 1}, {B::LongLine, 2}, {B::None, 2}, {B::None, 3}}},
        {"a field over the line and the field buffers",
         "h\r\n" + std::string(40000, 'z') + "\r\n",
         {{B::None, 1}, {B::LongField, 2}, {B::LongField, 2}}},
        {"a NUL", std::string("h\r\n1,21\0-8,17000\r\n2\r\n", 21), {{B::None, 1}, {B::Nul, 2}, {B::None, 3}}},
        {"a NUL in a field over two lines",
         std::string("h\r\n\"p\nq\0r\"\r\n3\r\n", 15),
         {{B::None, 1}, {B::Nul, 2}, {B::None, 4}}},
        {"lines of a quoted field counted", "h\r\n\"a\nb\nc\",d\r\ne\r\n", {{B::None, 1}, {B::None, 2}, {B::None, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(kPath, c.content);
        CCsvFile f;
        ASSERT_EQ(f.Open(kPath, CCsvFile::kRead), 0);
        std::vector<std::pair<B, long>> got;
        CCsvRow row;
        while (f.ReadRow(&row) == 0 && got.size() < 10) got.emplace_back(f.RowBeyondLimits(), f.RowLine());
        EXPECT_EQ(got, c.records);
    }
}

// What the bytes of a file hold that its records show nothing of, though
// the reader takes them as the dialect says: a CR that ends no line
// (dropped), a quote the file ends in before it closes, and a Ctrl-Z: its
// line, whether bytes of a record came before it, and whether any follow.
TEST_F(CsvFileTest, RecordsSayWhatTheirFieldsDoNotShow) {
    struct Record {
        long loneCrLine;
        bool inQuotes;
        bool operator==(const Record&) const = default;
    };
    struct Case {
        const char* name;
        std::string content;
        std::vector<Record> records;  // each record read, and the one a Ctrl-Z ended
        long ctrlZLine;
        bool insideARecord, bytesAfter;
    } cases[] = {
        {"CR LF line ends", "a,b\r\nc\r\n", {{0, false}, {0, false}}, 0, false, false},
        {"lone-CR line ends read as one record", "K,A\r1,a\r2,b\r", {{1, false}}, 0, false, false},
        {"a CR inside a value", "h\r\na\rb,c\r\nd\r\n", {{0, false}, {2, false}, {0, false}}, 0, false, false},
        {"a CR at the end of the file", "h\r\na\r", {{0, false}, {2, false}}, 0, false, false},
        {"a quote closed over two lines", "h\r\n\"p\r\nq\",r\r\ns\r\n", {{0, false}, {0, false}, {0, false}}, 0,
         false, false},
        {"a quote open at the end", "h\r\n1,\"a\r\n2,b\r\n", {{0, false}, {0, true}}, 0, false, false},
        {"a quote open on the last line without its end", "h\r\n1,\"a", {{0, false}, {0, true}}, 0, false, false},
        {"a doubled quote keeps it open", "h\r\n1,\"a\"\"", {{0, false}, {0, true}}, 0, false, false},
        {"a closing quote at the very end", "h\r\n1,\"a\"", {{0, false}, {0, false}}, 0, false, false},
        {"a Ctrl-Z as the end mark", "h\r\n1\r\n\x1A", {{0, false}, {0, false}, {0, false}}, 3, false, false},
        {"bytes after the Ctrl-Z on its line", "h\r\n\x1A\r\n", {{0, false}, {0, false}}, 2, false, true},
        {"rows after the Ctrl-Z", "h\r\n\x1A\r\n5,e\r\n", {{0, false}, {0, false}}, 2, false, true},
        {"a Ctrl-Z inside a row", "h\r\n2,b\x1A", {{0, false}, {0, false}}, 2, true, false},
        {"a Ctrl-Z inside a quoted value", "h\r\n1,\"p\r\nq\x1A\"\r\n", {{0, false}, {0, true}}, 3, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(kPath, c.content);
        CCsvFile f;
        ASSERT_EQ(f.Open(kPath, CCsvFile::kRead), 0);
        std::vector<Record> got;
        CCsvRow row;
        for (int r = 0; r == 0 && got.size() < 10;) {
            r = f.ReadRow(&row);
            if (r == 0 || f.CtrlZLine() != 0) got.push_back({f.RowLoneCrLine(), f.RowEndedInQuotes()});
        }
        EXPECT_EQ(got, c.records);
        EXPECT_EQ(f.CtrlZLine(), c.ctrlZLine);
        EXPECT_EQ(f.CtrlZInsideARecord(), c.insideARecord);
        EXPECT_EQ(f.BytesAfterCtrlZ(), c.bytesAfter);
        // The reading itself is as the dialect says: nothing after the Ctrl-Z.
        EXPECT_EQ(f.ReadRow(&row), -1);
    }
}

// What WrittenLines tells of a row is what WriteRow writes: its physical
// lines and the longest of them, line ends included.
TEST_F(CsvFileTest, WrittenLinesAreTheLinesWritten) {
    const std::vector<CCsvRow> rows = {
        {},
        {"a", "", "b"},
        {"x,y", "\"q", "p\x1Fq\x1F", std::string(40, 'z')},
        {"tab\x1Cin", "a\"b", "\"", "l1\r\nl2"},
    };
    for (const CCsvRow& row : rows) {
        SCOPED_TRACE(row.size());
        CCsvFile f;
        ASSERT_EQ(f.Open(kPath, CCsvFile::kWrite), 0);
        ASSERT_EQ(f.WriteRow(&row), 0);
        ASSERT_EQ(f.Close(), 0);
        const std::string bytes = ReadFile(kPath);
        size_t lines = 0, longest = 0;
        for (size_t at = 0; at < bytes.size();) {
            const size_t lf = bytes.find('\n', at);
            const size_t end = lf == std::string::npos ? bytes.size() : lf + 1;
            longest = std::max(longest, end - at);
            ++lines;
            at = end;
        }
        size_t toldLines = 0, toldLongest = 0;
        CCsvFile::WrittenLines(row, toldLines, toldLongest);
        EXPECT_EQ(toldLines, lines);
        EXPECT_EQ(toldLongest, longest);
    }
}

}  // namespace
