// Metafile playback onto the recording device context: small metafiles
// built here record by record, the exact calls they make, and damaged ones
// failing without drawing or reading outside their bytes.
#include "platform/metafile/metafile.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cp932.h"
#include "platform/gdi/recording_dc.h"
#include "platform/metafile/metafile_p.h"

namespace qrx {
namespace {

// Appends the low n bytes of v, lowest first, whatever the byte order of the host: Put(s, 0x0300,
// 2) adds 00 03. Negative fields are cast to unsigned by the callers and keep their two's
// complement bytes. n may be at most 4, since a larger one would shift a 32-bit value by 32 or
// more.
void Put(std::string& s, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}

// ---- Windows metafiles: 16-bit words, fields in reverse order.
class Wmf {
public:
    // The number of object slots the header announces. Tests that count on a full table pass a
    // small number here; the default of 8 leaves room for the pen, brush and font of the long
    // playback test.
    explicit Wmf(int objects = 8) : objects_(objects) {}
    // Appends one record: size, function number, fields, then raw bytes. The size counts 16-bit
    // words and includes the three words of size and function, so the four fields of a Rectangle
    // give 3 + 4 = 7 words, 14 bytes. Callers list the fields in file order. Returning *this lets
    // a test chain its records.
    Wmf& Rec(std::uint16_t fn, std::vector<int> words, std::string extra = {}) {
        // Must come before the size is worked out: the size is in words, and an odd last byte
        // would be lost in the division by two and put the next record out of step.
        if (extra.size() % 2) extra.push_back('\0');
        std::uint32_t size = std::uint32_t(3 + words.size() + extra.size() / 2);
        Put(body_, size, 4);
        Put(body_, fn, 2);
        for (int w : words) Put(body_, std::uint32_t(w), 2);
        body_ += extra;
        return *this;
    }
    // Joins header, records and end record. It changes no member, so the same builder can be built
    // more than once. Passing false leaves out the end record and gives a file whose records
    // simply stop.
    std::string Build(bool withEnd = true) const {
        std::string end;
        if (withEnd) {
            // The end record is three words long, has function 0 and no fields.
            Put(end, 3, 4);
            Put(end, 0, 2);
        }
        std::string s;
        Put(s, 1, 2);
        // The header's own length in words: 9 words, 18 bytes. The first record therefore starts
        // at byte 18, which the damage tests below rely on.
        Put(s, 9, 2);
        Put(s, 0x0300, 2);
        // Length of the whole file in words, header and end record included. For one Rectangle
        // that is (18 + 14 + 6) / 2 = 19.
        Put(s, std::uint32_t((18 + body_.size() + end.size()) / 2), 4);
        Put(s, std::uint32_t(objects_), 2);
        // The length of the largest record, left at zero. The playback tests expect such files to
        // play all the same.
        Put(s, 0, 4);
        Put(s, 0, 2);
        return s + body_ + end;
    }

private:
    int objects_;
    std::string body_;
};

// A colour as four record bytes, red first: Colour(0x0000FF) gives FF 00 00 00. It goes into the
// extra bytes of a record, because there it follows the 16-bit fields in normal byte order.
std::string Colour(ColorRef c) {
    std::string s;
    Put(s, c, 4);
    return s;
}

// A packed 2 x 2 bitmap, 24 bits.
std::string TinyDib() {
    Dib d = Dib::Create(2, 2, 24);
    d.SetPixel(0, 0, 0x0000FF);
    return WritePackedDib(d);
}

// Each drawing record must turn up as one line of recorded text, in order. Creating or deleting an
// object makes no line; an object shows when it is selected. Fields are stored last argument
// first, so {40, 90, 10, 10} is bottom, right, top, left and plays as "Rectangle 10,10,90,40".
// Point lists are the exception: a count, then x and y in plain order.
TEST(Metafile, PlaysTheRecordsDocumentsUse) {
    std::string font;
    // Height, width, escapement, orientation and weight, two bytes each; eight single-byte fields
    // and the zero-ended face name follow.
    for (int v : {20, 0, 0, 0, 700}) Put(font, std::uint32_t(v), 2);
    // The explicit length 4 is needed because the literal holds zero bytes; without it the string
    // would end before its first character. The last of the four bytes, 0x80, is the character
    // set.
    font += std::string("\0\0\0\x80", 4) + std::string(4, '\0') + "Arial" + std::string(1, '\0');
    // The text record holds the length in bytes, the string, then y and x. The trailing bytes 07
    // 00 06 00 below are thus y = 7 and x = 6, and the call reads "TextOut 6,7".
    std::string text = SJ("工事");
    std::string dib = TinyDib();
    std::string stretch;
    // The raster operation takes 4 bytes and the nine words after it 18, so the bitmap starts 22
    // bytes into the record's data.
    Put(stretch, SRCCOPY, 4);
    for (int v : {0, 2, 2, 0, 0, 40, 50, 5, 6}) Put(stretch, std::uint32_t(v), 2);  // usage, src h/w/y/x, dst h/w/y/x
    // New objects take the lowest free slot, so the order of the creating records fixes the
    // numbers the 0x012D records select: pen 0, brush 1, font 2. Moving one of them changes what
    // the later selections mean. In RestoreDC the word 0xFFFF is read with its sign, as -1.
    std::string wmf = Wmf()
                          .Rec(0x0103, {8})                          // SetMapMode anisotropic
                          .Rec(0x020B, {0, 0})                       // SetWindowOrg
                          .Rec(0x020C, {50, 100})                    // SetWindowExt 100 x 50
                          .Rec(0x02FA, {0, 2, 0}, Colour(0x0000FF))  // pen 0
                          .Rec(0x012D, {0})
                          .Rec(0x02FC, {0}, Colour(0x00FF00) + std::string(2, '\0'))  // brush 1
                          .Rec(0x012D, {1})
                          .Rec(0x041B, {40, 90, 10, 10})          // Rectangle
                          .Rec(0x0418, {45, 95, 5, 5})            // Ellipse
                          .Rec(0x0214, {1, 2})                    // MoveTo 2,1
                          .Rec(0x0213, {3, 4})                    // LineTo 4,3
                          .Rec(0x0325, {3, 0, 0, 10, 0, 10, 10})  // Polyline
                          .Rec(0x0324, {3, 0, 0, 20, 0, 10, 20})  // Polygon
                          .Rec(0x02FB, {}, font)                  // font 2
                          .Rec(0x012D, {2})
                          .Rec(0x0209, {}, Colour(0xFF0000))  // SetTextColor
                          .Rec(0x0102, {1})                   // SetBkMode transparent
                          .Rec(0x0521, {int(text.size())}, text + std::string{'\x07', '\0', '\x06', '\0'})
                          .Rec(0x0A32, {9, 8, 2, 4, 0, 0, 30, 20}, "ab")  // ExtTextOut clipped
                          .Rec(0x01F0, {0})                               // DeleteObject pen
                          .Rec(0x001E, {})                                // SaveDC
                          .Rec(0x0416, {40, 90, 10, 10})                  // IntersectClipRect
                          .Rec(0x0127, {0xFFFF})                          // RestoreDC -1
                          .Rec(0x0F43, {}, stretch + dib)                 // StretchDIBits
                          .Build();
    // Checked apart from playing, so that a fault in the bytes built above is told from a fault in
    // the playback.
    ASSERT_TRUE(IsWholeMetafile(wmf));
    RecordingDc dc;
    ASSERT_TRUE(PlayMetafile(dc, wmf));
    // The mapping calls go to the device context as they are and are not undone at the end; the
    // last three lines give back just the pen, brush and font that were selected before playing.
    const char* want =
        "SetMapMode 8\n"
        "SetWindowOrg 0,0\n"
        "SetWindowExt 100,50\n"
        "SelectPen 0,2,0x0000FF\n"
        "SelectBrush solid,0x00FF00\n"
        "Rectangle 10,10,90,40\n"
        "Ellipse 5,5,95,45\n"
        "MoveTo 2,1\n"
        "LineTo 4,3\n"
        "Polyline 0,0 10,0 10,10\n"
        "Polygon 0,0 20,0 10,20\n"
        "SelectFont \"Arial\",20,0,0,700,0,0,0\n"
        "SetTextColor 0xFF0000\n"
        "SetBkMode 1\n"
        "TextOut 6,7 \"工事\"\n"
        "ExtTextOut 8,9 4 0,0,30,20 \"ab\"\n"
        "SaveDC\n"
        "IntersectClipRect 10,10,90,40\n"
        "RestoreDC -1\n"
        "StretchDIBits 6,5,50,40 0,0,2,2 2x2x24 0xCC0020\n"
        // The caller's objects come back.
        "SelectPen 0,0,0x000000\n"
        "SelectBrush solid,0xFFFFFF\n"
        "SelectFont \"\",0,0,0,400,0,0,0\n";
    EXPECT_EQ(dc.Text(), want);
}

TEST(Metafile, HugeMappedFontWidthDoesNotOverflow) {
    // A font 32767 units wide in a mapping that makes each unit 32767 pixels:
    // the text extent of a text record sizes the font from that width.
    std::string font;
    // Height 20, width 32767, the largest a signed 16-bit field can hold, then two angles and the
    // weight.
    for (int v : {20, 32767, 0, 0, 400}) Put(font, std::uint32_t(v), 2);
    font += std::string(8, '\0') + "Arial" + std::string(1, '\0');
    std::string wmf = Wmf()
                          .Rec(0x0103, {8})             // anisotropic
                          .Rec(0x020C, {1, 1})          // window ext 1 x 1
                          .Rec(0x020E, {32767, 32767})  // viewport ext
                          .Rec(0x02FB, {}, font)
                          .Rec(0x012D, {0})
                          .Rec(0x012E, {1})  // SetTextAlign: update the current position
                          .Rec(0x0521, {2}, "ab" + std::string{'\0', '\0', '\0', '\0'})
                          .Build();
    // One character is 32767 x 32767 = 1,073,676,289 pixels wide, half the range of a 32-bit int.
    // Two of them barely fit, and anything added on top would overflow. Alignment 1 matters here:
    // the current position has to move by the width of the text, so the extent is really worked
    // out.
    RecordingDc dc;
    ASSERT_TRUE(PlayMetafile(dc, wmf));
    // Looks for the text call alone, since this test is about getting through the record and not
    // about the mapping lines before it. The whole recording is printed if it is not found.
    EXPECT_NE(dc.Text().find("TextOut 0,0 \"ab\""), std::string::npos) << dc.Text();
}

TEST(Metafile, MappingModesAndPlayingIntoARectangle) {
    // Isotropic: the viewport shrinks to keep units square.
    std::string iso = Wmf().Rec(0x0103, {7}).Rec(0x020C, {100, 100}).Rec(0x020E, {100, 200}).Build();
    // Mode 7 is carried out by the player itself: the device context is put in mode 8 and the
    // player corrects the extents.
    RecordingDc dc;
    ASSERT_TRUE(PlayMetafile(dc, iso));
    // Window 100 x 100 on viewport 200 x 100 would scale x by 2 and y by 1. The smaller scale wins
    // for both axes, so a second SetViewportExt brings the width down to 100.
    EXPECT_EQ(dc.Text(),
              "SetMapMode 8\n"
              "SetWindowExt 100,100\n"
              "SetViewportExt 200,100\n"
              "SetViewportExt 100,100\n");

    // Into a rectangle of a twips page: viewport = the rectangle in pixels.
    RecordingDc page;
    // 1440 units on 96 pixels, 15 units to a pixel, as on a page measured in twips at 96 pixels an
    // inch.
    page.SetMapMode(MM_ANISOTROPIC);
    page.SetWindowExt(1440, 1440);
    page.SetViewportExt(96, 96);
    // Drops the lines the setup recorded, while the mapping itself stays in force; the comparison
    // below starts at the player's first call.
    page.Clear();
    std::string wmf = Wmf().Rec(0x020C, {50, 100}).Rec(0x041B, {50, 100, 0, 0}).Build();
    // The rectangle is given in the page's units: its origin 1440,720 divided by 15 is pixel
    // 96,48, and its size 1440 x 720 becomes 96 x 48. The size 1000 x 500 is the window extent at
    // the start, which holds until the metafile sets its own, here 100 x 50.
    ASSERT_TRUE(PlayMetafileInRect(page, wmf, Rect{1440, 720, 2880, 1440}, Size{1000, 500}));
    EXPECT_EQ(page.Text(),
              "SaveDC\n"
              "SetMapMode 8\n"
              "SetViewportOrg 96,48\n"
              "SetViewportExt 96,48\n"
              "SetWindowOrg 0,0\n"
              "SetWindowExt 1000,500\n"
              "SetWindowExt 100,50\n"
              "Rectangle 0,0,100,50\n"
              "RestoreDC -1\n");
    // The metafile changed the window extent; the SaveDC and RestoreDC around the playback must
    // give the page its own back, or whatever is drawn next would be scaled wrongly.
    EXPECT_EQ(page.GetWindowExt(), (Size{1440, 1440}));
}

TEST(Metafile, PlaceableHeader) {
    // The header is 22 bytes: key 4, handle 2, box 8, units per inch 2, reserved 4, checksum 2.
    std::string h;
    Put(h, kPlaceableKey, 4);
    Put(h, 0, 2);
    // Left, top, right, bottom. 40000 is chosen because it does not fit a signed 16-bit number:
    // read with a sign it would come back as -25536.
    for (int v : {0, 0, 40000, 2000}) Put(h, std::uint32_t(v), 2);
    Put(h, 1440, 2);
    Put(h, 0, 4);
    // The checksum stays zero, and the header is expected to be accepted with it.
    Put(h, 0, 2);
    std::optional<PlaceableHeader> p = ReadPlaceableHeader(h);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->right, 40000);  // without sign
    EXPECT_EQ(p->bottom, 2000);
    EXPECT_EQ(p->unitsPerInch, 1440);
    // One byte short of the 22 the header needs.
    EXPECT_FALSE(ReadPlaceableHeader(h.substr(0, 21)));
    // Changes the lowest byte of the key; with any other key the bytes are not a placeable header.
    h[0] = 0;
    EXPECT_FALSE(ReadPlaceableHeader(h));
}

TEST(Metafile, DamagedMetafilesFailCleanly) {
    const std::string good = Wmf().Rec(0x041B, {40, 90, 10, 10}).Build();
    ASSERT_TRUE(IsWholeMetafile(good));
    std::string sizeTooLarge = good;
    // Byte 18 is the low byte of the first record's size, which was 7. 64 words are 128 bytes,
    // while the whole file has 38.
    sizeTooLarge[18] = char(0x40);  // first record claims 64 words
    std::string sizeZero = good;
    // A size of zero would never move a reader on to the next record, so it has to be refused and
    // not stepped over.
    sizeZero[18] = 0;
    std::string badHeader = good;
    // The low byte of the header length, 5 words in place of 9.
    badHeader[2] = 5;
    struct Case {
        const char* what;
        std::string bytes;
    } framing[] = {
        {"record beyond the end", sizeTooLarge},
        {"record of size zero", sizeZero},
        {"no end record", Wmf().Rec(0x041B, {40, 90, 10, 10}).Build(false)},
        {"wrong header size", badHeader},
        {"shorter than a header", good.substr(0, 10)},
        {"empty", ""},
    };
    // Both functions must refuse these bytes, and the recording must stay empty. Several cases
    // hold a sound Rectangle before the fault, so an empty recording shows that the framing is
    // checked before the first call is made.
    for (const Case& c : framing) {
        SCOPED_TRACE(c.what);
        RecordingDc dc;
        EXPECT_FALSE(IsWholeMetafile(c.bytes));
        EXPECT_FALSE(PlayMetafile(dc, c.bytes));
        EXPECT_TRUE(dc.Lines().empty()) << dc.Text();
    }

    // Records whose fields do not fit are passed over; the rest is drawn.
    std::string faulty = Wmf(1)
                             .Rec(0x0324, {300, 0, 0, 20, 0})  // 300 points announced, 2 present
                             .Rec(0x0521, {50}, "ab")          // text longer than the record
                             .Rec(0x041B, {40})                // rectangle without its fields
                             .Rec(0x02FC, {0}, Colour(0x00FF00) + std::string(2, '\0'))
                             .Rec(0x02FC, {0}, Colour(0x0000FF) + std::string(2, '\0'))  // over the table size
                             .Rec(0x012D, {1})                                           // nothing in slot 1
                             .Rec(0x012D, {0})
                             .Rec(0x0F43, {}, std::string(22, '\0') + "not a bitmap")
                             .Rec(0x0418, {45, 95, 5, 5})
                             .Build();
    RecordingDc dc;
    // False here does not mean nothing was drawn: the framing is sound, the records that can be
    // used are played, and the result reports that some were passed over.
    EXPECT_FALSE(PlayMetafile(dc, faulty));
    // With one slot in the table the second brush finds no place and slot 0 keeps the green one,
    // which the last selection picks. The final line gives back the brush alone, because no pen or
    // font was ever selected.
    EXPECT_EQ(dc.Text(),
              "SelectBrush solid,0x00FF00\n"
              "Ellipse 5,5,95,45\n"
              "SelectBrush solid,0xFFFFFF\n");
}

// ---- enhanced metafiles: 32-bit records.
class Emf {
public:
    // Here the size counts bytes, includes the 8 of type and size, and must be a multiple of four,
    // hence the padding of extra. A Rectangle with four values takes 8 + 16 = 24 bytes.
    Emf& Rec(std::uint32_t type, std::vector<std::int32_t> values, std::string extra = {}) {
        while (extra.size() % 4) extra.push_back('\0');
        Put(body_, type, 4);
        Put(body_, std::uint32_t(8 + 4 * values.size() + extra.size()), 4);
        for (std::int32_t v : values) Put(body_, std::uint32_t(v), 4);
        body_ += extra;
        // Counted for the header, which states how many records the file has.
        ++records_;
        return *this;
    }
    // Frame 0,0 - 1000,500 (0.01 mm) on a device of 10 pixels a millimetre.
    std::string Build(bool withEnd = true, std::uint32_t signature = 0x464D4520) const {
        std::string end;
        if (withEnd) {
            // End record: type 14, 20 bytes long, no palette, and its size once more as the last
            // field.
            for (std::uint32_t v : {14u, 20u, 0u, 0u, 20u}) Put(end, v, 4);
        }
        std::string h;
        // The header is itself a record, of type 1 and 88 bytes, so the first record of the body
        // starts at byte 88.
        Put(h, 1, 4);
        Put(h, 88, 4);
        // Bounds in pixels with the last pixel included, 0,0 to 99,49, then the frame in
        // hundredths of a millimetre. 1000 x 500 is 10 x 5 mm, which at 10 pixels a millimetre is
        // the same 100 x 50 pixels.
        for (int v : {0, 0, 99, 49, 0, 0, 1000, 500}) Put(h, std::uint32_t(v), 4);
        Put(h, signature, 4);
        Put(h, 0x10000, 4);
        Put(h, std::uint32_t(88 + body_.size() + end.size()), 4);
        // The header and the end record count as well.
        Put(h, std::uint32_t(records_ + 2), 4);
        // Slot 0 is reserved in this format, so four handles leave 1 to 3 for the objects of a
        // file.
        Put(h, 4, 2);  // handles
        Put(h, 0, 2);
        // No description and no palette, then the device size as 1000 x 500 pixels and 100 x 50
        // mm; the two together give the 10 pixels a millimetre.
        for (int v : {0, 0, 0, 1000, 500, 100, 50}) Put(h, std::uint32_t(v), 4);
        return h + body_ + end;
    }

private:
    std::string body_;
    int records_ = 0;
};

// Two bytes for each UTF-16 unit, low byte first and no terminator; callers add the zeros where a
// field needs them.
std::string Utf16(const char16_t* s) {
    std::string out;
    for (; *s; ++s) Put(out, *s, 2);
    return out;
}

// The frame covers 100 x 50 pixels and the target 200 x 100, so coordinates arrive doubled:
// Rectangle 10,10,90,40 is recorded as 20,20,180,80. The player does the mapping itself, which is
// why the mode and extent records leave no lines of their own.
TEST(EnhMetafile, PlaysIntoTheTargetRectangle) {
    std::string font;
    // Font fields are 32 bits wide here. The height -12 is doubled with everything else and keeps
    // its sign: -24.
    for (int v : {-12, 0, 0, 0, 400}) Put(font, std::uint32_t(v), 4);
    font += std::string(8, '\0');
    std::string face = Utf16(u"ＭＳ 明朝");
    // The face name is a fixed field of 32 units, 64 bytes, filled up with zeros.
    font += face + std::string(64 - face.size(), '\0');
    std::string text = Utf16(u"工事");
    // EMRTEXT: reference 5,5, 2 characters at offset 76, no options.
    std::string textRecord;
    for (int v : {0, 0, 0, 0}) Put(textRecord, std::uint32_t(v), 4);  // bounds
    Put(textRecord, 1, 4);                                            // graphics mode
    Put(textRecord, 0, 4);
    Put(textRecord, 0, 4);  // scales
    // The string's offset counts from the start of the record: 8 bytes of type and size, 28 of
    // bounds, mode and scales, and these ten values of 40 bytes make 76.
    for (int v : {5, 5, 2, 76, 0, 0, 0, 0, 0, 0}) Put(textRecord, std::uint32_t(v), 4);
    textRecord += text;
    // The high bit in 0x80000008 marks a stock object, which needs no creating record and no slot.
    // The 16-bit polyline bytes are the points 1,2 and 3,4. For the ellipse, window 200 x 100 on
    // viewport 100 x 50 halves the coordinates and the target doubles them, so it is recorded with
    // the numbers it was stored with.
    std::string emf = Emf()
                          .Rec(38, {1, 0, 0, 0, 0x0000FF})  // pen 1: solid, cosmetic, red
                          .Rec(37, {1})
                          .Rec(39, {2, 0, 0x00FF00, 0})  // brush 2
                          .Rec(37, {2})
                          .Rec(43, {10, 10, 90, 40})                                             // Rectangle
                          .Rec(27, {0, 0})                                                       // MoveToEx
                          .Rec(54, {100, 50})                                                    // LineTo
                          .Rec(87, {0, 0, 0, 0, 2}, std::string("\x01\0\x02\0\x03\0\x04\0", 8))  // Polyline16
                          .Rec(37, {int(0x80000008)})                                            // stock null pen
                          .Rec(82, {3}, font)                                                    // font 3
                          .Rec(37, {3})
                          .Rec(84, {}, textRecord)    // ExtTextOutW
                          .Rec(17, {8})               // anisotropic
                          .Rec(9, {200, 100})         // window ext
                          .Rec(11, {100, 50})         // viewport ext
                          .Rec(33, {})                // SaveDC
                          .Rec(42, {0, 0, 200, 100})  // Ellipse: the whole frame
                          .Rec(34, {-1})              // RestoreDC
                          .Build();
    ASSERT_TRUE(ReadEnhMetafileHeader(emf));
    RecordingDc dc;
    ASSERT_TRUE(PlayEnhMetafile(dc, emf, Rect{0, 0, 200, 100})) << dc.Text();
    // The player brackets its work with a save of its own. The closing "RestoreDC 1" names that
    // first level outright and does not count back from the present one.
    const char* want =
        "SaveDC\n"
        "SelectPen 0,0,0x0000FF\n"
        "SelectBrush solid,0x00FF00\n"
        "Rectangle 20,20,180,80\n"
        "MoveTo 0,0\n"
        "LineTo 200,100\n"
        "Polyline 2,4 6,8\n"
        "SelectPen 5,0,0x000000\n"
        "SelectFont \"ＭＳ 明朝\",-24,0,0,400,0,0,0\n"
        "ExtTextOut 10,10 0 - \"工事\"\n"
        "SaveDC\n"
        "Ellipse 0,0,200,100\n"
        "RestoreDC -1\n"
        "RestoreDC 1\n";
    EXPECT_EQ(dc.Text(), want);
    // The records left a null pen selected last; the caller must get the default pen back.
    EXPECT_EQ(dc.GetPen(), Pen{});

    std::optional<EnhMetafileHeader> h = ReadEnhMetafileHeader(emf);
    EXPECT_EQ(h->frame, (Rect{0, 0, 1000, 500}));
    EXPECT_EQ(h->device, (Size{1000, 500}));
}

TEST(EnhMetafile, WorldTransformAndPaths) {
    // The matrix maps x to 2x + 10 and y to 2y. The target has the size of the frame, so no other
    // scale comes in: 0,0 becomes 10,0, then 10,0 becomes 30,0, and 10,10 becomes 30,20.
    std::string emf = Emf()
                          .Rec(35, {},
                               [] {
                                   std::string x;
                                   for (float f : {2.0f, 0.0f, 0.0f, 2.0f, 10.0f, 0.0f}) {
                                       std::uint32_t v;
                                       // Copies the bits of the float into the record; a cast
                                       // would store the number rounded to an integer.
                                       std::memcpy(&v, &f, 4);
                                       Put(x, v, 4);
                                   }
                                   return x;
                               }())
                          .Rec(59, {})  // BeginPath
                          .Rec(27, {0, 0})
                          .Rec(54, {10, 0})
                          .Rec(54, {10, 10})
                          .Rec(61, {})            // CloseFigure
                          .Rec(60, {})            // EndPath
                          .Rec(62, {0, 0, 0, 0})  // FillPath
                          .Build();
    RecordingDc dc;
    ASSERT_TRUE(PlayEnhMetafile(dc, emf, Rect{0, 0, 100, 50}));
    // Move and line records inside a path make no calls; they gather points until FillPath draws
    // them as one polygon. Filling has no outline, so a null pen is selected for it and the former
    // pen put back.
    EXPECT_EQ(dc.Text(),
              "SaveDC\n"
              "SelectPen 5,0,0x000000\n"
              "Polygon 10,0 30,0 30,20\n"
              "SelectPen 0,0,0x000000\n"
              "RestoreDC 1\n");
}

TEST(EnhMetafile, PenWidthsAtTheEndsOfTheRange) {
    // A stored width is a size whatever its sign; INT_MIN has no positive
    // counterpart and is held at the largest width.
    struct Case {
        int stored, width;
    };
    const Case cases[] = {{INT_MIN, INT_MAX}, {-3, 3}, {INT_MAX, INT_MAX}, {0, 0}};
    // Calls the helper directly, to see the width before playback scales it. Negating INT_MIN
    // would give 2147483648, one more than an int can hold.
    for (const Case& c : cases) EXPECT_EQ(metafile::MakePen(0, c.stored, 0).width, c.width) << c.stored;

    // Create-pen records with such widths play, selecting real pens.
    std::string emf = Emf()
                          .Rec(38, {1, 0, INT32_MIN, 0, 0x0000FF})
                          .Rec(37, {1})
                          .Rec(38, {2, 0, INT32_MAX, 0, 0x00FF00})
                          .Rec(37, {2})
                          .Build();
    RecordingDc dc;
    ASSERT_TRUE(PlayEnhMetafile(dc, emf, Rect{0, 0, 200, 100}));
    // The target doubles the frame, so even a width of INT_MAX has to survive the scaling. A pen
    // line reads style, width, colour, and the colour is in hexadecimal, so ",-" can come only
    // from a negative width, the mark of an overflow.
    for (const std::string& line : dc.Lines()) {
        if (!line.starts_with("SelectPen ")) continue;
        EXPECT_EQ(line.find(",-"), std::string::npos) << line;
    }
}

TEST(EnhMetafile, DamagedFilesFailCleanly) {
    const std::string good = Emf().Rec(43, {10, 10, 90, 40}).Build();
    ASSERT_TRUE(ReadEnhMetafileHeader(good));
    std::string oddSize = good;
    // The size field lies four bytes into the first record, which starts after the 88 bytes of the
    // header. The true size is 24.
    oddSize[88 + 4] = 18;  // the rectangle record's size, not a multiple of 4
    std::string claimsMore = good;
    // Byte 48 is the low byte of the file length. The file has 88 + 24 + 20 = 132 bytes, and 0xF0
    // makes the header claim 240.
    claimsMore[48] = char(0xF0);  // header byte count beyond the data
    std::string zeroFrame = good;
    // Bytes 24 to 39 hold the frame, after type, size and bounds. A frame without width or height
    // gives nothing to divide by when the picture is scaled to its target.
    for (int i = 24; i < 40; ++i) zeroFrame[i] = 0;
    struct Case {
        const char* what;
        std::string bytes;
    } framing[] = {
        {"wrong signature", Emf().Rec(43, {10, 10, 90, 40}).Build(true, 0x12345678)},
        {"no end record", Emf().Rec(43, {10, 10, 90, 40}).Build(false)},
        {"record size not a multiple of four", oddSize},
        {"byte count beyond the data", claimsMore},
        {"empty frame", zeroFrame},
        {"header cut short", good.substr(0, 60)},
    };
    for (const Case& c : framing) {
        SCOPED_TRACE(c.what);
        RecordingDc dc;
        EXPECT_FALSE(PlayEnhMetafile(dc, c.bytes, Rect{0, 0, 200, 100}));
        // Not even the opening SaveDC may be recorded, so a refused file leaves the device context
        // as it was.
        EXPECT_TRUE(dc.Lines().empty()) << dc.Text();
    }

    // Each of the first four records is well framed but asks for more than there is: the 16 bytes
    // of the polyline hold two points, the string offset 200 lies past a record of 76 bytes, and
    // handle 9 is outside a table of four. RestoreDC -3 would go back beyond the player's own save
    // and undo the caller's state, so it must be passed over too.
    std::string faulty =
        Emf()
            .Rec(4, {0, 0, 0, 0, 1000000}, std::string(16, '\0'))            // polyline claiming a million points
            .Rec(84, {0, 0, 0, 0, 1, 0, 0, 5, 5, 5, 200, 0, 0, 0, 0, 0, 0})  // string beyond the record
            .Rec(39, {9, 0, 0x00FF00, 0})                                    // handle beyond the table
            .Rec(34, {-3})                                                   // restores more than was saved
            .Rec(43, {10, 10, 90, 40})
            .Build();
    RecordingDc dc;
    EXPECT_FALSE(PlayEnhMetafile(dc, faulty, Rect{0, 0, 200, 100}));
    EXPECT_EQ(dc.Text(),
              "SaveDC\n"
              "Rectangle 20,20,180,80\n"
              "RestoreDC 1\n");
    // Coordinates at the ends of the range are held far inside it, so no
    // size or difference of them overflows.
    std::string extreme = Emf().Rec(43, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}).Build();
    dc.Clear();
    EXPECT_TRUE(PlayEnhMetafile(dc, extreme, Rect{0, 0, 200, 100}));
    // The limit is 2 to the power 28 on either side. A width across the whole range is then 2 to
    // the power 29, well inside an int. Holding a coordinate at the limit is not a fault of the
    // file, so the call above returns true.
    EXPECT_EQ(dc.Text(),
              "SaveDC\n"
              "Rectangle -268435456,-268435456,268435456,268435456\n"
              "RestoreDC 1\n");
}

}  // namespace
}  // namespace qrx
