// The photo driver, the photo list and the photo sheet.
#include "engine/setup/photo/photo_driver.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/common/env/sysenv.h"
#include "engine/common/items/items.h"
#include "engine/document/figures/fig_attr.h"
#include "engine/document/package/edit_lock.h"
#include "engine/document/pictures/jpeg.h"
#include "engine/setup/photo/photo_layout.h"
#include "engine/setup/site/plain_name.h"
#include "platform/cp932.h"
#include "platform/dynlib.h"
#include "platform/files.h"
#include "platform/gdi/dib.h"
#include "platform/winpath.h"

namespace {

// Entry points of the driver (C calling convention).
using PxdTestFn = int (*)();
using PxdStartFn = int (*)(const char* siteFolder);
using PxdOpenAryFn = int (*)(int, const char*, const char*, const char*);
using PxdGetAryFn = int (*)(char* buffer);
using PxdCloseAryFn = int (*)();
using PxdEndFn = int (*)();
using PxdSelectFn = int (*)(std::uintptr_t window, const char* text, int, int);
using PxdGetDataFn = int (*)(int number, char* buffer);

// All entry points live in one value beside the handle, so assigning a fresh PhotoDriver{} clears
// them together. An entry point the library lacks is meant to stay null, which is why the callers
// test each pointer, not just lib, before calling it.
struct PhotoDriver {
    qrx::LibraryHandle lib = nullptr;
    PxdTestFn test = nullptr;
    PxdStartFn start = nullptr;
    PxdOpenAryFn openAry = nullptr;
    PxdGetAryFn getAry = nullptr;
    PxdCloseAryFn closeAry = nullptr;
    PxdEndFn end = nullptr;
    PxdSelectFn select = nullptr;
    PxdGetDataFn getData = nullptr;
};

// The one driver of the whole program, shared by the list functions and the sheet. A non-null lib
// is the sign that it is loaded and started; LoadPhotoDriver resets the value when the start
// fails.
PhotoDriver Driver;

// Looks the name up in Driver.lib, so lib must be set first. The cast checks nothing: Fn must
// match the export's real parameters and result.
template <class Fn>
Fn Bind(const char* name) {
    return reinterpret_cast<Fn>(qrx::GetProcAddressByName(Driver.lib, name));
}

// A record buffer the driver fills: one byte more than it is told, always
// zero, so no read runs past it whatever the driver wrote.
struct RecordBuffer {
    char bytes[kPhotoRecordSize + 1] = {};
    // Counts up to the first zero byte, at most 4000, so a record that fills the whole buffer
    // still has a proper length.
    size_t Length() const { return strnlen(bytes, kPhotoRecordSize); }
};

// The literals here are UTF-8, while item, column and field names are compared byte for byte in
// the converted form. A bare literal in such a comparison would not match its Japanese name.
const std::string& Name(const char* utf8) { return qrx::SJ(utf8); }

// With last set the loop runs to the end and keeps the latest match; otherwise it stops at the
// first. The pointer leads into the items themselves, so changes through it change the document.
// Null when no item has the name.
Tkdat* FindItem(Tkdats& items, const char* utf8Name, bool last) {
    Tkdat* found = nullptr;
    for (Tkdat& k : items.items) {
        if (k.name != Name(utf8Name)) continue;
        found = &k;
        if (!last) break;
    }
    return found;
}

// Fills one row of the table from a record.
void FillRow(Tarrys& table, int row, const char* record, size_t size, int allColumn) {
    std::string all;
    const auto pairs = ReadPhotoRecord(record, size, &all);
    // Each pair goes to every column of its name. A pair without a column is dropped, and a later
    // pair of the same name overwrites the earlier one.
    for (const auto& [name, value] : pairs) {
        for (int c = 0; c < table.ColumnCount(); ++c) {
            if (table.columns[size_t(c)].name == name) table.SetCell(c, row, value, false);
        }
    }
    // This column gets the number as the driver gave it, not the five-digit form the pairs carry.
    // A record without a number sets the cell empty.
    if (allColumn >= 0) table.SetCell(allColumn, row, all, false);
}

// Looked up once before the rows are filled; -1 tells FillRow to leave this step out.
int AllColumn(const Tarrys& table) {
    for (int c = 0; c < table.ColumnCount(); ++c)
        if (table.columns[size_t(c)].name == Name("全情報")) return c;
    return -1;
}

// The value of the first (or last) pair of that name; empty when none.
std::string Value(const std::vector<std::pair<std::string, std::string>>& pairs, const std::string& name, bool last,
                  bool* found = nullptr) {
    std::string v;
    bool any = false;
    for (const auto& p : pairs) {
        if (p.first != name) continue;
        v = p.second;
        any = true;
        if (!last) break;
    }
    // Tells a pair with an empty value from no pair at all, which the returned string alone cannot
    // do. The sheet depends on the difference.
    if (found) *found = any;
    return v;
}

// The sheet's positions are worked out in 64 bits, since a stored layout can hold huge line
// counts; this holds them at the ends of int instead of letting them wrap.
int Clamp(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int(v); }

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

}  // namespace

