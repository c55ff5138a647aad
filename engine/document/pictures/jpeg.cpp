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

struct DecodeWatch;

// The library's standard error manager with a way back to the conversion
// in progress. `pub` comes first: the library hands back a pointer to it.
struct ErrorReturn {
    jpeg_error_mgr pub;
    std::jmp_buf back;
    // A warning that means picture data is missing or damaged (a truncated
    // file, a bad code, bytes left over inside a scan): the picture would be
    // partly wrong or grey.
    bool dataLost;
    // The picture asks for more work or memory than it may cost.
    bool tooCostly;
    // The library could not have the memory it asked for.
    bool outOfMemory;
    // A decode's account; none while compressing.
    DecodeWatch* watch;
};

// A marker that stray bytes between two segments come before, as the
// survey found it: from the first 0xFF before its code to the code.
struct StrayMarker {
    std::int64_t from, to;
    int code;
};
// Cameras leave a few such places; a stream with more has its later ones
// taken as damage.
constexpr int kMaxStrayMarkers = 64;

// What a decode keeps account of while the library reads the stream.
struct DecodeWatch {
    FILE* file;
    // Blocks the scans may visit; -1 until the survey has said.
    std::int64_t allowedBlocks;
    // Blocks of the scans let through, and of those begun but not yet weighed.
    std::int64_t admittedBlocks, pendingBlocks;
    // The library has read a scan's header: what it passes over from here
    // on may lie inside a scan.
    bool scanBegun;
    int strays;
    StrayMarker stray[kMaxStrayMarkers];
    // The coefficient buffers the library asked for, one a component in
    // order, with their blocks across and down; the library's own request.
    int kept;
    jvirt_barray_ptr keptArray[MAX_COMPONENTS];
    JDIMENSION keptAcross[MAX_COMPONENTS], keptDown[MAX_COMPONENTS];
    jvirt_barray_ptr (*request)(j_common_ptr, int, boolean, JDIMENSION, JDIMENSION, JDIMENSION);
    // Arithmetic decoding done, in decisions, and what the data allows.
    std::int64_t decisions, allowedDecisions;
};

std::int64_t g_blocksDecoded = 0;

ErrorReturn* ReturnOf(j_common_ptr c) { return reinterpret_cast<ErrorReturn*>(c->err); }

void LogLibraryMessage(j_common_ptr c) {
    char text[JMSG_LENGTH_MAX];
    (*c->err->format_message)(c, text);
    WriteDbgLog((std::string("JPEG: ") + text).c_str());
}

[[noreturn]] void ReturnToCaller(j_common_ptr c) {
    (*c->err->output_message)(c);
    // Only a picture kept whole asks for more than the memory allowed it
    // (the library then wants to keep the rest on disk, which it cannot).
    if (c->err->msg_code == JERR_NO_BACKING_STORE) ReturnOf(c)->tooCostly = true;
    if (c->err->msg_code == JERR_OUT_OF_MEMORY) ReturnOf(c)->outOfMemory = true;
    std::longjmp(ReturnOf(c)->back, 1);
}

[[noreturn]] void RefuseAsTooCostly(j_common_ptr c, const char* why) {
    WriteDbgLog(why);
    ReturnOf(c)->tooCostly = true;
    std::longjmp(ReturnOf(c)->back, 1);
}

std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }

// The frame's largest sampling factors; false for a sampling the library
// refuses before it reads any picture data.
bool MaxSampling(const jpeg_decompress_struct& c, int* h, int* v) {
    *h = *v = 1;
    if (!c.comp_info || c.num_components < 1) return false;
    for (int ci = 0; ci < c.num_components; ++ci) {
        const jpeg_component_info& comp = c.comp_info[ci];
        if (comp.h_samp_factor < 1 || comp.h_samp_factor > MAX_SAMP_FACTOR || comp.v_samp_factor < 1 ||
            comp.v_samp_factor > MAX_SAMP_FACTOR)
            return false;
        *h = std::max(*h, comp.h_samp_factor);
        *v = std::max(*v, comp.v_samp_factor);
    }
    return true;
}

