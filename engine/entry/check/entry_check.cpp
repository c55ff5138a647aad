/*
 * Checks entered values against the letters in an item's attribute word and brings numbers and
 * dates into a normal form. CheckEntryItems walks the items and sends tables through
 * CheckTableItem; both hand single values to CheckValue, which turns a failure into a finding for
 * the reporter. One state integer is passed by reference through the run, so an ignore-all answer
 * given for one value silences the findings after it. A cancel travels back as false and ends the
 * run. CheckValue works on copies, and its callers store a rewritten copy where the document's
 * values are writable.
 */
#include "engine/entry/check/entry_check.h"

#include <algorithm>

#include "engine/common/env/applog.h"
#include "engine/common/items/items.h"
#include "engine/common/text/char_width.h"
#include "engine/common/text/date_text.h"
#include "engine/document/package/edit_lock.h"
#include "engine/entry/check/imode_check_dlg.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/ui/window.h"

using qrx::SJ;

namespace {

const std::string& CheckTitle() { return SJ("記入項目チェック"); }

class DialogReporter : public EntryCheckReporter {
public:
    int AskFailure(qrx::Hwnd window, const std::string& title, const std::string& message,
                   bool cancelAllowed) override {
        return ExecuteIModeChkDlg(window, title.c_str(), message.c_str(), cancelAllowed);
    }
    void TellNumberDeleted(qrx::Hwnd window, const std::string& title, const std::string& message) override {
        AppMessageBox(window, message.c_str(), title.c_str(), qrx::MB_OK);
    }
    void Repaint(qrx::Hwnd window) override {
        // A run without a window has nothing to repaint.
        if (window) qrx::InvalidateWindow(window, true);
    }
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Length of the decimal number at the start of s (leading white space
// included), 0 when none. Hexadecimal, "inf" and "nan" are no numbers.
size_t DecimalNumberLength(std::string_view s) {
    // i marks the end of what has been accepted so far: " -1.5e3kg" gives 7, the blank and the
    // sign included.
    size_t i = 0;
    while (i < s.size() && IsSpace(s[i])) ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // Without this test "0x10" would pass as the number 0 followed by text, and the value would be
    // cut down to "0".
    if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) return 0;
    // Digits on both sides of the point share one count, so "5." and ".5" are numbers while "." or
    // a lone sign is not.
    size_t digits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        // j looks ahead and i follows once a digit of the exponent is found: "3e+" ends after the
        // 3.
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < s.size() && IsDigit(s[j])) {
            while (j < s.size() && IsDigit(s[j])) ++j;
            i = j;
        }
    }
    return i;
}

std::string FailureMessage(EntryFailure kind, const std::string& name) {
    std::string m;
    switch (kind) {
        case EntryFailure::Required:
            m = SJ("[必須記入項目]に記入がありません\n");
            break;
        case EntryFailure::Number:
            m = SJ("[数値記入項目]に数値以外の記入があります\n");
            break;
        case EntryFailure::Date:
            m = SJ("[日付記入項目]に日付以外の記入があります\n");
            break;
    }
    return m + SJ("項目名称：　　") + name;
}

// Checks one value (an item's content or a cell); false on a cancel.
// `unfilled`: the value was never entered (flag 0x80).
bool CheckValue(qrx::Hwnd window, int letters, bool unfilled, std::string& value, const std::string& name, int& state,
                EntryCheckReporter& reporter, bool& rewritten) {
    // Content that is present still counts as missing while the unfilled flag is set. After an
    // ignored finding the checks below go on; an empty value passes them, so it is not reported
    // twice.
    if ((letters & CHECK_REQUIRED) && (value.empty() || unfilled)) {
        if (!ReportEntryFailure(window, name, state, EntryFailure::Required, reporter)) return false;
    }
    if ((letters & CHECK_NUMBER) && !unfilled) {
        std::string out;
        int r = NormalizeNumber(value, out);
        if (r < 0) {
            // With H the user is told, not asked, so this branch cannot cancel. The value is
            // cleared even when ignore all keeps the message away.
            if (letters & CHECK_DELETE) {
                ReportNumberDeleted(window, name, state, reporter);
                value.clear();
                rewritten = true;
                reporter.Repaint(window);
            } else if (!ReportEntryFailure(window, name, state, EntryFailure::Number, reporter)) {
                return false;
            }
        } else if (r == 1) {
            value = out;
            rewritten = true;
            reporter.Repaint(window);
        }
    }
    // With both N and D set, the date check reads the value as the number check left it.
    if ((letters & CHECK_DATE) && !unfilled) {
        std::string out;
        int r = NormalizeDate(value, out);
        if (r < 0) {
            if (!ReportEntryFailure(window, name, state, EntryFailure::Date, reporter)) return false;
        } else if (r == 1) {
            value = out;
            rewritten = true;
            reporter.Repaint(window);
        }
    }
    return true;
}

