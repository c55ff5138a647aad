#pragma once
// The common dialogs: open and save file, folder chooser, colour (with
// sixteen custom colours) and font. Paths are Windows paths (CP932) on the
// drive map; texts are CP932. While a responder is set (tests), it answers
// instead of a window.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace qrx {

enum : unsigned {
    OFN_READONLY = 0x00000001,
    OFN_OVERWRITEPROMPT = 0x00000002,
    OFN_HIDEREADONLY = 0x00000004,
    OFN_NOCHANGEDIR = 0x00000008,
    OFN_ALLOWMULTISELECT = 0x00000200,
    OFN_PATHMUSTEXIST = 0x00000800,
    OFN_FILEMUSTEXIST = 0x00001000,
    OFN_CREATEPROMPT = 0x00002000,
    OFN_EXPLORER = 0x00080000,
};

struct FileDialogRequest {
    Hwnd owner = 0;
    std::string title;       // empty: the dialog's own
    // Pairs of description and patterns separated by '|' (patterns by ';'),
    // "すべての ﾌｧｲﾙ(*.*)|*.*|"; a NUL may stand for '|'.
    std::string filter;
    int filterIndex = 1;     // 1-based; the chosen one comes back
    // Windows path; empty (or gone): the folder of the last file chosen, else
    // the user's documents folder, else home.
    std::string initialDir;
    // In: the proposed name. Out: the chosen path; with several files
    // chosen (OFN_ALLOWMULTISELECT) the folder, then each name, each ended
    // by a NUL, with one more NUL at the end.
    std::string fileName;
    std::string defExt;  // added to a saved name without an extension
    unsigned flags = 0;
};

bool RunOpenFileDialog(FileDialogRequest& req);
bool RunSaveFileDialog(FileDialogRequest& req);
// folder: in the starting folder, out the chosen one (Windows path).
bool ChooseFolder(Hwnd owner, std::string_view title, std::string& folder);
// color: in the starting colour, out the chosen one; the custom colours
// are shown and kept.
bool ChooseColor(Hwnd owner, ColorRef& color, std::array<ColorRef, 16>& custom);

struct FontChoice {
    std::string face;     // CP932
    int pointSize10 = 90;  // tenths of a point
    int weight = 400;      // 400 normal, 700 bold
    bool italic = false, underline = false, strikeOut = false;
    ColorRef color = 0;
};
bool ChooseFont(Hwnd owner, FontChoice& font, bool withEffects);

// The parts of a filter: description and its patterns, in order.
struct FilterPart {
    std::string description;
    std::vector<std::string> patterns;
};
std::vector<FilterPart> ParseFileFilter(std::string_view filter);

struct CommonDialogCall {
    enum Kind { kOpen, kSave, kFolder, kColor, kFont } kind = kOpen;
    FileDialogRequest* file = nullptr;
    std::string* folder = nullptr;
    ColorRef* color = nullptr;
    std::array<ColorRef, 16>* custom = nullptr;
    FontChoice* font = nullptr;
    std::string title;
};
// Answers true for OK, after filling what the call carries.
using CommonDialogResponder = std::function<bool(CommonDialogCall& call)>;
void SetCommonDialogResponder(CommonDialogResponder responder);
// Tests: the file dialogs forget the folder of the last file chosen.
void ForgetLastFileFolderForTest();

}  // namespace qrx
