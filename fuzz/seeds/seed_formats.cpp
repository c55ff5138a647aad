/*
 * Writes small binary samples in little-endian order: Windows and enhanced metafiles, bitmaps, OLE
 * 1 objects with their presentations, and an uncompressed cabinet. Put is the base that U16, U32
 * and the Wmf and Emf builders share. The builders collect records in body_ and work out the
 * header's totals in Build, which therefore comes last in a chain. The other functions return
 * strings made for nesting: a metafile goes into a presentation, that into a static, embedded or
 * linked object, and that into the wrapper Kgg adds. MemoryStream offers a byte string through the
 * read and write callbacks of an OLE stream.
 */
#include "fuzz/seeds/seed_formats.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "engine/document/pictures/single_object_file.h"
#include "platform/gdi/dib.h"

namespace seeds {
namespace {

// Appends the n low bytes of v, lowest first, and drops the rest. So -12 cast to unsigned and
// written with n = 2 gives F4 FF, the 16-bit form of -12. n must not exceed 4, as a larger shift
// is undefined for a 32-bit value.
void Put(std::string& s, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}

// Writes bare code units, with neither a byte order mark nor a closing NUL; callers that need a
// fixed field pad it themselves.
std::string Utf16(std::u16string_view s) {
    std::string out;
    for (char16_t c : s) Put(out, c, 2);
    return out;
}

// A 2 by 2 bitmap at 24 bits has no colour table, so its pixels follow the header directly.
// EmfAllRecords relies on that when it splits the result after 40 bytes.
std::string TinyDib() {
    qrx::Dib d = qrx::Dib::Create(2, 2, 24);
    d.SetPixel(0, 0, 0x0000FF);
    return qrx::WritePackedDib(d);
}

// Windows metafile records: size in words, function, parameter words (in
// the record's reverse order), extra bytes.
class Wmf {
public:
    // Returns the builder itself so that calls can be chained on a temporary.
    Wmf& Rec(std::uint16_t fn, std::initializer_list<int> words, std::string extra = {}) {
        // The record size is counted in 16-bit words, so an odd byte at the end would be lost from
        // the count and put the next record out of step.
        if (extra.size() % 2) extra.push_back('\0');
        // The 3 covers the size field (two words) and the function number (one). A LineTo with two
        // parameters is thus 5 words, or 10 bytes.
        Put(body_, std::uint32_t(3 + words.size() + extra.size() / 2), 4);
        Put(body_, fn, 2);
        for (int w : words) Put(body_, std::uint32_t(w), 2);
        body_ += extra;
        return *this;
    }
    // Puts the 18-byte header in front of the collected records and a closing record behind them.
    // It changes nothing in the builder.
    std::string Build() const {
        std::string end;
        // The closing record has function 0 and no parameters, so it is 3 words long.
        Put(end, 3, 4);
        Put(end, 0, 2);
        std::string s;
        Put(s, 1, 2);
        Put(s, 9, 2);
        Put(s, 0x0300, 2);
        // The whole file's length in words, header and closing record included: with no records it
        // is (18 + 0 + 6) / 2 = 12. Rec keeps body_ even, so the division loses nothing.
        Put(s, std::uint32_t((18 + body_.size() + end.size()) / 2), 4);
        // Room for 8 objects, and below it 64 words as the longest record. Both are fixed figures
        // and not worked out from body_; WmfAllRecords creates seven objects, so adding more than
        // one means raising the first.
        Put(s, 8, 2);
        Put(s, 64, 4);
        Put(s, 0, 2);
        return s + body_ + end;
    }

private:
    std::string body_;
};

// Enhanced metafile records: type, size in bytes, 32-bit values, extra bytes. In contrast to Wmf,
// sizes count bytes and the values stand in their natural order, x before y.
class Emf {
public:
    Emf& Rec(std::uint32_t type, std::initializer_list<std::int32_t> values, std::string extra = {}) {
        while (extra.size() % 4) extra.push_back('\0');
        Put(body_, type, 4);
        // The size includes the 8 bytes of type and size, so offsets stored inside a record also
        // count from the type field. LineTo with two values is 16 bytes.
        Put(body_, std::uint32_t(8 + 4 * values.size() + extra.size()), 4);
        for (std::int32_t v : values) Put(body_, std::uint32_t(v), 4);
        body_ += extra;
        // The header needs the number of records, which cannot be told from the length of body_.
        ++records_;
        return *this;
    }
    std::string Build() const {
        std::string end;
        // The end record: type 14, 20 bytes long, no palette entries, and its size once more as
        // the last field, which lets a reader find it from the end.
        for (std::uint32_t v : {14u, 20u, 0u, 0u, 20u}) Put(end, v, 4);
        std::string h;
        Put(h, 1, 4);
        Put(h, 88, 4);
        // Bounds in device pixels, then the frame in hundredths of a millimetre. They agree with
        // the device size written below: 1000 pixels over 100 mm is 10 per mm, so a frame of 10 by
        // 5 mm covers 100 by 50 pixels, 0 to 99 and 0 to 49.
        for (int v : {0, 0, 99, 49, 0, 0, 1000, 500}) Put(h, std::uint32_t(v), 4);
        Put(h, 0x464D4520, 4);
        Put(h, 0x10000, 4);
        Put(h, std::uint32_t(88 + body_.size() + end.size()), 4);
        // The two extra records are the header itself and the end record, neither of which passes
        // through Rec.
        Put(h, std::uint32_t(records_ + 2), 4);
        // Handle slots including slot 0, which is reserved, so records may use slots 1 to 7.
        Put(h, 8, 2);
        Put(h, 0, 2);
        for (int v : {0, 0, 0, 1000, 500, 100, 50}) Put(h, std::uint32_t(v), 4);
        return h + body_ + end;
    }

private:
    std::string body_;
    int records_ = 0;
};

// Copies the bit pattern of each float instead of converting its value: 1.0f becomes 0x3F800000,
// stored as 00 00 80 3F.
std::string Floats(std::initializer_list<float> fs) {
    std::string x;
    for (float f : fs) {
        std::uint32_t v;
        std::memcpy(&v, &f, 4);
        Put(x, v, 4);
    }
    return x;
}

// The length counts the closing NUL, so "DIB" is stored as 4 and then four bytes, and an empty
// name still takes five bytes in all.
std::string OleName(const std::string& name) { return U32(std::uint32_t(name.size() + 1)) + name + '\0'; }

}  // namespace

// Takes 32 bits but keeps the low 16, which is why callers can pass negative numbers cast to
// unsigned.
std::string U16(std::uint32_t v) {
    std::string s;
    Put(s, v, 2);
    return s;
}
std::string U32(std::uint32_t v) {
    std::string s;
    Put(s, v, 4);
    return s;
}

// Makes one metafile that runs through many record types: mapping and state, object creation and
// selection, shapes, text, clipping, and bitmap transfers.
std::string WmfAllRecords() {
    // LOGFONT: height, width, escapement, orientation, weight, italic |
    // underline, strike-out | charset, four bytes, face name.
    std::string font = U16(std::uint32_t(-12)) + U16(0) + U16(0) + U16(0) + U16(400) + U16(0) + U16(128 << 8) + U16(0) +
                       U16(0) + "MS Mincho";
    // The nine 16-bit fields make 18 bytes and the face name field is 32. Resizing fills the rest
    // of the name with NULs, which also ends it.
    font.resize(18 + 32, '\0');
    const std::string dib = TinyDib();
    // Two polygons of three points each. The six points follow as twelve numbers, so the counts
    // and the list below must change together.
    std::string polyPoly = U16(2) + U16(3) + U16(3);
    for (int v : {0, 0, 10, 0, 10, 10, 20, 20, 30, 20, 30, 30}) polyPoly += U16(std::uint32_t(v));
    std::string pattern = U16(5) + U16(0) + dib;  // DIB pattern: style, usage, bitmap
    // Order matters here, because objects are known by the slot they get when created: pen 0,
    // brush 1, font 2, then pattern brush, palette, brush and region in 3 to 6. A new creation
    // record in between would make the later select and delete records hit other objects.
    // Parameters are written last one first, so LineTo {100, 200} goes to x 200, y 100, and
    // Rectangle lists bottom, right, top, left.
    return Wmf()
        .Rec(0x0103, {8})                         // SetMapMode anisotropic
        .Rec(0x020B, {0, 0})                      // SetWindowOrg
        .Rec(0x020C, {500, 1000})                 // SetWindowExt
        .Rec(0x020D, {0, 0})                      // SetViewportOrg
        .Rec(0x020E, {250, 500})                  // SetViewportExt
        .Rec(0x020F, {1, 1})                      // OffsetWindowOrg
        .Rec(0x0211, {2, 2})                      // OffsetViewportOrg
        .Rec(0x0410, {1, 1, 1, 1})                // ScaleWindowExt
        .Rec(0x0412, {1, 1, 1, 1})                // ScaleViewportExt
        .Rec(0x001E, {})                          // SaveDC
        .Rec(0x0102, {1})                         // SetBkMode
        .Rec(0x0104, {13})                        // SetROP2
        .Rec(0x0106, {2})                         // SetPolyFillMode
        .Rec(0x0107, {3})                         // SetStretchBltMode
        .Rec(0x012E, {24})                        // SetTextAlign
        .Rec(0x0201, {0xFFFF, 0x00})              // SetBkColor
        .Rec(0x0209, {0x00FF, 0x00})              // SetTextColor
        .Rec(0x02FA, {0, 15, 0, 0x00FF, 0x0000})  // CreatePenIndirect
        .Rec(0x012D, {0})                         // SelectObject
        .Rec(0x02FC, {2, 0x00FF, 0x0000, 3})      // CreateBrushIndirect: hatched
        .Rec(0x012D, {1})
        .Rec(0x02FB, {}, font)  // CreateFontIndirect
        .Rec(0x012D, {2})
        .Rec(0x0142, {}, pattern)                                                          // DibCreatePatternBrush
        .Rec(0x00F7, {}, U16(0x300) + U16(1) + U32(0x00FF0000))                            // CreatePalette
        .Rec(0x01F9, {}, std::string(14, '\0'))                                            // CreatePatternBrush
        .Rec(0x06FF, {}, std::string(22, '\0'))                                            // CreateRegion
        .Rec(0x01F0, {4})                                                                  // DeleteObject
        .Rec(0x0214, {10, 10})                                                             // MoveTo
        .Rec(0x0213, {100, 200})                                                           // LineTo
        .Rec(0x041B, {50, 100, 0, 0})                                                      // Rectangle
        .Rec(0x0418, {90, 190, 10, 10})                                                    // Ellipse
        .Rec(0x061C, {10, 10, 60, 110, 20, 20})                                            // RoundRect
        .Rec(0x041F, {0x00FF, 0, 5, 5})                                                    // SetPixel
        .Rec(0x0324, {}, U16(3) + U16(0) + U16(0) + U16(10) + U16(0) + U16(10) + U16(10))  // Polygon
        .Rec(0x0325, {}, U16(2) + U16(0) + U16(0) + U16(20) + U16(20))                     // Polyline
        .Rec(0x0538, {}, polyPoly)                                                         // PolyPolygon
        .Rec(0x0521, {}, U16(2) + "ab" + U16(30) + U16(40))                                // TextOut
        .Rec(0x0A32, {50, 60, 2, 4, 0, 0, 20, 20}, "cd" + U16(5) + U16(5))  // ExtTextOut, clipped, widths
        .Rec(0x0A32, {50, 60, 2, 0}, "ef")                                  // ExtTextOut without rectangle
        .Rec(0x0415, {20, 20, 0, 0})                                        // ExcludeClipRect
        .Rec(0x0416, {400, 400, 0, 0})                                      // IntersectClipRect
        .Rec(0x061D, {0x00F0, 0x0021, 10, 10, 0, 0})                        // PatBlt PATCOPY
        .Rec(0x061D, {0x0042, 0x0000, 10, 10, 0, 0})                        // BLACKNESS
        .Rec(0x061D, {0x0062, 0x00FF, 10, 10, 0, 0})                        // WHITENESS
        .Rec(0x061D, {0x0009, 0x0055, 10, 10, 0, 0})                        // DSTINVERT
        .Rec(0x0F43, {0x0020, 0x00CC, 0, 2, 2, 0, 0, 20, 20, 0, 0}, dib)    // StretchDIB
        .Rec(0x0B41, {0x0020, 0x00CC, 2, 2, 0, 0, 20, 20, 30, 30}, dib)     // DibStretchBlt
        .Rec(0x0940, {0x0020, 0x00CC, 0, 0, 2, 2, 40, 40}, dib)             // DibBitBlt
        .Rec(0x0127, {0xFFFF})                                              // RestoreDC -1
        .Build();
}

// Puts the 22-byte placeable header before a plain metafile. The box is 2880 by 1440 units at 1440
// units to the inch, so the picture measures 2 by 1 inches.
std::string PlaceableWmf(const std::string& wmf) {
    std::string h = U32(0x9AC6CDD7) + U16(0) + U16(0) + U16(0) + U16(2880) + U16(1440) + U16(1440) + U32(0);
    std::uint16_t sum = 0;
    // The checksum is the XOR of the ten words before it. Here 0xCDD7 ^ 0x9AC6 is 0x5711, and 2880
    // (0x0B40) makes it 0x5C51; the two 1440s cancel each other and the zeros change nothing.
    for (size_t i = 0; i + 1 < h.size(); i += 2) sum ^= std::uint16_t(std::uint8_t(h[i]) | std::uint8_t(h[i + 1]) << 8);
    return h + U16(sum) + wmf;
}

std::string EmfAllRecords() {
    std::string font;
    for (int v : {-12, 0, 0, 0, 400}) Put(font, std::uint32_t(v), 4);
    font += std::string(8, '\0');
    std::string face = Utf16(u"ＭＳ 明朝");
    // The face name field is 32 UTF-16 units, or 64 bytes. The name takes 10 bytes and NULs fill
    // the other 54; a name over 64 bytes would make the subtraction wrap round.
    font += face + std::string(64 - face.size(), '\0');
    std::string textW;
    for (int v : {0, 0, 0, 0}) Put(textW, std::uint32_t(v), 4);
    Put(textW, 1, 4);
    textW += Floats({1.0f, 1.0f});
    // Reference point, character count 2, then the string's offset. The offset counts from the
    // start of the record: 8 bytes that Rec writes plus 68 bytes of fields make 76.
    for (int v : {5, 5, 2, 76, 0, 0, 0, 0, 0, 0}) Put(textW, std::uint32_t(v), 4);
    textW += Utf16(u"工事");
    // Reuses the 68 bytes of fields, which suits the ANSI record because its text is also two
    // characters long and starts at the same offset.
    std::string textA = textW.substr(0, 68) + "ab";
    const std::string dib = TinyDib();
    const std::uint32_t header = 40, bits = std::uint32_t(dib.size() - 40);
    // StretchDIBits: bounds, dest x y, src x y w h, offsets and sizes, usage, rop, dest w h.
    std::string stretch;
    for (std::int32_t v : {0, 0, 10, 10, 5, 5, 0, 0, 2, 2}) Put(stretch, std::uint32_t(v), 4);
    // The header starts at 80, which is 8 bytes from Rec plus 18 fields of 4 bytes, and the pixels
    // start 40 bytes later at 120. Adding a field means moving both offsets.
    for (std::uint32_t v : {80u, header, 80u + header, bits, 0u, 0x00CC0020u, 20u, 20u}) Put(stretch, v, 4);
    stretch += dib;
    // BitBlt: bounds, dest x y w h, rop, src x y, transform, back colour, usage, offsets and sizes.
    std::string bitblt;
    for (std::int32_t v : {0, 0, 10, 10, 1, 1, 2, 2}) Put(bitblt, std::uint32_t(v), 4);
    Put(bitblt, 0x00CC0020, 4);
    Put(bitblt, 0, 4);
    Put(bitblt, 0, 4);
    bitblt += Floats({1, 0, 0, 1, 0, 0});
    // The fields up to the bitmap take 92 bytes here, and with the 8 from Rec the bitmap starts at
    // offset 100.
    for (std::uint32_t v : {0u, 0u, 100u, header, 100u + header, bits}) Put(bitblt, v, 4);
    bitblt += dib;
    std::string stretchBlt = bitblt;
    // StretchBlt is BitBlt with the source width and height added after the last field. That place
    // is offset 100 in the record but 92 in this string, which lacks the 8 bytes from Rec.
    stretchBlt.insert(100 - 8, U32(2) + U32(2));
    for (int i : {76, 84}) {  // the bitmap's offsets move behind the source size
        // Only the two low bytes of each offset are read and written back, which is enough while
        // offsets stay below 65536. The header's offset goes from 100 to 108 and the pixels' from
        // 140 to 148.
        std::uint32_t v = std::uint8_t(stretchBlt[size_t(i)]) | std::uint8_t(stretchBlt[size_t(i) + 1]) << 8;
        v += 8;
        stretchBlt[size_t(i)] = char(v & 0xFF);
        stretchBlt[size_t(i) + 1] = char(v >> 8);
    }
    // The 16 zero bytes are the bounds, followed by the number of points. The 16-bit and 32-bit
    // variants differ in the width of the coordinates, not of the count.
    std::string points16 = std::string(16, '\0') + U32(3);
    for (int v : {0, 0, 10, 0, 10, 10}) points16 += U16(std::uint32_t(v));
    std::string points32 = std::string(16, '\0') + U32(4);
    for (int v : {0, 0, 10, 0, 10, 10, 0, 10}) points32 += U32(std::uint32_t(v));
    // After the bounds come the number of polygons, the total of all points, then the points of
    // each: 2 polygons, 4 points, 2 and 2.
    std::string polyPoly16 = std::string(16, '\0') + U32(2) + U32(4) + U32(2) + U32(2);
    for (int v : {0, 0, 5, 5, 10, 10, 15, 15}) polyPoly16 += U16(std::uint32_t(v));
    std::string polyPoly32 = std::string(16, '\0') + U32(2) + U32(4) + U32(2) + U32(2);
    for (int v : {0, 0, 5, 5, 10, 10, 15, 15}) polyPoly32 += U32(std::uint32_t(v));
    // Brush from a packed bitmap: slot, usage, offsets and sizes, bitmap.
    std::string patBrush = U32(6) + U32(0) + U32(32) + U32(header) + U32(32 + header) + U32(bits) + dib;
    // Pen with a style array: slot, offsets, style, width, brush style, colour, hatch, count, entries.
    std::string extPen = U32(7) + U32(0) + U32(0) + U32(0) + U32(0) + U32(0x00010001) + U32(30) + U32(0) +
                         U32(0x00FF00) + U32(0) + U32(2) + U32(5) + U32(5);
    // Creation records name their slot themselves: pen 1, brush 2, font 3, palette 4, pattern
    // brushes 6 and styled pen 7, all within the 8 handles that Build announces. PolyBezierTo
    // takes its points from points32 at byte 20, past the bounds and count, and uses three points
    // of 8 bytes. Drawing for a path stands between types 59 and 60, and the fill or stroke record
    // comes after 60 because it needs a finished path.
    return Emf()
        .Rec(17, {8})                      // SetMapMode anisotropic
        .Rec(9, {200, 100})                // SetWindowExtEx
        .Rec(10, {0, 0})                   // SetWindowOrgEx
        .Rec(11, {100, 50})                // SetViewportExtEx
        .Rec(12, {0, 0})                   // SetViewportOrgEx
        .Rec(31, {1, 1, 1, 1})             // ScaleViewportExtEx
        .Rec(32, {1, 1, 1, 1})             // ScaleWindowExtEx
        .Rec(33, {})                       // SaveDC
        .Rec(18, {1})                      // SetBkMode
        .Rec(19, {2})                      // SetPolyFillMode
        .Rec(20, {13})                     // SetROP2
        .Rec(21, {3})                      // SetStretchBltMode
        .Rec(22, {24})                     // SetTextAlign
        .Rec(24, {0x0000FF})               // SetTextColor
        .Rec(25, {0xFFFFFF})               // SetBkColor
        .Rec(38, {1, 0, 15, 0, 0x0000FF})  // CreatePen
        .Rec(37, {1})                      // SelectObject
        .Rec(39, {2, 2, 0x00FF00, 3})      // CreateBrushIndirect hatched
        .Rec(37, {2})
        .Rec(82, {3}, font)  // ExtCreateFontIndirectW
        .Rec(37, {3})
        .Rec(49, {4, 0x300, 0})  // CreatePalette
        .Rec(93, {}, patBrush)   // CreateMonoBrush
        .Rec(94, {}, patBrush)   // CreateDibPatternBrushPt
        .Rec(95, {}, extPen)     // ExtCreatePen
        .Rec(37, {7})
        .Rec(37, {int(0x80000008)})                                            // stock null pen
        .Rec(40, {4})                                                          // DeleteObject
        .Rec(27, {0, 0})                                                       // MoveToEx
        .Rec(54, {100, 50})                                                    // LineTo
        .Rec(15, {5, 5, 0x0000FF})                                             // SetPixelV
        .Rec(43, {10, 10, 90, 40})                                             // Rectangle
        .Rec(42, {0, 0, 200, 100})                                             // Ellipse
        .Rec(44, {0, 0, 50, 50, 10, 10})                                       // RoundRect
        .Rec(29, {0, 0, 5, 5})                                                 // ExcludeClipRect
        .Rec(30, {0, 0, 190, 90})                                              // IntersectClipRect
        .Rec(75, {0, 5})                                                       // ExtSelectClipRgn, no region: reset
        .Rec(35, {}, Floats({2, 0, 0, 2, 10, 0}))                              // SetWorldTransform
        .Rec(36, {}, Floats({1, 0, 0, 1, 0, 0}) + U32(2))                      // ModifyWorldTransform
        .Rec(2, {}, points32)                                                  // PolyBezier
        .Rec(3, {}, points32)                                                  // Polygon
        .Rec(4, {}, points32)                                                  // Polyline
        .Rec(5, {}, std::string(16, '\0') + U32(3) + points32.substr(20, 24))  // PolyBezierTo
        .Rec(6, {}, points32)                                                  // PolylineTo
        .Rec(7, {}, polyPoly32)                                                // PolyPolyline
        .Rec(8, {}, polyPoly32)                                                // PolyPolygon
        .Rec(85, {}, points16)                                                 // PolyBezier16
        .Rec(86, {}, points16)                                                 // Polygon16
        .Rec(87, {}, points16)                                                 // Polyline16
        .Rec(88, {}, points16)                                                 // PolyBezierTo16
        .Rec(89, {}, points16)                                                 // PolylineTo16
        .Rec(90, {}, polyPoly16)                                               // PolyPolyline16
        .Rec(91, {}, polyPoly16)                                               // PolyPolygon16
        .Rec(59, {})                                                           // BeginPath
        .Rec(27, {0, 0})
        .Rec(54, {10, 0})
        .Rec(54, {10, 10})
        .Rec(61, {})            // CloseFigure
        .Rec(60, {})            // EndPath
        .Rec(62, {0, 0, 0, 0})  // FillPath
        .Rec(59, {})
        .Rec(54, {20, 20})
        .Rec(60, {})
        .Rec(63, {0, 0, 0, 0})  // StrokeAndFillPath
        .Rec(59, {})
        .Rec(54, {30, 30})
        .Rec(60, {})
        .Rec(64, {0, 0, 0, 0})  // StrokePath
        .Rec(59, {})
        .Rec(68, {})              // AbortPath
        .Rec(83, {}, textA)       // ExtTextOutA
        .Rec(84, {}, textW)       // ExtTextOutW
        .Rec(81, {}, stretch)     // StretchDIBits
        .Rec(76, {}, bitblt)      // BitBlt
        .Rec(77, {}, stretchBlt)  // StretchBlt
        .Rec(34, {-1})            // RestoreDC
        .Build();
}

// The file header is 14 bytes. The pixel offset of 54 presumes a packed bitmap with a 40-byte
// header and no colour table.
std::string BitmapFile(const std::string& packedDib) {
    return "BM" + U32(std::uint32_t(14 + packedDib.size())) + U32(0) + U32(14 + 40) + packedDib;
}

// A bitmap with the old 12-byte header, 3 by 2 pixels at 8 bits. Its colour table has three bytes
// an entry, not four, in the order blue, green, red.
std::string CoreHeaderDib() {
    std::string s = U32(12) + U16(3) + U16(2) + U16(1) + U16(8);
    for (int i = 0; i < 256; ++i) s += std::string{char(i), char(255 - i), char(i / 2)};
    // Three one-byte pixels are padded to a row of 4, so two rows take 8 bytes. Each byte is 5,
    // which picks the colour blue 5, green 250, red 2.
    s += std::string(8, '\x05');
    return s;
}

// The size field counts the metafile and the 8 bytes before it, which hold the mapping mode 8
// (anisotropic), the extents 100 and 50, and a handle that is zero in stored data.
std::string MetafilePresentation(const std::string& wmf) {
    std::string s = OleName("METAFILEPICT") + U32(2540) + U32(1270) + U32(std::uint32_t(8 + wmf.size()));
    for (int v : {8, 100, 50, 0}) s += U16(std::uint32_t(v));
    return s + wmf;
}

// The outer width and height are zero, so the only dimensions are the 4 by 2 in the bitmap's own
// header.
std::string DibPresentation() {
    qrx::Dib d = qrx::Dib::Create(4, 2, 24);
    const std::string packed = qrx::WritePackedDib(d);
    return OleName("DIB") + U32(0) + U32(0) + U32(std::uint32_t(packed.size())) + packed;
}

// 1000 and 500 repeat the width and height of the frame that Emf::Build writes.
std::string EnhMetafilePresentation(const std::string& emf) {
    return OleName("ENHMETAFILE") + U32(1000) + U32(500) + U32(std::uint32_t(emf.size())) + emf;
}

std::string Bitmap16Presentation() {
    // Type, width 8, height 2, row bytes 2, one plane, one bit a pixel, rows.
    std::string b = U16(0) + U16(8) + U16(2) + U16(2) + std::string{1, 1} + "\xAA\x00\x55\x00";
    return OleName("BITMAP") + U32(0) + U32(0) + U32(std::uint32_t(b.size())) + b;
}

// Format 0 means that the format is given by name, so a name follows the number; with other
// numbers the data size comes at once.
std::string ClipboardFormatPresentation(std::uint32_t format, const std::string& data) {
    std::string s = OleName("Private") + U32(format);
    if (format == 0) s += OleName("Rich Text Format");
    return s + U32(std::uint32_t(data.size())) + data;
}

// Kind 3 has no native data. The presentation follows directly and must begin with its own class
// name, as the presentation functions above write it.
std::string StaticObject(const std::string& presentation) { return U32(0x501) + U32(3) + presentation; }

// Kind 2: class, two empty names, then five bytes of native data with their length. A second
// header follows, with kind 5 before a presentation, or kind 0 to say that there is none.
std::string EmbeddedObject(const std::string& presentation) {
    std::string s = U32(0x501) + U32(2) + OleName("PBrush") + OleName("") + OleName("") + U32(5) + "ABCDE";
    if (presentation.empty()) return s + U32(0x501) + U32(0);
    return s + U32(0x501) + U32(5) + presentation;
}

// Kind 1 stores where the data lives (file, range, network share) and no native data. The header
// for a presentation is written in any case, so the argument should not be empty.
std::string LinkObject(const std::string& presentation) {
    return U32(0x501) + U32(1) + OleName("ExcelWorksheet") + OleName("C:\\DATA\\BOOK.XLS") + OleName("R1C1:R3C3") +
           OleName("\\\\SERVER\\SHARE") + U32(0) + U32(0) + U32(0x501) + U32(5) + presentation;
}

// An 8-byte prefix of magic, type and object size. The type is written as given and not compared
// with the kind number inside the object, so the caller keeps the two in step.
std::string Kgg(int oleType, const std::string& object) {
    return U16(kKggMagic) + U16(std::uint32_t(oleType)) + U32(std::uint32_t(object.size())) + object;
}

namespace {

// Read callback: hands out up to n bytes and moves pos on. Near the end it returns fewer than
// asked for, and 0 once all are read. As k never exceeds what is left, pos stays within in.size()
// and the subtraction cannot wrap.
std::uint32_t Get(_XOLESTREAM* s, void* buf, std::uint32_t n) {
    auto* m = static_cast<MemoryStream*>(s);
    const size_t k = std::min<size_t>(n, m->in.size() - m->pos);
    if (k) std::memcpy(buf, m->in.data() + m->pos, k);
    m->pos += k;
    return std::uint32_t(k);
}

// Write callback: collects in out and leaves in and pos alone, so writing does not disturb what is
// still to be read.
std::uint32_t PutBytes(_XOLESTREAM* s, const void* buf, std::uint32_t n) {
    static_cast<MemoryStream*>(s)->out.append(static_cast<const char*>(buf), n);
    return n;
}

// One table for all streams. It holds no state, and being static it outlives any stream that
// points to it.
const _XOLESTREAMVTBL kMemoryStream{&Get, &PutBytes};

}  // namespace

// The callbacks cast the stream they are given back to MemoryStream, so this table belongs only in
// objects of that type.
MemoryStream::MemoryStream(std::string bytes) : in(std::move(bytes)) { lpstbl = &kMemoryStream; }

// Builds a cabinet with one folder and no compression. File entries and data blocks are collected
// first, since the header needs their sizes; then header, folder, entries and blocks are joined in
// that order.
std::string StoredCabinet(const std::vector<CabSeedMember>& members) {
    constexpr size_t kHeader = 36, kFolder = 8, kBlock = 32768;
    std::string files, blocks, data;
    std::uint32_t offset = 0;
    for (const CabSeedMember& m : members) {
        // Size, then the position of the member's bytes in the folder's joined data, then folder
        // number 0. In a cabinet of "first" and "second" the positions are 0 and 5.
        files += U32(std::uint32_t(m.data.size())) + U32(offset) + U16(0);
        // The date packs years since 1980 from bit 9, the month from bit 5 and the day below:
        // 0x5A21 is 45, 1 and 1. In the time the hour starts at bit 11, so 0x6000 is 12.
        files += U16(0x5A21) + U16(0x6000) + U16(m.attributes);  // 2025-01-01 12:00
        files += m.name + std::string(1, '\0');
        offset += std::uint32_t(m.data.size());
        data += m.data;
    }
    std::uint16_t count = 0;
    size_t at = 0;
    // The body runs at least once, so even a cabinet with no data gets one empty block. 32768
    // bytes make one block, and 32769 make two, the second with a single byte.
    do {
        const std::string part = data.substr(at, kBlock);
        // A checksum of 0 means that none was stored. Packed and unpacked size are equal because
        // the bytes are not compressed.
        blocks += U32(0) + U16(std::uint16_t(part.size())) + U16(std::uint16_t(part.size())) + part;
        ++count;
        at += kBlock;
    } while (at < data.size());
    // Entries start at 36 + 8 = 44. With members BASE.wqd and base.wqd holding "first" and
    // "second", each entry is 16 + 9 bytes, so the blocks start at 94; one block of 8 + 11 bytes
    // brings the total to 113.
    const std::uint32_t filesAt = std::uint32_t(kHeader + kFolder);
    const std::uint32_t blocksAt = filesAt + std::uint32_t(files.size());
    const std::uint32_t total = blocksAt + std::uint32_t(blocks.size());
    // filesAt lands at byte 16, the same field from which CabinetMaker::WithName reads where the
    // entries start.
    std::string cab = "MSCF" + U32(0) + U32(total) + U32(0) + U32(filesAt) + U32(0);
    cab += std::string("\x03\x01", 2) + U16(1) + U16(std::uint16_t(members.size())) + U16(0) + U16(0x1234) + U16(0);
    cab += U32(blocksAt) + U16(count) + U16(0);  // one folder, stored
    return cab + files + blocks;
}

}  // namespace seeds
