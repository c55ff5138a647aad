#pragma once
// Seals (はんこ) placed on the pages of a document: the entry XHan, the list
// XHanAry with its text form, placing, hit testing and the deletion rules.
//
// Coordinates are page units (1/1440 inch, y downwards). Texts are CP932.
// The engine keeps two lists for the whole process: the document seal list
// (what came with the package, all fixed) and the editing seal list (what
// was placed since the document was opened, plus the login's user fields).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/common/items/items.h"
#include "platform/gdi/gdi_types.h"
#include "platform/types.h"

namespace qrx {
class Dc;
}

// TYPE bits.
enum : int32_t {
    SEAL_SIZE_MASK = 0x0F,  // 0 medium, 1 small, 2 large; others draw as medium
    SEAL_SIZE_MEDIUM = 0,
    SEAL_SIZE_SMALL = 1,
    SEAL_SIZE_LARGE = 2,
    SEAL_WITH_DATE = 0x10,
    SEAL_SQUARE = 0x20,
};
// HKIND values.
enum : int32_t { SEAL_APPROVAL = 0, SEAL_CONFIRMATION = 1 };

class XHan {
public:
    XHan() = default;

    uint8_t state = 1;  // 1 fixed, 0 placed since the document was opened
    std::string UID;    // blank entry: the picture id as 8 hex digits
    std::string PIX;    // face text; "SH4" in a blank entry
    int32_t TYPE = 0;   // SEAL_* bits; -1 in a blank entry
    std::string NAME;
    std::string CMNT1;  // blank entry: the electronic seal's record text
    std::string CMNT2;
    int32_t PAGE = 0;  // -1 in a blank entry
    int32_t CPOSX = 0, CPOSY = 0;
    std::string PTIME;  // "%04d/%02d/%02d %02d:%02d:%02d", a typed date, or empty
    int32_t HKIND = 0;  // SEAL_APPROVAL or SEAL_CONFIRMATION
    qrx::Rect rect;     // derived, never stored

    // The outline's rectangle from TYPE and the centre.
    void ComputeRect();
    bool IsBlank() const { return TYPE < 0; }
};

class XHanAry {
public:
    std::vector<XHan> entries;  // later entries lie on top

    // The current user's seal fields (filled by the login).
    std::string userId, userPix, userName, userCmnt1, userCmnt2;
    int32_t userType = 0;
    uint8_t userNoTime = 0;  // 1: record no seal time
    int32_t userKind = 0;

    int Count() const { return int(entries.size()); }
    // Empties the entries; the user fields stay.
    void Clear() { entries.clear(); }

    // Places the current user's seal; answers the new entry's index.
    int PlaceSeal(int page, int x, int y);
    // A blank entry standing for an electronic-seal picture.
    void AddBlank(uint32_t pictureId, std::string_view recordText);

    // Draws every seal of the page, first to last.
    void DrawPage(qrx::Dc& dc, int page) const;
    void DrawSeal(qrx::Dc& dc, int index) const;

    // Topmost seal of the page whose rectangle holds the point, or -1.
    int SealAtPoint(int page, int x, int y) const;
    // The area to repaint after a change of that seal (date box included).
    bool GetSealRect(int index, qrx::Rect& out) const;

    // Applies the deletion rules; shows why when it refuses.
    bool DeleteSeal(qrx::Hwnd parent, int index);
    // Shows the seal information dialog of an entry.
    void ShowInfo(qrx::Hwnd parent, int index) const;
    bool RemoveBlankById(uint32_t pictureId);
    // Null: the "UID" of the server information text.
    void DeleteUserEntries(const char* userIdOrNull);

    bool AnyEntryNotKind1() const;
    bool HasUnfixedEntries() const;
    void FixAll();
    bool AddIfAbsent(const XHan& entry);

    // Text form: entries "UID=..,PAGE=..,..,PTIME=..;" one after another.
    void ToText(std::string& out, bool onlyConfirmation) const;
    void FromText(std::string_view text, bool clearFirst, bool onlyConfirmation);
    // The value of the key "stamp" of the current library record.
    void LoadFromStampKey(bool onlyConfirmation);
    void SaveToStampKey(bool onlyConfirmation) const;
};

// Cuts the text at every separator byte; the piece after the last
// separator counts only when it is not empty.
void SplitText(char separator, std::string_view text, Tstrs& out);
// Left of the first separator and right of it; no separator: all left.
void ParseKeyValue(char separator, std::string_view text, std::string& left, std::string& right);
// Full-width letters, digits and signs to their single-byte forms; a
// single byte equal to `drop` is left out (0 leaves nothing out).
void FoldFullWidthAscii(std::string_view text, std::string& out, char drop);

// The engine's two lists, alive from start to end.
XHanAry& GetDocumentSealList();
XHanAry& GetEditingSealList();

// The free date text of the last login; when set, placing uses it as the
// seal time.
extern std::string FreeDateText;

// Seal options of the open document, from the "WQDOPTION=" line of the
// server information text.
struct SealOptions {
    bool ownSealsOnly = false;   // fourth character of the value "X"
    bool squareSeals = false;    // "/SR"
    int kindPreset = 0;          // "/SB" "/SB1" 1, "/SB2" 2, "/SB3" 3
    bool directSealing = false;  // "/SD"
    int sizePreset = 0;          // "/SZ1" 1, "/SZ2" 2
    int lockMode = -1;           // "/S1" 1, else "/S2" 0, else -1
};
SealOptions& CurrentSealOptions();
// Sets the options from a server information text (each document set-up).
void LoadSealOptions(std::string_view serverInfoText);

// Limits of the text form and of placing: each item (key, "=", value) of
// the text form, the face text after widening, the typed seal time.
inline constexpr size_t kSealItemMax = 255;
inline constexpr size_t kSealFaceMax = 19;
inline constexpr size_t kSealFreeDateMax = 115;
