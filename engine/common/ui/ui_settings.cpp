/*
 * Keeps user-interface settings in two places: values that last for the run in one shared state
 * record, and values that outlast it as profile text, such as comma-separated number lists, in the
 * viewer file. Reads parse a list into the caller's fields, several of them trying a second file
 * and then built-in values; writes go to the viewer file alone. The item-entry rectangle uses both
 * places and is fitted to the screen when read. Zoom and the right-click menu setting live in the
 * system settings instead, and help requests hand a file to the desktop.
 */
#include "engine/common/ui/ui_settings.h"

#include <climits>
#include <cstdio>
#include <string_view>

#include "engine/common/env/desktop_open.h"
#include "engine/common/env/sysenv.h"
#include "platform/files.h"
#include "platform/hand_over.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/ui/window.h"
#include "platform/winpath.h"

namespace {

const char* const kSectionRvWin = "RvWin";
const char* const kHelpFile = "RENDAK.HLP";
constexpr int kDefaultScreenWidth = 1024;
constexpr int kDefaultScreenHeight = 768;

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    // Four zeros mean that nothing is remembered, so storing such a rectangle makes later reads of
    // its kind leave the caller's values alone.
    bool Any() const { return x || y || width || height; }
};

// The window layer's screen: the primary screen once the application
// object is up (a saved size that fits a large screen is kept).
void RealScreenSize(int& width, int& height) {
    const qrx::Size s = qrx::ScreenSize();
    // With no usable screen size the outputs stay untouched, which lets the defaults set by
    // ScreenSize stand.
    if (s.cx > 0 && s.cy > 0) {
        width = s.cx;
        height = s.cy;
    }
}

struct UiState {
    // Indexed by kind minus WINRECT_KIND_FIRST: kind 11, the item entry, is slot 1 and starts at
    // 640 x 480, while the other slots start with nothing remembered.
    Rect rects[WINRECT_KIND_LAST - WINRECT_KIND_FIRST + 1] = {{}, {0, 0, 640, 480}, {}, {}};
    int frameWords[2] = {};
    int frameValues[2] = {};
    int printBackground = 0;
    int lineHeight = 0;
    bool strongHighlight = false;
    ScreenSizeQuery screen = RealScreenSize;
};

UiState& S() {
    static UiState state;
    return state;
}

// sscanf "%d,%d,...": each number may follow blanks, the commas must stand
// right after the numbers; answers how many numbers were read. Values past
// the int range are held at its ends.
int ScanInts(std::string_view text, int* const* out, int count) {
    // Outputs are written one by one, so a short or broken text leaves the remaining ones as the
    // caller set them. For example "5, 7 ,9" stores 5 and 7 and answers 2, because a blank stands
    // where the second comma is expected.
    size_t i = 0;
    for (int k = 0; k < count; ++k) {
        if (k > 0) {
            if (i >= text.size() || text[i] != ',') return k;
            ++i;
        }
        while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
        if (i >= text.size() || text[i] < '0' || text[i] > '9') return k;
        long long v = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            // Growth stops once v has passed INT_MAX, so v stays far inside long long however many
            // digits follow. The surplus digits are still consumed, or the comma test for the next
            // number would fail.
            if (v <= INT_MAX) v = v * 10 + (text[i] - '0');
            ++i;
        }
        if (negative) v = -v;
        *out[k] = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : int(v);
    }
    return count;
}

// Writes the form ScanInts reads back: no blanks and no trailing comma, as in "0,1,0".
std::string FormatInts(const int* values, int count) {
    std::string s;
    for (int k = 0; k < count; ++k) {
        if (k) s += ',';
        s += std::to_string(values[k]);
    }
    return s;
}

bool WriteViewer(const char* section, const char* key, const std::string& value) {
    return qrx::WriteProfileString(section, key, value.c_str(), ViewerIniPath());
}

