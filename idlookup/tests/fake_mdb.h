/*
 * Lets tests run code that reads a database over tables held in memory. A test fills the tables of
 * an Opener and passes on the function from Get; that function yields a Database, which yields a
 * Cursor handing out the rows in stored order. Database and Cursor only refer to the opener's
 * tables, so the Opener must outlive them and its tables should stay unchanged while a cursor is
 * in use.
 */
#pragma once
// An in-memory stand-in for the Access file reader: tables of typed values.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/cp932.h"
#include "platform/mdb/mdb_database.h"

namespace fake_mdb {

// Values belong to columns by position; nothing here checks that a row is as long as the column
// list.
struct Table {
    std::vector<qrx::MdbColumnInfo> columns;
    std::vector<std::vector<qrx::MdbValue>> rows;
};

inline qrx::MdbValue Text(std::string s) {
    qrx::MdbValue v;
    v.type = qrx::MdbType::Text;
    v.isNull = false;
    v.text = std::move(s);
    return v;
}
inline qrx::MdbValue Null(qrx::MdbType t) {
    qrx::MdbValue v;
    // isNull keeps its initial state here, while the other helpers clear it.
    v.type = t;
    return v;
}
inline qrx::MdbValue Int(qrx::MdbType t, int64_t i) {
    qrx::MdbValue v;
    v.type = t;
    v.isNull = false;
    v.integer = i;
    return v;
}
inline qrx::MdbValue Real(qrx::MdbType t, double d) {
    qrx::MdbValue v;
    v.type = t;
    v.isNull = false;
    v.real = d;
    return v;
}

class Cursor : public qrx::MdbTableCursor {
public:
    explicit Cursor(const Table& t) : table_(t) {}
    const std::vector<qrx::MdbColumnInfo>& Columns() const override { return table_.columns; }
    bool Fetch(std::vector<qrx::MdbValue>& row) override {
        // At the end the caller's row is left as it was, and further calls keep answering false.
        if (next_ >= table_.rows.size()) return false;
        row = table_.rows[next_++];
        return true;
    }

private:
    const Table& table_;
    size_t next_ = 0;
};

class Database : public qrx::MdbDatabase {
public:
    explicit Database(const std::map<std::string, Table>& tables) : tables_(tables) {}
    std::vector<std::string> TableNames() override {
        std::vector<std::string> out;
        for (const auto& [name, t] : tables_) out.push_back(name);
        return out;
    }
    std::unique_ptr<qrx::MdbTableCursor> OpenTable(std::string_view name, std::string& error) override {
        // The map's own lookup is case-sensitive, hence the walk. Of names differing only in case,
        // the first in map order wins.
        for (const auto& [n, t] : tables_)
            if (qrx::EqualsNoCase(n, name)) return std::make_unique<Cursor>(t);
        error = "no table " + std::string(name);
        return nullptr;
    }

private:
    const std::map<std::string, Table>& tables_;
};

// Opens the tables for every path (recording it), or fails when `fail` is set.
struct Opener {
    std::map<std::string, Table> tables;
    bool fail = false;
    std::vector<std::string> opened;

    qrx::MdbOpener Get() {
        // Captures the Opener's address, so it must not be moved or destroyed while the function
        // is in use.
        return [this](std::string_view path, std::string& error) -> std::unique_ptr<qrx::MdbDatabase> {
            // Recorded before the failure test, so tests can count failed attempts too.
            opened.emplace_back(path);
            if (fail) {
                error = "cannot open";
                return nullptr;
            }
            return std::make_unique<Database>(tables);
        };
    }
};

// MAINDB with the usual six text columns.
inline Table IdTable(const std::vector<std::vector<std::string>>& rows) {
    Table t;
    for (const char* c : {"UID", "PSW", "NAME", "PIX", "CMNT1", "CMNT2"}) t.columns.push_back({c, qrx::MdbType::Text});
    for (const auto& r : rows) {
        // Short rows are filled with nulls, not empty texts: {"a", "1"} becomes two texts and four
        // nulls.
        std::vector<qrx::MdbValue> vals;
        for (const auto& s : r) vals.push_back(Text(s));
        while (vals.size() < t.columns.size()) vals.push_back(Null(qrx::MdbType::Text));
        t.rows.push_back(vals);
    }
    return t;
}

}  // namespace fake_mdb