bool IsTwoDigitsOrBlanks(std::string_view s) {
    return s.size() == 2 && ((IsDigit(s[0]) && IsDigit(s[1])) || s == "  ");
}

// The date form written below leaves blanks for a month or day left out
// ("1993/  /  ", "1993/03/  "). Read as typed, a trailing "/" would mean no
// day at all, so the blanks are given back as the 0 they stand for; the
// check must take its own form again at the next save.
std::string WrittenFormAsTyped(std::string_view text) {
    std::string ascii;
    StripChar(text, ascii, 0);
    const size_t first = ascii.find('/');
    // If the first slash is missing, npos is carried over, so the one test of second covers both.
    const size_t second = first == std::string::npos ? first : ascii.find('/', first + 1);
    // The year must be 1 to 4 digits and exactly two characters must follow the second slash.
    // "1993/3/5" fails the length test and goes on as typed.
    if (second == std::string::npos || first == 0 || first > 4 || ascii.size() != second + 3 ||
        !std::all_of(ascii.begin(), ascii.begin() + first, IsDigit))
        return std::string(text);
    const std::string_view a(ascii);
    const std::string_view month = a.substr(first + 1, second - first - 1), day = a.substr(second + 1);
    if (!IsTwoDigitsOrBlanks(month) || !IsTwoDigitsOrBlanks(day)) return std::string(text);
    auto part = [](std::string_view p) { return p == "  " ? std::string("0") : std::string(p); };
    // "1993/03/  " becomes "1993/03/0" and "1993/  /  " becomes "1993/0/0"; a complete date such
    // as "1993/03/05" comes out unchanged.
    return std::string(a.substr(0, first)) + "/" + part(month) + "/" + part(day);
}

// The column flag of a value never entered.
constexpr int32_t kColumnUnfilled = 0x80;

}  // namespace

EntryCheckReporter& DefaultEntryCheckReporter() {
    // Built on the first call and kept to the end of the program, so the returned reference stays
    // valid for callers.
    static DialogReporter reporter;
    return reporter;
}

int FindWordStart(std::string_view text, char c1, char c2, char c3) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (i > 0 && text[i - 1] != ' ') continue;
        char c = text[i];
        if (c == ' ') continue;
        if (c == c1 || c == c2 || c == c3) return int(i);
    }
    return -1;
}

int CheckLetters(std::string_view attr) {
    int at = FindWordStart(attr, 'I', 'I', 'I');
    if (at < 0) return 0;
    int set = 0;
    // The step is a whole character, because the second byte of a two-byte CP932 character can
    // have the same code as X, N, D or H.
    for (size_t i = size_t(at) + 1; i < attr.size() && attr[i] != ' '; i += qrx::CharLenAt(attr, i)) {
        switch (attr[i]) {
            case 'X':
                set |= CHECK_REQUIRED;
                break;
            case 'N':
                set |= CHECK_NUMBER;
                break;
            case 'D':
                set |= CHECK_DATE;
                break;
            case 'H':
                set |= CHECK_DELETE;
                break;
            default:
                break;
        }
    }
    return set;
}

void StripChar(std::string_view text, std::string& out, char dropped) {
    // The result is built apart from out, so text may be a view of the very string that out refers
    // to.
    std::string result;
    result.reserve(text.size());
    for (CharWalker w(text); !w.AtEnd(); w.Next()) {
        std::string_view ch = w.Current();
        if (ch.size() == 2) {
            std::string_view narrow = NarrowCharForm(w.Byte(0), w.Byte(1));
            // Just a single ASCII byte replaces the character; one whose narrow form is something
            // else stays as it was.
            if (narrow.size() == 1 && static_cast<unsigned char>(narrow[0]) < 0x80) ch = narrow;
        }
        if (dropped != 0 && ch.size() == 1 && ch[0] == dropped) continue;
        result.append(ch);
    }
    out = std::move(result);
}

// "1,234kg" is stripped to "1234kg", of which 4 characters are a number, so out is "1234" and the
// result 1. Leading white space is part of the number and is kept. out is cleared first, so it
// must not be the string that text views.
int NormalizeNumber(std::string_view text, std::string& out) {
    out.clear();
    if (text.empty()) return 0;
    std::string stripped;
    StripChar(text, stripped, ',');
    size_t n = DecimalNumberLength(stripped);
    if (n == 0) return -1;
    out = stripped.substr(0, n);
    return out == text ? 0 : 1;
}

