/*
 * Reads and writes the attachment texts of a package and applies them to its items and figures.
 * The two parsers turn separator-delimited text into entries, and BuildAdTxtText writes changed
 * items back in the grammar ParseAdTxtText reads. ApplyAdTxtValues puts values into items and
 * table columns, ApplyAdAtrList sets or lifts their protection, and ApplyAdAtrColors recolours
 * figures. Protection matters to values only in restricted mode, so attributes must be applied
 * before restricted values for the locks to count. Entries take effect in list order, so a later
 * one overrides an earlier one for the same target.
 */
#include "engine/document/package/adtext.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "engine/document/figures/fig_attr.h"
#include "engine/document/package/edit_lock.h"
#include "engine/document/package/library_services.h"
#include "platform/cp932.h"

namespace {

constexpr char kSep1 = '\x01';
constexpr char kSep2 = '\x02';

// The result can be shorter than max, because a two-byte character that would cross the limit is
// left out whole.
std::string CutTo(std::string_view text, size_t max) {
    return std::string(text.substr(0, qrx::SafeCutLength(text, max)));
}

// Appends a text of a record, without the two separator bytes (they would
// end the entry early) and cut to the value area.
void PutText(std::string& out, std::string_view text) {
    // Separators go before the cut, so the limit counts only bytes that are written. A second byte
    // in CP932 is 0x40 or higher, so this cannot split a character.
    std::string clean;
    clean.reserve(text.size());
    for (char c : text)
        if (c != kSep1 && c != kSep2) clean += c;
    out += CutTo(clean, kAdValueMax);
}

int32_t ParseRow(std::string_view text) {
    // strtol needs a terminating NUL, which a string_view does not promise, hence the copy. Text
    // that does not start with a number reads as 0, which is a real row and not the "none" value
    // -1.
    std::string digits(text);
    errno = 0;
    long v = std::strtol(digits.c_str(), nullptr, 10);
    if (errno == ERANGE || v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return int32_t(v);
}

bool IsTable(const Tkdat& item) { return (item.flags & ITEM_TABLE) != 0; }

// The first displayed column of that name, or none.
Tarry* DisplayedColumn(Tarrys& table, std::string_view name) {
    // Walks display positions, not the columns vector, so a column that is not displayed is not
    // found.
    for (int k = 0; k < table.DisplayCount(); ++k) {
        Tarry* c = table.Column(k, true);
        if (c && c->name == name) return c;
    }
    return nullptr;
}

void SetBit(int32_t& flags, int32_t bit, bool on) {
    if (on)
        flags |= bit;
    else
        flags &= ~bit;
}

}  // namespace

// ---- grammars ----------------------------------------------------------------

void ParseAdTxtText(std::string_view t, std::vector<AdTxtEntry>& out) {
    // p is at the start of an entry on each round. An entry is added only once its last separator
    // is seen; a misplaced or missing one ends the reading and keeps the entries before it.
    size_t p = 0;
    while (p < t.size()) {
        size_t e = t.find_first_of("\x01\x02", p);
        if (e == std::string_view::npos || t[e] != kSep1) return;
        AdTxtEntry entry;
        entry.name = std::string(t.substr(p, e - p));
        p = e + 1;
        // The byte ending the second field decides the kind. "A" 01 "5" 01 is the value "5" for A;
        // "T" 01 "C" 02 "x" 02 "y" 02 01 is column C of table T with cells "x" and "y".
        size_t v = t.find_first_of("\x01\x02", p);
        if (v == std::string_view::npos) return;
        entry.value = CutTo(t.substr(p, v - p), kAdValueMax);
        p = v + 1;
        if (t[v] == kSep1) {
            out.push_back(std::move(entry));
            continue;
        }
        entry.column = true;
        bool closed = false;
        while (p < t.size()) {
            // A 0x01 where a cell would start closes the entry. A 0x02 there is an empty cell, so
            // blank rows keep their place.
            if (t[p] == kSep1) {
                ++p;
                closed = true;
                break;
            }
            size_t c = t.find_first_of("\x01\x02", p);
            if (c == std::string_view::npos || t[c] != kSep2) return;
            // A column holds no more rows than a record can count.
            if (entry.cells.size() < size_t(kItemMaxRows))
                entry.cells.push_back(CutTo(t.substr(p, c - p), kAdValueMax));
            p = c + 1;
        }
        if (!closed) return;
        out.push_back(std::move(entry));
    }
}

void ParseAdAtrText(std::string_view t, std::vector<TADITEM>& out) {
    size_t p = 0;
    // Takes the text from p up to the separator at end and moves p behind it. The move uses the
    // full length, so cutting a long part does not disturb what follows.
    auto part = [&](size_t end) {
        std::string s = CutTo(t.substr(p, end - p), kAdAtrPartMax);
        p = end + 1;
        return s;
    };
    while (p < t.size()) {
        TADITEM a;
        size_t e = t.find_first_of("\x01\x02", p);
        if (e == std::string_view::npos) return;
        // A 0x01 after the item announces a column, and one after the column announces a row. "T"
        // 01 "C" 01 "3" 02 "DESLOCK" 02 "1" 02 gives item T, column C, row 3, key DESLOCK, value
        // 1; "T" 02 goes straight to the key and leaves row at -1.
        const bool withColumn = t[e] == kSep1;
        a.item = part(e);
        if (withColumn) {
            e = t.find_first_of("\x01\x02", p);
            if (e == std::string_view::npos) return;
            const bool withRow = t[e] == kSep1;
            a.column = part(e);
            if (withRow) {
                e = t.find(kSep2, p);
                if (e == std::string_view::npos) return;
                a.row = ParseRow(part(e));
            }
        }
        // p is behind the 0x02 that opens the key.
        e = t.find(kSep2, p);
        if (e == std::string_view::npos) return;
        a.key = part(e);
        e = t.find(kSep2, p);
        if (e == std::string_view::npos) return;
        a.value = part(e);
        // An entry for every item cannot be narrowed, so a column or row given with it is dropped.
        if (a.item == "*") {
            a.column.clear();
            a.row = -1;
        }
        out.push_back(std::move(a));
    }
}

std::string BuildAdTxtText(const Tkdats& items) {
    std::string out;
    for (const Tkdat& item : items.items) {
        // Both marks count: ITEM_CHANGED must be set and ITEM_AS_LOADED clear, the state
        // MarkItemsChanged produces.
        if ((item.flags & ITEM_NOT_ENTRY) || !(item.flags & ITEM_CHANGED) || (item.flags & ITEM_AS_LOADED)) continue;
        if (IsTable(item)) {
            for (int k = 0; k < item.table.DisplayCount(); ++k) {
                const Tarry* c = item.table.Column(k, true);
                if (!c) continue;
                PutText(out, item.name);
                out += kSep1;
                PutText(out, c->name);
                out += kSep2;
                // A column without cells is written as name 01 column 02 01, which reads back as a
                // column entry with no cells and empties the column when applied.
                for (const Tstr& cell : c->cells) {
                    PutText(out, cell);
                    out += kSep2;
                }
                out += kSep1;
            }
        } else {
            PutText(out, item.name);
            out += kSep1;
            PutText(out, item.content);
            out += kSep1;
        }
    }
    return out;
}

// Parses all records anew on each call and returns a copy, so the result does not follow later
// changes to the package.
std::vector<TADITEM> CurrentAdAtrItems() {
    std::vector<TADITEM> all;
    for (const TADATRTEXT& t : Package().TADATRARY) ParseAdAtrText(t.text, all);
    return all;
}

// ---- text values ----------------------------------------------------------------

void ApplyAdTxtValues(const std::vector<TADTXT>& list, Tkdats& items, bool restricted) {
    // Checked once up front: when values may not be written, the package's site name and box types
    // stay untouched too.
    if (!ValuesWritable(items)) return;
    const std::string& siteKey = qrx::SJ("工事名");
    for (const TADTXT& record : list) {
        std::vector<AdTxtEntry> entries;
        ParseAdTxtText(record.text, entries);
        for (const AdTxtEntry& e : entries) {
            // These two names also set package state. The site name is left alone in restricted
            // mode, the box types are not, and in both cases items of the same name are still
            // filled below.
            if (e.name == siteKey && !restricted) Package().SiteName = e.value;
            if (e.name == "SYSTEMATTR") ParseBoxTypes(Package().BoxTypes, e.value);
            // No break on a match: every entry item of that name gets the value.
            for (Tkdat& item : items.items) {
                if ((item.flags & ITEM_NOT_ENTRY) || item.name != e.name) continue;
                if (restricted && (item.flags & ITEM_PROTECTED)) continue;
                // Without this mark BuildAdTxtText can write the item again, provided ITEM_CHANGED
                // is set as well; that flag is not touched here.
                item.flags &= ~ITEM_AS_LOADED;
                if (!IsTable(item)) {
                    item.content = e.value;
                    continue;
                }
                Tarry* found = nullptr;
                for (int k = 0; k < item.table.DisplayCount() && !found; ++k) {
                    Tarry* c = item.table.Column(k, true);
                    if (!c || c->name != e.value) continue;
                    // COL_RESETS with an empty row list means the whole column is locked, with
                    // rows listed only those are meant. A wholly locked column is passed over and
                    // the search goes on to a later column of the same name.
                    if (restricted && (c->flags & COL_RESETS) && c->rowList.empty()) continue;
                    found = c;
                }
                if (!found) continue;
                found->flags &= ~ITEM_AS_LOADED;
                // The entry replaces the whole column, so afterwards it has as many cells as the
                // entry, even if it had more before.
                found->cells.clear();
                for (const std::string& cell : e.cells) found->cells.Add(cell);
            }
        }
    }
}

void ApplyAdTxtList(Tkdats& items, bool restricted) { ApplyAdTxtValues(Package().TADTXTARY, items, restricted); }

// ---- attribute list ----------------------------------------------------------------

void ApplyAdAtrList(const std::vector<TADITEM>& list, Tkdats& items) {
    for (const TADITEM& a : list) {
        if (a.key != "DESLOCK") continue;
        // Only the exact text "0" lifts protection; any other value, an empty one included, sets
        // it.
        const bool protect = a.value != "0";
        const bool all = a.item == "*";
        // Repeated from the parser because callers may pass a list that was not built by
        // ParseAdAtrText.
        const std::string column = all ? std::string() : a.column;
        for (Tkdat& item : items.items) {
            if ((item.flags & ITEM_NOT_ENTRY) || (!all && item.name != a.item)) continue;
            if (!IsTable(item)) {
                SetBit(item.flags, ITEM_PROTECTED, protect);
                continue;
            }
            // Without a column the entry covers the table as a whole: the item's own flag and each
            // displayed column. With a column, the item's flag stays as it is.
            if (column.empty()) {
                SetBit(item.flags, ITEM_PROTECTED, protect);
                for (int k = 0; k < item.table.DisplayCount(); ++k)
                    if (Tarry* c = item.table.Column(k, true)) SetBit(c->flags, COL_RESETS, protect);
                continue;
            }
            Tarry* c = DisplayedColumn(item.table, column);
            if (!c) continue;
            SetBit(c->flags, COL_RESETS, protect);
            // A row list entry is 16 bits; rows a column cannot hold are left out.
            if (protect && a.row >= 0 && a.row < kItemMaxRows) c->rowList.push_back(uint16_t(a.row));
        }
    }
}

void ApplyAdAtrListToDoc(Tkdats& items) { ApplyAdAtrList(CurrentAdAtrItems(), items); }

// Counts complete entries, not records: one record can hold many, and a truncated last entry is
// not counted.
int GetAdAtrCount() { return int(CurrentAdAtrItems().size()); }

// ---- colours ----------------------------------------------------------------

uint32_t ParseAdColor(std::string_view text) {
    // Reads the pairs at offsets 0, 2 and 4 and puts the first in the lowest byte. "FF8000" gives
    // 0x000080FF. A short text loses only the incomplete pairs: "FF8" gives 0x000000FF.
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    auto component = [&](size_t at) -> uint32_t {
        if (at + 1 >= text.size()) return 0;
        int hi = hex(text[at]), lo = hex(text[at + 1]);
        return (hi < 0 || lo < 0) ? 0 : uint32_t(hi * 16 + lo);
    };
    return component(0) | (component(2) << 8) | (component(4) << 16);
}

namespace {

void ApplyColorKey(GGG_DATA& figure, const TADITEM& a) {
    // A trailing X, as in "FCOLX", keeps the present look in the print fields before the shown one
    // changes. The size tests below turn away longer keys such as "FCOLXX" or "FCOLY".
    const bool keep = a.key.size() == 5 && a.key.back() == 'X';
    const std::string_view base = std::string_view(a.key).substr(0, 4);
    if (base == "FCOL" && (a.key.size() == 4 || keep)) {
        GFAS_ATR* fill = figure.FillAttr();
        if (!fill) return;
        if (keep) {
            if (fill->printKind == kNoPrintKind) fill->printKind = fill->kind;
            // Saved only while unset, so a second X entry does not overwrite it. A red fill given
            // FCOLX green and then FCOLX blue is shown blue and keeps red as its print colour.
            if (fill->printColor == kNoPrintColor) fill->printColor = fill->color;
        }
        if (a.value.empty()) {
            fill->kind = FILL_NONE;
            return;
        }
        fill->color = ParseAdColor(a.value);
        fill->kind = FILL_SOLID;
        if (!keep) fill->printColor = kNoPrintColor;
    } else if (base == "TCOL" && (a.key.size() == 4 || keep)) {
        GTXT_ATR* text = figure.TextAttr();
        if (!text) return;
        if (keep && text->printColor == kNoPrintColor) text->printColor = text->color;
        // An empty value makes text black (0); for fills and lines it removes the fill or the line
        // instead.
        text->color = a.value.empty() ? 0 : ParseAdColor(a.value);
    } else if (base == "LCOL" && (a.key.size() == 4 || keep)) {
        GLIN_ATR* line = figure.LineAttr();
        if (!line) return;
        if (keep) {
            if (line->printWidth == kNoPrintWidth) line->printWidth = line->width;
            if (line->printColor == kNoPrintColor) line->printColor = line->color;
        }
        if (a.value.empty()) {
            line->width = 0;
            return;
        }
        line->color = ParseAdColor(a.value);
        // A line of width 0, such as one an earlier empty value removed, gets a width again along
        // with its colour.
        if (line->width == 0) line->width = 1;
        if (!keep) line->printColor = kNoPrintColor;
    }
}

bool EntryApplies(const TADITEM& a, const GCMD_ROOT& figure, const CMD_OBJ& link) {
    if (a.item != "*" && a.item != figure.CommandName()) return false;
    // A figure without a parameter is matched by item name alone; the entry's column and row are
    // not looked at.
    if (figure.Parameter().empty()) return true;
    if (!a.column.empty() && a.column != figure.Parameter()) return false;
    // The row is compared with the figure's number plus the link's offset: number 3 with rowOffset
    // 10 answers to row 13. The 64-bit sum cannot overflow. Row -1 fits every row.
    return a.row == -1 || int64_t(a.row) == int64_t(figure.Number()) + link.rowOffset;
}

}  // namespace

void ApplyAdAtrColors(const std::vector<TADITEM>& list, const CMD_LNK& links) {
    for (const std::unique_ptr<CMD_OBJ>& link : links) {
        if (!link) continue;
        // The cast gives null both for a link without a figure and for a figure of another type;
        // such links are skipped.
        auto* figure = dynamic_cast<GCMD_ROOT*>(link->figure);
        if (!figure) continue;
        for (const TADITEM& a : list)
            if (EntryApplies(a, *figure, *link)) ApplyColorKey(*figure, a);
    }
}

void ApplyAdAtrColorsToDoc(const CMD_LNK& links) { ApplyAdAtrColors(CurrentAdAtrItems(), links); }

// ---- item marks ----------------------------------------------------------------

void MarkItemsChanged(Tkdats& items) {
    if (!ValuesWritable(items)) return;
    for (Tkdat& item : items.items) {
        // Protected items keep their marks, so this call does not cause them to be written out by
        // BuildAdTxtText.
        if (item.flags & (ITEM_NOT_ENTRY | ITEM_PROTECTED)) continue;
        item.flags &= ~ITEM_AS_LOADED;
        item.flags |= ITEM_CHANGED;
    }
}

void ResetTableCells(Tarrys& table, bool toEmpty) {
    // Covers all columns, displayed or not. After a refill a column has exactly as many cells as
    // it has initial values, so one without any stays empty.
    for (Tarry& c : table.columns) {
        c.cells.clear();
        if (toEmpty) continue;
        for (const Tstr& v : c.initials) c.cells.Add(v);
    }
}
