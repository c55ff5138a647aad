/*
 * Loads sections of record files into items. A section is read into a line table, each item looks
 * up its line by name, and LoadItem takes the value or falls back to the initial content.
 * LoadRecordIntoItemsWith fills a note's items from its common records and then from its
 * individual record, while LoadRecordSectionWith takes a single section and touches only items
 * that have a line in it. LoadTableItemFromRecord refreshes chosen rows or one cell of a table.
 * Loading is refused with -1 unless ValuesWritable agrees, and item flags carry both the selection
 * and the result.
 */
#include "engine/library/records/record_load.h"

#include <algorithm>
#include <string_view>

#include "engine/common/items/items.h"
#include "engine/document/package/edit_lock.h"
#include "engine/library/names/vcname.h"
#include "engine/library/open_library.h"
#include "engine/library/records/record_file.h"
#include "engine/library/tree/mtree.h"
#include "platform/cp932.h"

namespace {

// There is one more piece than separators: a, 0x01, 0x01, c gives "a", "" and "c", and an empty
// value gives one empty piece. The pieces point into the given text, so the line table must not be
// read anew while they are in use.
std::vector<std::string_view> SplitCells(std::string_view value) {
    std::vector<std::string_view> pieces;
    size_t from = 0;
    for (;;) {
        const size_t at = value.find(kRecordCellSeparator, from);
        if (at == std::string_view::npos) {
            pieces.push_back(value.substr(from));
            return pieces;
        }
        pieces.push_back(value.substr(from, at - from));
        from = at + 1;
    }
}

// The result is a position in table.columns, to be used with the calls that take false as their
// last argument; of columns with the same name the first is found.
int StoredColumn(const Tarrys& table, std::string_view name) {
    for (size_t c = 0; c < table.columns.size(); ++c)
        if (table.columns[c].name == name) return int(c);
    return -1;
}

// Display position of a stored column, or -1 when it is not displayed.
int DisplayPosition(const Tarrys& table, int stored) {
    // With an order of 2, 0 the stored column 0 is at display position 1, and the stored column 1
    // gives -1.
    for (size_t d = 0; d < table.order.size(); ++d)
        if (table.order[d] == stored) return int(d);
    return -1;
}

// Puts the item's line of the section into it; a missing line or the
// no-value marker gives the initial content.
void LoadItem(Tkdat& k, const RecordLineTable& lines, std::string_view skipKinds, const RecordLoadSwitches& sw) {
    const int line = lines.FindLine(k.name, skipKinds);
    // An empty value starts with its closing NUL, not with the marker, so it is loaded as empty
    // content and does not bring back the initial one.
    if (line < 0 || lines.Value(line)[0] == kRecordNoValue) {
        k.flags |= ITEM_AS_LOADED;
        if (k.flags & ITEM_TABLE)
            LoadTableColumns(k.table, 0, false, false, lines);
        else
            k.content = k.initial;
    } else {
        k.flags &= ~ITEM_AS_LOADED;
        if (k.flags & ITEM_TABLE) {
            // The N lines follow the H line directly. As line is at least 0, the start is at least
            // 1 and cannot be mistaken for 0, which asks for the initial values.
            LoadTableColumns(k.table, line + 1, sw.keepFormulas, sw.widthFormat, lines);
        } else {
            // With keepFormulas an item that now holds a "=" formula keeps it, and the recorded
            // value is dropped.
            if (!(sw.keepFormulas && !k.content.empty() && k.content[0] == '=')) k.content = lines.Value(line);
            if (sw.widthFormat) k.ApplyWidthFormat(-1, -1);
        }
    }
}

// Replaces the whole shared list, so tags of a section loaded before do not linger when this one
// has none.
void TakeTagLines(const RecordLineTable& lines) {
    TDicAry& values = RecordKeyValues();
    values.clear();
    for (int i = 0; i < lines.lineCount; ++i) {
        if (lines.Kind(i) != 'T') continue;
        TDic d;
        d.key = lines.Key(i);
        d.value = lines.Value(i);
        values.push_back(std::move(d));
    }
}

}  // namespace

