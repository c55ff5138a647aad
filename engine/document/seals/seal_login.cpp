/*
 * Logs a user in for placing seals: it obtains an ID and password, looks the ID up and copies the
 * seal's face, name and comments into the seal list. LoginSealUser drives this through
 * LoadSealInfo and LookupSealId, which asks either a lookup library in the program folder or a
 * server program. A UID in the package's server information selects the server way. The login
 * state is shared by the whole process, so the ID, the password and the choice to hide the dialog
 * carry over from one login to the next.
 */
#include "engine/document/seals/seal_login.h"

#include <climits>
#include <vector>

#include "engine/common/env/host_callbacks.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/items/attr_strings.h"
#include "engine/document/package/package.h"
#include "engine/document/seals/seal_login_dialog.h"
#include "engine/document/seals/seals.h"
#include "platform/cp932.h"
#include "platform/dynlib.h"
#include "platform/failure.h"
#include "platform/http.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "platform/write_operation.h"

namespace {

using GetDataFn = int (*)(const char* defaultPath, const char* id, const char* password, char* reply);

constexpr int kMaxAttempts = 4;
constexpr const char* kDisabled = "DISABLE";
// The default of SVRCODE.
constexpr const char kServerCodeDefault[] = "\xFFsvrseal";

std::string g_lookupLibrary = kSealLookupLibrary;

std::string CutText(std::string_view text, size_t max) {
    return std::string(text.substr(0, qrx::SafeCutLength(text, max)));
}

bool WriteViewerSetting(const char* key, const std::string& value) {
    return qrx::WriteProfileString(kSealLoginSection, key, value.c_str(), ViewerIniPath());
}

std::string ReadLoginText(const char* key, const char* file) {
    return qrx::GetProfileStr(kSealLoginSection, key, "", file, kSealLoginTextMax + 1);
}

void RememberPassword(const std::string& password) {
    // Without a secret store the password is kept for this process only.
    qrx::StoreSecret(SealPasswordSlot(), qrx::SJ("押印の選択 パスワード"), password);
}

void ForgetPassword() {
    qrx::ClearSecret(SealPasswordSlot());
    WriteViewerSetting("LASTPW", "");
}

// The first login of the process outside server mode: the ID from the
// settings (the viewer's, then the two older files), the password from the
// secret store. A password an older version left in a settings file is
// taken into the store and removed from the viewer settings.
void LoadRememberedLogin(SealLoginState& st) {
    const char* const files[] = {ViewerIniPath(), kViewerIniFallback, kViewerIniThird};
    std::string id, legacyPassword;
    bool fromFallback = false;
    // ID and old password are taken as a pair from the same file, and the search ends at the first
    // file with an ID. When no file has one, the password read last, from the third file, is still
    // used below.
    for (size_t i = 0; i < 3; ++i) {
        id = ReadLoginText("LASTID", files[i]);
        legacyPassword = ReadLoginText("LASTPW", files[i]);
        if (!id.empty()) {
            fromFallback = i > 0;
            break;
        }
    }
    // Copied into the viewer settings so that the next process finds the ID in the first file.
    if (fromFallback) WriteViewerSetting("LASTID", id);
    st.lastId = id;

    std::string stored;
    // The secret store wins over a password from a settings file, which counts only when the store
    // gives nothing.
    if (qrx::LookupSecret(SealPasswordSlot(), stored) == qrx::SecretResult::kOk && !stored.empty()) {
        st.lastPassword = CutText(stored, kSealLoginTextMax);
    } else if (!legacyPassword.empty()) {
        st.lastPassword = legacyPassword;
        RememberPassword(legacyPassword);
    }
    if (!ReadLoginText("LASTPW", ViewerIniPath()).empty()) WriteViewerSetting("LASTPW", "");
}

// Decimal value as the reply gives it: blanks, a sign, digits; anything
// else ends it. No digits: 0.
int ParseCode(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool neg = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) neg = text[i++] == '-';
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        // Stopped at INT_MAX, so a long run of digits cannot overflow.
        if (v > INT_MAX) {
            v = INT_MAX;
            break;
        }
    }
    return int(neg ? -v : v);
}

}  // namespace

