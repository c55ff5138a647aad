#pragma once
// What the font dialog shows and keeps, apart from its widgets: the change
// flags, the size text in the user's length unit and the checks made when
// the dialog is closed with OK.
#include <string>
#include <string_view>

#include "platform/types.h"

// Change flags: on entry a set bit means the value is common to the
// selection and is shown; on return, that the value was set.
enum : int {
    FONT_FLAG_COLOR = 0x1,
    FONT_FLAG_SIZE = 0x2,
    FONT_FLAG_STYLE = 0x4,
    FONT_FLAG_EFFECTS = 0x8,
    FONT_FLAG_FACE = 0x400,
};

// The largest size the dialog takes (twips).
constexpr int kMaxFontTwips = 16000;
// Face names are kept to this many bytes (a 32-byte field with its NUL).
constexpr size_t kFaceNameMax = 31;
// Colour shown while the selection's colours differ.
constexpr qrx::ColorRef kMixedColor = 0xC0C0C0;

// The caller's font record.
struct FontSetupRecord {
    int height = 0;  // twips
    bool strikeOut = false;
    bool underline = false;
    bool bold = false;
    bool italic = false;
    std::string faceName;  // CP932, at most kFaceNameMax bytes
    qrx::ColorRef color = 0;
};

// Length unit of the font sizes typed and shown (unit index of units.h);
// the unit of the last size typed. Starts as points.
int GetFontSizeUnit();
void SetFontSizeUnit(int unit);

// The size as the dialog shows it: "%2.1f" and the unit's suffix, with a
// leading blank below 10.
std::string FormatFontSize(int unit, int twips);

// Entries of the style list: 0 regular, 1 italic, 2 bold, 3 bold italic.
int FontStyleIndex(bool bold, bool italic);

class FontSetupState {
public:
    FontSetupState(const FontSetupRecord& record, int flags);

    int Flags() const { return flags_; }

    // ---- what the dialog shows when it opens
    // Effects not common to the selection: three-state boxes, indeterminate.
    bool EffectsMixed() const { return !(flags_ & FONT_FLAG_EFFECTS); }
    bool ColorLabelShown() const { return !(flags_ & FONT_FLAG_COLOR); }
    qrx::ColorRef ShownColor() const { return color_; }
    const std::string& SizeText() const { return sizeText_; }
    int SizeTwips() const { return sizeTwips_; }
    int StyleIndex() const;  // -1: none selected
    bool FaceSelected() const { return flags_ & FONT_FLAG_FACE; }
    int ShownWeight() const;
    bool ShownItalic() const;
    bool ShownStrikeOut() const;
    bool ShownUnderline() const;

    // ---- changes made by the person
    void FaceChanged() { flags_ |= FONT_FLAG_FACE; }
    void StyleChanged() { flags_ |= FONT_FLAG_STYLE; }
    // The first click on an effect box; answers true when the boxes must
    // become two-state boxes (they were mixed).
    bool EffectClicked();
    // The size text typed or chosen. Answers the size for the sample, or
    // 0 when the text gives none from 1 to kMaxFontTwips.
    int SizeEdited(std::string_view text);

    // ---- OK: the values of the controls into the record, by the flags.
    // False keeps the dialog open (a size out of range, no style chosen);
    // the record is then left as it was.
    struct Controls {
        std::string sizeText;
        std::string faceName;
        int styleIndex = -1;
        bool strikeOut = false;
        bool underline = false;
    };
    bool Accept(const Controls& c, FontSetupRecord& record);

private:
    FontSetupRecord initial_;
    int flags_;
    qrx::ColorRef color_;
    std::string sizeText_;
    int sizeTwips_ = 0;
};

// Parses a typed size in the current unit (which becomes the unit typed);
// false when it is below 0 or above kMaxFontTwips.
bool ParseFontSize(std::string_view text, int& twips);