// Viewer file, then its fallback; a text still empty takes the built-in default.
std::string ReadViewerWithDefault(const char* key, const char* def, size_t bufSize) {
    std::string v = qrx::GetProfileStr(kSectionRvWin, key, "", ViewerIniPath(), bufSize);
    // The default is only given to this second read, since the first has to come back empty for
    // the fallback file to be tried.
    if (v.empty()) v = qrx::GetProfileStr(kSectionRvWin, key, def, kViewerIniFallback, bufSize);
    if (v.empty()) v = def;
    return v;
}

Rect* RememberedRect(int kind) {
    // Callers get null for a kind outside 10 to 13, which keeps the index below within the array.
    if (kind < WINRECT_KIND_FIRST || kind > WINRECT_KIND_LAST) return nullptr;
    return &S().rects[kind - WINRECT_KIND_FIRST];
}

void ScreenSize(int& width, int& height) {
    width = kDefaultScreenWidth;
    height = kDefaultScreenHeight;
    if (S().screen) S().screen(width, height);
}

// Keeps a stored rectangle usable on the present screen.
void FitToScreen(Rect& r) {
    int sw = 0, sh = 0;
    ScreenSize(sw, sh);
    // Sizes are settled before positions because centring uses them. On a 1024 x 768 screen a
    // width of 1100 exceeds 1044 and becomes 512; an x of 1010 is then not below 1004 and becomes
    // (1024 - 512) / 2 = 256. Small overhangs, up to 5 pixels left or above, are kept.
    if (r.width < 20 || r.width > sw + 20) r.width = sw / 2;
    if (r.height < 20 || r.height > sh + 20) r.height = sh / 2;
    if (r.x < -5 || r.x >= sw - 20) r.x = (sw - r.width) >> 1;
    if (r.y < -5 || r.y >= sh - 20) r.y = (sh - r.height) >> 1;
}

}  // namespace

// ---- print options ----

void ReadPrintOptions(PrintOptions& options) {
    std::string v = ReadIniWithFallback(ViewerIniPath(), kViewerIniFallback, kSectionZuCommon, "PRNOPT", "", 127);
    if (v.empty()) {
        options.paperForA3 = 8;
        options.paperForB4 = 12;
        options.paperForA4 = 9;
        options.paperForB5 = 13;
        options.magnification = 100;
    } else {
        // The order is that of the list WritePrintOptions stores. Numbers missing at the end of
        // the text keep what the caller passed in, not the defaults above.
        int* fields[] = {&options.paperForA3, &options.paperForB4, &options.paperForA4, &options.paperForB5,
                         &options.magnification};
        ScanInts(v, fields, 5);
    }
    // Comes from memory in both cases, so it lasts only for the run.
    options.printBackground = S().printBackground;
}

bool WritePrintOptions(const PrintOptions& options) {
    const int values[] = {options.paperForA3, options.paperForB4, options.paperForA4, options.paperForB5,
                          options.magnification};
    // Remembered even when the write to the file fails.
    S().printBackground = options.printBackground;
    return WriteViewer(kSectionZuCommon, "PRNOPT", FormatInts(values, 5));
}

int GetPrintBackgroundFlag() { return S().printBackground; }
void SetPrintBackgroundFlag(int flag) { S().printBackground = flag; }

// ---- window rectangles ----

void ReadWindowRect(int kind, int& x, int& y, int& width, int& height) {
    Rect* r = RememberedRect(kind);
    if (!r || !r->Any()) return;
    if (kind == WINRECT_ITEM_ENTRY) {
        // The file is read anew at each call and overrides the remembered values. The fitted
        // result replaces them in memory but is not written back, so the stored text stays as it
        // was until WriteWindowRect.
        std::string v = qrx::GetProfileStr(kSectionRvWin, "WindowRect", "0,0,640,480", ViewerIniPath(), 63);
        int* fields[] = {&r->x, &r->y, &r->width, &r->height};
        ScanInts(v, fields, 4);
        FitToScreen(*r);
    }
    x = r->x;
    y = r->y;
    width = r->width;
    height = r->height;
}

