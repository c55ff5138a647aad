// JPEG conversion: real files made by the system's tools (see
// testing/fixtures/make_jpeg_fixtures.sh), round trips through our own
// encoder, and every failure: nothing made, the step's message (only while
// messages are on), no temporary file left behind.
#include "engine/document/pictures/jpeg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "engine/common/env/applog.h"
#include "engine/common/env/workdir.h"
#include "engine/document/tests/pictures/jpeg_streams.h"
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

using jpegstreams::Coding;
using jpegstreams::Content;
using jpegstreams::Resized;
using jpegstreams::Segment;
using jpegstreams::Segments;

// A picture made by the library: one flat colour, or a busy pattern.
std::string Encode(int width, int height, int components, int sampling, Coding coding, bool busy) {
    return jpegstreams::Encode(width, height, components, sampling, coding, busy ? Content::kBusy : Content::kFlat);
}

std::string FlatProgressive(int width, int height, int components, int sampling) {
    return Encode(width, height, components, sampling, {.progressive = true}, false);
}

// The stream as the library alone decodes it: whether it did, the
// warnings it gave (their codes), and the picture, rows top first, red,
// green, blue (grey repeated).
struct LibraryDecode {
    bool decoded = false;
    std::vector<int> warnings;
    std::vector<qrx::ColorRef> pixels;
};
struct LibraryErrors {
    jpeg_error_mgr pub;
    std::jmp_buf back;
    std::vector<int>* warnings;
};
void NoteLibraryWarning(j_common_ptr c, int level) {
    if (level < 0) reinterpret_cast<LibraryErrors*>(c->err)->warnings->push_back(c->err->msg_code);
}
[[noreturn]] void LibraryFailed(j_common_ptr c) { std::longjmp(reinterpret_cast<LibraryErrors*>(c->err)->back, 1); }
// Nothing with a destructor lives in the frame the library may jump back to.
bool DecodeWith(jpeg_decompress_struct* c, LibraryErrors* e, const std::string& bytes, LibraryDecode* out) {
    if (setjmp(e->back)) return false;
    jpeg_mem_src(c, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(c, TRUE);
    if (c->jpeg_color_space != JCS_GRAYSCALE) c->out_color_space = JCS_RGB;
    jpeg_start_decompress(c);
    JSAMPARRAY row = (*c->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(c), JPOOL_IMAGE,
                                             c->output_width * JDIMENSION(c->output_components), 1);
    out->pixels.reserve(size_t(c->output_width) * c->output_height);
    while (c->output_scanline < c->output_height) {
        jpeg_read_scanlines(c, row, 1);
        for (size_t x = 0; x < c->output_width; ++x) {
            const JSAMPLE* p = &row[0][x * size_t(c->output_components)];
            out->pixels.push_back(c->output_components == 1 ? qrx::Rgb(p[0], p[0], p[0]) : qrx::Rgb(p[0], p[1], p[2]));
        }
    }
    jpeg_finish_decompress(c);
    return true;
}
LibraryDecode DecodeAlone(const std::string& bytes) {
    LibraryDecode out;
    jpeg_decompress_struct c;
    LibraryErrors e;
    c.err = jpeg_std_error(&e.pub);
    e.pub.error_exit = LibraryFailed;
    e.pub.emit_message = NoteLibraryWarning;
    e.warnings = &out.warnings;
    jpeg_create_decompress(&c);
    out.decoded = DecodeWith(&c, &e, bytes, &out);
    jpeg_destroy_decompress(&c);
    return out;
}

std::vector<qrx::ColorRef> LibraryPixels(const std::string& bytes) { return DecodeAlone(bytes).pixels; }

// Pixels of every `step`-th row that differ from the library's.
int WrongPixels(const qrx::Dib& dib, const std::vector<qrx::ColorRef>& want, int step) {
    if (want.size() != size_t(dib.width) * size_t(dib.height)) return dib.width * dib.height;
    int wrong = 0;
    std::vector<std::uint32_t> row(size_t(dib.width));
    for (int y = 0; y < dib.height; y += step) {
        dib.RowToArgb(y, row.data());
        for (int x = 0; x < dib.width; ++x) {
            const std::uint32_t v = row[size_t(x)];
            wrong += qrx::Rgb(int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF)) !=
                     want[size_t(y) * size_t(dib.width) + size_t(x)];
        }
    }
    return wrong;
}

