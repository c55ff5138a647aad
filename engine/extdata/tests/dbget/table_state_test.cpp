// What the import window says of a table: the status line's words fitted
// to its pane, and the message for chosen rows that are not read whole.
#include "engine/extdata/dbget/table_state.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/extdata/csvdb/db_lib.h"
#include "platform/cp932.h"

namespace {

using qrx::Cp932ToUtf8;

// The index build's findings, as a table would give them.
struct Found {
    // The rows are counted from 0, as the table holds them, while the texts count from 1.
    // unreadFrom is a line number that is shown unchanged, and 0 means that the whole file was
    // read.
    int unlisted = 0;
    std::vector<int> nul, longValue, longLine;
    long unreadFrom = 0;
};

Found F(int unlisted = 0, std::vector<int> nul = {}, std::vector<int> longValue = {}, std::vector<int> longLine = {},
        long unreadFrom = 0) {
    return Found{unlisted, std::move(nul), std::move(longValue), std::move(longLine), unreadFrom};
}

// Every field is set, empty ones too, so a table carries just the findings of its case. The nul
// rows go into cutRows.
void Put(DB_LIB& db, const Found& f) {
    db.unlistedRows = f.unlisted;
    db.cutRows = f.nul;
    db.longValueRows = f.longValue;
    db.longLineRows = f.longLine;
    db.unreadFromLine = f.unreadFrom;
}

// The limit of 80 is in bytes of code page 932, where a kanji or kana takes two. In the last case
// the full words need 99 bytes. Shortening only the unread part still leaves 83, so the part about
// rows past the index is shortened as well, which gives 68.
TEST(DbTableState, TheStatusLineFitsItsPane) {
    std::vector<int> ten;
    // Ten rows are more than the text names: the first five are listed and the other five only
    // counted. Where room is short, just one row is named.
    for (int i = 0; i < 10; ++i) ten.push_back(i);
    struct Case {
        const char* what;
        Found found;
        const char* text;
    } cases[] = {
        {"read whole", F(), ""},
        {"rows past the index", F(90001), "9999行まで表示 ほか90001行は未表示"},
        {"a NUL", F(0, {0}), "NUL文字の行：1（取込不可）"},
        {"long values", F(0, {}, {1, 4}), "3999バイトを超える値の行：2, 5（取込不可）"},
        {"a long line", F(0, {}, {2}, {2}), "取込不可の行：3（長すぎる値・長すぎる行）"},
        {"a long line alone", F(0, {}, {}, {2}), "31999バイトを超える行：3（取込不可）"},
        {"more rows than are named", F(0, ten), "NUL文字の行：1, 2, 3, 4, 5 ほか5行（取込不可）"},
        {"kinds together, rows counted once", F(0, {0, 3}, {3}), "取込不可の行：1, 4（NUL文字・長すぎる値）"},
        {"a part after a Ctrl-Z", F(0, {}, {}, {}, 12), "12行目以降は終端の印（0x1A）の後で未読"},
        {"all of it, with fewer words", F(90001, ten, {20}, {}, 10012),
         "ほか90001行は未表示　取込不可の行：1 ほか10行　10012行目以降未読（0x1A）"},
        {"two of them in full", F(120, {0}), "9999行まで表示 ほか120行は未表示　NUL文字の行：1（取込不可）"},
        {"three of them, two said shorter", F(120, {0}, {}, {}, 7),
         "ほか120行は未表示　NUL文字の行：1（取込不可）　7行目以降未読（0x1A）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DB_LIB db;
        Put(db, c.found);
        const std::string text = DbTableStateText(db, 80);
        // The text is compared as UTF-8, the form of the literals, but measured below in its own
        // bytes.
        EXPECT_EQ(Cp932ToUtf8(text), c.text);
        EXPECT_LE(text.size(), 80u);
    }
}

TEST(DbTableState, ChosenRowsNotReadWholeAreSaidByKind) {
    const std::string path = "C:\\T\\w.csv";
    struct Case {
        const char* what;
        std::vector<int> chosen;
        const char* text;
    } cases[] = {
        {"whole rows", {1, 5}, ""},
        {"a row cut at a NUL",
         {0, 1},
         "次の行はNUL文字（0x00）を含み、その後の値が読めないため取り込めません。\n\n行：1\n[C:\\T\\w.csv]"},
        {"a long value",
         {2},
         "次の行は3999バイトを超える値を含み、その値を最後まで読めないため取り込めません。\n\n行：3\n[C:\\T\\w.csv]"},
        {"a long line",
         {4},
         "次の行は最後まで読めないため取り込めません。\n\n3999バイトを超える値を含む行：5\n"
         "1行が31999バイトを超える行：5\n[C:\\T\\w.csv]"},
        {"several, in any order, once each",
         {4, 2, 0, 2},
         "次の行は最後まで読めないため取り込めません。\n\nNUL文字（0x00）を含む行：1\n"
         "3999バイトを超える値を含む行：3, 5\n1行が31999バイトを超える行：5\n[C:\\T\\w.csv]"},
    };
    DB_LIB db;
    // Row 4 has both a too long value and a too long line, so choosing it alone already brings the
    // general sentence with one line per kind. Rows 1 and 5 have no finding and are never named.
    Put(db, F(0, {0}, {2, 4}, {4}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The chosen rows may come unsorted and twice: 4, 2, 0, 2 gives row 1 for the NUL, rows 3
        // and 5 for long values and row 5 for the long line.
        EXPECT_EQ(Cp932ToUtf8(DbRefusedRowsText(db, c.chosen, path)), c.text);
    }
}

}  // namespace
