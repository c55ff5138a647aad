// JPEG conversion: real files made by the system's tools (see
// testing/fixtures/make_jpeg_fixtures.sh), round trips through our own
// encoder, and every failure: nothing made, the step's message (only while
// messages are on), no temporary file left behind.
#include "engine/document/pictures/jpeg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

// clang-format off
#include <jpeglib.h>
// clang-format on

#include "engine/common/env/applog.h"
#include "engine/common/env/workdir.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/winpath.h"
#include "testing/qrx_test.h"

namespace {

std::string Fixture(const char* name) {
    std::filesystem::path p = std::filesystem::path(QRX_SOURCE_ROOT) / "testing/fixtures" / name;
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Regression(const char* name) {
    std::filesystem::path p = std::filesystem::path(QRX_SOURCE_ROOT) / "fuzz/regressions/jpeg" / name;
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// How a test picture is coded. Per component: a scan of its own for each
// component (progressive: its first coefficients, then the rest), which a
// luminance sampled 4 x 4 needs. Scans: a progression of that many scans,
// each AC coefficient a band of its own, first coded and then refined bit
// by bit. Optimized: Huffman tables made for the picture, which code a
// flat block in the fewest bits there are.
struct Coding {
    bool arithmetic = false;
    bool progressive = false;
    bool perComponent = false;
    int scans = 0;
    bool optimized = false;
    bool restartEachRow = false;
};

// The DC of every component in one scan, then, component by component,
// each AC coefficient on its own: a first scan of its top bits and a
// refinement for each bit after, until there are `count` scans.
std::vector<jpeg_scan_info> FineProgression(int count, int components) {
    std::vector<jpeg_scan_info> scans{{components, {0, 1, 2, 3}, 0, 0, 0, 0}};
    for (int ci = 0; ci < components; ++ci)
        for (int k = 1; k < 64; ++k)
            for (int al = 10; al >= 0; --al) {
                if (int(scans.size()) == count) return scans;
                scans.push_back({1, {ci}, k, k, al == 10 ? 0 : al + 1, al});
            }
    return scans;
}

// A picture made by the library: one flat colour, or a busy pattern that
// codes about as densely as a photograph. Grey with one component; else
// colour, the luminance sampled sampling x sampling to one block of each
// chroma one.
std::string Encode(int width, int height, int components, int sampling, Coding coding, bool busy) {
    jpeg_compress_struct c;
    jpeg_error_mgr e;
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    c.arith_code = coding.arithmetic;
    c.optimize_coding = coding.optimized;
    if (coding.restartEachRow) c.restart_in_rows = 1;
    if (components == 3) c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = sampling;
    std::vector<jpeg_scan_info> scans;
    if (coding.scans > 0) {
        scans = FineProgression(coding.scans, components);
        c.scan_info = scans.data();
        c.num_scans = int(scans.size());
    } else if (coding.perComponent) {
        for (int ci = 0; ci < components; ++ci) scans.push_back({1, {ci}, 0, coding.progressive ? 0 : 63, 0, 0});
        if (coding.progressive)
            for (int ci = 0; ci < components; ++ci) scans.push_back({1, {ci}, 1, 63, 0, 0});
        c.scan_info = scans.data();
        c.num_scans = int(scans.size());
    } else if (coding.progressive) {
        jpeg_simple_progression(&c);
    }
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(size_t(width) * size_t(components));
    JSAMPROW rows[1] = {row.data()};
    while (c.next_scanline < c.image_height) {
        const unsigned y = c.next_scanline;
        for (size_t i = 0; i < row.size(); ++i) {
            const unsigned x = unsigned(i) / unsigned(components), ch = unsigned(i) % unsigned(components);
            const unsigned flat = components == 1 ? 90 : ch == 0 ? 40 : ch == 1 ? 120 : 200;
            const unsigned speck = ((x * 2654435761u) ^ (y * 40503u) ^ (ch * 977u)) >> 27;
            row[i] = JSAMPLE(busy ? (x + 2 * y + 60 * ch + 8 * speck) & 0xFF : flat);
        }
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    jpeg_destroy_compress(&c);
    std::free(out);
    return bytes;
}

std::string FlatProgressive(int width, int height, int components, int sampling) {
    return Encode(width, height, components, sampling, {.progressive = true}, false);
}

// The picture as the library itself decodes it: rows top first, red,
// green, blue (grey repeated).
std::vector<qrx::ColorRef> LibraryPixels(const std::string& bytes) {
    jpeg_decompress_struct c;
    jpeg_error_mgr e;
    c.err = jpeg_std_error(&e);
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&c, TRUE);
    if (c.jpeg_color_space != JCS_GRAYSCALE) c.out_color_space = JCS_RGB;
    jpeg_start_decompress(&c);
    std::vector<JSAMPLE> row(size_t(c.output_width) * size_t(c.output_components));
    JSAMPROW rows[1] = {row.data()};
    std::vector<qrx::ColorRef> pixels;
    while (c.output_scanline < c.output_height) {
        jpeg_read_scanlines(&c, rows, 1);
        for (size_t x = 0; x < c.output_width; ++x) {
            const JSAMPLE* p = &row[x * size_t(c.output_components)];
            pixels.push_back(c.output_components == 1 ? qrx::Rgb(p[0], p[0], p[0]) : qrx::Rgb(p[0], p[1], p[2]));
        }
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    return pixels;
}

// The marker segments of a stream: where each starts and how long it is;
// a scan's segment runs on over its data to the next marker other than a
// restart marker.
struct Segment {
    unsigned char marker;
    size_t at, size;
};
std::vector<Segment> Segments(const std::string& b) {
    std::vector<Segment> out;
    size_t i = 2;
    out.push_back({0xD8, 0, 2});
    while (i + 4 <= b.size() && std::uint8_t(b[i]) == 0xFF) {
        const unsigned char m = std::uint8_t(b[i + 1]);
        if (m == 0xD9) break;
        size_t end = i + 2 + (std::uint8_t(b[i + 2]) << 8 | std::uint8_t(b[i + 3]));
        if (m == 0xDA)
            while (end + 1 < b.size() && !(std::uint8_t(b[end]) == 0xFF && b[end + 1] != 0 &&
                                           (std::uint8_t(b[end + 1]) < 0xD0 || std::uint8_t(b[end + 1]) > 0xD7)))
                ++end;
        out.push_back({m, i, end - i});
        i = end;
    }
    return out;
}

// The first bytes of a stream, and its end marker.
std::string Cut(const std::string& bytes, size_t keep) { return bytes.substr(0, keep) + "\xFF\xD9"; }

// The frame declaring this size.
std::string Resized(std::string bytes, int width, int height) {
    for (const Segment& s : Segments(bytes)) {
        if (s.marker < 0xC0 || s.marker > 0xCF || s.marker == 0xC4 || s.marker == 0xC8 || s.marker == 0xCC) continue;
        bytes[s.at + 5] = char(height >> 8);
        bytes[s.at + 6] = char(height & 0xFF);
        bytes[s.at + 7] = char(width >> 8);
        bytes[s.at + 8] = char(width & 0xFF);
        return bytes;
    }
    return std::string();
}

// Comment segments of `total` bytes in all after the start marker.
std::string PaddedWithComments(const std::string& bytes, size_t total) {
    std::string pad;
    while (pad.size() < total) {
        const size_t body = std::min<size_t>(60000, total - pad.size());
        pad += "\xFF\xFE";
        pad += char((body + 2) >> 8);
        pad += char((body + 2) & 0xFF);
        pad += std::string(body, 'c');
    }
    return bytes.substr(0, 2) + pad + bytes.substr(2);
}

// Every scan that codes the component left out.
std::string WithoutScansOf(const std::string& bytes, int componentId) {
    std::string out;
    for (const Segment& s : Segments(bytes)) {
        bool drop = false;
        if (s.marker == 0xDA)
            for (int i = 0; i < std::uint8_t(bytes[s.at + 4]); ++i)
                drop = drop || std::uint8_t(bytes[s.at + 5 + 2 * i]) == componentId;
        if (!drop) out += bytes.substr(s.at, s.size);
    }
    return out + "\xFF\xD9";
}

// Sixty-four bytes in the middle of the longest scan's data overwritten
// with others (none a marker's lead byte).
std::string Damaged(std::string bytes) {
    Segment longest{0, 0, 0};
    for (const Segment& s : Segments(bytes))
        if (s.marker == 0xDA && s.size > longest.size) longest = s;
    for (size_t i = 0; i < 64; ++i) bytes[longest.at + longest.size / 2 + i] = char((i * 151 + 7) % 255);
    return bytes;
}

// Every byte of every scan's data made 0xFE: runs of one bits, which no
// table made for a picture has as a code.
std::string WithBadCodes(std::string bytes) {
    for (const Segment& s : Segments(bytes)) {
        if (s.marker != 0xDA) continue;
        const size_t data = s.at + 2 + (std::uint8_t(bytes[s.at + 2]) << 8 | std::uint8_t(bytes[s.at + 3]));
        std::fill(bytes.begin() + std::ptrdiff_t(data), bytes.begin() + std::ptrdiff_t(s.at + s.size), '\xFE');
    }
    return bytes;
}

// The frame header's height and width set to these.
std::string WithFrameSize(std::string bytes, const char* marker, int width, int height) {
    const size_t sof = bytes.find(marker);
    if (sof == std::string::npos || sof + 9 > bytes.size()) return std::string();
    bytes[sof + 5] = char(height >> 8);
    bytes[sof + 6] = char(height & 0xFF);
    bytes[sof + 7] = char(width >> 8);
    bytes[sof + 8] = char(width & 0xFF);
    return bytes;
}

bool Near(qrx::ColorRef got, qrx::ColorRef want, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8) {
        int a = int((got >> shift) & 0xFF), b = int((want >> shift) & 0xFF);
        if (std::abs(a - b) > tolerance) return false;
    }
    return true;
}

constexpr qrx::ColorRef kRed = qrx::Rgb(255, 0, 0), kGreen = qrx::Rgb(0, 255, 0), kBlue = qrx::Rgb(0, 0, 255),
                        kWhite = qrx::Rgb(255, 255, 255);

class JpegTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        SetImageErrorMessages(true);
        qrx::testing::MakeFolders("C:\\PICS");
    }
    void TearDown() override {
        SetImageErrorMessages(true);
        RemoveSessionTempFolder();
        QrxTest::TearDown();
    }
    // The stream refused on both roads before the bitmap is made: one box
    // for each road and no sizes box (the device-bitmap road shows one once
    // its bitmap is made), the first debug log line saying why.
    void ExpectRefusedBeforeThePicture(const std::string& bytes, const char* logged) {
        ASSERT_GT(bytes.size(), 4u);
        WriteFile("C:\\PICS\\a.jpg", bytes);
        std::vector<std::string> log;
        SetDbgLogListener([&](const char* text) { log.emplace_back(text); });
        qrx::testing::MessageBoxRecorder boxes;
        EXPECT_FALSE(JpegFileToBitmap(0, "C:\\PICS\\a.jpg"));
        EXPECT_FALSE(JpegFileToDib(0, "C:\\PICS\\a.jpg"));
        SetDbgLogListener(nullptr);
        EXPECT_EQ(boxes.Calls().size(), 2u);
        for (const auto& call : boxes.Calls())
            EXPECT_EQ(call.text, qrx::SJ("指定のファイルは JPEG 形式のファイルではありません。\n[C:\\PICS\\a.jpg]"));
        EXPECT_TRUE(!log.empty() && log[0].find(logged) != std::string::npos) << (log.empty() ? "" : log[0]);
    }
    // Files left in the temporary folder and the working folder.
    std::vector<std::string> TempFiles() {
        std::vector<std::string> names;
        for (std::string folder : {qrx::TempFolder(), std::string(GetSessionTempFolder()) + "\\"}) {
            if (folder == "\\") continue;
            for (const qrx::FindEntry& e : qrx::FindFiles(folder + "*.*"))
                if (!e.isDirectory && e.name[0] != '.') names.push_back(e.name);
        }
        return names;
    }
};

TEST_F(JpegTest, DecodesFilesMadeByTheSystemTools) {
    struct Case {
        const char* file;
        qrx::ColorRef rows[3];
        int tolerance;
    } cases[] = {
        {"colour_5x3.jpg", {kRed, kGreen, kBlue}, 12},
        {"progressive_5x3.jpg", {kRed, kGreen, kBlue}, 12},
        // Grey: the luminance of red, green and blue, equal in all three bytes.
        {"grey_5x3.jpg", {qrx::Rgb(76, 76, 76), qrx::Rgb(150, 150, 150), qrx::Rgb(29, 29, 29)}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        WriteFile("C:\\PICS\\a.jpg", Fixture(c.file));
        std::unique_ptr<qrx::Dib> dib = JpegFileToDib(0, "C:\\PICS\\a.jpg");
        ASSERT_TRUE(dib);
        EXPECT_EQ(dib->width, 5);
        EXPECT_EQ(dib->height, 3);
        EXPECT_EQ(dib->bitCount, 24);
        EXPECT_FALSE(dib->topDown);
        ASSERT_TRUE(dib->IsValid());
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x) {
                qrx::ColorRef got = dib->PixelAt(x, y);
                EXPECT_TRUE(Near(got, c.rows[y], c.tolerance)) << x << "," << y << " got " << std::hex << got;
                if (std::string(c.file).starts_with("grey")) {
                    EXPECT_EQ(got & 0xFF, (got >> 8) & 0xFF);
                    EXPECT_EQ(got & 0xFF, (got >> 16) & 0xFF);
                }
            }
        }
        if (!std::string(c.file).starts_with("grey")) {
            EXPECT_TRUE(Near(dib->PixelAt(4, 0), kWhite, 12));
        }
    }
}

