#include "engine/document/pictures/jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "engine/common/env/applog.h"
#include "engine/common/env/workdir.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "platform/work_files.h"
#include "platform/write_operation.h"

namespace {

bool g_messages = true;

// The library's standard error manager with a way back to the conversion
// in progress. `pub` comes first: the library hands back a pointer to it.
struct ErrorReturn {
    jpeg_error_mgr pub;
    std::jmp_buf back;
    // A warning that means picture data is missing (a truncated file,
    // damaged entropy data): the picture would be partly grey.
    bool dataLost;
    // Restart markers the decoder has passed: each brings new data.
    unsigned restarts;
};

ErrorReturn* ReturnOf(j_common_ptr c) { return reinterpret_cast<ErrorReturn*>(c->err); }

void LogLibraryMessage(j_common_ptr c) {
    char text[JMSG_LENGTH_MAX];
    (*c->err->format_message)(c, text);
    WriteDbgLog((std::string("JPEG: ") + text).c_str());
}

[[noreturn]] void ReturnToCaller(j_common_ptr c) {
    (*c->err->output_message)(c);
    std::longjmp(ReturnOf(c)->back, 1);
}

void NoteWarning(j_common_ptr c, int level) {
    const int code = c->err->msg_code;
    if (code == JTRC_RST) ++ReturnOf(c)->restarts;
    if (level >= 0) return;  // trace messages
    // Arithmetic-coded data gives no other sign of damage than a bad code
    // or a scan that ends before its bytes do.
    // Stray bytes before a marker, as some cameras write into a Huffman
    // stream, leave its picture whole; only arithmetic-coded data is
    // damaged by them.
    const bool arithmetic = c->is_decompressor && reinterpret_cast<j_decompress_ptr>(c)->arith_code;
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_MUST_RESYNC || code == JWRN_HUFF_BAD_CODE ||
        code == JWRN_ARITH_BAD_CODE || (code == JWRN_EXTRANEOUS_DATA && arithmetic) ||
        code == JWRN_BOGUS_PROGRESSION) {
        // Such a picture is refused whatever follows: the decode ends here,
        // not after every row the frame declares was made of nothing.
        ReturnOf(c)->dataLost = true;
        ReturnToCaller(c);
    }
    if (c->err->num_warnings++ == 0) (*c->err->output_message)(c);
}

void InitErrors(ErrorReturn* e) {
    jpeg_std_error(&e->pub);
    e->pub.error_exit = ReturnToCaller;
    e->pub.output_message = LogLibraryMessage;
    e->pub.emit_message = NoteWarning;
    e->dataLost = false;
    e->restarts = 0;
}

std::string Bracketed(const char* lead, const std::string& path) { return qrx::SJ(lead) + "\n[" + path + "]"; }

void Show(qrx::Hwnd owner, const std::string& text) { ShowImageError(owner, text.c_str()); }

void RemoveIfThere(const std::string& path) {
    if (qrx::FileExists(path)) qrx::DeleteFileAt(path);
}

// ---- decompression -------------------------------------------------------
// Everything the library touches lives in this record, outside the frames
// that set a recovery point; those frames hold nothing with a destructor,
// so a jump back skips no clean-up.
struct Decode {
    jpeg_decompress_struct cinfo;
    ErrorReturn err;
    FILE* file;
    bool created;
    JSAMPARRAY row;
};

// Arithmetic coding has no shortest code: a run of blocks that repeat what
// the coder expects costs next to nothing, and a stream cut short decodes
// its missing end as just such a run. So a component's blocks must be
// covered by the data of its scans at this many blocks a byte, past a
// free share that lets a flat picture of several million pixels through.
constexpr std::int64_t kFreeArithBlocks = std::int64_t(1) << 19;
constexpr std::int64_t kArithBlocksPerByte = 1024;

