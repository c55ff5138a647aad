/*
 * Builds the sample packages in code, record by record, and puts each at a given path. The public
 * functions at the end go through WritePackage, which sets up shared package state, the session
 * temporary folder and a fixed clock, has Compose or ComposeFillIn write into a work file, and
 * lets that file take the target's place only when the steps succeeded. The composers fill the
 * shared seal lists first, because the seal chunk writers get nothing but the handle. A document
 * record holds its items and two figure layers, form and entry; input figures refer to items by
 * name, so the two must agree.
 */
#include "tools/wqdtool/sample_writer.h"

#include <time.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/common/env/fio.h"
#include "engine/common/env/workdir.h"
#include "engine/common/items/items.h"
#include "engine/common/items/record_io.h"
#include "engine/document/figdoc/appended_files.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/figures/fig_attr.h"
#include "engine/document/figures/fig_command.h"
#include "engine/document/figures/fig_ellipse.h"
#include "engine/document/figures/fig_env.h"
#include "engine/document/figures/fig_frame.h"
#include "engine/document/figures/fig_line.h"
#include "engine/document/figures/fig_text.h"
#include "engine/document/package/attachments.h"
#include "engine/document/package/package.h"
#include "engine/document/package/package_writer.h"
#include "engine/document/package/package_writer_p.h"
#include "engine/document/pictures/fig_picframe.h"
#include "engine/document/seals/seals.h"
#include "platform/clock.h"
#include "platform/cp932.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/winpath.h"
#include "platform/work_files.h"
#include "tools/wqdtool/entry_sample.h"
#include "tools/wqdtool/sample_parts.h"

