#pragma once
// The lookup's database layer: one database file, one recordset at a time,
// fields of the current row as text. Read-only, over the platform's Access
// file reader. A recordset holds every row of one table; callers compare
// values in code, so no query text is ever built from outside input.
// Every operation answers 1 on success and 0 on failure; the last failure is
// described in ErrorText(), which nothing shows or logs.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mdb/mdb_database.h"

class CAdoDatabase {
public:
    explicit CAdoDatabase(qrx::MdbOpener opener);
    ~CAdoDatabase();
    CAdoDatabase(const CAdoDatabase&) = delete;
    CAdoDatabase& operator=(const CAdoDatabase&) = delete;

    int Open(std::string_view path);
    int Close();
    // Opens a recordset on the rows of a table, at its first row (an empty
    // table opens at its end).
    int Execute(std::string_view table);
    int MoveNext();
    int CloseRecordset();
    // The named field of the current row as text (ValueText); on failure
    // (no such field, no current row) the text is emptied and the result is 0.
    int GetFieldString(std::string_view field, std::string& out);
    // The stored type of a field of the open recordset.
    int GetFieldType(std::string_view field, qrx::MdbType& type);
    // 1 when the field of the current row holds no value.
    int IsFieldNull(std::string_view field);
    // True at the end of the recordset; false when not ready.
    bool IsEOF() const;
    // The open recordset's rows cannot all be read as stored (the file cut
    // short or damaged): rows may be missing or wrong.
    bool IsDamaged() const;

    bool IsReady() const { return ready_; }
    bool IsConnected() const { return connected_; }
    bool IsRecordsetOpen() const { return recordsetOpen_; }
    const std::string& ErrorText() const { return error_; }

    // Text of a value by its type: Long "%d", Single and Double "%f",
    // Currency as a plain decimal number, Text and Memo as stored; every
    // other type, and a null, gives the empty text.
    static std::string ValueText(const qrx::MdbValue& value);

private:
    enum ErrorCode : unsigned long {
        kNotOpened = 0x1001,
        kNoTable = 0x1002,
        kNoField = 0x1003,
        kNoRow = 0x1004,
        kNotConnected = 0x1005,
    };
    void FormatComError(ErrorCode code, std::string_view source, std::string_view description);
    int FieldIndex(std::string_view field) const;

    qrx::MdbOpener opener_;
    std::unique_ptr<qrx::MdbDatabase> db_;
    std::unique_ptr<qrx::MdbTableCursor> recordset_;
    std::vector<qrx::MdbValue> row_;
    bool haveRow_ = false;
    std::string error_;
    bool ready_ = false;
    bool connected_ = false;
    bool recordsetOpen_ = false;
};
