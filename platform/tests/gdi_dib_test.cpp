/*
 * Tests bitmaps first as packed bytes, then as pixel sources for drawing. The early tests write a
 * Dib with WritePackedDib or build its bytes by hand, pass them to ReadPackedDib and check the
 * pixels or the refusal. The later ones draw into an ImageDc and read pixels back. Within those,
 * steps build on what earlier ones left on the canvas, so their order matters.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/gdi/dib.h"
#include "platform/gdi/image_dc.h"
#include "platform/gdi/recording_dc.h"

namespace qrx {
namespace {

constexpr ColorRef kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kGrey = 0x808080;

// A 2 x 2 picture: red, green on the top row; blue, grey below.
Dib Quad(bool topDown) {
    Dib d = Dib::Create(2, 2, 24, topDown);
    // y counts from the top in both row orders, so the picture is the same and the flag changes
    // just the order of the stored rows.
    d.SetPixel(0, 0, kRed);
    d.SetPixel(1, 0, kGreen);
    d.SetPixel(0, 1, kBlue);
    d.SetPixel(1, 1, kGrey);
    return d;
}

// Low byte first, as bitmap headers store numbers: 4000 becomes A0 0F 00 00. The string must
// already reach past at + 3.
void PutU32(std::string& s, size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}
void PutU16(std::string& s, size_t at, std::uint16_t v) {
    s[at] = char(v & 0xFF);
    s[at + 1] = char(v >> 8);
}

TEST(GdiDib, PackedFormRoundTripsAndKeepsRowOrder) {
    for (bool topDown : {false, true}) {
        Dib d = Quad(topDown);
        ASSERT_TRUE(d.IsValid());
        // Two pixels of 3 bytes make 6, padded to a multiple of 4: 8 a row, 16 for both.
        EXPECT_EQ(d.Stride(), 8);
        std::string packed = WritePackedDib(d);
        EXPECT_EQ(packed.size(), 40u + 16u);
        auto back = ReadPackedDib(packed);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->topDown, topDown);
        EXPECT_EQ(back->PixelAt(0, 0), kRed);
        EXPECT_EQ(back->PixelAt(1, 0), kGreen);
        EXPECT_EQ(back->PixelAt(0, 1), kBlue);
        EXPECT_EQ(back->PixelAt(1, 1), kGrey);
        EXPECT_EQ(back->PixelAt(2, 0), CLR_INVALID);
    }
    // Bottom-up rows: the first stored row is the bottom one.
    Dib d = Quad(false);
    EXPECT_EQ(d.bits[0], 0xFF);  // blue's blue byte
}

TEST(GdiDib, PalettedAndCoreHeaderBitmaps) {
    // 1 bit, 3 x 1, core header (12 bytes) with 3-byte palette entries.
    std::string core(12 + 6 + 4, '\0');
    // This header has no colour count, so 1 bit per pixel implies two entries, bytes 12 to 17, and
    // the row starts at 18.
    PutU32(core, 0, 12);
    PutU16(core, 4, 3);
    PutU16(core, 6, 1);
    PutU16(core, 8, 1);
    PutU16(core, 10, 1);
    core[12 + 3 + 2] = char(0xFF);  // entry 1 red (B, G, R)
    core[18] = char(0xA0);          // bits 101
    auto d = ReadPackedDib(core);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->PixelAt(0, 0), kRed);
    EXPECT_EQ(d->PixelAt(1, 0), 0u);
    EXPECT_EQ(d->PixelAt(2, 0), kRed);

    // 8 bits with a palette of two used colours.
    Dib p = Dib::Create(3, 1, 8);
    // With fewer than 256 colours the count has to travel in the header, or the reader could not
    // tell where the rows start.
    p.palette = {kGreen, kBlue};
    p.bits[1] = 1;
    auto q = ReadPackedDib(WritePackedDib(p));
    ASSERT_TRUE(q.has_value());
    EXPECT_EQ(q->palette.size(), 2u);
    EXPECT_EQ(q->PixelAt(0, 0), kGreen);
    EXPECT_EQ(q->PixelAt(1, 0), kBlue);
}

TEST(GdiDib, DamagedHeadersAreRefused) {
    const std::string good = WritePackedDib(Quad(false));
    ASSERT_TRUE(ReadPackedDib(good).has_value());
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Planes (12) and bit count (14) are 16-bit neighbours; n = 2 keeps a change to one from
    // overwriting the other.
    auto with = [&](size_t at, std::uint32_t v, int n = 4) {
        std::string s = good;
        if (n == 4)
            PutU32(s, at, v);
        else
            PutU16(s, at, std::uint16_t(v));
        return s;
    };
    // The good block has 40 + 16 = 56 bytes, so three rows, needing 64, do not fit. The height
    // 0x80000000 has no positive counterpart in 32 bits and cannot be negated into a row count.
    const Case cases[] = {
        {"empty", ""},
        {"short header", good.substr(0, 20)},
        {"header size beyond the bytes", with(0, 4000)},
        {"unknown header size", with(0, 20)},
        {"zero width", with(4, 0)},
        {"negative width", with(4, std::uint32_t(-2))},
        {"zero height", with(8, 0)},
        {"most negative height", with(8, 0x80000000u)},
        {"huge width", with(4, 70000)},
        {"two planes", with(12, 2, 2)},
        {"seven bits", with(14, 7, 2)},
        {"compressed", with(16, 1)},
        {"bits one byte short", good.substr(0, good.size() - 1)},
        {"palette larger than the bits allow",
         [&] {
             std::string s = WritePackedDib(Dib::Create(1, 1, 8));
             PutU32(s, 32, 300);
             return s;
         }()},
        {"palette beyond the bytes",
         [&] {
             std::string s = WritePackedDib(Dib::Create(1, 1, 8));
             return s.substr(0, 40 + 100);
         }()},
        {"rows beyond the bytes", with(8, 3)},
    };
    for (const Case& c : cases) EXPECT_FALSE(ReadPackedDib(c.bytes).has_value()) << c.what;
}

TEST(GdiDib, StretchDIBitsCountsSourceRowsFromTheBottomOfBottomUpBits) {
    for (bool topDown : {false, true}) {
        ImageDc dc(40, 40);
        Dib d = Quad(topDown);
        dc.SetStretchBltMode(COLORONCOLOR);
        // Each source pixel covers 10 x 10 device pixels, so probes at 5 and 15 hit the middle of
        // a block.
        dc.StretchDIBits(0, 0, 20, 20, 0, 0, 2, 2, d, SRCCOPY);
        EXPECT_EQ(dc.PixelAt(5, 5), kRed) << topDown;
        EXPECT_EQ(dc.PixelAt(15, 5), kGreen) << topDown;
        EXPECT_EQ(dc.PixelAt(5, 15), kBlue) << topDown;
        EXPECT_EQ(dc.PixelAt(15, 15), kGrey) << topDown;
        EXPECT_EQ(dc.PixelAt(20, 20), 0xFFFFFFu) << topDown;
        // One source pixel at (0, 0): the bottom-left one of bottom-up bits.
        dc.StretchDIBits(20, 20, 10, 10, 0, 0, 1, 1, d, SRCCOPY);
        EXPECT_EQ(dc.PixelAt(25, 25), topDown ? kRed : kBlue) << topDown;
        // A negative width mirrors.
        dc.StretchDIBits(40, 0, -20, 20, 0, 0, 2, 2, Quad(true), SRCCOPY);
        EXPECT_EQ(dc.PixelAt(25, 5), kGreen) << topDown;
        EXPECT_EQ(dc.PixelAt(35, 5), kRed) << topDown;
    }
}

TEST(GdiDib, BlocksMoveBetweenDeviceContexts) {
    ImageDc src(20, 20);
    src.FillRect(Rect{0, 0, 10, 20}, Brush::Solid(kRed));
    ImageDc dst(40, 40);
    dst.FillRect(Rect{0, 0, 40, 40}, Brush::Solid(kGrey));
    // Covers 5 to 24 both ways; column 20 takes source column 15, which is white.
    dst.BitBlt(5, 5, 20, 20, src, 0, 0, SRCCOPY);
    EXPECT_EQ(dst.PixelAt(5, 5), kRed);
    EXPECT_EQ(dst.PixelAt(20, 5), 0xFFFFFFu);
    EXPECT_EQ(dst.PixelAt(25, 25), kGrey);

    Dib before = dst.ToDib();
    // XOR with the same source twice cancels out, which the comparison with the earlier bits
    // relies on.
    dst.BitBlt(0, 0, 20, 20, src, 0, 0, SRCINVERT);
    EXPECT_EQ(dst.PixelAt(2, 2), 0x80807Fu);  // grey ^ red
    EXPECT_EQ(dst.PixelAt(15, 15), 0u);       // white ^ white
    dst.BitBlt(0, 0, 20, 20, src, 0, 0, SRCINVERT);
    EXPECT_EQ(dst.ToDib().bits, before.bits);

    // Stretched twice over, from logical units of the source.
    ImageDc big(80, 80);
    big.StretchBlt(0, 0, 40, 40, src, 0, 0, 20, 20, SRCCOPY);
    EXPECT_EQ(big.PixelAt(19, 39), kRed);
    EXPECT_EQ(big.PixelAt(21, 0), 0xFFFFFFu);
    EXPECT_EQ(big.PixelAt(41, 0), 0xFFFFFFu);

    // A device context that cannot be read gives nothing.
    RecordingDc blind;
    // SRCCOPY needs source pixels, so the target stays white; BLACKNESS uses none and still
    // paints.
    big.BitBlt(60, 60, 10, 10, blind, 0, 0, SRCCOPY);
    EXPECT_EQ(big.PixelAt(65, 65), 0xFFFFFFu);
    big.BitBlt(60, 60, 10, 10, blind, 0, 0, BLACKNESS);
    EXPECT_EQ(big.PixelAt(65, 65), 0u);

    // A compatible memory context has the resolution and starts white.
    auto mem = ImageDc(10, 10, 144, 144).CreateCompatibleDc(30, 20);
    EXPECT_EQ(mem->GetDeviceCaps(LOGPIXELSY), 144);
    EXPECT_EQ(mem->GetDeviceCaps(HORZRES), 30);
    Dib bits;
    ASSERT_TRUE(mem->ReadDeviceBits(Rect{0, 0, 30, 20}, &bits));
    EXPECT_EQ(bits.PixelAt(29, 19), 0xFFFFFFu);
}

}  // namespace
}  // namespace qrx
