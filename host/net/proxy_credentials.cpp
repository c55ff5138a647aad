/*
 * Loads and saves the proxy's user id and password, and shows them in a dialog for editing. The id
 * stands in the settings file, the password in the secret store under that id. Loading tries the
 * store first, then the scrambled forms in the user's file, which it moves out of there, and last
 * the machine's file. Scrambling adds the key, appends two check bytes and rotates all bits by
 * one; Unscramble undoes these steps in reverse order.
 */
#include "host/net/proxy_credentials.h"

#include <cstdio>
#include <vector>

#include "host/app/host_state.h"
#include "platform/profile.h"
#include "platform/secret/secret_store.h"
#include "platform/ui/controls.h"

namespace {

constexpr const char* kProxy = "Proxy";
constexpr const char* kDefaultKey = "TKRVNZ";

// The id is part of the attributes, so each id has its own secret. Storing, looking up and
// clearing must use the same set, or the entry is not found again.
qrx::SecretAttributes ProxyAttributes(std::string_view id) {
    return {{"application", "qrxweb"}, {"kind", "proxy"}, {"id", std::string(id)}};
}

// Keeps the password in the store; true when it is kept there.
bool StorePassword(std::string_view id, std::string_view password) {
    return qrx::StoreSecret(ProxyAttributes(id), "qrxweb proxy", password) == qrx::SecretResult::kOk;
}

// Removes the scrambled forms from the user's file.
void ForgetStoredScrambles() {
    // Deleted as they stand in the file when written (a key not there is no
    // rewrite), not as read before: one another program writes meanwhile goes too.
    const std::string& ini = NetUserIniPath();
    qrx::WriteProfileString(kProxy, "PW2", nullptr, ini);
    qrx::WriteProfileString(kProxy, "PW", nullptr, ini);
}

// Capital digits only, as ScramblePassword writes them with "%02X"; lower case gives -1.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool DecodeHex(std::string_view hex, std::vector<unsigned char>& out) {
    if (hex.size() % 2 != 0) return false;
    out.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = HexValue(hex[i]), lo = HexValue(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
    return true;
}

int Unscramble(std::string_view key, std::string_view hex, std::string& plain, bool toNul) {
    plain.clear();
    std::vector<unsigned char> b;
    // The two check bytes must be there; this also keeps b.size() - 2 below from wrapping round.
    if (!DecodeHex(hex, b) || b.size() < 2) return -1;
    if (toNul) {
        // RotateBitsToNul looks for a terminator, so one is lent to it and taken off again. A zero
        // byte within the data ends the rotation earlier, and the bytes from there on stay as they
        // are.
        b.push_back(0);
        RotateBitsToNul(b.data(), -1);
        b.pop_back();
    } else {
        RotateBits(b.data(), -1, b.size());
    }
    const size_t n = b.size() - 2;
    unsigned char x = 0, s = 0;
    for (size_t i = 0; i < n; ++i) {
        x ^= b[i];
        s = static_cast<unsigned char>(s + b[i]);
    }
    // The check bytes were made with the key already added, so they are compared before the key is
    // subtracted. On a mismatch plain stays empty.
    if (x != b[n] || s != b[n + 1]) return -1;
    for (size_t i = 0; i < key.size() && i < n; ++i)
        b[i] = static_cast<unsigned char>(b[i] - static_cast<unsigned char>(key[i]));
    // When the password was shorter than the key, the bytes past its end held the key alone. They
    // are 0 now, and the first of them ends the text.
    for (size_t i = 0; i < n && b[i] != 0; ++i) plain += static_cast<char>(b[i]);
    return 0;
}

// A password found scrambled: moved into the store when there is one, and
// out of the file either way.
void MoveToStore(std::string_view id, std::string_view password) {
    StorePassword(id, password);
    ForgetStoredScrambles();
}

}  // namespace

// The host's settings file; defined here so that the exchange is a library
// of its own that another deliverable links as well.
std::string UserIniPath;

// Looks at UserIniPath on every call, so a path set later counts from then on.
const std::string& NetUserIniPath() {
    static const std::string kFallback = "\\JOV\\QRXWEB.INI";
    return UserIniPath.empty() ? kFallback : UserIniPath;
}

std::string ScrambleKey() {
    std::string k = qrx::GetProfileStr(kProxy, "ScrambleKey", kDefaultKey, NetUserIniPath());
    // An entry that is present but empty gives the default key as well.
    return k.empty() ? std::string(kDefaultKey) : k;
}

