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

namespace {

// A record of the list the reader could not take whole: noted with where
// it lies, and the list is not used (a cut password or a line's rest read
// as an entry of its own would answer for another).
int ListNotWhole(std::string_view path, const CCsvFile& file) {
    const std::string at = std::to_string(file.RowLine()) + qrx::SJ("行目");
    switch (file.RowBeyondLimits()) {
        case CCsvFile::Beyond::LongField:
            qrx::NoteDamaged(
                path, qrx::Cause::OverLimit,
                at + qrx::SJ("の値、") + std::to_string(CCsvFile::kFieldBufferSize - 1) + qrx::SJ("バイトまで"));
            break;
        case CCsvFile::Beyond::LongLine:
            qrx::NoteDamaged(
                path, qrx::Cause::OverLimit,
                at + qrx::SJ("の1行、") + std::to_string(CCsvFile::kLineBufferSize - 1) + qrx::SJ("バイトまで"));
            break;
        case CCsvFile::Beyond::Nul:
            qrx::NoteDamaged(path, qrx::Cause::Damaged, at + qrx::SJ("にNUL文字（0x00）があります"));
            break;
        case CCsvFile::Beyond::None:
            break;
    }
    return kIdListDamaged;
}

}  // namespace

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
    // The header's text is not looked at, but the rest of a long one would
    // be read as an entry.
    if (file.RowBeyondLimits() != CCsvFile::Beyond::None) return ListNotWhole(path, file);
    // The first entry of the ID decides; the list is read to its end all the
    // same, so an answer never comes from a list not read whole.
    int result = kIdUnknown;
    std::string found;
    for (;;) {
        row.clear();
        if (file.ReadRow(&row) != 0) break;
        if (file.RowBeyondLimits() != CCsvFile::Beyond::None) return ListNotWhole(path, file);
        if (result != kIdUnknown || row.size() < 4) continue;
        if (!qrx::EqualsNoCase(row[0], id)) continue;
        if (!SecretEqualsNoCase(row[1], password)) {
            result = kIdWrongPassword;
            continue;
        }
        found = BuildIdReply(row[0], row[2], row[3], row.size() >= 5 ? row[4] : std::string(),
                             row.size() >= 6 ? row[5] : std::string());
        result = kIdFound;
    }
    // The entries behind a failed read are unknown (its cause is noted).
    if (file.ReadFailed()) return kIdListNotOpened;
    reply = found;
    return result;
}

bool IdListPath(std::string_view defaultPath, std::string& path) {
    // Read past the limit, so a longer value is told from one that fits.
    path = qrx::GetProfileStr(kXwidchkSection, kXwidchkPathKey, "", theApp.SettingsPath(), kXwidchkPathMax + 3);
    if (path.size() > kXwidchkPathMax) {
        // Cut, it would name another list, or none.
        qrx::NoteDamaged(theApp.SettingsPath(), qrx::Cause::OverLimit, XwidchkPathLimitText());
        path.clear();
        return false;
    }
    // The names and seals it gives go into documents: a list the group's
    // settings name elsewhere reads as none named.
    if (!qrx::MayNamePlace(theApp.SettingsPath(), kXwidchkSection, kXwidchkPathKey, path, qrx::PlaceUse::Read))
        path.clear();
    if (path.empty()) path = std::string(defaultPath);
    return true;
}

int GetDataBounded(const char* defaultPath, const char* id, const char* password, char* reply, size_t replySize,
                   const qrx::MdbOpener& opener) {
    std::string path;
    const bool named = IdListPath(defaultPath ? defaultPath : "", path);
    const std::string_view idText = id ? id : "";
    const std::string_view pwText = password ? password : "";

    std::string text;
    int result;
    if (!named) {
        result = kIdListNotOpened;
    } else if (IsCsvListPath(path)) {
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