// The stream read from its start, outside the library.
class ByteReader {
public:
    explicit ByteReader(FILE* f) : file_(f) {}
    int Get() {
        if (at_ == len_) {
            len_ = std::fread(buf_, 1, sizeof buf_, file_);
            at_ = 0;
            if (len_ == 0) return -1;
        }
        return buf_[at_++];
    }
    bool Skip(int n) {
        for (; n > 0; --n)
            if (Get() < 0) return false;
        return true;
    }
    // The code of the next marker, passing over anything else; -1 at the end.
    int NextMarker() {
        for (;;) {
            int c = Get();
            if (c < 0) return -1;
            if (c != 0xFF) continue;
            do c = Get();
            while (c == 0xFF);
            if (c != 0) return c;
        }
    }

private:
    FILE* file_;
    unsigned char buf_[16384];
    size_t len_ = 0, at_ = 0;
};

std::int64_t BlocksOf(const jpeg_component_info& c) { return std::int64_t(c.width_in_blocks) * c.height_in_blocks; }

enum class Survey { kCovers, kShortData, kTooManyScans };

// Whether the stream's picture data can cover the frame; `shortBytes` is
// the data found for what is not covered. Only the bytes inside scans
// count (no marker segment, no restart marker, no stuffed zero), and each
// component on its own: every one must be coded, and a Huffman scan that
// brings in its components' first coefficients takes at least a bit for
// each of their blocks (no Huffman code is shorter), a sequential one two
// (a DC code, then at least an end-of-block code). A stream of more scans
// than a picture may have is refused here too, before the library reads
// the first of them.
Survey SurveyStream(FILE* file, const jpeg_decompress_struct& c, std::int64_t* shortBytes) {
    const long resume = std::ftell(file);
    if (resume < 0 || std::fseek(file, 0, SEEK_SET) != 0) return Survey::kCovers;  // the library's own checks stand
    ByteReader in(file);
    bool coded[MAX_COMPONENTS] = {};
    std::int64_t bytes[MAX_COMPONENTS] = {};
    const int bitsPerBlock = c.progressive_mode ? 1 : 2;
    Survey found = Survey::kCovers;
    int scans = 0;
    int marker = in.NextMarker();
    while (found == Survey::kCovers && marker >= 0 && marker != 0xD9) {
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            marker = in.NextMarker();
            continue;
        }
        const int hi = in.Get(), lo = in.Get();
        if (lo < 0) break;
        const int length = hi << 8 | lo;
        if (marker != 0xDA) {
            if (!in.Skip(length - 2)) break;
            marker = in.NextMarker();
            continue;
        }
        if (++scans > kMaxJpegScans) {
            found = Survey::kTooManyScans;
            break;
        }
        // The scan's components, as indexes of the frame's.
        const int count = in.Get();
        int index[MAX_COMPS_IN_SCAN], n = 0;
        for (int i = 0; i < count; ++i) {
            const int id = in.Get();
            in.Get();
            for (int ci = 0; ci < c.num_components && n < MAX_COMPS_IN_SCAN; ++ci)
                if (c.comp_info[ci].component_id == id) index[n++] = ci;
        }
        const int start = in.Get();
        in.Get();
        const int approx = in.Get();
        if (approx < 0 || !in.Skip(length - 6 - 2 * count)) break;
        // Its data, up to the first marker other than a restart marker.
        std::int64_t data = 0;
        for (marker = -1;;) {
            int b = in.Get();
            if (b < 0) break;
            if (b != 0xFF) {
                ++data;
                continue;
            }
            do b = in.Get();
            while (b == 0xFF);
            if (b < 0) break;
            if (b == 0) {
                ++data;
            } else if (b < 0xD0 || b > 0xD7) {
                marker = b;
                break;
            }
        }
        const bool first = start == 0 && (approx >> 4) == 0;
        std::int64_t blocks = 0;
        for (int i = 0; i < n; ++i) {
            bytes[index[i]] += data;
            if (first) {
                coded[index[i]] = true;
                blocks += BlocksOf(c.comp_info[index[i]]);
            }
        }
        if (!c.arith_code && data < (bitsPerBlock * blocks + 7) / 8) {
            found = Survey::kShortData;
            *shortBytes = data;
        }
    }
    for (int ci = 0; found == Survey::kCovers && ci < c.num_components; ++ci) {
        const std::int64_t allowed = kFreeArithBlocks + kArithBlocksPerByte * bytes[ci];
        if (!coded[ci] || (c.arith_code && BlocksOf(c.comp_info[ci]) > allowed)) {
            found = Survey::kShortData;
            *shortBytes = bytes[ci];
        }
    }
    std::fseek(file, resume, SEEK_SET);
    return found;
}

