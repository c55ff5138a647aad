#include "idlookup/xwidchk/id_lookup.h"

#include <cstring>

#include "csvdownload/csvfile/csv_file.h"
#include "idlookup/xwidchk/id_database.h"
#include "idlookup/xwidchk/secret_compare.h"
#include "idlookup/xwidchk/xwidchk_settings.h"
#include "platform/cp932.h"
#include "platform/failure.h"
#include "platform/profile.h"
#include "platform/trusted_start.h"
#include "platform/winpath.h"

namespace {

// The library's application object: fixes the settings path when loaded.
class CXwidchkApp {
public:
    CXwidchkApp() : settingsPath_(XwidchkSettingsPath()) {}
    const std::string& SettingsPath() const { return settingsPath_; }

private:
    std::string settingsPath_;
};

const CXwidchkApp theApp;

}  // namespace

std::string BuildIdReply(std::string_view uid, std::string_view name, std::string_view pix, std::string_view cmnt1,
                         std::string_view cmnt2) {
    std::string r;
    r.reserve(uid.size() + name.size() + pix.size() + cmnt1.size() + cmnt2.size() + 32);
    r.append("UID=").append(uid);
    r.append(",NAME=").append(name);
    r.append(",PIX=").append(pix);
    r.append(",CMNT1=").append(cmnt1);
    r.append(",CMNT2=").append(cmnt2);
    return r;
}

bool IsCsvListPath(std::string_view path) { return qrx::EqualsNoCase(qrx::SplitPath(path).ext, ".csv"); }

int FindUserInCsv(std::string_view path, std::string_view id, std::string_view password, std::string& reply) {
    reply.clear();
    CCsvFile file(0);
    if (file.Open(path, CCsvFile::kRead) != 0) return kIdListNotOpened;
    CCsvRow row;
    if (file.ReadRow(&row) != 0) {
        // No header record: the list holds nothing (failure.h); a failed
        // read has noted its own cause.
        if (!file.ReadFailed()) qrx::NoteDamaged(path, qrx::Cause::Empty);
        return kIdListNotOpened;
    }
    for (;;) {
        row.clear();
        if (file.ReadRow(&row) != 0) break;
        if (row.size() < 4) continue;
        if (!qrx::EqualsNoCase(row[0], id)) continue;
        if (!SecretEqualsNoCase(row[1], password)) return kIdWrongPassword;
        reply = BuildIdReply(row[0], row[2], row[3], row.size() >= 5 ? row[4] : std::string(),
                             row.size() >= 6 ? row[5] : std::string());
        return kIdFound;
    }
    return kIdUnknown;
}

std::string IdListPath(std::string_view defaultPath) {
    std::string path =
        qrx::GetProfileStr(kXwidchkSection, kXwidchkPathKey, "", theApp.SettingsPath(), kXwidchkPathMax + 1);
    // The names and seals it gives go into documents: a list the group's
    // settings name elsewhere reads as none named.
    if (!qrx::MayNamePlace(theApp.SettingsPath(), kXwidchkSection, kXwidchkPathKey, path, qrx::PlaceUse::Read))
        path.clear();
    return path.empty() ? std::string(defaultPath) : path;
}

int GetDataBounded(const char* defaultPath, const char* id, const char* password, char* reply, size_t replySize,
                   const qrx::MdbOpener& opener) {
    const std::string path = IdListPath(defaultPath ? defaultPath : "");
    const std::string_view idText = id ? id : "";
    const std::string_view pwText = password ? password : "";

    std::string text;
    int result;
    if (IsCsvListPath(path)) {
        result = FindUserInCsv(path, idText, pwText, text);
    } else {
        CIdDatabase db(path, opener);
        result = db.FindUser(idText, pwText, text);
    }
    // A cut reply would hand the engine a wrong name or picture: a record
    // too long for the caller's buffer counts as damaged.
    if (text.size() + 1 > replySize) {
        text.clear();
        if (result == kIdFound) result = kIdListDamaged;
    }
    if (reply && replySize > 0) {
        std::memcpy(reply, text.data(), text.size());
        reply[text.size()] = '\0';
    }
    return result;
}

// The engine passes no buffer size; its buffer holds kReplyBufferSize bytes.
extern "C" int GetData(const char* defaultPath, const char* id, const char* password, char* reply) {
    return GetDataBounded(defaultPath, id, password, reply, kReplyBufferSize, qrx::OpenMdbDatabase);
}
