#pragma once
// The three forms of a multi-line value: stored (break = 0x1F), edit
// (CR LF) and one-line display (the double-byte ┓, 0x84 0xAD); and the line
// form of the selection lists ("%n").
#include <string>
#include <string_view>

constexpr char kStoredBreak = 0x1F;

// To stored form. mode != 0: from edit form; mode 0: from display form.
// out must hold strlen(text) + 1 bytes (the output is never longer).
void PackLineBreaks(char* out, const char* text, int mode);
// From stored form. mode != 0: to edit form; mode 0: to display form.
// out must hold 2 * strlen(text) + 1 bytes. Answers the position just past
// the output's terminating NUL.
char* UnpackLineBreaks(const char* text, char* out, int mode);

std::string PackLineBreaksStr(std::string_view text, int mode);
std::string UnpackLineBreaksStr(std::string_view text, int mode);

// direction 0: edit text -> display form; otherwise display form -> edit text.
void StoredToEditText(std::string& out, std::string_view in, int direction);
// direction != 0: display form -> line form; 0: line form -> display form.
void StoredToLineText(std::string& out, std::string_view in, int direction);
// Length as edit text: each 0x1F counts two.
size_t StoredTextLength(std::string_view text);

// Entry-item definition text: a 16-byte name, a separator, then an optional
// "[F]" or "[Flink]" marker and the item text.
struct ItemDefText {
    unsigned char flag = 0;
    std::string text;
    std::string name;
    std::string link;
};
void ParseItemDefText(std::string_view def, ItemDefText& out);
// Marker ("   ", "[S]" for a link of the second kind, "[F]"), a blank, the name, a blank and the text.
void FormatItemDefMarker(const ItemDefText& item, bool secondKindLink, std::string& out);