bool WriteWindowRect(int kind, int x, int y, int width, int height) {
    Rect* r = RememberedRect(kind);
    if (!r) return false;
    *r = Rect{x, y, width, height};
    // The other kinds are remembered for the run only, so storing them cannot fail.
    if (kind != WINRECT_ITEM_ENTRY) return true;
    const int values[] = {x, y, width, height};
    return WriteViewer(kSectionRvWin, "WindowRect", FormatInts(values, 4));
}

void SetScreenSizeQuery(ScreenSizeQuery query) {
    S().screen = query ? std::move(query) : ScreenSizeQuery(RealScreenSize);
}

// ---- frame values, zoom, right-click menus ----

int GetFrameWord(int key) { return S().frameWords[key == '\n' ? 0 : 1]; }
void SetFrameWord(int key, int value) { S().frameWords[key == '\n' ? 0 : 1] = value; }
int GetFrameValue(int key) { return S().frameValues[key == '\n' ? 0 : 1]; }
void StoreFrameValue(int key, int value) { S().frameValues[key == '\n' ? 0 : 1] = value; }

int GetZoomPercent() {
    // A reference, so an out-of-range value is also reset to 0 in the shared settings: 5 or 500
    // becomes 0, while 10 and 400 are kept. SetZoomPercent stores unchecked and relies on this.
    int& zoom = GetSysSettings()->magnification;
    if (zoom != 0 && (zoom < 10 || zoom > 400)) zoom = 0;
    return zoom;
}

void SetZoomPercent(int percent) { GetSysSettings()->magnification = percent; }

int GetRClickPopupMenu() { return GetSysSettings()->rightClickMenu; }

// ---- default figure attributes ----

void ReadLineInfo(qrx::ColorRef& colour, int& width, int& style) {
    std::string v = ReadViewerWithDefault("LineInfo", "0,1,0", 64);
    // ScanInts writes ints, so the colour goes through a copy that starts with the caller's value
    // and survives a text without a readable number.
    int c = int(colour);
    int* fields[] = {&c, &width, &style};
    ScanInts(v, fields, 3);
    colour = qrx::ColorRef(c);
}

bool WriteLineInfo(qrx::ColorRef colour, int width, int style) {
    const int values[] = {int(colour), width, style};
    return WriteViewer(kSectionRvWin, "LineInfo", FormatInts(values, 3));
}

void ReadFaceInfo(qrx::ColorRef& colour, int& fillKind) {
    // With neither file holding a text, the colour becomes 0 and the fill kind -1.
    std::string v = ReadViewerWithDefault("FaceInfo", "0,-1", 64);
    int c = int(colour);
    int* fields[] = {&c, &fillKind};
    ScanInts(v, fields, 2);
    colour = qrx::ColorRef(c);
}

bool WriteFaceInfo(qrx::ColorRef colour, int fillKind) {
    const int values[] = {int(colour), fillKind};
    return WriteViewer(kSectionRvWin, "FaceInfo", FormatInts(values, 2));
}

void ReadTextInfo(TextInfoValues& info) {
    auto read = [](const char* key) {
        return ReadIniWithFallback(ViewerIniPath(), kViewerIniFallback, kSectionRvWin, key, "", 255);
    };
    std::string v = read("TextInfo1");
    // The keys are read in order and the first empty one ends the reading, so a missing TextInfo1
    // leaves the face name unread too.
    if (v.empty()) return;
    int* first[] = {&info.values[0], &info.values[1], &info.values[2], &info.values[3], &info.values[4]};
    ScanInts(v, first, 5);
    v = read("TextInfo2");
    if (v.empty()) return;
    int* second[] = {&info.values[5], &info.values[6], &info.values[7], &info.values[8]};
    ScanInts(v, second, 4);
    v = read("TextInfo3");
    if (v.empty()) return;
    info.faceName = v;
    read("TextInfo4");  // reserved
}