int NormalizeDate(std::string_view text, std::string& out) {
    out.clear();
    if (text.empty()) return 0;
    std::string formatted;
    if (!FormatDateText(SJ("Y／0m／0d"), WrittenFormAsTyped(text), formatted)) return -1;
    // The pattern has full-width slashes; narrowing them gives the stored date the ASCII form that
    // WrittenFormAsTyped recognises at the next check.
    StripChar(formatted, out, 0);
    // A date typed in the pattern's own full-width form counts as normal.
    return text == formatted ? 0 : 1;
}

bool ReportEntryFailure(qrx::Hwnd window, const std::string& name, int& state, EntryFailure kind,
                        EntryCheckReporter& reporter) {
    // An ignored finding and a silenced one both return true, so callers need to react to a cancel
    // alone.
    if (state & CHECKSTATE_IGNORE_ALL) return true;
    int answer =
        reporter.AskFailure(window, CheckTitle(), FailureMessage(kind, name), (state & CHECKSTATE_SAVING) != 0);
    if (answer < 0) return false;
    // The bit goes into the caller's state and holds for the remaining values of the run.
    if (answer == 1) state |= CHECKSTATE_IGNORE_ALL;
    return true;
}

// state comes by value here: the message has no answer that could change it.
void ReportNumberDeleted(qrx::Hwnd window, const std::string& name, int state, EntryCheckReporter& reporter) {
    if (state & CHECKSTATE_IGNORE_ALL) return;
    std::string m = SJ("[数値記入項目]に数値以外の記入があります\n") + SJ("　　（必須数値項目なので削除します）\n") +
                    SJ("項目名称：　　") + name;
    reporter.TellNumberDeleted(window, CheckTitle(), m);
}

bool CheckTableItem(qrx::Hwnd window, Tkdat& item, int& state, EntryCheckReporter& reporter, bool rewrite) {
    Tarrys& t = item.table;
    int rows = 0;
    // Columns are checked down to the longest one, so gaps in a shorter required column are found:
    // with 2 and 5 used rows, both are read for 5. A table without used rows gives no finding.
    for (int c = 0; c < t.ColumnCount(); ++c) rows = std::max(rows, t.UsedRowCount(c, false));
    for (int c = 0; c < t.ColumnCount(); ++c) {
        int letters = CheckLetters(t.GetAttr(c, false));
        // H acts only within the number check, so alone it leaves nothing to do.
        if (letters == 0 || letters == CHECK_DELETE) continue;
        // The flag belongs to the column and so applies to each of its cells.
        const bool unfilled = (t.GetFlags(c, false) & kColumnUnfilled) != 0;
        for (int r = 0; r < rows; ++r) {
            char number[16];
            std::snprintf(number, sizeof number, "%d", r + 1);
            std::string name = item.name + SJ("：") + t.GetName(c, false) + SJ("：") + number;
            std::string value = t.GetCell(c, r, false);
            bool rewritten = false;
            bool go = CheckValue(window, letters, unfilled, value, name, state, reporter, rewritten);
            // The cell is stored before a cancel is acted on, so a number already corrected
            // survives a cancel at its date check.
            if (rewritten && rewrite) t.SetCell(c, r, value, false);
            if (!go) return false;
        }
    }
    return true;
}

bool CheckEntryItems(bool saving, qrx::Hwnd window, Tkdats& items) {
    return CheckEntryItems(saving, window, items, DefaultEntryCheckReporter());
}

bool CheckEntryItems(bool saving, qrx::Hwnd window, Tkdats& items, EntryCheckReporter& reporter) {
    // The state starts afresh with each call, so ignore all lasts for one run.
    int state = saving ? CHECKSTATE_SAVING : 0;
    // A document that takes no values is checked as it stands: what the
    // check would correct stays as it came.
    const bool rewrite = ValuesWritable(items);
    for (Tkdat& item : items.items) {
        // This test comes before the one for tables, so a table with either flag is passed over as
        // well.
        if (item.flags & (ITEM_PROTECTED | ITEM_NOT_ENTRY)) continue;
        if (item.flags & ITEM_TABLE) {
            if (!CheckTableItem(window, item, state, reporter, rewrite)) return false;
            continue;
        }
        int letters = CheckLetters(item.attr);
        if (letters == 0 || letters == CHECK_DELETE) continue;
        bool rewritten = false;
        std::string value = item.content;
        // For a plain item ITEM_AS_LOADED plays the part of the column flag. CheckValue does not
        // rewrite an unfilled value, so the flag needs no update here.
        if (!CheckValue(window, letters, (item.flags & ITEM_AS_LOADED) != 0, value, item.name, state, reporter,
                        rewritten))
            return false;
        if (rewritten && rewrite) item.content = value;
    }
    return true;
}
