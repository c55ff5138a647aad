/*
 * Turns the data and element names of the shown form page's figures into link objects that carry a
 * value, state bits and attribute entries. BuildFieldLinks walks the form layer's first list and
 * hands the names of command and picture-frame figures to ResolveFieldLink, which settles on a
 * plain item or one table cell. Figures get only a raw pointer to their link while FieldLinks owns
 * the object, so both have to be renewed together.
 */
#include "engine/viewer/links/field_links.h"

#include <algorithm>

#include "engine/common/formula/formula.h"
#include "engine/common/items/attr_strings.h"
#include "engine/common/items/items.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/figures/fig_list.h"
#include "engine/document/figures/fig_text.h"
#include "engine/document/pictures/fig_picframe.h"
#include "engine/viewer/view/page_view.h"

// The comparison is exact and the first of several equal names wins. The result is a display
// position, which is why ResolveFieldLink passes true along with it when it reads flags,
// attributes and cells.
int FindColumnByName(const Tarrys& table, std::string_view name) {
    for (int i = 0; i < table.DisplayCount(); ++i)
        if (table.GetName(i, true) == name) return i;
    return -1;
}

namespace {

void TakeAttrEntries(std::string_view attr, ResolvedLink& out) {
    GetAttrEntry(attr, out.format, 'I', 'I', nullptr);
    GetAttrEntry(attr, out.link, 'R', 'R', nullptr);
    if (!out.link.empty()) out.state |= LNK_HAS_LINK;
}

// Rows of the pages before the one shown, for a figure whose row counts from
// the top of its page.
int ListRowOffset(const Tarrys& t, int page, int absoluteRow) {
    // An absolute row needs no shift, and neither does page 0 or a table with no rows on
    // continuation pages.
    if (absoluteRow || t.contRows == 0 || page < 1) return 0;
    // A table whose rows all fit the first page keeps offset 0 on later pages; a negative rowCount
    // goes on to the calculation like an overfull one.
    if (!(t.rowCount < 0 || t.rowCount > t.firstPageRows)) return 0;
    // With firstPageRows 10 and contRows 20, page 1 starts at row 10 and page 3 at 2 * 20 + 10 =
    // 50. The sum is made in long long so that it is clamped before it is narrowed to int.
    const long long offset = (long long)(page - 1) * t.contRows + t.firstPageRows;
    return int(std::clamp<long long>(offset, 0, kItemMaxRows));
}

bool RowListed(const Tarry& column, int row) {
    return std::find(column.rowList.begin(), column.rowList.end(), uint16_t(row)) != column.rowList.end();
}

}  // namespace

