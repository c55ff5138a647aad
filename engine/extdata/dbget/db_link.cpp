/*
 * Turns the text of a table link into a file and column links, builds the text again from the
 * entries, and keeps a table's search conditions on disk. ParseDbLink reads the head of the text
 * and leaves in pairsPos where ReadDbLinkPairs goes on; MatchDbColumns turns those pairs into
 * column numbers in the entries, and RebuildDbLink reads the numbers back. Scans for separators
 * heed double-byte characters, since the second byte of one in CP932 may equal a backslash.
 */
#include "engine/extdata/dbget/db_link.h"

#include <cstdio>
#include <cstdlib>

#include "engine/common/env/sysenv.h"
#include "engine/extdata/csvdb/db_lib.h"
#include "platform/cp932.h"
#include "platform/file_lock.h"
#include "platform/files.h"

namespace {

// End of a value from `from`: the first of the stop bytes outside a
// double-byte character, or the end.
size_t ScanTo(std::string_view s, size_t from, std::string_view stops) {
    size_t i = from;
    while (i < s.size()) {
        const size_t n = qrx::CharLenAt(s, i);
        if (n <= 1 && stops.find(s[i]) != std::string_view::npos) return i;
        // A length of 0 still moves one byte on, so the loop ends on any input.
        i += n ? n : 1;
    }
    return s.size();
}

bool HasFolder(std::string_view name) {
    for (size_t i = 0; i < name.size(); ++i)
        if (name[i] == '\\' && !qrx::IsTrailPosition(name, i)) return true;
    return false;
}

// A file name holds no control bytes and no lead byte without its trail byte.
bool IsWholeName(std::string_view name) {
    for (size_t i = 0; i < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20) return false;
        if (qrx::IsLeadByte(c)) {
            // The size test comes first: a lead byte at the very end is refused without reading
            // past it.
            if (i + 1 >= name.size() || !qrx::IsTrailByte(static_cast<unsigned char>(name[i + 1]))) return false;
            i += 2;
        } else {
            ++i;
        }
    }
    return true;
}

// The last separator wins: "C:\data\a.csv" and "C:a.csv" both give "a.csv", and a path ending in a
// backslash gives an empty name.
std::string LastComponent(std::string_view path) {
    size_t cut = 0;
    for (size_t i = 0; i < path.size(); ++i)
        if ((path[i] == '\\' || path[i] == ':') && !qrx::IsTrailPosition(path, i)) cut = i + 1;
    return std::string(path.substr(cut));
}

}  // namespace

// In "D-cust.csv,=OVR,Name=CUST" the name runs from 2 to the comma at 10 and the option value from
// 12 to the comma at 15, so pairsPos is 15. It rests on the comma because ReadDbLinkPairs expects
// one there. A refused name or option does not stop the scan, so pairsPos is still set.
bool ParseDbLink(std::string_view s, DbLink& out) {
    out = DbLink{};
    if (s.empty() || s[0] != 'D') {
        out.pairsPos = s.size();  // no pairs either
        return s.empty();
    }
    size_t p = 1;
    if (p < s.size() && s[p] == '+') {
        out.openMode = 0;
        ++p;
    } else if (p < s.size() && s[p] == '-') {
        out.openMode = 1;
        ++p;
    }
    const size_t nameEnd = ScanTo(s, p, ",");
    const std::string_view name = s.substr(p, nameEnd - p);
    bool ok = true;
    if (name.size() > kDbLinkNameMax || !IsWholeName(name)) {
        // Never cut or guessed: it would be another file.
        ok = false;
        out.openMode = 2;
    } else if (!name.empty()) {
        if (HasFolder(name)) {
            out.path = std::string(name);
            out.baseName = LastComponent(name);
        } else {
            MakeSysPathStr(out.path, SP_DIR_SYSTEM, std::string(name).c_str(), nullptr);
            out.baseName = std::string(name);
        }
    }
    p = nameEnd;
    // An equals sign right after the comma marks an option; a column pair has its name there and
    // ends the loop. Unknown values within the limit are passed over without failing.
    while (p + 1 < s.size() && s[p] == ',' && s[p + 1] == '=') {
        const size_t e = ScanTo(s, p + 2, ",");
        const std::string_view value = s.substr(p + 2, e - p - 2);
        if (value.size() > kDbLinkNameMax)
            ok = false;
        else if (value == "OVR")
            out.overwrite = true;
        p = e;
    }
    out.pairsPos = p;
    return ok;
}

// Stops at the first piece without an equals sign: ",A=B,C,D=E" gives only A with B. The item ends
// at a comma alone, so ",A=B=C" gives column "A" and item "B=C".
std::vector<DbLinkPair> ReadDbLinkPairs(std::string_view s, size_t p) {
    std::vector<DbLinkPair> pairs;
    while (p < s.size() && s[p] == ',') {
        ++p;
        if (p >= s.size()) break;
        const size_t eq = ScanTo(s, p, "=,");
        if (eq >= s.size() || s[eq] != '=') break;
        const size_t e = ScanTo(s, eq + 1, ",");
        DbLinkPair pair{std::string(s.substr(p, eq - p)), std::string(s.substr(eq + 1, e - eq - 1))};
        if (pair.column.size() <= kDbLinkPairMax && pair.item.size() <= kDbLinkPairMax)
            pairs.push_back(std::move(pair));
        p = e;
    }
    return pairs;
}

