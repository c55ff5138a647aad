// Writes the seed inputs of every fuzz target into OUT/<target>/, made by
// the project's own writers (packages, figure lists, items, archives,
// appended-file tables, bitmaps, OLE objects, seal lists) and, for the
// formats the project only reads, by builders like the tests' fixtures.
// Usage: fuzz_seeds OUT
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "csvdownload/csvfile/csv_file.h"
#include "csvdownload/csvget/csv_get.h"
#include "engine/common/env/fio.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/env/workdir.h"
#include "engine/common/items/items.h"
#include "engine/common/items/record_io.h"
#include "engine/document/archive/archive.h"
#include "engine/document/archive/archive_maint.h"
#include "engine/document/figdoc/appended_files.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/figures/fig_attr.h"
#include "engine/document/figures/fig_command.h"
#include "engine/document/figures/fig_ellipse.h"
#include "engine/document/figures/fig_env.h"
#include "engine/document/figures/fig_frame.h"
#include "engine/document/figures/fig_group.h"
#include "engine/document/figures/fig_line.h"
#include "engine/document/figures/fig_list.h"
#include "engine/document/figures/fig_text.h"
#include "engine/document/package/package.h"
#include "engine/document/pictures/fig_picframe.h"
#include "engine/document/pictures/fig_picture.h"
#include "engine/document/pictures/ole_binding.h"
#include "engine/document/pictures/single_object_file.h"
#include "engine/document/seals/seals.h"
#include "engine/document/tests/pictures/jpeg_streams.h"
#include "engine/entry/table/table_rows.h"
#include "engine/extdata/csv/csv_dialect.h"
#include "engine/extdata/csvdb/db_lib.h"
#include "engine/extdata/dbget/db_link.h"
#include "engine/extdata/itemfile/item_csv.h"
#include "engine/library/containers/ssdlib.h"
#include "engine/library/names/vcname.h"
#include "engine/library/notes/note_archive.h"
#include "engine/library/tree/mtree.h"
#include "engine/viewer/tools/clip_block.h"
#include "fuzz/fuzz_env.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/seeds/host_seeds.h"
#include "fuzz/seeds/seed_formats.h"
#include "idlookup/tests/jet4_writer.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/recording_dc.h"
#include "platform/metafile/metafile.h"
#include "platform/winpath.h"
#include "tools/wqdtool/sample_site.h"
#include "tools/wqdtool/sample_writer.h"

// Builds starting inputs for the fuzz targets and writes each one to a file under the output
// folder. The seed functions make their data with the engine's writers or with byte builders,
// mostly by way of scratch files on the made-up C: drive, and pass the result to Seed, often
// behind a leading byte that selects a reader or its options. Fail reports a problem and lets the
// run go on, and main turns it into the exit code. The order in main matters: later steps read
// sample1.wqd that PackageSeeds left behind, and the step that changes the system folder comes
// last.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

using namespace seeds;
using qrx::SJ;

std::filesystem::path g_out;
// Counts calls of Seed, not files: two seeds with the same target and name count twice although
// the second replaces the first.
int g_count = 0;
// Once set it stays set, and main returns 1 for it.
bool g_failed = false;

// Does not stop the run, so one run can report several problems. A caller that cannot go on has to
// return or continue by itself.
void Fail(const std::string& what) {
    std::fprintf(stderr, "fuzz_seeds: %s\n", what.c_str());
    g_failed = true;
}

// Creates the target's folder on demand and replaces a file of the same name, so names must be
// unique within a target. The bytes go out by the string's length, so NULs in them are kept;
// callers have to build such strings with an explicit length or by adding '\0' as a character.
void Seed(const char* target, const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(g_out / target);
    std::ofstream(g_out / target / name, std::ios::binary) << bytes;
    ++g_count;
}

