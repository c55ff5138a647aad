// The two exchange files in the line form of the record-document files:
// "K-name:value" lines, "H-name:" / "N-column:cells" / "--:" table blocks.
// The exchange keeps its own reader; the library's line table is not used.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/common/env/applog.h"
#include "engine/common/env/fio.h"
#include "engine/common/formula/formula.h"
#include "engine/common/items/items.h"
#include "engine/document/package/edit_lock.h"
#include "engine/extdata/calc/calc_exchange.h"
#include "platform/cp932.h"
#include "platform/files.h"

namespace {

constexpr char kCellSep = '\x01';
constexpr char kNoValue = '\x02';
// A cell is split into a 4000-byte area.
constexpr size_t kCellMax = 3999;

struct RecordLine {
    char kind = 0;
    std::string key;
    std::string value;
};

// A value goes on one line: a line break the item might hold is written as
// the packed break 0x1F, so it can never start a line of its own.
std::string OneLine(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c == '\r' || c == '\n') c = '\x1F';
    return out;
}

// A content as the program sees it: formulas evaluated; a formula that
// fails gives the evaluator's error text, so the program sees why.
std::string Evaluated(const std::string& text) {
    if (text.empty() || text[0] != '=') return text;
    std::string value;
    EvaluateFormula(std::string_view(text).substr(1), value);
    return OneLine(value);
}

void WriteTable(std::string& out, const Tkdat& k) {
    out += "H-" + k.name + ":\n";
    for (const Tarry& col : k.table.columns) {
        out += "N-" + col.name + ":";
        size_t used = col.cells.size();
        while (used > 0 && col.cells[used - 1].empty()) --used;
        for (size_t r = 0; r < used; ++r) {
            if (r) out += kCellSep;
            out += OneLine(Evaluated(col.cells[r]));
        }
        out += "\n";
    }
    out += "--:\n";
}

// Reads the data lines of the section whose header text (between the first
// and the second colon) is exactly `name`. Lines end at LF, CR bytes are
// dropped, a Ctrl-Z ends the file, a last line without LF does not count.
bool ReadSection(const std::string& path, const std::string& name, std::vector<RecordLine>& lines) {
    lines.clear();
    FILE* f = qrx::StreamOpen(path, "rb");
    if (!f) return false;
    std::string bytes;
    char buf[10000];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
    if (size_t z = bytes.find('\x1A'); z != std::string::npos) bytes.resize(z);

    bool inSection = false;
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t end = bytes.find('\n', at);
        if (end == std::string::npos) break;  // unterminated last line
        std::string line;
        for (size_t i = at; i < end; ++i)
            if (bytes[i] != '\r') line += bytes[i];
        at = end + 1;
        if (!inSection) {
            if (!line.empty() && line[0] == ':') {
                const size_t second = line.find(':', 1);
                const std::string header = line.substr(1, second == std::string::npos ? std::string::npos : second - 1);
                inSection = header == name;
            }
            continue;
        }
        if (line.empty() || line[0] == ':') break;
        RecordLine r;
        r.kind = line[0];
        size_t i = line.size() > 1 ? 2 : line.size();
        bool colon = false;
        for (; i < line.size(); ++i) {
            if (line[i] == '%' && i + 1 < line.size()) {
                r.key += line[++i];
                continue;
            }
            if (line[i] == ':') {
                colon = true;
                ++i;
                break;
            }
            r.key += line[i];
        }
        if (colon) r.value = line.substr(i);
        lines.push_back(std::move(r));
        if (lines.size() >= 3999) break;
    }
    return inSection;
}

// Cells of the N lines after line `h` into the table, keeping formula cells.
void LoadColumnsKeepingFormulas(Tarrys& table, const std::vector<RecordLine>& lines, size_t start) {
    for (Tarry& col : table.columns)
        for (std::string& cell : col.cells)
            if (cell.empty() || cell[0] != '=') cell.clear();
    for (size_t i = start; i < lines.size() && lines[i].kind == 'N'; ++i) {
        Tarry* col = nullptr;
        for (Tarry& c : table.columns)
            if (c.name == lines[i].key) {
                col = &c;
                break;
            }
        if (!col || (!lines[i].value.empty() && lines[i].value[0] == kNoValue)) continue;
        const std::string& v = lines[i].value;
        size_t from = 0;
        for (int row = 0; row < kItemMaxRows; ++row) {
            size_t to = v.find(kCellSep, from);
            std::string piece = v.substr(from, to == std::string::npos ? std::string::npos : to - from);
            piece.resize(qrx::SafeCutLength(piece, kCellMax));
            if (size_t(row) < col->cells.size()) {
                if (col->cells[size_t(row)].empty() || col->cells[size_t(row)][0] != '=')
                    col->cells[size_t(row)] = piece;
            } else if (!piece.empty()) {
                col->cells.GrowTo(size_t(row) + 1);
                col->cells[size_t(row)] = piece;
            }
            if (to == std::string::npos) break;
            from = to + 1;
        }
    }
}

