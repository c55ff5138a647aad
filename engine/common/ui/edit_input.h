#pragma once
// Input rules shared by the engine's edit controls: the input format of an
// item ("H" half-width only, "Z" full-width only, "M" and digits a byte
// limit, "S" choice only), the filter of typed characters by width, the
// conversion of pasted text, and the line-break forms of edited text.
#include <string>
#include <string_view>

struct InputFormat {
    int widthMode = 0;        // 0 any, 1 half-width only ("H"), 2 full-width only ("Z")
    int maxLength = 0;        // bytes from "M"; 0 = no limit
    bool choiceOnly = false;  // "S"
};

// Letters count in upper case only, and only as single-byte characters.
// "M" is followed by up to 8 digits; more are ignored, none give 0.
InputFormat ParseInputFormat(std::string_view format);

// Key-data flags (the high half of a character message's key data) of the
// line-break pair an editor posts to itself; such bytes pass every width.
constexpr unsigned kPostedBreakKeyFlags = 0x201C;

// Decides for each typed byte whether it reaches the edit control. A
// double-byte character arrives as two bytes: the lead decides for both.
// Bytes of the input method carry key-data flags 0.
class TypedByteFilter {
public:
    enum Verdict { kDrop, kLead, kPass };  // kLead: passed, its trail follows
    Verdict Filter(unsigned char ch, unsigned keyFlags, int widthMode);
    // True while the next byte is the second half of a character already decided.
    bool MidCharacter() const { return skipNext_ || trailDue_; }
    void Reset() { skipNext_ = trailDue_ = false; }

private:
    bool skipNext_ = false;  // a refused lead: its trail goes too
    bool trailDue_ = false;  // a passed lead: its trail goes through
};

// The display form's line break, the double-byte ┓.
extern const char kDisplayBreak[3];  // "\x84\xAD"

// Each line break of edit text (CR LF, LF CR, a lone CR or LF) becomes ┓
// and each TAB a blank.
std::string EditToDisplayBreaks(std::string_view text);
// Each ┓ becomes CR LF.
std::string DisplayToEditBreaks(std::string_view text);

// Pasted text made to fit the width mode by the rule of converted values
// (ConvertWidth): line breaks (CR, LF) and ┓ are kept as they are; mode 0
// changes nothing.
std::string ConvertPastedText(std::string_view text, int widthMode);

// The most bytes the editor may hold: the format's limit within the
// limit the owner set (0: none).
int EffectiveLimit(int ownerLimit, int formatLimit);

// Replaces a box-drawing character of the extended set (first byte 0x86,
// second 0xA2-0xED) in place with the nearest box-drawing character of
// code page 932 (0x849F-0x84BE); other characters stay.
void MapExtendedBoxChar(char ch[2]);