// ---- driver ----

bool LoadPhotoDriver() {
    // A second call answers at once and does not start the driver again, even if the site folder
    // has changed since.
    if (Driver.lib) return true;
    // From the program's own folder only, by its full path.
    Driver.lib = qrx::LoadLibraryFrom(qrx::ToLinuxPath(GetProgramDir()), "Zupxdrv.dll");
    if (!Driver.lib) return false;
    Driver.test = Bind<PxdTestFn>("PXD_test");
    Driver.start = Bind<PxdStartFn>("PXD_Start");
    Driver.openAry = Bind<PxdOpenAryFn>("PXD_OpenAry");
    Driver.getAry = Bind<PxdGetAryFn>("PXD_GetAry");
    Driver.closeAry = Bind<PxdCloseAryFn>("PXD_CloseAry");
    Driver.end = Bind<PxdEndFn>("PXD_End");
    Driver.select = Bind<PxdSelectFn>("PXD_Select");
    Driver.getData = Bind<PxdGetDataFn>("PXD_GetData");
    std::string site;
    MakeSysPathStr(site, SP_DIR_SITE, nullptr, nullptr);
    // The start answers 0 for success. On a missing entry point or a failed start the library is
    // freed and the value reset, so PhotoDriverLoaded stays false and a later call tries afresh.
    if (!Driver.test || !Driver.start || Driver.start(site.c_str()) != 0) {
        qrx::FreeLibraryHandle(Driver.lib);
        Driver = PhotoDriver{};
        return false;
    }
    return true;
}

void UnloadPhotoDriver() {
    if (!Driver.lib) return;
    // The end call must come before the library is freed, as its code lies in that library. The
    // reset afterwards leaves no pointer into unloaded code.
    if (Driver.end) Driver.end();
    qrx::FreeLibraryHandle(Driver.lib);
    Driver = PhotoDriver{};
}

bool PhotoDriverLoaded() { return Driver.lib != nullptr; }

std::vector<std::pair<std::string, std::string>> ReadPhotoRecord(const char* record, size_t size, std::string* rawId) {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (!record) return pairs;
    const size_t n = strnlen(record, size);
    // Pieces alternate between name and value, each closed by 0x01. Five pieces give two pairs:
    // the fifth is a name without its value and is left out.
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t i = 0; i < n; ++i) {
        if (record[i] == 0x01) {
            pieces.emplace_back(record + start, i - start);
            start = i + 1;
        }
    }
    // Bytes after the last 0x01 end no field: a record cut short.
    for (size_t i = 0; i + 1 < pieces.size(); i += 2) pairs.emplace_back(pieces[i], pieces[i + 1]);
    const std::string& idName = Name("ＩＤ番号");
    bool hasId = false;
    std::string number = "00000";
    // The number is looked for in a pass of its own because the file name pair may stand before
    // it. Only the first number pair counts.
    for (const auto& p : pairs) {
        if (p.first != idName) continue;
        char five[16];
        // "37" becomes "00037" and the file name then "P00037.JPG". Five is the least width, not a
        // limit: 123456 keeps its six digits. Text that does not begin with a number gives
        // "00000".
        std::snprintf(five, sizeof five, "%05d", std::atoi(p.second.c_str()));
        number = five;
        if (rawId) *rawId = p.second;
        hasId = true;
        break;
    }
    // Changes the values in place and keeps the order of the pairs. Without a number pair the file
    // name stays as the driver gave it.
    for (auto& p : pairs) {
        if (p.first == idName) p.second = number;
        else if (p.first == Name("ファイル名") && hasId) p.second = "P" + number + ".JPG";
    }
    return pairs;
}

