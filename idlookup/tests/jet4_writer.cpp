/*
 * Builds the bytes of a small database file in memory. For each table RowBytes encodes the rows,
 * DataPage packs them and TdefPage describes the columns; LayOut gives the row and definition
 * writers the same column places. Page numbers come from the position in the page list, so the
 * header, the usage-map page, the catalogue and then the tables must be added in that order. The
 * usage maps collect while tables are added and are written last, into the page kept for them.
 */
#include "idlookup/tests/jet4_writer.h"

#include <cstring>
#include <stdexcept>

namespace jet4 {

namespace {

constexpr size_t kPageSize = 4096;
constexpr uint32_t kHeaderMaskKey = 0x6b39dac7;  // key of the header page's settings block
using Page = std::vector<uint8_t>;

void Put16(Page& p, size_t off, uint32_t v) {
    p.at(off) = uint8_t(v);
    p.at(off + 1) = uint8_t(v >> 8);
}
void Put32(Page& p, size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) p.at(off + i) = uint8_t(v >> (8 * i));
}
void Append(std::vector<uint8_t>& b, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// UTF-8 to UCS-2 little-endian (characters of the basic plane).
std::vector<uint8_t> Ucs2(const std::string& utf8) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = utf8[i];
        uint32_t cp;
        int n;
        if (c < 0x80)
            cp = c, n = 1;
        else if ((c & 0xE0) == 0xC0)
            cp = c & 0x1F, n = 2;
        else
            cp = c & 0x0F, n = 3;
        // Each following byte adds six bits: E5 B1 B1 starts at 5, becomes 0x171 and then 0x5C71,
        // stored as 71 5C. A sequence cut short makes at() throw.
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (uint8_t(utf8.at(i + k)) & 0x3F);
        i += size_t(n);
        Append(out, cp, 2);
    }
    return out;
}