void ResetTableToInitials(Tarrys& table) {
    for (Tarry& col : table.columns) {
        col.cells.clear();
        for (size_t j = 0; j < col.initials.size(); ++j) {
            col.cells.GrowTo(j + 1);
            col.cells[j] = col.initials[j];
        }
    }
}

}  // namespace

int WriteCalcInput(Tkdats& items, const std::string& headerText) {
    // Stale files of an earlier run must go: a file that stays could be read
    // as this run's answer.
    for (const char* name : {"ZUCULC.OUT", "ZUCULC.ERR", "ZUCULC.IN"}) {
        const std::string path = CalcExchangePath(name);
        if (!qrx::FileExists(path)) continue;
        if (FioIsReadOnly(path.c_str()) || !qrx::DeleteFileAt(path)) {
            FioShowError(0, FIO_CREATE_FAILED, path.c_str());
            return -1;
        }
    }
    std::string text;
    text += ":CLC:" + qrx::SJ("計算用パラメタ") + "\n";
    text += ":" + qrx::SJ("計算用パラメタ") + "\n";
    text += headerText;
    for (const Tkdat& k : items.items) {
        if (k.flags & ITEM_NOT_ENTRY) continue;
        if (k.flags & ITEM_TABLE)
            WriteTable(text, k);
        else
            text += "K-" + k.name + ":" + OneLine(Evaluated(k.content)) + "\n";
    }
    const std::string path = CalcExchangePath("ZUCULC.IN");
    // Made anew in the working folder: the stale one went above.
    FILE* f = FioFOpenWrite(path.c_str(), "wx");
    if (f) {
        FioFPuts(text.c_str(), f);
        FioFClose(f);
    }
    if (!f || FioError) {
        qrx::DeleteFileAt(path);
        FioShowError(0, FIO_CREATE_FAILED, path.c_str());
        return -1;
    }
    return 0;
}

int ReadCalcOutput(Tkdats& items, std::string& returnText) {
    returnText.clear();
    if (!ValuesWritable(items)) return -1;
    const std::string out = CalcExchangePath("ZUCULC.OUT");
    std::vector<RecordLine> lines;
    for (Tkdat& k : items.items) k.flags &= ~ITEM_MARKED;
    if (ReadSection(out, "CULC", lines)) {
        for (const RecordLine& l : lines)
            if (l.kind != 'N' && l.key == "//PARA") {
                returnText = l.value;
                break;
            }
        const std::string& siteName = qrx::SJ("工事名");
        for (Tkdat& k : items.items) {
            if ((k.flags & ITEM_NOT_ENTRY) || k.name == siteName) continue;
            size_t found = lines.size();
            for (size_t i = 0; i < lines.size(); ++i)
                if (lines[i].kind != 'N' && lines[i].key == k.name) {
                    found = i;
                    break;
                }
            if (found == lines.size()) continue;
            const std::string& v = lines[found].value;
            k.flags |= ITEM_MARKED | ITEM_CHANGED;
            if (!v.empty() && v[0] == kNoValue) {
                k.flags |= ITEM_AS_LOADED;
                if (k.flags & ITEM_TABLE)
                    ResetTableToInitials(k.table);
                else
                    k.content = k.initial;
                continue;
            }
            k.flags &= ~ITEM_AS_LOADED;
            if (k.flags & ITEM_TABLE)
                LoadColumnsKeepingFormulas(k.table, lines, found + 1);
            else if (k.content.empty() || k.content[0] != '=')
                k.content = v;
        }
    }
    qrx::DeleteFileAt(out);
    qrx::DeleteFileAt(CalcExchangePath("ZUCULC.IN"));
    return 0;
}
