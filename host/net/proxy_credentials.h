#pragma once
// Credentials for the proxy: the ID lives in the user's settings file, the
// password in the desktop's secret store. Without a store the password is
// used for the request at hand and not remembered. Passwords that older
// installations kept scrambled in the settings are moved into the store
// and removed from the file.
#include <string>
#include <string_view>

#include "platform/types.h"
#include "platform/ui/dialog.h"

// The settings file of the user (UserIniPath, "\JOV\QRXWEB.INI" before the
// program has set it) and the machine-wide fallback file.
const std::string& NetUserIniPath();
inline constexpr const char* kMachineIniName = "xxxQRXWEB.INI";

// The scrambling key of older stored passwords: setting "Proxy"/"ScrambleKey",
// default the key those installations used.
std::string ScrambleKey();

bool LoadProxyCredentials(std::string& id, std::string& password);
void SaveProxyCredentials(std::string_view id, std::string_view password);

// The reversible scrambling of stored passwords (kept to read and move
// what older installations wrote).
void ScramblePassword(std::string_view key, std::string_view plain, std::string& hex);
int UnscramblePassword(std::string_view key, std::string_view hex, std::string& plain);
int UnscrambleLegacyPassword(std::string_view key, std::string_view hex, std::string& plain);
// Rotates len bytes as one bit string: count 1 right, -1 left.
void RotateBits(unsigned char* bytes, int count, size_t len);
// The same over the bytes before the first zero byte.
void RotateBitsToNul(unsigned char* text, int count);

// Dialog 146: prompt, ID and password.
class CProxyPassDlg : public qrx::Dialog {
public:
    enum { IDD = 146, IDC_PROMPT = 1010, IDC_ID = 1011, IDC_PASSWORD = 1012 };
    explicit CProxyPassDlg(qrx::Hwnd parent, const char* module = "qrxweb");
    std::string prompt, id, password;

protected:
    void SetupWindow() override;
    void CmOk() override;
};