// A component's blocks across and down, as the library lays them out.
std::int64_t BlocksAcross(const jpeg_decompress_struct& c, const jpeg_component_info& comp, int maxH) {
    return CeilDiv(std::int64_t(c.image_width) * comp.h_samp_factor, std::int64_t(maxH) * DCTSIZE);
}
std::int64_t BlocksDown(const jpeg_decompress_struct& c, const jpeg_component_info& comp, int maxV) {
    return CeilDiv(std::int64_t(c.image_height) * comp.v_samp_factor, std::int64_t(maxV) * DCTSIZE);
}

// The blocks a scan of these components visits, whatever its band or bit:
// a component's own blocks when it is alone, else every MCU of the frame
// with the blocks of each component in it, padding included.
std::int64_t ScanBlocks(const jpeg_decompress_struct& c, const jpeg_component_info* const* comps, int n) {
    int maxH, maxV;
    if (n < 1 || !MaxSampling(c, &maxH, &maxV)) return 0;
    if (n == 1) return BlocksAcross(c, *comps[0], maxH) * BlocksDown(c, *comps[0], maxV);
    std::int64_t perMcu = 0;
    for (int i = 0; i < n; ++i) perMcu += comps[i]->h_samp_factor * comps[i]->v_samp_factor;
    return CeilDiv(c.image_width, std::int64_t(maxH) * DCTSIZE) *
           CeilDiv(c.image_height, std::int64_t(maxV) * DCTSIZE) * perMcu;
}

// The blocks the library keeps for a picture of more than one scan: every
// component whole, rounded up to its sampling.
std::int64_t KeptBlocks(const jpeg_decompress_struct& c) {
    int maxH, maxV;
    if (!MaxSampling(c, &maxH, &maxV)) return 0;
    std::int64_t blocks = 0;
    for (int ci = 0; ci < c.num_components; ++ci) {
        const jpeg_component_info& comp = c.comp_info[ci];
        blocks += CeilDiv(BlocksAcross(c, comp, maxH), comp.h_samp_factor) * comp.h_samp_factor *
                  CeilDiv(BlocksDown(c, comp, maxV), comp.v_samp_factor) * comp.v_samp_factor;
    }
    return blocks;
}

// A free share and so much more for each byte of picture data, never more
// than the most.
std::int64_t Allowance(std::int64_t free, std::int64_t perByte, std::int64_t most, std::int64_t dataBytes) {
    return std::min(most, free + perByte * std::min(dataBytes, most));
}

// The scans begun so far weighed against what the picture may cost, once
// the survey has said what that is; those within it are let through.
void WeighScans(j_decompress_ptr c) {
    DecodeWatch& w = *ReturnOf(reinterpret_cast<j_common_ptr>(c))->watch;
    if (w.allowedBlocks < 0) return;
    if (w.admittedBlocks + w.pendingBlocks > w.allowedBlocks) {
        char text[200];
        std::snprintf(
            text, sizeof text,
            "JPEG: scan %d of a picture of %u x %u pixels brings its scans to %lld blocks, more than the %lld "
            "allowed",
            c->input_scan_number + 1, c->image_width, c->image_height, (long long)(w.admittedBlocks + w.pendingBlocks),
            (long long)w.allowedBlocks);
        RefuseAsTooCostly(reinterpret_cast<j_common_ptr>(c), text);
    }
    w.admittedBlocks += w.pendingBlocks;
    g_blocksDecoded += w.pendingBlocks;
    w.pendingBlocks = 0;
}

// A scan's header, as the library has just read it: its blocks are
// counted before any of its data is decoded.
void NoteScan(j_decompress_ptr c) {
    DecodeWatch& w = *ReturnOf(reinterpret_cast<j_common_ptr>(c))->watch;
    w.scanBegun = true;
    w.pendingBlocks += ScanBlocks(*c, c->cur_comp_info, c->comps_in_scan);
    WeighScans(c);
}

// Whether the bytes the library has just passed over before a marker lay
// between two segments, where some cameras leave them, rather than inside
// a scan, where they are data the decode did not use.
bool StrayBetweenSegments(j_decompress_ptr c, const DecodeWatch& w) {
    if (!w.scanBegun) return true;  // the segments before the first scan
    const long end = std::ftell(w.file);
    if (end < 0) return false;
    // The library's place in the stream: past the bytes it passed over, at
    // the latest at the marker's code.
    const std::int64_t at = std::int64_t(end) - std::int64_t(c->src->bytes_in_buffer);
    const int code = c->err->msg_parm.i[1];
    for (int i = 0; i < w.strays; ++i)
        if (w.stray[i].code == code && at >= w.stray[i].from && at <= w.stray[i].to + 1) return true;
    return false;
}

