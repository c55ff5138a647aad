/*
 * Walks one table of a database row by row and hands out fields of the current row as text. Open
 * must succeed before Execute, which fetches the first row; each MoveNext then fetches another
 * until IsEOF turns true. Opening or executing again first closes what was open, so cursor, row
 * and flags are reset together. A described failure stays in the error text until the next one
 * overwrites it; success does not clear it.
 */
#include "idlookup/xwidchk/ado_database.h"

#include <charconv>
#include <cstdio>

#include "platform/cp932.h"

namespace {

// "%f" without the process locale: the value goes into a comma-separated
// reply, so the decimal mark must stay '.'.
std::string FixedSix(double d) {
    // The largest double has 309 digits before the point; with sign, point and six decimals that
    // makes 317 characters, so 400 hold any value.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, 6);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0");
}

// Currency in ten-thousandths as the system's number text: no symbol, no
// grouping, trailing zeros of the fraction dropped.
std::string CurrencyText(int64_t v) {
    const bool negative = v < 0;
    // Negating in unsigned arithmetic also handles the lowest int64_t, whose magnitude does not
    // fit the signed type.
    uint64_t mag = negative ? uint64_t(0) - uint64_t(v) : uint64_t(v);
    std::string out = negative ? "-" : "";
    out += std::to_string(mag / 10000);
    unsigned frac = unsigned(mag % 10000);
    if (frac) {
        char buf[8];
        // The leading zeros carry the place value: 10050 leaves frac 50, padded to "0050" and
        // trimmed to "005", giving "1.005".
        std::snprintf(buf, sizeof buf, "%04u", frac);
        std::string f = buf;
        while (!f.empty() && f.back() == '0') f.pop_back();
        out += "." + f;
    }
    return out;
}

}  // namespace

CAdoDatabase::CAdoDatabase(qrx::MdbOpener opener) : opener_(std::move(opener)) {
    ready_ = static_cast<bool>(opener_);
    if (!ready_) FormatComError(kNotOpened, "CAdoDatabase", "no database reader");
}

CAdoDatabase::~CAdoDatabase() {
    if (connected_) Close();
}

void CAdoDatabase::FormatComError(ErrorCode code, std::string_view source, std::string_view description) {
    const char* meaning = "";
    switch (code) {
        case kNotOpened:
            meaning = "The database could not be opened.";
            break;
        case kNoTable:
            meaning = "The table does not exist.";
            break;
        case kNoField:
            meaning = "The field does not exist.";
            break;
        case kNoRow:
            meaning = "There is no current row.";
            break;
        case kNotConnected:
            meaning = "No database is open.";
            break;
    }
    char head[64];
    std::snprintf(head, sizeof head, "Error\n\tCode = %08lx\n", static_cast<unsigned long>(code));
    error_ = head;
    error_ += "\tCode meaning = " + std::string(meaning) + "\n";
    error_ += "\tSource = " + std::string(source) + "\n";
    error_ += "\tDescription = " + std::string(description) + "\n";
}

int CAdoDatabase::Open(std::string_view path) {
    if (!ready_) return 0;
    // The old database goes before the new one is tried, so a failed Open leaves none connected.
    if (connected_) Close();
    std::string why;
    db_ = opener_(path, why);
    if (!db_) {
        FormatComError(kNotOpened, "Open", why);
        return 0;
    }
    connected_ = true;
    return 1;
}

int CAdoDatabase::Close() {
    if (!ready_) return 0;
    // The cursor came from db_, so it is released first.
    if (recordsetOpen_) CloseRecordset();
    db_.reset();
    connected_ = false;
    return 1;
}

int CAdoDatabase::Execute(std::string_view table) {
    if (!ready_) return 0;
    if (!connected_) {
        FormatComError(kNotConnected, "Execute", "");
        return 0;
    }
    if (recordsetOpen_) CloseRecordset();
    std::string why;
    recordset_ = db_->OpenTable(table, why);
    if (!recordset_) {
        FormatComError(kNoTable, "Execute", why);
        return 0;
    }
    recordsetOpen_ = true;
    // An empty table still counts as success: Fetch gives false and IsEOF is true at once.
    haveRow_ = recordset_->Fetch(row_);
    return 1;
}

int CAdoDatabase::MoveNext() {
    if (!ready_ || !recordsetOpen_ || !haveRow_) {
        FormatComError(kNoRow, "MoveNext", "");
        return 0;
    }
    // Stepping past the last row returns 1 as well; the end shows in IsEOF, and only a further
    // call fails with kNoRow.
    haveRow_ = recordset_->Fetch(row_);
    return 1;
}

int CAdoDatabase::CloseRecordset() {
    if (!ready_ || !recordsetOpen_) return 0;
    recordset_.reset();
    row_.clear();
    haveRow_ = false;
    recordsetOpen_ = false;
    return 1;
}

// Also true with no recordset open, since haveRow_ is false before Execute and after
// CloseRecordset.
bool CAdoDatabase::IsEOF() const { return ready_ && !haveRow_; }

bool CAdoDatabase::IsDamaged() const { return ready_ && recordsetOpen_ && recordset_->Damaged(); }

int CAdoDatabase::FieldIndex(std::string_view field) const {
    if (!recordset_) return -1;
    const auto& cols = recordset_->Columns();
    for (size_t i = 0; i < cols.size(); ++i)
        if (qrx::EqualsNoCase(cols[i].name, field)) return int(i);
    return -1;
}

int CAdoDatabase::GetFieldType(std::string_view field, qrx::MdbType& type) {
    if (!ready_ || !recordsetOpen_) return 0;
    int i = FieldIndex(field);
    if (i < 0) {
        FormatComError(kNoField, "GetFieldType", field);
        return 0;
    }
    type = recordset_->Columns()[size_t(i)].type;
    return 1;
}

int CAdoDatabase::IsFieldNull(std::string_view field) {
    int i = FieldIndex(field);
    // A missing field or row gives 0 too, so 0 alone does not prove that a value is there.
    if (!ready_ || !haveRow_ || i < 0 || size_t(i) >= row_.size()) return 0;
    return row_[size_t(i)].isNull ? 1 : 0;
}

int CAdoDatabase::GetFieldString(std::string_view field, std::string& out) {
    out.clear();
    if (!ready_) return 0;
    if (!recordsetOpen_ || !haveRow_) {
        FormatComError(kNoRow, "GetFieldString", field);
        return 0;
    }
    int i = FieldIndex(field);
    // The size check keeps a row with fewer values than columns from being read past its end.
    if (i < 0 || size_t(i) >= row_.size()) {
        FormatComError(kNoField, "GetFieldString", field);
        return 0;
    }
    out = ValueText(row_[size_t(i)]);
    return 1;
}

std::string CAdoDatabase::ValueText(const qrx::MdbValue& v) {
    if (v.isNull) return std::string();
    switch (v.type) {
        case qrx::MdbType::Long:
            return std::to_string(static_cast<int32_t>(v.integer));
        case qrx::MdbType::Single:
            // Narrowing to float first rounds to what a Single can hold: 16777217 prints as
            // "16777216.000000".
            return FixedSix(static_cast<double>(static_cast<float>(v.real)));
        case qrx::MdbType::Double:
            return FixedSix(v.real);
        case qrx::MdbType::Currency:
            return CurrencyText(v.integer);
        case qrx::MdbType::Text:
        case qrx::MdbType::Memo:
            return v.text;
        default:
            return std::string();
    }
}