bool LoadProxyCredentials(std::string& id, std::string& password) {
    const std::string& ini = NetUserIniPath();
    const std::string key = ScrambleKey();
    password.clear();
    id = qrx::GetProfileStr(kProxy, "ID", "", ini);
    if (!id.empty()) {
        if (qrx::LookupSecret(ProxyAttributes(id), password) == qrx::SecretResult::kOk) return true;
        const std::string pw2 = qrx::GetProfileStr(kProxy, "PW2", "", ini);
        const std::string pw = qrx::GetProfileStr(kProxy, "PW", "", ini);
        // Each form needs its own reader: PW2 had all its bytes rotated, PW only those before the
        // first zero byte.
        if (!pw2.empty()) {
            UnscramblePassword(key, pw2, password);
            MoveToStore(id, password);
        } else if (!pw.empty()) {
            UnscrambleLegacyPassword(key, pw, password);
            MoveToStore(id, password);
        }
        // True says that an id is known; the password may still be empty.
        return true;
    }
    id = qrx::GetProfileStr(kProxy, "ID", "", kMachineIniName);
    if (id.empty()) return false;
    UnscrambleLegacyPassword(key, qrx::GetProfileStr(kProxy, "PW", "", kMachineIniName), password);
    // With the id in the user's file, the next load takes the branch above and no longer turns to
    // the machine's file.
    qrx::WriteProfileString(kProxy, "ID", id.c_str(), ini);
    // The machine's file is shared; the user's copy of the password goes to
    // the store only.
    StorePassword(id, password);
    return true;
}

void SaveProxyCredentials(std::string_view id, std::string_view password) {
    const std::string& ini = NetUserIniPath();
    const std::string idText(id);
    const std::string old = qrx::GetProfileStr(kProxy, "ID", "", ini);
    // Once the file names the new id, nothing would lead to the old id's secret any more.
    if (!old.empty() && old != idText) qrx::ClearSecret(ProxyAttributes(old));
    qrx::WriteProfileString(kProxy, "ID", idText.c_str(), ini);
    // When the new password cannot be kept, an earlier one under the same id must not come back at
    // the next load.
    if (!StorePassword(id, password)) qrx::ClearSecret(ProxyAttributes(id));
    ForgetStoredScrambles();
}

// Turns the whole buffer by one bit as a single ring. Only the sign of count matters: positive is
// right, negative is left, 0 does nothing. Right turns 01 00 into 00 80, the low bit of the first
// byte moving to the top of the second.
void RotateBits(unsigned char* bytes, int count, size_t len) {
    if (len == 0) return;
    if (count > 0) {
        const unsigned carry = bytes[len - 1] & 1u;
        // From the last byte down, so that bytes[i - 1] is still unchanged when its low bit is
        // read. The last byte is overwritten first, hence the saved carry.
        for (size_t i = len; i-- > 0;) {
            const unsigned in = i > 0 ? (bytes[i - 1] & 1u) : carry;
            bytes[i] = static_cast<unsigned char>((bytes[i] >> 1) | (in << 7));
        }
    } else if (count < 0) {
        const unsigned carry = bytes[0] >> 7;
        // Upwards here for the same reason: the next byte must still be unchanged.
        for (size_t i = 0; i < len; ++i) {
            const unsigned in = i + 1 < len ? (bytes[i + 1] >> 7) : carry;
            bytes[i] = static_cast<unsigned char>((bytes[i] << 1) | in);
        }
    }
}

void RotateBitsToNul(unsigned char* text, int count) {
    size_t n = 0;
    while (text[n] != 0) ++n;
    RotateBits(text, count, n);
}

// Example with key "A" and password "B": 41 + 42 = 83, the XOR and the sum of that one byte are
// both 83, and 83 83 83 rotated right gives "C1C1C1".
void ScramblePassword(std::string_view key, std::string_view plain, std::string& hex) {
    std::vector<unsigned char> b;
    // The result has the length of the longer text plus two check bytes. Addition is symmetric, so
    // it does not matter which of the two is the base.
    const std::string_view longer = plain.size() < key.size() ? key : plain;
    const std::string_view shorter = plain.size() < key.size() ? plain : key;
    b.assign(longer.begin(), longer.end());
    for (size_t i = 0; i < shorter.size(); ++i)
        b[i] = static_cast<unsigned char>(b[i] + static_cast<unsigned char>(shorter[i]));
    const size_t n = b.size();
    unsigned char x = 0, s = 0;
    for (size_t i = 0; i < n; ++i) {
        x ^= b[i];
        s = static_cast<unsigned char>(s + b[i]);
    }
    b.push_back(x);
    b.push_back(s);
    RotateBits(b.data(), 1, b.size());
    hex.clear();
    char two[3];
    for (unsigned char c : b) {
        std::snprintf(two, sizeof two, "%02X", c);
        hex += two;
    }
}

int UnscramblePassword(std::string_view key, std::string_view hex, std::string& plain) {
    return Unscramble(key, hex, plain, false);
}

int UnscrambleLegacyPassword(std::string_view key, std::string_view hex, std::string& plain) {
    return Unscramble(key, hex, plain, true);
}

CProxyPassDlg::CProxyPassDlg(qrx::Hwnd parent, const char* module) : qrx::Dialog(parent, IDD, module) {}

void CProxyPassDlg::SetupWindow() {
    qrx::Dialog::SetupWindow();
    SetItemText(IDC_PROMPT, prompt);
    SetItemText(IDC_ID, id);
    SetItemText(IDC_PASSWORD, password);
}

// The fields the caller preset are replaced by the user's input before the base class handles the
// OK.
void CProxyPassDlg::CmOk() {
    id = GetItemText(IDC_ID);
    password = GetItemText(IDC_PASSWORD);
    qrx::Dialog::CmOk();
}