void MarkLinkedColumns(const Nstrs& items, size_t columnCount, std::vector<uint8_t>& columnMarks) {
    columnMarks.assign(columnCount, 0);
    for (const Nstr& item : items)
        if (item.number >= 0 && size_t(item.number) < columnCount) columnMarks[size_t(item.number)] = 1;
}

// The pairs run second and win over equal names. An entry that neither pass matches keeps the
// number it came with, and the count includes it unless that is -1. Of repeated header names the
// first column is taken.
int MatchDbColumns(const CsvRecord& header, Nstrs& items, const std::vector<DbLinkPair>& pairs,
                   std::vector<uint8_t>& columnMarks) {
    auto columnOf = [&](const std::string& name) -> int {
        for (size_t c = 0; c < header.size(); ++c)
            if (header[c] == name) return int(c);
        return -1;
    };
    for (Nstr& item : items) {
        if (item.text.empty()) continue;
        const int c = columnOf(item.text);
        if (c >= 0) item.number = c;
    }
    for (const DbLinkPair& pair : pairs) {
        const int c = columnOf(pair.column);
        if (c < 0) continue;
        for (Nstr& item : items) {
            if (!item.text.empty() && item.text == pair.item) {
                item.number = c;
                break;
            }
        }
    }
    // Marked only now, since a pair may have moved an entry off the column its own name gave it.
    MarkLinkedColumns(items, header.size(), columnMarks);
    int linked = 0;
    for (const Nstr& item : items)
        if (item.number != -1) ++linked;
    return linked;
}

namespace {

// A pair the grammar reads back as written: both names present, within
// their limit, and free of the separators (outside double-byte characters).
bool PairWritable(const std::string& column, const std::string& item) {
    // An empty column name would put "=" right after the comma, which ParseDbLink takes for an
    // option.
    if (column.empty() || item.empty() || column.size() > kDbLinkPairMax || item.size() > kDbLinkPairMax) return false;
    // An item may hold "=", as the reader ends it at a comma alone; a column "A=B" would come back
    // as column "A".
    return ScanTo(column, 0, ",=") == column.size() && ScanTo(item, 0, ",") == item.size() && IsWholeName(column) &&
           IsWholeName(item);
}

}  // namespace

std::string RebuildDbLink(std::string_view path, bool overwrite, const Nstrs& items, const CsvRecord& header) {
    bool any = false;
    for (const Nstr& item : items)
        if (item.number != -1) any = true;
    if (!any) return {};
    std::string link = "D+" + LastComponent(path);
    if (overwrite) link += ",=OVR";
    for (const Nstr& item : items) {
        if (item.number < 0) continue;
        // A number beyond the header gives an empty name, which never becomes a pair.
        const std::string column = size_t(item.number) < header.size() ? header[size_t(item.number)] : std::string();
        if (column == item.text) continue;
        // A link the grammar could not carry is left out, never misread.
        if (!PairWritable(column, item.text)) continue;
        link += "," + column + "=" + item.text;
    }
    return link;
}

std::string SearchStatePath(std::string_view csvPath) {
    std::string out;
    ReplaceExtension(std::string(csvPath).c_str(), out, "KSC");
    return out;
}

void LoadSearchState(std::string_view csvPath, Nstrs& conditions, int& substring) {
    conditions.clear();
    substring = 1;
    FILE* f = qrx::StreamOpen(SearchStatePath(csvPath), "rb");
    if (!f) return;
    char line[512];
    if (std::fgets(line, 511, f)) substring = std::atoi(line);
    while (std::fgets(line, sizeof line, f)) {
        std::string_view l(line);
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.remove_suffix(1);
        size_t comma = std::string_view::npos;
        // Each comma found replaces the one before: "a,b,3" splits at the second, giving text
        // "a,b" and column 3.
        for (size_t i = 0; i < l.size(); i += qrx::CharLenAt(l, i) ? qrx::CharLenAt(l, i) : 1)
            if (l[i] == ',') comma = i;
        if (comma == std::string_view::npos) continue;
        const std::string number(l.substr(comma + 1));
        char* end = nullptr;
        const long column = std::strtol(number.c_str(), &end, 10);
        if (end == number.c_str() || column < 0 || column > 200) continue;
        conditions.push_back(Nstr{std::string(l.substr(0, comma)), int32_t(column)});
    }
    std::fclose(f);
}

bool WriteSearchStateText(std::string_view csvPath, const std::string& text) {
    // The old state stays until the new one is whole and takes its name;
    // every document linking the table keeps it, so it is replaced under
    // its lock through a work file of this process's own.
    return qrx::RewriteSharedFile(SearchStatePath(csvPath), text);
}

// Writes the flag line, then "text,number" for each condition with a text, the form
// LoadSearchState reads. Any flag but 0 is stored as 1.
bool SaveSearchState(std::string_view csvPath, const Nstrs& conditions, int substring) {
    std::string text = substring == 0 ? "0\n" : "1\n";
    bool any = false;
    for (const Nstr& c : conditions) {
        if (c.text.empty()) continue;
        any = true;
        text += c.text + "," + std::to_string(c.number) + "\n";
    }
    if (any) return WriteSearchStateText(csvPath, text);
    // Nothing to keep: no state file.
    const std::string path = SearchStatePath(csvPath);
    // A file that is not there counts as success; only a failed delete gives false.
    return !qrx::FileExists(path) || qrx::DeleteFileAt(path);
}