bool ResolveFieldLink(const Tkdats& items, bool editable, int page, std::string_view dataName,
                      std::string_view elementName, int row, int absoluteRow, ResolvedLink& out) {
    const Tkdat* item = nullptr;
    for (const Tkdat& it : items.items) {
        // An ITEM_NOT_ENTRY item is passed over without ending the search, so a later item of the
        // same name can still match.
        if ((it.flags & ITEM_NOT_ENTRY) || it.name != dataName) continue;
        item = &it;
        break;
    }
    if (!item) return false;

    // Filled as a local and moved to out at the very end, so a failing return leaves the caller's
    // object as it was.
    ResolvedLink r;
    // Later steps only add bits, so a package that forbids editing keeps the link read-only
    // whatever the item's own flags are.
    r.state = editable ? 0u : unsigned(LNK_READONLY);
    const bool table = (item->flags & ITEM_TABLE) != 0;
    if (table && !elementName.empty()) {
        const Tarrys& t = item->table;
        const int col = FindColumnByName(t, elementName);
        if (col < 0) return false;
        r.rowOffset = ListRowOffset(t, page, absoluteRow);
        // Row 3 with offset 50 is cell row 53; the read-only test and the cell read below must use
        // this same row.
        const int cellRow = row + r.rowOffset;
        const int32_t colFlags = t.GetFlags(col, true);
        if (item->flags & ITEM_LINKED) r.state |= LNK_COMMON;
        if (item->flags & ITEM_DBLINK) r.state |= LNK_EXTERNAL;
        if (colFlags & COL_DBLINK) r.state |= LNK_EXTERNAL;
        if (colFlags & ITEM_CHOICES) r.state |= LNK_CHOICES;
        if (colFlags & COL_RESETS) {
            const Tarry* column = t.Column(col, true);
            // An empty row list locks the whole column, otherwise only the listed rows are locked:
            // with 2 and 5 listed, cell row 5 is read-only and 3 is not.
            if (column && (column->rowList.empty() || RowListed(*column, cellRow))) r.state |= LNK_READONLY;
        }
        TakeAttrEntries(t.GetAttr(col, true), r);
        r.value = t.GetCell(col, cellRow, true);
    } else if (!elementName.empty() || table) {
        // A table without a column name has no single cell to show, so it fails just as a column
        // name on a plain item does.
        return false;
    } else {
        if (item->flags & ITEM_LINKED) r.state |= LNK_COMMON;
        if (item->flags & ITEM_PROTECTED) r.state |= LNK_READONLY;
        if (item->flags & ITEM_CHOICES) r.state |= LNK_CHOICES;
        if (item->flags & ITEM_DBLINK) r.state |= LNK_EXTERNAL;
        TakeAttrEntries(item->attr, r);
        r.value = item->content;
    }
    out = std::move(r);
    return true;
}

void TGWinMain::BuildFieldLinks(int page) {
    FieldLinks.clear();
    GGG_LIST* list = FormDoc ? FormDoc->List1() : nullptr;
    if (!list) return;
    const Tkdats* items = DocumentItems();
    const bool editable = Package().EditingAllowed != 0;
    for (int i = 0; i < list->Count(); ++i) {
        GGG_DATA* fig = list->At(i);
        const int kind = fig->Kind();
        if (kind == FIG_COMMAND || kind == FIG_PICTURE_FRAME) {
            auto* data = static_cast<GCMD_ROOT*>(fig);
            auto* frame = kind == FIG_PICTURE_FRAME ? static_cast<GGCX_DATA*>(fig) : nullptr;
            // A placeholder frame takes no link; it must not keep one of an
            // earlier build either, those are gone now.
            if (frame && (frame->Placement().flags & GCX_PLACEHOLDER)) {
                data->SetLink(nullptr);
                continue;
            }
            auto link = std::make_unique<CMD_OBJ>();
            link->figure = fig;
            // The address stays good when the link is moved into FieldLinks below, since only the
            // unique_ptr moves and not the object.
            data->SetLink(link.get());
            ResolvedLink r;
            // A figure that does not resolve still keeps its link, without a value taken from any
            // item.
            const bool resolved = items && ResolveFieldLink(*items, editable, page, data->CommandName(),
                                                            data->Parameter(), data->Number(), data->Flag(), r);
            if (resolved) {
                link->flags = r.state;
                link->rowOffset = r.rowOffset;
                link->value = std::move(r.value);
                link->format = std::move(r.format);
                link->reference = std::move(r.link);
            }
            FieldLinks.push_back(std::move(link));
            if (frame && resolved) frame->LoadPicture();
        } else if (kind == FIG_MACRO) {
            auto* button = static_cast<GMCR_DATA*>(fig);
            const std::string& caption = button->Caption();
            if (!caption.empty() && caption[0] == '=') {
                std::string result;
                // The text after the equals sign is evaluated, and the button is hidden only when
                // that returns 1 with an empty result.
                if (EvaluateFormula(std::string_view(caption).substr(1), result) == 1 && result.empty())
                    fig->SetState(fig->State() | FIG_STATE_HIDDEN);
            }
        }
    }
    list->OrderCommandFigures();
    // This takes the whole link list, so it has to follow the loop that fills it.
    ApplyAdAtrColorsToDoc(FieldLinks);
}