TEST_F(JpegTest, RoundTripsOddAndEvenWidthsKeepingOrientationAndColourOrder) {
    // Red over blue, 16 rows each so the halves do not share colour blocks.
    for (int width = 1; width <= 5; ++width) {
        SCOPED_TRACE(width);
        qrx::Dib src = qrx::Dib::Create(width, 32, 24);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < width; ++x) src.SetPixel(x, y, y < 16 ? kRed : kBlue);
        ASSERT_EQ(BitmapToJpegFile(0, "C:\\PICS\\out.jpg", 95, src), 1);
        std::string bytes = ReadFile("C:\\PICS\\out.jpg");
        ASSERT_GT(bytes.size(), 4u);
        EXPECT_EQ(bytes.substr(0, 2), "\xFF\xD8");
        EXPECT_NE(bytes.find("\xFF\xC0"), std::string::npos) << "baseline frame";
        std::unique_ptr<qrx::Dib> back = JpegFileToDib(0, "C:\\PICS\\out.jpg");
        ASSERT_TRUE(back);
        EXPECT_EQ(back->width, width);
        EXPECT_EQ(back->height, 32);
        for (int x = 0; x < width; ++x) {
            EXPECT_TRUE(Near(back->PixelAt(x, 0), kRed, 24)) << std::hex << back->PixelAt(x, 0);
            EXPECT_TRUE(Near(back->PixelAt(x, 31), kBlue, 24)) << std::hex << back->PixelAt(x, 31);
        }
    }
}

