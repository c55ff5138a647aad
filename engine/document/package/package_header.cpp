// The header text from the server (record 0x1001): its keys switch
// editing, confirmation, re-editing and the data-only export on and off.
#include <cstdio>
#include <cstring>

#include "engine/common/env/applog.h"
#include "engine/common/env/sysenv.h"
#include "engine/document/package/package.h"
#include "engine/document/package/package_p.h"
#include "platform/clock.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/msgbox.h"

using namespace package_detail;

namespace {

// Version resources larger than this are not looked for.
constexpr int64_t kVersionFileMax = 64 * 1024 * 1024;

// Zero-padded to a fixed width, so comparing two such texts as strings also puts them in time
// order; CheckEditDeadline relies on that. Half past nine on 5 March 2024 gives "2024/03/05
// 09:30:00".
std::string NowText() {
    qrx::LocalTime t = qrx::GetLocalTime();
    char text[40];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

// Reads the low byte first: BD 04 EF FE gives 0xFEEF04BD. There is no bounds check, so the caller
// must ensure at + 4 <= b.size().
uint32_t U32At(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | (uint32_t(uint8_t(b[at + 1])) << 8) | (uint32_t(uint8_t(b[at + 2])) << 16) |
           (uint32_t(uint8_t(b[at + 3])) << 24);
}

// Whether the unit program installed beside the system folder can re-edit.
bool UnitProgramCanReEdit() {
    std::string dir = GetSystemPath();
    if (dir.empty()) return false;
    AppendBackslashStr(dir);
    std::string exe = dir + "RENDAK.EXE";
    if (!qrx::FileExists(exe)) return false;
    std::string version;
    GetProductVersionText(version, exe.c_str());
    // Each part of the version text is padded to three digits, so text order is number order:
    // "005.010" passes and "004.999" does not. An empty text, from a program whose version could
    // not be read, sorts lower and gives false.
    return std::strncmp(version.c_str(), "005.002", 7) >= 0;
}

}  // namespace

// The key must stand at the start of a line and include its "=". The first matching line wins; its
// value runs to the line's end, less one '\r'. From "A=1\r\n*UPMODE=DATAONLY\r\n", the key
// "*UPMODE=" gives "DATAONLY". A key with nothing after it returns true with an empty value.
bool GetServerInfoValue(std::string_view text, std::string_view key, std::string& value) {
    value.clear();
    if (key.empty()) return false;
    for (size_t line = 0; line <= text.size();) {
        size_t end = text.find('\n', line);
        if (end == std::string_view::npos) end = text.size();
        if (end - line >= key.size() && text.substr(line, key.size()) == key) {
            std::string_view v = text.substr(line + key.size(), end - line - key.size());
            if (!v.empty() && v.back() == '\r') v.remove_suffix(1);
            value.assign(v);
            return true;
        }
        line = end + 1;
    }
    return false;
}

// Finds the version block by searching the file's bytes instead of walking its resource tables.
// Wherever it gives up, out stays empty, and that is the caller's sign of failure.
void GetProductVersionText(std::string& out, const char* path) {
    out.clear();
    if (!path) return;
    int fd = qrx::FileOpen(path, qrx::kOpenRead);
    if (fd < 0) return;
    int64_t size = qrx::FileSize(fd);
    std::string bytes;
    if (size > 0 && size <= kVersionFileMax) {
        bytes.resize(size_t(size));
        if (qrx::FileRead(fd, bytes.data(), bytes.size()) != long(bytes.size())) bytes.clear();
    }
    qrx::FileClose(fd);
    if (bytes.size() < 2 || bytes[0] != 'M' || bytes[1] != 'Z') return;
    // The version block: u16 length, u16 value length, u16 type, the key
    // "VS_VERSION_INFO" in UTF-16 with its NUL, padding to 4 bytes, then the
    // fixed file information (signature 0xFEEF04BD).
    static const char kKey[] = "VS_VERSION_INFO";
    std::string key16;
    for (const char* k = kKey; *k; ++k) key16 += std::string{*k, '\0'};
    key16.append(2, '\0');
    // The key text may also occur elsewhere in the program, so a match that fails the checks below
    // moves the search on by one byte.
    for (size_t at = bytes.find(key16); at != std::string::npos; at = bytes.find(key16, at + 1)) {
        if (at < 6) continue;
        size_t start = at - 6;
        // 6 bytes of lengths and type plus 32 bytes of key (16 UTF-16 units with the NUL) make 38,
        // padded to 40. The 24 bytes tested next reach the end of the last field read, at fixed +
        // 20.
        size_t fixed = start + 40;
        if (fixed + 24 > bytes.size()) break;
        uint16_t valueLen = uint16_t(uint8_t(bytes[start + 2]) | (uint8_t(bytes[start + 3]) << 8));
        if (valueLen < 52 || U32At(bytes, fixed) != 0xFEEF04BDu) continue;
        // Offsets 16 and 20 hold the product version; the file version lies before it, at 8 and
        // 12. An ms of 0x00050002 prints as "005.002".
        uint32_t ms = U32At(bytes, fixed + 16), ls = U32At(bytes, fixed + 20);
        char text[32];
        std::snprintf(text, sizeof text, "%03u.%03u.%03u.%03u", ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF);
        out = text;
        return;
    }
}

// The order of the tests matters: a missing deadline fails even where re-editing is available, and
// available re-editing overrides the date. The limit must be written like NowText's result,
// because the two are compared as text; a time equal to the limit is already past.
bool CheckEditDeadline() {
    const PackageState& p = Package();
    std::string now = NowText();
    std::string limit;
    // A header text without a deadline counts as past it.
    if (!GetServerInfoValue(p.ServerInfoText, "*LMTTIME=", limit)) return false;
    if (p.ReEditAvailable) return true;
    if (p.ReEditRefused) return false;
    return now < limit;
}

// The switches found here are set to 1 and, ReEditRefused apart, not put back to 0, so they must
// be 0 before a new package is read. The re-edit option is settled before CheckEditDeadline, which
// reads both of its flags.
bool ReadHeaderTextChunk(int handle, uint16_t attribute, uint32_t length) {
    PackageState& p = Package();
    p.ServerInfoAttr = int16_t(attribute);
    p.ServerInfoText.clear();
    if (length > 0 && !ReadTextBytes(handle, length, p.ServerInfoText)) return false;

    std::string v;
    p.PackageUserType.clear();
    if (GetServerInfoValue(p.ServerInfoText, "WQDUTYPE=", v)) p.PackageUserType = v;
    if (GetServerInfoValue(p.ServerInfoText, "APPVERMODE=", v) && !v.empty()) p.VersionCheckMode = 1;
    if (GetServerInfoValue(p.ServerInfoText, "*UPMODE=", v) && v == "DATAONLY") p.DataOnlyMode = 1;

    if (GetServerInfoValue(p.ServerInfoText, "WQDOPTION=", v) &&
        (v.compare(0, 2, "/E") == 0 || v.find(" /E") != std::string::npos)) {
        p.ReEditRefused = 1;
        if (UnitProgramCanReEdit()) {
            p.ReEditAvailable = 1;
            p.ReEditRefused = 0;
        }
        if (!p.ReEditAvailable)
            qrx::ShowMessageBox(0, qrx::SJ("ポルナ台帳がインストールされていません\n再編集機能は使用できません"),
                                "QRXVIEW", qrx::MB_OK);
    }

    // Bit 0 of the attribute grants editing and bit 2 asks for confirmation, both only within the
    // deadline. When re-editing was refused the user has already had a box, so the deadline box is
    // left out.
    if (CheckEditDeadline()) {
        if (attribute & 1) p.EditingAllowed = 1;
        if (attribute & 4) p.ConfirmationWanted = 1;
    } else if (!p.ReEditRefused) {
        qrx::ShowMessageBox(0, qrx::SJ("この書類は編集期限が過ぎています"), "QRXWEB", qrx::MB_OK);
    }

    p.SendName = "NORVEL";
    MakeSendStamp(p.SendStamp, false);
    return true;
}
