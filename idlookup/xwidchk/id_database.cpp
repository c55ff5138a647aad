#include "idlookup/xwidchk/id_database.h"

#include "idlookup/xwidchk/ado_database.h"
#include "idlookup/xwidchk/id_lookup.h"
#include "idlookup/xwidchk/secret_compare.h"
#include "platform/cp932.h"

namespace {

bool IsTextType(qrx::MdbType t) { return t == qrx::MdbType::Text || t == qrx::MdbType::Memo; }

// Types whose values have a text form (CAdoDatabase::ValueText).
bool HasTextForm(qrx::MdbType t) {
    switch (t) {
        case qrx::MdbType::Text:
        case qrx::MdbType::Memo:
        case qrx::MdbType::Long:
        case qrx::MdbType::Single:
        case qrx::MdbType::Double:
        case qrx::MdbType::Currency:
            return true;
        default:
            return false;
    }
}

}  // namespace

CIdDatabase::CIdDatabase(std::string_view path, const qrx::MdbOpener& opener)
    : db_(std::make_unique<CAdoDatabase>(opener)) {
    db_->Open(path);
    if (!db_->IsConnected()) db_.reset();
}

CIdDatabase::~CIdDatabase() {
    if (db_ && db_->IsConnected()) db_->Close();
}

int CIdDatabase::FindUser(std::string_view id, std::string_view password, std::string& reply) {
    reply.clear();
    if (!db_) return kIdListNotOpened;
    if (!db_->Execute("MAINDB")) return kIdListDamaged;

    // A key column that is not text cannot equal a typed ID, and a password
    // column without a text form would read as empty and let an empty
    // password through: both make the list unusable.
    qrx::MdbType uidType, pswType;
    // A list the file does not hold whole (cut inside a page) may give a
    // wrong row as well as none: no answer is taken from it.
    if (db_->IsDamaged() || !db_->GetFieldType("UID", uidType) || !IsTextType(uidType) ||
        !db_->GetFieldType("PSW", pswType) || !HasTextForm(pswType)) {
        db_->CloseRecordset();
        return kIdListDamaged;
    }

    // The ID is compared here, never put into a query. Text keys compare
    // without regard to ASCII letter case, as the database's own comparison
    // does; the first matching row decides.
    for (; !db_->IsEOF(); db_->MoveNext()) {
        if (db_->IsFieldNull("UID")) continue;
        std::string uid;
        db_->GetFieldString("UID", uid);
        if (!qrx::EqualsNoCase(uid, id)) continue;

        std::string psw;
        db_->GetFieldString("PSW", psw);
        if (!SecretEquals(psw, password)) {
            db_->CloseRecordset();
            return kIdWrongPassword;
        }
        std::string name, pix, c1, c2;
        db_->GetFieldString("NAME", name);
        db_->GetFieldString("PIX", pix);
        db_->GetFieldString("CMNT1", c1);
        db_->GetFieldString("CMNT2", c2);
        reply = BuildIdReply(uid, name, pix, c1, c2);
        db_->CloseRecordset();
        return kIdFound;
    }
    // Rows ended at a page that could not be read: the ID may well be in
    // the part of the list that is damaged.
    const bool damaged = db_->IsDamaged();
    db_->CloseRecordset();
    return damaged ? kIdListDamaged : kIdUnknown;
}