void NoteWarning(j_common_ptr c, int level) {
    ErrorReturn* e = ReturnOf(c);
    const int code = c->err->msg_code;
    const bool decoding = c->is_decompressor && e->watch;
    if (code == JTRC_SOS_PARAMS && decoding) NoteScan(reinterpret_cast<j_decompress_ptr>(c));
    if (level >= 0) return;  // trace messages
    // Arithmetic-coded data gives no other sign of damage than a bad code
    // or bytes a scan did not use; a Huffman scan may also end before its
    // blocks do.
    const bool leftInScan = code == JWRN_EXTRANEOUS_DATA && decoding &&
                            !StrayBetweenSegments(reinterpret_cast<j_decompress_ptr>(c), *e->watch);
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_MUST_RESYNC || code == JWRN_HUFF_BAD_CODE ||
        code == JWRN_ARITH_BAD_CODE || leftInScan || code == JWRN_BOGUS_PROGRESSION) {
        // Such a picture is refused whatever follows: the decode ends here,
        // not after every row the frame declares was made of nothing.
        e->dataLost = true;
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
    e->tooCostly = false;
    e->outOfMemory = false;
    e->watch = nullptr;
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
    DecodeWatch watch;
    FILE* file;
    bool created;
};

// What a decode may cost. A block is 8 x 8 samples of one component; a
// pass over a full-resolution component of the largest frame, padding of
// any frame shape included, visits no more than kPassBlocks of them.
constexpr std::int64_t kPassBlocks = kMaxJpegPixels / 64 + kMaxJpegPixels / 64 / 32;
// Work: the blocks the scans visit, summed over the scans. A visit costs
// the same whether the block's data takes bits or, in arithmetic coding or
// a run of empty blocks, next to none, so the data cannot say how many
// visits it asks for: a free share covers any sequential picture of the
// largest frame (three full-resolution components at most), and each byte
// inside the scans buys more, up to what the costliest ordinary picture of
// the largest frame takes: three full-resolution components through the
// library's own progression, fourteen passes.
constexpr std::int64_t kFreeScanBlocks = 3 * kPassBlocks;
constexpr std::int64_t kScanBlocksPerByte = 64;
constexpr std::int64_t kMostScanBlocks = 14 * kPassBlocks;
// Memory: the bitmap, and for a picture the library keeps whole (of more
// than one scan, or arithmetic-coded) every coefficient until the last scan
// (128 bytes a block). Free: what the flat picture of the largest frame in
// the library's own sampling takes; a kilobyte more for each byte of data,
// up to the largest frame with three full-resolution components kept.
constexpr std::int64_t kFreeBytes = kMaxJpegPixels * 3 + 3 * kPassBlocks / 2 * std::int64_t(sizeof(JBLOCK));
constexpr std::int64_t kBytesPerByte = 1024;
constexpr std::int64_t kMostBytes = kMaxJpegPixels * 3 + 3 * kPassBlocks * std::int64_t(sizeof(JBLOCK));
// Arithmetic decoding: a block's band costs a decision for each place up
// to its last nonzero coefficient and two for each bit of each nonzero
// one's magnitude, besides its visit. Data that ran out decodes as the
// likeliest of everything, which after busy data is busy blocks for no
// bytes at all, up to some twenty times slower than a photograph's; real
// data pays a fraction of a bit for every decision but the most
// predictable ones (photographs of every kind tried take 10 to 15 a byte).
// A free share, and so many decisions for each byte inside the scans.
constexpr std::int64_t kFreeDecisions = std::int64_t(1) << 21;
constexpr std::int64_t kDecisionsPerByte = 256;
// What the library allocates besides the coefficients (rows, tables).
constexpr std::int64_t kLibraryRowBytes = std::int64_t(64) << 20;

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
        ++pos_;
        return buf_[at_++];
    }
    bool Skip(int n) {
        for (; n > 0; --n)
            if (Get() < 0) return false;
        return true;
    }
    // Where the next byte lies in the stream.
    std::int64_t Pos() const { return pos_; }
    // The code of the next marker, passing over anything else; -1 at the
    // end. `from` is where the marker's 0xFF bytes begin, `stray` how many
    // other bytes came before them.
    int NextMarker(std::int64_t* from, std::int64_t* stray) {
        *stray = 0;
        for (;;) {
            int c = Get();
            if (c < 0) return -1;
            if (c != 0xFF) {
                ++*stray;
                continue;
            }
            *from = pos_ - 1;
            do c = Get();
            while (c == 0xFF);
            if (c < 0) return -1;
            if (c != 0) return c;
            *stray += 2;
        }
    }