TEST_F(JpegTest, GreyBitmapsComeBackGrey) {
    for (int width : {1, 3, 8}) {
        SCOPED_TRACE(width);
        qrx::Dib src = qrx::Dib::Create(width, 16, 24);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < width; ++x) src.SetPixel(x, y, y < 8 ? qrx::Rgb(40, 40, 40) : qrx::Rgb(200, 200, 200));
        ASSERT_EQ(BitmapToJpegFile(0, "C:\\PICS\\grey.jpg", 100, src), 1);
        std::unique_ptr<qrx::Dib> back = JpegFileToDib(0, "C:\\PICS\\grey.jpg");
        ASSERT_TRUE(back);
        EXPECT_TRUE(Near(back->PixelAt(0, 0), qrx::Rgb(40, 40, 40), 3)) << std::hex << back->PixelAt(0, 0);
        EXPECT_TRUE(Near(back->PixelAt(width - 1, 15), qrx::Rgb(200, 200, 200), 3))
            << std::hex << back->PixelAt(width - 1, 15);
    }
}

TEST_F(JpegTest, TakesBitmapsOfEveryDepth) {
    // A 4-bit bitmap with a palette: the colours go through as colours.
    qrx::Dib src = qrx::Dib::Create(3, 16, 4, true);
    src.palette[1] = kGreen;
    for (int y = 0; y < 16; ++y) src.bits[size_t(y * src.Stride())] = 0x11;  // columns 0 and 1
    ASSERT_EQ(BitmapToJpegFile(0, "C:\\PICS\\out.jpg", 100, src), 1);
    std::unique_ptr<qrx::Dib> back = JpegFileToDib(0, "C:\\PICS\\out.jpg");
    ASSERT_TRUE(back);
    EXPECT_TRUE(Near(back->PixelAt(0, 8), kGreen, 40)) << std::hex << back->PixelAt(0, 8);
}

