// The CSV table database: index with and without conditions, marks, delete,
// add and rewrite through the work file with a backup, a write failure at
// every step, the names of work and backup files, and link parsing.
#include "engine/extdata/csvdb/db_lib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "engine/common/env/applog.h"
#include "engine/extdata/tests/extdata_fixture.h"
#include "platform/cp932.h"
#include "platform/failure.h"
#include "platform/winpath.h"
#include "platform/work_files.h"
#include "testing/read_faults.h"

namespace {

using extdata_test::ExtDataTest;

constexpr const char* kTable = "C:\\SYS\\T.CSV";
constexpr const char* kBackup = "C:\\SYS\\T.BAK";
// Whether a work file is left beside the table or its backup.
bool WorkLeftBeside(const char* target) { return !qrx::FindFiles(std::string(target) + ".*.~wr").empty(); }
const std::string kFile = "id,name,memo\r\n1,a,x\r\n2,b,\"multi\nline\"\r\n3,c,\r\n4,b2,y\r\n";

class DbLib : public ExtDataTest {
protected:
    // The three ways a change rewrites the table.
    enum Op { kDelete, kAdd, kRewrite };
    // Record 1 deleted, a record added, or the table rewritten with these
    // rows; the change's result (-1 when a rewrite does not begin).
    static int Change(DB_LIB& db, Op op, std::initializer_list<CsvRecord> rows) {
        if (op == kDelete) return db.DeleteRecords(1);
        if (op == kAdd) return db.AddRecord(0, CsvRecord{"3", "new"});
        if (db.BeginRewrite(kTable) != 0) return -1;
        for (const CsvRecord& row : rows) CsvWriteRecord(db.WorkStream(), row);
        return db.EndRewrite(false);
    }
    std::vector<CsvRecord> AllRows(DB_LIB& db) {
        std::vector<CsvRecord> rows;
        CsvRecord r;
        for (int i = 0; i < db.rowCount; ++i) {
            EXPECT_EQ(db.ReadRecord(i, r), 0);
            rows.push_back(r);
        }
        return rows;
    }
    std::vector<std::string> Ids(DB_LIB& db) {
        std::vector<std::string> ids;
        for (const CsvRecord& r : AllRows(db)) ids.push_back(r.empty() ? "" : r[0]);
        return ids;
    }
    std::string Rows(int from, int to) {
        std::string s;
        for (int i = from; i <= to; ++i) s += std::to_string(i) + ",v\r\n";
        return s;
    }
};

TEST_F(DbLib, OpenIndexRead) {
    WriteFile(kTable, kFile);
    DB_LIB db;
    ASSERT_EQ(db.Open(kTable), 0);
    EXPECT_EQ(db.header, (CsvRecord{"id", "name", "memo"}));
    EXPECT_EQ(db.columnMarks, std::vector<uint8_t>(3, 0));
    EXPECT_EQ(db.BuildIndex(nullptr, false), 4);
    EXPECT_EQ(db.recordMarks, std::vector<uint8_t>(4, 0));
    CsvRecord r;
    ASSERT_EQ(db.ReadRecord(1, r), 0);
    EXPECT_EQ(r, (CsvRecord{"2", "b", "multi\x1Fline"}));
    ASSERT_EQ(db.ReadRecord(3, r), 0);
    EXPECT_EQ(r, (CsvRecord{"4", "b2", "y"}));
    EXPECT_EQ(db.ReadRecord(4, r), -1);
    EXPECT_EQ(db.ReadRecord(-1, r), -1);
    // Closed: marks and index stay, rows cannot be read.
    db.Close();
    EXPECT_EQ(db.rowCount, 4);
    EXPECT_EQ(db.ReadRecord(0, r), -1);
}

TEST_F(DbLib, EdgesOfOpening) {
    DB_LIB db;
    CsvRecord r;
    EXPECT_EQ(db.Open("C:\\SYS\\MISSING.CSV"), -1);
    EXPECT_EQ(db.BuildIndex(nullptr, false), -1);
    EXPECT_EQ(db.ReadRecord(0, r), -1);

    WriteFile(kTable, "");
    EXPECT_EQ(db.Open(kTable), -1);

    WriteFile(kTable, "only,header\r\n");
    ASSERT_EQ(db.Open(kTable), 0);
    EXPECT_EQ(db.BuildIndex(nullptr, false), 0);
    EXPECT_EQ(db.ReadRecord(0, r), -1);
    EXPECT_EQ(db.DeleteRecords(0), -1);
    EXPECT_EQ(ReadFile(kTable), "only,header\r\n");

    // A header that spans lines is one record, and no row.
    WriteFile(kTable, "\"a\nb\",c\r\n1,2\r\n");
    ASSERT_EQ(db.Open(kTable), 0);
    EXPECT_EQ(db.header, (CsvRecord{"a\x1F"
                                    "b",
                                    "c"}));
    EXPECT_EQ(db.BuildIndex(nullptr, false), 1);
}

// A table whose last row has no end of its line was cut there: its rows are
// read as far as they go, as before, and the cut is noted as left out (the
// debug log says it; the window shows no box). A whole table, one ended by a
// Ctrl-Z, or an empty one notes nothing.
TEST_F(DbLib, ACutTableIsSaidAsLeftOut) {
    struct Case {
        const char* what;
        std::string bytes;
        int rows;
        bool cut;
    } cases[] = {
        {"whole", "id,price\r\n1,15000\r\n2,4200\r\n", 2, false},
        {"ended by a Ctrl-Z", "id,price\r\n1,15000\r\n\x1A", 1, false},
        {"cut in its last row", "id,price\r\n1,15000\r\n2,42", 2, true},
        {"cut in its header", "id,pr", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qrx::ForgetFailuresForTest();
        WriteFile(kTable, c.bytes);
        DB_LIB db;
        ASSERT_EQ(db.Open(kTable), 0);
        EXPECT_EQ(db.BuildIndex(nullptr, false), c.rows);
        std::vector<std::string> said;
        for (const std::string& line : qrx::TakeLeftOut()) said.push_back(qrx::Cp932ToUtf8(line));
        const std::vector<std::string> want = {"外部ＤＢ：" + std::string(kTable) +
                                               "（最後の行に行末がありません。途中で切れているおそれがあります）"};
        EXPECT_EQ(said, c.cut ? want : std::vector<std::string>{});
    }
    qrx::ForgetFailuresForTest();
}

TEST_F(DbLib, ConditionsTable) {
    WriteFile(kTable,
              "c0,c1,c2,c3\r\n"
              "k1,\x82\x60,a,,\r\n"  // full-width A: its trail byte is a backquote
              "k2,x`y,ab,z\r\n"
              "k3,aa,b\r\n"  // three fields: column 3 is missing
              "k4,ba,ab,,\r\n");
    struct Case {
        const char* what;
        Nstrs conditions;
        bool substring;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {"none", {}, false, {"k1", "k2", "k3", "k4"}},
        {"exact", {{"ab", 2}}, false, {"k2", "k4"}},
        {"substring", {{"a", 1}}, true, {"k3", "k4"}},
        {"substring at character starts only", {{"`", 1}}, true, {"k2"}},
        {"exact empty: empty column, not a missing one", {{"", 3}}, false, {"k1", "k4"}},
        {"all conditions", {{"b", 1}, {"ab", 2}}, true, {"k4"}},
        {"column out of range", {{"", 9}}, true, {}},
        {"negative column", {{"", -1}}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DB_LIB db;
        ASSERT_EQ(db.Open(kTable), 0);
        EXPECT_EQ(db.BuildIndex(&c.conditions, c.substring), int(c.ids.size()));
        EXPECT_EQ(Ids(db), c.ids);
    }
}

TEST_F(DbLib, DeleteMarkedOrCurrent) {
    WriteFile(kTable, kFile);
    DB_LIB db;
    ASSERT_EQ(db.Open(kTable), 0);
    ASSERT_EQ(db.BuildIndex(nullptr, false), 4);
    db.recordMarks[0] = DB_MARK;
    db.recordMarks[2] = DB_MARK | DB_MARK_SAVED;
    ASSERT_EQ(db.DeleteRecords(3), 0);
    // Open and indexed again; the marked rows went, row 3 stayed.
    EXPECT_TRUE(db.IsOpen());
    EXPECT_EQ(Ids(db), (std::vector<std::string>{"2", "4"}));
    EXPECT_EQ(db.recordMarks, std::vector<uint8_t>(2, 0));
    EXPECT_EQ(ReadFile(kTable), "id,name,memo\r\n2,b,\"multi\nline\"\r\n4,b2,y\r\n");
    EXPECT_EQ(ReadFile(kBackup), kFile);
    EXPECT_FALSE(WorkLeftBeside(kTable));
    // None marked: the row given.
    ASSERT_EQ(db.DeleteRecords(1), 0);
    EXPECT_EQ(Ids(db), (std::vector<std::string>{"2"}));
    EXPECT_EQ(db.DeleteRecords(5), -1);
    EXPECT_TRUE(Boxes().Calls().empty());
}

TEST_F(DbLib, DeleteKeepsRowsOutsideTheIndex) {
    // 10,000 rows: the last one is not indexed and survives.
    WriteFile(kTable, "n,v\r\n" + Rows(1, 10000));
    DB_LIB db;
    ASSERT_EQ(db.Open(kTable), 0);
    ASSERT_EQ(db.BuildIndex(nullptr, false), DB_LIB::kMaxRows);
    ASSERT_EQ(db.DeleteRecords(0), 0);
    EXPECT_EQ(ReadFile(kTable), "n,v\r\n" + Rows(2, 10000));
    EXPECT_EQ(db.rowCount, DB_LIB::kMaxRows);

    // Rows that miss the conditions survive too, and the matching stays
    // what it was (substring).
    WriteFile(kTable, "n,v\r\n1,ab\r\n2,xx\r\n3,abc\r\n4,b\r\n");
    Nstrs cond{{"b", 1}};
    ASSERT_EQ(db.Open(kTable), 0);
    ASSERT_EQ(db.BuildIndex(&cond, true), 3);
    ASSERT_EQ(db.DeleteRecords(0), 0);
    EXPECT_EQ(ReadFile(kTable), "n,v\r\n2,xx\r\n3,abc\r\n4,b\r\n");
    EXPECT_EQ(Ids(db), (std::vector<std::string>{"3", "4"}));
}

TEST_F(DbLib, AddAppendsOrReplacesTheFirstMatch) {
    struct Case {
        const char* what;
        int key;
        CsvRecord row;
        std::string result;
    };
    const std::string file = "id,name\r\n1,a\r\n2,b\r\n2,c\r\n3\r\n";
    const Case cases[] = {
        {"no key appends", -1, {"2", "new"}, file + "2,new\r\n"},
        {"key not found appends", 0, {"9", "new"}, file + "9,new\r\n"},
        {"key replaces the first match only", 0, {"2", "new"}, "id,name\r\n1,a\r\n2,new\r\n2,c\r\n3\r\n"},
        {"a missing field counts as empty", 1, {"x"}, "id,name\r\n1,a\r\n2,b\r\n2,c\r\nx\r\n"},
        {"quoting of the new row", -1, {"4", "a,b", "l1\x1Fl2"}, file + "4,\"a,b\",\"l1\nl2\"\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(kTable, file);
        DB_LIB db;
        ASSERT_EQ(db.Open(kTable), 0);
        ASSERT_EQ(db.AddRecord(c.key, c.row), 0);
        EXPECT_FALSE(db.IsOpen());
        EXPECT_EQ(ReadFile(kTable), c.result);
        EXPECT_EQ(ReadFile(kBackup), file);
        EXPECT_FALSE(WorkLeftBeside(kTable));
    }
}

// A lone Ctrl-Z at the end of the table is its end mark: a delete and an
// add keep it at the end.
TEST_F(DbLib, ALoneEndMarkStaysAtTheEnd) {
    WriteFile(kTable, "h\r\n1\r\n2\r\n\x1A");
    DB_LIB db;
    ASSERT_EQ(db.Open(kTable), 0);
    ASSERT_EQ(db.AddRecord(-1, CsvRecord{"3"}), 0);
    EXPECT_EQ(ReadFile(kTable), "h\r\n1\r\n2\r\n3\r\n\x1A");
    ASSERT_EQ(db.Open(kTable), 0);
    ASSERT_EQ(db.BuildIndex(nullptr, false), 3);
    EXPECT_EQ(db.unreadFromLine, 0);
    EXPECT_FALSE(db.NotRewritable());
    ASSERT_EQ(db.DeleteRecords(0), 0);
    EXPECT_EQ(ReadFile(kTable), "h\r\n2\r\n3\r\n\x1A");
    EXPECT_TRUE(Boxes().Calls().empty());
}

// What the reader leaves out of a table (a value or a line beyond its
// limits, the part after a Ctrl-Z that is not a lone end mark) is noted
// by the index build; the rest of a long line is no row of its own. A
// delete or an add acts on no such table: refused whole and said, the
// table as it was.
TEST_F(DbLib, ATableNotReadWholeIsNotRewritten) {
    const std::string longValue(kCsvFieldBuffer, 'v');
    const std::string longLine(kCsvLineBuffer, 'w');
    const std::string z(1, '\x1A');
    struct Case {
        const char* what;
        std::string table;
        std::vector<std::string> ids;
        std::vector<int> longValues, longLines;
        long unreadFrom;
        const char* cause;
    } cases[] = {
        {"bytes after a Ctrl-Z",
         "h\r\n1\r\n2\r\n" + z + "after\r\n9,z\r\n",
         {"1", "2"},
         {},
         {},
         4,
         "（内容が壊れています：4行目以降が終端の印（0x1A）の後にあります）"},
        {"a Ctrl-Z inside a row",
         "h\r\n1\r\n\"2\n" + z + "\",x\r\n",
         {"1"},
         {},
         {},
         3,
         "（内容が壊れています：3行目以降が終端の印（0x1A）の後にあります）"},
        {"a value over 3,999 bytes",
         "h\r\n1\r\n2," + longValue + "\r\n3\r\n",
         {"1", "2", "3"},
         {1},
         {},
         0,
         "（読み取れる上限を超えています：3行目の値、3999バイトまで）"},
        {"a line over 31,999 bytes",
         "h\r\n1\r\n2," + longLine + ",ghost\r\n3\r\n",
         {"1", "2", "3"},
         {1},
         {1},
         0,
         "（読み取れる上限を超えています：3行目の1行、31999バイトまで）"},
        {"a long line whose quoted value goes on",
         "h\r\n1\r\n2,\"" + longLine + "\nghost,x\"\r\n3\r\n4\r\n",
         {"1", "2", "3", "4"},
         {1},
         {1},
         0,
         "（読み取れる上限を超えています：3行目の1行、31999バイトまで）"},
        {"a Ctrl-Z in the rest of a long line",
         "h\r\n1\r\n2," + longLine + z + "ghost\r\n3\r\n",
         {"1", "2"},
         {1},
         {1},
         3,
         "（読み取れる上限を超えています：3行目の1行、31999バイトまで）"},
        {"a long value in the header",
         longValue + ",b\r\n1,2\r\n",
         {"1"},
         {},
         {},
         0,
         "（読み取れる上限を超えています：1行目の値、3999バイトまで）"},
        {"a long header line",
         "h," + longLine + "\r\n1,2\r\n",
         {"1"},
         {},
         {},
         0,
         "（読み取れる上限を超えています：1行目の1行、31999バイトまで）"},
        {"a line over 31,999 bytes after bytes after a Ctrl-Z",
         "h\r\n1\r\n" + z + "\r\n2," + longLine + "\r\n",
         {"1"},
         {},
         {},
         3,
         "（内容が壊れています：3行目以降が終端の印（0x1A）の後にあります）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t shown = Boxes().Calls().size();
        WriteFile(kTable, c.table);
        DB_LIB db;
        ASSERT_EQ(db.Open(kTable), 0);
        ASSERT_EQ(db.BuildIndex(nullptr, false), int(c.ids.size()));
        EXPECT_EQ(Ids(db), c.ids);
        EXPECT_EQ(db.longValueRows, c.longValues);
        EXPECT_EQ(db.longLineRows, c.longLines);
        EXPECT_EQ(db.unreadFromLine, c.unreadFrom);
        for (int r = 0; r < db.rowCount; ++r) {
            const bool refused = std::find(c.longValues.begin(), c.longValues.end(), r) != c.longValues.end() ||
                                 std::find(c.longLines.begin(), c.longLines.end(), r) != c.longLines.end();
            EXPECT_EQ(db.RowRefused(r), refused) << r;
        }
        const std::string said = std::string(kTable) + c.cause;
        EXPECT_EQ(qrx::Cp932ToUtf8(qrx::FileWithCause(db.NotRewritable())), said);
        EXPECT_EQ(qrx::Cp932ToUtf8(qrx::FileWithCause(db.NotReadWhole())), said);

        db.recordMarks[0] |= DB_MARK;
        EXPECT_EQ(db.DeleteRecords(0), -1);
        EXPECT_EQ(ReadFile(kTable), c.table);
        ASSERT_EQ(Boxes().Calls().size(), shown + 1);
        EXPECT_EQ(Boxes().Calls()[shown].caption, AppMessageCaption(qrx::SJ("外部ＤＢ削除").c_str()));
        EXPECT_EQ(qrx::Cp932ToUtf8(Boxes().Calls()[shown].text),
                  "外部ＤＢの行を削除出来ません。\n表の一部を読めないため、書き換えません。\n\n" + said);
        // Still open and indexed as before.
        EXPECT_EQ(Ids(db), c.ids);

        EXPECT_EQ(db.AddRecord(-1, CsvRecord{"new"}), -1);
        EXPECT_EQ(ReadFile(kTable), c.table);
        ASSERT_EQ(Boxes().Calls().size(), shown + 2);
        EXPECT_EQ(Boxes().Calls()[shown + 1].caption, AppMessageCaption(qrx::SJ("外部ＤＢ追加").c_str()));
        EXPECT_EQ(qrx::Cp932ToUtf8(Boxes().Calls()[shown + 1].text),
                  "外部ＤＢに追加出来ません。\n表の一部を読めないため、書き換えません。\n\n" + said);
        EXPECT_FALSE(WorkLeftBeside(kTable));
        EXPECT_FALSE(Exists(kBackup));
    }
}

// A table changed in place after its index was built (an outside editor)
// is judged again as a delete reads it: refused and said, as it now is.
TEST_F(DbLib, ADeleteJudgesTheTableAsItReadsIt) {
    WriteFile(kTable, "h\r\n1\r\n2\r\n3\r\n");
    DB_LIB db;
    ASSERT_EQ(db.Open(kTable), 0);
    ASSERT_EQ(db.BuildIndex(nullptr, false), 3);
    const std::string changed = "h\r\n1\r\n2\r\n3\r\n" + std::string(kCsvFieldBuffer, 'v') + "\r\n";
    {
        std::ofstream inPlace(qrx::ToLinuxPath(kTable), std::ios::binary | std::ios::trunc);
        inPlace << changed;
    }
    EXPECT_EQ(db.DeleteRecords(1), -1);
    EXPECT_EQ(ReadFile(kTable), changed);
    EXPECT_FALSE(WorkLeftBeside(kTable));
    ASSERT_EQ(Boxes().Calls().size(), 1u);
    EXPECT_EQ(qrx::Cp932ToUtf8(Boxes().Calls()[0].text),
              "外部ＤＢの行を削除出来ません。\n表の一部を読めないため、書き換えません。\n\n" + std::string(kTable) +
                  "（読み取れる上限を超えています：5行目の値、3999バイトまで）");
    // Indexed again as it is now.
    EXPECT_EQ(Ids(db), (std::vector<std::string>{"1", "2", "3", std::string(kCsvFieldBuffer - 1, 'v')}));
}

// A writer that writes every row anew (the entry screen's rows added to a
// table) would also lose what a NUL cuts and the rows past the index.
TEST_F(DbLib, WhatARowByRowRewriteWouldLose) {
    struct Case {
        const char* what;
        std::string table;
        const char* cause;  // null: read whole
    } cases[] = {
        {"a NUL", std::string("h\r\n1\r\n2,a\0b\r\n", 13), "（内容が壊れています：3行目にNUL文字（0x00）があります）"},
        {"rows past the index", "h\r\n" + Rows(1, DB_LIB::kMaxRows + 1),
         "（読み取れる上限を超えています：行数、9999行まで）"},
        {"9,999 rows", "h\r\n" + Rows(1, DB_LIB::kMaxRows), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(kTable, c.table);
        DB_LIB db;
        ASSERT_EQ(db.Open(kTable), 0);
        ASSERT_GE(db.BuildIndex(nullptr, false), 0);
        EXPECT_FALSE(db.NotRewritable());
        const qrx::Failure f = db.NotReadWhole();
        if (!c.cause) {
            EXPECT_FALSE(f);
            continue;
        }
        EXPECT_EQ(qrx::Cp932ToUtf8(qrx::FileWithCause(f)), std::string(kTable) + c.cause);
    }
}

TEST_F(DbLib, RewriteKeepsTheHeaderAsItWas) {
    const std::string header = "\"a\nb\", c\r\n";
    WriteFile(kTable, header + "1,2\r\n");
    DB_LIB db;
    ASSERT_EQ(db.BeginRewrite(kTable), 0);
    CsvWriteRecord(db.WorkStream(), CsvRecord{"7", "8"});
    ASSERT_EQ(db.EndRewrite(false), 0);
    EXPECT_FALSE(db.IsOpen());
    EXPECT_EQ(ReadFile(kTable), header + "7,8\r\n");
    EXPECT_EQ(ReadFile(kBackup), header + "1,2\r\n");

    ASSERT_EQ(db.BeginRewrite(kTable), 0);
    CsvWriteRecord(db.WorkStream(), CsvRecord{"9"});
    EXPECT_EQ(db.EndRewrite(true), 0);
    EXPECT_EQ(ReadFile(kTable), header + "7,8\r\n");
    EXPECT_FALSE(WorkLeftBeside(kTable));
    EXPECT_EQ(db.EndRewrite(false), -1);
}

TEST_F(DbLib, ReadOnlyTableAndBackup) {
    WriteFile(kTable, kFile);
    ASSERT_TRUE(qrx::SetFileReadOnly(kTable, true));
    DB_LIB db;
    ASSERT_EQ(db.Open(kTable), 0);
    ASSERT_EQ(db.BuildIndex(nullptr, false), 4);
    EXPECT_EQ(db.DeleteRecords(0), -1);
    EXPECT_TRUE(Boxes().Calls().empty());
    EXPECT_EQ(db.AddRecord(-1, CsvRecord{"5"}), -1);
    ASSERT_EQ(Boxes().Calls().size(), 1u);
    EXPECT_EQ(Boxes().Calls()[0].text, "<" + std::string(kTable) + "> " + qrx::SJ("ファイルが書き込み禁止です"));
    EXPECT_EQ(db.BeginRewrite(kTable), -1);
    EXPECT_EQ(Boxes().Calls().size(), 2u);
    EXPECT_EQ(ReadFile(kTable), kFile);
    EXPECT_FALSE(WorkLeftBeside(kTable));

    // A read-only backup: the table is replaced without a backup.
    ASSERT_TRUE(qrx::SetFileReadOnly(kTable, false));
    WriteFile(kBackup, "old backup");
    ASSERT_TRUE(qrx::SetFileReadOnly(kBackup, true));
    ASSERT_EQ(db.Open(kTable), 0);
    ASSERT_EQ(db.AddRecord(-1, CsvRecord{"5"}), 0);
    // Rows are copied as they were: the empty last field stays.
    EXPECT_EQ(ReadFile(kTable), kFile + "5\r\n");
    EXPECT_EQ(ReadFile(kBackup), "old backup");
}

TEST_F(DbLib, RowsNotChangedAreCopiedByteForByte) {
    // A row at the reader's limits (a value of 3,999 bytes on a line of
    // 31,999), and an unclosed quote that swallows the rows after it: rows
    // are written back as they were read, not from their fields. (A table
    // with a row past the limits is not rewritten at all.)
    std::string longRow = "2," + std::string(kCsvFieldBuffer - 1, 'L');
    const size_t text = kCsvLineBuffer - 3;  // the line's bytes before its CR LF
    while (longRow.size() < text) {
        longRow += ',';
        longRow.append(std::min<size_t>(99, text - longRow.size()), 'l');
    }
    longRow += "\r\n";
    ASSERT_EQ(longRow.size(), size_t(kCsvLineBuffer - 1));
    const std::string unclosed = "3,\"open,x\r\n4,a\r\n" + Rows(5, 400);
    const std::string noEnd = "9,last";
    struct Case {
        const char* what;
        std::string file;
        int op;  // 0 delete row 0, 1 add a row, 2 replace row "1"
        std::string result;
    };
    const std::string head = "id,v\r\n";
    const Case cases[] = {
        {"delete keeps a long row", head + "1,a\r\n" + longRow, 0, head + longRow},
        {"add keeps a long row", head + "1,a\r\n" + longRow, 1, head + "1,a\r\n" + longRow + "7,n\r\n"},
        {"delete keeps the rows after an unclosed quote", head + "1,a\r\n" + unclosed, 0, head + unclosed},
        {"add keeps the rows after an unclosed quote", head + "1,a\r\n" + unclosed, 1,
         head + "1,a\r\n" + unclosed + "7,n\r\n"},
        {"replace keeps the others", head + "1,a\r\n" + longRow + "1,b\r\n", 2,
         head + "1,new\r\n" + longRow + "1,b\r\n"},
        {"a last row without line end keeps its own line", head + "1,a\r\n" + noEnd, 1,
         head + "1,a\r\n" + noEnd + "\r\n7,n\r\n"},
        {"odd spacing and quoting stay", head + "1,a\r\n\"2\" , \"b\"\"c\"\n", 0, head + "\"2\" , \"b\"\"c\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(kTable, c.file);
        DB_LIB db;
        ASSERT_EQ(db.Open(kTable), 0);
        ASSERT_GT(db.BuildIndex(nullptr, false), 0);
        if (c.op == 0)
            ASSERT_EQ(db.DeleteRecords(0), 0);
        else if (c.op == 1)
            ASSERT_EQ(db.AddRecord(-1, CsvRecord{"7", "n"}), 0);
        else
            ASSERT_EQ(db.AddRecord(0, CsvRecord{"1", "new"}), 0);
        EXPECT_EQ(ReadFile(kTable), c.result);
        EXPECT_EQ(ReadFile(kBackup), c.file);
    }
}

TEST_F(DbLib, TableNamedLikeItsBackupFileIsNeverDeleted) {
    for (const char* name : {"C:\\SYS\\T.BAK", "C:\\SYS\\t.bak"}) {
        SCOPED_TRACE(name);
        WriteFile(name, kFile);
        DB_LIB db;
        ASSERT_EQ(db.Open(name), 0);
        ASSERT_EQ(db.BuildIndex(nullptr, false), 4);
        const size_t before = Boxes().Calls().size();
        EXPECT_EQ(db.DeleteRecords(0), -1);
        EXPECT_EQ(db.AddRecord(-1, CsvRecord{"5"}), -1);
        EXPECT_EQ(db.BeginRewrite(name), -1);
        EXPECT_EQ(db.EndRewrite(false), -1);
        EXPECT_EQ(ReadFile(name), kFile);
        // Each refusal is said.
        ASSERT_EQ(Boxes().Calls().size(), before + 3);
        EXPECT_EQ(Boxes().Calls().back().text, "<" + std::string(name) + "> " + qrx::SJ("ファイルが書き込み禁止です"));
        qrx::DeleteFileAt(name);
    }
    // The work file is named for the table and the process: a table with
    // the extension WRK is one like any other.
    WriteFile("C:\\SYS\\T.WRK", kFile);
    DB_LIB db;
    ASSERT_EQ(db.Open("C:\\SYS\\T.WRK"), 0);
    EXPECT_EQ(db.AddRecord(-1, CsvRecord{"5"}), 0);
    EXPECT_EQ(ReadFile("C:\\SYS\\T.WRK"), kFile + "5\r\n");
    EXPECT_EQ(ReadFile(kBackup), kFile);
}

TEST_F(DbLib, WriteFailureAtEveryStepKeepsTheFiles) {
    for (Op op : {kDelete, kAdd, kRewrite}) {
        SCOPED_TRACE(op);
        bool done = false;
        for (int step = 1; step < 100 && !done; ++step) {
            SCOPED_TRACE(step);
            WriteFile(kTable, kFile);
            WriteFile(kBackup, "previous");
            DB_LIB db;
            ASSERT_EQ(db.Open(kTable), 0);
            ASSERT_EQ(db.BuildIndex(nullptr, false), 4);
            size_t boxesBefore = Boxes().Calls().size();
            FioFailWriteAfterForTest(step);
            const int r = Change(db, op, {{"1", "z"}, {"2", "y"}});
            // Did the injected failure still lie ahead when the work was done?
            done = r == 0;
            FioFailWriteAfterForTest(0);
            EXPECT_FALSE(WorkLeftBeside(kTable));
            if (done) {
                EXPECT_NE(ReadFile(kTable), kFile);
                EXPECT_EQ(ReadFile(kBackup), kFile);
            } else {
                EXPECT_EQ(ReadFile(kTable), kFile);
                EXPECT_EQ(ReadFile(kBackup), "previous");
                ASSERT_EQ(Boxes().Calls().size(), boxesBefore + 1);
                EXPECT_EQ(Boxes().Calls().back().text,
                          "<" + std::string(kTable) + "> " + qrx::SJ("ディスクスペースが足りません"));
            }
        }
        EXPECT_TRUE(done);
    }
}

// The work-file list cannot grow (the disk or the quota is full, or the
// file-size limit is reached), so the change's work file cannot be made:
// the change fails at every try with the table and its backup as they
// were, and says the disk is full.
TEST_F(DbLib, AWorkFileListThatCannotGrowIsAFullDisk) {
    for (int error : {ENOSPC, EDQUOT, EFBIG}) {
        for (Op op : {kDelete, kAdd, kRewrite}) {
            SCOPED_TRACE(std::to_string(error) + " / op " + std::to_string(int(op)));
            WriteFile(kTable, kFile);
            WriteFile(kBackup, "previous");
            qrx::SetWorkFileListFullForTest(error);
            for (int attempt = 1; attempt <= 2; ++attempt) {
                SCOPED_TRACE(attempt);
                DB_LIB db;
                ASSERT_EQ(db.Open(kTable), 0);
                ASSERT_EQ(db.BuildIndex(nullptr, false), 4);
                const size_t boxesBefore = Boxes().Calls().size();
                EXPECT_EQ(Change(db, op, {{"1", "z"}}), -1);
                ASSERT_EQ(Boxes().Calls().size(), boxesBefore + 1);
                EXPECT_EQ(Boxes().Calls().back().text,
                          "<" + std::string(kTable) + "> " + qrx::SJ("ディスクスペースが足りません"));
            }
            qrx::SetWorkFileListFullForTest(0);
            EXPECT_EQ(ReadFile(kTable), kFile);
            EXPECT_EQ(ReadFile(kBackup), "previous");
            EXPECT_FALSE(WorkLeftBeside(kTable));
        }
    }
}

// A rewrite whose table was not read whole, or whose rename fails, leaves
// the table byte for byte (never only its backup), deletes its work file and
// says why; a change that went through is whole.
TEST_F(DbLib, ReadAndRenameFaultsNeverCutTheTable) {
    std::string big = "id,name,memo\r\n";
    for (int i = 1; big.size() < 40000; ++i) big += std::to_string(i) + ",name " + std::to_string(i) + ",memo\r\n";
    enum Fault { kReadError, kEarlyEnd, kRename };
    struct Case {
        const char* name;
        Fault fault;
        int after;
        const char* said;  // the box; null when the change goes through
    } cases[] = {
        {"error at the first read", kReadError, 1, "ファイルが読み込めません"},
        {"error at a later read", kReadError, 3, "ファイルが読み込めません"},
        {"early end at the first read", kEarlyEnd, 1, "ファイルが読み込めません"},
        {"early end at a later read", kEarlyEnd, 3, "ファイルが読み込めません"},
        {"every rename fails", kRename, 1, "ファイルが書き込み禁止です"},
        {"renames fail after the first", kRename, 2, nullptr},
    };
    for (Op op : {kDelete, kAdd, kRewrite}) {
        for (const Case& c : cases) {
            // A rewrite reads only the header of the table.
            if (op == kRewrite && c.fault != kRename && c.after > 1) continue;
            SCOPED_TRACE(std::string(c.name) + " / op " + std::to_string(int(op)));
            WriteFile(kTable, big);
            WriteFile(kBackup, "previous");
            DB_LIB db;
            ASSERT_EQ(db.Open(kTable), 0);
            ASSERT_GT(db.BuildIndex(nullptr, false), 1000);
            const size_t boxesBefore = Boxes().Calls().size();
            if (c.fault == kRename)
                qrx::FailRenameAfterForTest(c.after);
            else
                qrx::FailReadAfterForTest(c.after,
                                          c.fault == kReadError ? qrx::ReadFault::Error : qrx::ReadFault::EarlyEnd);
            const int r = Change(db, op, {{"1", "z"}});
            qrx::FailReadAfterForTest(0);
            qrx::FailRenameAfterForTest(0);
            EXPECT_FALSE(WorkLeftBeside(kTable));
            EXPECT_FALSE(WorkLeftBeside(kBackup));
            if (!c.said) {
                // Only the backup could not take its new name: the table is
                // new and whole, the old backup stays, and that is said.
                EXPECT_EQ(r, 0);
                EXPECT_NE(ReadFile(kTable), big);
                EXPECT_EQ(ReadFile(kBackup), "previous");
                ASSERT_EQ(Boxes().Calls().size(), boxesBefore + 1);
                EXPECT_EQ(Boxes().Calls().back().text,
                          "<" + std::string(kBackup) + "> " + qrx::SJ("ファイルが書き込み禁止です"));
                continue;
            }
            EXPECT_EQ(r, -1);
            EXPECT_EQ(ReadFile(kTable), big);
            EXPECT_EQ(ReadFile(kBackup), "previous");
            ASSERT_EQ(Boxes().Calls().size(), boxesBefore + 1);
            EXPECT_EQ(Boxes().Calls().back().text, "<" + std::string(kTable) + "> " + qrx::SJ(c.said));
        }
    }
    // An index over part of the table would offer only part of it to
    // change: none, and said.
    WriteFile(kTable, big);
    DB_LIB db;
    ASSERT_EQ(db.Open(kTable), 0);
    const size_t boxesBefore = Boxes().Calls().size();
    qrx::FailReadAfterForTest(3);
    EXPECT_EQ(db.BuildIndex(nullptr, false), -1);
    qrx::FailReadAfterForTest(0);
    EXPECT_EQ(db.rowCount, 0);
    ASSERT_EQ(Boxes().Calls().size(), boxesBefore + 1);
    EXPECT_EQ(Boxes().Calls().back().text, "<" + std::string(kTable) + "> " + qrx::SJ("ファイルが読み込めません"));
}

// A read fault armed before the table is opened, at every read in turn,
// under each operation a caller runs: whatever step it stops, the table
// says so exactly once, and a run the fault spared says nothing.
TEST_F(DbLib, EveryReadFailureIsSaidOnce) {
    std::string big = "id,name,memo\r\n";
    for (int i = 1; big.size() < 40000; ++i) big += std::to_string(i) + ",name " + std::to_string(i) + ",memo\r\n";
    enum Use { kIndex, kReadRows, kDeleteRow, kAddRow, kRewriteRows };
    const struct {
        const char* what;
        Use use;
    } uses[] = {{"index", kIndex},
                {"read every row", kReadRows},
                {"delete a row", kDeleteRow},
                {"add a row", kAddRow},
                {"rewrite", kRewriteRows}};
    // What a caller sees, step by step; it stops where the table fails.
    auto run = [&](Use use) {
        DB_LIB db;
        std::string trace;
        if (use == kRewriteRows) {
            if (db.BeginRewrite(kTable) != 0) return std::string("begin failed");
            CsvWriteRecord(db.WorkStream(), CsvRecord{"1", "z"});
            return "end " + std::to_string(db.EndRewrite(false));
        }
        if (db.Open(kTable) != 0) return std::string("open failed");
        const int rows = db.BuildIndex(nullptr, false);
        trace = "rows " + std::to_string(rows);
        if (rows < 0) return trace;
        if (use == kReadRows) {
            CsvRecord r;
            for (int i = 0; i < rows; ++i)
                if (db.ReadRecord(i, r) != 0) return trace + ", row " + std::to_string(i) + " failed";
        }
        if (use == kDeleteRow) {
            const int r = db.DeleteRecords(1);
            trace += ", delete " + std::to_string(r) + ", rows " + std::to_string(db.rowCount);
        }
        if (use == kAddRow) trace += ", add " + std::to_string(db.AddRecord(-1, CsvRecord{"new"}));
        return trace;
    };
    // Besides one failed read: a medium that fails every read from then on,
    // so a step that reads the table again after a failure fails again.
    std::vector<qrx::testing::ReadFaultCase> faults(std::begin(qrx::testing::kReadFaults),
                                                    std::end(qrx::testing::kReadFaults));
    faults.push_back({"errors from then on", qrx::ReadFault::ErrorOnwards});
    for (const auto& u : uses) {
        WriteFile(kTable, big);
        const size_t quiet = Boxes().Calls().size();
        const std::string clean = run(u.use);
        ASSERT_EQ(Boxes().Calls().size(), quiet) << u.what << ": " << clean;
        for (const qrx::testing::ReadFaultCase& f : faults) {
            for (int at = 1; at <= 40; ++at) {
                SCOPED_TRACE(std::string(u.what) + ", " + f.what + " at read " + std::to_string(at));
                WriteFile(kTable, big);
                const size_t before = Boxes().Calls().size();
                qrx::FailReadAfterForTest(at, f.kind);
                const std::string trace = run(u.use);
                qrx::FailReadAfterForTest(0);
                const size_t said = Boxes().Calls().size() - before;
                EXPECT_EQ(said, trace == clean ? 0u : 1u) << trace;
                for (size_t i = before; i < Boxes().Calls().size(); ++i)
                    EXPECT_NE(Boxes().Calls()[i].text.find(kTable), std::string::npos);
                EXPECT_FALSE(WorkLeftBeside(kTable));
            }
        }
    }
}

TEST_F(DbLib, WorkAndBackupNamesStayBesideTheTable) {
    struct Case {
        const char* path;
        const char* ext;
        const char* out;
    };
    const Case cases[] = {
        {"C:\\SYS\\T.CSV", "WRK", "C:\\SYS\\T.WRK"},
        {"C:\\MY.DATA\\t.csv", "BAK", "C:\\MY.DATA\\t.BAK"},
        {"C:\\SYS\\t.a.csv", "BAK", "C:\\SYS\\t.BAK"},
        {"C:\\SYS\\noext", "WRK", "C:\\SYS\\noext.WRK"},
        {"C:\\\x95\x5c.D\\\x95\x5cx", "WRK", "C:\\\x95\x5c.D\\\x95\x5cx.WRK"},
    };
    for (const Case& c : cases) {
        std::string out;
        ReplaceExtension(c.path, out, c.ext);
        EXPECT_EQ(out, c.out) << c.path;
    }
    // A table in a dotted folder never touches a file beside that folder.
    SetSystemDir("C:\\MY.DATA\\");
    WriteFile("C:\\MY.DATA\\t.csv", "h\r\n1\r\n");
    WriteFile("C:\\MY.BAK", "unrelated");
    DB_LIB db;
    ASSERT_EQ(db.Open("C:\\MY.DATA\\t.csv"), 0);
    ASSERT_EQ(db.AddRecord(-1, CsvRecord{"2"}), 0);
    EXPECT_EQ(ReadFile("C:\\MY.BAK"), "unrelated");
    EXPECT_EQ(ReadFile("C:\\MY.DATA\\t.BAK"), "h\r\n1\r\n");
    EXPECT_EQ(ReadFile("C:\\MY.DATA\\t.csv"), "h\r\n1\r\n2\r\n");
}

TEST_F(DbLib, TablesOutsideOurFoldersAskBeforeTheFirstWrite) {
    constexpr const char* kOutside = "D:\\OTHER\\T.CSV";
    WriteFile(kOutside, "h\r\n1\r\n");
    DB_LIB db;
    ASSERT_EQ(db.Open(kOutside), 0);
    Boxes().Answer(qrx::IDNO);
    EXPECT_EQ(db.AddRecord(-1, CsvRecord{"2"}), -1);
    ASSERT_EQ(Boxes().Calls().size(), 1u);
    EXPECT_NE(Boxes().Calls()[0].text.find(kOutside), std::string::npos);
    EXPECT_EQ(ReadFile(kOutside), "h\r\n1\r\n");
    EXPECT_FALSE(WorkLeftBeside(kOutside));

    // Refused delete leaves no mark behind.
    ASSERT_EQ(db.Open(kOutside), 0);
    ASSERT_EQ(db.BuildIndex(nullptr, false), 1);
    Boxes().Answer(qrx::IDNO);
    EXPECT_EQ(db.DeleteRecords(0), -1);
    EXPECT_EQ(db.recordMarks[0], 0);

    Boxes().Answer(qrx::IDYES);
    ASSERT_EQ(db.AddRecord(-1, CsvRecord{"2"}), 0);
    EXPECT_EQ(ReadFile(kOutside), "h\r\n1\r\n2\r\n");
    ASSERT_EQ(db.Open(kOutside), 0);
    ASSERT_EQ(db.AddRecord(-1, CsvRecord{"3"}), 0);  // asked once
    EXPECT_EQ(Boxes().Calls().size(), 3u);

    // A way up out of the system folder is outside too.
    WriteFile("C:\\SYS\\..\\U.CSV", "h\r\n");
    DB_LIB up;
    ASSERT_EQ(up.Open("C:\\SYS\\..\\U.CSV"), 0);
    Boxes().Answer(qrx::IDNO);
    EXPECT_EQ(up.AddRecord(-1, CsvRecord{"2"}), -1);
    EXPECT_EQ(Boxes().Calls().size(), 4u);
}

TEST_F(DbLib, ParseDbLinkAttrTable) {
    struct Case {
        const char* what;
        const char* attr;
        const char* element;  // null: any entry
        int result;
        std::string path;
        std::vector<std::string> pairs;
    };
    const Case cases[] = {
        {"plain entry in the system folder",
         "S1 D+T.CSV,a=1,b=2 I3",
         nullptr,
         0,
         "C:\\SYS\\T.CSV",
         {"a", "1", "b", "2"}},
        {"path as written", "D-D:\\X\\T.CSV", nullptr, 0, "D:\\X\\T.CSV", {}},
        {"trail byte 0x5C is no folder", "D\x95\x5c.CSV", nullptr, 0, "C:\\SYS\\\x95\x5c.CSV", {}},
        {"overwrite option skipped", "DT.CSV,=OVR,k=v", nullptr, 0, "C:\\SYS\\T.CSV", {"k", "v"}},
        {"pairs stop at a part without =", "DT.CSV,k=v,bad,x=y", nullptr, 0, "C:\\SYS\\T.CSV", {"k", "v"}},
        {"element A first: empty name takes the plain one", "D(A)A.CSV DP.CSV", "", 0, "C:\\SYS\\P.CSV", {}},
        {"element A first: name A", "D(A)A.CSV DP.CSV", "A", 0, "C:\\SYS\\A.CSV", {}},
        {"element A first: any entry", "D(A)A.CSV DP.CSV", nullptr, 0, "C:\\SYS\\A.CSV", {}},
        {"no such element", "D(A)A.CSV", "B", -1, "", {}},
        {"D inside an entry does not count", "XD+T.CSV", nullptr, -1, "", {}},
        {"none", "S1 I2", nullptr, -1, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path;
        std::vector<std::string> pairs;
        EXPECT_EQ(ParseDbLinkAttr(c.attr, path, pairs, c.element), c.result);
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(pairs, c.pairs);
    }
}

// The index holds 9,999 rows: the rows past it that meet the conditions
// are counted, and the indexed rows a NUL cuts are noted (their fields
// end at it). An empty file or one that ends at once opens to no header.
TEST_F(DbLib, RowsPastTheIndexAreCountedAndRowsCutAtANulNoted) {
    std::string text = "id,kind\r\n";
    for (int i = 1; i <= 10005; ++i) {
        const std::string kind = i % 2 ? "odd" : "even";
        if (i == 3 || i == 10004)
            text += std::to_string(i) + std::string(",o\0dd", 5) + "\r\n";
        else
            text += std::to_string(i) + "," + kind + "\r\n";
    }
    WriteFile(kTable, text);
    DB_LIB db;
    ASSERT_EQ(db.Open(kTable), 0);
    EXPECT_FALSE(db.NoHeader());
    EXPECT_EQ(db.BuildIndex(nullptr, false), DB_LIB::kMaxRows);
    EXPECT_EQ(db.unlistedRows, 6);
    EXPECT_EQ(db.cutRows, std::vector<int>{2});
    EXPECT_TRUE(db.RowCut(2));
    EXPECT_FALSE(db.RowCut(3));
    CsvRecord r;
    ASSERT_EQ(db.ReadRecord(2, r), 0);
    EXPECT_EQ(r, (CsvRecord{"3", "o"}));
    // Of the rows that meet the condition ("o" in the kind, as far as it is
    // read), 5,004 are there: the odd ones and the even one cut to "o".
    const Nstrs odd = {{"o", 1}};
    EXPECT_EQ(db.BuildIndex(&odd, true), 5004);
    EXPECT_EQ(db.unlistedRows, 0);
    EXPECT_EQ(db.cutRows, (std::vector<int>{1, 5002}));
    const Nstrs even = {{"even", 1}};
    EXPECT_EQ(db.BuildIndex(&even, false), 5001);
    EXPECT_TRUE(db.cutRows.empty());

    for (const char* none : {"", "\x1A"}) {
        WriteFile(kTable, none);
        EXPECT_EQ(db.Open(kTable), -1);
        EXPECT_TRUE(db.NoHeader());
    }
    EXPECT_EQ(db.Open("C:\\SYS\\MISSING.CSV"), -1);
    EXPECT_FALSE(db.NoHeader());
}

}  // namespace
