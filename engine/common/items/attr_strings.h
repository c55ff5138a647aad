#pragma once
// Attribute strings of items and columns, width conversion, thousands
// separators and key=value texts.
//
// An attribute string is a list of entries separated by blanks. An entry
// starts with its tag letter, may go on with a qualifier "(name)" right
// after the letter, and runs to the next blank; a blank inside an entry is
// stored as 0x1D. Entries are found by their first byte; the first match
// wins. D is a database link, I input options (H half-width, Z full-width,
// S choice only), R a link.
#include <cstddef>
#include <string>
#include <string_view>

class TDicAry;

// Qualifier argument of GetAttrEntry/SetAttrEntry: null matches any entry;
// "" matches only unqualified entries; a name matches only "(name)".
//
// Finds the first entry starting with `letter` or `letter2`. Out gets the
// entry (its letter first; with a non-empty qualifier the "(name)" is left
// out; 0x1D becomes a blank). 0 when found, -1 (out empty) otherwise.
int GetAttrEntry(std::string_view attr, std::string& out, char letter, char letter2, const char* qualifier);

// Removes the matching entry and, unless `entry` is empty, appends the new
// one at the end: its first byte, "(qualifier)" for a non-empty qualifier,
// then the rest with blanks stored as 0x1D.
void SetAttrEntry(std::string& attr, std::string_view entry, char letter, char letter2, const char* qualifier);

// Whether the first I entry holds the option letter.
bool AttrHasInputOption(std::string_view attr, char option);
// 1 half-width (H before any Z), 2 full-width (Z before any H), else 0.
int GetWidthOption(std::string_view attr);

// Option 1: full-width forms with an ASCII form become ASCII, every other
// double-byte character is dropped. Option 2: ASCII 0x20-0x7E and
// half-width katakana become full-width, other single bytes are dropped.
// 0x1F (line break) is always kept; other options change nothing.
void ConvertWidth(std::string& text, int option);

// Formats the first number in the text with a comma every three digits and
// right-aligns it so that its integer part ends at column `width`; a text
// without digits is right-aligned to the width.
void InsertThousandsSeparators(int width, std::string& text);
// The same in a fixed buffer of bufSize bytes (NUL included). When the
// padded result does not fit, the text is left as it was and the answer is
// false: a half-padded number would stand in the wrong column.
bool InsertThousandsSeparators(int width, char* text, size_t bufSize);

// Key=value texts: lines separated by LF or 0x1F; "key" or "key=value".
// Keys and values keep at most 255 bytes (never half a character); bytes
// below 0x20 are dropped; entries with an empty key are skipped. Appends
// (0, key, value) entries to the list.
void ParseKeyValueText(TDicAry& list, std::string_view text);
// Value of the first entry with the key; false (out empty) when none.
bool GetKeyValueText(std::string_view text, std::string_view key, std::string& out);
// Sets or appends the key and rewrites the text in the list's text form.
void SetKeyValueText(std::string& text, std::string_view key, std::string_view value);

// Replaces the string's content with the text (null: empty).
std::string& AssignCStr(std::string& s, const char* text);