// RC4 keystream applied in place (the header's settings block is stored
// masked with it; masking zeros leaves every setting zero when unmasked).
void Rc4(const uint8_t* key, size_t keyLen, uint8_t* data, size_t len) {
    uint8_t s[256];
    for (int i = 0; i < 256; ++i) s[i] = uint8_t(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[size_t(i) % keyLen]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    for (size_t n = 0, i = 0, j = 0; n < len; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        // XOR with the same keystream masks and unmasks alike. Each call starts the keystream
        // anew, so a block has to be handled in one call.
        data[n] ^= s[(s[i] + s[j]) & 0xFF];
    }
}

bool IsVariable(qrx::MdbType t) { return t == qrx::MdbType::Text || t == qrx::MdbType::Memo || t == qrx::MdbType::Ole; }
// A Boolean takes no room because RowBytes keeps its value in the null mask. The default also
// catches the variable types, so callers ask IsVariable first.
int FixedSize(qrx::MdbType t) {
    switch (t) {
        case qrx::MdbType::Boolean:
            return 0;
        case qrx::MdbType::Byte:
            return 1;
        case qrx::MdbType::Integer:
            return 2;
        case qrx::MdbType::Long:
        case qrx::MdbType::Single:
            return 4;
        default:
            return 8;
    }
}

struct Layout {
    int fixedOffset = 0;  // fixed columns: place after the column count
    int varIndex = 0;     // variable columns: place in the offset table
};

// Fixed and variable columns are counted separately, in column order. For the catalogue, Id,
// ParentId, Type and Flags start at 0, 4, 8 and 10 with a total of 14, while Name and LvProp get
// the variable places 0 and 1.
std::vector<Layout> LayOut(const std::vector<Column>& cols, int* fixedTotal, int* varCount) {
    std::vector<Layout> out(cols.size());
    int fixed = 0, var = 0;
    for (size_t i = 0; i < cols.size(); ++i) {
        if (IsVariable(cols[i].type)) {
            out[i].varIndex = var++;
        } else {
            out[i].fixedOffset = fixed;
            fixed += FixedSize(cols[i].type);
        }
    }
    *fixedTotal = fixed;
    *varCount = var;
    return out;
}

std::vector<uint8_t> FixedBytes(qrx::MdbType t, const Cell& c) {
    std::vector<uint8_t> b;
    switch (t) {
        case qrx::MdbType::Single: {
            float f = float(c.real);
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            Append(b, bits, 4);
            break;
        }
        case qrx::MdbType::Double:
        case qrx::MdbType::DateTime: {
            uint64_t bits;
            std::memcpy(&bits, &c.real, 8);
            Append(b, bits, 8);
            break;
        }
        default:
            // Keeps the low bytes of the two's-complement value: -300 in an Integer column becomes
            // D4 FE.
            Append(b, uint64_t(c.integer), FixedSize(t));
    }
    return b;
}

std::vector<uint8_t> VariableBytes(qrx::MdbType t, const Cell& c) {
    std::vector<uint8_t> text = Ucs2(c.text);
    if (t != qrx::MdbType::Memo) return text;
    // A memo kept inside the row: its length with the in-row flag, no page.
    std::vector<uint8_t> b;
    // Counts bytes, not characters, and leaves out this 12-byte head: nine letters give
    // 0x80000012.
    Append(b, uint32_t(text.size()) | 0x80000000u, 4);
    Append(b, 0, 8);
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

// Writes the column count, fixed area, variable data, offset table and null mask, in that order. A
// single Text column holding the letter a gives 01 00, 61 00, then the end offset 04 00, the start
// offset 02 00, the variable count 01 00 and the mask 01.
std::vector<uint8_t> RowBytes(const std::vector<Column>& cols, const std::vector<Cell>& cells) {
    int fixedTotal, varCount;
    std::vector<Layout> lay = LayOut(cols, &fixedTotal, &varCount);
    std::vector<uint8_t> row;
    Append(row, cols.size(), 2);
    row.resize(2 + size_t(fixedTotal), 0);
    std::vector<uint8_t> nullMask((cols.size() + 7) / 8, 0);
    std::vector<uint16_t> varOffsets(size_t(varCount), 0);
    for (size_t i = 0; i < cols.size(); ++i) {
        const Cell& c = i < cells.size() ? cells[i] : Cell{};
        bool present = !c.null;
        // The mask bit is the value itself, so a null Boolean and a false one are written alike.
        if (cols[i].type == qrx::MdbType::Boolean) present = !c.null && c.integer != 0;
        if (present) nullMask[i / 8] |= uint8_t(1u << (i % 8));
        if (IsVariable(cols[i].type) || cols[i].type == qrx::MdbType::Boolean || c.null) continue;
        std::vector<uint8_t> b = FixedBytes(cols[i].type, c);
        std::memcpy(&row[2 + size_t(lay[i].fixedOffset)], b.data(), b.size());
    }
    for (size_t i = 0; i < cols.size(); ++i) {
        if (!IsVariable(cols[i].type)) continue;
        // Recorded before the null test, so a null column gets the start of whatever follows and
        // has length zero.
        varOffsets[size_t(lay[i].varIndex)] = uint16_t(row.size());
        const Cell& c = i < cells.size() ? cells[i] : Cell{};
        if (c.null) continue;
        std::vector<uint8_t> b = VariableBytes(cols[i].type, c);
        row.insert(row.end(), b.begin(), b.end());
    }
    if (varCount > 0) {
        Append(row, row.size(), 2);  // end of the variable data
        for (size_t v = varOffsets.size(); v-- > 0;) Append(row, varOffsets[v], 2);
        Append(row, uint64_t(varCount), 2);
    }
    row.insert(row.end(), nullMask.begin(), nullMask.end());
    return row;
}

Page DataPage(uint32_t tdefPage, const std::vector<std::vector<uint8_t>>& rows) {
    Page p(kPageSize, 0);
    p[0] = 0x01;
    p[1] = 0x01;
    Put32(p, 4, tdefPage);
    Put16(p, 12, uint32_t(rows.size()));
    size_t end = kPageSize;
    for (size_t r = 0; r < rows.size(); ++r) {
        // Room for the whole offset table is reserved from the first row on, so rows growing
        // downward cannot overwrite it.
        if (rows[r].size() + 14 + 2 * rows.size() > end) throw std::runtime_error("rows do not fit one page");
        end -= rows[r].size();
        std::memcpy(&p[end], rows[r].data(), rows[r].size());
        Put16(p, 14 + 2 * r, uint32_t(end));
    }
    // The free gap between the offset table and the lowest row: one 11-byte row leaves 4085 - 16 =
    // 4069.
    Put16(p, 2, uint32_t(end - (14 + 2 * rows.size())));
    return p;
}

Page TdefPage(const Table& t, bool system, uint32_t mapPageRow) {
    Page p(kPageSize, 0);
    int fixedTotal, varCount;
    std::vector<Layout> lay = LayOut(t.columns, &fixedTotal, &varCount);
    p[0] = 0x02;
    p[1] = 0x01;
    Put32(p, 16, uint32_t(t.rows.size()));
    p[40] = system ? 0x53 : 0x4E;
    Put16(p, 41, uint32_t(t.columns.size()));
    Put16(p, 43, uint32_t(varCount));
    Put16(p, 45, uint32_t(t.columns.size()));
    Put32(p, 55, mapPageRow);  // pages the table owns
    Put32(p, 59, mapPageRow);  // pages with free space
    size_t pos = 63;
    for (size_t i = 0; i < t.columns.size(); ++i) {
        const qrx::MdbType type = t.columns[i].type;
        const bool variable = IsVariable(type);
        p[pos] = uint8_t(type);
        Put16(p, pos + 5, uint32_t(i));
        Put16(p, pos + 7, variable ? uint32_t(lay[i].varIndex) : 0);
        Put16(p, pos + 9, uint32_t(i));
        if (type == qrx::MdbType::Text) Put16(p, pos + 11, 0x409);  // general sort order
        p[pos + 15] = uint8_t((variable ? 0 : 0x01) | 0x02);
        Put16(p, pos + 21, variable ? 0 : uint32_t(lay[i].fixedOffset));
        uint32_t size = type == qrx::MdbType::Text ? 510 : variable ? 0 : uint32_t(FixedSize(type));
        Put16(p, pos + 23, size);
        pos += 25;
    }
    // Names come after all the 25-byte column entries, in the same order, each led by its length
    // in bytes: UID counts as 6.
    for (const Column& c : t.columns) {
        std::vector<uint8_t> name = Ucs2(c.name);
        Put16(p, pos, uint32_t(name.size()));
        std::memcpy(&p[pos + 2], name.data(), name.size());
        pos += 2 + name.size();
    }
    Put32(p, 8, uint32_t(pos));
    return p;
}

}  // namespace

std::string BuildFile(const std::vector<Table>& tables) {
    // Pages: 0 header, 1 usage maps, then a definition page and a data page
    // for the catalogue and for each table.
    using qrx::MdbType;
    Table catalogue{"MSysObjects",
                    {{"Id", MdbType::Long},
                     {"ParentId", MdbType::Long},
                     {"Type", MdbType::Integer},
                     {"Flags", MdbType::Long},
                     {"Name", MdbType::Text},
                     {"LvProp", MdbType::Ole}},
                    {}};
    catalogue.rows.push_back({I(2), I(0), I(1), I(int32_t(0x80000002u)), T("MSysObjects"), Null()});
    // Definition pages sit at 4, 6, 8 and so on because the catalogue takes 2 and 3; this must
    // match the order of the addTable calls below.
    for (size_t k = 0; k < tables.size(); ++k)
        catalogue.rows.push_back({I(int64_t(4 + 2 * k)), I(0), I(1), I(0), T(tables[k].name), Null()});

    std::vector<Page> pages;
    Page header(kPageSize, 0);
    header[1] = 0x01;
    std::memcpy(&header[4], "Standard Jet DB", 15);
    header[0x14] = 0x01;  // Jet 4
    uint8_t key[4];
    for (int i = 0; i < 4; ++i) key[i] = uint8_t(kHeaderMaskKey >> (8 * i));
    Rc4(key, 4, &header[0x18], 128);
    pages.push_back(header);
    pages.emplace_back(kPageSize, 0);  // usage maps, filled below

    std::vector<std::vector<uint8_t>> maps;
    auto addTable = [&](const Table& t, bool system) {
        uint32_t tdef = uint32_t(pages.size());
        uint32_t data = tdef + 1;
        // Type-0 map: start page 0, then one bit per page.
        std::vector<uint8_t> map(5 + 8, 0);
        // Data page 3 sets bit 3 of the first map byte. Eight map bytes cover pages 0 to 63, and
        // table k has its data on page 5 + 2k, so a file can hold at most 30 tables.
        map[5 + data / 8] |= uint8_t(1u << (data % 8));
        uint32_t mapRow = uint32_t(maps.size());
        maps.push_back(map);
        // Map page 1 goes in the upper bits and the row number in the low byte: 0x100 for the
        // catalogue, 0x101 for the first table.
        pages.push_back(TdefPage(t, system, (1u << 8) | mapRow));
        std::vector<std::vector<uint8_t>> rows;
        for (const auto& r : t.rows) rows.push_back(RowBytes(t.columns, r));
        pages.push_back(DataPage(tdef, rows));
    };
    addTable(catalogue, true);
    for (const Table& t : tables) addTable(t, false);
    pages[1] = DataPage(0, maps);

    std::string out;
    for (const Page& p : pages) out.append(reinterpret_cast<const char*>(p.data()), p.size());
    return out;
}

}  // namespace jet4