int FillPhotoList(Tkdats& items) {
    // Asked before anything is touched, so a document whose values may not be written keeps its
    // table.
    if (!ValuesWritable(items)) return -1;
    Tkdat* list = FindItem(items, "写真リスト", true);
    // A filter item that is missing from the document is passed to the driver as an empty string.
    std::string filters[3];
    const char* const names[3] = {"指定大分類", "指定写真種", "指定工種"};
    for (int i = 0; i < 3; ++i)
        if (Tkdat* k = FindItem(items, names[i], true)) filters[i] = k->content;
    if (!list || !Driver.lib || !Driver.openAry) return -1;
    // The old rows are cleared only after the driver has opened its list with 0; if it refuses,
    // the table keeps them.
    if (Driver.openAry(-1, filters[0].c_str(), filters[1].c_str(), filters[2].c_str()) == 0) {
        Tarrys& table = list->table;
        const int all = AllColumn(table);
        // Only the cells go. The columns must stay, since FillRow finds the place of each value by
        // the column's name.
        for (Tarry& c : table.columns) c.cells.clear();
        for (int row = 0; Driver.getAry && row < kItemMaxRows; ++row) {
            RecordBuffer buf;
            // Any answer but 0 ends the list. The row limit in the loop stops a driver that never
            // says so.
            if (Driver.getAry(buf.bytes) != 0) break;
            // Set again after each call, in case the driver wrote over the spare byte.
            buf.bytes[kPhotoRecordSize] = '\0';
            FillRow(table, row, buf.bytes, buf.Length(), all);
        }
        // Reached only after a successful open, however many rows were read.
        if (Driver.closeAry) Driver.closeAry();
    }
    return 0;
}

int FillPhotoListByIds(Tkdats& items, const std::vector<int>& ids, int firstRow) {
    if (!ValuesWritable(items)) return -1;
    // Takes the first item of this name, where FillPhotoList takes the last.
    Tkdat* list = FindItem(items, "写真リスト", false);
    if (list) list->flags |= 0x200;
    if (!list || !Driver.lib) return -1;
    Tarrys& table = list->table;
    const int all = AllColumn(table);
    for (size_t n = 0; n < ids.size() && Driver.getData; ++n) {
        RecordBuffer buf;
        if (Driver.getData(ids[n], buf.bytes) != 0) continue;
        buf.bytes[kPhotoRecordSize] = '\0';
        // The row follows the place in ids, not the count of rows added: with firstRow 2, the
        // third number is put at row 4 even when the driver had no record for the second.
        const int row = firstRow + int(n);
        table.InsertRow(row);
        FillRow(table, row, buf.bytes, buf.Length(), all);
    }
    return 0;
}

bool SelectPhotos(qrx::Hwnd window, const char* command, int first, int second) {
    // The prefix ends in a full-width space. It is converted like any other text, so its length is
    // counted in converted bytes, and command + prefix.size() is exactly where the driver's text
    // begins.
    const std::string prefix = "SELECT" + qrx::SJ("　");
    if (!command || std::strncmp(command, prefix.c_str(), prefix.size()) != 0 || !Driver.lib || !Driver.select)
        return false;
    const int r = Driver.select(std::uintptr_t(window), command + prefix.size(), first, second);
    if (Driver.end) Driver.end();
    return r == 0;
}

// ---- sheet ----

void DrawReferencePicture(qrx::Dc& dc, const qrx::Rect& cell, const char* name, const PhotoMargins& margins) {
    // The name comes from the photo data: one plain file of the folder.
    if (!name || !*name || !IsPlainBaseName(name)) return;
    const qrx::Rect target{cell.left + margins.value[1], cell.top + margins.value[3], cell.right - margins.value[2],
                           cell.bottom - margins.value[4]};
    std::string site;
    MakeSysPathStr(site, SP_DIR_SITE, nullptr, nullptr);
    // Takes off a trailing backslash, so that the joined path has just one before GALVO.
    StripBackslashStr(site);
    const std::string path = site + "\\GALVO\\DRA\\" + name + ".JPG";
    // A picture not (yet) in the folder leaves its cell empty; the sheet is
    // drawn at every paint, so this is no error to tell.
    if (!qrx::FileExists(path)) return;
    std::unique_ptr<qrx::Dib> dib = JpegFileToDib(0, path.c_str());
    if (!dib || dib->width <= 0 || dib->height <= 0) return;
    const int64_t w = dib->width, h = dib->height;
    const int64_t tw = target.right - target.left, th = target.bottom - target.top;
    int64_t dw, dh;
    // Compares w/h with tw/th by cross products, without fractions. A 400 x 300 picture in a 200 x
    // 100 target: 400*100 is less than 300*200, so the height decides, giving 133 x 100, and x
    // moves in by (200-133)/2 = 33. The products need 64 bits.
    if (w * th < h * tw) {
        dh = th;
        dw = w * th / h;
    } else {
        dw = tw;
        dh = h * tw / w;
    }
    const int x = target.left + int((tw - dw) / 2);
    const int y = target.top + int((th - dh) / 2);
    const int oldMode = dc.SetStretchBltMode(qrx::COLORONCOLOR);
    dc.StretchDIBits(x, y, int(dw), int(dh), 0, 0, dib->width, dib->height, *dib, qrx::SRCCOPY);
    dc.SetStretchBltMode(oldMode);
}