// The scan in progress, in MCUs (a block each in a scan of one component):
// how many it has and how many the library has decoded.
struct ScanProgress {
    std::int64_t total, done;
};
ScanProgress ProgressOf(const jpeg_decompress_struct& c) {
    std::int64_t rows = c.total_iMCU_rows, done = c.input_iMCU_row;
    if (c.comps_in_scan == 1) {
        // A row of the library's holds as many block rows as the sampling.
        const jpeg_component_info& comp = *c.cur_comp_info[0];
        rows = comp.height_in_blocks;
        done = std::min<std::int64_t>(done * comp.v_samp_factor, rows);
    }
    return {rows * c.MCUs_per_row, done * c.MCUs_per_row};
}

// Reads every scan of an arithmetic-coded stream into the library's
// buffer. A scan whose data runs out (the decoder has met the marker
// after it) goes on as if zeros followed, which the coding allows for the
// blocks that repeat what the coder expects. Only a restart marker brings
// new data before the scan ends: when more than the free share of blocks
// would be made of nothing until then, the picture is refused in the row
// where its data ran out, and nothing more is read.
bool ReadArithmeticScans(Decode* d) {
    j_decompress_ptr c = &d->cinfo;
    std::int64_t rowStart = 0;   // MCUs decoded before the row just read
    std::int64_t outSince = -1;  // MCUs decoded before the row the data ran out in
    JDIMENSION ranOutIn = 0;
    unsigned restarts = d->err.restarts;
    for (;;) {
        const int read = jpeg_consume_input(c);
        if (read == JPEG_REACHED_EOI) return true;
        if (read == JPEG_SUSPENDED) return false;
        if (read == JPEG_REACHED_SOS) {
            rowStart = 0;
            outSince = -1;
            continue;
        }
        if (d->err.restarts != restarts) outSince = -1;
        restarts = d->err.restarts;
        const ScanProgress scan = ProgressOf(*c);
        // A decoder out of data at the end of a row has met a marker.
        if (c->unread_marker != 0 && outSince < 0) {
            outSince = rowStart;
            ranOutIn = c->input_iMCU_row;
        }
        rowStart = scan.done;
        if (outSince < 0) continue;
        std::int64_t until = scan.total;
        if (const std::int64_t r = c->restart_interval) until = std::min(until, (scan.done + r - 1) / r * r);
        const std::int64_t ahead = (until - outSince) * c->blocks_in_MCU;
        if (ahead > kFreeArithBlocks) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "JPEG: scan %d ran out of data in row %u of %u: at least %lld blocks of nothing (stopped at "
                          "row %u)",
                          c->input_scan_number, ranOutIn, c->total_iMCU_rows, (long long)ahead, c->input_iMCU_row);
            WriteDbgLog(text);
            return false;
        }
    }
}

enum class StartResult { kOk, kNotJpeg, kTooLarge };