// Maps the Windows path to the real file and reads it whole. A file that cannot be opened gives an
// empty string, the same as an empty file, so a caller that must tell them apart has to check by
// other means.
std::string ReadWin(const std::string& winPath) {
    std::ifstream in(qrx::ToLinuxPath(winPath), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Reads from the source tree named by QRX_SOURCE_ROOT rather than from the made-up drive, so the
// path takes forward slashes and no drive letter. A missing file gives an empty string here too.
std::string ReadSource(const char* relative) {
    std::ifstream in(std::filesystem::path(QRX_SOURCE_ROOT) / relative, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A failed write is reported but not returned, so the caller goes on and the missing file shows up
// again where it is read.
void WriteWin(const std::string& winPath, const std::string& bytes) {
    if (!qrxfuzz::WriteInput(winPath, bytes)) Fail("cannot write " + winPath);
}

// ---- figures, as the sample writer draws them

std::unique_ptr<GRCT_DATA> Rect(int l, int t, int r, int b, int fillKind) {
    auto f = std::make_unique<GRCT_DATA>();
    f->SetFrame({l, t, r, b});
    // The attribute pointer is tested before use here and in the other figure helpers. CalcBounds
    // comes last in each of them, when the frame, text and attributes it may depend on have their
    // final values.
    if (GFAS_ATR* a = f->FillAttr()) a->kind = fillKind;
    f->CalcBounds();
    return f;
}

// The style word carries more than the line pattern: a caller may put an arrow kind in its second
// byte, as FillList does with ARROW_FILLED_FIRST << 8 | 1, where the shift binds before the OR.
std::unique_ptr<GLIN_DATA> Line(int x1, int y1, int x2, int y2, int style) {
    auto f = std::make_unique<GLIN_DATA>();
    f->SetEnds({x1, y1}, {x2, y2});
    if (GLIN_ATR* a = f->LineAttr()) {
        a->width = 15;
        a->style = style;
    }
    f->CalcBounds();
    return f;
}

// Takes a centre and two radii, unlike the neighbouring helpers, which take edges. Ellipse(1500,
// 1500, 700, 300) therefore spans 800 to 2200 across and 1200 to 1800 down.
std::unique_ptr<GCIR_DATA> Ellipse(int cx, int cy, int rx, int ry) {
    auto f = std::make_unique<GCIR_DATA>();
    f->SetShape({cx, cy}, rx, ry);
    f->CalcBounds();
    return f;
}

// The literal is converted by SJ because the figure stores Shift-JIS bytes; the source file's own
// encoding must not reach the stream.
std::unique_ptr<GTXT_DATA> Text(int l, int t, int r, int b, const char* text, int flags) {
    auto f = std::make_unique<GTXT_DATA>();
    f->SetFrame({l, t, r, b});
    f->SetText(SJ(text));
    if (GTXT_ATR* a = f->TextAttr()) a->flags = flags;
    f->CalcBounds();
    return f;
}

// An input field is tied to an item by name. For a table item the column name and row are given as
// well; FillList passes an empty column and row 0 for a plain item.
std::unique_ptr<GCMD_DATA> Input(int l, int t, int r, int b, const char* name, const char* column, int row) {
    auto f = std::make_unique<GCMD_DATA>();
    f->SetFrame({l, t, r, b});
    f->SetNaming(GCMD_NAME_ATR{SJ(name), SJ(column), row, 0});
    f->CalcBounds();
    return f;
}

// Every kind of figure the lists hold; pictures from the files given.
void FillList(GGG_LIST& list, GFILE_DATA* owner, const std::vector<std::string>& pictureFiles) {
    list.Append(Rect(100, 100, 2000, 900, FILL_NONE));
    list.Append(Rect(200, 1000, 2200, 1800, FILL_SOLID));
    list.Append(Line(0, 0, 3000, 2000, 0));
    list.Append(Line(100, 2100, 2900, 2100, ARROW_FILLED_FIRST << 8 | 1));
    list.Append(Ellipse(1500, 1500, 700, 300));
    list.Append(Text(100, 2200, 3000, 2700, "工事名 現場", 0x40 | TXT_BOLD));
    list.Append(Text(100, 2800, 600, 4000, "縦書き", 0x40 | TXT_VERTICAL));
    list.Append(Input(100, 4100, 3000, 4600, "工事名", "", 0));
    list.Append(Input(100, 4700, 1500, 5200, "明細", "品名", 2));
    // The start and end records bracket the rectangle appended between them, so the order of these
    // three appends is what forms the group. The end record repeats that rectangle's frame, 3000
    // to 3500 both ways, as the group's own.
    list.Append(std::make_unique<GRPS_DATA>());
    list.Append(Rect(3000, 3000, 3500, 3500, FILL_NONE));
    auto end = std::make_unique<GRPE_DATA>(qrx::Point{3000, 3000});
    end->SetGroupRect({3000, 3000, 3500, 3500});
    end->SetGroupWord(1);
    list.Append(std::move(end));
    // The picture frame is the one figure built here by hand that needs the owning document. Its
    // flags are set before CalcPictureRect, so the rectangle is worked out with them in place. No
    // picture is loaded into it.
    auto frame = std::make_unique<GGCX_DATA>(owner);
    frame->SetFrame({4000, 100, 6000, 2000});
    frame->SetNaming(GCMD_NAME_ATR{SJ("写真"), "", 0, 0});
    frame->Placement().flags = 1;
    frame->CalcPictureRect();
    list.Append(std::move(frame));
    int y = 6000;
    for (const std::string& path : pictureFiles) {
        // A picture that could not be made may come back as null or as an object of type
        // PIC_TYPE_NONE, and both count as failures. y moves on by 1000 either way, so the
        // pictures lie one below the other from 6000 down.
        std::unique_ptr<GOLE_DATA> pic = GOLE_DATA::FromFile(owner, qrx::Point{100, y}, path.c_str());
        if (pic && pic->PictureType() != PIC_TYPE_NONE)
            list.Append(std::move(pic));
        else
            Fail("picture not made from " + path);
        y += 1000;
    }
}

// The writer appends to out by reference, so out must outlive it. After a failed write the bytes
// gathered so far are still returned and the run is marked as failed.
std::string ListBytes(const GGG_LIST& list) {
    std::string out;
    RecordWriter w(out);
    if (list.Write(w, false) != 0) Fail("list not written");
    return out;
}

// ---- the seeds of each target

void PackageSeeds() {
    WriteWin("C:\\SEEDS\\KEEP", "");
    // Samples are numbered from 1. A sample that cannot be written is skipped whole, so no target
    // gets an empty or half-written file in its place. The files stay on the drive: sample1.wqd is
    // read again by the cabinet seeds and by main for the host seeds.
    for (int n = 1; n <= wqdtool::kSampleCount; ++n) {
        const std::string path = "C:\\SEEDS\\sample" + std::to_string(n) + ".wqd";
        std::string error;
        if (!wqdtool::WriteSamplePackage(n, path, error)) {
            Fail("sample " + std::to_string(n) + ": " + error);
            continue;
        }
        const std::string bytes = ReadWin(path);
        const std::string name = "sample" + std::to_string(n) + ".wqd";
        Seed("package", name, bytes);
        Seed("document_body", name, bytes);
        Seed("memfile", name, bytes);
        Seed("webclip", name, bytes);
        // The values are option bits read by the rewrite target. 0 passes items, entry and form
        // layers; 1 also marks the items as changed; 6 is 2 | 4 and leaves out items and entry
        // layer, so the form goes alone; 16 sets the final flag of the rewrite call.
        for (uint8_t how : {0, 1, 6, 16})
            Seed("rewrite", std::to_string(how) + "-" + name, std::string(1, char(how)) + bytes);
    }
    // The selector is added as std::string(1, '\0') because a literal that began with a NUL would
    // end there and give an empty string.
    Seed("tagged", "tagged.txt",
         std::string(1, '\0') +
             "<WQD>\r\n*genba,Site\r\n*s_name,Sender\r\n*gnbmode,NEW\r\n*cnvmode,3\r\n/=Title,Name\r\nitem,v\r\n");
    Seed(
        "tagged", "header.txt",
        std::string(1, '\1') + "WQDUTYPE=1\r\nUID=U001\r\nWQDOPTION=XXXX/SR/SB2/SD/SZ1/S1\r\nEDITLIMIT=2099/12/31\r\n");
    Seed("addin", "addin.wqd", "<WQD:A>\r\nvalue,1\r\n");
    // No line end follows the tag, so the reader meets the end of the data right behind it.
    Seed("addin", "print.wqd", "<WQD:PRINT>");
}

void FigureSeeds() {
    // This version is global state, so it is set before any list or document is written below;
    // otherwise the streams would depend on what ran earlier.
    FigureStreamVersion = kFigureStreamVersionCurrent;
    // Picture files the pasted pictures are made from.
    WriteWin("C:\\SEEDS\\pic.emf", EmfAllRecords());
    WriteWin("C:\\SEEDS\\pic.jpg", ReadSource("testing/fixtures/colour_5x3.jpg"));
    const std::vector<std::string> pictures = {"C:\\SEEDS\\pic.emf", "C:\\SEEDS\\pic.jpg"};

    // A figure document of its own file, two pages.
    {
        // List1 is asked for again after GotoPage, because the list belongs to the page that is
        // open. Pages count from 0, so after one page is appended, page 1 is the second. The
        // document is marked changed before it is saved.
        GFILE_DATA doc(0, "C:\\SEEDS\\DOC.KFM", -1, nullptr, nullptr, false);
        if (GGG_LIST* list = doc.List1()) FillList(*list, &doc, pictures);
        doc.AppendPages(1);
        doc.GotoPage(1);
        if (GGG_LIST* list = doc.List1()) list->Append(Ellipse(500, 500, 200, 200));
        doc.SetChanged(true);
        int h = FioCreate("C:\\SEEDS\\OWN.KFM");
        // The handle is tested first, so Save is not called with a negative one. The file is
        // closed before ReadWin opens it by path, so that the seed holds all that was written.
        if (h < 0 || doc.Save(h, false) != 0) Fail("figure document not saved");
        FioClose(h);
        Seed("gfile", "own.kfm", ReadWin("C:\\SEEDS\\OWN.KFM"));
    }
    // Embedded, one list (form) and two lists (entry); the lists alone for
    // the list reader.
    for (int mode : {GFILE_DATA::MODE_EMBEDDED_FORM, GFILE_DATA::MODE_EMBEDDED_ENTRY}) {
        // These documents have a bare name, an empty path and no open handle: they start empty and
        // exist just to be filled and saved. The mode decides whether List2 gives a second list.
        GFILE_DATA doc(0, "SEED.KFM", "", -1, mode);
        GGG_LIST* list = doc.List1();
        if (!list) {
            Fail("no list");
            continue;
        }
        FillList(*list, &doc, pictures);
        std::string lists = ListBytes(*list);
        if (GGG_LIST* second = doc.List2()) {
            second->Append(Ellipse(3700, 3350, 900, 330));
            second->Append(Text(4750, 3100, 6000, 3600, "要確認", 0x40));
            // The second list follows the first with nothing in between, so a reader has to find
            // the end of the first from the stream itself.
            lists += ListBytes(*second);
        }
        doc.SetPageTitle(SJ("一頁目"));
        doc.SetChanged(true);
        int h = FioCreate("C:\\SEEDS\\EMB.KFM");
        if (h < 0 || doc.Save(h, false) != 0) Fail("embedded document not saved");
        FioClose(h);
        const std::string tag = mode == GFILE_DATA::MODE_EMBEDDED_ENTRY ? "entry" : "form";
        Seed("gfile", tag + ".kfm", ReadWin("C:\\SEEDS\\EMB.KFM"));
        // The same list bytes are repeated behind each version number from 0 to the current one.
        // Just the first byte differs, so a reader following an older version's rules meets bytes
        // written under the current one.
        for (int version = 0; version <= kFigureStreamVersionCurrent; ++version)
            Seed("fig_list", tag + "-v" + std::to_string(version), std::string(1, char(version)) + lists);
    }
}

void ItemSeeds() {
    // Two items cover the two shapes of the record: a plain one with its text fields, attributes
    // and number width filled, and a table with columns, order and names.
    std::vector<Tkdat> items;
    {
        Tkdat k;
        k.name = SJ("工事名");
        k.content = SJ("本社ビル");
        k.initial = "x";
        k.attr = "D(col)link IHZ R\x1Dref";
        k.comment = "c";
        k.flags = ITEM_AS_LOADED;
        k.numberWidth = 12;
        items.push_back(k);
    }
    {
        Tkdat k;
        k.name = SJ("明細");
        k.flags = ITEM_TABLE | ITEM_AS_LOADED;
        k.group = 3;
        for (const char* column : {"品名", "数量"}) {
            Tarry col;
            col.name = SJ(column);
            col.attr = "IZ";
            col.cells.Add(SJ("ボルト"));
            col.cells.Add("12");
            k.table.columns.push_back(std::move(col));
            // The size is taken before the element is added, so the order becomes 0, 1: each
            // column in its own place. Columns, order and orderNames must grow together, one entry
            // per column.
            k.table.order.push_back(uint16_t(k.table.order.size()));
            k.table.orderNames.Add(SJ(column));
        }
        // Must agree with the cells added above: each column gets two, the text and "12". The
        // visible names are joined afterwards, when the columns and their order are complete.
        k.table.rowCount = 2;
        JoinVisibleColumnNames(k);
        items.push_back(k);
    }
    // The item run is written anew for each of the three modes and then labelled with four version
    // numbers, which makes twelve seeds. The mode sits in bits 0 and 1 and the version above them:
    // mode 2 with version 3 gives 2 | 12 = 14.
    for (int mode = 0; mode < 3; ++mode) {
        std::string run;
        RecordWriter w(run);
        for (const Tkdat& k : items) k.WriteTo(w, mode);
        for (int version = 0; version < 4; ++version)
            Seed("items", "m" + std::to_string(mode) + "v" + std::to_string(version),
                 std::string(1, char(mode | version << 2)) + run);
    }
}

// An archive with members of the record "R1" and others, written by the
// archive's own operations; with its bodies moved out to split files.
// Items as the entry check meets them: required, numeric, date and
// required-numeric items and a table with checked columns, in several
// value forms.
void EntryCheckSeeds() {
    // The values are chosen to strain number and date parsing: full-width digits with a unit
    // behind them, a hexadecimal number, an exponent, "nan", plain letters, an era date and a
    // full-width date.
    std::vector<Tkdat> items;
    const std::pair<const char*, const char*> plain[] = {
        {"IX", ""},
        {"IN", "１，２３４円"},
        {"INH", "abc"},
        {"ID", "令和6年5月1日"},
        {"IXND", "0x1A"},
        {"IN", "-1.5e3m"},
        {"ID", "２０２４／０５／０１"},
        {"S01a IH", "nan"},
    };
    for (const auto& [attr, value] : plain) {
        Tkdat k;
        k.name = SJ("項目");
        k.attr = attr;
        k.content = SJ(value);
        items.push_back(k);
    }
    Tkdat t;
    t.name = SJ("明細");
    t.flags = ITEM_TABLE;
    // The columns are of unequal length, three cells and four, and both hold empty cells. A check
    // that walks the rows has to look at each column's own length.
    const std::pair<const char*, std::vector<const char*>> columns[] = {{"INX", {"1,000", "", "x"}},
                                                                        {"ID", {"2024/5/1", "", "", "1"}}};
    for (const auto& [attr, cells] : columns) {
        Tarry col;
        col.name = SJ("列");
        col.attr = attr;
        for (const char* c : cells) col.cells.Add(SJ(c));
        t.table.columns.push_back(std::move(col));
        t.table.order.push_back(uint16_t(t.table.order.size()));
    }
    items.push_back(t);
    for (int mode : {0, 2}) {
        std::string run;
        RecordWriter w(run);
        for (const Tkdat& k : items) k.WriteTo(w, mode);
        // The low two bits of the first byte belong to the mode, so they are cleared from the
        // answers before it is put in. Answers 0x55 with mode 2 give 0x54 | 2 = 0x56. The seed's
        // name keeps the answers as listed, so it can differ from the byte in the file.
        for (int answers : {0x00, 0x55, 0x81, 0xFE})
            Seed("entry_check", "m" + std::to_string(mode) + "a" + std::to_string(answers),
                 std::string(1, char((answers & ~3) | mode)) + run);
    }
}

// Copied table rows as the grid writes them: Shift-JIS texts, quoted
// commas and quotes, line breaks inside a cell, a short record; and the
// clipboard blocks that name such a file.
void TableRowSeeds() {
    Tkdat t;
    // The texts are laid out by row, while a table holds them by column, so the loop below walks
    // the columns and picks one cell from each row.
    const char* names[] = {"A", "B", "C"};
    const char* cells[][3] = {{"鉄筋,Ｄ１３", "\"引用\"",
                               "1\x1f"
                               "2"},
                              {"", "生コン", ""},
                              {"x", "", "末尾"}};
    for (int c = 0; c < 3; ++c) {
        Tarry col;
        col.name = names[c];
        for (const auto& row : cells) col.cells.Add(SJ(row[c]));
        t.table.columns.push_back(std::move(col));
        t.table.order.push_back(uint16_t(c));
    }
    // WriteRowCopy writes to a C stream, so the rows pass through a temporary file that is deleted
    // when it is closed. All three rows are marked for copying.
    FILE* f = std::tmpfile();
    if (!f) return Fail("no temporary file");
    WriteRowCopy(f, t.table, RowMarks(3, 1), 0);
    std::string bytes;
    // The rewind is required: on a stream open for both, C does not allow reading straight after
    // writing without a repositioning or a flush.
    std::rewind(f);
    // ch is an int so that a byte of 0xFF is not taken for EOF.
    for (int ch; (ch = std::fgetc(f)) != EOF;) bytes += char(ch);
    std::fclose(f);
    // First byte: bit 3 overwrite, bits 1-2 the width, bits 4-6 the row.
    for (int first : {0x00, 0x04, 0x0A, 0x34, 0x5C})
        Seed("table_rows", "rows" + std::to_string(first), std::string(1, char(first)) + bytes);
    // The header names two columns, the record has four values, and the last line opens a quote
    // that is not closed before the data ends.
    Seed("table_rows", "other-header", std::string(1, '\x04') + "X,Y\r\n1,2,3,4\r\n\"open");
    Seed("table_rows", "block", std::string(1, '\1') + EncodeRowBlock("C:\\TEMP\\WQDS0001\\CLIPARRY.CSV"));
    // The second Shift-JIS byte of this folder's character is 0x5C, the same as a backslash, so
    // code that scans the path byte by byte sees a separator that is not there. The 300 letters
    // behind it make the path overlong.
    Seed("table_rows", "block-long", std::string(1, '\1') + EncodeRowBlock(SJ("C:\\表") + std::string(300, 'a')));
    // Fills the whole block with letters, so a reader that looks for a terminator finds none
    // within its size.
    Seed("table_rows", "block-no-nul", std::string(1, '\1') + std::string(kRowBlockSize, 'C'));
}

void ArchiveSeeds() {
    // The archive is named without an extension; its file is read back below as NOTE.KFX. The kind
    // is selected before the first operation, since it is not passed to the calls that follow.
    constexpr const char* kArc = "C:\\SEEDS\\LIB\\NOTE";
    SelectArchiveKind(ARCHIVE_KIND_ENTRY);
    WriteWin("C:\\SEEDS\\LIB\\KEEP", "");
    // A member's name is the record's name, a \x01 and the part's name; "X" has no separator and
    // so belongs to no record. The literals are split after \x01 because a hex escape takes every
    // hex digit that follows: "\x01A" would be the single character 0x1A.
    const std::pair<const char*, std::string> members[] = {{"R1\x01"
                                                            "A",
                                                            std::string(300, 'a')},
                                                           {"R1\x01"
                                                            "B",
                                                            "bb"},
                                                           {"R2\x01"
                                                            "C",
                                                            std::string(40, 'c')},
                                                           {"X", "x"}};
    for (const auto& [name, body] : members) {
        // BODY is one scratch file rewritten for each member, so a member must be stored before
        // the next body is written. It lies outside the LIB folder, where the listing below would
        // take it for a split file.
        WriteWin("C:\\SEEDS\\BODY", body);
        if (ArchiveStoreMember(kArc, name, "C:\\SEEDS\\BODY", nullptr) != 0)
            Fail(std::string("member not stored: ") + name);
    }
    // Read before the export below, which changes the same archive file. The plain seeds hold
    // every body inside the archive, and the later ones have those of R1 moved out.
    const std::string plain = ReadWin("C:\\SEEDS\\LIB\\NOTE.KFX");
    Seed("archive", "plain.kfx", plain);
    for (uint8_t ops : {0x01, 0x06, 0x1C, 0x20, 0x41})
        Seed("archive_maint", "plain-" + std::to_string(ops), std::string(1, char(ops)) + plain);
    if (ArchiveExportRecord(kArc, "R1") != 0) Fail("record not moved out");
    std::vector<std::pair<std::string, std::string>> splits;
    // Whatever lies in the folder besides the archive and the KEEP file counts as a split file, so
    // nothing else may be written there. The names come from the directory, because the export
    // chooses them.
    for (const auto& e : std::filesystem::directory_iterator(qrx::ToLinuxPath("C:\\SEEDS\\LIB"))) {
        const std::string name = e.path().filename().string();
        if (name != "NOTE.KFX" && name != "KEEP") splits.emplace_back(name, ReadWin("C:\\SEEDS\\LIB\\" + name));
    }
    if (splits.empty()) Fail("no split files");
    const std::string split = ReadWin("C:\\SEEDS\\LIB\\NOTE.KFX");
    Seed("archive", "split.kfx", split);
    // A maintenance run on a split archive needs the files beside it too, so they are joined with
    // the archive into one input. The operation bits are put in front of the whole.
    for (uint8_t ops : {0x02, 0x04, 0x08, 0x10, 0x22, 0x60})
        Seed("archive_maint", "split-" + std::to_string(ops),
             std::string(1, char(ops)) + qrxfuzz::JoinInputFiles(split, splits));
}

// Both source files are written first, since the table entries are made from their paths. One is a
// plain picture file, the other an object with a bitmap presentation.
void AppendedSeeds() {
    WriteWin("C:\\SEEDS\\plan.wmf", PlaceableWmf(WmfAllRecords()));
    WriteWin("C:\\SEEDS\\obj", Kgg(0, StaticObject(DibPresentation())));
    int h = FioCreate("C:\\SEEDS\\TABLE");
    // The tests run from left to right and stop at the first failure, so the end mark is written
    // after both entries or not at all.
    if (h < 0 || WriteAppendedFileEntry(h, "plan.wmf", "C:\\SEEDS\\plan.wmf") != 0 ||
        WriteAppendedFileEntry(h, "obj", "C:\\SEEDS\\obj") != 0 || WriteAppendedFileTableEnd(h) != 0)
        Fail("appended table not written");
    FioClose(h);
    Seed("appended", "table", ReadWin("C:\\SEEDS\\TABLE"));
}

void PictureSeeds() {
    const std::string wmf = WmfAllRecords();
    const std::string emf = EmfAllRecords();
    // Every record of them must play (a record whose fields do not fit is
    // skipped and fails the whole).
    qrx::RecordingDc dc;
    if (!qrx::PlayMetafile(dc, wmf)) Fail("the metafile seed does not play whole");
    if (!qrx::PlayEnhMetafile(dc, emf, qrx::Rect{0, 0, 500, 400}))
        Fail("the enhanced metafile seed does not play whole");
    // The metafile target's first byte takes four values here: 0 a bare metafile, 1 one with the
    // placeable header, 2 a bare one played into a rectangle, 3 an enhanced metafile.
    Seed("metafile", "wmf", std::string(1, '\0') + wmf);
    Seed("metafile", "placeable", std::string(1, '\1') + PlaceableWmf(wmf));
    Seed("metafile", "wmf-in-rect", std::string(1, '\2') + wmf);
    Seed("metafile", "emf", std::string(1, '\3') + emf);

    // Packed bitmaps of every depth, both row orders, and the core header.
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        for (bool topDown : {false, true}) {
            // Five pixels across leave padding in most depths, as bitmap rows are filled up to
            // four bytes: at 24 bits a row has 15 bytes of pixels in 16. Three rows make the two
            // row orders differ.
            qrx::Dib d = qrx::Dib::Create(5, 3, bits, topDown);
            // Each palette entry gets its own colour, entry 5 for example 0x050A0F.
            for (size_t i = 0; i < d.palette.size(); ++i) d.palette[i] = qrx::ColorRef(i * 0x010203);
            // A fixed pattern keeps the seeds the same from run to run. The product is cut to a
            // byte, so i = 7 gives 259 - 256 = 3.
            for (size_t i = 0; i < d.bits.size(); ++i) d.bits[i] = uint8_t(i * 37);
            Seed("dib", std::to_string(bits) + (topDown ? "-top" : "-bottom"), qrx::WritePackedDib(d));
        }
    }
    Seed("dib", "core-header", CoreHeaderDib());

    for (const char* name :
         {"cmyk_4x4.jpg", "colour_5x3.jpg", "grey_5x3.jpg", "progressive_5x3.jpg", "truncated_5x3.jpg"}) {
        const std::string jpeg = ReadSource((std::string("testing/fixtures/") + name).c_str());
        Seed("jpeg", name, jpeg);
        // The name is turned into a string first, because == on two char pointers would compare
        // addresses.
        if (std::string(name) == "colour_5x3.jpg") Seed("picframe", "jpeg", std::string(1, '\2') + jpeg);
    }
    // Every coding the loader takes, restart intervals, many scans, CMYK and
    // YCCK, stray bytes between segments and before a restart marker, a
    // comment or the end, no end marker, kinds the library does not decode;
    // and small streams declaring the largest frame whose scans ask for
    // more than any picture may cost.
    using jpegstreams::Content;
    using jpegstreams::Encode;
    const std::string arithmetic = Encode(40, 24, 3, 2, {.arithmetic = true}, Content::kBusy);
    // The offset of the first start-of-scan marker, where stray bytes are put in below. It may be
    // npos if the encoder gave nothing, so the table tests it before cutting.
    const size_t sos = arithmetic.find("\xFF\xDA");
    // Noise at quality 100 compresses badly, so the coded data is long. The last entry of the
    // table keeps its first 8000 bytes and adds an end marker, so the picture runs out of data in
    // the middle of a scan.
    const std::string noise = Encode(256, 256, 3, 2, {.arithmetic = true, .quality = 100}, Content::kNoise);
    const std::string restarts = Encode(40, 24, 3, 2, {.restartMcus = 2}, Content::kBusy);
    const size_t rst = restarts.find("\xFF\xD0");
    // The length is given because the text begins with a NUL and would otherwise be empty.
    const std::string stray("\x00\x11\x22\x33", 4);
    const std::string baseline = Encode(40, 24, 3, 2, {}, Content::kBusy);
    // The end marker FF D9 is the stream's last two bytes, so this is the place just before it.
    const size_t end = baseline.size() - 2;
    std::string lossless = baseline;
    // Changes just the frame marker from FF C0 to FF C3. The fields and the coded data stay those
    // of a baseline picture, so the stream declares a kind it does not contain, which a reader has
    // to settle from the marker.
    lossless[lossless.find("\xFF\xC0") + 1] = '\xC3';
    auto withoutEnd = [](const std::string& b) { return b.substr(0, b.size() - 2); };
    // The frame again after the first scan.
    auto twoFrames = [](const std::string& b) {
        std::string frame;
        size_t afterScan = 0;
        for (const jpegstreams::Segment& s : jpegstreams::Segments(b)) {
            // Takes the first baseline or progressive frame segment, marker included, and the
            // place behind the first scan. The result is the stream up to there, the frame once
            // more, and the rest.
            if ((s.marker == 0xC0 || s.marker == 0xC2) && frame.empty()) frame = b.substr(s.at, s.size);
            if (s.marker == 0xDA && afterScan == 0) afterScan = s.at + s.size;
        }
        return b.substr(0, afterScan) + frame + b.substr(afterScan);
    };
    // A DHP segment (the frame's fields) before the segment of the marker
    // given: before the frame as a hierarchical picture has it, or behind it.
    auto withDhpBefore = [](std::string b, const char* marker) {
        // Both places are looked up before anything is inserted, since an insertion would shift
        // them. If either marker is missing, the stream is returned unchanged.
        const size_t sof = b.find("\xFF\xC0"), before = b.find(marker);
        if (sof == std::string::npos || before == std::string::npos) return b;
        // A segment's length is stored high byte first and counts itself but not the marker. A
        // frame of three components says 00 11, or 17, so the 17 bytes from sof + 2 are its length
        // and fields. They are copied behind the marker FF DE.
        const size_t length = (size_t(uint8_t(b[sof + 2])) << 8) | uint8_t(b[sof + 3]);
        b.insert(before, "\xFF\xDE" + b.substr(sof + 2, length));
        return b;
    };
    std::string hierarchical = withDhpBefore(baseline, "\xFF\xC0");
    // The inserted segment has the frame's fields without its marker, so the search finds the
    // frame itself, which now lies behind it. Its marker becomes FF C5, that of a differential
    // frame.
    hierarchical[hierarchical.find("\xFF\xC0") + 1] = '\xC5';
    // Entries that splice at a found marker fall back to the unspliced stream when the marker is
    // missing, because substr with npos as its start would throw. The comment segment FF FE 00 06
    // has length 6: two bytes for the length and four letters.
    const struct {
        const char* name;
        std::string bytes;
    } jpegs[] = {
        {"arithmetic.jpg", arithmetic},
        {"arithmetic-grey.jpg", Encode(40, 24, 1, 1, {.arithmetic = true}, Content::kBusy)},
        {"arithmetic-progressive.jpg", Encode(40, 24, 3, 2, {.arithmetic = true, .progressive = true}, Content::kBusy)},
        {"arithmetic-restarts.jpg", Encode(40, 24, 3, 2, {.arithmetic = true, .restartEachRow = true}, Content::kBusy)},
        {"progressive-restarts.jpg", Encode(40, 24, 3, 2, {.progressive = true, .restartMcus = 2}, Content::kBusy)},
        {"progressive-4x4-per-component.jpg",
         Encode(40, 24, 3, 4, {.progressive = true, .perComponent = true}, Content::kBusy)},
        {"arithmetic-30-scans.jpg",
         Encode(32, 32, 1, 1, {.arithmetic = true, .progressive = true, .scans = 30}, Content::kBusy)},
        {"progressive-30-scans.jpg", Encode(32, 32, 3, 2, {.progressive = true, .scans = 30}, Content::kBusy)},
        {"progressive-rgb.jpg", Encode(40, 24, 3, 1, {.progressive = true, .rgb = true}, Content::kBusy)},
        {"sample-2x1.jpg", Encode(40, 24, 3, 2, {.samplingDown = 1}, Content::kBusy)},
        {"cmyk-adobe.jpg", Encode(40, 24, 4, 1, {}, Content::kBusy)},
        {"cmyk-without-adobe-marker.jpg", Encode(40, 24, 4, 1, {.withoutAdobeMarker = true}, Content::kBusy)},
        {"ycck-progressive.jpg", Encode(40, 24, 4, 2, {.progressive = true, .ycck = true}, Content::kBusy)},
        {"ycck-arithmetic.jpg", Encode(40, 24, 4, 1, {.arithmetic = true, .ycck = true}, Content::kBusy)},
        {"arithmetic-stray-bytes.jpg", sos == std::string::npos
                                           ? arithmetic
                                           : arithmetic.substr(0, sos) + std::string(2, '\0') + arithmetic.substr(sos)},
        {"stray-bytes-before-a-restart-marker.jpg",
         rst == std::string::npos ? restarts : restarts.substr(0, rst) + stray + restarts.substr(rst)},
        {"stray-bytes-before-a-comment.jpg",
         baseline.substr(0, end) + stray + std::string("\xFF\xFE\x00\x06shot", 8) + baseline.substr(end)},
        {"stray-bytes-before-the-end.jpg", baseline.substr(0, end) + stray + baseline.substr(end)},
        {"no-end-marker.jpg", withoutEnd(baseline)},
        {"progressive-no-end-marker.jpg", withoutEnd(Encode(40, 24, 3, 2, {.progressive = true}, Content::kBusy))},
        {"lossless.jpg", lossless},
        {"hierarchical-dhp-sof5.jpg", hierarchical},
        {"hierarchical-dhp-sof0.jpg", withDhpBefore(baseline, "\xFF\xC0")},
        {"dhp-behind-the-frame.jpg", withDhpBefore(baseline, "\xFF\xDA")},
        {"two-frames.jpg", twoFrames(Encode(40, 24, 3, 2, {.progressive = true}, Content::kBusy))},
        {"largest-one-scan-100-times.jpg",
         jpegstreams::OfNothing(1, 1, {.progressive = true, .perComponent = true}, 65535, 98)},
        {"largest-100-scans-of-nothing.jpg", jpegstreams::OfNothing(3, 2, {.progressive = true, .scans = 100}, 65535)},
        {"largest-noise-running-out.jpg", jpegstreams::Resized(noise.substr(0, 8000) + "\xFF\xD9",
                                                               jpegstreams::kLargestSide, jpegstreams::kLargestSide)},
    };
    for (const auto& j : jpegs) {
        // A stream shorter than 64 bytes means that the encoder or a splice gave nothing usable,
        // as even the tables of a JPEG take more. The file is still written, but the run ends as
        // failed.
        if (j.bytes.size() < 64) Fail((std::string("the JPEG seed ") + j.name + " was not made").c_str());
        Seed("jpeg", j.name, j.bytes);
    }
    // The picframe target's first byte names the file kind: 0 metafile, 1 bitmap, 2 JPEG as seeded
    // above, 3 the object files from OleSeeds.
    Seed("picframe", "wmf", std::string(1, '\0') + PlaceableWmf(wmf));
    Seed("picframe", "bmp", std::string(1, '\1') + BitmapFile(qrx::WritePackedDib(qrx::Dib::Create(4, 2, 24))));
}

// OLE 1 objects of each type and presentation, loaded by the engine's
// binding and saved again by it; single-object files by its export.
void OleSeeds() {
    struct Form {
        const char* name;
        std::string bytes;
    };
    // The names are not just labels: the loop below takes a name that starts with "static" as a
    // static object and any other as one to be loaded for editing. A new entry must be named to
    // suit its bytes.
    const Form forms[] = {
        {"static-metafile", StaticObject(MetafilePresentation(WmfAllRecords()))},
        {"static-dib", StaticObject(DibPresentation())},
        {"static-emf", StaticObject(EnhMetafilePresentation(EmfAllRecords()))},
        {"embedded-metafile", EmbeddedObject(MetafilePresentation(WmfAllRecords()))},
        {"embedded-dib", EmbeddedObject(DibPresentation())},
        {"embedded-emf", EmbeddedObject(EnhMetafilePresentation(EmfAllRecords()))},
        {"embedded-blank", EmbeddedObject("")},
        {"link-dib", LinkObject(DibPresentation())},
        {"static-bitmap", StaticObject(Bitmap16Presentation())},
        {"embedded-format-dib",
         EmbeddedObject(ClipboardFormatPresentation(8, qrx::WritePackedDib(qrx::Dib::Create(3, 3, 8))))},
        {"embedded-format-emf", EmbeddedObject(ClipboardFormatPresentation(14, EmfAllRecords()))},
        {"embedded-format-wmf", EmbeddedObject(ClipboardFormatPresentation(3, WmfAllRecords()))},
        {"embedded-format-named", EmbeddedObject(ClipboardFormatPresentation(0, "{\\rtf1}"))},
    };
    LHCLIENTDOC doc = 0;
    // Every object is loaded into this client document, so without it there is nothing to seed and
    // the function returns.
    if (OleRegisterClientDoc("QrxView", "SEEDS", 0, &doc) != qrx::ole1::kOk) {
        Fail("OLE library not there");
        return;
    }
    // The table and the client structure are used through pointers for as long as the objects
    // live, so both are set up outside the loop. The lambda captures nothing and so converts to
    // the plain function pointer that the table needs.
    static const _XOLECLIENTVTBL kClient{[](_XOLECLIENT*, int, _XOLEOBJECT*) { return 1; }};
    _XOLECLIENT client;
    client.lpvtbl = &kClient;
    for (const Form& f : forms) {
        MemoryStream in(f.bytes);
        _XOLEOBJECT* o = nullptr;
        // rfind with position 0 can match just at the start, so this is a prefix test: true for
        // "static-dib", false for "embedded-dib" and "link-dib".
        const bool isStatic = std::string(f.name).rfind("static", 0) == 0;
        if (OleLoadFromStream(&in, isStatic ? "Static" : "StdFileEditing", &client, doc, "Seed", &o) !=
                qrx::ole1::kOk ||
            !o) {
            Fail(std::string("object not loaded: ") + f.name);
            continue;
        }
        MemoryStream out("");
        // The seed takes the bytes the binding saved, not the hand-built ones it loaded, so it has
        // the form the engine itself writes. The first byte tells the target which protocol to
        // load with: 1 static, 0 editing.
        if (OleSaveToStream(o, &out) != qrx::ole1::kOk) Fail(std::string("object not saved: ") + f.name);
        Seed("ole1", f.name, std::string(1, isStatic ? '\1' : '\0') + out.out);
        const std::string kgg = std::string("C:\\SEEDS\\") + f.name + ".KGG";
        // The exported file feeds two targets, behind the byte each uses for this kind: 2 for ole1
        // and 3 for picframe. An export that fails costs just these two seeds; the saved stream
        // above is already written.
        if (ExportOleObjectFile(0, kgg.c_str(), isStatic ? 0 : 1, o) == 0) {
            const std::string bytes = ReadWin(kgg);
            Seed("ole1", std::string(f.name) + ".kgg", std::string(1, '\2') + bytes);
            Seed("picframe", std::string(f.name) + ".kgg", std::string(1, '\3') + bytes);
        } else {
            Fail(std::string("object not exported: ") + f.name);
        }
        // Each loaded object is deleted before the next is loaded, and all of them before the
        // document is revoked below.
        OleDelete(o);
    }
    OleRevokeClientDoc(doc);
}

void IdLookupSeeds() {
    CCsvFile csv;
    if (csv.Open("C:\\SEEDS\\IDS.CSV", CCsvFile::kWrite) != 0) {
        Fail("CSV not written");
    } else {
        CCsvRow head{"ID", "PSW", "NAME", "PIX", "CMNT1", "CMNT2"};
        // The last two fields contain a comma and quotes, so the writer has to quote them. The
        // other user has an empty password and empty comments.
        CCsvRow user{"U001", "pw1", SJ("山田 太郎"), SJ("山田"), "a,b", "\"q\""};
        CCsvRow other{"U002", "", "N", "P", "", ""};
        csv.WriteRow(&head);
        csv.WriteRow(&user);
        csv.WriteRow(&other);
        // The file is closed before it is read back, so that no row is still held in a buffer.
        csv.Close();
        const std::string ids = ReadWin("C:\\SEEDS\\IDS.CSV");
        Seed("idlookup", "list.csv", std::string(1, '\0') + ids);
        Seed("csv", "list.csv", ids);
        // Past the reader's limits: the rest of a long line that would read
        // as an entry, a password too long, a NUL in an entry.
        std::string filled = "x";
        // Fills the line to exactly kLineBufferSize - 1 characters, with a comma before each run
        // of at most 99 letters so that no single field is long. min shortens the last run; the
        // subtraction cannot wrap, because the loop was entered with room for at least the comma.
        // The entry "U001,pw1,Ghost,G" thus begins where a full buffer ends, though it is still on
        // the same line.
        while (filled.size() < CCsvFile::kLineBufferSize - 1) {
            filled += ',';
            filled.append(std::min<size_t>(99, CCsvFile::kLineBufferSize - 1 - filled.size()), 'y');
        }
        Seed("idlookup", "list-long-line.csv", std::string(1, '\0') + ids + filled + "U001,pw1,Ghost,G\r\n");
        Seed("idlookup", "list-long-password.csv",
             std::string(1, '\0') + ids + "U003," + std::string(CCsvFile::kFieldBufferSize + 4, 'p') + ",L,PL\r\n");
        // The explicit 14 counts the NUL inside the password and the CR LF; without it the entry
        // would end after "p".
        Seed("idlookup", "list-nul.csv", std::string(1, '\0') + ids + std::string("U004,p\0w,N,P\r\n", 14));
        // The settings file first (to its NUL): a list path that fits, and
        // one longer than the settings hold.
        Seed("idlookup", "settings.csv",
             std::string(1, '\2') + "[Config]\r\nMdbPath=C:\\IDS\\IDLIST.CSV\r\n" + '\0' + ids);
        Seed("idlookup", "settings-long-path.csv",
             std::string(1, '\2') + "[Config]\r\nMdbPath=C:\\IDS\\" + std::string(300, 'd') + ".csv\r\n" + '\0' + ids);
    }
    using jet4::T;
    // The rows leave some comment fields null and one password empty, which are different things
    // in a database. CMNT1 is a memo column, whose values are stored otherwise than short text.
    jet4::Table table{"MAINDB",
                      {{"UID", qrx::MdbType::Text},
                       {"PSW", qrx::MdbType::Text},
                       {"NAME", qrx::MdbType::Text},
                       {"PIX", qrx::MdbType::Text},
                       {"CMNT1", qrx::MdbType::Memo},
                       {"CMNT2", qrx::MdbType::Text}},
                      {{T("U001"), T("pw1"), T("山田 太郎"), T("山田"), T("c1"), jet4::Null()},
                       {T("U002"), T(""), T("N"), T("P"), jet4::Null(), T("c2")}}};
    // A second table with number columns, so the file holds more than the one named MAINDB and a
    // reader has to choose by name.
    jet4::Table other{"OTHER", {{"N", qrx::MdbType::Long}, {"D", qrx::MdbType::Double}}, {{jet4::I(7), jet4::R(1.5)}}};
    try {
        const std::string file = jet4::BuildFile({table, other});
        Seed("idlookup", "list.mdb", std::string(1, '\1') + file);
        // The reader's look at the head before the library's: a version it
        // does not know, and pages cut away, the catalogue's among them.
        std::string version = file;
        // Changes a single byte of the head and leaves everything behind it as built, so nothing
        // but the version can be the reason for a refusal.
        if (version.size() > 0x14) version[0x14] = 0x0E;
        Seed("idlookup", "version.mdb", std::string(1, '\1') + version);
        // Pages are 4096 bytes, so this keeps 8192 bytes and the next seed 12288. substr takes
        // what there is if the file is shorter.
        Seed("idlookup", "two_pages.mdb", std::string(1, '\1') + file.substr(0, 2 * 4096));
        Seed("idlookup", "three_pages.mdb", std::string(1, '\1') + file.substr(0, 3 * 4096));
    } catch (const std::exception& e) {
        Fail(std::string("database not built: ") + e.what());
    }
}

void SealSeeds() {
    XHanAry list;
    list.userId = "U001";
    list.userPix = SJ("山田");
    list.userName = SJ("山田 太郎");
    list.userCmnt1 = "c1";
    // The user's fields are the list's settings for seals placed from now on. They are changed
    // between the two PlaceSeal calls to get two different seals: a large one with a date on page
    // 0 and a small square confirmation on page 1.
    list.userType = SEAL_WITH_DATE | SEAL_SIZE_LARGE;
    list.PlaceSeal(0, 1000, 1000);
    list.userType = SEAL_SQUARE | SEAL_SIZE_SMALL;
    list.userKind = SEAL_CONFIRMATION;
    list.PlaceSeal(1, 3000, 2000);
    list.AddBlank(0x1234ABCD, "record text");
    for (bool onlyConfirmation : {false, true}) {
        std::string text;
        list.ToText(text, onlyConfirmation);
        Seed("seals", onlyConfirmation ? "text-confirmation" : "text",
             std::string(1, char(onlyConfirmation ? 0x81 : 1)) + text);
    }
    // The reply is nested: lines of key and value, and in the IDDATA line a comma-separated row of
    // further pairs. The byte 0 sends it to the reader that answers the login lookup with this
    // text.
    Seed("seals", "reply",
         std::string(1, '\0') + "ECODE=0\nIDDATA=UID=U001,NAME=" + SJ("山田") + ",PIX=P,CMNT1=a,CMNT2=b\n");
    Seed("seals", "reply-error", std::string(1, '\0') + "ECODE=-3\n");
    // One text has to serve all the helpers, which get it whole: it has reply keys, commas that
    // split it into three parts, a part with two equals signs, and full-width letters and digits
    // for the folding.
    Seed("seals", "helpers", std::string(1, '\2') + "ECODE=1\x1FIDDATA=a=b,c=d," + SJ("ＡＢＣ１２３"));
}

void TextSeeds() {
    // The number in front selects the parser. Parsers 1 and 2 take two texts, a format and a
    // value, with a NUL between them. Literals with control bytes are split where a hex digit
    // follows, since "\x02a" would be read as one character.
    const std::pair<char, std::string> texts[] = {
        {0, SJ("令和5年4月1日")},
        {0, SJ("Ｈ３１．０４．３０")},
        {0, "2024/02/29"},
        {0, SJ("＊")},
        {1, SJ("GgE年M月D日") + '\0' + "R5.4.1"},
        {1, std::string("0y/0m/0d") + '\0' + "2023/1/2"},
        {2, std::string("(D.2,K)?") + SJ("円") + '\0' + "-1234567.891"},
        {2, std::string("!?(Z)") + '\0' + SJ("１，２３４")},
        {3,
         "D(col)link\x1D"
         "value IHZS R\x1Dref I(x)Z"},
        {4, "APPVER=1.2\nDOCTITLE=x\x1Fstamp=UID=1;\nTB_TYPE=3\nRB_TYPE=1\nWQDOPTION=XXXX/SR/SB3\n"},
        {5, "\"C:\\Program Files\\p.exe\" /a \"b c\" d\\\"e f\\\\\"g h\""},
        {6, std::string("name\x01value\x01table\x01col\x02"
                        "a\x02"
                        "b\x02\x01") +
                "*\x01"
                "c\x01"
                "3\x02"
                "COLOR\x02"
                "FF0000\x02"},
        {7, "YYYY/MM/DD"},
    };
    int n = 0;
    // Names come from the position in the table, so a new entry in the middle renames all the
    // seeds behind it.
    for (const auto& [parser, text] : texts) Seed("text", "t" + std::to_string(n++), std::string(1, parser) + text);
    // Input items of the page.
    const std::pair<char, std::string> items[] = {
        {0, "RRgroup,0,1"},
        {0, "RTa,b,c"},
        {0, "RC" + SJ("はい,いいえ")},
        {1, "T:col:12"},
        {1, "T::3:extra"},
        {2, "I3 S01" + SJ("甲,乙") + " R1"},
        {3, "line1\x1F" + SJ("二行目") + "\x1F\x1F"},
    };
    // The counter starts again because these seeds go to another target and have their own prefix.
    n = 0;
    for (const auto& [parser, text] : items)
        Seed("item_values", "v" + std::to_string(n++), std::string(1, parser) + text);
    Seed("formula", "arith", "1+2*3");
    Seed("formula", "sum", "SUM(1,2)/4");
    Seed("formula", "concat", "\"a\"&\"b\"");
    // Macro text, a NUL, then the calculation program's output file.
    Seed("macro", "lines", "MSG a  b\n//c\n\n=\"MSG \"&\"x\"\nFOCUSOFF\nDBSEL Item:Col:1\nTXSEL x\nBOGUS\n");
    // The commands come with mixed line ends, CR LF and LF, and the last has none.
    Seed("macro", "commands",
         "SAVE\r\nRELOAD\nEXEC http://a.example/x\nEXEC mailto:a@b\nIEXEC list.csv\nIEXEC ..\\x.csv\n"
         "CALLINET _top http://a.example/\nDLFILE calc1\nCALC calc1 p q\nCALCE calc1\nFOCUSON\nmsg");
    // The NUL is added as a character; written inside the literal it would end the text, and the
    // program's output would be lost.
    Seed("macro", "output",
         std::string("SAVE") + '\0' +
             ":CULC:\r\nK-//PARA:/Ma\x1F"
             "b /R /Rx /Dr.pdf /Ez\r\nK-A:new\r\nK-B:\x02\r\nH-T:\r\n"
             "N-C:n0\x01n1\x01\x01n3\r\nN-Z:\x02\r\n--:\r\nK-a%:b:c\r\nnocolon\r\n\r\nK-A:after\r\n\x1A");
    Seed("profile", "seed.ini", "[A]\r\nB=1\r\n; note\r\n[ C ]\r\n D = \"x y\" \r\n");
    // Damaged as a cut or a stray file leaves it: inside an entry, inside a
    // section's name, no line of a settings file at all, an end-of-file mark.
    Seed("profile", "cut-entry.ini", "[A]\r\nB=1\r\nLon");
    Seed("profile", "cut-section.ini", "[A]\r\nB=1\r\n[Sec");
    Seed("profile", "no-settings.ini", std::string("\x8f\x01\xa9zz\r\n\x13\x7f\x02q", 10));
    Seed("profile", "eof-mark.ini", "[A]\r\nB=1\r\n\x1a\x1a");
    Seed("server_reply", "info",
         "SID=12\nWQD_RCV=http://127.0.0.1:8080/rcv?a=1\nRURL=https://x.example/n\n"
         "*HLPURL=http://h/\nRURL_FRAME=_top\nWQDOPTION=/E/SR\n");
    Seed("server_reply", "reply", std::string("RESULT=0\r\nMSG=") + SJ("更新しました") + "\r\n\0PK\x03\x04");
    Seed("server_reply", "address", "https://h.example:8443/docs/a%20b.wqd?SID=1#top");
    Seed("server_reply", "proxy-offer", " Digest realm=\"qrx\", nonce=\"abc\", qop=\"auth\"");
    // Doubled quotes inside a quoted field, a line break inside another, a field that is just a
    // tab, and bytes behind a Ctrl-Z, which old text readers take as the end of the file.
    Seed("csv", "seed.csv", "a,\"b \"\"c\"\"\",d\r\n\"e\r\nf\",\t,g\r\n\x1Atail");
}

// Tables, item-value files and tagged item files written by the engine's
// own writers, and the dialect's corners built by hand.
void ExtDataSeeds() {
    std::vector<Tkdat> items(4);
    // The contents hold what a CSV writer must quote or convert: a \x1F between lines, a comma,
    // quotes, and a control byte at the start. One column name has a comma as well. The last item
    // is a table with a column but no cells.
    items[0].name = "A";
    items[0].content = "one\x1Ftwo,\"three\"";
    items[1].name = SJ("名前");
    items[1].content =
        "\x1C"
        "tab";
    items[2].name = "T";
    items[2].flags = ITEM_TABLE;
    for (const char* c : {"c1", "c,2"}) {
        Tarry col;
        col.name = c;
        col.cells = {"x", "", "y\x1Fz"};
        items[2].table.columns.push_back(col);
    }
    items[3].name = "E";
    items[3].flags = ITEM_TABLE;
    items[3].table.columns.resize(1);
    items[3].table.columns[0].name = "c1";
    WriteItemsCsv("C:\\SEEDS\\ITEMS.CSV", items.data(), int(items.size()));
    const std::string itemFile = ReadWin("C:\\SEEDS\\ITEMS.CSV");
    // The same file is tried under three option bytes. The tagged form below gets its own values,
    // 2 and 3, because its text starts with a head before the items.
    for (uint8_t how : {0, 1, 4})
        Seed("itemfile", "items" + std::to_string(how) + ".csv", std::string(1, char(how)) + itemFile);
    const std::string tagged =
        "<WQD>\r\n*genba,Site\r\n*cnvmode,1\r\n/=Title,Name\r\n" + itemFile + "/=/\r\nA,after\r\n";
    for (uint8_t how : {2, 3})
        Seed("itemfile", "tagged" + std::to_string(how) + ".txt", std::string(1, char(how)) + tagged);
    Seed("itemfile", "noend.csv", std::string(1, '\4') + "/T,c1,zz\r\n,a,b\r\nA,v\x1A\r\n");
    // Tagged files cut: in a value, and inside a table before its end record.
    Seed("itemfile", "tagged-cut.txt", std::string(1, '\2') + tagged.substr(0, tagged.size() / 2));
    Seed("itemfile", "tagged-cut-table.txt",
         std::string(1, '\2') + "<WQD>\r\n/=Title,Name\r\n/T,c1\r\n,r0\r\n,\"r1\r\nmore");

    // Tables in the working folder are written without asking.
    const std::string dbPath = std::string(GetSessionTempFolder()) + "\\DB.CSV";
    WriteWin(dbPath, "id,name,memo\r\n");
    {
        DB_LIB db;
        if (db.Open(dbPath.c_str()) == 0) {
            // The three records cover a line break within a value, a comma and quotes that need
            // quoting, and four values against the three columns of the header. The table is
            // opened again before each further record.
            db.AddRecord(-1, CsvRecord{"1", "a", "multi\x1Fline"});
            db.Open(dbPath.c_str());
            db.AddRecord(-1, CsvRecord{"2", "b,c", "\"q\""});
            db.Open(dbPath.c_str());
            db.AddRecord(-1, CsvRecord{"3", "", "", "extra"});
        }
    }
    const std::string table = ReadWin(dbPath);
    // Three option bytes come before the table. They may be NUL, so the length is given; and the
    // name takes just the first of them, in decimal, so that first byte must differ between
    // entries: 0, 59, 30 and 39.
    for (const char* lead : {"\x00\x00\x00", "\x3B\x01\x21", "\x1E\x02\x11", "\x27\x01\x11"})
        Seed("csvdb", "table" + std::to_string(uint8_t(lead[0])) + ".csv", std::string(lead, 3) + table);
    // A table cut in its last row: read as far as it goes, the cut said.
    Seed("csvdb", "table-cut.csv", std::string("\x00\x00\x00", 3) + table.substr(0, table.size() - 3));
    Seed("csvdb", "link.txt", std::string("\x00\x01\x00", 3) + "S1 D(A)A.CSV,k=v,=OVR DT.CSV,a=1,b=2 I3");
    // Past the reader's limits (a value, a line, a line whose quoted value
    // goes on past its cut, bytes after a Ctrl-Z, a lone end mark), each
    // deleted from and added to.
    {
        const std::string longLine(kCsvLineBuffer, 'w');
        // The order counts: the entries at index 2 and 3 are used again below for the extcsv
        // target. A new entry belongs at the end, or those two indexes must change with it.
        const std::pair<const char*, std::string> beyond[] = {
            {"long-value", table + "4," + std::string(kCsvFieldBuffer + 500, 'v') + ",m\r\n5,e,f\r\n"},
            {"long-line", table + "4," + longLine + ",ghost\r\n5,e,f\r\n"},
            {"long-quoted-line", table + "4,\"" + longLine + "\nghost,x\"\r\n5,e,f\r\n"},
            {"ctrlz-tail", table + "\x1A"
                                   "6,after\r\n"},
            {"ctrlz-alone", table + "\x1A"},
        };
        for (const auto& [name, bytes] : beyond)
            Seed("csvdb", std::string(name) + ".csv", std::string("\x18\x00\x00", 3) + bytes);
        Seed("extcsv", "long-quoted-line.csv", std::string(1, '\0') + beyond[2].second);
        Seed("extcsv", "ctrlz-tail.csv", std::string(1, '\0') + beyond[3].second);
    }
    // More rows than the index holds, some cut at a NUL; indexed with a
    // condition and without.
    {
        std::string many = "id,kind\r\n";
        // Ten of the 10005 rows, the multiples of 997, hold a NUL after the "o"; the length 5
        // keeps the bytes behind it. The others say "odd" or "even" by their number, so a
        // condition on that column has about half of the rows to find.
        for (int i = 1; i <= 10005; ++i)
            many += std::to_string(i) +
                    (i % 997 == 0 ? std::string(",o\0dd", 5) : std::string(i % 2 ? ",odd" : ",even")) + "\r\n";
        Seed("csvdb", "many.csv", std::string("\x00\x00\x00", 3) + many);
        Seed("csvdb", "many-odd.csv", std::string("\x03\x01\x01", 3) + many);
    }

    // The import window: links, and search states as the window saves them.
    int linkNo = 0;
    for (const char* link : {"D+w.csv,=OVR,FIRM=X\nID,NAME,FIRM", "D-C:\\T\\w.csv,A=B,,C=D\nA,C", "Dw.csv,=x,=OVR,Q"})
        Seed("dbget", "link" + std::to_string(++linkNo), std::string(1, '\0') + link);
    Seed("dbget", "link-dbcs", std::string(1, '\0') + "D+" + SJ("作業員表.csv,氏名=作業員") + "\n" + SJ("氏名,会社"));
    // The state is saved under the name of the table, and the file that comes of it has the
    // extension KSC, which is the one read back.
    SaveSearchState("C:\\SEEDS\\S.CSV", Nstrs{{SJ("山田"), 1}, {"a,b", 3}, {"x", 200}}, 0);
    Seed("dbget", "state.ksc", std::string(1, '\1') + ReadWin("C:\\SEEDS\\S.KSC"));
    // Written by hand, as the writer would not give such lines: a number one above the 200 saved
    // before, a negative one, a line with no comma, letters for a number, and 600 bytes with no
    // line end.
    Seed("dbget", "state-bad.ksc", std::string(1, '\1') + "1\nx,201\ny,-1\nnocomma\nz,abc\n" + std::string(600, 'a'));

    // The CSV download: replies, the info file and merges.
    const std::string info = "ECODE=0\nCA_TYPE=0\nCA_TIME=20240501093017\nMRGKEY=K\n";
    // The whole input has three parts with a NUL between them: the info reply, the head of the
    // table reply and the table itself. The seeds put the first NUL in when they join info and
    // this text.
    const std::string tableReply = std::string("ECODE=0\n") + '\0' + "K,A,B\r\n1,x,\r\n9,\"n,1\",z\r\n";
    for (uint8_t how : {0, 12})
        for (uint8_t mode : {1, 2, 3})
            Seed("csvget", "replies" + std::to_string(how) + std::to_string(mode),
                 std::string(1, char(how)) + std::string(1, char(mode)) + info + '\0' + tableReply);
    // This literal holds no NUL, so it needs no length; "\0\1" in the next seed does. The second
    // reply here ends after its head, with no NUL and no table.
    Seed("csvget", "no-file-part", std::string("\x0C\2") + info + '\0' + "ECODE=0\n");
    Seed("csvget", "ecode", std::string("\0\1", 2) + "ECODE=3\n" + '\0');
    // Two calls on the same file give it two entries, the second under a Shift-JIS name, before it
    // is read back once.
    SetTimeToCsvInfo("C:\\SEEDS\\CSVINFO.DAT", "t.csv", "20240101000000");
    SetTimeToCsvInfo("C:\\SEEDS\\CSVINFO.DAT", SJ("作業員.csv"), "20240202000000");
    Seed("csvget", "info", std::string("\1\0", 2) + ReadWin("C:\\SEEDS\\CSVINFO.DAT"));
    // The merge input is the local table, a NUL and the server's table. The server has an
    // additional column in the middle, so the columns must be matched by name and not by position,
    // and one of its rows has fewer values than its header.
    Seed("csvget", "merge",
         std::string("\2\0", 2) + "K,A\r\n1,a\r\n2,\"b\nc\"\r\n" + '\0' + "K,Z,A\r\n2,z\r\n3,,q\r\n");
    Seed("csvget", "merge-nokey", std::string("\2\2") + "K,A\r\n1,a\r\n" + '\0' + "X\r\n1\r\n");
    // Past the reader's limits: a long value, a NUL in a row (after the
    // split's), a line the merged values make too long.
    Seed("csvget", "merge-long-value",
         std::string("\2\0", 2) + "K,A\r\n1,a\r\n" + '\0' + "K,A\r\n1," + std::string(6000, 'Z') + "\r\n");
    // The first NUL divides the two tables; the second lies inside the server's row and is data. A
    // split at every NUL would lose the end of that row.
    Seed("csvget", "merge-nul",
         std::string("\2\0", 2) + "K,A,B\r\n1,a\r\n" + '\0' + "K,A,B\r\n1,21" + '\0' + "-8,17000\r\n");
    {
        // Each line alone has 1 + 4 * 4001 = 16005 characters. The tables share just the key, so
        // the merged row has eight long values and 1 + 8 * 4001 = 32009 characters, twice what
        // either side had.
        std::string local = "K,A,B,C,D\r\n1", server = "K,E,F,G,H\r\n1";
        for (int i = 0; i < 4; ++i) local += "," + std::string(4000, 'L');
        for (int i = 0; i < 4; ++i) server += "," + std::string(4000, 'S');
        Seed("csvget", "merge-wide", std::string("\2\0", 2) + local + "\r\n" + '\0' + server + "\r\n");
    }
    // A server time that is no date, one past the file system's range, and
    // ones ahead of the clock, with a local table and without.
    for (uint8_t how : {0, 12})
        for (const char* time : {"20261399256161", "99991231235959", "20380119031408", "21000101000000"})
            Seed("csvget", "time" + std::to_string(how) + "-" + time,
                 std::string(1, char(how)) + "\2" + "ECODE=0\nCA_TYPE=0\nCA_TIME=" + time + "\n" + '\0' + tableReply);
    // CSVINFO.DAT with lines of every length: a long name's line, one of
    // 119 and of 120 bytes, one whose 120th byte begins "t.csv,"; lines of
    // one name twice, a blank line, a Ctrl-Z, CR-only ends and a NUL.
    {
        const std::string longName = std::string(150, 'n') + ".csv";
        // The long name has 154 bytes, so its line passes the 120-byte mark before the comma is
        // reached. The last line has no line end.
        std::string lines = "a.csv,111  \r\n" + longName + ",20240101000000\r\n";
        lines += std::string(104, 'p') + ",20240101000000\r\n";  // 119 bytes before its end
        lines += std::string(105, 'q') + ",20240101000000\r\n";  // 120
        lines += std::string(119, 'x') + "t.csv,99\r\n";
        lines += "t.csv,1\r\n\r\nt.csv,2,extra\r\n" + longName + ",3\r\nlast,9";
        Seed("csvget", "info-long-lines", std::string("\1\0", 2) + lines);
        Seed("csvget", "info-ctrl-z", std::string("\1\0", 2) + "t.csv,1\r\n" + longName + ",2\r\n\x1A" + "b.csv,3\r\n");
        Seed("csvget", "info-cr-ends", std::string("\1\0", 2) + "a.csv,1\rt.csv,2\r" + longName + ",3\r\n");
        // The NUL comes after the long name and ",4", so it is far behind the 120-byte mark; the
        // length 18 keeps the bytes after it and the whole next line.
        Seed("csvget", "info-nul", std::string("\1\0", 2) + longName + std::string(",4\0tail\r\nt.csv,5\r\n", 18));
    }
    // Merges the reader would take otherwise than the file holds them: rows
    // after a Ctrl-Z, one cut by it, one as the end mark; CR-only line ends
    // and a CR in a value, in either table; quotes left open, at the end,
    // at the server's Ctrl-Z; quoted values over lines that close.
    const std::pair<const char*, std::pair<std::string, std::string>> merges[] = {
        {"merge-after-ctrl-z", {"K,A\r\n1,a\r\n\x1A\r\n5,e\r\n", "K,A\r\n1,z\r\n"}},
        {"merge-ctrl-z-in-row", {"K,A\r\n1,a\r\n2,b\x1A", "K,A\r\n1,z\r\n"}},
        {"merge-ctrl-z-end", {"K,A\r\n1,a\r\n\x1A", "K,A\r\n1,z\r\n2,y\r\n"}},
        {"merge-local-cr-ends", {"K,A\r1,a\r2,b\r", "K,A\r\n1,z\r\n"}},
        {"merge-local-cr-value", {"K,A\r\n1,a\rb\r\n", "K,A\r\n1,z\r\n"}},
        {"merge-server-cr-ends", {"K,A\r\n1,a\r\n", "K,Z\r1,z\r"}},
        {"merge-local-open-quote", {"K,A\r\n1,\"a\r\n2,b\r\n", "K,A\r\n2,z\r\n"}},
        {"merge-local-doubled-quote-end", {"K,A\r\n1,\"a\"\"", "K,A\r\n1,z\r\n"}},
        {"merge-server-open-quote", {"K,A\r\n1,a\r\n", "K,A\r\n1,\"z\r\n2,y\r\n"}},
        {"merge-server-quote-at-ctrl-z", {"K,A\r\n1,a\r\n", "K,A\r\n1,\"z\x1A\"\r\n"}},
        {"merge-server-ctrl-z", {"K,A\r\n1,a\r\n", "K,A\r\n1,z\r\n\x1A\r\n2,y\r\n"}},
        {"merge-closed-quotes", {"K,A\r\n1,\"a\r\nb\"\r\n", "K,A\r\n2,\"y\r\nx\"\r\n"}},
    };
    // The first text of each pair is the local table and the second the server's, as in the merge
    // seeds above.
    for (const auto& [name, tables] : merges)
        Seed("csvget", name, std::string("\2\0", 2) + tables.first + '\0' + tables.second);

    Seed("extcsv", "table.csv", std::string(1, '\0') + table);
    Seed("extcsv", "items.csv", std::string(1, '\0') + itemFile);
    Seed("extcsv", "corners.csv",
         std::string(1, '\0') + "\"a\"b\",\"\"\"x\"\"\",,\t\r\n\"l1\nl2\nl3\",\"a\"\rb\r\nlast,\"\"\r\n\"z\x1A\"\r\n");
    Seed("extcsv", "choices.csv", std::string(1, '\1') + "x,a\r\n,\r\ny\r\nw,\"b\nc\"\r\n");
}

// Record files of a note with the target section in the middle, at the
// end, stamped already, and with a line too long to be a header.
void ConfirmationSeeds() {
    // The stamp line stands both in an earlier section of the same name but another date and in
    // the wanted one, so a reader that matches the name without the date would find the wrong
    // place.
    const std::string stamp = "T-stamp:UID=clerk,PAGE=0,CPOSX=1,CPOSY=2,TYPE=0,HKIND=1,PIX=CL;\r\n";
    Seed("confirmation", "middle",
         "first\r\n:Other 1\r\nx\r\n:Doc 2024/04/01\r\n" + stamp + ":Doc 2024/05/01 n\r\nbody\r\n" + stamp +
             ":Next\r\ntail\r\n\x1A");
    // This one has bare LF ends and no end-of-file mark, and the target section runs to the end of
    // the file, with no header behind it to stop at.
    Seed("confirmation", "last", "head\n:Doc 2024/05/01\nbody\n");
    Seed("confirmation", "stamped",
         "head\r\n:Doc 2024/05/01\r\nT-stamp:UID=boss,PAGE=0,CPOSX=100,CPOSY=200,TYPE=0,HKIND=1,PIX=BO;\r\n\x1A");
    Seed("confirmation", "long-line", "head\n:Doc 2024/05/01\n:" + std::string(6000, 'x') + "\nT-stamp:\n");
}

// The sample site's library files: its sheet library, document set and
// record files (the note and record names the targets use put in).
void LibrarySeeds() {
    // The site is written to a folder of its own under the fuzz root, so that it can be removed as
    // a whole at the end. The paths below are real ones, not made-up drive paths, as the site has
    // its own drive folder inside.
    const std::filesystem::path site = std::filesystem::path(qrxfuzz::Root()) / "seed-site";
    std::string error;
    if (!wqdtool::WriteSampleSite(site.string(), error)) {
        Fail("sample site: " + error);
        return;
    }
    auto slurp = [&](const char* rel) {
        std::ifstream in(site / rel, std::ios::binary);
        std::stringstream b;
        b << in.rdbuf();
        return b.str();
    };
    auto replaceAll = [](std::string text, const std::string& from, const std::string& to) {
        // The search goes on behind the text just put in, so a replacement that contains the
        // searched text would not be replaced again without end. An npos from the first search
        // skips the loop and gives the text back as it was.
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    };
    const std::string ssd = slurp("drive_c/QRXSYS/sample1.SSD");
    const std::string ssv = slurp("drive_c/QRXSYS/SHIZAISET.SSV");
    const std::string daily = replaceAll(slurp("drive_c/QRXLIB/GENBA01/NIPPO.KSX"), SJ("見本書類（工事日報）"), "NOTE");
    const std::string common = replaceAll(slurp("drive_c/QRXLIB/GENBA01/資材台帳.KYX"), SJ("資材台帳"), "REC");
    // slurp gives an empty string for a file that is not there, so this catches a sample site
    // whose file names have changed.
    if (ssd.empty() || ssv.empty() || daily.empty() || common.empty()) Fail("sample site: a file is missing");
    Seed("library", "sheets.ssd", std::string(1, '\0') + ssd);
    Seed("library", "set.ssv", std::string(1, '\1') + ssv);
    // Library bytes behind the selector of a document set: the reader gets a well-formed file of
    // the wrong kind.
    Seed("library", "sheets-as-set.ssv", std::string(1, '\1') + ssd);
    VCnames names;
    names.emplace_back(-1, 0, "A");
    names.emplace_back(-1, 0, SJ("資材台帳").c_str());
    names[1].group = 1;
    names[1].SetComment("c");
    for (bool full : {false, true}) {
        std::string bytes;
        {
            // The writer has its own scope and is gone before the bytes are used. The names are
            // written anew for each of the two forms, full and short.
            RecordWriter w(bytes);
            names.Write(w, full);
        }
        Seed("library", full ? "names-full" : "names-short", std::string(1, '\2') + bytes);
    }
    Seed("records", "note.ksx", std::string(1, '\0') + daily);
    Seed("records", "note-and-common.ksx", std::string(1, '\x0c') + common);
    Seed("records", "grammar.ksx",
         std::string(1, '\0') +
             ":BASE:\r\n:NOTE:\r\n:NOTE:2024 01 02\r\nM-:memo\r\nK-a%:b:c\r\nK-p%%q:v\r\n"
             "H-T:\x02\r\nN-c1:x\x01y\r\n--:\r\nT-check:2\r\nT-stamp:S\r\n\r\nK-after:x\r\n"
             ":NOTE 2024/01/03 10:00 [F]L\r\nK-a:1\r\n:CULC\r\nK-//PARA:p\r\nK-b:2");
    // Removed after the last slurp; the earlier return on a failed site leaves whatever had been
    // written.
    std::filesystem::remove_all(site);
}

// The page view's small readers, the cabinet reader and the registry store.
void ViewerAndPlatformSeeds() {
    const std::string options[] = {
        "",
        "FRAMETYPE=ON,FRAMEWIDTH=4,FRAMECOLOR1=ff0000,FRAMECOLOR2=0000ff,BGCOLOR=dfdfdf,TEXT=" + SJ("ファイル転送") +
            ",TEXTCOLOR=000080,TEXTALIGN=CENTER,FONT=" + SJ("ＭＳ ゴシック") +
            ",FONTSIZE=24,FONTBOLD=ON,FONTITALIC=ON,FONTUNDER=ON,FONTSTRIKE=ON,ICON=ON,ICONALIGN=RIGHT,ICONADJUST="
            "ICONFIX",
        "frametype=off,iconadjust=frame_keep_ratio,iconalign=center,TEXT=a=b,FONTSIZE=5000,FRAMEWIDTH=0",
        "ICONADJUST=FRAME,ICON=OFF,BGCOLOR=zz,FRAMEWIDTH=-3,nofield,TEXTALIGN=RIGHT,TEXT=",
    };
    int n = 0;
    for (const std::string& o : options) Seed("drop_clip", "panel" + std::to_string(n++), std::string(1, '\0') + o);
    ClipBlock block;
    block.kind = kClipBlockKindFigures;
    // The bounds include a negative edge and 32767, the largest signed 16-bit number.
    block.bounds = {-20, 100, 3000, 32767};
    block.path = "C:\\TEMP\\WQDS0001\\CLIPFILE";
    Seed("drop_clip", "block", std::string(1, '\1') + EncodeClipBlock(block));
    // The block is used again: the kind and path change and the bounds stay. Encoding gives a
    // finished string, so the first seed is not touched. The folder's character again has a
    // backslash as its second Shift-JIS byte, followed by a step up.
    block.kind = 2;
    block.path = SJ("C:\\TEMP\\表\\..\\CLIPFILE");
    Seed("drop_clip", "block-other", std::string(1, '\1') + EncodeClipBlock(block));

    // Relies on PackageSeeds having run and left this file on the drive.
    const std::string base = ReadWin("C:\\SEEDS\\sample1.wqd");
    Seed("cabinet", "base.cab", StoredCabinet({{"BASE.wqd", base, 0x20}}));
    Seed("cabinet", "two.cab", StoredCabinet({{"BASE.wqd", "WQD", 0x01}, {SJ("サブ\\表.txt"), "text", 0x27}}));
    // One name climbs out with ".." and the other is absolute, so an extraction has to decide what
    // to do with names that do not stay below its folder.
    Seed("cabinet", "climbing.cab", StoredCabinet({{"..\\..\\x.bat", "echo", 0x20}, {"/abs/y", "y", 0x20}}));
    // A cabinet data block holds at most 32768 bytes, so 70000 bytes need three or more and the
    // file has to be put together from them.
    Seed("cabinet", "large.cab", StoredCabinet({{"big.bin", std::string(70000, 'z'), 0x20}}));

    auto hex = [](const std::string& s) {
        static const char* d = "0123456789abcdef";
        std::string out;
        // The loop variable is unsigned so that a byte above 0x7F gives an index from 0 to 15; a
        // signed char shifted right could be negative. "P", 0x50, becomes "50".
        for (unsigned char c : s) {
            out += d[c >> 4];
            out += d[c & 15];
        }
        return out;
    };
    // Names and data are written in hex, so that spaces, NULs and Shift-JIS bytes cannot break the
    // lines, and a "-" stands where a name or data is empty. The value lines belong to the key
    // line before them.
    Seed("registry", "store.reg",
         "K " + hex("Software\\Tarsume") + "\nV 1 " + hex("Path") + " " + hex("C:\\JOV") + "\nV 4 - " +
             hex(std::string("\x01\x00\x00\x00", 4)) + "\nK " + hex(".wqd") + "\nV 1 - " + hex("QrXWeb.Document") +
             "\nK " + hex("Software\\Tarsume\\Sub") + "\nV 3 " + hex("Bin") + " -\n");
    Seed("registry", "cut.reg", "K " + hex("Software") + "\nV 1 - 3");
    Seed("registry", "no-store.reg", std::string("\x8f\x01\xa9zz\r\n\x13\x7f\x02q", 10));
    Seed("registry", "damaged.reg", "V 1 00 00\nK zz\nK 4\nV x y z\nK " + hex("Software") + "\nV 99 6g 0\n");
}

}  // namespace

// ---- the temporary-save store's index and WEB clips

void PutLe16(std::string& s, unsigned v) {
    // Writes the low byte first whatever the machine's own order: 0x0C5A becomes 5A 0C, the two
    // bytes that the "empty" index seed spells out by hand.
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
void PutLe32(std::string& s, uint32_t v) {
    // Takes the bytes from the lowest up: i = 0 gives bits 0 to 7, i = 3 gives bits 24 to 31.
    for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
}

void StoreAndClipSeeds() {
    auto text = [](std::string& s, const std::string& t) {
        // The stored length counts the terminating NUL, so "site" is written with the length 5.
        PutLe16(s, unsigned(t.size() + 1));
        s += t;
        s += '\0';
    };
    std::string index;
    // The third word is the number of entries and must match the loop below. The "empty" seed has
    // the same head with 0 there.
    PutLe16(index, 0x0C5A);
    PutLe16(index, 1);
    PutLe16(index, 3);
    const std::string sites[] = {"site", SJ(" [自動保存] ") + "site", "other"};
    for (int i = 0; i < 3; ++i) {
        text(index, "KBX" + std::to_string(1000 + i) + ".TMP");
        text(index, sites[i]);
        text(index, "document " + std::to_string(i));
        // The times are 86400 seconds apart, so the three entries fall on successive days.
        PutLe32(index, 1700000000u + uint32_t(i) * 86400u);
    }
    Seed("store_index", "three", index);
    Seed("store_index", "empty", std::string("\x5A\x0C\x01\x00\x00\x00", 6));
    // Seven bytes take away the four of the last time and three of the text before it: the
    // terminator, the "2" and the space. The head still promises three entries.
    Seed("store_index", "damaged", index.substr(0, index.size() - 7));
    Seed("work_files", "list", "@T/inside.wqd\n@T/SUB\n@T/SUB/deep.wqd\n@T/../outside.txt\n");
    Seed("work_files", "cut", "@T/inside.wqd\n@T/ins");
    Seed("work_files", "beside", "@R/~WQ0001.TMP\n@T/WQDC77\n@R/outside.txt\n@T/./inside.wqd\n@T/SUB\n");
    Seed("work_files", "settings", "@R/QRXWEB.INI.4242.~wr\n@R/QRXWEB.INI\n");
    // Every kind of work name the target plants, each named by a line: the
    // list's own process's of every ending, another's, the old forms and a
    // user's look-alikes, outside the temporary folder and inside it.
    const std::string part = "0123456789uv", pid = "99999999";
    std::string every;
    for (const std::string& name : std::vector<std::string>{
             "QRXWEB.INI." + pid + "." + part + ".~wr", "report.wqd." + pid + "." + part + ".~cp",
             "out.pdf." + pid + "." + part + ".NEW", "got.wqd." + pid + "." + part + ".part",
             "~WQ." + pid + "." + part + ".TMP", "SSD." + pid + "." + part + ".WRK", "QRXWEB.INI." + pid + ".~wr",
             "QRXWEB.INI.4242." + part + ".~wr", "QRXWEB.INI." + pid + ".0123456789UV.~wr",
             "report.wqd." + pid + "." + part + ".doc", "~WQ0001.TMP", "SSD00001001.WRK", "got.wqd.partAb12Cd",
             "archive.part01.rar", "book.part01.pdf", "backup.20240101.NEW", "plan.~cp", "QRXWEB.INI", "outside.txt"})
        every += "@R/" + name + "\n";
    // Folders of a work name: a mail's folder on its way in or out, one in a
    // folder others may add names to, another process's, the old form.
    for (const std::string& name : std::vector<std::string>{"MAIL/111-1-0." + pid + "." + part + ".WRK",
                                                            "SHARED/sent." + pid + "." + part + ".WRK",
                                                            "sent.4242." + part + ".WRK", "sent." + pid + ".WRK"})
        every += "@R/" + name + "\n";
    for (const std::string& name : std::vector<std::string>{
             "inside.wqd", "archive.part01.rar", "tmp." + pid + "." + part + ".wqd", "QRXSTAMP.4242.~wr", "WQDC" + pid,
             "WQDC77", "WQDA" + pid, "WQDA77", "SUB", "SUB/deep.wqd"})
        every += "@T/" + name + "\n";
    Seed("work_files", "every_kind", every);
    // The same names spelt through the temporary folder's parent, cut short,
    // or carrying a NUL: none of them is a whole plain line.
    std::string spelt;
    // Each name is spelt three ways: through the parent of the temporary folder, with a NUL before
    // the line end, and through a "." folder. The last line added below is cut before its ending
    // and has no line end.
    for (const std::string& name :
         std::vector<std::string>{"QRXWEB.INI." + pid + "." + part + ".~wr", "out.pdf." + pid + "." + part + ".NEW"}) {
        spelt += "@T/../" + name + "\n";
        spelt += "@R/" + name + std::string(1, '\0') + "\n";
        spelt += "@R/./" + name + "\n";
    }
    spelt += "@R/~WQ." + pid + "." + part;  // no line end
    Seed("work_files", "spelt_otherwise", spelt);

    std::string clip = "U\x0B\x01\x00";
    auto record = [&](unsigned tag, const std::string& data) {
        // A record is a 16-bit tag, a 16-bit zero, a 32-bit length and the data. The length leaves
        // out these eight bytes, so "first record" is stored with 12 and takes 20 in all.
        PutLe16(clip, tag);
        PutLe16(clip, 0);
        PutLe32(clip, uint32_t(data.size()));
        clip += data;
    };
    record(0x1101, "first record");
    record(0x1001, std::string("WQDCLIP=PASTE\nSID=1\n") + '\0');
    record(0x1301, "");
    record(0x2001, "last record");
    Seed("webclip", "records", clip);
    // The last record still says 11 bytes and just 8 are left, so a reader that trusts the length
    // would run past the end.
    Seed("webclip", "cut", clip.substr(0, clip.size() - 3));
}

// ---- version check (host frames)
void VersionSeeds() {
    Seed("version", "keys", "CHKVER=1.3.100.0\nXCHKVER=2.0\nMCHKVER=1.3.94.0\nRURL=http://h/p\nXCHKMAC=CHK\n");
    // Version numbers with a minus sign, a part too big for 32 bits, a letter for a part, nothing
    // at all, and five parts in place of four.
    Seed("version", "odd", "CHKVER=-1.99999999999.x.4\nXCHKVER=\nMCHKVER=1.3.94.0.7\n");
    // The value follows the equals sign after several spaces, and the last line has no line end.
    Seed("version", "ldcustom", "a=1\r\n" + qrx::SJ("Forms - ユーザ入力情報 - 個人コード =") + "   K123\r\nlast");
}
// ---- end version check

// Batch-print lists: addresses of every kind the printing takes or refuses.
void BatchListSeeds() {
    Seed("batch_list", "kinds",
         std::string(1, '\0') +
             "http://h/files/a.pdf\tPDF\nhttp://h/files/b.wqd\tpackage\nabc\tbad\nhttp://h/x.exe\tprogram\n"
             "http://h/..\tdots\nhttp://h/x\\..\\qrxwrk.wqd\tback\nhttp://h.example/noext\tnoext\n");
    // The middle line is a lone tab: neither address nor title, between two lines that are
    // complete.
    Seed("batch_list", "gap", std::string(1, '\1') + "first\thttp://h/a.txt\n\t\nafter\thttp://h/b.png\n");
}

// The filing box's settings: a header, other forms, the form with a quoted
// field over two lines, a list name; and one cut at a Ctrl-Z.
void BoxSettingsSeeds() {
    Seed("box_settings", "list",
         std::string(1, '\0') + "FORM,TEXT,I1,I2,I3,LIST\r\nT1,x,A\r\nT0,\"two\nlines\",A,B,,LIST\r\nT0,later\r\n");
    // The Ctrl-Z comes inside a quoted field that is still open, so the end of the text is met in
    // the middle of a field.
    Seed("box_settings", "ctrlz", std::string(1, '\2') + "FORM\r\nForm,\"open\x1a,A\r\n");
}

// Sites and photos: a site file, a list file with a name that leaves the
// folder, update lists of every line kind, layouts and layout files, and
// driver records with the composite fields.
void SiteSeeds() {
    const std::string site = qrx::SJ(":GENBA:工事名") + "\r\n" + qrx::SJ("K-工事名:") + qrx::SJ("本町") +
                             "\x1F"
                             "2\r\n";
    Seed("sites", "site-file", std::string(1, '\0') + site);
    Seed("sites", "site-file-lf", std::string(1, '\0') + qrx::SJ(":GENBA:工事名") + "\nK-x:\n");
    // Cut in its name's line and in its first line: each says why no site.
    Seed("sites", "site-file-cut", std::string(1, '\0') + site.substr(0, site.size() / 2));
    // Five bytes leave ":GENB", so not even the first keyword is whole.
    Seed("sites", "site-file-cut-head", std::string(1, '\0') + site.substr(0, 5));
    Seed("sites", "list-file", std::string(1, '\1') + "UAI0001,\nUAI0002,v\r\n\n..\\OUTSIDE,\nUAI0003");
    Seed("sites", "update-list", std::string(1, '\2') + "U,PC01\nD,DOC,1\nd,doc\nK,A,v\nK,B,w\nX,1,2,3\nD\n");
    // The selector alone: the update list behind it has no bytes.
    Seed("sites", "update-empty", std::string(1, '\2'));
    Seed("sites", "layout", std::string(1, '\3') + qrx::SJ("40,2;ＩＤ番号;撮影年月日,日付,2;工種＋,,3;;参考図１,,0;"));
    Seed("sites", "layout-file",
         std::string(1, '\3') + "GALVO\n0\n" + qrx::SJ("工事写真") + "\n" + qrx::SJ("30;工種;") + "\n");
    // The layout and the record share one input with a NUL between them. In the record, names and
    // values take turns, each closed by \x01; the literals are split there because a digit or a
    // letter from a to f would join the escape.
    Seed("sites", "record",
         std::string(1, '\4') + qrx::SJ("写真種＋;工種＋,,2;撮影箇所＋;撮影年月日;") + std::string(1, '\0') +
             qrx::SJ("ＩＤ番号\x01"
                     "7\x01ファイル名\x01"
                     "a.jpg\x01工種\x01土工\x01撮影年月日\x01"
                     "2001\x01"));
}

// Attachment packs written by the pack writer (two files, one of them
// empty), and built ones with an unknown tag, a long name, a count above
// the entries and a wrong magic.
void AttachPackSeeds() {
    const std::string dir = "C:\\TEMP\\PACKSEED\\";
    // The parent folder is made first, then the folder in it.
    qrx::CreateFolder("C:\\TEMP");
    qrx::CreateFolder("C:\\TEMP\\PACKSEED");
    WriteWin(dir + "a.txt", qrx::SJ("工程表の中身"));
    WriteWin(dir + "b.bin", "");
    const int fd = qrx::FileOpen(dir + "PACK", qrx::kOpenWrite | qrx::kOpenCreate | qrx::kOpenTruncate);
    // Each file is given as the name to store and the path to read, so the Shift-JIS name in the
    // pack need not exist on the drive. A negative handle ends the test before the writer is
    // called.
    if (fd < 0 || WriteAttachmentPack(fd, {{qrx::SJ("工程表.xls"), dir + "a.txt"}, {"b.bin", dir + "b.bin"}}) != 0) {
        std::fprintf(stderr, "fuzz_seeds: attachment pack not written\n");
        g_failed = true;
    }
    // Closed before the pack is read back by its path.
    if (fd >= 0) qrx::FileClose(fd);
    const std::string pack = ReadWin(dir + "PACK");
    Seed("attach_pack", "written-read", std::string(1, '\0') + pack);
    Seed("attach_pack", "written-load", std::string(1, '\1') + pack);
    auto u16 = [](unsigned v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
    // A field is a 16-bit tag, a 32-bit length and the data, low bytes first. The braces build the
    // string from single characters, so zero bytes are kept.
    auto tag = [&](unsigned t, const std::string& d) {
        const uint32_t n = uint32_t(d.size());
        return u16(t) + std::string{char(n & 0xFF), char((n >> 8) & 0xFF), char((n >> 16) & 0xFF), char(n >> 24)} + d;
    };
    // The count says 4 and two entries follow. The first has an unknown tag before its name, so a
    // reader has to skip a field by its length; the second has a name of 40000 bytes.
    const std::string odd = u16(0xA5B6) + u16(4) + u16(0xAA55) + tag(0x0777, "zz") +
                            tag(0x0101, std::string("a.txt\0", 6)) + tag(0x0204, "x") + u16(0) + u16(0xAA55) +
                            tag(0x0101, std::string(40000, 'n')) + tag(0x0204, "y") + u16(0) + u16(0);
    Seed("attach_pack", "odd-tags-load", std::string(1, '\1') + odd);
    Seed("attach_pack", "odd-tags-read", std::string(1, '\2') + odd);
    // Just the first two bytes are replaced; the rest is the pack as written, so the magic alone
    // can be the reason to refuse it.
    Seed("attach_pack", "wrong-magic", std::string(1, '\3') + u16(0x200A) + pack.substr(2));
    // The unit program's answers: agreeing, refusing the topic, refusing
    // the advise, a line with no end, a long line.
    Seed("dde_notice", "agree", "OK\nACK\nACK\n");
    Seed("dde_notice", "no-topic", "NO\n");
    Seed("dde_notice", "no-advise", "OK\nNACK\n");
    Seed("dde_notice", "unended", "OK\nAC");
    Seed("dde_notice", "long", "OK\n" + std::string(300, 'A') + "\n");
}

// A sheet library whose sheet ends in common items, plain and table: their
// short records end after the name, shorter than any other item record.
// Changes the system folder, so it runs last.
void ShortCommonItemSheetSeed() {
    const std::string sys = "C:\\SEEDS\\SSD\\";
    std::error_code ec;
    std::filesystem::create_directories(qrx::ToLinuxPath(sys), ec);
    // Global state: the library file is created in this folder, and whatever runs afterwards would
    // see it as the system folder too.
    SetSystemDir(sys.c_str());
    TDicAry groups;
    TDic group;
    group.key = "G";
    groups.push_back(group);
    VCnames names;
    names.emplace_back(-1, 0, "N");
    Tkdats items(5, 0, 5);
    Tkdat own;
    own.name = "own";
    own.content = "o";
    items.items.push_back(own);
    for (const char* name : {"T", "A", "B"}) {
        Tkdat k;
        k.name = name;
        // The three linked items differ in one flag: "T" is a table, "A" and "B" are plain. The
        // item before them is the sheet's own and has content.
        k.flags = ITEM_LINKED | (name[0] == 'T' ? ITEM_TABLE : 0);
        k.group = 0;
        items.items.push_back(k);
    }
    MNote note;
    std::string description = "d";
    SSDSheet sheet;
    // The sheet holds pointers to the locals above and owns none of them, so they must stay alive
    // until WriteSheet has returned.
    sheet.headWord = 0;
    sheet.groups = &groups;
    sheet.names = &names;
    sheet.items = &items;
    sheet.note = &note;
    sheet.description = &description;
    SSDlib lib;
    lib.library = "SHORT";
    TDic member;
    member.key = "F";
    // The calls build on one another: the archive is created, a member is begun, the sheet is
    // written into it and the member is ended. The file is read after that.
    if (lib.CreateArchive("seed") != 0 || lib.BeginWriteMember(member) != 0) {
        Fail("short common item sheet: no library");
        return;
    }
    const int written = lib.WriteSheet(sheet);
    // The member is ended even when the sheet was not written, with the failure passed on, because
    // a begun member must not stay open. The end is tested first, so it runs in both cases.
    if (lib.EndWriteMember(written != 0) != 0 || written != 0) {
        Fail("short common item sheet: not written");
        return;
    }
    Seed("library", "short-common-items.ssd", std::string(1, '\0') + ReadWin(sys + "SHORT.SSD"));
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds OUT\n");
        return 2;
    }
    // Made absolute before the environment is set up, so a later change of the working folder
    // cannot move the output.
    g_out = std::filesystem::absolute(argv[1]);
    LLVMFuzzerInitialize(&argc, &argv);
    ResetSysEnvForTest();
    CreateSessionTempFolder();
    PackageSeeds();
    StoreAndClipSeeds();
    // The environment is reset and a new session folder made, so that the figure seeds and those
    // after them do not build on what the package seeds left in it. The files on the made-up drive
    // are still needed.
    ResetSysEnvForTest();
    CreateSessionTempFolder();
    FigureSeeds();
    ItemSeeds();
    EntryCheckSeeds();
    TableRowSeeds();
    ArchiveSeeds();
    AppendedSeeds();
    PictureSeeds();
    OleSeeds();
    IdLookupSeeds();
    SealSeeds();
    TextSeeds();
    VersionSeeds();
    ExtDataSeeds();
    BatchListSeeds();
    BoxSettingsSeeds();
    ConfirmationSeeds();
    LibrarySeeds();
    ViewerAndPlatformSeeds();
    // HostSeeds lives in another source file and cannot reach Seed or Fail in the unnamed
    // namespace here, so both are handed to it, along with the first sample package.
    HostSeeds([](const char* target, const std::string& name, const std::string& bytes) { Seed(target, name, bytes); },
              Fail, ReadWin("C:\\SEEDS\\sample1.wqd"));
    SiteSeeds();
    AttachPackSeeds();
    ShortCommonItemSheetSeed();
    RemoveSessionTempFolder();
    std::printf("fuzz_seeds: %d seeds in %s\n", g_count, g_out.c_str());
    // A wrong call gives 2, a run with any reported problem 1. The seeds made up to then stay in
    // place either way.
    return g_failed ? 1 : 0;
}