// Copies of the stream, each with four bytes of its scans' data changed at
// a place of its own, spread over all the data. No 0xFF is made, changed or
// followed, so no marker appears or goes.
std::vector<std::string> DamagedCopies(const std::string& bytes, int copies) {
    std::vector<std::pair<size_t, size_t>> data;
    size_t total = 0;
    for (const Segment& s : Segments(bytes)) {
        if (s.marker != 0xDA) continue;
        const size_t from = s.at + 2 + (std::uint8_t(bytes[s.at + 2]) << 8 | std::uint8_t(bytes[s.at + 3]));
        data.emplace_back(from, s.at + s.size);
        total += s.at + s.size - from;
    }
    std::vector<std::string> out;
    for (int i = 0; i < copies && total > 0; ++i) {
        size_t at = size_t(i) * total / size_t(copies);
        size_t range = 0;
        while (at >= data[range].second - data[range].first) {
            at -= data[range].second - data[range].first;
            ++range;
        }
        std::string copy = bytes;
        for (size_t p = data[range].first + at, k = 0; k < 4 && p < data[range].second; ++p, ++k) {
            if (std::uint8_t(copy[p]) == 0xFF || std::uint8_t(copy[p - 1]) == 0xFF) continue;
            copy[p] = char(std::uint8_t(copy[p]) ^ std::uint8_t(0x5A + i));
            if (std::uint8_t(copy[p]) == 0xFF) copy[p] = '\x7F';
        }
        out.push_back(std::move(copy));
    }
    return out;
}