// Lays the layout's entries down the first column, then the next, each as high as its line count.
// A cell has a name part on the left and a value part on the right; the lines are drawn along with
// the entries.
void DrawPhotoSheet(qrx::Dc& dc, const qrx::Rect& sheet, const char* photo, const PhotoMargins& margins,
                    const Tkdats& items) {
    // Searched from the end, so with several such items the last one counts, the same one
    // EditPhotoLayout changes.
    const Tkdat* fmt = nullptr;
    for (int i = items.Count() - 1; i >= 0 && !fmt; --i)
        if (items.items[size_t(i)].name == Name("写真FMT")) fmt = &items.items[size_t(i)];
    if (!fmt) return;
    PhotoLayoutHeader header;
    TDicAry entries;
    ParsePhotoLayout(fmt->content, entries, header);
    // ParsePhotoLayout gives each entry at least one line, so a sum of 0 means there are no
    // entries.
    int64_t lines = 0;
    for (const TDic& e : entries) lines += e.number;
    // A stored layout may say anything: nothing is drawn that would divide
    // by zero, and no more columns than the sheet has units across.
    if (lines <= 0 || header.columns <= 0) return;
    const int64_t C = std::min<int64_t>(header.columns, std::max(1, sheet.right - sheet.left));
    // The name part is a share of its cell, from none to all of it: a
    // stored ratio beyond either end is held there.
    const int64_t R = std::clamp<int64_t>(header.ratio, 0, 100);
    // Lines per column, rounded up: 10 lines in 3 columns give 9/3+1 = 4. As C*N is never below
    // the sum, the column index further down stays under C.
    const int64_t N = (lines - 1) / C + 1;
    // Both divisions round down. The units left over go to the last row and the last column, which
    // end at the sheet's own edges.
    const int64_t H = (int64_t(sheet.bottom) - sheet.top) / N;
    const int64_t W = (int64_t(sheet.right) - sheet.left) / C;
    const int WN = Clamp(W * R / 100);
    // Photo data.
    std::vector<std::pair<std::string, std::string>> pairs;
    const std::string text = photo ? photo : "";
    if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0]))) {
        RecordBuffer buf;
        // A refused number empties the buffer, and without a driver it is still all zeros; either
        // way there are no pairs, and the sheet shows its lines and names without the photo's
        // data.
        if (Driver.lib && Driver.getData && Driver.getData(std::atoi(text.c_str()), buf.bytes) != 0)
            buf.bytes[0] = '\0';
        buf.bytes[kPhotoRecordSize] = '\0';
        pairs = ReadPhotoRecord(buf.bytes, buf.Length());
    } else {
        std::vector<std::string> parts;
        SplitBySeparator(0x1F, text, parts);
        for (const std::string& p : parts) {
            // Split at the first '=', so a value may hold more of them. An item without '=' counts
            // as a field with an empty value.
            const size_t eq = p.find('=');
            if (eq == std::string::npos) pairs.emplace_back(p, std::string());
            else pairs.emplace_back(p.substr(0, eq), p.substr(eq + 1));
        }
    }

    GTXT_ATR attr;
    attr.flags = 73;
    attr.faceName = Name("ＭＳ ゴシック");
    const qrx::Pen oldPen = dc.SelectPen(qrx::Pen::Solid(0, 1));
    // Only the lines between columns; the sheet's outer border is not drawn here.
    for (int64_t k = 1; k < C; ++k) {
        dc.MoveTo(Clamp(sheet.left + k * W), sheet.top);
        dc.LineTo(Clamp(sheet.left + k * W), sheet.bottom);
    }
    const std::string& empty = Name("(空)");
    const std::string& picture = Name("参考図");
    // Lines used so far. With N = 4 and P = 5 the entry starts in column 1 at row 1, both counted
    // from 0.
    int64_t P = 0;
    for (const TDic& e : entries) {
        const int64_t c = P / N, r = P % N;
        const int x0 = Clamp(sheet.left + c * W);
        const int x1 = c == C - 1 ? sheet.right : Clamp(int64_t(x0) + W);
        const int y0 = Clamp(sheet.top + r * H);
        if (r != 0) {
            dc.MoveTo(x0, y0);
            dc.LineTo(x1, y0);
        }
        // An entry does not run on into the next column: with N = 4, two lines from row 3 are cut
        // at the sheet's bottom. P still counts both, so the next entry starts at row 1 of the
        // next column.
        const int64_t r2 = r + e.number;
        const int y1 = r2 < N ? Clamp(sheet.top + r2 * H) : sheet.bottom;
        if (r2 < N) {
            dc.MoveTo(x0, y1);
            dc.LineTo(x1, y1);
        }
        // By prefix, as there are three numbered picture fields.
        const bool isPicture = StartsWith(e.key, picture);
        const int xn = Clamp(int64_t(x0) + WN);  // where the value part starts
        // At ratio 0 xn equals x0 and the value gets the whole width. A picture has no name part
        // and fills the whole cell too.
        if (R != 0 && e.key != empty && !isPicture) {
            dc.MoveTo(xn, y0);
            dc.LineTo(xn, y1);
            const std::string& shown = e.value.empty() ? e.key : e.value;
            attr.DrawText(dc, x0, y0, xn, y1, shown.c_str(), 0);
        }
        if (e.key != empty) {
            std::string value;
            bool draw = true;
            // The three fields ending in ＋ are no fields of the record but are put together here
            // from several. They are drawn even when their parts are missing, as empty text.
            if (e.key == Name("写真種＋")) {
                const std::string a = Value(pairs, Name("写真大分類"), true), b = Value(pairs, Name("写真整理区分"), true);
                value = b.empty() ? a : a + " : " + b;
            } else if (e.key == Name("工種＋")) {
                const std::string a = Value(pairs, Name("工種"), true), b = Value(pairs, Name("種別"), true),
                                  d = Value(pairs, Name("細別"), true);
                // Parts A, B and D give "A : B : D"; without the last it is "A : B", and the first
                // alone stands without a separator.
                value = !d.empty() ? a + " : " + b + " : " + d : !b.empty() ? a + " : " + b : a;
            } else if (e.key == Name("撮影箇所＋")) {
                const std::string a = Value(pairs, Name("撮影箇所"), true), b = Value(pairs, Name("撮影部位"), true);
                value = b.empty() ? a : a + " " + b;
            } else {
                bool found = false;
                value = Value(pairs, e.key, false, &found);
                // A field the photo data does not have draws nothing; one present with an empty
                // value is still drawn as empty text.
                if (!found) {
                    draw = false;
                } else if (isPicture) {
                    DrawReferencePicture(dc, qrx::Rect{x0, y0, x1, y1}, value.c_str(), margins);
                    draw = false;
                } else if (e.key == Name("撮影年月日")) {
                    // Eight digits of year, month and day; anything shorter shows nothing.
                    std::string date;
                    if (value.size() >= 8) {
                        // "20240105" becomes 2024年1月5日, as atoi drops the leading zeros. A year up
                        // to 1899 leaves the date empty.
                        const int year = std::atoi(value.substr(0, 4).c_str());
                        const int month = std::atoi(value.substr(4, 2).c_str());
                        const int day = std::atoi(value.substr(6, 2).c_str());
                        if (year > 1899) {
                            char buf[64];
                            std::snprintf(buf, sizeof buf, Name("%d年%d月%d日").c_str(), year, month, day);
                            date = buf;
                        }
                    }
                    value = date;
                }
            }
            if (draw) attr.DrawText(dc, xn, y0, x1, y1, value.c_str(), 0);
        }
        P += e.number;
    }
    // The caller gets its own pen back.
    dc.SelectPen(oldPen);
}