StartResult StartDecode(Decode* d) {
    if (setjmp(d->err.back)) return StartResult::kNotJpeg;
    d->cinfo.err = &d->err.pub;
    jpeg_create_decompress(&d->cinfo);
    d->created = true;
    jpeg_stdio_src(&d->cinfo, d->file);
    jpeg_read_header(&d->cinfo, TRUE);
    // Grey stays grey, everything else is asked for as red-green-blue; a
    // colour space the library cannot turn into either fails here.
    if (d->cinfo.jpeg_color_space != JCS_GRAYSCALE) d->cinfo.out_color_space = JCS_RGB;
    jpeg_calc_output_dimensions(&d->cinfo);
    if (std::int64_t(d->cinfo.output_width) * d->cinfo.output_height > kMaxJpegPixels ||
        d->cinfo.output_width > unsigned(qrx::kMaxDibSide) || d->cinfo.output_height > unsigned(qrx::kMaxDibSide))
        return StartResult::kTooLarge;
    // Before the library makes its buffers for the whole picture (and the
    // caller its bitmap): work and memory follow the data there is.
    std::int64_t shortBytes = 0;
    const Survey survey = SurveyStream(d->file, d->cinfo, &shortBytes);
    if (survey != Survey::kCovers) {
        char text[128];
        if (survey == Survey::kTooManyScans)
            std::snprintf(text, sizeof text, "JPEG: more than %d scans in a picture of %u x %u pixels", kMaxJpegScans,
                          d->cinfo.image_width, d->cinfo.image_height);
        else
            std::snprintf(text, sizeof text, "JPEG: %lld bytes of picture data cannot hold %u x %u pixels",
                          (long long)shortBytes, d->cinfo.image_width, d->cinfo.image_height);
        WriteDbgLog(text);
        return StartResult::kNotJpeg;
    }
    // Arithmetic-coded data is read whole before the first row: its damage
    // shows only at the end of a scan, which must come before the bitmap.
    d->cinfo.buffered_image = d->cinfo.arith_code;
    jpeg_start_decompress(&d->cinfo);
    if (d->cinfo.buffered_image) {
        if (!ReadArithmeticScans(d)) return StartResult::kNotJpeg;
        jpeg_start_output(&d->cinfo, d->cinfo.input_scan_number);
    }
    if (d->cinfo.output_components != 1 && d->cinfo.output_components != 3) return StartResult::kNotJpeg;
    d->row = (*d->cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d->cinfo), JPOOL_IMAGE,
                                           d->cinfo.output_width * JDIMENSION(d->cinfo.output_components), 1);
    return StartResult::kOk;
}

// Scanline s goes to first + s * step, as blue, green, red.
bool ReadRows(Decode* d, std::uint8_t* first, std::ptrdiff_t step) {
    if (setjmp(d->err.back)) return false;
    const unsigned width = d->cinfo.output_width;
    const bool grey = d->cinfo.output_components == 1;
    while (d->cinfo.output_scanline < d->cinfo.output_height) {
        std::uint8_t* out = first + std::ptrdiff_t(d->cinfo.output_scanline) * step;
        if (jpeg_read_scanlines(&d->cinfo, d->row, 1) != 1) return false;
        const JSAMPLE* in = d->row[0];
        if (grey) {
            for (unsigned x = 0; x < width; ++x) out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = in[x];
        } else {
            for (unsigned x = 0; x < width; ++x) {
                out[3 * x] = in[3 * x + 2];
                out[3 * x + 1] = in[3 * x + 1];
                out[3 * x + 2] = in[3 * x];
            }
        }
    }
    if (d->cinfo.buffered_image) jpeg_finish_output(&d->cinfo);
    jpeg_finish_decompress(&d->cinfo);
    return !d->err.dataLost;
}

void EndDecode(Decode* d) {
    if (d->created) jpeg_destroy_decompress(&d->cinfo);
    d->created = false;
    if (d->file) std::fclose(d->file);
    d->file = nullptr;
}