// The first bytes of a stream, and its end marker.
std::string Cut(const std::string& bytes, size_t keep) { return bytes.substr(0, keep) + "\xFF\xD9"; }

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
    // its bitmap is made), a debug log line saying why (kept in `why`).
    void ExpectRefusedBeforeThePicture(const std::string& bytes, const char* logged,
                                       const std::string& message = NotJpeg()) {
        ASSERT_GT(bytes.size(), 4u);
        WriteFile("C:\\PICS\\a.jpg", bytes);
        lastLog.clear();
        SetDbgLogListener([&](const char* text) { lastLog.emplace_back(text); });
        qrx::testing::MessageBoxRecorder boxes;
        EXPECT_FALSE(JpegFileToBitmap(0, "C:\\PICS\\a.jpg"));
        EXPECT_FALSE(JpegFileToDib(0, "C:\\PICS\\a.jpg"));
        SetDbgLogListener(nullptr);
        EXPECT_EQ(boxes.Calls().size(), 2u);
        for (const auto& call : boxes.Calls()) EXPECT_EQ(call.text, message);
        why.clear();
        for (const std::string& line : lastLog)
            if (why.empty() && line.find(logged) != std::string::npos) why = line;
        EXPECT_FALSE(why.empty()) << (lastLog.empty() ? "nothing logged" : lastLog[0]);
    }
    // Refused as too costly to draw from its scan headers alone: the library
    // is let decode none of its blocks.
    void ExpectRefusedAsTooCostly(const std::string& bytes, const char* logged) {
        const std::int64_t before = JpegBlocksDecoded();
        ExpectRefusedBeforeThePicture(bytes, logged, TooCostly());
        EXPECT_EQ(JpegBlocksDecoded(), before);
    }
    std::vector<std::string> lastLog;
    std::string why;
    static std::string NotJpeg() {
        return qrx::SJ("指定のファイルは JPEG 形式のファイルではありません。\n[C:\\PICS\\a.jpg]");
    }
    static std::string TooCostly() {
        return qrx::SJ("指定のファイルは画像の処理量が大きすぎるため表示できません。\n[C:\\PICS\\a.jpg]");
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

// Streams whose picture data cannot cover the frame: Huffman data cut
// short, padded out with comments, too few bits for a sequential block's
// two codes; a component never coded, in every coding; damaged data of a
// progressive picture, which is read whole before its first row. Each is
// refused before the bitmap is made (the device-bitmap road would show its
// sizes), saying why in the debug log.
TEST_F(JpegTest, AStreamWhoseDataCannotCoverItsFrameIsRefusedInEveryCoding) {
    const Coding huffman, progressive{.progressive = true}, arithmetic{.arithmetic = true},
        arithProgressive{.arithmetic = true, .progressive = true};
    auto perComponent = [](Coding c) {
        c.perComponent = true;
        return c;
    };
    auto padded = [](Coding c) {
        return PaddedWithComments(Resized(Encode(16, 16, 1, 1, c, true), 4096, 4096), 40000);
    };
    // A flat page in tables made for it (two bits a block) cut to three
    // fifths: more than a bit a block, less than two.
    const std::string flatPage = Encode(2048, 2048, 1, 1, {.optimized = true}, false);
    const std::string pageCut = Cut(flatPage, flatPage.size() * 3 / 5);
    const char* kShort = "of picture data cannot hold";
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
        {"progressive, damaged", Damaged(Encode(512, 512, 3, 2, progressive, true)), "Corrupt JPEG data"},
        {"arithmetic, luminance never coded", WithoutScansOf(Encode(256, 256, 3, 2, perComponent(arithmetic), true), 1),
         kShort},
        {"arithmetic progressive, 4x4 luminance never coded",
         WithoutScansOf(Encode(256, 256, 3, 4, perComponent(arithProgressive), true), 1), kShort},
        {"arithmetic progressive, damaged", Damaged(Encode(512, 512, 3, 2, arithProgressive, true)),
         "Corrupt JPEG data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(ExpectRefusedBeforeThePicture(c.bytes, c.logged));
    }
}

// In arithmetic coding a uniform stretch legally takes no bytes: data that
// runs out before its blocks do tells nothing, and the library decodes the
// rest as the likeliest of everything, which after flat data is flat
// (restart intervals with nothing in them, a progressive picture cut after
// its first scan). Such streams, declaring large frames, are drawn, and the
// library is let decode no more blocks for them than for a flat picture of
// the largest frame, as `cjpeg -arithmetic` makes it, which is drawn too.
TEST_F(JpegTest, ArithmeticDataThatRunsOutIntoAUniformStretchIsDrawn) {
    using jpegstreams::kLargestSide;
    SetImageErrorMessages(false);
    auto blocksToDraw = [this](const std::string& bytes, int width, int height) -> std::int64_t {
        WriteFile("C:\\PICS\\a.jpg", bytes);
        const std::int64_t before = JpegBlocksDecoded();
        std::unique_ptr<qrx::Dib> dib = JpegFileToDib(0, "C:\\PICS\\a.jpg");
        if (!dib || dib->width != width || dib->height != height) return -1;
        return JpegBlocksDecoded() - before;
    };
    const std::string flat =
        jpegstreams::Encode(kLargestSide, kLargestSide, 3, 2, {.arithmetic = true}, Content::kFlat);
    const std::int64_t control = blocksToDraw(flat, kLargestSide, kLargestSide);
    ASSERT_GT(control, 0) << "the flat picture of " << flat.size() << " bytes is not drawn";
    struct Case {
        const char* what;
        std::string bytes;
        int side;
    } cases[] = {
        {"progressive, cut after its first scan (file)",
         Regression("arithmetic-progressive-cut-declaring-8192x8192.jpg"), 8192},
        {"colour, restart intervals of nothing", jpegstreams::OfNothing(3, 2, {}, 65535), kLargestSide},
        {"grey, restart intervals of nothing", jpegstreams::OfNothing(1, 1, {}, 4096), kLargestSide},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(c.bytes.size()) + " bytes");
        const std::int64_t blocks = blocksToDraw(c.bytes, c.side, c.side);
        EXPECT_GT(blocks, 0) << "not drawn";
        EXPECT_LE(blocks, control);
    }
}