TEST_F(JpegTest, FailuresMakeNothingAndSayWhy) {
    std::string colour = Fixture("colour_5x3.jpg");
    // Picture data damaged after the headers: the entropy-coded bytes
    // (between the start of scan and the end marker) overwritten.
    std::string damaged = colour;
    size_t sos = damaged.find("\xFF\xDA");
    ASSERT_NE(sos, std::string::npos);
    for (size_t i = sos + 20; i + 2 < damaged.size(); ++i) damaged[i] = '\xFF';
    // Width and height of the frame header patched to 60000 x 60000.
    std::string huge = colour;
    size_t sof = huge.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    huge[sof + 5] = huge[sof + 7] = char(0xEA);
    huge[sof + 6] = huge[sof + 8] = char(0x60);

    const std::string notJpeg = qrx::SJ("指定のファイルは JPEG 形式のファイルではありません。\n[C:\\PICS\\a.jpg]");
    struct Case {
        const char* what;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"text file", "this is not a picture", notJpeg},
        {"empty file", "", notJpeg},
        {"truncated", Fixture("truncated_5x3.jpg"), notJpeg},
        {"damaged data", damaged, notJpeg},
        {"four components", Fixture("cmyk_4x4.jpg"), notJpeg},
        {"huge size", huge, qrx::SJ("画像の読み込みにエラーが発生しました。\n作業用のメモリが確保できません。(1)")},
    };
    for (bool messages : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (messages ? " (messages on)" : " (messages off)"));
            WriteFile("C:\\PICS\\a.jpg", c.bytes);
            SetImageErrorMessages(messages);
            qrx::testing::MessageBoxRecorder boxes;
            EXPECT_FALSE(JpegFileToDib(0, "C:\\PICS\\a.jpg"));
            if (messages) {
                ASSERT_EQ(boxes.Calls().size(), 1u);
                EXPECT_EQ(boxes.Calls()[0].text, c.message);
                EXPECT_EQ(boxes.Calls()[0].caption, qrx::SJ("画像処理"));
                EXPECT_EQ(boxes.Calls()[0].style, unsigned(qrx::MB_OK));
            } else {
                EXPECT_TRUE(boxes.Calls().empty());
            }
        }
    }
    qrx::testing::MessageBoxRecorder boxes;
    SetImageErrorMessages(true);
    EXPECT_FALSE(JpegFileToDib(0, "C:\\PICS\\missing.jpg"));
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, qrx::SJ("ファイルが開けません。\n[C:\\PICS\\missing.jpg]"));
}

// A good picture behind a link another member put in a folder the group
// shares (2775): said as not read, with the link, not as a file that cannot
// be opened; the user's own link there is followed.
TEST_F(JpegTest, APictureBehindAnotherMembersLinkIsSaidAsNotRead) {
    const std::string shared = qrx::ToLinuxPath("C:\\SHARED"), mine = Root() + "/mine";
    std::filesystem::create_directories(shared);
    std::filesystem::create_directories(mine);
    ASSERT_EQ(::chmod(shared.c_str(), 02775), 0);
    std::ofstream(mine + "/pic.jpg", std::ios::binary) << Fixture("colour_5x3.jpg");
    std::filesystem::create_symlink(mine + "/pic.jpg", shared + "/pic.jpg");
    SetImageErrorMessages(true);
    {
        qrx::testing::MessageBoxRecorder boxes;
        EXPECT_TRUE(JpegFileToDib(0, "C:\\SHARED\\pic.jpg") != nullptr);
        EXPECT_TRUE(boxes.Calls().empty());
    }
    ASSERT_EQ(::lchown((shared + "/pic.jpg").c_str(), 65534, 65534), 0);
    qrx::testing::MessageBoxRecorder boxes;
    EXPECT_TRUE(JpegFileToDib(0, "C:\\SHARED\\pic.jpg") == nullptr);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(qrx::Cp932ToUtf8(boxes.Calls()[0].text),
              "次のファイルは読み込めませんでした。\nC:\\SHARED\\pic.jpg（他のユーザが置いたリンクです：" + shared +
                  "/pic.jpg）");
    EXPECT_EQ(boxes.Calls()[0].caption, qrx::SJ("画像処理"));
}