// Opens and starts a decode; on failure shows the step's message.
bool OpenDecode(qrx::Hwnd owner, const char* path, Decode* d) {
    std::memset(d, 0, sizeof *d);
    InitErrors(&d->err);
    const qrx::ReadRefusalWatch reads;
    d->file = qrx::StreamOpen(path, "rb");
    if (!d->file) {
        // Another's link on the way is said with the link.
        Show(owner, reads.Met() ? reads.TakeText() : Bracketed("ファイルが開けません。", path));
        return false;
    }
    StartResult r = StartDecode(d);
    if (r == StartResult::kOk) return true;
    EndDecode(d);
    if (r == StartResult::kTooLarge)
        Show(owner, qrx::SJ("画像の読み込みにエラーが発生しました。\n作業用のメモリが確保できません。(1)"));
    else
        Show(owner, Bracketed("指定のファイルは JPEG 形式のファイルではありません。", path));
    return false;
}

// ---- compression ---------------------------------------------------------
struct Encode {
    jpeg_compress_struct cinfo;
    ErrorReturn err;
    FILE* file;
    bool created;
};

bool StartEncode(Encode* e, int width, int height, int quality) {
    if (setjmp(e->err.back)) return false;
    e->cinfo.err = &e->err.pub;
    jpeg_create_compress(&e->cinfo);
    e->created = true;
    jpeg_stdio_dest(&e->cinfo, e->file);
    e->cinfo.image_width = JDIMENSION(width);
    e->cinfo.image_height = JDIMENSION(height);
    e->cinfo.input_components = 3;
    e->cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&e->cinfo);
    jpeg_set_quality(&e->cinfo, quality, TRUE);
    jpeg_start_compress(&e->cinfo, TRUE);
    return true;
}

// The intermediate bitmap is bottom row first, rows of `rowBytes`; each
// scanline from the top goes to the library as red, green, blue.
bool WriteRows(Encode* e, const std::uint8_t* bits, int rowBytes, std::uint8_t* line) {
    if (setjmp(e->err.back)) return false;
    const unsigned width = e->cinfo.image_width, height = e->cinfo.image_height;
    JSAMPROW rows[1] = {line};
    for (unsigned y = 0; y < height; ++y) {
        const std::uint8_t* in = bits + std::ptrdiff_t(height - 1 - y) * rowBytes;
        for (unsigned x = 0; x < width; ++x) {
            line[3 * x] = in[3 * x + 2];
            line[3 * x + 1] = in[3 * x + 1];
            line[3 * x + 2] = in[3 * x];
        }
        jpeg_write_scanlines(&e->cinfo, rows, 1);
    }
    jpeg_finish_compress(&e->cinfo);
    return true;
}

// Reads any bitmap into the intermediate 24-bit form; false when the
// bitmap is unusable.
bool ToIntermediate(const qrx::Dib& src, std::vector<std::uint8_t>& out, int& rowBytes) {
    if (!src.IsValid()) return false;
    rowBytes = JpegRowSize(src.width);
    out.assign(size_t(rowBytes) * size_t(src.height), 0);
    std::vector<std::uint32_t> argb(size_t(src.width));
    for (int y = 0; y < src.height; ++y) {
        src.RowToArgb(y, argb.data());
        std::uint8_t* p = out.data() + std::ptrdiff_t(src.height - 1 - y) * rowBytes;
        for (int x = 0; x < src.width; ++x) {
            p[3 * x] = std::uint8_t(argb[size_t(x)] & 0xFF);
            p[3 * x + 1] = std::uint8_t((argb[size_t(x)] >> 8) & 0xFF);
            p[3 * x + 2] = std::uint8_t((argb[size_t(x)] >> 16) & 0xFF);
        }
    }
    return true;
}

// Writes the bytes to the temporary file (created or cut to nothing first).
bool WriteTempFile(qrx::Hwnd owner, const std::string& path, std::string_view bytes) {
    FILE* f = qrx::StreamOpen(path, "wb");
    if (!f) {
        Show(owner, Bracketed("作業用ファイルが開けません。", path));
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) {
        RemoveIfThere(path);
        Show(owner, Bracketed("作業用ファイルに書き込めません。", path));
    }
    return ok;
}

}  // namespace