private:
    FILE* file_;
    unsigned char buf_[16384];
    size_t len_ = 0, at_ = 0;
    std::int64_t pos_ = 0;
};

std::int64_t BlocksOf(const jpeg_component_info& c) { return std::int64_t(c.width_in_blocks) * c.height_in_blocks; }

// What the stream holds, read before the library decodes any of it.
struct Survey {
    enum class Verdict { kReadable, kShortData, kTooManyScans };
    Verdict verdict;
    // The data found for what is not covered (kShortData).
    std::int64_t shortBytes;
    // Bytes inside the scans, each counted once, and the blocks the scans
    // visit, summed over the scans.
    std::int64_t dataBytes, scanBlocks;
};

// Reads the stream's segments and scans. Its picture data must cover the
// frame: every component coded, and a Huffman scan that brings in its
// components' first coefficients takes at least a bit for each of their
// blocks (no Huffman code is shorter), a sequential one two (a DC code,
// then at least an end-of-block code); arithmetic coding has no such
// floor. Only the bytes inside scans count as data (no marker segment, no
// restart marker, no stuffed zero). A stream of more scans than a picture
// may have is refused here too, before the library reads the first of
// them. Markers that stray bytes between segments come before go into
// the watch, the places where the library may pass over bytes.
Survey SurveyStream(FILE* file, const jpeg_decompress_struct& c, DecodeWatch* watch) {
    Survey s{Survey::Verdict::kReadable, 0, 0, 0};
    const long resume = std::ftell(file);
    if (resume < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
        // The library's own checks stand, and its count of the scans.
        s.scanBlocks = 0;
        return s;
    }
    ByteReader in(file);
    bool coded[MAX_COMPONENTS] = {};
    std::int64_t bytes[MAX_COMPONENTS] = {};
    const int bitsPerBlock = c.progressive_mode ? 1 : 2;
    int scans = 0;
    std::int64_t from = 0, stray = 0;
    auto next = [&] {
        const int marker = in.NextMarker(&from, &stray);
        if (marker >= 0 && stray > 0 && watch->strays < kMaxStrayMarkers)
            watch->stray[watch->strays++] = {from, in.Pos() - 1, marker};
        return marker;
    };
    int marker = next();
    while (s.verdict == Survey::Verdict::kReadable && marker >= 0 && marker != 0xD9) {
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            marker = next();
            continue;
        }
        const int hi = in.Get(), lo = in.Get();
        if (lo < 0) break;
        const int length = hi << 8 | lo;
        if (marker != 0xDA) {
            if (!in.Skip(length - 2)) break;
            marker = next();
            continue;
        }
        if (++scans > kMaxJpegScans) {
            s.verdict = Survey::Verdict::kTooManyScans;
            break;
        }
        // The scan's components, as the frame's: each name the first
        // component of that name not already in the scan.
        const int count = in.Get();
        const jpeg_component_info* comps[MAX_COMPS_IN_SCAN];
        int index[MAX_COMPS_IN_SCAN], n = 0;
        for (int i = 0; i < count; ++i) {
            const int id = in.Get();
            in.Get();
            for (int ci = 0; ci < c.num_components && n < MAX_COMPS_IN_SCAN; ++ci) {
                if (c.comp_info[ci].component_id != id || std::find(index, index + n, ci) != index + n) continue;
                comps[n] = &c.comp_info[ci];
                index[n++] = ci;
                break;
            }
        }
        const int start = in.Get();
        in.Get();
        const int approx = in.Get();
        if (approx < 0 || !in.Skip(length - 6 - 2 * count)) break;
        s.scanBlocks += ScanBlocks(c, comps, n);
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
        s.dataBytes += data;
        const bool first = start == 0 && (approx >> 4) == 0;
        std::int64_t blocks = 0;
        for (int i = 0; i < n; ++i) {
            bytes[index[i]] += data;
            if (first) {
                coded[index[i]] = true;
                blocks += BlocksOf(*comps[i]);
            }
        }
        if (!c.arith_code && data < (bitsPerBlock * blocks + 7) / 8) {
            s.verdict = Survey::Verdict::kShortData;
            s.shortBytes = data;
        }
    }
    for (int ci = 0; s.verdict == Survey::Verdict::kReadable && ci < c.num_components; ++ci) {
        if (!coded[ci]) {
            s.verdict = Survey::Verdict::kShortData;
            s.shortBytes = bytes[ci];
        }
    }
    std::fseek(file, resume, SEEK_SET);
    return s;
}