namespace wqdtool {

namespace {

using namespace package_writer_detail;
using qrx::SJ;

// A 5 x 3 colour picture (rows red, green, blue; last column white), the
// picture of the picture frame in sample 2.
const unsigned char kStripesJpeg[] = {
    0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
    0x00, 0xFF, 0xDB, 0x00, 0x43, 0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0xFF, 0xDB, 0x00, 0x43, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x03, 0x00, 0x05, 0x03, 0x01, 0x11, 0x00,
    0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xFF, 0xC4, 0x00, 0x1F, 0x00, 0x00, 0x01, 0x05, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
    0x0B, 0xFF, 0xC4, 0x00, 0xB5, 0x10, 0x00, 0x02, 0x01, 0x03, 0x03, 0x02, 0x04, 0x03, 0x05, 0x05, 0x04, 0x04, 0x00,
    0x00, 0x01, 0x7D, 0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07,
    0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xA1, 0x08, 0x23, 0x42, 0xB1, 0xC1, 0x15, 0x52, 0xD1, 0xF0, 0x24, 0x33, 0x62,
    0x72, 0x82, 0x09, 0x0A, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x34, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A,
    0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x83, 0x84, 0x85,
    0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6,
    0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7,
    0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7,
    0xE8, 0xE9, 0xEA, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFF, 0xC4, 0x00, 0x1F, 0x01, 0x00,
    0x03, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03,
    0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0xFF, 0xC4, 0x00, 0xB5, 0x11, 0x00, 0x02, 0x01, 0x02, 0x04, 0x04,
    0x03, 0x04, 0x07, 0x05, 0x04, 0x04, 0x00, 0x01, 0x02, 0x77, 0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31,
    0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xA1, 0xB1, 0xC1, 0x09,
    0x23, 0x33, 0x52, 0xF0, 0x15, 0x62, 0x72, 0xD1, 0x0A, 0x16, 0x24, 0x34, 0xE1, 0x25, 0xF1, 0x17, 0x18, 0x19, 0x1A,
    0x26, 0x27, 0x28, 0x29, 0x2A, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A,
    0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75,
    0x76, 0x77, 0x78, 0x79, 0x7A, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96,
    0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7,
    0xB8, 0xB9, 0xBA, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8,
    0xD9, 0xDA, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9,
    0xFA, 0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00, 0xFB, 0x13, 0xFE, 0x0D,
    0x18, 0xF8, 0xD1, 0xF1, 0x03, 0xE2, 0xF7, 0xFC, 0x3C, 0x17, 0xFE, 0x13, 0xAB, 0xBF, 0x0D, 0x5D, 0x7F, 0xC2, 0x3D,
    0xFF, 0x00, 0x0C, 0xA3, 0xFD, 0x97, 0xFF, 0x00, 0x08, 0xEF, 0xC3, 0xDF, 0x87, 0xBE, 0x04, 0xF2, 0xFF, 0x00, 0xB5,
    0xBF, 0xE1, 0xA5, 0x3E, 0xDD, 0xF6, 0xCF, 0xF8, 0x40, 0xFC, 0x2D, 0xE1, 0xAF, 0xED, 0x5D, 0xDF, 0xD9, 0x96, 0x7F,
    0x67, 0xFE, 0xD5, 0xFB, 0x6F, 0xD8, 0x76, 0xCF, 0xF6, 0x1F, 0xB3, 0x7D, 0xB2, 0xF3, 0xCF, 0xFF, 0x00, 0x4F, 0xBF,
    0x69, 0x07, 0xD0, 0x37, 0xE8, 0xAF, 0xF4, 0x24, 0xFF, 0x00, 0x88, 0x35, 0xFF, 0x00, 0x12, 0xCF, 0xE1, 0xC6, 0x6B,
    0xE1, 0xFF, 0x00, 0xFC, 0x44, 0xDF, 0xF8, 0x88, 0x9F, 0xEB, 0xB7, 0xF6, 0x9F, 0x8A, 0x1E, 0x2E, 0x78, 0x91, 0xFD,
    0xAF, 0xFE, 0xA5, 0xFF, 0x00, 0xA8, 0xDF, 0xEA, 0xDF, 0xB0, 0xFF, 0x00, 0x88, 0xA7, 0xC7, 0x7C, 0x6D, 0xFD, 0x8D,
    0xF5, 0x0F, 0xF5, 0xB3, 0x3E, 0xF6, 0x9F, 0xD8, 0x5F, 0xD9, 0x9F, 0xDA, 0x3F, 0x5D, 0xA7, 0xFD, 0xA9, 0xF5, 0xDF,
    0xA8, 0xE5, 0xDF, 0x54, 0xF8, 0xAE, 0x0F, 0xE3, 0x4F, 0x12, 0x78, 0xBF, 0xFB, 0x47, 0xFE, 0x22, 0x1F, 0x8C, 0x7E,
    0x3A, 0xF8, 0xB5, 0xFD, 0x9D, 0xF5, 0x4F, 0xEC, 0x8F, 0xF8, 0x8D, 0x5E, 0x3B, 0x78, 0xC1, 0xE3, 0x5F, 0xFA, 0xBF,
    0xF5, 0xBF, 0xAD, 0x7F, 0x68, 0x7F, 0xAB, 0x5F, 0xF1, 0x15, 0xF8, 0xDB, 0x8C, 0x7F, 0xD5, 0x9F, 0xED, 0x5F, 0xAB,
    0x60, 0xBF, 0xB6, 0x7F, 0xB0, 0x3F, 0xB3, 0xBF, 0xB6, 0x7F, 0xB3, 0x72, 0xAF, 0xED, 0x5F, 0xAE, 0x7F, 0x65, 0x65,
    0xDF, 0x55, 0xFF, 0xD9,
};

// Noon of the sample date in local time, so the date is the same in every
// time zone.
time_t SampleTime() { return LocalTime(2024, 5, 1, 12, 0); }

// Cuts or pads to exactly n bytes, which is what keeps the fixed record layouts in step.
// "SERVER01" in a field of 32 gives 8 bytes of text and 24 zero bytes; a text of n bytes or more
// is cut and gets no closing zero. The length counts bytes, not characters.
std::string Field(std::string_view text, size_t n) {
    std::string f(text.substr(0, n));
    f.resize(n, '\0');
    return f;
}

// Four bytes as RecordWriter lays them out, for joining with Field results into a payload string.
std::string U32(uint32_t v) {
    std::string s;
    RecordWriter w(s);
    w.U32(v);
    return s;
}

// ---- items

Tkdat TextItem(const char* name, const char* value) {
    Tkdat k;
    k.name = SJ(name);
    k.content = SJ(value);
    // Callers that need another flag add it with |=, so this one stays set beside theirs.
    k.flags = ITEM_AS_LOADED;
    return k;
}

// The row count comes from the outer vector, so blank rows count too: three rows of empty strings
// still make a table with rowCount 3. A row is expected to give its values in the order of the
// columns.
Tkdat TableItem(const char* name, const std::vector<const char*>& columns,
                const std::vector<std::vector<const char*>>& rows) {
    Tkdat k;
    k.name = SJ(name);
    k.flags = ITEM_TABLE | ITEM_AS_LOADED;
    // Set before AddTableColumns, which gets the same item and so finds the row count in place.
    k.table.rowCount = int32_t(rows.size());
    AddTableColumns(k, columns, rows);
    return k;
}

// ---- figures

std::unique_ptr<GRCT_DATA> Rect(int l, int t, int r, int b, int width, int fillKind = FILL_NONE,
                                qrx::ColorRef fill = 0xFFFFFF) {
    auto f = std::make_unique<GRCT_DATA>();
    f->SetFrame({l, t, r, b});
    // The attribute getters return pointers that may be null; the figure then keeps its own
    // defaults. The other figure helpers test them the same way.
    if (GLIN_ATR* a = f->LineAttr()) a->width = width;
    if (GFAS_ATR* a = f->FillAttr()) {
        a->kind = fillKind;
        a->color = fill;
    }
    // Bounds come last in every helper here, once the frame and the attributes they could depend
    // on are in place. A figure changed after this needs its bounds computed again.
    f->CalcBounds();
    return f;
}

// The style is more than a line pattern: its second byte carries the arrow kind, as the notes
// arrow in FillForm does with ARROW_FILLED_FIRST << 8. A plain number such as 1 leaves that byte
// zero, so no arrow is set.
std::unique_ptr<GLIN_DATA> Line(int x1, int y1, int x2, int y2, int width, int style = 0) {
    auto f = std::make_unique<GLIN_DATA>();
    f->SetEnds({x1, y1}, {x2, y2});
    if (GLIN_ATR* a = f->LineAttr()) {
        a->width = width;
        a->style = style;
    }
    f->CalcBounds();
    return f;
}

// Takes the centre and the two radii, not a frame. Colours hold red in the lowest byte, so
// 0x0000FF is red.
std::unique_ptr<GCIR_DATA> Ellipse(int cx, int cy, int rx, int ry, int width, qrx::ColorRef colour = 0) {
    auto f = std::make_unique<GCIR_DATA>();
    f->SetShape({cx, cy}, rx, ry);
    if (GLIN_ATR* a = f->LineAttr()) {
        a->width = width;
        a->color = colour;
    }
    if (GFAS_ATR* a = f->FillAttr()) a->kind = FILL_NONE;
    f->CalcBounds();
    return f;
}

std::unique_ptr<GTXT_DATA> Text(int l, int t, int r, int b, const char* text, const GTXT_ATR& attr,
                                qrx::ColorRef colour = 0) {
    auto f = std::make_unique<GTXT_DATA>();
    f->SetFrame({l, t, r, b});
    f->SetText(SJ(text));
    if (GTXT_ATR* a = f->TextAttr()) {
        *a = attr;
        // Must follow the copy of the whole attribute, which would overwrite it. A colour set in
        // attr is therefore replaced, by 0 when the caller gives none.
        a->color = colour;
    }
    // Zero line width and no fill leave just the text visible; boxes and rules around it are
    // separate figures drawn by the forms.
    if (GLIN_ATR* a = f->LineAttr()) a->width = 0;
    if (GFAS_ATR* a = f->FillAttr()) a->kind = FILL_NONE;
    f->CalcBounds();
    return f;
}

// An input item: a command figure showing an item (or a table cell: the
// column as parameter, the row as number).
std::unique_ptr<GCMD_DATA> Input(int l, int t, int r, int b, const char* name, const char* column = "", int row = 0,
                                 int textFlags = 0x40 | 0x08) {
    auto f = std::make_unique<GCMD_DATA>();
    f->SetFrame({l, t, r, b});
    // The name ties the figure to a document item of the same name, and the row counts from 0. For
    // a plain item the column stays empty and the row 0.
    f->SetNaming(GCMD_NAME_ATR{SJ(name), SJ(column), row, 0});
    if (GTXT_ATR* a = f->TextAttr()) *a = TextAttr(220, textFlags);
    if (GLIN_ATR* a = f->LineAttr()) a->width = 0;
    if (GFAS_ATR* a = f->FillAttr()) a->kind = FILL_NONE;
    f->CalcBounds();
    return f;
}

// ---- the documents

struct DocumentSpec {
    // Goes into a field of 32 bytes in the document record, where a longer name is cut.
    const char* name;
    // Goes into a field of 60 bytes in the document record and is also the page title of both
    // layers.
    const char* title;
    // Drawn at the top of the form only; it is not stored in the record head.
    const char* heading;
    std::vector<Tkdat> items;
    // Besides adding the frame, this narrows the notes box to make room for it on the right.
    bool pictureFrame = false;
    bool macroButton = false;
    // The roads of the sealed variant: a macro button each, and the items
    // they work on (see WriteRoadsSample).
    bool roads = false;
};

// A4 portrait, twips.
constexpr int kLeft = 1000, kRight = 10900, kTop = 900;
// The right margin the roads variant's buttons and items take.
constexpr int kRoadsStripLeft = 10950, kRoadsStripRight = 11850;

// Lays the form out from the top down, with later parts placed from the y where the earlier ones
// ended. The owner is needed for the picture frame alone, whose constructor takes the document it
// belongs to.
void FillForm(GGG_LIST& list, GFILE_DATA* owner, const DocumentSpec& d) {
    list.Append(Text(kLeft, kTop, kRight, kTop + 700, d.heading, TextAttr(400, 0x40 | TXT_BOLD | 0x08 | 0x01)));
    list.Append(Rect(kLeft, kTop + 900, kRight, 15800, 30));
    // Header block: labels and fields.
    const char* labels[] = {"工事名", "日付", "担当者", "金額"};
    // Rows are 600 apart with the rule at y + 560. Four rows start at 1900, 2500, 3100 and 3700,
    // so y ends at 4300 and the last rule lies at 4260. That is why the vertical lines below stop
    // at y - 40.
    int y = kTop + 1000;
    for (const char* label : labels) {
        list.Append(Text(kLeft + 150, y, kLeft + 1900, y + 500, label, TextAttr(220, 0x40 | 0x08)));
        // The label text doubles as the item name, so changing a label here without changing
        // SampleItems would cut the input off from its value.
        list.Append(Input(kLeft + 2000, y, 7600, y + 500, label));
        list.Append(Line(kLeft, y + 560, 7800, y + 560, 1));
        y += 600;
    }
    list.Append(Line(kLeft + 1950, kTop + 900, kLeft + 1950, y - 40, 1));
    list.Append(Line(7800, kTop + 900, 7800, y - 40, 15));
    // Seal box: a circle for the approver and a vertical caption.
    list.Append(Rect(8000, kTop + 1000, 10700, y - 100, 15));
    list.Append(Text(8050, kTop + 1050, 8450, y - 150, "確認欄", TextAttr(220, 0x40 | TXT_VERTICAL | 0x08 | 0x01)));
    // The centre works out as x 9500, y (1900 + 4300 - 100) / 2 = 3050. SampleSeals puts its first
    // seal at the same point with fixed numbers, so adding or removing a header row means changing
    // that seal as well.
    list.Append(Ellipse(9500, (kTop + 1000 + y - 100) / 2, 700, 700, 1, 0x0000FF));
    // Details table.
    const int tableTop = y + 300;
    const int cols[] = {kLeft, 6400, 8200, kRight};
    const char* heads[] = {"品名", "数量", "単価"};
    list.Append(Rect(kLeft, tableTop, kRight, tableTop + 500, 15, FILL_SOLID, 0xEEEEEE));
    for (int c = 0; c < 3; ++c)
        list.Append(Text(cols[c], tableTop, cols[c + 1], tableTop + 500, heads[c], TextAttr(220, 0x40 | 0x08 | 0x01)));
    // Four rows are drawn, while SampleItems gives the table three. With tableTop 4600 the rows
    // start at 5100 and the last ends at 7100, which is the tableTop + 2500 the column lines run
    // down to.
    for (int r = 0; r < 4; ++r) {
        const int top = tableTop + 500 + r * 500;
        // The last rule takes style 0 and the ones between rows style 1, so the table's lower edge
        // differs from its inner lines.
        list.Append(Line(kLeft, top + 500, kRight, top + 500, 1, r == 3 ? 0 : 1));
        // Cells are inset by 80 on both sides to stay clear of the column lines: the second
        // column, 6400 to 8200, gets an input from 6480 to 8120. The second and third columns
        // carry the additional text flag 2.
        for (int c = 0; c < 3; ++c)
            list.Append(Input(cols[c] + 80, top, cols[c + 1] - 80, top + 500, "明細", heads[c], r,
                              0x40 | 0x08 | (c == 0 ? 0 : 2)));
    }
    for (int c = 1; c < 3; ++c) list.Append(Line(cols[c], tableTop, cols[c], tableTop + 2500, 1));
    // Notes, with an arrow pointing at them.
    const int notesTop = tableTop + 2900;
    list.Append(Text(kLeft + 150, notesTop, kLeft + 1900, notesTop + 500, "備考", TextAttr(220, 0x40 | 0x08)));
    // With a picture frame the box ends at 6200, which leaves a gap of 200 before the frame starts
    // at 6400. The input inside it has to shrink by the same choice.
    list.Append(Rect(kLeft, notesTop + 550, d.pictureFrame ? 6200 : kRight, notesTop + 2550, 15));
    list.Append(
        Input(kLeft + 100, notesTop + 600, d.pictureFrame ? 6100 : kRight - 100, notesTop + 2500, "備考", "", 0, 0x40));
    list.Append(Line(kLeft + 2100, notesTop + 250, kLeft + 2900, notesTop + 250, 15, ARROW_FILLED_FIRST << 8));
    if (d.macroButton) {
        // A macro button beside the notes heading: a click shows a message.
        auto button = std::make_unique<GMCR_DATA>(qrx::Point{7800, notesTop});
        // With notesTop at 7500 the button ends at 7950, 100 above the notes box, so the two do
        // not overlap.
        button->SetFrame({7800, notesTop, kRight, notesTop + 450});
        button->SetCaption(SJ("マクロ実行"));
        button->SetMacroText(SJ("// 見本のマクロボタン\nMSG マクロボタンが押されました。"));
        button->CalcBounds();
        // The list takes ownership, so the button must be complete by now; the local pointer is
        // empty afterwards.
        list.Append(std::move(button));
    }
    if (d.roads) {
        // Beside the frame, in the page's right margin: a button per road a
        // macro takes into the values, and the two items they aim at.
        const std::string buttons[][2] = {{SJ("計算"), std::string("CALC ") + kRoadsCalcProgram},
                                          {SJ("資材"), SJ("DBSEL 資材")},
                                          {SJ("天気"), SJ("TXSEL 天気")}};
        // Five figures share this strip at steps of 700: the buttons at 1900, 2600 and 3300, then
        // the two inputs at 4000 and 4700. The right edge, 11850, is still inside the A4 width of
        // about 11906 twips.
        int top = kTop + 1000;
        for (const auto& b : buttons) {
            auto button = std::make_unique<GMCR_DATA>(qrx::Point{kRoadsStripLeft, top});
            button->SetFrame({kRoadsStripLeft, top, kRoadsStripRight, top + 600});
            button->SetCaption(b[0]);
            button->SetMacroText(b[1]);
            button->CalcBounds();
            list.Append(std::move(button));
            top += 700;
        }
        // These names must match the two items Compose adds for the roads variant.
        for (const char* item : {"資材", "天気"}) {
            list.Append(Input(kRoadsStripLeft, top, kRoadsStripRight, top + 600, item));
            top += 700;
        }
    }
    if (d.pictureFrame) {
        auto frame = std::make_unique<GGCX_DATA>(owner);
        frame->SetFrame({6400, notesTop + 550, kRight, notesTop + 2550});
        frame->SetNaming(GCMD_NAME_ATR{SJ("写真"), "", 0, 0});
        // Stretched into the frame; in the roads variant a place for a
        // picture pasted or dropped on its middle.
        frame->Placement().flags = 1 | (d.roads ? GCX_PLACEHOLDER : 0);
        // Needs the frame and the placement flags set above, because the stretch flag decides how
        // the picture fills the frame.
        frame->CalcPictureRect();
        list.Append(std::move(frame));
    }
}

// The positions are fixed against FillForm's third header row, 3100 to 3600. The ring spans x 2800
// to 4600 and y 3020 to 3680, around the start of that row's value, and the remark begins at 4750,
// just right of it. Moving the header rows would leave both marking the wrong place.
void FillEntry(GGG_LIST& list) {
    // What the user drew on top of the form: a ring and a remark in red.
    list.Append(Ellipse(3700, 3350, 900, 330, 15, 0x0000FF));
    list.Append(Text(4750, 3100, 6000, 3600, "要確認", TextAttr(200, 0x40 | 0x08), 0x0000FF));
}

// The figure document at the handle: one page with the figures.
bool SaveLayer(int h, int mode, const DocumentSpec& d) {
    // A fresh document object is made for each layer; the mode decides both how it is saved and
    // which figures go into it.
    GFILE_DATA doc(0, "SAMPLE.KFM", "", -1, mode);
    GGG_LIST* list = doc.List1();
    if (!list) return false;
    if (mode == GFILE_DATA::MODE_EMBEDDED_ENTRY)
        FillEntry(*list);
    else
        FillForm(*list, &doc, d);
    doc.SetPageTitle(SJ(d.title));
    // The figures were appended straight to the list, so the document is told of the change here
    // before it is saved.
    doc.SetChanged(true);
    return doc.Save(h, false) == 0;
}

// Unlike WriteRecord, this cannot name the length up front, because items and layers write
// themselves to the handle. BeginRecord therefore gives a position that EndRecord takes back at
// the end. A failure in between returns with the record still open, which is acceptable because
// WritePackage then deletes the work file.
bool WriteDocument(int h, const DocumentSpec& d) {
    const int64_t at = BeginRecord(h, WQDID_DOC, 0);
    if (at < 0) return false;
    // The head comes to 100 bytes: 32 for the name, 60 for the title, 4 for the number, then two
    // values of 2 bytes. The order and widths are part of the format, and WriteFillInDocument
    // builds the same head.
    std::string head = Field(SJ(d.name), 32) + Field(SJ(d.title), 60) + U32(0);
    {
        RecordWriter w(head);
        w.I16(0);  // note flag
        // Must equal the number of items written below, and has to fit in 16 signed bits, at most
        // 32767.
        w.I16(int16_t(d.items.size()));
    }
    if (!PutBytes(h, head.data(), head.size())) return false;
    for (const Tkdat& k : d.items) k.WriteTo(h, RECORD_CONTENTS);
    // The item writes above give no result that is looked at here; a failure shows in the global
    // FioError, which WritePackage clears before composing starts.
    if (FioError) return false;
    // The form layer goes first and the entry layer second. Both are written even when one holds
    // few or no figures.
    if (!SaveLayer(h, GFILE_DATA::MODE_EMBEDDED_FORM, d)) return false;
    if (!SaveLayer(h, GFILE_DATA::MODE_EMBEDDED_ENTRY, d)) return false;
    if (WriteAppendedFileTableEnd(h) != 0) return false;
    return EndRecord(h, at);
}

// For payloads already complete in memory: the head carries the exact byte count, so zero bytes
// inside the payload do no harm.
bool WriteRecord(int h, uint16_t id, uint16_t attr, const std::string& payload) {
    return PutRecordHead(h, id, attr, uint32_t(payload.size())) && PutBytes(h, payload.data(), payload.size());
}

// The closing zero byte is part of the string, so WriteRecord counts it in the record length.
std::string TextPayload(const std::string& text) { return text + std::string(1, '\0'); }

// The names and the table's column names are the ones FillForm gives its inputs. Only the person
// and the amount vary between the sample documents.
std::vector<Tkdat> SampleItems(const char* person, const char* amount) {
    std::vector<Tkdat> items;
    items.push_back(TextItem("工事名", "見本工事"));
    items.push_back(TextItem("日付", "2024/05/01"));
    items.push_back(TextItem("担当者", person));
    items.push_back(TextItem("金額", amount));
    items.push_back(TableItem("明細", {"品名", "数量", "単価"},
                              {{"型枠", "12", "4500"}, {"鉄筋", "3", "28000"}, {"生コン", "8", "15000"}}));
    items.push_back(TextItem("備考", "午前中に搬入\x1f午後は検査"));
    return items;
}

// Starts from an empty shared list, so seals from an earlier run do not remain. It adds two
// entries; Compose relies on that when it changes the first or drops the second, and so has to do
// this after the call.
void SampleSeals() {
    XHanAry& seals = GetDocumentSealList();
    seals = XHanAry();
    XHan a;
    a.UID = "U001";
    a.PIX = SJ("山田");
    a.TYPE = SEAL_WITH_DATE;
    a.NAME = SJ("山田太郎");
    a.CMNT1 = SJ("工事課");
    a.PAGE = 0;
    // This and the next line are the centre of the circle FillForm draws in the seal box.
    a.CPOSX = 9500;
    a.CPOSY = 3050;
    a.PTIME = "2024/05/01 12:00:00";
    a.HKIND = SEAL_APPROVAL;
    a.ComputeRect();
    seals.entries.push_back(a);
    // A copy keeps the comment and the page of the first seal. The rectangle is copied too, so it
    // must be computed again once type and position have changed.
    XHan b = a;
    b.UID = "U002";
    b.PIX = SJ("佐藤");
    b.NAME = SJ("佐藤花子");
    b.TYPE = SEAL_SQUARE | SEAL_SIZE_SMALL;
    b.CPOSX = 10250;
    b.CPOSY = 3900;
    b.PTIME = "";
    b.HKIND = SEAL_CONFIRMATION;
    b.ComputeRect();
    seals.entries.push_back(b);
}

// The payload is 296 bytes: 32 for the name, 8 for the time stamp and 256 for the text. The name
// is stored without conversion, so callers pass plain ASCII.
std::string SendPayload(const char* name, const char* text) {
    std::string stamp;
    {
        RecordWriter w(stamp);
        w.U16(2024);
    }
    // The braces build the string from a list of single characters, so the zeros are kept. A
    // quoted literal would end at the first zero and shorten the stamp.
    stamp += std::string{4, 30, 10, 0, 0, 0};  // 2024/04/30 10:00:00
    return Field(name, 32) + stamp + Field(SJ(text), 256);
}

std::string SitePayload(const char* site) { return Field("", 32) + Field(SJ(site), 256) + U32(0); }

// Pairs take the form key, 0x02, value, with 0x01 between pairs. The separator goes in front of
// every pair but the first, so none is left at the end, where only the closing zero byte follows.
std::string MailPayload() {
    std::string m;
    auto add = [&](const char* key, const std::string& value) {
        if (!m.empty()) m += '\x01';
        m += key;
        m += '\x02';
        m += value;
    };
    add("GNBNAME", SJ("C:\\JOV\\GENBA01"));
    add("DOCNAME", SJ("見本書類セット"));
    add("DOCDATE", "2024/05/01");
    add("SENDER", "sender@example.jp");
    return TextPayload(m);
}

// An attached file as the reader leaves it: an extracted copy in the
// temporary folder.
bool AttachSampleFile(KDoc& doc, const char* name, const char* title, const std::string& body,
                      const std::string& settings) {
    doc.attribute = 1;
    doc.name = SJ(name);
    doc.title = SJ(title);
    doc.settings = settings;
    // Creates the file and fills in tempName, by which WriteDocRecord's caller later finds the
    // copy to delete. Name, title and settings are already set on the record at this point.
    int h = CreateAttachmentCopy(doc.name, doc.tempName);
    if (h < 0) return false;
    bool ok = FioWrite(h, body.data(), body.size()) == long(body.size());
    // The close stands first in the condition so that the handle is closed even after a short
    // write. A failed close also counts as failure, since data may be lost there.
    return FioCloseTracked(h) == 0 && ok;
}

// Puts a file into the session folder, which WritePackage must have created beforehand; an empty
// folder name means there is none. Compose does this before wqd_WrtSdir writes the stored files.
bool StoreWorkingFile(const char* name, const std::string& bytes) {
    std::string folder = GetSessionTempFolder();
    if (folder.empty()) return false;
    // The working folder is new: so is the file, and never a link.
    int h = qrx::FileOpen(folder + "\\" + name,
                          qrx::kOpenWrite | qrx::kOpenCreate | qrx::kOpenCreateNew | qrx::kOpenNoLink);
    if (h < 0) return false;
    bool ok = qrx::FileWrite(h, bytes.data(), bytes.size()) == long(bytes.size());
    // Closes in either case, then reports success only if both the write and the close worked.
    return qrx::FileClose(h) == 0 && ok;
}

// The first sample as it is, or its roads variant: with the approval seal,
// or with that seal a confirmation seal, which locks nothing.
enum class Roads { None, Approved, Confirmed };

bool Compose(int n, int h, std::string& error, Roads roads = Roads::None) {
    // Records which part failed and gives false, so a step can return it directly. WritePackage
    // may turn the bare name into a sentence: "header" becomes "cannot write the header" followed
    // by the cause.
    auto fail = [&](const char* what) {
        error = what;
        return false;
    };
    std::vector<DocumentSpec> docs;
    // Any number other than 1 takes the second branch; sample 3 does not come here, as
    // WritePackage sends it to ComposeFillIn. A further sample would need a branch of its own.
    if (n == 1) {
        docs.push_back({"sample1", "見本書類（工事日報）", "工 事 日 報", SampleItems("山田太郎", "186000"),
                        roads != Roads::None});
        if (roads != Roads::None) {
            // The reference stays valid because nothing more is added to docs in this branch.
            DocumentSpec& d = docs.back();
            d.roads = true;
            Tkdat material = TextItem("資材", "");
            material.attr = std::string("D+") + kEntrySampleTable;
            // Added to the flags TextItem set, not put in their place; the choice item below does
            // the same.
            material.flags |= ITEM_DBLINK;
            d.items.push_back(std::move(material));
            Tkdat weather = TextItem("天気", "");
            // The choices are separated by 0x02 after a three-character prefix.
            weather.attr = "s00" + SJ("晴") + "\x02" + SJ("曇") + "\x02" + SJ("雨");
            weather.flags |= ITEM_CHOICES;
            d.items.push_back(std::move(weather));
            // This item's value is the same CALC command as the macro text of the first roads
            // button, so the program runs from either.
            d.items.push_back(TextItem("EVT_ONUP", (std::string("CALC ") + kRoadsCalcProgram).c_str()));
        }
    } else {
        docs.push_back({"docA", "書類Ａ（写真付き）", "写 真 報 告", SampleItems("佐藤花子", "98000"), true, true});
        docs.push_back({"docB", "書類Ｂ", "作 業 記 録", SampleItems("鈴木一郎", "0"), false});
    }

    PackageState& p = Package();
    // The first document is the current one; for sample 2 that is docA.
    p.CurrentDocName = SJ(docs[0].name);
    p.CurrentDocTitle = SJ(docs[0].title);
    SampleSeals();
    // SampleSeals made the first seal an approval. This line and the next adjust the fresh list,
    // and both must come before the seal chunks are written.
    if (roads == Roads::Confirmed) GetDocumentSealList().entries[0].HKIND = SEAL_CONFIRMATION;
    if (n == 2) GetDocumentSealList().entries.resize(1);
    GetEditingSealList() = XHanAry();

    RecordWriter head(h);
    head.U16(kPackageMagic);
    head.U16(kPackageVersion);
    // The writer holds its values until flushed. Without this, the records below, which write to
    // the same handle directly, could land ahead of the magic and version.
    if (!head.Flush()) return fail("header");
    if (!WriteStampTextChunk(h) || !WriteStampListChunk(h)) return fail("seal lists");
    if (!WriteRecord(h, WQDID_SND, 0, SendPayload("SERVER01", "見本の送付"))) return fail("send record");
    if (!WriteRecord(h, WQDID_SITE, 0, SitePayload("見本工事"))) return fail("site record");
    // The mail header belongs to sample 2 alone and sits between the site record and the header
    // text.
    if (n == 2 && !WriteRecord(h, WQDID_MAIL, 0, MailPayload())) return fail("mail header");
    const std::string header = n == 1 ? "WQDUTYPE=KOUJI\nWQDOPTION=/E /SR /SZ1\n*LMTTIME=2099/12/31 23:59:59\n"
                                      : "WQDUTYPE=SHASHIN\nWQDOPTION=/E\n*LMTTIME=2099/12/31 23:59:59\n";
    // The record attribute 1 marks the package editable; ComposeFillIn adds 4 for a confirmation
    // request.
    if (!WriteRecord(h, WQDID_SVRINF, 1, TextPayload(header))) return fail("header text");
    for (const DocumentSpec& d : docs)
        if (!WriteDocument(h, d)) return fail("document");
    // An entry is item, 0x02, attribute, 0x02, value, 0x02; a table cell names itself as table,
    // column and row joined by 0x01. The literals are split on purpose: a \x escape takes every
    // hex digit that follows, so "\x02DESLOCK" in one piece would read \x02DE as a single
    // character.
    const std::string attrs = SJ("金額") +
                              "\x02"
                              "DESLOCK\x02"
                              "1\x02" +
                              SJ("担当者") +
                              "\x02"
                              "FCOL\x02"
                              "FFFFCC\x02" +
                              SJ("明細") + "\x01" + SJ("数量") +
                              "\x01"
                              "1\x02"
                              "TCOL\x02"
                              "FF0000\x02";
    if (!WriteRecord(h, WQDID_ADATR, 1, TextPayload(attrs))) return fail("attribute list");
    // Item and value, each closed by 0x01. The text differs from the one SampleItems stores in the
    // document, so the two sources can be told apart.
    const std::string values = SJ("備考") + "\x01" + SJ("午前中に搬入\x1f午後は検査（済）") + "\x01";
    if (!WriteRecord(h, WQDID_ADTXT, 0, TextPayload(values))) return fail("text values");
    if (n == 2) {
        if (!WriteRecord(h, WQDID_ITEMMAP, 0, TextPayload(SJ("工事名=KOJI\n担当者=TANTO\n")))) return fail("item map");
        std::string pic = U32(0) + U32(0) + U32(0);  // JPEG, key 0, frame 0
        // Appended with its length because the picture contains zero bytes, at which a plain
        // string append would stop.
        pic.append(reinterpret_cast<const char*>(kStripesJpeg), sizeof kStripesJpeg);
        if (!WriteRecord(h, WQDID_ADJPG, 0, pic)) return fail("picture record");
    }
    if (n == 1) {
        KDoc memo;
        if (!AttachSampleFile(memo, "memo.txt", "作業メモ", SJ("これは添付ファイルの見本です。\r\n"),
                              "APPVER=1.0\nDOCTITLE=" + SJ("作業メモ") + "\n"))
            return fail("attached file copy");
        // The result is kept first so that the temporary copy is deleted whether or not the record
        // was written.
        bool written = WriteDocRecord(memo, h) == 0;
        DeleteAttachmentCopy(TempPathOf(memo.tempName));
        if (!written) return fail("attached file record");
        if (!StoreWorkingFile("NOTE.TXT", SJ("作業フォルダーに残すメモ\r\n"))) return fail("working file");
    }
    // Comes last, after the working file was stored. It reports success as true, whereas
    // WriteDocRecord reports it as 0.
    if (!wqd_WrtSdir(h)) return fail("stored files");
    return true;
}

// ---- sample 3: a document meant for filling in
//
// No seal (an approval seal locks every item), no re-edit option: a
// newcomer types into it at once. Three pages; the site name is shown on
// the first two (two input items of one entry item), and every kind of
// entry the page offers has an item: text, number, date, choice list,
// toggle, radio group, long text and a table; the third holds the item
// entry screen's sample items. A file is attached.

// An input item with its place in the Tab (horizontal) and arrow
// (vertical) order.
std::unique_ptr<GCMD_DATA> OrderedInput(int l, int t, int r, int b, const char* name, int order,
                                        const char* column = "", int row = 0, int textFlags = 0x40 | 0x08) {
    auto f = Input(l, t, r, b, name, column, row, textFlags);
    // One number serves both orders, so Tab and the arrow keys visit the items in the same
    // sequence.
    f->SetEntryOrder(order);
    f->SetColumnOrder(order);
    return f;
}

// The leading letters of attr choose the kind of entry; the remarks in FillInItems name the kind
// beside each one.
Tkdat AttrItem(const char* name, const char* attr, const char* value = "") {
    Tkdat k = TextItem(name, value);
    k.attr = SJ(attr);
    return k;
}

// The names are repeated in the page functions, which place an input for each. A renamed item has
// to be changed in both places.
std::vector<Tkdat> FillInItems() {
    std::vector<Tkdat> items;
    items.push_back(TextItem("工事名", ""));
    items.push_back(AttrItem("日付", "ID"));                 // date: button 35 or typed
    items.push_back(AttrItem("人数", "IHN"));                // number, half-width
    items.push_back(AttrItem("天候", "RC晴れ,曇り,雨,雪"));  // combo list
    items.push_back(AttrItem("安全確認", "RT未,済", "未"));  // toggle
    // Both boxes name the same group and the same off and on values, 0 and 1. The first starts at
    // "1" and the second at "0", so exactly one is on.
    items.push_back(AttrItem("区分1", "RR区分,0,1", "1"));   // radio group
    items.push_back(AttrItem("区分2", "RR区分,0,1", "0"));
    Tkdat person = AttrItem("担当者", "S01山田太郎\x02佐藤花子\x02鈴木一郎");  // choices in the text bar's S box
    // This list is marked by the flag as well as by attr, unlike the combo list above, whose attr
    // alone carries it.
    person.flags |= ITEM_CHOICES;
    items.push_back(std::move(person));
    // Three blank rows, matching the three rows of inputs on the first page.
    items.push_back(TableItem("明細", {"品名", "数量", "単価"}, {{"", "", ""}, {"", "", ""}, {"", "", ""}}));
    items.push_back(TextItem("作業内容", ""));  // long text: double click
    // Every kind the item entry screen treats differently, on a page of its own.
    for (Tkdat& k : EntrySampleItems()) items.push_back(std::move(k));
    return items;
}

// A label and its input item on one row of the header block.
int LabelledRow(GGG_LIST& list, int y, const char* label, const char* item, int order) {
    list.Append(Text(kLeft + 150, y, kLeft + 1900, y + 500, label, TextAttr(220, 0x40 | 0x08)));
    list.Append(OrderedInput(kLeft + 2000, y, kRight - 150, y + 500, item, order));
    list.Append(Line(kLeft, y + 560, kRight, y + 560, 1));
    // Gives the top of the next row, leaving 40 under the rule, so calls can be chained through y.
    return y + 600;
}

void FillInFirstPage(GGG_LIST& list) {
    list.Append(Text(kLeft, kTop, kRight, kTop + 700, "作 業 日 報", TextAttr(400, 0x40 | TXT_BOLD | 0x08 | 0x01)));
    list.Append(Rect(kLeft, kTop + 900, kRight, 15800, 30));
    int y = kTop + 1000;
    // Counts up in reading order: 0 to 5 for the header rows, 6 and 7 for the radio boxes, 8 to 16
    // for the nine table cells. The second page starts at 100, well clear of these.
    int order = 0;
    y = LabelledRow(list, y, "工事名", "工事名", order++);
    y = LabelledRow(list, y, "日付", "日付", order++);
    y = LabelledRow(list, y, "人数", "人数", order++);
    y = LabelledRow(list, y, "天候", "天候", order++);
    y = LabelledRow(list, y, "担当者", "担当者", order++);
    y = LabelledRow(list, y, "安全確認", "安全確認", order++);
    // The radio group: two boxes, one of them on.
    list.Append(Text(kLeft + 150, y, kLeft + 1900, y + 500, "区分", TextAttr(220, 0x40 | 0x08)));
    list.Append(Text(kLeft + 2000, y, kLeft + 3000, y + 500, "社内", TextAttr(220, 0x40 | 0x08)));
    list.Append(OrderedInput(kLeft + 3000, y, kLeft + 3600, y + 500, "区分1", order++));
    list.Append(Text(kLeft + 3900, y, kLeft + 4900, y + 500, "協力会社", TextAttr(220, 0x40 | 0x08)));
    list.Append(OrderedInput(kLeft + 4900, y, kLeft + 5500, y + 500, "区分2", order++));
    list.Append(Line(kLeft, y + 560, kRight, y + 560, 1));
    y += 600;
    list.Append(Line(kLeft + 1950, kTop + 900, kLeft + 1950, y - 40, 1));
    // The table.
    const int tableTop = y + 300;
    const int cols[] = {kLeft, 6400, 8200, kRight};
    const char* heads[] = {"品名", "数量", "単価"};
    list.Append(Rect(kLeft, tableTop, kRight, tableTop + 500, 15, FILL_SOLID, 0xEEEEEE));
    for (int c = 0; c < 3; ++c)
        list.Append(Text(cols[c], tableTop, cols[c + 1], tableTop + 500, heads[c], TextAttr(220, 0x40 | 0x08 | 0x01)));
    for (int r = 0; r < 3; ++r) {
        const int top = tableTop + 500 + r * 500;
        list.Append(Line(kLeft, top + 500, kRight, top + 500, 1));
        // The order number rises along the columns before the next row, so Tab crosses a row and
        // then goes down.
        for (int c = 0; c < 3; ++c)
            list.Append(OrderedInput(cols[c] + 80, top, cols[c + 1] - 80, top + 500, "明細", order++, heads[c], r,
                                     0x40 | 0x08 | (c == 0 ? 0 : 2)));
    }
    for (int c = 1; c < 3; ++c) list.Append(Line(cols[c], tableTop, cols[c], tableTop + 2000, 1));
    list.Append(Text(kLeft, tableTop + 2200, kRight, tableTop + 2700, "作業内容は 2 ページ目に記入します。",
                     TextAttr(200, 0x40 | 0x08)));
}

void FillInSecondPage(GGG_LIST& list) {
    list.Append(Text(kLeft, kTop, kRight, kTop + 700, "作 業 内 容", TextAttr(400, 0x40 | TXT_BOLD | 0x08 | 0x01)));
    list.Append(Rect(kLeft, kTop + 900, kRight, 15800, 30));
    // The site name again: the same entry item as on the first page.
    int y = LabelledRow(list, kTop + 1000, "工事名", "工事名", 100);
    list.Append(
        Text(kLeft + 150, y, kLeft + 4000, y + 500, "作業内容 (ダブルクリックで長文入力)", TextAttr(220, 0x40 | 0x08)));
    list.Append(Rect(kLeft + 100, y + 550, kRight - 100, y + 6550, 15));
    list.Append(OrderedInput(kLeft + 200, y + 600, kRight - 200, y + 6500, "作業内容", 101, "", 0, 0x40));
}

// Only the form layer gets figures and further pages. The entry layer is saved without figures,
// since nothing has been drawn on this document yet.
bool SaveFillInLayer(int h, int mode) {
    GFILE_DATA doc(0, "SAMPLE.KFM", "", -1, mode);
    if (!doc.List1()) return false;
    if (mode == GFILE_DATA::MODE_EMBEDDED_FORM) {
        FillInFirstPage(*doc.List1());
        doc.SetChanged(true);
        // Pages count from 0, so after one is appended, page 1 is the second. The figures already
        // added are marked as changed before the page is left.
        doc.AppendPages(1);
        doc.GotoPage(1);
        // List1 is asked for again after every page change, because it gives the list of the
        // current page and may be null.
        if (!doc.List1()) return false;
        FillInSecondPage(*doc.List1());
        doc.SetChanged(true);
        doc.AppendPages(1);
        doc.GotoPage(2);
        if (!doc.List1()) return false;
        doc.List1()->Append(
            Text(kLeft, kTop, kRight, kTop + 700, "記 入 項 目", TextAttr(400, 0x40 | TXT_BOLD | 0x08 | 0x01)));
        AddEntrySampleInputs(*doc.List1(), kTop + 1000);
        doc.SetChanged(true);
        // Back to the first page, so the title and the save below start from there.
        doc.GotoPage(0);
    }
    doc.SetPageTitle(SJ("見本書類（記入用）"));
    doc.SetChanged(true);
    return doc.Save(h, false) == 0;
}

// Same record layout and order as WriteDocument, with the items and pages of sample 3.
bool WriteFillInDocument(int h) {
    const std::vector<Tkdat> items = FillInItems();
    const int64_t at = BeginRecord(h, WQDID_DOC, 0);
    if (at < 0) return false;
    std::string head = Field("sample3", 32) + Field(SJ("見本書類（記入用）"), 60) + U32(0);
    {
        RecordWriter w(head);
        w.I16(0);  // note flag
        w.I16(int16_t(items.size()));
    }
    if (!PutBytes(h, head.data(), head.size())) return false;
    for (const Tkdat& k : items) k.WriteTo(h, RECORD_CONTENTS);
    if (FioError) return false;
    if (!SaveFillInLayer(h, GFILE_DATA::MODE_EMBEDDED_FORM)) return false;
    if (!SaveFillInLayer(h, GFILE_DATA::MODE_EMBEDDED_ENTRY)) return false;
    if (WriteAppendedFileTableEnd(h) != 0) return false;
    return EndRecord(h, at);
}

bool ComposeFillIn(int h, std::string& error) {
    auto fail = [&](const char* what) {
        error = what;
        return false;
    };
    PackageState& p = Package();
    p.CurrentDocName = "sample3";
    p.CurrentDocTitle = SJ("見本書類（記入用）");
    // Both lists are emptied because they are shared and could still hold seals of another sample.
    // The seal chunks are written all the same.
    GetDocumentSealList() = XHanAry();
    GetEditingSealList() = XHanAry();

    RecordWriter head(h);
    head.U16(kPackageMagic);
    head.U16(kPackageVersion);
    if (!head.Flush()) return fail("header");
    if (!WriteStampTextChunk(h) || !WriteStampListChunk(h)) return fail("seal lists");
    if (!WriteRecord(h, WQDID_SND, 0, SendPayload("SERVER01", "記入用の見本"))) return fail("send record");
    if (!WriteRecord(h, WQDID_SITE, 0, SitePayload("見本工事"))) return fail("site record");
    const std::string header = "WQDUTYPE=KOUJI\n*LMTTIME=2099/12/31 23:59:59\n";
    // Editable (1) and a confirmation request (4): the seal button is
    // offered, and a confirmation seal leaves every item open.
    if (!WriteRecord(h, WQDID_SVRINF, 1 | 4, TextPayload(header))) return fail("header text");
    if (!WriteFillInDocument(h)) return fail("document");
    KDoc memo;
    if (!AttachSampleFile(memo, "memo.txt", "作業メモ", SJ("記入用見本の添付ファイルです。\r\n"),
                          "APPVER=1.0\nDOCTITLE=" + SJ("作業メモ") + "\n"))
        return fail("attached file copy");
    bool written = WriteDocRecord(memo, h) == 0;
    DeleteAttachmentCopy(TempPathOf(memo.tempName));
    if (!written) return fail("attached file record");
    if (!wqd_WrtSdir(h)) return fail("stored files");
    return true;
}

}  // namespace

namespace {

// Once set-up has begun there is no early return: failures are kept in ok, so the clean-up at the
// end runs on every path. The caller should pass error in empty, because its being empty is tested
// below.
bool WritePackage(int n, Roads roads, const std::string& winPath, std::string& error) {
    // Holds the clock still for the whole run, so times taken from it do not depend on when the
    // sample is made. The call with 0 at the end releases it.
    qrx::SetFixedTimeForTest(SampleTime());
    FreeAttrDefaults();
    FigureStreamVersion = kFigureStreamVersionCurrent;
    ResetPackageState();
    // Must exist before composing, since the working file and the attachment copies are made in
    // it.
    CreateSessionTempFolder();

    // A work file of this process's own, made anew and listed while it exists.
    std::string work;
    // Writing beside the target keeps an existing file there whole until the new one is complete.
    int h = qrx::NewWorkFile(winPath, ".~cp", work);
    bool ok = false;
    // What a failed call said (a full disk, a read-only file system), in
    // the programs' words.
    const auto cause = [&](int err) { return qrx::Cp932ToUtf8(qrx::CauseText(qrx::FailureOf(winPath, err, true))); };
    int writeError = 0;
    if (h < 0) {
        error = "cannot create a work file beside " + winPath + cause(errno);
    } else {
        // Cleared just before composing, so that an error found afterwards belongs to this run and
        // not to an earlier call.
        FioError = 0;
        errno = 0;
        ok = n == kFillInSample ? ComposeFillIn(h, error) : Compose(n, h, error, roads);
        // Saved at once, because closing the file may change errno. If the close itself fails, its
        // own error takes over.
        writeError = errno;
        if (qrx::FileClose(h) != 0) {
            writeError = errno;
            ok = false;
        }
        // Catches write failures that a step did not pass on through its return value.
        if (FioError) ok = false;
        // Only after the close and the checks above. If the replacing fails, the work file is
        // deleted like after any other failure.
        if (ok && !qrx::ReplaceFileWith(work, winPath)) {
            error = "cannot replace " + winPath + cause(errno);
            ok = false;
        }
        if (!ok) qrx::DeleteFileAt(work);
    }
    // Only a cause a write gives is taken from the call that failed; the
    // part being written is named with it.
    const bool writeCause = h >= 0 && (qrx::IsNoRoomError(writeError) || writeError == EROFS || writeError == EIO);
    // The replace message already has its cause, so it is left alone. A full disk while writing a
    // document gives "cannot write the document" with the cause added; if only the close failed,
    // no part was named and it becomes "write failed" with the cause.
    if (!ok && writeCause && error.rfind("cannot replace ", 0) != 0)
        error = (error.empty() ? std::string("write failed") : "cannot write the " + error) + cause(writeError);
    if (!ok && error.empty()) error = "write failed";
    RemoveSessionTempFolder();
    ResetPackageState();
    GetEditingSealList() = XHanAry();
    qrx::SetFixedTimeForTest(0);
    return ok;
}

}  // namespace

// The number is checked before any shared state is touched. Samples count from 1.
bool WriteSamplePackage(int n, const std::string& winPath, std::string& error) {
    if (n < 1 || n > kSampleCount) {
        error = "no such sample";
        return false;
    }
    return WritePackage(n, Roads::None, winPath, error);
}

// Both variants are built on sample 1 and differ in the kind of the first seal, which is an
// approval seal only when approved is true.
bool WriteRoadsSample(const std::string& winPath, bool approved, std::string& error) {
    return WritePackage(1, approved ? Roads::Approved : Roads::Confirmed, winPath, error);
}

}  // namespace wqdtool