void SetImageErrorMessages(bool on) { g_messages = on; }
bool ImageErrorMessagesOn() { return g_messages; }

void ShowImageError(qrx::Hwnd owner, const char* text) {
    if (!g_messages) return;
    qrx::ShowMessageBox(owner, text ? text : "", qrx::SJ("画像処理"), qrx::MB_OK);
}

int JpegRowSize(int width) { return width * 3 + (width & 1); }

std::string JpegTempPath() {
    std::string folder = GetSessionTempFolder();
    if (!folder.empty()) return folder + "\\zutemp.jpg";
    // No working folder: a file of this process's own in the temporary
    // folder, made anew for this use under a name nobody can foresee.
    std::string path;
    const int fd = qrx::NewWorkFile(qrx::TempFolder() + "zutemp", ".jpg", path);
    if (fd < 0) return std::string();
    qrx::FileClose(fd);
    return path;
}

int BitmapToJpegFile(qrx::Hwnd owner, const char* path, int quality, const qrx::Dib& bitmap) {
    if (!path) return 0;
    Encode e;
    std::memset(&e, 0, sizeof e);
    InitErrors(&e.err);
    e.file = qrx::StreamOpen(path, "wb");
    if (!e.file) {
        Show(owner, Bracketed("ファイルが開けません。", path));
        return 0;
    }
    auto fail = [&](const char* message) {
        if (e.created) jpeg_destroy_compress(&e.cinfo);
        std::fclose(e.file);
        RemoveIfThere(path);
        Show(owner, qrx::SJ(message));
        return 0;
    };
    std::vector<std::uint8_t> bits, line;
    int rowBytes = 0;
    try {
        if (!ToIntermediate(bitmap, bits, rowBytes)) return fail("作業用のメモリが確保できません。");
        line.assign(size_t(bitmap.width) * 3 + 2, 0);
    } catch (const std::bad_alloc&) {
        return fail("作業用のメモリが確保できません。");
    }
    if (!StartEncode(&e, bitmap.width, bitmap.height, quality) || !WriteRows(&e, bits.data(), rowBytes, line.data()))
        return fail("画像処理にエラーが発生しました。");
    jpeg_destroy_compress(&e.cinfo);
    e.created = false;
    if (std::fflush(e.file) != 0 || std::ferror(e.file)) return fail("画像処理にエラーが発生しました。");
    if (std::fclose(e.file) != 0) {
        RemoveIfThere(path);
        Show(owner, qrx::SJ("画像処理にエラーが発生しました。"));
        return 0;
    }
    return 1;
}

int BitmapToJpegUnlessPalette(qrx::Hwnd owner, const qrx::Dib& bitmap, int quality, const char* path,
                              const ImagePalette* palette) {
    if (palette) {
        std::string text = qrx::SJ("現在の画面の解像度では、圧縮取り込みできません。\n") +
                           qrx::SJ("画面の設定を 16Bitカラー又はフルカラーにするか、\n") +
                           qrx::SJ("圧縮なしで取り込んでください。");
        Show(owner, text);
        return 0;
    }
    return BitmapToJpegFile(owner, path, quality, bitmap);
}

std::optional<std::string> BitmapToJpegBytes(qrx::Hwnd owner, const qrx::Dib& bitmap, int quality,
                                             const ImagePalette* palette) {
    std::string path = JpegTempPath();
    if (!BitmapToJpegUnlessPalette(owner, bitmap, quality, path.c_str(), palette)) return std::nullopt;
    int fd = qrx::FileOpen(path, qrx::kOpenRead);
    if (fd < 0) {
        RemoveIfThere(path);
        Show(owner, Bracketed("ファイルが開けません。", path));
        return std::nullopt;
    }
    std::optional<std::string> out;
    int64_t size = qrx::FileSize(fd);
    try {
        if (size >= 0 && size < (int64_t(1) << 31)) {
            std::string bytes(size_t(size), '\0');
            if (qrx::FileRead(fd, bytes.data(), bytes.size()) == long(bytes.size())) out = std::move(bytes);
        }
    } catch (const std::bad_alloc&) {
    }
    qrx::FileClose(fd);
    RemoveIfThere(path);
    if (!out) Show(owner, Bracketed("ファイルが読み込めません。", path));
    return out;
}