SealLoginState& GetSealLoginState() {
    static SealLoginState state;
    return state;
}

void ResetSealLoginState() { GetSealLoginState() = SealLoginState{}; }

const qrx::SecretAttributes& SealPasswordSlot() {
    static const qrx::SecretAttributes slot = {
        {"application", "qrx"}, {"section", kSealLoginSection}, {"key", "LASTPW"}};
    return slot;
}

void SetSealLookupLibraryForTest(const char* dllName) { g_lookupLibrary = dllName ? dllName : kSealLookupLibrary; }

std::string ReadSealViewerSetting(const char* key) {
    const char* const files[] = {ViewerIniPath(), kViewerIniFallback, kViewerIniThird};
    std::string v;
    for (const char* f : files) {
        v = qrx::GetProfileStr(kSealLoginSection, key, "", f, 10);
        if (!v.empty()) break;
    }
    return v;
}

std::string ServerSealUser() {
    std::string uid;
    GetKeyValueText(Package().ServerInfoText, "UID", uid);
    return uid;
}

std::string SealServerCode() {
    std::string code =
        qrx::GetProfileStr(kSealLoginSection, kSealServerCodeKey, "", ViewerIniPath(), kSealLoginTextMax + 1);
    return code.empty() ? std::string(kServerCodeDefault) : code;
}

// LoginSealUser puts this in as the remembered password of the server user. Being non-empty, it
// makes the dialog start with its password lock set; LookupSealId sends the server code for that
// user instead.
const std::string& SealPasswordPlaceholder() {
    static const std::string placeholder = "\x01hidepwd";
    return placeholder;
}

// Encoding keeps a character such as & inside a value from starting a new parameter: the ID a&b
// goes out as a%26b.
std::string SealLoginParams(std::string_view id, std::string_view password) {
    return "&UID=" + qrx::UrlEncode(id) + "&PSW=" + qrx::UrlEncode(password);
}

// Walks the reply line by line, with both newline and 0x1F ending a line, and returns the value of
// the first line whose key matches. Only the first = separates, so IDDATA=UID=7,PIX=AB gives
// UID=7,PIX=AB for the key IDDATA. Control bytes such as a carriage return are dropped from key
// and value. A missing key and a key without = both give an empty text.
std::string ReplyValue(std::string_view reply, std::string_view key) {
    size_t i = 0;
    while (i < reply.size()) {
        size_t end = i;
        while (end < reply.size() && reply[end] != '\n' && reply[end] != '\x1F') ++end;
        std::string_view line = reply.substr(i, end - i);
        i = end + 1;
        // '=' and control bytes are never the second byte of a character.
        size_t eq = line.find('=');
        std::string k, v;
        for (char c : line.substr(0, eq)) {
            if (static_cast<unsigned char>(c) >= 0x20) k += c;
        }
        if (k != key) continue;
        if (eq == std::string_view::npos) return {};
        for (char c : line.substr(eq + 1)) {
            if (static_cast<unsigned char>(c) >= 0x20) v += c;
        }
        return v;
    }
    return {};
}

int SealExplanationMode(int lockMode) { return lockMode == 0 ? 0 : lockMode == 1 ? 3 : 1; }

const std::string& SealLookupMessage(int code) {
    switch (code) {
        case SEAL_ID_UNKNOWN:
            return qrx::SJ("指定のＩＤは登録されていません");
        case SEAL_ID_WRONG_PASSWORD:
            return qrx::SJ("指定のＩＤのパスワードが正しくありません");
        case SEAL_ID_NO_LIBRARY:
            return qrx::SJ("ＩＤを取得するためのプログラムが正しくありません");
        case SEAL_ID_TOO_LONG:
            return qrx::SJ("ＩＤまたはパスワードが長すぎます");
        case SEAL_ID_LIST_NOT_OPENED:
            return qrx::SJ("ＩＤ管理ファイルが指定の場所に正しくありません");
        case -2:
        case SEAL_ID_LIST_DAMAGED:
            return qrx::SJ("ＩＤ管理ファイルの内容が異常です");
        default:
            return qrx::SJ("不明なエラーによりＩＤデータベースにアクセスできません");
    }
}

