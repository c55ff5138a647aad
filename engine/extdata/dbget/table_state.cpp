/*
 * Words what a table could not show or read whole, as a status text fitted to a width and as a
 * message about chosen rows. Both start from KindsOf, which ties each of the DB_LIB's lists of
 * refused rows to its wording, and both print rows through DbRowNumbers. Row indexes count from 0
 * inside and are raised by one only when printed.
 */
#include "engine/extdata/dbget/table_state.h"

#include <algorithm>

#include "engine/common/text/csv_record.h"
#include "engine/extdata/csvdb/db_lib.h"
#include "platform/cp932.h"

using qrx::SJ;

namespace {

// One way a row is not read whole, and the words for it.
struct RowKind {
    // Refers to the DB_LIB's own list, so a RowKind must not outlive the DB_LIB it was made from.
    const std::vector<int>& rows;
    std::string status;    // the status line's "<…>の行：" form, alone
    std::string reason;    // its short name among others
    std::string sentence;  // the message, alone
    std::string label;     // its line in the message among others
};

std::vector<RowKind> KindsOf(const DB_LIB& db) {
    const std::string value = std::to_string(kCsvFieldBuffer - 1), line = std::to_string(kCsvLineBuffer - 1);
    return {
        {db.cutRows, SJ("NUL文字の行："), SJ("NUL文字"),
         SJ("次の行はNUL文字（0x00）を含み、その後の値が読めないため取り込めません。"),
         SJ("NUL文字（0x00）を含む行：")},
        {db.longValueRows, value + SJ("バイトを超える値の行："), SJ("長すぎる値"),
         SJ("次の行は") + value + SJ("バイトを超える値を含み、その値を最後まで読めないため取り込めません。"),
         value + SJ("バイトを超える値を含む行：")},
        {db.longLineRows, line + SJ("バイトを超える行："), SJ("長すぎる行"),
         SJ("次の行は1行が") + line + SJ("バイトを超え、最後まで読めないため取り込めません。"),
         SJ("1行が") + line + SJ("バイトを超える行：")},
    };
}

std::string JoinParts(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& p : parts) {
        if (p.empty()) continue;
        if (!text.empty()) text += SJ("　");
        text += p;
    }
    return text;
}

}  // namespace

// Keeps the order given. Eight rows 0 to 7 with shown 5 print 1 to 5 and then a count of 3 more;
// shown 0 still prints one row, and no rows give an empty text.
std::string DbRowNumbers(const std::vector<int>& rows, size_t shown) {
    std::string out;
    shown = std::min(rows.size(), std::max<size_t>(shown, 1));
    for (size_t i = 0; i < shown; ++i) out += (i ? ", " : "") + std::to_string(rows[i] + 1);
    if (rows.size() > shown) out += SJ(" ほか") + std::to_string(rows.size() - shown) + SJ("行");
    return out;
}

std::string DbTableStateText(const DB_LIB& db, size_t width) {
    const std::vector<RowKind> kinds = KindsOf(db);
    std::vector<int> refused;
    const RowKind* only = nullptr;
    size_t kindsMet = 0;
    for (const RowKind& k : kinds) {
        if (k.rows.empty()) continue;
        ++kindsMet;
        only = &k;
        refused.insert(refused.end(), k.rows.begin(), k.rows.end());
    }
    std::sort(refused.begin(), refused.end());
    // A row may be in more than one list; without this it would be printed and counted twice.
    refused.erase(std::unique(refused.begin(), refused.end()), refused.end());

    // From the most words to the fewest; the first that fits is said.
    struct Form {
        bool shortUnlisted;
        size_t rowsShown;
        bool reasons;
        bool shortUnread;
    };
    // Row numbers go first (5, 3, then 1), next the long wording of the unread part, then that of
    // the unlisted rows, and the reasons last. With a single kind the reasons switch changes
    // nothing, as its status wording already names the cause.
    static constexpr Form kForms[] = {
        {false, 5, true, false}, {false, 3, true, false}, {false, 1, true, false},
        {false, 1, true, true},  {true, 1, true, true},   {true, 1, false, true},
    };
    std::string text;
    for (const Form& form : kForms) {
        std::vector<std::string> parts;
        if (db.unlistedRows > 0) {
            const std::string more = SJ("ほか") + std::to_string(db.unlistedRows) + SJ("行は未表示");
            parts.push_back(form.shortUnlisted ? more : std::to_string(DB_LIB::kMaxRows) + SJ("行まで表示 ") + more);
        }
        if (kindsMet == 1) {
            // With one kind met, the refused rows are exactly that kind's, so its own wording
            // holds for all of them.
            parts.push_back(only->status + DbRowNumbers(refused, form.rowsShown) + SJ("（取込不可）"));
        } else if (kindsMet > 1) {
            std::string part = SJ("取込不可の行：") + DbRowNumbers(refused, form.rowsShown);
            if (form.reasons) {
                std::string reasons;
                for (const RowKind& k : kinds)
                    if (!k.rows.empty()) reasons += (reasons.empty() ? "" : SJ("・")) + k.reason;
                part += SJ("（") + reasons + SJ("）");
            }
            parts.push_back(part);
        }
        if (db.unreadFromLine > 0) {
            const std::string at = std::to_string(db.unreadFromLine);
            parts.push_back(form.shortUnread ? at + SJ("行目以降未読（0x1A）")
                                             : at + SJ("行目以降は終端の印（0x1A）の後で未読"));
        }
        text = JoinParts(parts);
        if (text.size() <= width) return text;
    }
    // Even the shortest form is too long: it is cut at a length that does not split a double-byte
    // character.
    return text.substr(0, qrx::SafeCutLength(text, width));
}

// Sorts a copy of the chosen rows and looks each up in every kind's list, so a row with two causes
// is named under both. One kind met gives its full sentence, more give a line for each.
std::string DbRefusedRowsText(const DB_LIB& db, const std::vector<int>& rows, const std::string& path) {
    std::vector<int> sorted(rows);
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    struct Met {
        // Points into the kinds vector below, which must stay alive and unresized while met is in
        // use.
        const RowKind* kind;
        std::vector<int> rows;
    };
    const std::vector<RowKind> kinds = KindsOf(db);
    std::vector<Met> met;
    for (const RowKind& k : kinds) {
        Met m{&k, {}};
        for (int r : sorted)
            if (std::binary_search(k.rows.begin(), k.rows.end(), r)) m.rows.push_back(r);
        if (!m.rows.empty()) met.push_back(std::move(m));
    }
    if (met.empty()) return std::string();
    std::string text;
    if (met.size() == 1) {
        text = met[0].kind->sentence + SJ("\n\n行：") + DbRowNumbers(met[0].rows);
    } else {
        text = SJ("次の行は最後まで読めないため取り込めません。\n");
        for (const Met& m : met) text += "\n" + m.kind->label + DbRowNumbers(m.rows);
    }
    return text + "\n[" + path + "]";
}
