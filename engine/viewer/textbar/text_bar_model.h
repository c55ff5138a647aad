#pragma once
// What the text bar above the page shows and where its parts go, kept apart
// from the window so that each rule can be checked on its own.
#include <string>
#include <string_view>
#include <vector>

#include "engine/document/package/edit_lock.h"

// Longest text the bar's editor holds, with its NUL.
inline constexpr int kTextBarEditorLimit = 4000;

// Commands of the bar.
inline constexpr int CM_TEXTBAR_REORDER = 7000;
inline constexpr int CM_TEXTBAR_ADD_ATTACHMENT = 7001;
inline constexpr int CM_TEXTBAR_SELECT_FIRST = 7010;  // 7010 + n shows entry n
inline constexpr int kTextBarSelectCount = 30;
inline constexpr int CM_TEXTBAR_EDITOR_MULTILINE = 8005;
inline constexpr int CM_TEXTBAR_COMMIT = 8010;

// Edit flags as handed to BeginEdit.
enum : unsigned {
    kTextBarLabelColour = 1,
    kTextBarReadOnly = 2,
    kTextBarShowChoiceBox = 4,
    kTextBarShowDatabaseBox = 8,
};

// "n | m" with the blanks the widths leave room for; "--1--" below two pages.
std::string FormatPageIndicator(int current, int total);

// The label of the edited item: "item:element(row+1)", or the item alone
// when the element is empty; without an item the text frame's label.
std::string TextBarLabel(const char* itemName, const char* elementName, int rowIndex);

// Why the editor takes no keys, told after the item's name in brackets;
// empty for an item the editor takes keys for.
std::string TextBarLockNote(EditLock lock);

// At most limit bytes of text, never ending in half a double-byte character.
std::string CutAtCharBoundary(std::string_view text, size_t limit);

// The stored value (line breaks as 0x1F) in the editor's form, cut at a
// character boundary so that it fits the editor.
std::string TextBarEditorText(std::string_view stored);

// A date typed into an input item whose value format starts with '3' is
// written "yyyy/mm/dd"; other formats and texts that do not read as a date
// are left as typed.
void NormalizeDateValue(std::string& target, std::string_view valueFormat);

struct TextBarSizes {
    int barHeight = 0;
    int boxWidth = 0;   // the S and D boxes
    int pageWidth = 0;  // the page indicator
};
TextBarSizes ComputeTextBarSizes(int barHeight);

// Whether the S (bit 2) or D (bit 3) box is shown: not for a read-only item
// and not while seals lock the document.
bool TextBarBoxShown(unsigned editFlags, unsigned boxBit, int sealLock);

struct TextBarEditLayout {
    int labelWidth = 0;
    int editorX = 0;      // where the editor frame starts (editor itself one further)
    int editorWidth = 0;  // width left for the editor
};
TextBarEditLayout ComputeTextBarEditLayout(const TextBarSizes& sizes, int labelExtent, unsigned editFlags, int sealLock,
                                           int clientWidth);

// Width of the attachment tab area for a bar of height h.
inline int AttachTabAreaWidth(int clientHeight) { return 3 * clientHeight + 20; }

// The attachment menu as a list of items (id 0 for a separator).
struct AttachMenuItem {
    int id = 0;
    std::string text;
    bool greyed = false;
    bool checked = false;
};
std::vector<AttachMenuItem> BuildAttachMenuItems(const std::vector<std::string>& titlesInOrder, bool editingAllowed,
                                                 int sealLock, int currentDocument);

// The tab's text: "添付 0" with fewer than two entries, else the number of
// attachments.
std::string AttachTabText(int entries);