// A few bytes whose frame declares a large picture: refused before the
// library makes its buffers for the whole picture and before the bitmap is
// made (the device-bitmap road shows its sizes once the bitmap is made,
// and says nothing here), with the sizes in the debug log.
TEST_F(JpegTest, AStreamTooShortForItsFrameIsRefusedBeforeThePictureIsMade) {
    const std::string notJpeg = qrx::SJ("指定のファイルは JPEG 形式のファイルではありません。\n[C:\\PICS\\a.jpg]");
    struct Case {
        const char* what;
        std::string bytes;
        const char* logged;
    } cases[] = {
        {"progressive, cut", Regression("progressive-cut-declaring-1029x65020.jpg"),
         "JPEG: 85 bytes of picture data cannot hold 1029 x 65020 pixels"},
        {"baseline", WithFrameSize(Fixture("colour_5x3.jpg"), "\xFF\xC0", 1029, 65020), "cannot hold 1029 x 65020"},
        {"grey", WithFrameSize(Fixture("grey_5x3.jpg"), "\xFF\xC0", 11585, 11585), "cannot hold 11585 x 11585"},
    };
    std::vector<std::string> log;
    SetDbgLogListener([&](const char* text) { log.emplace_back(text); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.bytes.empty());
        WriteFile("C:\\PICS\\a.jpg", c.bytes);
        log.clear();
        qrx::testing::MessageBoxRecorder boxes;
        EXPECT_FALSE(JpegFileToBitmap(0, "C:\\PICS\\a.jpg"));
        EXPECT_FALSE(JpegFileToDib(0, "C:\\PICS\\a.jpg"));
        ASSERT_EQ(boxes.Calls().size(), 2u);
        EXPECT_EQ(boxes.Calls()[0].text, notJpeg);
        EXPECT_EQ(boxes.Calls()[1].text, notJpeg);
        ASSERT_EQ(log.size(), 2u);
        EXPECT_NE(log[0].find(c.logged), std::string::npos) << log[0];
    }
    SetDbgLogListener(nullptr);
}

