#pragma once
// Writes small Access 2000 (Jet 4) database files for the tests: a catalogue
// and a few tables of one data page each, no indexes. The layout follows the
// published description of the format (4096-byte pages, a header page whose
// settings block is RC4-masked, table-definition pages, data pages with rows
// stored from the page's end, page-usage maps kept as rows).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/mdb/mdb_database.h"

namespace jet4 {

struct Column {
    std::string name;  // UTF-8
    qrx::MdbType type = qrx::MdbType::Text;
};

// A cell: text in UTF-8 for Text and Memo; integer for Boolean, Byte,
// Integer, Long and Currency (ten-thousandths); real for Single, Double and
// DateTime.
struct Cell {
    bool null = true;
    std::string text;
    int64_t integer = 0;
    double real = 0;
};
inline Cell T(std::string s) { return Cell{false, std::move(s), 0, 0}; }
inline Cell I(int64_t i) { return Cell{false, {}, i, 0}; }
inline Cell R(double d) { return Cell{false, {}, 0, d}; }
inline Cell Null() { return Cell{}; }

struct Table {
    std::string name;
    std::vector<Column> columns;
    std::vector<std::vector<Cell>> rows;
};

// The file's bytes.
std::string BuildFile(const std::vector<Table>& tables);

}  // namespace jet4