// A start below 0 only clears the table, 0 puts in the columns' initial values, and a higher start
// is the first N line to read. Clearing comes first, so a column without an N line ends up empty
// except for formulas that are kept.
void LoadTableColumns(Tarrys& table, int start, bool keepFormulas, bool widthFormat, const RecordLineTable& lines) {
    for (Tarry& col : table.columns) {
        if (!keepFormulas) {
            col.cells.clear();
        } else {
            // Cells are emptied in place, so the rows stay and the formulas keep their row
            // numbers.
            for (Tstr& cell : col.cells)
                if (cell.empty() || cell[0] != '=') cell.clear();
        }
    }
    if (start < 0) return;
    if (start == 0) {
        for (Tarry& col : table.columns) {
            const Tstrs initials = col.initials;
            // Grows a column only as far as its initial values reach. They are written over
            // whatever is there, kept formulas included.
            for (size_t j = 0; j < initials.size(); ++j) {
                if (col.cells.size() <= j) col.cells.GrowTo(j + 1);
                col.cells[j] = initials[j];
            }
        }
        return;
    }
    // The run of N lines ends at the first line of another kind, such as the "--:" that closes the
    // block, so the next table's columns are not read.
    for (int i = start; i < lines.lineCount && lines.Kind(i) == 'N'; ++i) {
        const int c = StoredColumn(table, lines.Key(i));
        // The record may name columns this table does not have; their values are passed over.
        if (c < 0) continue;
        const std::string_view value = lines.Value(i);
        // The marker leaves the column as the clearing above left it; the masked load puts initial
        // values there instead.
        if (!value.empty() && value[0] == kRecordNoValue) continue;
        const std::vector<std::string_view> pieces = SplitCells(value);
        for (size_t k = 0; k < pieces.size(); ++k) {
            if (keepFormulas && !table.GetCell(c, int(k), false).empty() && table.GetCell(c, int(k), false)[0] == '=')
                continue;
            table.SetCell(c, int(k), pieces[k], false);
        }
        if (widthFormat) table.ApplyWidthFormat(-1, -1);
    }
}

// Nothing is cleared beforehand: rows without bit 0 in the mask, and rows past its end, keep their
// cells. Columns without an N line stay untouched as well.
void LoadTableColumnsMasked(Tarrys& table, int start, const std::vector<uint8_t>& rowMask,
                            const RecordLineTable& lines) {
    auto masked = [&](int row) { return size_t(row) < rowMask.size() && (rowMask[size_t(row)] & 1); };
    for (int i = start; i < lines.lineCount && lines.Kind(i) == 'N'; ++i) {
        const int c = StoredColumn(table, lines.Key(i));
        if (c < 0) continue;
        // Counted before cells are set, to find the rows the record does not reach. With 5 rows, 3
        // recorded cells and rows 1 and 4 masked, row 1 takes its recorded cell and row 4 its
        // initial value.
        const int rows = table.GetRowCount(c, false);
        const std::string_view value = lines.Value(i);
        if (!value.empty() && value[0] == kRecordNoValue) {
            for (int r = 0; r < rows; ++r)
                if (masked(r)) table.SetCell(c, r, Tstr(table.GetInitialValue(c, r, false)), false);
            continue;
        }
        const std::vector<std::string_view> pieces = SplitCells(value);
        for (size_t k = 0; k < pieces.size(); ++k)
            if (masked(int(k))) table.SetCell(c, int(k), pieces[k], false);
        // The width format takes a display position, so a column that is not displayed gets its
        // values without it.
        const int shown = DisplayPosition(table, c);
        if (shown >= 0) table.ApplyWidthFormat(shown, -1);
        for (int r = int(pieces.size()); r < rows; ++r)
            if (masked(r)) table.SetCell(c, r, Tstr(table.GetInitialValue(c, r, false)), false);
    }
}

