/*
 * Passes the fields shared by the figure records to the record reader and writer; coordinates need
 * clamping only on the way out.
 */
#include "engine/document/figures/fig_stream.h"

#include <algorithm>

#include "engine/common/items/record_io.h"

// 40000 is stored as 32767; its low 16 bits alone would read back as -25536.
int16_t StoredI16(int value) { return int16_t(std::clamp(value, -32768, 32767)); }

void ReadFigureText(RecordReader& in, std::string& text) {
    text.clear();
    in.Text(text);
}

void WriteFigureText(RecordWriter& out, std::string_view text) { out.Text(text); }

qrx::Rect ReadStoredRect(RecordReader& in) {
    // Separate statements fix the order of the four reads.
    qrx::Rect r;
    r.left = in.I16();
    r.top = in.I16();
    r.right = in.I16();
    r.bottom = in.I16();
    return r;
}

void WriteStoredRect(RecordWriter& out, const qrx::Rect& r) {
    out.I16(StoredI16(r.left));
    out.I16(StoredI16(r.top));
    out.I16(StoredI16(r.right));
    out.I16(StoredI16(r.bottom));
}