// Arithmetic data that runs out after busy data decodes on as busy blocks
// for no bytes at all: a few kilobytes declaring the largest frame would
// take the library longer than a photograph of that frame. Such a stream
// is refused as too costly where its decoding has taken more than its data
// pays for, in its first rows, before the bitmap is made.
TEST_F(JpegTest, ArithmeticDataThatRunsOutIntoBusyBlocksIsRefusedInItsFirstRows) {
    using jpegstreams::kLargestSide;
    // Noise at the finest quality, its first bytes made to declare the
    // largest frame.
    auto noise = [](int components, size_t keep) {
        return Resized(
            Cut(jpegstreams::Encode(256, 256, components, 2, {.arithmetic = true, .quality = 100}, Content::kNoise),
                keep),
            kLargestSide, kLargestSide);
    };
    // The first scan's header naming the band ss..se.
    auto withBand = [](std::string bytes, int ss, int se) {
        const size_t sos = bytes.find("\xFF\xDA");
        const size_t band = sos + 5 + 2 * size_t(std::uint8_t(bytes[sos + 4]));
        bytes[band] = char(ss);
        bytes[band + 1] = char(se);
        return bytes;
    };
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"cut and ended (file)", Regression("arithmetic-cut-declaring-11585x11585.jpg")},
        {"running out in its first row (file)", Regression("arithmetic-running-out-declaring-8192x8192.jpg")},
        {"running out, padded with comments",
         PaddedWithComments(Regression("arithmetic-running-out-declaring-8192x8192.jpg"), 60000)},
        {"grey noise, 2000 bytes", noise(1, 2000)},
        {"colour noise, 400 bytes", noise(3, 400)},
        {"colour noise, 8000 bytes", noise(3, 8000)},
        // A sequential scan decodes every coefficient whatever band its
        // header names.
        {"colour noise, a header naming the DC alone", withBand(noise(3, 8000), 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(c.bytes.size()) + " bytes");
        ASSERT_NO_FATAL_FAILURE(ExpectRefusedBeforeThePicture(c.bytes, "decisions by row", TooCostly()));
        // "... has taken N decisions by row R of T, ...": within the first
        // tenth of its rows.
        unsigned row = 0, rows = 0;
        const size_t at = why.find("by row ");
        ASSERT_NE(at, std::string::npos);
        ASSERT_EQ(std::sscanf(why.c_str() + at, "by row %u of %u", &row, &rows), 2) << why;
        EXPECT_LE(row * 10, rows) << why;
    }
}

// Small streams whose scans ask for far more work or memory than their
// bytes could pay for, declaring the largest frame: the same blocks
// visited scan after scan, a legal progression of a hundred scans, all in
// restart intervals with nothing in them; a picture kept whole between
// its scans. Each is refused as too costly to draw from its scan headers,
// before any of its data is decoded. Data inside the scans buys work only
// up to what the costliest ordinary picture of the largest frame takes,
// and comments buy nothing.
TEST_F(JpegTest, StreamsAskingForMoreThanTheirDataPaysForAreRefusedAsTooCostly) {
    using jpegstreams::OfNothing;
    const Coding progressive{.progressive = true}, perComponent{.perComponent = true},
        progressivePerComponent{.progressive = true, .perComponent = true},
        hundredScans{.progressive = true, .scans = 100};
    // A megabyte of zero bytes inside the first scan: data the survey
    // counts (the stream is refused before any of it is decoded).
    auto withData = [](std::string bytes) {
        const size_t sos = bytes.find("\xFF\xDA");
        if (sos == std::string::npos) return std::string();
        const size_t data = sos + 2 + (std::uint8_t(bytes[sos + 2]) << 8 | std::uint8_t(bytes[sos + 3]));
        return bytes.insert(data, std::string(1 << 20, '\0'));
    };
    const char* kWork = "JPEG: the scans of a picture of 11585 x 11585 pixels visit";
    const char* kMemory = "JPEG: a picture of 11585 x 11585 pixels would keep";
    struct Case {
        const char* what;
        std::string bytes;
        const char* logged;
    } cases[] = {
        {"grey, one scan 100 times over the same blocks", OfNothing(1, 1, progressivePerComponent, 65535, 98), kWork},
        {"colour, one scan 95 times over the same blocks", OfNothing(3, 2, progressivePerComponent, 65535, 94), kWork},
        {"colour, sequential, a component's scan 98 times", OfNothing(3, 2, perComponent, 65535, 97), kWork},
        {"colour, legal progression of 100 scans", OfNothing(3, 2, hundredScans, 65535), kWork},
        {"grey, legal progression of 100 scans", OfNothing(1, 1, hundredScans, 65535), kWork},
        {"grey, legal progression of 100 scans, a restart each MCU row", OfNothing(1, 1, hundredScans, 1449), kWork},
        {"colour, library's progression", OfNothing(3, 2, progressive, 65535), kWork},
        // As many blocks as a megabyte of data would buy: comments buy none.
        {"grey, one scan 10 times, a megabyte of comments",
         PaddedWithComments(OfNothing(1, 1, progressivePerComponent, 65535, 8), 1 << 20), kWork},
        // Fewer blocks than a megabyte of data would buy, more than the
        // costliest ordinary picture of the largest frame visits.
        {"grey, one scan 20 times, a megabyte of data", withData(OfNothing(1, 1, progressivePerComponent, 65535, 18)),
         kWork},
        {"full-resolution colour, kept whole", OfNothing(3, 1, {}, 65535), kMemory},
        {"full-resolution colour, kept whole, a scan a component", OfNothing(3, 1, perComponent, 65535), kMemory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(c.bytes.size()) + " bytes");
        ASSERT_NO_FATAL_FAILURE(ExpectRefusedAsTooCostly(c.bytes, c.logged));
    }
}

