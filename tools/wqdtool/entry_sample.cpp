/*
 * Builds the fill-in sample in memory: its items, the page figures that show them and the bytes of
 * the linked table. EntrySampleItems makes the items and takes its last one from
 * EntrySampleGridItem. AddEntrySampleInputs calls EntrySampleItems afresh and walks the result
 * once, so list order is page order. A figure is tied to its item by name, and in a table by
 * column name too, so both sides must hold the same converted text. Literals go through SJ before
 * they are stored.
 */
#include "tools/wqdtool/entry_sample.h"

#include <algorithm>
#include <memory>

#include "engine/document/figures/fig_attr.h"
#include "engine/document/figures/fig_command.h"
#include "engine/document/figures/fig_list.h"
#include "engine/document/figures/fig_text.h"
#include "platform/cp932.h"

namespace wqdtool {

namespace {

using qrx::SJ;

// Name and value are converted here but attr is stored as given, so a caller whose attr holds
// Japanese text must pass it through SJ or Choices first.
Tkdat Item(const char* name, const char* value, const std::string& attr, int32_t flags = 0) {
    Tkdat k;
    k.name = SJ(name);
    k.content = SJ(value);
    k.attr = attr;
    k.flags = flags | ITEM_AS_LOADED;
    return k;
}

// A choice list: the entry letter, two option characters, then the
// choices separated by 0x02.
std::string Choices(char letter, std::initializer_list<const char*> values) {
    // The separator goes before each choice but the first, so none trails: 'S' with 晴, 曇, 雨 gives
    // S00晴, 0x02, 曇, 0x02, 雨. Each choice is converted here, so the result can go straight into
    // attr.
    std::string s(1, letter);
    s += "00";
    bool first = true;
    for (const char* v : values) {
        if (!first) s += '\x02';
        s += SJ(v);
        first = false;
    }
    return s;
}

// Expects text already converted, as item names are. The caller takes ownership of the figure.
std::unique_ptr<GTXT_DATA> Label(int l, int t, int r, int b, const std::string& text) {
    auto f = std::make_unique<GTXT_DATA>();
    f->SetFrame({l, t, r, b});
    f->SetText(text);
    if (GTXT_ATR* a = f->TextAttr()) {
        *a = GTXT_ATR(AttrInit::BuiltIn);
        // Size and flags are set after the built-in attributes are assigned, since that assignment
        // replaces the whole structure.
        a->size = 200;
        a->flags = 0x40 | 0x08;
    }
    if (GLIN_ATR* a = f->LineAttr()) a->width = 0;
    if (GFAS_ATR* a = f->FillAttr()) a->kind = FILL_NONE;
    // Bounds are computed last, once frame, text and line width are settled.
    f->CalcBounds();
    return f;
}

// The naming ties the figure to an item; column stays empty for an item that is not a table.
// Unlike a label it gets a line of width 1, so an empty field still shows on the page.
std::unique_ptr<GCMD_DATA> Field(int l, int t, int r, int b, const std::string& name, const std::string& column = "") {
    auto f = std::make_unique<GCMD_DATA>();
    f->SetFrame({l, t, r, b});
    f->SetNaming(GCMD_NAME_ATR{name, column, 0, 0});
    if (GTXT_ATR* a = f->TextAttr()) {
        *a = GTXT_ATR(AttrInit::BuiltIn);
        a->size = 200;
        a->flags = 0x40 | 0x08;
    }
    if (GLIN_ATR* a = f->LineAttr()) a->width = 1;
    if (GFAS_ATR* a = f->FillAttr()) a->kind = FILL_NONE;
    f->CalcBounds();
    return f;
}

}  // namespace

Tkdat EntrySampleGridItem() {
    Tkdat table;
    table.name = SJ("資材明細");
    table.flags = ITEM_TABLE | ITEM_AS_LOADED;
    // The material name looks up its own table; the check column toggles.
    table.attr = std::string("D(") + SJ("品名") + ")" + kEntrySampleTable;
    struct Column {
        const char* name;
        const char* attr;
        int32_t flags;
    } columns[] = {{"品名", "", COL_DBLINK}, {"規格", "", 0}, {"数量", "IN", 0}, {"検査", "RT済,未", COL_HAS_R}};
    // Written row by row for reading, but stored by column: the loop below turns it round, so the
    // first column gets 生コン, 鉄筋, 型枠. Its width, the columns array and the loop's bound of 4 must
    // change together.
    const char* first[][4] = {
        {"生コン", "21-8-20", "12", "済"}, {"鉄筋", "D13", "340", "未"}, {"型枠", "合板", "56", ""}};
    for (int c = 0; c < 4; ++c) {
        Tarry col;
        col.name = SJ(columns[c].name);
        col.attr = SJ(columns[c].attr);
        col.flags = columns[c].flags;
        for (const auto& row : first) col.cells.Add(SJ(row[c]));
        table.table.columns.push_back(std::move(col));
        table.table.order.push_back(uint16_t(c));
        table.table.orderNames.Add(SJ(columns[c].name));
    }
    // The row count is set apart from the cells: three rows carry text, and the count is still 30.
    table.table.rowCount = kEntrySampleGridRows;
    // Called once columns, order and orderNames are complete, as it works from the filled table.
    JoinVisibleColumnNames(table);
    return table;
}

std::vector<Tkdat> EntrySampleItems() {
    std::vector<Tkdat> items;
    Tkdat heading = Item("記入項目の見本", "", "");
    heading.flags |= ITEM_NOT_ENTRY;
    items.push_back(heading);
    // No required item: an untouched sample must upload without a question.
    items.push_back(Item("現場名", "", ""));
    Tkdat amount = Item("契約金額", "", "IN");  // numeric, shown with separators
    amount.numberWidth = 12;
    items.push_back(amount);
    items.push_back(Item("着工日", "", "ID"));     // a date
    items.push_back(Item("作業員数", "", "INH"));  // required numeric: deleted when not
    items.push_back(Item("工種", "", Choices('s', {"土工", "型枠", "鉄筋"}), ITEM_CHOICES));  // a dialog
    items.push_back(Item("天気", "", Choices('S', {"晴", "曇", "雨"}), ITEM_CHOICES));        // in the row
    items.push_back(Item("立会", "無", SJ("RT有,無"), ITEM_HAS_R));                           // a toggle
    items.push_back(Item("進捗", "未", SJ("RC未,済,保留"), ITEM_HAS_R));                      // a cycle
    // A radio pair: the group, the value of an item not chosen, of the chosen one.
    items.push_back(Item("合格", "1", SJ("RR判定,0,1"), ITEM_HAS_R));
    // Both items carry the same attr, which makes them one group. With 0 for not chosen and 1 for
    // chosen, 合格 starts chosen and this one does not, so exactly one of the pair is on.
    items.push_back(Item("不合格", "0", SJ("RR判定,0,1"), ITEM_HAS_R));
    items.push_back(Item("記号", "", "IZ", ITEM_HAS_I));            // full-width
    items.push_back(Item("所見", "", ""));                          // a long text (Ctrl+E)
    items.push_back(Item("発注者", "見本市", "", ITEM_PROTECTED));  // read-only
    // A link to the sample table, opened at once: the item's value is its key.
    items.push_back(Item("資材", "", std::string("D+") + kEntrySampleTable, ITEM_DBLINK));
    // A table of one row, with one empty cell in each column.
    Tkdat element;
    element.name = SJ("寸法");
    element.flags = ITEM_TABLE | ITEM_AS_LOADED;
    const char* columns[] = {"幅", "高さ", "材質"};
    for (const char* c : columns) {
        Tarry col;
        col.name = SJ(c);
        col.cells.Add("");
        // Compares the literal before conversion; col.name already holds the converted bytes and
        // would not match.
        if (std::string(c) == "材質") {
            col.attr = Choices('S', {"木", "鋼", "コンクリート"});
            col.flags = 0x1;
        } else {
            col.attr = "IN";
        }
        element.table.columns.push_back(std::move(col));
        // The size is read before the push, so the entries become 0, 1, 2, the columns' own
        // positions.
        element.table.order.push_back(uint16_t(element.table.order.size()));
        element.table.orderNames.Add(SJ(c));
    }
    element.table.rowCount = 1;
    JoinVisibleColumnNames(element);
    items.push_back(element);
    items.push_back(EntrySampleGridItem());
    return items;
}

void AddEntrySampleInputs(GGG_LIST& list, int top) {
    // Fields run from the labels' right to the page's right margin; the
    // columns of a table share that width.
    constexpr int kFieldsLeft = 3100, kFieldsRight = 10800, kGap = 100, kWidestColumn = 2500;
    // Each item takes 450 twips: a figure 400 high and a gap of 50. The 17 items end at top + 16 *
    // 450 + 400 = top + 7600; nothing here checks that against the page height.
    int y = top;
    for (const Tkdat& k : EntrySampleItems()) {
        if (k.flags & ITEM_NOT_ENTRY) {
            list.Append(Label(1100, y, 10800, y + 400, k.name));
            y += 450;
            continue;
        }
        list.Append(Label(1100, y, 3000, y + 400, k.name));
        if (k.flags & ITEM_TABLE) {
            // At least 1, so that a table showing no columns does not divide by zero below.
            const int count = std::max(1, k.table.DisplayCount());
            // Four columns give 7800 / 4 = 1950, fields 1850 wide, the last ending at 10800. Three
            // would give 2600, so the cap of 2500 applies and the last ends at 10500. A table gets
            // one row of fields whatever its row count.
            const int pitch = std::min(kWidestColumn, (kFieldsRight - kFieldsLeft + kGap) / count);
            int x = kFieldsLeft;
            for (int c = 0; c < k.table.DisplayCount(); ++c, x += pitch)
                list.Append(Field(x, y, x + pitch - kGap, y + 400, k.name, k.table.GetName(c, true)));
        } else {
            list.Append(Field(kFieldsLeft, y, kFieldsRight, y + 400, k.name));
        }
        y += 450;
    }
}

// A heading line, then two materials, each line ended by CR LF. 生コン and 鉄筋 match names in the grid
// sample; 型枠 has no line here.
std::string EntrySampleTableBytes() {
    return SJ("資材,規格,単価") + "\r\n" + SJ("生コン,21-8-20,15000") + "\r\n" + SJ("鉄筋,D13,28000") + "\r\n";
}

}  // namespace wqdtool