std::unique_ptr<qrx::Dib> JpegFileToDib(qrx::Hwnd owner, const char* path) {
    if (!path) return nullptr;
    Decode d;
    if (!OpenDecode(owner, path, &d)) return nullptr;
    std::unique_ptr<qrx::Dib> dib;
    try {
        dib = std::make_unique<qrx::Dib>(
            qrx::Dib::Create(int(d.cinfo.output_width), int(d.cinfo.output_height), 24, false));
    } catch (const std::bad_alloc&) {
        EndDecode(&d);
        Show(owner, qrx::SJ("画像の読み込みにエラーが発生しました。\n作業用のメモリが確保できません。(2)"));
        return nullptr;
    }
    if (!dib->IsValid()) {
        EndDecode(&d);
        Show(owner, qrx::SJ("画像処理にエラーが発生しました。"));
        return nullptr;
    }
    const std::ptrdiff_t stride = dib->Stride();
    // Top scanline into the bottom-up bitmap's last row.
    std::uint8_t* first = dib->bits.data() + std::ptrdiff_t(dib->height - 1) * stride;
    bool ok = ReadRows(&d, first, -stride);
    EndDecode(&d);
    if (!ok) {
        Show(owner, Bracketed("指定のファイルは JPEG 形式のファイルではありません。", path));
        return nullptr;
    }
    return dib;
}

std::unique_ptr<JpegBitmap> JpegFileToBitmap(qrx::Hwnd owner, const char* path) {
    if (!path) return nullptr;
    Decode d;
    if (!OpenDecode(owner, path, &d)) return nullptr;
    auto bm = std::make_unique<JpegBitmap>();
    bm->width = int(d.cinfo.output_width);
    bm->height = int(d.cinfo.output_height);
    bm->rowBytes = JpegRowSize(bm->width);
    try {
        bm->bits.assign(size_t(bm->rowBytes) * size_t(bm->height), 0);
    } catch (const std::bad_alloc&) {
        EndDecode(&d);
        Show(owner, qrx::SJ("画像の読み込みにエラーが発生しました。\n作業用のメモリが確保できません。(1)"));
        return nullptr;
    }
    char sizes[128];
    std::snprintf(sizes, sizeof sizes, "imgw:%d, imgh:%d\n outw:%d, outh:%d", int(d.cinfo.image_width),
                  int(d.cinfo.image_height), bm->width, bm->height);
    qrx::ShowMessageBox(0, sizes, "", qrx::MB_OK);
    bool ok = ReadRows(&d, bm->bits.data(), bm->rowBytes);
    EndDecode(&d);
    if (!ok) {
        Show(owner, Bracketed("指定のファイルは JPEG 形式のファイルではありません。", path));
        return nullptr;
    }
    return bm;
}

std::unique_ptr<qrx::Dib> JpegBytesToDib(qrx::Hwnd owner, std::string_view bytes) {
    std::string path = JpegTempPath();
    if (!WriteTempFile(owner, path, bytes)) return nullptr;
    std::unique_ptr<qrx::Dib> dib = JpegFileToDib(owner, path.c_str());
    RemoveIfThere(path);
    return dib;
}

std::unique_ptr<JpegBitmap> JpegBytesToBitmap(qrx::Hwnd owner, std::string_view bytes) {
    std::string path = JpegTempPath();
    if (!WriteTempFile(owner, path, bytes)) return nullptr;
    std::unique_ptr<JpegBitmap> bm = JpegFileToBitmap(owner, path.c_str());
    RemoveIfThere(path);
    return bm;
}