// The same hundred-scan progression is drawn when its data pays for its
// scans and refused as too costly when, of a flat picture, it does not.
TEST_F(JpegTest, DataInsideTheScansPaysForTheirWork) {
    const Coding arithmetic{.arithmetic = true, .progressive = true, .scans = 100},
        huffman{.progressive = true, .scans = 100};
    const std::string busy = Encode(2896, 2896, 1, 1, arithmetic, true);
    WriteFile("C:\\PICS\\busy.jpg", busy);
    const std::int64_t before = JpegBlocksDecoded();
    std::unique_ptr<qrx::Dib> dib = JpegFileToDib(0, "C:\\PICS\\busy.jpg");
    ASSERT_TRUE(dib) << busy.size() << " bytes";
    // Each scan a pass over the 362 x 362 blocks.
    EXPECT_EQ(JpegBlocksDecoded() - before, 100 * 362 * 362);
    EXPECT_EQ(WrongPixels(*dib, LibraryPixels(busy), 7), 0);
    for (const Coding& coding : {arithmetic, huffman}) {
        SCOPED_TRACE(coding.arithmetic ? "arithmetic" : "huffman");
        ASSERT_NO_FATAL_FAILURE(ExpectRefusedAsTooCostly(Encode(2896, 2896, 1, 1, coding, false),
                                                         "JPEG: the scans of a picture of 2896 x 2896 pixels visit"));
    }
}

// A legal photograph whose lower part is a smooth gradient, as
// `cjpeg -arithmetic -progressive -grayscale` makes it: its refinement
// scans take next to no bytes for the gradient. It is drawn as the library
// decodes it.
TEST_F(JpegTest, ALegalArithmeticPhotographWithASmoothGradientIsDrawn) {
    const std::string photo =
        jpegstreams::Encode(8000, 6000, 1, 1, {.arithmetic = true, .progressive = true}, Content::kSmoothBelow);
    WriteFile("C:\\PICS\\photo.jpg", photo);
    qrx::testing::MessageBoxRecorder boxes;
    std::unique_ptr<qrx::Dib> dib = JpegFileToDib(0, "C:\\PICS\\photo.jpg");
    ASSERT_TRUE(dib) << photo.size() << " bytes, " << (boxes.Calls().empty() ? "" : boxes.Calls()[0].text);
    ASSERT_EQ(dib->width, 8000);
    ASSERT_EQ(dib->height, 6000);
    // Rows of the busy top and throughout the gradient.
    EXPECT_EQ(WrongPixels(*dib, LibraryPixels(photo), 97), 0);
}

// A picture of more scans than allowed, each a pass over the picture, is
// refused as too costly before the library reads any of them, in either
// coding; one of exactly as many loads (PicturesOfEveryCodingLoad).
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
        ASSERT_NO_FATAL_FAILURE(ExpectRefusedAsTooCostly(c.bytes, c.logged));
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
        // Every row of a busy picture; a flat one is the same throughout.
        EXPECT_EQ(WrongPixels(*dib, LibraryPixels(bytes), c.busy ? 1 : 37), 0);
    }
}