int LookupSealIdLocal(std::string_view id, std::string_view password, std::string& reply) {
    reply.clear();
    std::string libPath;
    MakeSysPathStr(libPath, SP_DIR_PROGRAM, g_lookupLibrary.c_str(), nullptr);
    qrx::LibraryHandle lib = qrx::LoadLibraryByName(libPath);
    if (!lib) return SEAL_ID_NO_LIBRARY;
    auto getData = reinterpret_cast<GetDataFn>(qrx::GetProcAddressByName(lib, "GetData"));
    if (!getData) {
        qrx::FreeLibraryHandle(lib);
        return SEAL_ID_NO_LIBRARY;
    }
    std::string database;
    MakeSysPathStr(database, SP_DIR_PROGRAM, "XWIDCHK.MDB", nullptr);
    // GetData takes zero-terminated strings, which a string_view does not promise, hence the
    // copies.
    const std::string idText(id), passwordText(password);
    std::vector<char> buf(kSealReplySize, '\0');
    const int result = getData(database.c_str(), idText.c_str(), passwordText.c_str(), buf.data());
    // The terminator at the end keeps the conversion to a string inside the buffer, even if the
    // reply fills it.
    buf.back() = '\0';
    reply = buf.data();
    qrx::FreeLibraryHandle(lib);
    return result;
}

int LookupSealId(std::string_view id, std::string_view password, std::string& reply) {
    reply.clear();
    const std::string user = ServerSealUser();
    if (user.empty()) return LookupSealIdLocal(id, password, reply);

    // For the server's own user the password argument is not used: the server code takes its
    // place. Another ID is sent with the password given.
    const std::string sent = id == user ? SealServerCode() : std::string(password);
    const std::string params = SealLoginParams(id, sent);
    // Cut, the request would carry another ID or password than the one typed.
    if (params.size() > kSealParamsMax) return SEAL_ID_TOO_LONG;
    std::vector<char> buf(kSealReplySize, '\0');
    if (HostCallSPROG(kSealServerProgram, params.c_str(), buf.data(), buf.size(), nullptr, nullptr) != 0)
        return SEAL_ID_LIST_NOT_OPENED;
    const std::string text(buf.data());

    std::string ecode;
    GetKeyValueText(text, "ECODE", ecode);
    // A reply without ECODE parses as 0 and passes on to the IDDATA test, which then decides.
    if (int code = ParseCode(ecode); code != 0) return code;
    // Read whole: a value cut at the key=value limit would give the seal
    // a shortened name or comment.
    reply = ReplyValue(text, "IDDATA");
    return reply.empty() ? SEAL_ID_NO_DATA : SEAL_ID_FOUND;
}

int LoadSealInfo(qrx::Hwnd parent, XHan& entry, const std::string& password) {
    std::string reply;
    const qrx::ReadRefusalWatch reads;
    // The lookup library chooses the ID list and reads it: what it met is
    // what the file layer and the Access reader noted meanwhile.
    const qrx::FailureWatch met;
    const bool local = ServerSealUser().empty();
    const int code = LookupSealId(entry.UID, password, reply);
    if (code != SEAL_ID_FOUND) {
        // An ID list another's link kept from being read is no list missing
        // from its place.
        const bool refused = code == SEAL_ID_LIST_NOT_OPENED && reads.Met();
        std::string text = refused ? reads.TakeText() : SealLookupMessage(code);
        // A list that could not be used is named, with why.
        const bool listFault = code == SEAL_ID_LIST_NOT_OPENED || code == -2 || code == SEAL_ID_LIST_DAMAGED;
        // The recorded failure is added only for a local lookup whose list was at fault; in server
        // mode or after a refused read the text stays as it is.
        if (const qrx::Failure f = local && listFault && !refused ? met.Last() : qrx::Failure())
            text = qrx::FailureText(text, f);
        qrx::ShowMessageBox(parent, text, qrx::SJ("はんこの選択"), qrx::MB_OK);
        // The sign tells LoginSealUser what to do: -1 ends the login, 1 lets the user try again.
        // The entry is still unchanged at this point.
        return code < 0 ? -1 : 1;
    }
    // Cleared so that a field absent from the reply ends up empty instead of keeping an old value.
    // UID is left out and keeps the ID asked for unless the reply brings one.
    entry.PIX.clear();
    entry.NAME.clear();
    entry.CMNT1.clear();
    entry.CMNT2.clear();
    Tstrs items;
    SplitText(',', reply, items);
    for (const Tstr& item : items) {
        std::string key, value;
        ParseKeyValue('=', item, key, value);
        if (key.empty()) continue;
        if (key == "UID")
            entry.UID = value;
        else if (key == "PIX")
            entry.PIX = value;
        else if (key == "NAME")
            entry.NAME = value;
        else if (key == "CMNT1")
            entry.CMNT1 = value;
        else if (key == "CMNT2")
            entry.CMNT2 = value;
    }
    return 0;
}

