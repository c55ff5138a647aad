// JPEG conversion: real files made by the system's tools (see
// testing/fixtures/make_jpeg_fixtures.sh, and cjpeg and ImageMagick run
// here), pictures made by the library's encoder set as cjpeg sets it,
// round trips through our own encoder, and every failure: nothing made,
// the step's message (only while messages are on) and its cause (whether
// or not), no temporary file left behind.
#include "engine/document/pictures/jpeg.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
#include "testing/file_faults.h"
#include "testing/qrx_test.h"

extern char** environ;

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
using jpegstreams::kLargestSide;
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

// What a program of the system (cjpeg, ImageMagick's convert) writes on
// its standard output, given `input` on its standard input; empty when it
// cannot be run or fails.
std::string ToolOutput(const std::vector<std::string>& args, const std::string& input, const std::string& folder) {
    const std::string in = folder + "/tool-input", out = folder + "/tool-output";
    std::ofstream(in, std::ios::binary) << input;
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int started = ::posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    int status = 0;
    if (started != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::string();
    std::ifstream made(out, std::ios::binary);
    std::stringstream s;
    s << made.rdbuf();
    return s.str();
}

// The stream as the library alone decodes it: whether it did (the library
// never took its error exit), the warnings it gave (their codes), and
// every `rowStep`-th row of the picture, top first, red, green, blue (grey
// repeated).
struct LibraryDecode {
    bool decoded = false;
    int rowStep = 1;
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
    while (c->output_scanline < c->output_height) {
        const bool kept = c->output_scanline % unsigned(out->rowStep) == 0;
        jpeg_read_scanlines(c, row, 1);
        for (size_t x = 0; kept && x < c->output_width; ++x) {
            const JSAMPLE* p = &row[0][x * size_t(c->output_components)];
            out->pixels.push_back(c->output_components == 1 ? qrx::Rgb(p[0], p[0], p[0]) : qrx::Rgb(p[0], p[1], p[2]));
        }
    }
    jpeg_finish_decompress(c);
    return true;
}
LibraryDecode DecodeAlone(const std::string& bytes, int rowStep = 1) {
    LibraryDecode out;
    out.rowStep = rowStep;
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

// Pixels of the rows the library's decode kept that differ from it (all
// of them when the sizes differ).
int WrongPixels(const qrx::Dib& dib, const LibraryDecode& want) {
    const size_t rows = (size_t(dib.height) + size_t(want.rowStep) - 1) / size_t(want.rowStep);
    if (want.pixels.size() != size_t(dib.width) * rows) return dib.width * dib.height;
    int wrong = 0;
    std::vector<std::uint32_t> row(size_t(dib.width));
    for (int y = 0; y < dib.height; y += want.rowStep) {
        dib.RowToArgb(y, row.data());
        for (int x = 0; x < dib.width; ++x) {
            const std::uint32_t v = row[size_t(x)];
            wrong += qrx::Rgb(int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF)) !=
                     want.pixels[size_t(y / want.rowStep) * size_t(dib.width) + size_t(x)];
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

bool IsFrame(unsigned char m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

// The stream with `stray` put in at `at`.
std::string WithStray(const std::string& bytes, size_t at, const std::string& stray) {
    return bytes.substr(0, at) + stray + bytes.substr(at);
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
        SetDbgLogListener(nullptr);
        RemoveSessionTempFolder();
        QrxTest::TearDown();
    }
    // The stream refused on both roads before the bitmap is made: one box
    // for each road and no sizes box (the device-bitmap road shows one once
    // its bitmap is made), a debug log line saying why (kept in `why`), the
    // failure of that kind handed back.
    void ExpectRefusedBeforeThePicture(const std::string& bytes, const char* logged, JpegFailureKind kind,
                                       const std::string& message) {
        ASSERT_GT(bytes.size(), 4u);
        WriteFile("C:\\PICS\\a.jpg", bytes);
        lastLog.clear();
        SetDbgLogListener([&](const char* text) { lastLog.emplace_back(text); });
        qrx::testing::MessageBoxRecorder boxes;
        JpegFailure failure;
        EXPECT_FALSE(JpegFileToBitmap(0, "C:\\PICS\\a.jpg"));
        EXPECT_FALSE(JpegFileToDib(0, "C:\\PICS\\a.jpg", &failure));
        SetDbgLogListener(nullptr);
        EXPECT_EQ(failure.kind, kind);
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
        ExpectRefusedBeforeThePicture(bytes, logged, JpegFailureKind::kTooCostly, TooCostly());
        EXPECT_EQ(JpegBlocksDecoded(), before);
    }
    // The stream drawn with messages on, saying nothing; the debug log
    // lines of the decode in `lastLog`; the blocks it took in `blocks`.
    std::unique_ptr<qrx::Dib> Drawn(const std::string& bytes) {
        WriteFile("C:\\PICS\\a.jpg", bytes);
        lastLog.clear();
        SetDbgLogListener([&](const char* text) { lastLog.emplace_back(text); });
        qrx::testing::MessageBoxRecorder boxes;
        JpegFailure failure;
        const std::int64_t before = JpegBlocksDecoded();
        std::unique_ptr<qrx::Dib> dib = JpegFileToDib(0, "C:\\PICS\\a.jpg", &failure);
        blocks = JpegBlocksDecoded() - before;
        SetDbgLogListener(nullptr);
        if (dib) {
            EXPECT_EQ(failure.kind, JpegFailureKind::kNone);
        }
        for (const auto& call : boxes.Calls()) ADD_FAILURE() << qrx::Cp932ToUtf8(call.text);
        return dib;
    }
    // Some debug log line holds this.
    bool Logged(const char* text) const {
        return std::any_of(lastLog.begin(), lastLog.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
    std::vector<std::string> lastLog;
    std::string why;
    std::int64_t blocks = 0;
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

// Every failure makes nothing and says its true cause: the library's error
// exit as "not a JPEG file" with the library's reason in our words (a kind
// of JPEG it does not decode, the damage it met and where it stopped), a
// picture over the size bound with its size. The box shows only while
// messages are on; the cause comes back to the caller either way.
TEST_F(JpegTest, FailuresMakeNothingAndSayWhy) {
    const std::string colour = Fixture("colour_5x3.jpg");
    // The colour picture's frame made another kind, of another precision.
    auto withFrame = [&](unsigned char marker, int precision) {
        std::string b = colour;
        const size_t sof = b.find("\xFF\xC0");
        b[sof + 1] = char(marker);
        b[sof + 4] = char(precision);
        return b;
    };
    // A DHP segment (the frame header's fields, as a hierarchical picture
    // opens with) put in before the segment of the marker given; where the
    // library stops, just past the DHP's marker.
    auto withDhpBefore = [](std::string b, const char* marker, size_t* stop = nullptr) {
        const size_t sof = b.find("\xFF\xC0");
        const size_t before = b.find(marker);
        const size_t length = (size_t(uint8_t(b[sof + 2])) << 8) | uint8_t(b[sof + 3]);
        b.insert(before, "\xFF\xDE" + b.substr(sof + 2, length));
        if (stop) *stop = before + 2;
        return b;
    };
    size_t stopLateDhp = 0;
    // As every hierarchical picture is: its DHP, then its frames (differential
    // ones such as SOF5, or a first one of the plain kinds).
    std::string hierarchical = withDhpBefore(colour, "\xFF\xC0");
    hierarchical[hierarchical.find("\xFF\xC0") + 1] = char(0xC5);
    const std::string hierarchicalFirstPlain = withDhpBefore(colour, "\xFF\xC0");
    // A DHP behind the frame of a plain picture belongs to none.
    const std::string lateDhp = withDhpBefore(colour, "\xFF\xDA", &stopLateDhp);
    // A copy of the frame after the first scan; where the library stops,
    // just past the copy's marker.
    auto secondFrame = [](const std::string& b, size_t* stop) {
        std::string frame;
        size_t afterScan = 0;
        for (const Segment& s : Segments(b)) {
            if (IsFrame(s.marker) && frame.empty()) frame = b.substr(s.at, s.size);
            if (s.marker == 0xDA && afterScan == 0) afterScan = s.at + s.size;
        }
        *stop = afterScan + 2;
        return b.substr(0, afterScan) + frame + b.substr(afterScan);
    };
    size_t stop = 0, stopLargest = 0;
    const std::string twoFrames = secondFrame(Encode(64, 64, 3, 2, {.progressive = true}, true), &stop);
    // The second frame in the way of a hundred scans over the largest frame,
    // far more than any picture may cost: the library stops at the frame.
    const std::string twoFramesThenMany =
        secondFrame(jpegstreams::OfNothing(1, 1, {.progressive = true, .scans = 100}, 65535), &stopLargest);
    // Width and height of the frame header patched to 60000 x 60000.
    const std::string huge = WithFrameSize(colour, "\xFF\xC0", 60000, 60000);
    const std::string notJpeg = "指定のファイルは JPEG 形式のファイルではありません。\n";
    const std::string tooLarge = "指定のファイルは画像が大きすぎるため表示できません。\n";
    auto damaged = [](const char* what, size_t at) {
        return std::string("データが壊れています：") + what + "（" + std::to_string(at) + " バイト目）。";
    };
    struct Case {
        const char* what;
        std::string bytes;
        JpegFailureKind kind;
        std::string lead, cause;  // UTF-8
    } cases[] = {
        {"text file", "this is not a picture", JpegFailureKind::kNotJpeg, notJpeg,
         "JPEG の開始マーカーで始まっていません。"},
        {"empty file", "", JpegFailureKind::kNotJpeg, notJpeg, "ファイルが空です。"},
        {"12-bit", withFrame(0xC1, 12), JpegFailureKind::kNotJpeg, notJpeg, "12 ビット精度の JPEG は表示できません。"},
        {"lossless", withFrame(0xC3, 8), JpegFailureKind::kNotJpeg, notJpeg, "ロスレス JPEG は表示できません。"},
        {"hierarchical", withFrame(0xC5, 8), JpegFailureKind::kNotJpeg, notJpeg, "階層型 JPEG は表示できません。"},
        {"hierarchical, its DHP before SOF5", hierarchical, JpegFailureKind::kNotJpeg, notJpeg,
         "階層型 JPEG は表示できません。"},
        {"hierarchical, its DHP before a plain first frame", hierarchicalFirstPlain, JpegFailureKind::kNotJpeg, notJpeg,
         "階層型 JPEG は表示できません。"},
        {"a DHP behind the frame", lateDhp, JpegFailureKind::kNotJpeg, notJpeg,
         damaged("不明なマーカー 0xDE があります", stopLateDhp)},
        {"two frames", twoFrames, JpegFailureKind::kNotJpeg, notJpeg, damaged("フレームヘッダが二つあります", stop)},
        {"two frames, then a hundred scans of the largest frame", twoFramesThenMany, JpegFailureKind::kNotJpeg, notJpeg,
         damaged("フレームヘッダが二つあります", stopLargest)},
        {"huge size", huge, JpegFailureKind::kTooLarge, tooLarge,
         "60000 x 60000 ピクセルの画像です。表示できるのは 134217728 ピクセルまでです。"},
        {"one pixel over the largest side", WithFrameSize(colour, "\xFF\xC0", kLargestSide + 1, kLargestSide),
         JpegFailureKind::kTooLarge, tooLarge,
         "11586 x 11585 ピクセルの画像です。表示できるのは 134217728 ピクセルまでです。"},
    };
    for (bool messages : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (messages ? " (messages on)" : " (messages off)"));
            WriteFile("C:\\PICS\\a.jpg", c.bytes);
            SetImageErrorMessages(messages);
            qrx::testing::MessageBoxRecorder boxes;
            JpegFailure failure;
            EXPECT_FALSE(JpegFileToDib(0, "C:\\PICS\\a.jpg", &failure));
            EXPECT_EQ(failure.kind, c.kind);
            EXPECT_EQ(qrx::Cp932ToUtf8(failure.cause), c.cause);
            if (messages) {
                ASSERT_EQ(boxes.Calls().size(), 1u);
                EXPECT_EQ(qrx::Cp932ToUtf8(boxes.Calls()[0].text), c.lead + c.cause + "\n[C:\\PICS\\a.jpg]");
                EXPECT_EQ(boxes.Calls()[0].caption, qrx::SJ("画像処理"));
                EXPECT_EQ(boxes.Calls()[0].style, unsigned(qrx::MB_OK));
            } else {
                EXPECT_TRUE(boxes.Calls().empty());
            }
        }
    }
    qrx::testing::MessageBoxRecorder boxes;
    SetImageErrorMessages(true);
    JpegFailure failure;
    EXPECT_FALSE(JpegFileToDib(0, "C:\\PICS\\missing.jpg", &failure));
    EXPECT_EQ(failure.kind, JpegFailureKind::kCannotOpen);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    // The specified text, with the open's cause.
    EXPECT_EQ(boxes.Calls()[0].text,
              qrx::SJ("ファイルが開けません。（ファイルがありません）\n[C:\\PICS\\missing.jpg]"));
}

// The pictures the tests make with the library's encoder set as cjpeg sets
// it are the very files cjpeg writes for the same samples and options, so
// what holds for them holds for cjpeg's pictures of the largest frame.
TEST_F(JpegTest, TheTestsPicturesAreTheFilesCjpegWrites) {
    struct Case {
        std::vector<std::string> options;
        int components, sampling;
        Coding coding;
    } cases[] = {
        {{}, 3, 2, {}},
        {{"-progressive"}, 3, 2, {.progressive = true}},
        {{"-arithmetic"}, 3, 2, {.arithmetic = true}},
        {{"-arithmetic", "-progressive"}, 3, 2, {.arithmetic = true, .progressive = true}},
        {{"-rgb"}, 3, 1, {.rgb = true}},
        {{"-rgb", "-progressive"}, 3, 1, {.progressive = true, .rgb = true}},
        {{"-rgb", "-progressive", "-arithmetic"}, 3, 1, {.arithmetic = true, .progressive = true, .rgb = true}},
        {{"-sample", "1x1"}, 3, 1, {}},
        {{"-sample", "2x1"}, 3, 2, {.samplingDown = 1}},
        {{"-arithmetic", "-sample", "1x1"}, 3, 1, {.arithmetic = true}},
        {{"-arithmetic", "-sample", "2x1"}, 3, 2, {.arithmetic = true, .samplingDown = 1}},
        {{"-grayscale"}, 1, 1, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"cjpeg"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        std::string shown;
        for (const std::string& a : args) shown += a + " ";
        SCOPED_TRACE(shown);
        const std::string cjpeg =
            ToolOutput(args, jpegstreams::PortableMap(72, 40, c.components, Content::kBusy), Root());
        ASSERT_GT(cjpeg.size(), 100u) << "cjpeg (libjpeg-turbo-progs) did not run";
        EXPECT_TRUE(cjpeg == jpegstreams::Encode(72, 40, c.components, c.sampling, c.coding, Content::kBusy));
    }
}

// Every picture cjpeg writes at the largest frame is drawn, the costliest
// ones among them (bench_jpeg draws the others): an RGB picture in the
// library's progression visits the most blocks (eighteen passes) and keeps
// the most coefficients; a sequential arithmetic-coded picture of
// full-resolution colour, a few hundred bytes of data, is decoded row by
// row (weighed by a decode ahead, whose blocks count too).
TEST_F(JpegTest, ThePicturesCjpegWritesAtTheLargestFrameAreDrawn) {
    const std::int64_t blocksOfAComponent = std::int64_t(1449) * 1449;
    struct Case {
        const char* what;
        Coding coding;
        std::int64_t blocks;
    } cases[] = {
        {"cjpeg -rgb -progressive", {.progressive = true, .rgb = true}, 18 * blocksOfAComponent},
        {"cjpeg -arithmetic -sample 1x1", {.arithmetic = true}, 2 * 3 * blocksOfAComponent},
    };
    for (const Case& c : cases) {
        const std::string bytes = jpegstreams::Encode(kLargestSide, kLargestSide, 3, 1, c.coding, Content::kFlat);
        SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(bytes.size()) + " bytes");
        std::unique_ptr<qrx::Dib> dib = Drawn(bytes);
        ASSERT_TRUE(dib);
        EXPECT_EQ(dib->width, kLargestSide);
        EXPECT_EQ(dib->height, kLargestSide);
        EXPECT_EQ(blocks, c.blocks);
        for (int at : {0, 5000, kLargestSide - 1})
            EXPECT_TRUE(Near(dib->PixelAt(at, at), qrx::Rgb(40, 120, 200), 2)) << std::hex << dib->PixelAt(at, at);
    }
}

// CMYK pictures come out in their colours: YCCK as ImageMagick writes it,
// CMYK and YCCK with Adobe's marker, whose values image editors store
// inverted (255 no ink), and CMYK without it, stored as ink; in every
// coding.
TEST_F(JpegTest, CmykAndYcckPicturesAreDrawnInTheirColours) {
    const qrx::ColorRef kSteel = qrx::Rgb(0x33, 0x66, 0x99);
    const std::vector<qrx::ColorRef> colours{kRed, kGreen, kBlue, kWhite, kSteel};
    // The colours' ink, C, M, Y, K from 0 to 255: black takes what the three
    // share.
    std::vector<std::vector<unsigned char>> ink, inverted;
    for (qrx::ColorRef c : colours) {
        const int r = int(c & 0xFF), g = int(c >> 8 & 0xFF), b = int(c >> 16 & 0xFF);
        const int most = std::max({r, g, b});
        const int k = 255 - most;
        auto part = [&](int v) { return most == 0 ? 0 : (most - v) * 255 / most; };
        ink.push_back({(unsigned char)part(r), (unsigned char)part(g), (unsigned char)part(b), (unsigned char)k});
        inverted.push_back({});
        for (unsigned char v : ink.back()) inverted.back().push_back((unsigned char)(255 - v));
    }
    const int rows = 16;
    const std::string magick = ToolOutput({"convert", "-size", "24x16", "xc:red", "xc:lime", "xc:blue", "xc:white",
                                           "xc:#336699", "-append", "-colorspace", "CMYK", "jpg:-"},
                                          "", Root());
    struct Case {
        const char* what;
        std::string bytes;
        int tolerance;
    } cases[] = {
        {"ImageMagick's YCCK", magick, 6},
        {"CMYK, Adobe", jpegstreams::EncodeBands(24, rows, inverted, 4, 1, {.quality = 95}), 6},
        {"CMYK, Adobe, progressive",
         jpegstreams::EncodeBands(24, rows, inverted, 4, 1, {.progressive = true, .quality = 95}), 6},
        {"CMYK, Adobe, arithmetic",
         jpegstreams::EncodeBands(24, rows, inverted, 4, 1, {.arithmetic = true, .quality = 95}), 6},
        {"YCCK, Adobe", jpegstreams::EncodeBands(24, rows, inverted, 4, 1, {.quality = 95, .ycck = true}), 6},
        {"YCCK, Adobe, arithmetic progressive",
         jpegstreams::EncodeBands(24, rows, inverted, 4, 2,
                                  {.arithmetic = true, .progressive = true, .quality = 95, .ycck = true}),
         10},
        {"CMYK, no Adobe marker",
         jpegstreams::EncodeBands(24, rows, ink, 4, 1, {.quality = 95, .withoutAdobeMarker = true}), 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GT(c.bytes.size(), 100u) << "not made";
        std::unique_ptr<qrx::Dib> dib = Drawn(c.bytes);
        ASSERT_TRUE(dib);
        ASSERT_EQ(dib->width, 24);
        ASSERT_EQ(dib->height, rows * int(colours.size()));
        for (size_t band = 0; band < colours.size(); ++band)
            for (int y : {4, 11})
                for (int x : {3, 20}) {
                    const qrx::ColorRef got = dib->PixelAt(x, int(band) * rows + y);
                    EXPECT_TRUE(Near(got, colours[band], c.tolerance))
                        << "band " << band << " at " << x << "," << y << ": " << std::hex << got;
                }
    }
    // The fixture ImageMagick made (the same steel blue), of four pixels.
    std::unique_ptr<qrx::Dib> fixture = Drawn(Fixture("cmyk_4x4.jpg"));
    ASSERT_TRUE(fixture);
    EXPECT_TRUE(Near(fixture->PixelAt(1, 2), kSteel, 6)) << std::hex << fixture->PixelAt(1, 2);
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

// A picture the library decodes to its end is drawn as the library gives
// it, whatever it met on the way (data cut short, padded out with
// comments, codes it cannot read, a component never coded, data damaged
// inside a scan): data it could not use is grey or wrong as the library
// makes it, never a reason to draw nothing. Its warnings go to the debug
// log; the work stays bounded by the scans (a few bytes declaring a large
// frame cost what a picture of that frame costs).
TEST_F(JpegTest, PicturesTheLibraryDecodesToItsEndAreDrawnAsItGivesThem) {
    const Coding huffman, progressive{.progressive = true}, arithProgressive{.arithmetic = true, .progressive = true};
    auto perComponent = [](Coding c) {
        c.perComponent = true;
        return c;
    };
    // A flat page in tables made for it cut to three fifths.
    const std::string flatPage = Encode(2048, 2048, 1, 1, {.optimized = true}, false);
    const std::string pageCut = Cut(flatPage, flatPage.size() * 3 / 5);
    const std::string cutProgressive = FlatProgressive(2048, 2048, 3, 2);
    struct Case {
        const char* what;
        std::string bytes;
        int rowStep;
    } cases[] = {
        {"cut (file)", Fixture("truncated_5x3.jpg"), 1},
        {"huffman, cut", Cut(Encode(2048, 2048, 3, 2, huffman, true), 4000), 7},
        {"progressive, cut", cutProgressive.substr(0, cutProgressive.size() * 3 / 5), 7},
        {"huffman, comments for data",
         PaddedWithComments(Resized(Encode(16, 16, 1, 1, huffman, true), 4096, 4096), 40000), 13},
        {"huffman, comments for data (file)", Regression("baseline-comment-declaring-4096x4096.jpg"), 13},
        {"huffman, three fifths of a flat page", pageCut, 7},
        {"huffman, bad codes", WithBadCodes(pageCut), 7},
        {"huffman, bad codes (file)", Regression("baseline-bad-codes.jpg"), 7},
        {"huffman, luminance never coded", WithoutScansOf(Encode(256, 256, 3, 2, perComponent(huffman), true), 1), 1},
        {"progressive, luminance never coded (file)", Regression("progressive-luminance-never-coded.jpg"), 1},
        {"progressive, damaged", Damaged(Encode(512, 512, 3, 2, progressive, true)), 1},
        {"arithmetic progressive, damaged", Damaged(Encode(512, 512, 3, 2, arithProgressive, true)), 1},
        {"arithmetic progressive, 4x4 luminance never coded",
         WithoutScansOf(Encode(256, 256, 3, 4, perComponent(arithProgressive), true), 1), 1},
        {"progressive, cut, declaring 1029 x 65020 (file)", Regression("progressive-cut-declaring-1029x65020.jpg"),
         997},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(c.bytes.size()) + " bytes");
        const LibraryDecode library = DecodeAlone(c.bytes, c.rowStep);
        ASSERT_TRUE(library.decoded);
        std::unique_ptr<qrx::Dib> dib = Drawn(c.bytes);
        ASSERT_TRUE(dib);
        EXPECT_EQ(WrongPixels(*dib, library), 0);
        // Whatever the library warned of is in the debug log.
        EXPECT_EQ(Logged("JPEG: "), !library.warnings.empty());
        EXPECT_LE(blocks, kMaxJpegScanBlocks);
    }
}

// Copies of a picture, each damaged in a place of its own inside its
// scans' data: whatever the library made of a copy is drawn as it made it,
// those whose only sign of damage is data a scan left unused among them;
// a copy the library gives up on is refused with its reason.
TEST_F(JpegTest, EveryDamagedCopyIsDrawnAsTheLibraryDecodesIt) {
    const Coding progressive{.progressive = true}, arithProgressive{.arithmetic = true, .progressive = true},
        arithmetic{.arithmetic = true};
    SetImageErrorMessages(false);
    for (const Coding& coding : {progressive, arithProgressive, arithmetic}) {
        SCOPED_TRACE(coding.arithmetic ? (coding.progressive ? "arithmetic progressive" : "arithmetic")
                                       : "progressive");
        const std::string whole = Encode(256, 256, 3, 2, coding, true);
        int warned = 0, leftOnly = 0;
        for (const std::string& copy : DamagedCopies(whole, 80)) {
            const LibraryDecode library = DecodeAlone(copy);
            WriteFile("C:\\PICS\\damaged.jpg", copy);
            JpegFailure failure;
            std::unique_ptr<qrx::Dib> dib = JpegFileToDib(0, "C:\\PICS\\damaged.jpg", &failure);
            if (!library.decoded) {
                EXPECT_FALSE(dib);
                EXPECT_EQ(failure.kind, JpegFailureKind::kNotJpeg);
                continue;
            }
            ASSERT_TRUE(dib) << qrx::Cp932ToUtf8(failure.cause);
            EXPECT_EQ(WrongPixels(*dib, library), 0);
            warned += !library.warnings.empty();
            leftOnly += !library.warnings.empty() && std::all_of(library.warnings.begin(), library.warnings.end(),
                                                                 [](int code) { return code == JWRN_EXTRANEOUS_DATA; });
        }
        // Damage the library warned of in every coding, data left unused
        // among it.
        EXPECT_GT(warned, 0);
        EXPECT_GT(leftOnly, 0);
    }
}

// Whole pictures as webcams, document scanners and IP cameras write them:
// stray bytes (1 to 600) before a restart marker, a comment, a later scan
// or the end marker, or no end marker at all. The library gives the
// whole, right picture, and so does the loader, the warning in the debug
// log.
TEST_F(JpegTest, IntactPicturesWithStrayBytesOrNoEndMarkerAreDrawnWhole) {
    const Coding huffman{.restartMcus = 8}, progressive{.progressive = true, .restartMcus = 8},
        arithmetic{.arithmetic = true, .restartMcus = 8};
    // Where the first of this marker begins.
    auto before = [](unsigned char marker) {
        return [marker](const std::string& b) -> size_t {
            const char code[] = {'\xFF', char(marker), 0};
            return marker == 0xD9 ? b.size() - 2 : b.find(code, b.find("\xFF\xDA"));
        };
    };
    // A later scan whose header follows the data of the scan before it.
    auto laterScan = [](const std::string& b) -> size_t {
        const std::vector<Segment> segs = Segments(b);
        for (size_t i = 2; i < segs.size(); ++i)
            if (segs[i].marker == 0xDA && segs[i - 1].marker == 0xDA) return segs[i].at;
        return std::string::npos;
    };
    // A comment put in before the end marker, stray bytes before it.
    auto withComment = [](const std::string& b, const std::string& stray) {
        return WithStray(b, b.size() - 2, stray + std::string("\xFF\xFE\x00\x06shot", 8));
    };
    std::string junk;
    for (int i = 0; i < 600; ++i) junk += char(i % 255);
    const std::string one("\x00", 1), zeros(600, '\0');
    enum Place { kRestart, kLaterScan, kComment, kEnd, kNoEnd };
    struct Case {
        const char* what;
        Coding coding;
        Place place;
        std::string stray;
    } cases[] = {
        {"huffman, a byte before a restart marker", huffman, kRestart, one},
        {"huffman, 600 bytes before a restart marker", huffman, kRestart, junk},
        {"huffman, 600 bytes before a comment", huffman, kComment, junk},
        {"huffman, 600 bytes before the end marker", huffman, kEnd, junk},
        {"huffman, no end marker", huffman, kNoEnd, ""},
        {"progressive, 600 bytes before a restart marker", progressive, kRestart, junk},
        {"progressive, 600 bytes before a later scan", progressive, kLaterScan, junk},
        {"progressive, a byte before the end marker", progressive, kEnd, one},
        {"progressive, no end marker", progressive, kNoEnd, ""},
        {"arithmetic, 600 zero bytes before a restart marker", arithmetic, kRestart, zeros},
        {"arithmetic, 600 bytes before a comment", arithmetic, kComment, junk},
        {"arithmetic, no end marker", arithmetic, kNoEnd, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string whole = Encode(256, 160, 3, 2, c.coding, true);
        std::string bytes;
        switch (c.place) {
            case kRestart:
                bytes = WithStray(whole, before(0xD0)(whole), c.stray);
                break;
            case kLaterScan:
                bytes = WithStray(whole, laterScan(whole), c.stray);
                break;
            case kComment:
                bytes = withComment(whole, c.stray);
                break;
            case kEnd:
                bytes = WithStray(whole, before(0xD9)(whole), c.stray);
                break;
            case kNoEnd:
                bytes = whole.substr(0, whole.size() - 2);
                break;
        }
        ASSERT_GT(bytes.size(), whole.size() - 3);
        std::unique_ptr<qrx::Dib> dib = Drawn(bytes);
        ASSERT_TRUE(dib);
        EXPECT_EQ(WrongPixels(*dib, DecodeAlone(whole)), 0);
        // What the library warned of (a byte or two its reading of the data
        // takes in and drops passes unseen), said in the debug log.
        EXPECT_EQ(Logged("JPEG: "), !DecodeAlone(bytes).warnings.empty());
        if (c.stray.size() > 1 || c.place == kNoEnd) {
            EXPECT_TRUE(Logged(c.place == kNoEnd ? "Premature end of JPEG file" : "extraneous bytes before marker"));
        }
    }
}

// A picture of many scans is bounded by the blocks they visit, not by how
// many there are: legal progressions of more than a hundred scans of a
// small frame, and a hundred over a flat picture of a few megapixels in a
// few bytes of arithmetic-coded data, are drawn as the library decodes
// them.
TEST_F(JpegTest, ManyScansAreDrawnWithinTheWorkBound) {
    auto scans = [](int n, bool arithmetic) {
        return Coding{.arithmetic = arithmetic, .progressive = true, .scans = n};
    };
    struct Case {
        const char* what;
        std::string bytes;
        std::int64_t blocks;  // 0: not counted here
    } cases[] = {
        {"640 x 480, a legal progression of 101 scans", Encode(640, 480, 3, 1, scans(101, false), true), 0},
        {"640 x 480, arithmetic, a legal progression of 101 scans", Encode(640, 480, 3, 1, scans(101, true), true), 0},
        {"64 x 64, 101 scans", Encode(64, 64, 1, 1, scans(101, false), true), 101 * 64},
        {"64 x 64, 199 scans (file)", Regression("progressive-199-scans.jpg"), 0},
        {"2896 x 2896 flat, arithmetic, 100 scans", Encode(2896, 2896, 1, 1, scans(100, true), false), 100 * 362 * 362},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(c.bytes.size()) + " bytes");
        std::unique_ptr<qrx::Dib> dib = Drawn(c.bytes);
        ASSERT_TRUE(dib);
        EXPECT_EQ(WrongPixels(*dib, DecodeAlone(c.bytes, 7)), 0);
        if (c.blocks > 0) {
            EXPECT_EQ(blocks, c.blocks);
        }
    }
}

// Small streams whose scans ask for more work or memory than the costliest
// ordinary picture of the largest frame, declaring that frame: the same
// blocks visited scan after scan, legal progressions of a hundred scans,
// all in restart intervals with nothing in them; four full-resolution
// components kept whole. Each is refused as too costly to draw from its
// scan headers, before any of its data is decoded, whatever data or
// comments come with it.
TEST_F(JpegTest, StreamsAskingForMoreThanTheCostliestOrdinaryPictureAreRefusedAsTooCostly) {
    using jpegstreams::OfNothing;
    const Coding perComponent{.perComponent = true}, progressivePerComponent{.progressive = true, .perComponent = true},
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
        {"grey, one scan 19 times over the same blocks", OfNothing(1, 1, progressivePerComponent, 65535, 17), kWork},
        {"colour, one scan 95 times over the same blocks", OfNothing(3, 2, progressivePerComponent, 65535, 94), kWork},
        {"colour, sequential, a component's scan 98 times", OfNothing(3, 2, perComponent, 65535, 97), kWork},
        {"colour, legal progression of 100 scans", OfNothing(3, 2, hundredScans, 65535), kWork},
        {"grey, legal progression of 100 scans", OfNothing(1, 1, hundredScans, 65535), kWork},
        {"grey, legal progression of 100 scans, a restart each MCU row", OfNothing(1, 1, hundredScans, 1449), kWork},
        {"grey, one scan 20 times, a megabyte of comments",
         PaddedWithComments(OfNothing(1, 1, progressivePerComponent, 65535, 18), 1 << 20), kWork},
        {"grey, one scan 20 times, a megabyte of data", withData(OfNothing(1, 1, progressivePerComponent, 65535, 18)),
         kWork},
        {"four full-resolution components kept whole, a scan each", OfNothing(4, 1, perComponent, 65535), kMemory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(c.bytes.size()) + " bytes");
        ASSERT_NO_FATAL_FAILURE(ExpectRefusedAsTooCostly(c.bytes, c.logged));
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
        ASSERT_NO_FATAL_FAILURE(
            ExpectRefusedBeforeThePicture(c.bytes, "decisions by row", JpegFailureKind::kTooCostly, TooCostly()));
        // "... has taken N decisions by row R of T, ...": within the first
        // tenth of its rows.
        unsigned row = 0, rows = 0;
        const size_t at = why.find("by row ");
        ASSERT_NE(at, std::string::npos);
        ASSERT_EQ(std::sscanf(why.c_str() + at, "by row %u of %u", &row, &rows), 2) << why;
        EXPECT_LE(row * 10, rows) << why;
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
    EXPECT_EQ(WrongPixels(*dib, DecodeAlone(photo, 97)), 0);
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
    auto hundredScans = [](Coding c) {
        c.scans = 100;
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
        {"busy progressive, a hundred scans", 256, 3, 2, hundredScans(progressive), true},
        {"busy arithmetic progressive, a hundred scans", 256, 1, 1, hundredScans(arithProgressive), true},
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
        EXPECT_EQ(WrongPixels(*dib, DecodeAlone(bytes, c.busy ? 1 : 37)), 0);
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
    // truncated one: the file is cut before the new bytes go in, and the
    // truncated picture comes out as the library makes it, not whole.
    WriteFile(JpegTempPath(), colour + std::string(4000, 'x'));
    std::string cut = colour.substr(0, colour.size() - 40);
    SetImageErrorMessages(false);
    const LibraryDecode ofCut = DecodeAlone(cut);
    ASSERT_NE(ofCut.pixels, DecodeAlone(colour).pixels);
    std::unique_ptr<qrx::Dib> fromCut = JpegBytesToDib(0, cut);
    ASSERT_TRUE(fromCut);
    EXPECT_EQ(WrongPixels(*fromCut, ofCut), 0);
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
    // A target the disk has no room for, said by that cause.
    {
        qrx::testing::FileSizeLimit full(512);
        qrx::Dib big = qrx::Dib::Create(256, 256, 24);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) big.SetPixel(x, y, qrx::Rgb(x, y, (x * y) & 0xFF));
        EXPECT_EQ(BitmapToJpegFile(0, "C:\\PICS\\full.jpg", 95, big), 0);
    }
    EXPECT_FALSE(qrx::FileExists("C:\\PICS\\full.jpg"));
    ASSERT_EQ(boxes.Calls().size(), 4u);
    EXPECT_EQ(boxes.Calls()[3].text,
              qrx::SJ("作業用ファイルに書き込めません。（ディスクの空きが足りません）\n[C:\\PICS\\full.jpg]"));
    EXPECT_EQ(boxes.Calls()[0].text, qrx::SJ("画像処理にエラーが発生しました。"));
    EXPECT_EQ(boxes.Calls()[1].text, qrx::SJ("作業用のメモリが確保できません。"));
    EXPECT_EQ(boxes.Calls()[2].text, qrx::SJ("ファイルが開けません。（フォルダがありません：") +
                                         qrx::Utf8ToCp932(Root()) + "/drive_c/NOFOLDER" +
                                         qrx::SJ("）\n[C:\\NOFOLDER\\x.jpg]"));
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