// Stray bytes between two segments, as some cameras write, leave a
// picture whole in either coding: it loads as the library decodes it
// without them. Bytes a scan's data did not use (before the marker that
// ends the scan, or a restart marker inside it) are damage: no picture.
TEST_F(JpegTest, StrayBytesBetweenSegmentsAreLetThroughButBytesLeftInAScanAreNot) {
    const Coding huffman, progressive{.progressive = true}, arithmetic{.arithmetic = true},
        arithProgressive{.arithmetic = true, .progressive = true}, restarts{.restartEachRow = true};
    // Where the n-th segment of this marker starts, or the end marker.
    auto before = [](const std::string& bytes, unsigned char marker, int nth) -> size_t {
        if (marker == 0xD9) return bytes.size() - 2;
        for (const Segment& s : Segments(bytes))
            if (s.marker == marker && nth-- == 0) return s.at;
        return std::string::npos;
    };
    // A scan after the first whose header follows another segment (its
    // tables), not the data of the scan before it.
    auto laterScan = [](const std::string& bytes) -> size_t {
        const std::vector<Segment> segs = Segments(bytes);
        for (size_t i = 2, scans = 0; i < segs.size(); ++i)
            if (segs[i].marker == 0xDA && scans++ > 0 && segs[i - 1].marker != 0xDA) return segs[i].at;
        return std::string::npos;
    };
    // Just after the first scan's data.
    auto firstScanEnd = [](const std::string& bytes) -> size_t {
        for (const Segment& s : Segments(bytes))
            if (s.marker == 0xDA) return s.at + s.size;
        return std::string::npos;
    };
    const std::string camera("\x00\x00", 2), left(16, '\x5A');
    struct Case {
        const char* what;
        Coding coding;
        std::function<size_t(const std::string&)> where;
        std::string stray;
        bool drawn;
    } cases[] = {
        {"huffman, after the start of image", huffman, [](const std::string&) { return size_t(2); }, camera, true},
        {"huffman, before the scan", huffman, [&](const std::string& b) { return before(b, 0xDA, 0); }, camera, true},
        {"progressive, before a later scan", progressive, laterScan, camera, true},
        {"arithmetic, before the scan", arithmetic, [&](const std::string& b) { return before(b, 0xDA, 0); }, camera,
         true},
        {"arithmetic progressive, before a later scan", arithProgressive, laterScan, camera, true},
        {"huffman, left at the end of the scan", huffman, firstScanEnd, left, false},
        {"huffman, left before a restart marker", restarts,
         [](const std::string& b) { return b.find("\xFF\xD0", b.find("\xFF\xDA")); }, left, false},
        {"progressive, left at the end of the first scan", progressive, firstScanEnd, left, false},
        {"arithmetic, left at the end of the scan", arithmetic, firstScanEnd, left, false},
        {"arithmetic progressive, left at the end of the first scan", arithProgressive, firstScanEnd, left, false},
    };
    SetImageErrorMessages(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string whole = Encode(256, 256, 3, 2, c.coding, true);
        const size_t at = c.where(whole);
        ASSERT_LT(at, whole.size());
        WriteFile("C:\\PICS\\stray.jpg", whole.substr(0, at) + c.stray + whole.substr(at));
        std::unique_ptr<qrx::Dib> dib = JpegFileToDib(0, "C:\\PICS\\stray.jpg");
        // Every case is seen through, whichever fails.
        if (!c.drawn) {
            EXPECT_FALSE(dib);
        } else if (!dib) {
            ADD_FAILURE() << "not drawn";
        } else {
            EXPECT_EQ(WrongPixels(*dib, LibraryPixels(whole), 1), 0);
        }
    }
}

// Copies of a picture, each damaged in a place of its own inside its
// scans' data: a copy the library decodes without a warning is drawn as
// the library decodes it; every other gives no picture, those too whose
// only sign of damage is data a scan left unused (a progressive Huffman
// picture whose lower part came out wrong, among them).
TEST_F(JpegTest, ADamagedScanGivesNoPicture) {
    const Coding progressive{.progressive = true}, arithProgressive{.arithmetic = true, .progressive = true},
        arithmetic{.arithmetic = true};
    SetImageErrorMessages(false);
    int drawn = 0;
    for (const Coding& coding : {progressive, arithProgressive, arithmetic}) {
        SCOPED_TRACE(coding.arithmetic ? (coding.progressive ? "arithmetic progressive" : "arithmetic")
                                       : "progressive");
        const std::string whole = Encode(256, 256, 3, 2, coding, true);
        int leftOnly = 0, other = 0;
        for (const std::string& copy : DamagedCopies(whole, 80)) {
            LibraryDecode library = DecodeAlone(copy);
            WriteFile("C:\\PICS\\damaged.jpg", copy);
            std::unique_ptr<qrx::Dib> dib = JpegFileToDib(0, "C:\\PICS\\damaged.jpg");
            if (library.decoded && library.warnings.empty()) {
                ++drawn;
                ASSERT_TRUE(dib);
                EXPECT_EQ(WrongPixels(*dib, library.pixels, 1), 0);
                continue;
            }
            const bool onlyLeft = library.decoded && std::all_of(library.warnings.begin(), library.warnings.end(),
                                                                 [](int code) { return code == JWRN_EXTRANEOUS_DATA; });
            (onlyLeft ? leftOnly : other) += 1;
            EXPECT_FALSE(dib) << (onlyLeft ? "only data left unused" : "other damage");
        }
        // Damage of both kinds in every coding.
        EXPECT_GT(leftOnly, 0);
        EXPECT_GT(other, 0);
    }
    // Some damage the library cannot see.
    EXPECT_GT(drawn, 0);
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
