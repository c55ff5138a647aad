#pragma once
// Read-only access to Access (Jet) database files: open a file, list its
// tables, read a table's columns and rows with typed values. Text comes out
// as CP932. Nothing here writes to the file.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qrx {

// Column types as the file stores them (the numbers are the file's codes).
enum class MdbType : int {
    Unknown = 0,
    Boolean = 0x01,
    Byte = 0x02,
    Integer = 0x03,   // 16-bit
    Long = 0x04,      // 32-bit
    Currency = 0x05,  // 64-bit, ten-thousandths
    Single = 0x06,
    Double = 0x07,
    DateTime = 0x08,  // days since 1899-12-30
    Binary = 0x09,
    Text = 0x0A,
    Ole = 0x0B,
    Memo = 0x0C,
    ReplicationId = 0x0F,
    Numeric = 0x10,
    Complex = 0x12,
};

struct MdbColumnInfo {
    std::string name;  // CP932
    MdbType type = MdbType::Unknown;
};

// One field of a row. Which member holds the value follows the type:
// integer for Boolean (0/1), Byte, Integer, Long and Currency (in
// ten-thousandths); real for Single, Double and DateTime; text (CP932) for
// Text, Memo and Numeric (as decimal text). Other types carry no value.
struct MdbValue {
    MdbType type = MdbType::Unknown;
    bool isNull = true;
    int64_t integer = 0;
    double real = 0;
    std::string text;
};

// Rows of one table, read forward.
class MdbTableCursor {
public:
    virtual ~MdbTableCursor() = default;
    virtual const std::vector<MdbColumnInfo>& Columns() const = 0;
    // The next row, one value per column in Columns() order; false at the end.
    virtual bool Fetch(std::vector<MdbValue>& row) = 0;
    // The table's rows cannot all be read as stored: the file ends inside
    // a page, or (once Fetch answered false) the rows ended at a page that
    // could not be read rather than at their end.
    virtual bool Damaged() const { return false; }
};

class MdbDatabase {
public:
    virtual ~MdbDatabase() = default;
    // User tables, in catalogue order.
    virtual std::vector<std::string> TableNames() = 0;
    // A table by name (letter case ignored); nullptr with the reason in
    // error when the file has no such table.
    virtual std::unique_ptr<MdbTableCursor> OpenTable(std::string_view name, std::string& error) = 0;
};

// Opens the file at a Windows path read-only; nullptr with the reason in
// error when it is missing or not a database.
std::unique_ptr<MdbDatabase> OpenMdbDatabase(std::string_view winPath, std::string& error);

// How a caller opens a database; tests hand in a fake.
using MdbOpener = std::function<std::unique_ptr<MdbDatabase>(std::string_view winPath, std::string& error)>;

}  // namespace qrx