bool LoginSealUser(XHanAry& list, qrx::Hwnd parent, int explanationMode) {
    SealLoginState& st = GetSealLoginState();
    const std::string serverUser = ServerSealUser();
    const bool serverMode = !serverUser.empty();

    // Done only while no ID is known, so later logins of the process reuse the last one.
    if (st.lastId.empty()) {
        if (serverMode) {
            st.lastId = CutText(serverUser, kSealLoginTextMax);
            if (!st.lastId.empty()) st.lastPassword = SealPasswordPlaceholder();
        } else {
            LoadRememberedLogin(st);
        }
    }

    if (st.dialogDisabled == kDisabled) {
        XHan entry;
        entry.UID = st.lastId;
        // There is no dialog to correct the input in, so one failed lookup ends the login.
        if (LoadSealInfo(parent, entry, st.lastPassword) != 0) return false;
        // The seal type stays that of the last login with the dialog.
        list.userId = st.lastId;
        list.userPix = entry.PIX;
        list.userName = entry.NAME;
        list.userCmnt1 = entry.CMNT1;
        list.userCmnt2 = entry.CMNT2;
        list.userKind = SEAL_CONFIRMATION;
        return true;
    }

    // Declared outside the loop so that the next attempt opens with what was entered in the last
    // one.
    std::string id = st.lastId;
    std::string password = st.lastPassword;
    int32_t sealType = 0;
    int32_t kind = SEAL_CONFIRMATION;
    int noTime = 0;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        int passwordLock = st.lastPassword.empty() ? 0 : 1;
        int hideDialog = 0;
        THanGetID dlg(parent, id, password, sealType, kind, passwordLock, noTime, hideDialog, explanationMode);
        const int answer = dlg.Execute();

        // This comes before the check of the answer, so clearing the lock forgets the password
        // even when the dialog is then cancelled. In server mode only the process state is
        // cleared, since the password was not stored elsewhere.
        if (!st.lastPassword.empty() && !passwordLock) {
            st.lastPassword.clear();
            if (!serverMode) ForgetPassword();
        }
        if (answer != qrx::IDOK) return false;

        id = CutText(id, kSealLoginTextMax);
        password = CutText(password, kSealLoginTextMax);
        XHan entry;
        entry.UID = id;
        const int found = LoadSealInfo(parent, entry, password);
        if (found < 0) return false;
        // A positive result reopens the dialog; after four attempts the login gives up.
        if (found > 0) continue;

        list.userId = id;
        list.userType = sealType;
        list.userPix = entry.PIX;
        list.userName = entry.NAME;
        list.userCmnt1 = entry.CMNT1;
        list.userCmnt2 = entry.CMNT2;
        list.userNoTime = uint8_t(noTime ? 1 : 0);
        list.userKind = kind;
        // A password already remembered stays the one remembered.
        if (st.lastPassword.empty() && passwordLock) {
            st.lastPassword = password;
            if (!serverMode) RememberPassword(password);
        }
        st.lastId = id;
        // Server mode leaves the settings alone and does not switch the dialog off. The choice to
        // hide the dialog goes into the process state, not into the settings.
        if (!serverMode) {
            WriteViewerSetting("LASTID", id);
            st.dialogDisabled = hideDialog ? kDisabled : "";
        }
        return true;
    }
    return false;
}