// The column is a display position here, hence true in the table calls. The no-value marker gives
// the initial value, while a row past the recorded cells, or a column with no N line, empties the
// cell. Emptying does not add rows.
void LoadTableCell(Tarrys& table, int start, int column, int row, const RecordLineTable& lines) {
    const Tstr name = table.GetName(column, true);
    for (int i = start; i < lines.lineCount && lines.Kind(i) == 'N'; ++i) {
        if (name != lines.Key(i)) continue;
        const std::string_view value = lines.Value(i);
        if (!value.empty() && value[0] == kRecordNoValue) {
            table.SetCell(column, row, Tstr(table.GetInitialValue(column, row, true)), true);
            return;
        }
        const std::vector<std::string_view> pieces = SplitCells(value);
        if (row >= 0 && size_t(row) < pieces.size()) {
            table.SetCell(column, row, pieces[size_t(row)], true);
            table.ApplyWidthFormat(column, row);
        } else if (Tarry* col = table.Column(column, true)) {
            if (row >= 0 && size_t(row) < col->cells.size()) col->cells[size_t(row)].clear();
        }
        return;
    }
    if (Tarry* col = table.Column(column, true))
        if (row >= 0 && size_t(row) < col->cells.size()) col->cells[size_t(row)].clear();
}

// Selection 0 loads all entry items, the memo and the tags. Selection 1 loads the marked items or,
// when none is marked, the one at itemIndex. Selection 2 loads the marked items or, when none is
// marked, all of them, and leaves out protected ones.
int LoadRecordIntoItemsWith(const RecordLoadSwitches& sw, MNote& note, Tkdats& items, int selection, const char* folder,
                            int itemIndex, bool onlyThatItem, const VCnames& names) {
    if (!ValuesWritable(items)) return -1;
    const int n = items.Count();
    // Leaves exactly one mark, so that the selection below comes down to this item; an itemIndex
    // out of range leaves none.
    if (onlyThatItem) {
        for (int i = 0; i < n; ++i) {
            if (i == itemIndex)
                items.items[size_t(i)].flags |= ITEM_MARKED;
            else
                items.items[size_t(i)].flags &= ~ITEM_MARKED;
        }
    }
    // Fixed before loading begins, because setFlags sets ITEM_MARKED itself with selection 2.
    std::vector<bool> selected(size_t(n), false);
    if (selection == 0) {
        for (Tkdat& k : items.items) {
            k.flags &= ~(ITEM_CHANGED | ITEM_MARKED);
            if (k.flags & ITEM_PROTECTED)
                k.flags &= ~ITEM_AS_LOADED;
            else
                k.flags |= ITEM_AS_LOADED;
        }
        selected.assign(size_t(n), true);
    } else {
        const bool anyMarked =
            std::any_of(items.items.begin(), items.items.end(), [](const Tkdat& k) { return k.flags & ITEM_MARKED; });
        if (!anyMarked && selection == 1) {
            if (itemIndex < 0 || itemIndex >= n) return 0;
            Tkdat& k = items.items[size_t(itemIndex)];
            if (k.flags & ITEM_PROTECTED) return 0;
            k.flags |= ITEM_MARKED;
        }
        // anyMarked was taken before the item at itemIndex received its mark, so selection 1 has
        // to be tested as well.
        for (int i = 0; i < n; ++i)
            selected[size_t(i)] =
                (anyMarked || selection == 1) ? (items.items[size_t(i)].flags & ITEM_MARKED) != 0 : true;
    }
    // Values from the note's own site files match what is stored, so they count as unchanged.
    // Values from another folder, or loaded with selection 2, are flagged as changed and so still
    // have to be saved.
    auto setFlags = [&](Tkdat& k) {
        if (selection == 2)
            k.flags |= ITEM_CHANGED | ITEM_MARKED;
        else if (folder)
            k.flags |= ITEM_CHANGED;
        else
            k.flags &= ~ITEM_CHANGED;
    };

    RecordLineTable lines;
    for (int e = 0; e < note.commonCount; ++e) {
        const int index = note.CommonRecord(e);
        int first = -1;
        // Finding the first item of the record saves reading a file no item needs, and gives the
        // loop below its starting point.
        for (int i = 0; i < n && first < 0; ++i)
            if (items.items[size_t(i)].group == index) first = i;
        if (first < 0 || index < 0 || size_t(index) >= names.size()) continue;
        const char* name = names[size_t(index)].GetName();
        ReadRecordSectionInto(lines, CommonRecordPath(name, folder).c_str(), name, -1);
        for (int i = first; i < n; ++i) {
            Tkdat& k = items.items[size_t(i)];
            if ((selection != 0 && (k.flags & ITEM_PROTECTED)) || !selected[size_t(i)] || (k.flags & ITEM_NOT_ENTRY) ||
                k.group != index)
                continue;
            setFlags(k);
            // Skipping N, M and T lines leaves K and H lines, so a table column or tag that shares
            // the item's name is not taken for it.
            LoadItem(k, lines, "NMT", sw);
        }
    }

    ReadRecordSectionInto(lines, NoteRecordPath(note, folder).c_str(), note.GetName(), -1);
    if (selection == 0) {
        note.memo.clear();
        note.state &= ~MNOTE_MEMO_CHANGED;
        // A memo is recognised only as the first line of the section.
        if (lines.lineCount > 0 && lines.Kind(0) == 'M') note.memo = lines.Value(0);
        TakeTagLines(lines);
    }
    for (int i = 0; i < n; ++i) {
        Tkdat& k = items.items[size_t(i)];
        // Linked items are left to the loop over the common records above; the individual record
        // must not overwrite them.
        if (!selected[size_t(i)] || (k.flags & (ITEM_NOT_ENTRY | ITEM_LINKED))) continue;
        if (selection == 2 && (k.flags & ITEM_PROTECTED)) continue;
        setFlags(k);
        LoadItem(k, lines, "NMT", sw);
    }
    return 0;
}

