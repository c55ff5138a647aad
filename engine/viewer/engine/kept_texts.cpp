/*
 * Holds the option text and the background picture for the whole process and looks up values in
 * the package's server information. Each lookup searches the stored text anew, so it follows the
 * text's current state. Copies into callers' buffers end in CopyTextBounded, which terminates them
 * and reports a cut.
 */
#include "engine/viewer/engine/kept_texts.h"

#include <cstring>

#include "engine/common/env/engine_state.h"
#include "engine/document/package/library_services.h"
#include "engine/document/package/package.h"
#include "engine/document/pictures/jpeg.h"
#include "platform/cp932.h"
#include "platform/gdi/dib.h"
#include "platform/ui/window.h"

namespace {

std::string& OptionText() {
    static std::string text;
    return text;
}

std::unique_ptr<qrx::Dib>& Background() {
    static std::unique_ptr<qrx::Dib> picture;
    return picture;
}

bool HasJpgExtension(std::string_view name) {
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    std::string_view ext = name.substr(dot + 1);
    if (ext.size() != 3) return false;
    const char* want = "JPG";
    // Clearing bit 0x20 turns small ASCII letters into capitals: 'j' (0x6A) becomes 'J' (0x4A).
    for (size_t i = 0; i < 3; ++i)
        if ((ext[i] & ~0x20) != want[i]) return false;
    return true;
}

// An extracted file's name is a plain name inside the temporary folder.
bool IsPlainName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // A separator or a colon could lead the joined path out of the temporary folder.
    for (char c : name)
        if (c == '\\' || c == '/' || c == ':') return false;
    return true;
}

}  // namespace

const std::string& DocOptionText() { return OptionText(); }
void SetDocOptionText(std::string_view text) { OptionText().assign(text); }

// Lines count from 1 and skip lines are passed over, so a returned number can be passed back to
// continue. In "A1\nB2\nA3", searching 'A' gives 1 with skip 0 and 3 with skip 1; 0 means none.
int FindOptionLine(char c1, char c2, std::string& out, int skip) {
    out.clear();
    std::string_view text = OptionText();
    size_t pos = 0;
    int line = 1;
    for (; line <= skip; ++line) {
        size_t lf = text.find('\n', pos);
        if (lf == std::string_view::npos) return 0;
        pos = lf + 1;
    }
    while (pos < text.size()) {
        size_t lf = text.find('\n', pos);
        std::string_view body = text.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
        if (!body.empty() && (body[0] == c1 || body[0] == c2)) {
            out.assign(body.substr(0, qrx::SafeCutLength(body, kOptionLineMax)));
            return line;
        }
        if (lf == std::string_view::npos) break;
        pos = lf + 1;
        ++line;
    }
    return 0;
}

void GetSvrInfoValue(std::string_view key, std::string& out) {
    out.clear();
    const std::string& text = Package().ServerInfoText;
    if (key.empty()) return;
    size_t at = text.find(key);
    if (at == std::string::npos) return;
    size_t from = at + key.size();
    size_t lf = text.find('\n', from);
    out.assign(text, from, lf == std::string::npos ? std::string::npos : lf - from);
}

// True means nothing was cut, not that the key exists: a missing key copies an empty text.
bool GetSvrInfoValue(std::string_view key, char* out, std::size_t size) {
    std::string value;
    GetSvrInfoValue(key, value);
    return CopyTextBounded(out, size, value);
}

bool CopyServerInfo(char* out, std::size_t size) {
    const std::string& text = Package().ServerInfoText;
    if (size == 0 || text.size() < size) return CopyTextBounded(out, size, text);
    // Cut only behind a line end: a value cut short would be read as a
    // whole one ("SID=ABC" of "SID=ABCDEF").
    const size_t lineEnd = size < 2 ? std::string::npos : text.rfind('\n', size - 2);
    // With size 10, "A=1\nB=23456" becomes "A=1\n"; without a line end in reach the result is
    // empty.
    const std::string_view whole = lineEnd == std::string::npos ? std::string_view() : std::string_view(text);
    CopyTextBounded(out, size, whole.substr(0, lineEnd == std::string::npos ? 0 : lineEnd + 1));
    return false;
}

int ServerInfoAttribute() { return Package().ServerInfoAttr; }

// The comparison is exact, and a missing or unknown value falls to 1.
int GetDocDisplayMode() {
    std::string value;
    GetSvrInfoValue("WQDCMD=", value);
    if (value == "REMOTE") return 4;
    if (value == "DSPWMF") return 2;
    return 1;
}

void EnableHostWindow(bool enable) {
    qrx::Hwnd view = HostViewWindow();
    if (!view) return;
    qrx::Hwnd top = qrx::GetTopLevel(view);
    qrx::EnableWindow(top ? top : view, enable);
}

bool LoadBackgroundJpeg(qrx::Hwnd window) {
    const PackageState& pkg = Package();
    // The picture is taken from the second document, index 1.
    if (pkg.AttachmentOrder.size() < 2 || pkg.KDocAry.size() < 2) return false;
    const KDoc& doc = pkg.KDocAry[1];
    if (!HasJpgExtension(doc.name) || !IsPlainName(doc.tempName)) return false;
    std::string path;
    MakeTempPath(path, doc.tempName);
    SetImageErrorMessages(false);
    std::unique_ptr<qrx::Dib> picture = JpegFileToDib(window, path.c_str());
    // Switched on again before the result is tested, so the early return cannot leave messages
    // off.
    SetImageErrorMessages(true);
    if (!picture) return false;
    Background() = std::move(picture);
    return true;
}

// The pointer stays valid until the next successful load or FreeBackgroundPicture.
const qrx::Dib* BackgroundPicture() { return Background().get(); }
void FreeBackgroundPicture() { Background().reset(); }

bool CopyTextBounded(char* out, std::size_t size, std::string_view text) {
    // With no room even for the terminator, only an empty text counts as fully copied.
    if (!out || size == 0) return text.empty();
    size_t n = qrx::SafeCutLength(text, size - 1);
    if (n) std::memcpy(out, text.data(), n);  // an empty view may have no data
    out[n] = '\0';
    return n == text.size();
}