// Streams whose picture data cannot cover the frame, in every coding: cut
// short, data padded out with comments, a component never coded, damaged
// data, too few bits for a sequential block's two codes, arithmetic data
// running out long before its blocks. Each is refused before the bitmap is
// made (the device-bitmap road would show its sizes), saying why in the
// debug log.
TEST_F(JpegTest, AStreamWhoseDataCannotCoverItsFrameIsRefusedInEveryCoding) {
    const Coding huffman, progressive{.progressive = true}, arithmetic{.arithmetic = true},
        arithProgressive{.arithmetic = true, .progressive = true};
    auto perComponent = [](Coding c) {
        c.perComponent = true;
        return c;
    };
    // A huge frame over the first bytes of a busy picture.
    auto cutHuge = [](Coding c, int components) {
        return Resized(Cut(Encode(64, 64, components, 2, c, true), 300), 8192, 8192);
    };
    auto padded = [](Coding c) {
        return PaddedWithComments(Resized(Encode(16, 16, 1, 1, c, true), 4096, 4096), 40000);
    };
    // A flat page in tables made for it (two bits a block) cut to three
    // fifths: more than a bit a block, less than two.
    const std::string flatPage = Encode(2048, 2048, 1, 1, {.optimized = true}, false);
    const std::string pageCut = Cut(flatPage, flatPage.size() * 3 / 5);
    // A large frame over the first few thousand bytes of a busy picture:
    // enough data for a good many blocks, run out in the first rows.
    auto runningOut = [](Coding c, int components, int size) {
        return Resized(Cut(Encode(size, size, components, 2, c, true), 2600), 8192, 8192);
    };
    const char* kShort = "of picture data cannot hold";
    const char* kRunOut = "ran out of data in row";
    struct Case {
        const char* what;
        std::string bytes;
        const char* logged;
    } cases[] = {
        {"huffman, cut", Cut(Encode(2048, 2048, 3, 2, huffman, true), 4000), kShort},
        {"huffman, comments", padded(huffman), kShort},
        {"huffman, comments (file)", Regression("baseline-comment-declaring-4096x4096.jpg"), kShort},
        {"huffman, luminance never coded", WithoutScansOf(Encode(256, 256, 3, 2, perComponent(huffman), true), 1),
         kShort},
        {"huffman, three fifths of a flat page", pageCut, kShort},
        {"huffman, bad codes", WithBadCodes(pageCut), kShort},
        {"huffman, three fifths of a flat page (file)", Regression("baseline-three-fifths-of-a-page.jpg"), kShort},
        {"huffman, bad codes (file)", Regression("baseline-bad-codes.jpg"), kShort},
        {"progressive, cut", Cut(Encode(2048, 2048, 3, 2, progressive, true), 4000), kShort},
        {"progressive, comments", padded(progressive), kShort},
        {"progressive, 4x4 luminance never coded",
         WithoutScansOf(Encode(512, 512, 3, 4, perComponent(progressive), true), 1), kShort},
        {"progressive, luminance never coded (file)", Regression("progressive-luminance-never-coded.jpg"), kShort},
        {"arithmetic, cut", cutHuge(arithmetic, 1), kShort},
        {"arithmetic, cut (file)", Regression("arithmetic-cut-declaring-11585x11585.jpg"), kShort},
        {"arithmetic, comments", PaddedWithComments(cutHuge(arithmetic, 1), 60000), kShort},
        {"arithmetic, luminance never coded", WithoutScansOf(Encode(256, 256, 3, 2, perComponent(arithmetic), true), 1),
         kShort},
        {"arithmetic, damaged", Damaged(Encode(512, 512, 3, 2, arithmetic, true)), "Corrupt JPEG data"},
        {"arithmetic grey, running out", runningOut(arithmetic, 1, 256), kRunOut},
        {"arithmetic colour, running out", runningOut(arithmetic, 3, 256), kRunOut},
        // Stopped where its data ran out, not a million blocks later.
        {"arithmetic, running out (file)", Regression("arithmetic-running-out-declaring-8192x8192.jpg"),
         "JPEG: scan 1 ran out of data in row 1 of 1024: at least 1048576 blocks of nothing (stopped at row 1)"},
        {"arithmetic progressive, cut", cutHuge(arithProgressive, 3), kShort},
        {"arithmetic progressive, cut (file)", Regression("arithmetic-progressive-cut-declaring-8192x8192.jpg"),
         kShort},
        {"arithmetic progressive, 4x4 luminance never coded",
         WithoutScansOf(Encode(256, 256, 3, 4, perComponent(arithProgressive), true), 1), kShort},
        {"arithmetic progressive, damaged", Damaged(Encode(512, 512, 3, 2, arithProgressive, true)),
         "Corrupt JPEG data"},
        {"arithmetic progressive, running out", runningOut(arithProgressive, 3, 512), kRunOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(ExpectRefusedBeforeThePicture(c.bytes, c.logged));
    }
}

// A picture of more scans than allowed, each a pass over the picture, is
// refused before the library reads any of them, in either coding; one of
// exactly as many loads (PicturesOfEveryCodingLoad).
TEST_F(JpegTest, APictureOfMoreScansThanAllowedIsRefusedBeforeItIsRead) {
    const char* kMany = "JPEG: more than 100 scans in a picture of";
    struct Case {
        const char* what;
        std::string bytes;
        const char* logged;
    } cases[] = {
        {"progressive, grey", Encode(64, 64, 1, 1, {.progressive = true, .scans = kMaxJpegScans + 1}, true), kMany},
        {"arithmetic progressive, colour",
         Encode(64, 64, 3, 2, {.arithmetic = true, .progressive = true, .scans = kMaxJpegScans + 1}, true), kMany},
        {"progressive, 199 scans (file)", Regression("progressive-199-scans.jpg"),
         "JPEG: more than 100 scans in a picture of 64 x 64 pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(ExpectRefusedBeforeThePicture(c.bytes, c.logged));
    }
}

// Whole pictures load in every coding and decode as the library decodes
// them, the flat ones too: arithmetic coding codes a large flat picture in
// a handful of bytes.
TEST_F(JpegTest, PicturesOfEveryCodingLoad) {
    const Coding huffman, progressive{.progressive = true}, arithmetic{.arithmetic = true},
        arithProgressive{.arithmetic = true, .progressive = true};
    auto perComponent = [](Coding c) {
        c.perComponent = true;
        return c;
    };
    auto mostScans = [](Coding c) {
        c.scans = kMaxJpegScans;
        return c;
    };
    struct Case {
        const char* what;
        int size, components, sampling;
        Coding coding;
        bool busy;
    } cases[] = {
        {"flat arithmetic, grey", 2000, 1, 1, arithmetic, false},
        {"flat arithmetic, 1x1", 2000, 3, 1, arithmetic, false},
        {"flat arithmetic, 2x2", 2000, 3, 2, arithmetic, false},
        {"flat arithmetic, 4x4", 2000, 3, 4, perComponent(arithmetic), false},
        {"flat arithmetic progressive, grey", 2000, 1, 1, arithProgressive, false},
        {"flat arithmetic progressive, 1x1", 2000, 3, 1, arithProgressive, false},
        {"flat arithmetic progressive, 2x2", 2000, 3, 2, arithProgressive, false},
        {"flat arithmetic progressive, 4x4", 2000, 3, 4, perComponent(arithProgressive), false},
        {"flat huffman, 1x1", 2000, 3, 1, huffman, false},
        {"flat huffman, 4x4", 2000, 3, 4, perComponent(huffman), false},
        {"busy huffman", 512, 3, 2, huffman, true},
        {"busy progressive", 512, 3, 2, progressive, true},
        {"busy arithmetic", 512, 3, 2, arithmetic, true},
        {"busy arithmetic, grey", 512, 1, 1, arithmetic, true},
        {"busy arithmetic progressive", 512, 3, 2, arithProgressive, true},
        {"busy arithmetic progressive, 4x4", 512, 3, 4, perComponent(arithProgressive), true},
        // Two bits a block, the fewest a sequential Huffman block takes.
        {"flat huffman, optimized tables, grey", 2000, 1, 1, {.optimized = true}, false},
        {"flat huffman, optimized tables, 2x2", 2000, 3, 2, {.optimized = true}, false},
        // Each row's data runs out before the row does: a restart gives the
        // decoder new data, so the rows never add up past the free share.
        {"flat arithmetic, 1x1, a restart each row", 3400, 3, 1, {.arithmetic = true, .restartEachRow = true}, false},
        {"busy progressive, as many scans as allowed", 256, 3, 2, mostScans(progressive), true},
        {"busy arithmetic progressive, as many scans as allowed", 256, 1, 1, mostScans(arithProgressive), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = Encode(c.size, c.size, c.components, c.sampling, c.coding, c.busy);
        WriteFile("C:\\PICS\\a.jpg", bytes);
        std::unique_ptr<qrx::Dib> dib = JpegFileToDib(0, "C:\\PICS\\a.jpg");
        // Every case is seen through, whichever fails.
        if (!dib || dib->width != c.size || dib->height != c.size) {
            ADD_FAILURE() << "not loaded whole, " << bytes.size() << " bytes";
            continue;
        }
        const std::vector<qrx::ColorRef> want = LibraryPixels(bytes);
        ASSERT_EQ(want.size(), size_t(c.size) * size_t(c.size));
        int wrong = 0;
        std::vector<std::uint32_t> row(size_t(c.size));
        // Every row of a busy picture; a flat one is the same throughout.
        for (int y = 0; y < c.size; y += c.busy ? 1 : 37) {
            dib->RowToArgb(y, row.data());
            for (int x = 0; x < c.size; ++x) {
                const std::uint32_t v = row[size_t(x)];
                wrong += qrx::Rgb(int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF)) !=
                         want[size_t(y) * size_t(c.size) + size_t(x)];
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Stray bytes between two segments, as some cameras write, leave a
// Huffman-coded picture whole: it loads as the library decodes it.
TEST_F(JpegTest, StrayBytesBeforeAMarkerLeaveAHuffmanPictureWhole) {
    std::string bytes = Encode(256, 256, 3, 2, Coding{}, true);
    const size_t sos = bytes.find("\xFF\xDA");
    ASSERT_NE(sos, std::string::npos);
    bytes.insert(sos, std::string("\x00\x00", 2));
    WriteFile("C:\\PICS\\stray.jpg", bytes);
    std::unique_ptr<qrx::Dib> dib = JpegFileToDib(0, "C:\\PICS\\stray.jpg");
    ASSERT_TRUE(dib);
    EXPECT_EQ(dib->width, 256);
    EXPECT_EQ(dib->height, 256);
}

// A stream long enough for its frame but cut short: a progressive picture
// is read whole before its first row, and that read ends at the missing
// data, before the bitmap is made.
TEST_F(JpegTest, ACutProgressiveStreamEndsAtItsEnd) {
    for (int components : {1, 3}) {
        SCOPED_TRACE(components);
        const std::string whole = FlatProgressive(2048, 2048, components, 2);
        WriteFile("C:\\PICS\\a.jpg", whole.substr(0, whole.size() * 3 / 5));
        qrx::testing::MessageBoxRecorder boxes;
        EXPECT_FALSE(JpegFileToBitmap(0, "C:\\PICS\\a.jpg"));
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Calls()[0].text,
                  qrx::SJ("指定のファイルは JPEG 形式のファイルではありません。\n[C:\\PICS\\a.jpg]"));
    }
}

// A flat picture is as short as a whole stream of its size gets: large
// ones load, progressive, grey and colour, chroma sampled or not.
TEST_F(JpegTest, LargeFlatProgressivePicturesLoad) {
    struct Case {
        int components, sampling;
        qrx::ColorRef colour;
    } cases[] = {
        {1, 1, qrx::Rgb(90, 90, 90)},
        {3, 1, qrx::Rgb(40, 120, 200)},
        {3, 2, qrx::Rgb(40, 120, 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.components) + " components, sampling " + std::to_string(c.sampling));
        const std::string bytes = FlatProgressive(2048, 2048, c.components, c.sampling);
        WriteFile("C:\\PICS\\a.jpg", bytes);
        std::unique_ptr<qrx::Dib> dib = JpegFileToDib(0, "C:\\PICS\\a.jpg");
        ASSERT_TRUE(dib) << bytes.size() << " bytes";
        EXPECT_EQ(dib->width, 2048);
        EXPECT_EQ(dib->height, 2048);
        for (int at : {0, 1023, 2047})
            EXPECT_TRUE(Near(dib->PixelAt(at, at), c.colour, 4)) << std::hex << dib->PixelAt(at, at);
    }
}

TEST_F(JpegTest, ByteFormsUseTheWorkingFolderAndLeaveNothingBehind) {
    // Without a working folder: a file of its own, made anew at each call.
    const std::string first = JpegTempPath(), second = JpegTempPath();
    for (const std::string& made : {first, second}) {
        EXPECT_EQ(made.rfind(qrx::TempFolder() + "zutemp." + std::to_string(::getpid()) + ".", 0), 0u) << made;
        EXPECT_TRUE(qrx::FileExists(made)) << made;
        qrx::DeleteFileAt(made);
    }
    EXPECT_NE(first, second);
    CreateSessionTempFolder();
    ASSERT_STRNE(GetSessionTempFolder(), "");
    EXPECT_EQ(JpegTempPath(), std::string(GetSessionTempFolder()) + "\\zutemp.jpg");

    std::string colour = Fixture("colour_5x3.jpg");
    std::unique_ptr<qrx::Dib> dib = JpegBytesToDib(0, colour);
    ASSERT_TRUE(dib);
    EXPECT_TRUE(Near(dib->PixelAt(0, 2), kBlue, 12));
    EXPECT_TRUE(TempFiles().empty());

    // A longer picture left over in the temporary file must not complete a
    // truncated one: the file is cut before the new bytes go in.
    WriteFile(JpegTempPath(), colour + std::string(4000, 'x'));
    std::string cut = colour.substr(0, colour.size() - 40);
    SetImageErrorMessages(false);
    EXPECT_FALSE(JpegBytesToDib(0, cut));
    EXPECT_TRUE(TempFiles().empty());
    EXPECT_FALSE(JpegBytesToDib(0, "garbage"));
    EXPECT_TRUE(TempFiles().empty());
    // The caller's bytes are only read.
    EXPECT_EQ(cut, colour.substr(0, colour.size() - 40));
}

TEST_F(JpegTest, BitmapToBytesRoundTripsAndRefusesPalettes) {
    CreateSessionTempFolder();
    qrx::Dib src = qrx::Dib::Create(7, 16, 24);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 7; ++x) src.SetPixel(x, y, kGreen);
    std::optional<std::string> bytes = BitmapToJpegBytes(0, src, 50, nullptr);
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(TempFiles().empty());
    std::unique_ptr<qrx::Dib> back = JpegBytesToDib(0, *bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 7);
    EXPECT_TRUE(Near(back->PixelAt(3, 8), kGreen, 16));

    qrx::testing::MessageBoxRecorder boxes;
    ImagePalette palette{kRed, kBlue};
    EXPECT_FALSE(BitmapToJpegBytes(0, src, 50, &palette));
    EXPECT_FALSE(qrx::FileExists(JpegTempPath()));
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, qrx::SJ("現在の画面の解像度では、圧縮取り込みできません。\n"
                                             "画面の設定を 16Bitカラー又はフルカラーにするか、\n"
                                             "圧縮なしで取り込んでください。"));
}

TEST_F(JpegTest, CompressionFailuresRemoveTheTarget) {
    qrx::testing::MessageBoxRecorder boxes;
    // Wider than the library takes: its error comes back as a failure.
    qrx::Dib wide = qrx::Dib::Create(65501, 1, 24);
    ASSERT_TRUE(wide.IsValid());
    EXPECT_EQ(BitmapToJpegFile(0, "C:\\PICS\\wide.jpg", 75, wide), 0);
    EXPECT_FALSE(qrx::FileExists("C:\\PICS\\wide.jpg"));
    // A bitmap without pixels.
    EXPECT_EQ(BitmapToJpegFile(0, "C:\\PICS\\empty.jpg", 75, qrx::Dib{}), 0);
    EXPECT_FALSE(qrx::FileExists("C:\\PICS\\empty.jpg"));
    // A target that cannot be made.
    EXPECT_EQ(BitmapToJpegFile(0, "C:\\NOFOLDER\\x.jpg", 75, qrx::Dib::Create(2, 2, 24)), 0);
    ASSERT_EQ(boxes.Calls().size(), 3u);
    EXPECT_EQ(boxes.Calls()[0].text, qrx::SJ("画像処理にエラーが発生しました。"));
    EXPECT_EQ(boxes.Calls()[1].text, qrx::SJ("作業用のメモリが確保できません。"));
    EXPECT_EQ(boxes.Calls()[2].text, qrx::SJ("ファイルが開けません。\n[C:\\NOFOLDER\\x.jpg]"));
}

TEST_F(JpegTest, DeviceBitmapRowsAreOnSixteenBitBoundaries) {
    for (int w : {1, 2, 3, 5, 6}) EXPECT_EQ(JpegRowSize(w), w * 3 + (w % 2)) << w;
    qrx::testing::MessageBoxRecorder boxes;
    std::unique_ptr<JpegBitmap> bm = JpegBytesToBitmap(0, Fixture("colour_5x3.jpg"));
    ASSERT_TRUE(bm);
    EXPECT_EQ(bm->width, 5);
    EXPECT_EQ(bm->height, 3);
    EXPECT_EQ(bm->rowBytes, 16);
    ASSERT_EQ(bm->bits.size(), 48u);
    // Top row first, blue-green-red: the first pixel is red.
    EXPECT_GT(bm->bits[2], 240);
    EXPECT_LT(bm->bits[0], 16);
    // Third row (blue) starts at 2 * 16.
    EXPECT_GT(bm->bits[32], 240);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, "imgw:5, imgh:3\n outw:5, outh:3");
    EXPECT_EQ(boxes.Calls()[0].caption, "");
}

}  // namespace
