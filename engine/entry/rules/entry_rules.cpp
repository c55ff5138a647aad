/*
 * Decides, from note flags, attribute strings and item contents, what the entry screen may edit,
 * which rows it lists, how far a page key moves and what a value button sets next. Only
 * PropagateLinkedValue changes items; the other functions just compute an answer. After a radio
 * step, the group, first value and new value found by NextButtonValue serve as its source name,
 * source text and new value.
 */
#include "engine/entry/rules/entry_rules.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/common/items/attr_strings.h"
#include "engine/common/items/items.h"
#include "engine/document/package/edit_lock.h"
#include "engine/entry/check/entry_check.h"
#include "platform/cp932.h"

using qrx::SJ;

// The read-only bit refuses both kinds of request; the other bits of the mask (0x2000 and 0x4000)
// refuse only when write is true.
bool EntryCanEdit(int32_t noteFlags, bool write) {
    if (noteFlags & NOTE_READ_ONLY) return false;
    if (write && (noteFlags & NOTE_PROTECTED_MASK)) return false;
    return true;
}

// Counts back from the end and stops at the first item without such an entry, so one in the middle
// still counts and row numbers stay equal to item indexes.
int CountShownRows(const Tkdats& items) {
    int n = items.Count();
    while (n > 0 && FindWordStart(items.items[size_t(n - 1)].attr, 'Z', 'Z', 'Z') >= 0) --n;
    return n;
}

// Never answers 0: of 25 rows, row 20 moves 4 to the last row, while the last row itself gives 1,
// so the caller must cope with a step past the end.
int PageDownCount(int current, int count) {
    const int last = count - 1;
    if (current >= last) return 1;
    return std::min(10, last - current);
}

// Row 4 moves 4 and lands on row 0; row 0 still answers 1, a step before the start.
int PageUpCount(int current) {
    if (current <= 0) return 1;
    return current < 10 ? current : 10;
}

namespace {

std::vector<std::string> SplitCommas(std::string_view s) {
    std::vector<std::string> out;
    if (s.empty()) return out;
    size_t start = 0;
    // The extra pass at the end of the string closes the last piece, so "a," gives "a" and an
    // empty string.
    for (size_t i = 0; i <= s.size(); i += (i < s.size() ? qrx::CharLenAt(s, i) : 1)) {
        if (i == s.size() || s[i] == ',') {
            out.emplace_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

}  // namespace

ValueButtonStep NextButtonValue(std::string_view entry, std::string_view content) {
    ValueButtonStep step;
    if (entry.size() < 2) return step;
    const char kind = entry[1];
    // The values begin after the two letters.
    std::string_view list = entry.size() > 2 ? entry.substr(2) : std::string_view();
    // For "RT,有,無" the list is ",有,無", so its first value is empty and the button cycles through
    // empty, 有, 無 and back to empty.
    std::vector<std::string> values = SplitCommas(list);
    if (kind == 'T' || kind == 'C') {
        if (values.empty()) return step;
        // Content that is not in the list goes to the first value.
        size_t next = 0;
        for (size_t i = 0; i < values.size(); ++i) {
            if (values[i] == content) {
                next = (i + 1 < values.size()) ? i + 1 : 0;
                break;
            }
        }
        step.value = values[next];
    } else if (kind == 'R') {
        if (values.size() < 3) return step;
        step.radio = true;
        step.group = values[0];
        step.valueA = values[1];
        // Anything but the second value, empty content included, goes to the second value.
        step.value = content == values[2] ? values[1] : values[2];
    } else {
        return step;
    }
    // Stays false when the step leads back to the same text, as with a list of one value.
    step.change = step.value != content;
    return step;
}

std::string EntryCaption(const EntryNote& note, std::string_view siteName) {
    const std::string& title = SJ("項目記入画面");
    if ((note.flags & NOTE_READ_ONLY) || siteName.empty()) return title;
    std::string out = title;
    if (note.flags & NOTE_WRITE_PROTECTED) out += SJ(" [書込禁止]");
    out += " ";
    out += siteName;
    return out;
}

void EntryStatusTexts(const EntryNote& note, std::string out[3]) {
    if (note.flags & NOTE_READ_ONLY) {
        out[0] = out[1] = out[2] = note.name;
        return;
    }
    out[0] = SJ("書類名：") + note.name;
    if (note.year == 0) {
        out[1] = SJ("（未更新）");
    } else {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%d/%02d/%02d", note.year, note.month, note.day);
        out[1] = buf;
    }
    std::string_view memo = note.memo;
    // Only the memo's first line is shown, cut to at most 100 bytes.
    size_t br = memo.find('\x1f');
    if (br != std::string_view::npos) memo = memo.substr(0, br);
    // Never half a double-byte character.
    memo = memo.substr(0, qrx::SafeCutLength(memo, 100));
    out[2] = SJ("現場メモ：") + std::string(memo);
}

bool PropagateLinkedValue(Tkdats& items, int32_t noteFlags, std::string_view sourceName, std::string_view sourceText,
                          std::string_view newValue,
                          const std::function<void(int item, int column, int row)>& changed) {
    if ((noteFlags & NOTE_PROTECTED_MASK) || !ValuesWritable(items)) return false;
    // The closing comma keeps a source named A from matching an entry made for AB.
    const std::string pattern = "RR" + std::string(sourceName) + ",";
    auto matches = [&](std::string_view attr) {
        std::string r;
        if (GetAttrEntry(attr, r, 'R', 'R', nullptr) != 0) return false;
        return r.compare(0, pattern.size(), pattern) == 0;
    };
    bool any = false;
    for (int i = 0; i < items.Count(); ++i) {
        Tkdat& k = items.items[size_t(i)];
        if (k.flags & ITEM_PROTECTED) continue;
        if (!(k.flags & ITEM_TABLE)) {
            if (!(k.flags & ITEM_HAS_R) || !matches(k.attr)) continue;
            if (k.content == sourceText || k.content == newValue) continue;
            k.content = std::string(newValue);
            k.ApplyWidthFormat(-1, -1);
            k.flags = (k.flags | ITEM_CHANGED) & ~ITEM_AS_LOADED;
            any = true;
            // Called once the value, its format and the flags are set, so the listener sees the
            // finished item.
            if (changed) changed(i, -1, -1);
            continue;
        }
        Tarrys& t = k.table;
        for (int c = 0; c < t.DisplayCount(); ++c) {
            if (!matches(t.GetAttr(c, true))) continue;
            const bool fixed = (t.GetFlags(c, true) & COL_RESETS) != 0;
            const int rows = t.GetRowCount(c, true);
            for (int r = 0; r < rows; ++r) {
                if (fixed) {
                    const int n = t.GetIntListCount(c, true);
                    // In a COL_RESETS column the listed rows are left alone, and an empty list
                    // counts as if every row were listed.
                    bool listed = n == 0;
                    for (int j = 0; j < n && !listed; ++j) listed = t.GetIntListItem(c, j, true) == r;
                    if (listed) continue;
                }
                const std::string& cell = t.GetCell(c, r, true);
                if (cell == sourceText || cell == newValue) continue;
                t.SetCell(c, r, newValue, true);
                k.ApplyWidthFormat(c, r);
                k.flags = (k.flags | ITEM_CHANGED) & ~ITEM_AS_LOADED;
                any = true;
                if (changed) changed(i, c, r);
            }
        }
    }
    return any;
}