// Whether the picture is within what it may cost, said in the debug log
// when it is not; the allowance goes into the watch and the library's
// memory limit.
bool WithinCost(Decode* d, const Survey& s) {
    const jpeg_decompress_struct& c = d->cinfo;
    char text[200];
    if (s.verdict == Survey::Verdict::kTooManyScans) {
        std::snprintf(text, sizeof text, "JPEG: more than %d scans in a picture of %u x %u pixels", kMaxJpegScans,
                      c.image_width, c.image_height);
        WriteDbgLog(text);
        return false;
    }
    const std::int64_t blocks = JpegBlockAllowance(s.dataBytes);
    if (s.scanBlocks > blocks) {
        std::snprintf(text, sizeof text,
                      "JPEG: the scans of a picture of %u x %u pixels visit %lld blocks, more than the %lld its %lld "
                      "bytes of data allow",
                      c.image_width, c.image_height, (long long)s.scanBlocks, (long long)blocks,
                      (long long)s.dataBytes);
        WriteDbgLog(text);
        return false;
    }
    // The library keeps every coefficient when the first scan does not
    // finish the picture, and here for arithmetic coding.
    const bool kept = c.progressive_mode || c.comps_in_scan < c.num_components || c.arith_code;
    const std::int64_t bitmap = std::int64_t(c.output_width) * c.output_height * 3;
    const std::int64_t keptBytes = kept ? KeptBlocks(c) * std::int64_t(sizeof(JBLOCK)) : 0;
    const std::int64_t memory = Allowance(kFreeBytes, kBytesPerByte, kMostBytes, s.dataBytes);
    if (bitmap + keptBytes > memory) {
        std::snprintf(text, sizeof text,
                      "JPEG: a picture of %u x %u pixels would keep %lld bytes, more than the %lld its %lld bytes of "
                      "data allow",
                      c.image_width, c.image_height, (long long)(bitmap + keptBytes), (long long)memory,
                      (long long)s.dataBytes);
        WriteDbgLog(text);
        return false;
    }
    d->watch.allowedBlocks = blocks;
    d->watch.allowedDecisions = kFreeDecisions + kDecisionsPerByte * std::min(s.dataBytes, kMostScanBlocks);
    d->cinfo.mem->max_memory_to_use = long(std::max<std::int64_t>(memory - bitmap, 0) + kLibraryRowBytes);
    return true;
}

// The library's request for a coefficient buffer, noted.
jvirt_barray_ptr RequestKept(j_common_ptr c, int pool, boolean preZero, JDIMENSION across, JDIMENSION down,
                             JDIMENSION maxAccess) {
    DecodeWatch& w = *ReturnOf(c)->watch;
    jvirt_barray_ptr array = (*w.request)(c, pool, preZero, across, down, maxAccess);
    if (w.kept < MAX_COMPONENTS) {
        w.keptArray[w.kept] = array;
        w.keptAcross[w.kept] = across;
        w.keptDown[w.kept] = down;
        ++w.kept;
    }
    return array;
}

// The natural place of each coefficient in coding order.
constexpr int kZigzag[DCTSIZE2] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                   12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                   35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                   58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Every coefficient of the largest picture is looked at here: the fuzzer's
// tracing of each comparison would make this the slowest part of an input.
#if defined(__clang__)
#define QRX_UNTRACED __attribute__((no_sanitize("coverage")))
#else
#define QRX_UNTRACED
#endif