// ITEM_WORKING holds the items to consider, which frees ITEM_MARKED to show afterwards which items
// were filled. Mode 0 starts from the marked items, or from all when none is marked; any other
// mode, or occurrence -2, considers all.
int LoadRecordSectionWith(const RecordLoadSwitches& sw, int mode, Tkdats& items, const char* path,
                          const char* sectionName, int occurrence, std::string* paraOut) {
    if (!ValuesWritable(items)) return -1;
    // Flags left over from elsewhere would widen the selection.
    for (Tkdat& k : items.items) k.flags &= ~ITEM_WORKING;
    if (mode == 0 && occurrence != -2) {
        auto first =
            std::find_if(items.items.begin(), items.items.end(), [](const Tkdat& k) { return k.flags & ITEM_MARKED; });
        if (first == items.items.end()) {
            for (Tkdat& k : items.items) k.flags |= ITEM_WORKING;
        } else {
            for (auto it = first; it != items.items.end(); ++it) {
                if (it->flags & ITEM_MARKED) it->flags = (it->flags | ITEM_WORKING) & ~ITEM_MARKED;
            }
        }
    } else {
        for (Tkdat& k : items.items) k.flags = (k.flags | ITEM_WORKING) & ~ITEM_MARKED;
    }
    RecordLineTable lines;
    // A negative occurrence, -2 included, looks for the section whose name matches exactly; 0 and
    // up counts the headers that begin with the name.
    ReadRecordSectionInto(lines, path, sectionName, occurrence >= 0 ? occurrence : -1);
    TakeTagLines(lines);
    if (paraOut) {
        paraOut->clear();
        const int para = lines.FindLine("//PARA", "N");
        if (para >= 0) *paraOut = lines.Value(para);
    }
    const std::string& siteItem = qrx::SJ("工事名");
    for (Tkdat& k : items.items) {
        // The item with this name keeps its present value whatever the section holds.
        if (!(k.flags & ITEM_WORKING) || (k.flags & (ITEM_PROTECTED | ITEM_NOT_ENTRY)) || k.name == siteItem) continue;
        if (sw.skipLockedLinks && occurrence != -2 && IsLinkLocked(k, items.dics)) continue;
        // An item without a line keeps its content here, whereas LoadRecordIntoItemsWith would
        // give it the initial one. LoadItem searches with the same skipped kinds and so finds this
        // same line.
        if (lines.FindLine(k.name, "N") < 0) continue;
        k.flags |= ITEM_MARKED | ITEM_CHANGED;
        LoadItem(k, lines, "N", sw);
    }
    for (Tkdat& k : items.items) {
        k.flags &= ~ITEM_WORKING;
        // Mode 1 ends with no item marked or changed, including items that were changed before the
        // call.
        if (mode == 1) k.flags &= ~(ITEM_MARKED | ITEM_CHANGED);
    }
    return 0;
}

