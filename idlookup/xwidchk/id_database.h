#pragma once
// The ID list as an Access database: table MAINDB with the columns UID, PSW,
// NAME, PIX, CMNT1 and CMNT2.
#include <memory>
#include <string>
#include <string_view>

#include "platform/mdb/mdb_database.h"

class CAdoDatabase;

class CIdDatabase {
public:
    // Opens the database; holds none when it does not open.
    CIdDatabase(std::string_view path, const qrx::MdbOpener& opener);
    ~CIdDatabase();

    // 0 found (reply filled), 1 no such ID, 2 wrong password, -1 no database,
    // -3 the table or its key columns are missing or unusable.
    int FindUser(std::string_view id, std::string_view password, std::string& reply);

private:
    std::unique_ptr<CAdoDatabase> db_;
};