bool WriteTextInfo(const TextInfoValues& info) {
    bool ok = WriteViewer(kSectionRvWin, "TextInfo1", FormatInts(info.values, 5));
    // The write stands before "&& ok" so that a failed key does not keep the later ones from being
    // written; the answer is true only if all four succeeded.
    ok = WriteViewer(kSectionRvWin, "TextInfo2", FormatInts(info.values + 5, 4)) && ok;
    ok = WriteViewer(kSectionRvWin, "TextInfo3", info.faceName) && ok;
    return WriteViewer(kSectionRvWin, "TextInfo4", "") && ok;
}

bool WriteGridSettings(unsigned char gridFit, unsigned char gridDisplay) {
    bool ok = WriteViewer("WORK", "GRID_FIT", std::to_string(int(gridFit)));
    return WriteViewer("WORK", "GRID_DSP", std::to_string(int(gridDisplay))) && ok;
}

void ReadGridSettings(int& gridFit, int& gridDisplay) {
    auto read = [](const char* key) {
        // Stands for a missing key, so that a stored 0 can be told from none. With the key absent
        // from the viewer file and 2 in the fallback, the answer is 1.
        constexpr int kMissing = 999;
        int v = qrx::GetProfileInt("WORK", key, kMissing, ViewerIniPath());
        if (v == kMissing) v = qrx::GetProfileInt("WORK", key, kMissing, kViewerIniFallback);
        return v == kMissing ? -1 : v != 0 ? 1 : 0;
    };
    gridFit = read("GRID_FIT");
    gridDisplay = read("GRID_DSP");
}

// ---- user-interface resources ----

int GetUiLineHeight() { return S().lineHeight; }
void SetUiLineHeight(int height) { S().lineHeight = height; }
bool GetStrongHighlight() { return S().strongHighlight; }
void GetFixedCellColor(qrx::ColorRef& colour) { colour = qrx::Rgb(192, 220, 192); }

std::string FindHelpFile() {
    // Where a bare help-file name is looked for: beside the program, in the
    // unit program's folder, in the Windows folder.
    const std::string dirs[] = {GetProgramDir(), GetSystemDir(), qrx::WindowsFolder()};
    for (const std::string& dir : dirs) {
        if (dir.empty()) continue;
        std::string path;
        JoinPathStr(path, dir.c_str(), kHelpFile, nullptr);
        // The first match in folder order wins; a folder bearing the help file's name is passed
        // over.
        if (qrx::FileExists(path) && !qrx::DirectoryExists(path)) return path;
    }
    return std::string();
}

bool HelpCommand(qrx::Hwnd window, unsigned command) {
    if (command == HELP_QUIT) return true;  // no help window of ours stays open
    // Every command other than HELP_QUIT opens the same file, whatever topic was asked for.
    std::string path = FindHelpFile();
    // The viewer reads it later, by a way nobody else may change meanwhile.
    std::string handed;
    qrx::Failure why;
    if (path.empty() || !qrx::PathForReader(path, handed, why)) return false;
    return OpenWithDesktop(handed);
}

bool ShowHelpContext(qrx::Hwnd window, unsigned long contextId) {
    // The desktop viewer opens the file as a whole; it has no topic ids.
    return HelpCommand(window, HELP_CONTEXT);
}

bool FrameHasStatusBar(int windowKind) { return true; }
bool FrameHasControlBars(int windowKind) { return true; }
int FrameControlBarShown(int windowKind, int bar, int item) { return item == 0 ? -1 : 0; }
int FrameControlBarOption(int windowKind, int bar) { return 0; }
int FrameLayoutOption(int windowKind) { return 0; }
void SaveFrameBarState(int windowKind, int bar, int state) {}

// Touches only the state record; the profile files and the system settings, with the zoom in them,
// stay as they are.
void ResetUiSettingsForTest() { S() = UiState(); }
