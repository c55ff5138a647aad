#pragma once
// Fields of the stored figure records shared by every kind: 16-bit
// integers, text fields and rectangles, read and written through the one
// record reader/writer pair (little-endian).
//
// Reading never fails on its own: a short or damaged field makes the reader
// fail (sticky), and the figure list tests RecordReader::ok() after each
// record and ends its read with an error.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/gdi/gdi_types.h"

class RecordReader;
class RecordWriter;

// A value as a stored i16. Values outside -32768..32767 are clamped rather
// than cut to their low 16 bits, so a far coordinate stays far on the same
// side instead of jumping to the other end of the page.
int16_t StoredI16(int value);

// Text field: u16 n = length + 1, then the text and one zero byte. Reading
// takes the text up to the first zero byte within the n bytes; n = 0 reads
// as an empty text; n above 32767 or more than what remains is a damaged
// record.
void ReadFigureText(RecordReader& in, std::string& text);
void WriteFigureText(RecordWriter& out, std::string_view text);
inline size_t FigureTextFieldSize(std::string_view text) { return 2 + text.size() + 1; }

// Four i16: left, top, right, bottom.
qrx::Rect ReadStoredRect(RecordReader& in);
void WriteStoredRect(RecordWriter& out, const qrx::Rect& r);