// The decisions a block's band ss..se (ss at least 1) took to decode, its
// coefficients known down to bit al; a refinement (ah) decodes a bit of
// each nonzero coefficient, not its whole magnitude.
QRX_UNTRACED std::int64_t BandDecisions(const JCOEF* block, int ss, int se, int ah, int al) {
    // Most blocks of most pictures have no AC coefficient at all: a look
    // at the block eight bytes at a time, its DC left out.
    std::uint64_t any = 0;
    for (size_t at = 0; at < sizeof(JCOEF) * DCTSIZE2; at += sizeof any) {
        unsigned char part[sizeof any];
        std::memcpy(part, reinterpret_cast<const unsigned char*>(block) + at, sizeof part);
        if (at == 0) std::memset(part, 0, sizeof(JCOEF));
        std::uint64_t word;
        std::memcpy(&word, part, sizeof word);
        any |= word;
    }
    if (any == 0) return 0;
    int last = ss - 1;
    std::int64_t magnitude = 0;
    for (int k = ss; k <= se; ++k) {
        const int v = block[kZigzag[k]];
        if (v == 0) continue;
        last = k;
        if (ah != 0) {
            magnitude += 2;
            continue;
        }
        for (unsigned m = unsigned(v < 0 ? -v : v) >> al; m != 0; m >>= 1) magnitude += 2;
    }
    return (last - ss + 1) + magnitude;
}

// The row of the scan in progress the library has just decoded, weighed:
// false, said in the debug log, when arithmetic decoding has taken more
// decisions than the data allows.
bool WeighDecodedRow(Decode* d) {
    j_decompress_ptr c = &d->cinfo;
    DecodeWatch& w = d->watch;
    // A sequential scan decodes every coefficient, whatever its header says.
    const int ss = c->progressive_mode ? std::max(c->Ss, 1) : 1;
    const int se = c->progressive_mode ? c->Se : DCTSIZE2 - 1;
    if (se < ss || c->input_iMCU_row == 0) return true;  // DC alone: a few decisions a block
    for (int i = 0; i < c->comps_in_scan; ++i) {
        const jpeg_component_info& comp = *c->cur_comp_info[i];
        const int ci = comp.component_index;
        const JDIMENSION first = (c->input_iMCU_row - 1) * JDIMENSION(comp.v_samp_factor);
        if (ci >= w.kept || first >= w.keptDown[ci]) continue;
        const JDIMENSION rows = std::min(JDIMENSION(comp.v_samp_factor), w.keptDown[ci] - first);
        JBLOCKARRAY blocks =
            (*c->mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(c), w.keptArray[ci], first, rows, FALSE);
        for (JDIMENSION r = 0; r < rows; ++r)
            for (JDIMENSION b = 0; b < w.keptAcross[ci]; ++b)
                w.decisions += BandDecisions(blocks[r][b], ss, se, c->progressive_mode ? c->Ah : 0,
                                             c->progressive_mode ? c->Al : 0);
    }
    if (w.decisions <= w.allowedDecisions) return true;
    char text[200];
    std::snprintf(text, sizeof text,
                  "JPEG: scan %d of a picture of %u x %u pixels has taken %lld decisions by row %u of %u, more "
                  "than the %lld its data allows",
                  c->input_scan_number, c->image_width, c->image_height, (long long)w.decisions, c->input_iMCU_row,
                  c->total_iMCU_rows, (long long)w.allowedDecisions);
    WriteDbgLog(text);
    d->err.tooCostly = true;
    return false;
}

// Reads every scan of an arithmetic-coded stream into the library's
// buffer, each decoded row weighed before the next is read.
bool ReadArithmeticScans(Decode* d) {
    if (d->watch.kept != d->cinfo.num_components) {
        WriteDbgLog("JPEG: the library kept no coefficients to weigh");
        return false;
    }
    for (;;) {
        const int read = jpeg_consume_input(&d->cinfo);
        if (read == JPEG_REACHED_EOI) return true;
        if (read == JPEG_SUSPENDED) return false;
        if ((read == JPEG_ROW_COMPLETED || read == JPEG_SCAN_COMPLETED) && !WeighDecodedRow(d)) return false;
    }
}

enum class StartResult { kOk, kNotJpeg, kTooLarge, kTooCostly };

StartResult FailureOf(const ErrorReturn& e) {
    if (e.tooCostly) return StartResult::kTooCostly;
    if (e.outOfMemory) return StartResult::kTooLarge;
    return StartResult::kNotJpeg;
}