int LoadRecordIntoItems(MNote& note, Tkdats& items, int selection, const char* folder, int itemIndex, bool onlyThatItem,
                        const VCnames& names) {
    return LoadRecordIntoItemsWith(RecordLoadSwitches{}, note, items, selection, folder, itemIndex, onlyThatItem,
                                   names);
}

int LoadRecordSection(int mode, Tkdats& items, const char* path, const char* sectionName, int occurrence,
                      std::string* paraOut) {
    return LoadRecordSectionWith(RecordLoadSwitches{}, mode, items, path, sectionName, occurrence, paraOut);
}

int ReadKsxRecordWith(const RecordLoadSwitches& sw, MNote& note, Tkdats& items, int index, int mode,
                      const char* folder) {
    const std::string path = NoteRecordPath(note, folder);
    // Imported headers have a space after the note's name, so "N7 " matches neither "N70
    // 2024/03/05 09:07" nor the individual record "N7:2024 03 05".
    const std::string name = std::string(note.GetName()) + " ";
    return LoadRecordSectionWith(sw, mode, items, path.c_str(), name.c_str(), index, nullptr);
}

int ReadKsxRecord(MNote& note, Tkdats& items, int index, int mode, const char* folder) {
    return ReadKsxRecordWith(RecordLoadSwitches{}, note, items, index, mode, folder);
}

// Locked means that an entry with a number other than 0 has the item's name as its value; the
// entry's key plays no part. Items that are not linked are never locked.
bool IsLinkLocked(const Tkdat& item, const TDicAry& list) {
    if (!(item.flags & ITEM_LINKED) || item.group < 0) return false;
    for (const TDic& d : list)
        if (d.value == item.name && d.number != 0) return true;
    return false;
}

// Returns 1 when the table's block was found and applied, 0 when there was nothing to load, in
// which case the item and its flags stay as they were, and -1 when the item may not be written.
// With a rowMask, column and row are ignored.
int LoadTableItemFromRecord(const MNote& note, Tkdat& item, const std::vector<uint8_t>* rowMask, int column, int row,
                            const VCnames* names) {
    if (!ValuesWritable(&item, 1)) return -1;
    RecordLineTable lines;
    if (item.flags & ITEM_LINKED) {
        const VCnames& list = names ? *names : CurrentCommonNames();
        if (item.group < 0 || size_t(item.group) >= list.size()) return 0;
        const char* name = list[size_t(item.group)].GetName();
        const std::string path = CommonRecordPath(name, nullptr);
        // Both branches read the exactly named section for a negative recordIndex; from 0 up it
        // picks that occurrence among the headers beginning with the name.
        if (note.recordIndex == -1)
            ReadRecordSectionInto(lines, path.c_str(), name, -1);
        else
            ReadRecordSectionInto(lines, path.c_str(), name, note.recordIndex < 0 ? -1 : note.recordIndex);
    } else {
        ReadRecordSectionInto(lines, NoteRecordPath(note, nullptr).c_str(), note.GetName(), -1);
    }
    int line = -1;
    // Only H lines are compared, so a plain item of the same name cannot be taken for the table.
    for (int i = 0; i < lines.lineCount && line < 0; ++i)
        if (lines.Kind(i) == 'H' && item.name == lines.Key(i)) line = i;
    if (line < 0) return 0;
    item.flags |= ITEM_CHANGED;
    if (rowMask)
        LoadTableColumnsMasked(item.table, line + 1, *rowMask, lines);
    else
        LoadTableCell(item.table, line + 1, column, row, lines);
    return 1;
}