StartResult StartDecode(Decode* d) {
    if (setjmp(d->err.back)) return FailureOf(d->err);
    d->cinfo.err = &d->err.pub;
    d->watch.file = d->file;
    d->watch.allowedBlocks = -1;
    d->err.watch = &d->watch;
    jpeg_create_decompress(&d->cinfo);
    d->created = true;
    jpeg_stdio_src(&d->cinfo, d->file);
    jpeg_read_header(&d->cinfo, TRUE);
    // Every picture comes out as blue-green-red (grey repeated), straight
    // into the bitmap's rows; a colour space the library cannot turn into
    // it fails when the decode starts, before any data is read.
    d->cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_calc_output_dimensions(&d->cinfo);
    if (std::int64_t(d->cinfo.output_width) * d->cinfo.output_height > kMaxJpegPixels ||
        d->cinfo.output_width > unsigned(qrx::kMaxDibSide) || d->cinfo.output_height > unsigned(qrx::kMaxDibSide))
        return StartResult::kTooLarge;
    // Before the library decodes anything or makes its buffers for the
    // whole picture (and the caller its bitmap): what the scans ask for is
    // known from their headers.
    const Survey survey = SurveyStream(d->file, d->cinfo, &d->watch);
    if (survey.verdict == Survey::Verdict::kShortData) {
        char text[128];
        std::snprintf(text, sizeof text, "JPEG: %lld bytes of picture data cannot hold %u x %u pixels",
                      (long long)survey.shortBytes, d->cinfo.image_width, d->cinfo.image_height);
        WriteDbgLog(text);
        return StartResult::kNotJpeg;
    }
    if (!WithinCost(d, survey)) return StartResult::kTooCostly;
    // The first scan, read with the header, is weighed as the library saw
    // it; every later one as the library comes to it.
    WeighScans(&d->cinfo);
    // Arithmetic-coded data is read whole before the first row, each row
    // weighed as it is decoded: what it costs shows only in the
    // coefficients it decodes to.
    d->cinfo.buffered_image = d->cinfo.arith_code;
    if (d->cinfo.buffered_image) {
        d->watch.request = d->cinfo.mem->request_virt_barray;
        d->cinfo.mem->request_virt_barray = RequestKept;
    }
    jpeg_start_decompress(&d->cinfo);
    if (d->cinfo.buffered_image) {
        if (!ReadArithmeticScans(d)) return FailureOf(d->err);
        jpeg_start_output(&d->cinfo, d->cinfo.input_scan_number);
    }
    if (d->cinfo.output_components != 3) return StartResult::kNotJpeg;
    return StartResult::kOk;
}

// Scanline s goes to first + s * step, as blue, green, red.
bool ReadRows(Decode* d, std::uint8_t* first, std::ptrdiff_t step) {
    if (setjmp(d->err.back)) return false;
    while (d->cinfo.output_scanline < d->cinfo.output_height) {
        JSAMPROW row = first + std::ptrdiff_t(d->cinfo.output_scanline) * step;
        if (jpeg_read_scanlines(&d->cinfo, &row, 1) != 1) return false;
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

// The message of a decode that failed.
void ShowFailure(qrx::Hwnd owner, StartResult r, const char* path) {
    if (r == StartResult::kTooLarge)
        Show(owner, qrx::SJ("画像の読み込みにエラーが発生しました。\n作業用のメモリが確保できません。(1)"));
    else if (r == StartResult::kTooCostly)
        Show(owner, Bracketed("指定のファイルは画像の処理量が大きすぎるため表示できません。", path));
    else
        Show(owner, Bracketed("指定のファイルは JPEG 形式のファイルではありません。", path));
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
    ShowFailure(owner, r, path);
    return false;
}

// Reads the rows and ends the decode; on failure shows why.
bool FinishDecode(qrx::Hwnd owner, const char* path, Decode* d, std::uint8_t* first, std::ptrdiff_t step) {
    const bool ok = ReadRows(d, first, step);
    const StartResult r = FailureOf(d->err);
    EndDecode(d);
    if (!ok) ShowFailure(owner, r, path);
    return ok;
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

std::int64_t JpegBlocksDecoded() { return g_blocksDecoded; }

std::int64_t JpegBlockAllowance(std::int64_t dataBytes) {
    return Allowance(kFreeScanBlocks, kScanBlocksPerByte, kMostScanBlocks, dataBytes);
}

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
    if (!FinishDecode(owner, path, &d, first, -stride)) return nullptr;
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
    if (!FinishDecode(owner, path, &d, bm->bits.data(), bm->rowBytes)) return nullptr;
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
