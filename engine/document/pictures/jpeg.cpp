#include "engine/document/pictures/jpeg.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdarg>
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
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "platform/work_files.h"
#include "platform/write_operation.h"

namespace {

bool g_messages = true;
std::int64_t g_blocksDecoded = 0;

struct DecodeWatch;

// What the work bound refused a picture for.
enum class Costly { kNo, kScans, kMemory, kDecoding };

// The library's standard error manager with a way back to the conversion
// in progress. `pub` comes first: the library hands back a pointer to it.
struct ErrorReturn {
    jpeg_error_mgr pub;
    std::jmp_buf back;
    // The library's error exit: its message code (-1 until then), its
    // parameters and text, and how many bytes of the stream it had read.
    int errorCode;
    decltype(jpeg_error_mgr::msg_parm) errorParm;
    char errorText[JMSG_LENGTH_MAX];
    std::int64_t errorAt;
    Costly costly;
    // The library could not have the memory it asked for.
    bool outOfMemory;
    // The stream could not be read again from its start.
    bool unreadable;
    // The decode ahead of a sequential arithmetic-coded picture: its scan
    // and its warnings are the decode proper's to count and say.
    bool ahead;
    // The kinds of warning said in the debug log so far.
    int warningKinds;
    int warningCode[16];
    // A decode's account; none while compressing.
    DecodeWatch* watch;
};

// The library's inverse-DCT stage as its release 6 interface lays it out
// (a private header of the library's): a start hook, then the method of
// each component, which gets each block's coefficients in turn.
using InverseDctMethod = void (*)(j_decompress_ptr, jpeg_component_info*, JCOEFPTR, JSAMPARRAY, JDIMENSION);
struct InverseDctStage {
    void (*startPass)(j_decompress_ptr);
    InverseDctMethod method[MAX_COMPONENTS];
};

// What a decode keeps account of while the library reads the stream.
struct DecodeWatch {
    FILE* file;
    // Blocks the scans may visit; -1 until the survey has said.
    std::int64_t allowedBlocks;
    // Blocks of the scans let through, and of those begun but not yet weighed.
    std::int64_t admittedBlocks, pendingBlocks;
    // The coefficient buffers the library asked for, one a component in
    // order, with their blocks across and down; the library's own request.
    int kept;
    jvirt_barray_ptr keptArray[MAX_COMPONENTS];
    JDIMENSION keptAcross[MAX_COMPONENTS], keptDown[MAX_COMPONENTS];
    jvirt_barray_ptr (*request)(j_common_ptr, int, boolean, JDIMENSION, JDIMENSION, JDIMENSION);
    // Arithmetic decoding done, in decisions, and what the data allows.
    std::int64_t decisions, allowedDecisions;
    // The library's own inverse DCT of each component while a sequential
    // arithmetic-coded picture is weighed ahead.
    InverseDctMethod idct[MAX_COMPONENTS];
};

ErrorReturn* ReturnOf(j_common_ptr c) { return reinterpret_cast<ErrorReturn*>(c->err); }

void LogLibraryMessage(j_common_ptr c) {
    char text[JMSG_LENGTH_MAX];
    (*c->err->format_message)(c, text);
    WriteDbgLog((std::string("JPEG: ") + text).c_str());
}

// How many bytes of the stream the library has taken in; -1 unknown.
std::int64_t BytesRead(j_common_ptr c) {
    const ErrorReturn* e = ReturnOf(c);
    if (!c->is_decompressor || !e->watch || !e->watch->file) return -1;
    const jpeg_source_mgr* src = reinterpret_cast<j_decompress_ptr>(c)->src;
    const long end = std::ftell(e->watch->file);
    if (end < 0 || !src) return -1;
    return std::int64_t(end) - std::int64_t(src->bytes_in_buffer);
}

[[noreturn]] void ReturnToCaller(j_common_ptr c) {
    ErrorReturn* e = ReturnOf(c);
    e->errorCode = c->err->msg_code;
    std::memcpy(&e->errorParm, &c->err->msg_parm, sizeof e->errorParm);
    (*c->err->format_message)(c, e->errorText);
    e->errorAt = BytesRead(c);
    if (!e->ahead) WriteDbgLog((std::string("JPEG: ") + e->errorText).c_str());
    // Only a picture kept whole asks for more than the memory allowed it
    // (the library then wants to keep the rest on disk, which it cannot).
    if (c->err->msg_code == JERR_NO_BACKING_STORE) e->costly = Costly::kMemory;
    if (c->err->msg_code == JERR_OUT_OF_MEMORY) e->outOfMemory = true;
    std::longjmp(e->back, 1);
}

[[noreturn]] void RefuseAsTooCostly(j_common_ptr c, Costly why, const char* text) {
    WriteDbgLog(text);
    ReturnOf(c)->costly = why;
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
        RefuseAsTooCostly(reinterpret_cast<j_common_ptr>(c), Costly::kScans, text);
    }
    w.admittedBlocks += w.pendingBlocks;
    g_blocksDecoded += w.pendingBlocks;
    w.pendingBlocks = 0;
}

// A scan's header, as the library has just read it: its blocks are
// counted before any of its data is decoded.
void NoteScan(j_decompress_ptr c) {
    DecodeWatch& w = *ReturnOf(reinterpret_cast<j_common_ptr>(c))->watch;
    w.pendingBlocks += ScanBlocks(*c, c->cur_comp_info, c->comps_in_scan);
    WeighScans(c);
}

// A warning leaves the picture as the library makes it (data it could not
// use decodes as nothing, bytes it passed over are passed over): it goes to
// the debug log, the first of each kind.
void NoteWarning(j_common_ptr c, int level) {
    ErrorReturn* e = ReturnOf(c);
    const int code = c->err->msg_code;
    if (code == JTRC_SOS_PARAMS && c->is_decompressor && e->watch && !e->ahead)
        NoteScan(reinterpret_cast<j_decompress_ptr>(c));
    if (level >= 0) return;  // trace messages
    ++c->err->num_warnings;
    if (e->ahead) return;
    for (int i = 0; i < e->warningKinds; ++i)
        if (e->warningCode[i] == code) return;
    if (e->warningKinds == int(sizeof e->warningCode / sizeof e->warningCode[0])) return;
    e->warningCode[e->warningKinds++] = code;
    (*c->err->output_message)(c);
}

void InitErrors(ErrorReturn* e) {
    jpeg_std_error(&e->pub);
    e->pub.error_exit = ReturnToCaller;
    e->pub.output_message = LogLibraryMessage;
    e->pub.emit_message = NoteWarning;
    e->errorCode = -1;
    e->errorAt = -1;
    e->costly = Costly::kNo;
    e->outOfMemory = false;
    e->unreadable = false;
    e->ahead = false;
    e->warningKinds = 0;
    e->watch = nullptr;
}

std::string Bracketed(const char* lead, const std::string& path) { return qrx::SJ(lead) + "\n[" + path + "]"; }

void Show(qrx::Hwnd owner, const std::string& text) { ShowImageError(owner, text.c_str()); }

void RemoveIfThere(const std::string& path) {
    if (qrx::FileExists(path)) qrx::DeleteFileAt(path);
}

// ---- decompression -------------------------------------------------------
// The decode ahead of a sequential arithmetic-coded picture (see WeighAhead).
struct Ahead {
    jpeg_decompress_struct cinfo;
    ErrorReturn err;
    bool created;
};

// Everything the library touches lives in this record, outside the frames
// that set a recovery point; those frames hold nothing with a destructor,
// so a jump back skips no clean-up.
struct Decode {
    jpeg_decompress_struct cinfo;
    ErrorReturn err;
    DecodeWatch watch;
    Ahead ahead;
    FILE* file;
    bool created;
    // The library keeps every coefficient until the last scan.
    bool multiScan;
    // A sequential arithmetic-coded picture weighed by a decode ahead.
    bool weighAhead;
    // CMYK comes out of the library, to be turned into blue-green-red;
    // inverted as Adobe's marker says image editors write it; the row it
    // comes in.
    bool cmyk, inverted;
    JSAMPARRAY cmykRow;
};

// What a decode may cost besides its blocks (kMaxJpegScanBlocks).
// Memory: the bitmap, and for a picture of more than one scan every
// coefficient until the last scan (128 bytes a block); at most what an
// RGB progressive picture of the largest frame keeps, three
// full-resolution components.
constexpr std::int64_t kMostBytes = kMaxJpegPixels * 3 + 3 * kJpegPassBlocks * std::int64_t(sizeof(JBLOCK));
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
// The most a block's band of 63 coefficients can take: a place each and
// two for each of at most 15 bits of each.
constexpr std::int64_t kMostDecisionsPerBlock = 2048;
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

// What the stream holds, read before the library decodes any of it: the
// bytes inside its scans, each counted once, and the blocks the scans
// visit, summed over the scans.
struct Survey {
    bool read;
    std::int64_t dataBytes, scanBlocks;
};

bool IsFrameMarker(int m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

// Reads the stream's segments and scans as the library will come to them,
// up to where it would stop: the end marker, or a second start marker or
// frame, where it gives up. Only the bytes inside scans count as data (no
// marker segment, no restart marker, no stuffed zero).
Survey SurveyStream(FILE* file, const jpeg_decompress_struct& c) {
    Survey s{false, 0, 0};
    const long resume = std::ftell(file);
    if (resume < 0 || std::fseek(file, 0, SEEK_SET) != 0) return s;
    ByteReader in(file);
    int starts = 0, frames = 0;
    int marker = in.NextMarker();
    while (marker >= 0 && marker != 0xD9) {
        if (marker == 0xD8 && ++starts > 1) break;
        if (IsFrameMarker(marker) && ++frames > 1) break;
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
        if (!in.Skip(length - 3 - 2 * count)) break;
        s.scanBlocks += ScanBlocks(c, comps, n);
        // Its data, up to the first marker other than a restart marker.
        for (marker = -1;;) {
            int b = in.Get();
            if (b < 0) break;
            if (b != 0xFF) {
                ++s.dataBytes;
                continue;
            }
            do b = in.Get();
            while (b == 0xFF);
            if (b < 0) break;
            if (b == 0) {
                ++s.dataBytes;
            } else if (b < 0xD0 || b > 0xD7) {
                marker = b;
                break;
            }
        }
    }
    s.read = std::fseek(file, resume, SEEK_SET) == 0;
    return s;
}

// Whether the picture is within what it may cost, said in the debug log
// when it is not; the allowances go into the watch and the library's
// memory limit.
bool WithinCost(Decode* d, const Survey& s) {
    const jpeg_decompress_struct& c = d->cinfo;
    char text[200];
    d->watch.allowedDecisions = kFreeDecisions + kDecisionsPerByte * std::min(s.dataBytes, kMaxJpegScanBlocks);
    // A sequential arithmetic-coded scan whose data could pay for the most
    // any block can take needs no weighing; any other is decoded once ahead
    // to be weighed.
    d->weighAhead = c.arith_code && !d->multiScan && d->watch.allowedDecisions < s.scanBlocks * kMostDecisionsPerBlock;
    const std::int64_t ahead = d->weighAhead ? s.scanBlocks : 0;
    if (ahead + s.scanBlocks > kMaxJpegScanBlocks) {
        std::snprintf(text, sizeof text,
                      "JPEG: the scans of a picture of %u x %u pixels visit %lld blocks, more than the %lld any "
                      "picture may",
                      c.image_width, c.image_height, (long long)(ahead + s.scanBlocks), (long long)kMaxJpegScanBlocks);
        WriteDbgLog(text);
        d->err.costly = Costly::kScans;
        return false;
    }
    const std::int64_t bitmap = std::int64_t(c.output_width) * c.output_height * 3;
    const std::int64_t kept = d->multiScan ? KeptBlocks(c) * std::int64_t(sizeof(JBLOCK)) : 0;
    if (bitmap + kept > kMostBytes) {
        std::snprintf(text, sizeof text,
                      "JPEG: a picture of %u x %u pixels would keep %lld bytes, more than the %lld any picture may",
                      c.image_width, c.image_height, (long long)(bitmap + kept), (long long)kMostBytes);
        WriteDbgLog(text);
        d->err.costly = Costly::kMemory;
        return false;
    }
    d->watch.allowedBlocks = kMaxJpegScanBlocks - ahead;
    d->cinfo.mem->max_memory_to_use = long(kMostBytes - bitmap + kLibraryRowBytes);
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

// Arithmetic decoding that has taken more decisions than its data allows,
// said in the debug log.
bool DecodingWithinData(j_decompress_ptr c, const DecodeWatch& w) {
    if (w.decisions <= w.allowedDecisions) return true;
    char text[200];
    std::snprintf(text, sizeof text,
                  "JPEG: scan %d of a picture of %u x %u pixels has taken %lld decisions by row %u of %u, more "
                  "than the %lld its data allows",
                  c->input_scan_number, c->image_width, c->image_height, (long long)w.decisions, c->input_iMCU_row,
                  c->total_iMCU_rows, (long long)w.allowedDecisions);
    WriteDbgLog(text);
    return false;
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
    if (DecodingWithinData(c, w)) return true;
    d->err.costly = Costly::kDecoding;
    return false;
}

// Reads every scan of a multi-scan arithmetic-coded stream into the
// library's buffer, each decoded row weighed before the next is read.
bool ReadArithmeticScans(Decode* d) {
    if (d->watch.kept != d->cinfo.num_components) {
        WriteDbgLog("JPEG: the library kept no coefficients to weigh");
        d->err.costly = Costly::kDecoding;
        return false;
    }
    for (;;) {
        const int read = jpeg_consume_input(&d->cinfo);
        if (read == JPEG_REACHED_EOI) return true;
        if (read == JPEG_SUSPENDED) return false;
        if ((read == JPEG_ROW_COMPLETED || read == JPEG_SCAN_COMPLETED) && !WeighDecodedRow(d)) return false;
    }
}

// Each block of the decode ahead on its way to the library's own inverse
// DCT: the decisions its coefficients took.
QRX_UNTRACED void WeighedInverseDct(j_decompress_ptr c, jpeg_component_info* comp, JCOEFPTR block, JSAMPARRAY out,
                                    JDIMENSION column) {
    DecodeWatch& w = *ReturnOf(reinterpret_cast<j_common_ptr>(c))->watch;
    w.decisions += BandDecisions(block, 1, DCTSIZE2 - 1, 0, 0);
    (*w.idct[comp->component_index])(c, comp, block, out, column);
}

// The decode ahead, from the stream's start: false when its rows have
// taken more decoding than the data allows. The library's error exit
// ends it as a pass: the decode proper meets the same error and says it.
bool RunAhead(Decode* d) {
    Ahead& a = d->ahead;
    if (setjmp(a.err.back)) return a.err.costly == Costly::kNo;
    a.cinfo.err = &a.err.pub;
    jpeg_create_decompress(&a.cinfo);
    a.created = true;
    jpeg_stdio_src(&a.cinfo, d->file);
    jpeg_read_header(&a.cinfo, TRUE);
    a.cinfo.out_color_space = d->cinfo.out_color_space;
    // An eighth of the size: every coefficient is decoded all the same,
    // the rest of the work is a sixty-fourth.
    a.cinfo.scale_num = 1;
    a.cinfo.scale_denom = 8;
    a.cinfo.do_fancy_upsampling = FALSE;
    a.cinfo.mem->max_memory_to_use = long(kLibraryRowBytes);
    jpeg_start_decompress(&a.cinfo);
    InverseDctStage* stage = reinterpret_cast<InverseDctStage*>(a.cinfo.idct);
    for (int ci = 0; ci < a.cinfo.num_components; ++ci) {
        if (!stage || !stage->method[ci]) {
            WriteDbgLog("JPEG: the library's inverse DCT is not where its interface puts it");
            a.err.costly = Costly::kDecoding;
            return false;
        }
        d->watch.idct[ci] = stage->method[ci];
        stage->method[ci] = WeighedInverseDct;
    }
    JSAMPARRAY row = (*a.cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&a.cinfo), JPOOL_IMAGE,
                                                  a.cinfo.output_width * JDIMENSION(a.cinfo.output_components), 1);
    const std::int64_t rowBlocks =
        CeilDiv(std::int64_t(d->watch.admittedBlocks), std::max(1u, a.cinfo.total_iMCU_rows));
    while (a.cinfo.output_scanline < a.cinfo.output_height) {
        if (jpeg_read_scanlines(&a.cinfo, row, 1) != 1) return true;
        if (!DecodingWithinData(&a.cinfo, d->watch)) {
            a.err.costly = Costly::kDecoding;
            return false;
        }
        // The rows left could take no more than the data allows.
        const std::int64_t left = std::int64_t(a.cinfo.total_iMCU_rows - a.cinfo.input_iMCU_row) * rowBlocks;
        if (d->watch.decisions + left * kMostDecisionsPerBlock <= d->watch.allowedDecisions) return true;
    }
    return true;
}

// A sequential arithmetic-coded picture is decoded row by row straight
// into its bitmap, whose rows cannot wait: it is decoded once ahead, at an
// eighth of its size into one row, each block weighed as it passes,
// before the bitmap is made. False when refused as too costly, or the
// stream could not be read from its start again.
bool WeighAhead(Decode* d) {
    const long resume = std::ftell(d->file);
    if (resume < 0 || std::fseek(d->file, 0, SEEK_SET) != 0) {
        d->err.unreadable = true;
        return false;
    }
    InitErrors(&d->ahead.err);
    d->ahead.err.ahead = true;
    d->ahead.err.watch = &d->watch;
    // Its scan is the decode proper's scan again.
    g_blocksDecoded += d->watch.admittedBlocks;
    const bool within = RunAhead(d);
    if (d->ahead.created) jpeg_destroy_decompress(&d->ahead.cinfo);
    d->ahead.created = false;
    if (!within) d->err.costly = d->ahead.err.costly;
    if (std::fseek(d->file, resume, SEEK_SET) != 0) {
        d->err.unreadable = true;
        return false;
    }
    return within;
}

enum class Outcome { kOk, kLibraryError, kTooLarge, kTooCostly, kNoMemory, kUnreadable };

Outcome OutcomeOf(const ErrorReturn& e) {
    if (e.unreadable) return Outcome::kUnreadable;
    if (e.costly != Costly::kNo) return Outcome::kTooCostly;
    if (e.outOfMemory) return Outcome::kNoMemory;
    return Outcome::kLibraryError;
}

Outcome StartDecode(Decode* d) {
    if (setjmp(d->err.back)) return OutcomeOf(d->err);
    d->cinfo.err = &d->err.pub;
    d->watch.file = d->file;
    d->watch.allowedBlocks = -1;
    d->err.watch = &d->watch;
    jpeg_create_decompress(&d->cinfo);
    d->created = true;
    jpeg_stdio_src(&d->cinfo, d->file);
    jpeg_read_header(&d->cinfo, TRUE);
    // Grey, YCbCr and RGB come out as blue-green-red (grey repeated),
    // straight into the bitmap's rows; CMYK and YCCK as CMYK, turned into
    // it row by row. A colour space the library cannot turn into either
    // fails when the decode starts, before any data is read.
    d->cmyk = d->cinfo.jpeg_color_space == JCS_CMYK || d->cinfo.jpeg_color_space == JCS_YCCK;
    d->inverted = d->cmyk && d->cinfo.saw_Adobe_marker;
    d->cinfo.out_color_space = d->cmyk ? JCS_CMYK : JCS_EXT_BGR;
    jpeg_calc_output_dimensions(&d->cinfo);
    if (std::int64_t(d->cinfo.output_width) * d->cinfo.output_height > kMaxJpegPixels ||
        d->cinfo.output_width > unsigned(qrx::kMaxDibSide) || d->cinfo.output_height > unsigned(qrx::kMaxDibSide))
        return Outcome::kTooLarge;
    d->multiScan = jpeg_has_multiple_scans(&d->cinfo);
    // Before the library decodes anything or makes its buffers for the
    // whole picture (and the caller its bitmap): what the scans ask for is
    // known from their headers.
    const Survey survey = SurveyStream(d->file, d->cinfo);
    if (!survey.read) {
        d->err.unreadable = true;
        return Outcome::kUnreadable;
    }
    if (!WithinCost(d, survey)) return Outcome::kTooCostly;
    // The first scan, read with the header, is weighed as the library saw
    // it; every later one as the library comes to it.
    WeighScans(&d->cinfo);
    if (d->weighAhead && !WeighAhead(d)) return OutcomeOf(d->err);
    // A multi-scan arithmetic-coded picture is read whole before the first
    // row, each row weighed as it is decoded: what it costs shows only in
    // the coefficients it decodes to.
    d->cinfo.buffered_image = d->cinfo.arith_code && d->multiScan;
    if (d->cinfo.buffered_image) {
        d->watch.request = d->cinfo.mem->request_virt_barray;
        d->cinfo.mem->request_virt_barray = RequestKept;
    }
    jpeg_start_decompress(&d->cinfo);
    if (d->cinfo.buffered_image) {
        if (!ReadArithmeticScans(d)) return OutcomeOf(d->err);
        jpeg_start_output(&d->cinfo, d->cinfo.input_scan_number);
    }
    return Outcome::kOk;
}

// A row of CMYK, 255 no ink (inverted) or full ink, as blue-green-red.
void CmykToBgr(const JSAMPLE* in, std::uint8_t* out, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x, in += 4, out += 3) {
        const unsigned flip = inverted ? 0 : 255;
        const unsigned c = in[0] ^ flip, m = in[1] ^ flip, y = in[2] ^ flip, k = in[3] ^ flip;
        out[0] = std::uint8_t((y * k + 127) / 255);
        out[1] = std::uint8_t((m * k + 127) / 255);
        out[2] = std::uint8_t((c * k + 127) / 255);
    }
}

// Scanline s goes to first + s * step, as blue, green, red.
bool ReadRows(Decode* d, std::uint8_t* first, std::ptrdiff_t step) {
    if (setjmp(d->err.back)) return false;
    if (d->cmyk)
        d->cmykRow = (*d->cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d->cinfo), JPOOL_IMAGE,
                                                   d->cinfo.output_width * 4, 1);
    while (d->cinfo.output_scanline < d->cinfo.output_height) {
        std::uint8_t* out = first + std::ptrdiff_t(d->cinfo.output_scanline) * step;
        JSAMPROW row = d->cmyk ? d->cmykRow[0] : out;
        if (jpeg_read_scanlines(&d->cinfo, &row, 1) != 1) return false;
        if (d->cmyk) CmykToBgr(d->cmykRow[0], out, d->cinfo.output_width, d->inverted);
    }
    if (d->cinfo.buffered_image) jpeg_finish_output(&d->cinfo);
    jpeg_finish_decompress(&d->cinfo);
    return true;
}

void EndDecode(Decode* d) {
    if (d->err.pub.num_warnings > 1) {
        char text[64];
        std::snprintf(text, sizeof text, "JPEG: %ld warnings in all", d->err.pub.num_warnings);
        WriteDbgLog(text);
    }
    if (d->created) jpeg_destroy_decompress(&d->cinfo);
    d->created = false;
    if (d->file) std::fclose(d->file);
    d->file = nullptr;
}

std::string Formatted(const char* utf8Format, ...) __attribute__((format(printf, 1, 2)));
std::string Formatted(const char* utf8Format, ...) {
    char text[512];
    va_list args;
    va_start(args, utf8Format);
    std::vsnprintf(text, sizeof text, utf8Format, args);
    va_end(args);
    return qrx::Utf8ToCp932(text);
}

// Damaged data, where the library stopped, and what it found when it is known.
std::string Damaged(const ErrorReturn& e, const char* what) {
    if (e.errorAt < 0) return Formatted("データが壊れています%s%s。", what ? "：" : "", what ? what : "");
    if (!what)
        return Formatted("データが壊れています（%lld バイト目で読み込みが止まりました）。", (long long)e.errorAt);
    return Formatted("データが壊れています：%s（%lld バイト目）。", what, (long long)e.errorAt);
}

// The library's error exit in the user's words: a kind of picture the
// library does not decode, else the damage it met.
std::string LibraryCause(const ErrorReturn& e, const jpeg_decompress_struct& c) {
    const int* p = e.errorParm.i;
    switch (e.errorCode) {
        case JERR_INPUT_EMPTY:
            return Formatted("ファイルが空です。");
        case JERR_NO_SOI:
            return Formatted("JPEG の開始マーカーで始まっていません。");
        case JERR_BAD_PRECISION:
            return Formatted("%d ビット精度の JPEG は表示できません。", p[0]);
        case JERR_SOF_UNSUPPORTED:
            if (p[0] == 0xC3 || p[0] == 0xCB) return Formatted("ロスレス JPEG は表示できません。");
            if ((p[0] >= 0xC5 && p[0] <= 0xC7) || p[0] >= 0xCD) return Formatted("階層型 JPEG は表示できません。");
            return Formatted("この種類の JPEG（フレーム 0x%02X）は表示できません。", unsigned(p[0]) & 0xFF);
        case JERR_CONVERSION_NOTIMPL:
            return Formatted("この色の形式の JPEG（%d 成分）は表示できません。", c.num_components);
        case JERR_COMPONENT_COUNT:
            return Formatted("色成分が %d ある JPEG は表示できません。", p[0]);
        case JERR_EMPTY_IMAGE:
            return Formatted("高さを後から DNL マーカーで定める JPEG は表示できません。");
        case JERR_IMAGE_TOO_BIG:
            return Formatted("一辺が %d ピクセルを超える JPEG は表示できません。", p[0]);
        case JERR_WIDTH_OVERFLOW:
            return Formatted("横幅が大きすぎる JPEG は表示できません。");
        case JERR_SOI_DUPLICATE:
            return Damaged(e, "開始マーカーが二つあります");
        case JERR_SOF_DUPLICATE:
            return Damaged(e, "フレームヘッダが二つあります");
        case JERR_SOS_NO_SOF:
            return Damaged(e, "フレームヘッダの前にスキャンがあります");
        case JERR_SOF_NO_SOS:
        case JERR_NO_IMAGE:
            return Damaged(e, "画像のデータがありません");
        case JERR_EOI_EXPECTED:
            return Damaged(e, "一つのスキャンで終わるはずの画像にスキャンが続いています");
        case JERR_NO_HUFF_TABLE:
        case JERR_BAD_HUFF_TABLE:
        case JERR_DHT_INDEX:
            return Damaged(e, "ハフマン表が正しくありません");
        case JERR_NO_QUANT_TABLE:
        case JERR_DQT_INDEX:
            return Damaged(e, "量子化表が正しくありません");
        case JERR_DAC_INDEX:
        case JERR_DAC_VALUE:
            return Damaged(e, "算術符号の条件が正しくありません");
        case JERR_BAD_LENGTH:
            return Damaged(e, "マーカーの長さが正しくありません");
        case JERR_BAD_COMPONENT_ID:
            return Damaged(e, "スキャンがフレームにない色成分を指しています");
        case JERR_BAD_PROGRESSION:
            return Damaged(e, "プログレッシブ方式のスキャンの指定が正しくありません");
        case JERR_BAD_SAMPLING:
        case JERR_BAD_MCU_SIZE:
            return Damaged(e, "サンプリング係数が正しくありません");
        case JERR_UNKNOWN_MARKER: {
            // A hierarchical picture opens with its DHP segment, before
            // any frame; one met after a frame is no part of the picture.
            if ((unsigned(p[0]) & 0xFF) == 0xDE && c.num_components == 0)
                return Formatted("階層型 JPEG は表示できません。");
            char what[64];
            std::snprintf(what, sizeof what, "不明なマーカー 0x%02X があります", unsigned(p[0]) & 0xFF);
            return Damaged(e, what);
        }
        default:
            return Damaged(e, nullptr);
    }
}

// Why the decode failed, from its outcome.
JpegFailure FailureOf(const Decode& d, Outcome o) {
    const jpeg_decompress_struct& c = d.cinfo;
    switch (o) {
        case Outcome::kOk:
            return {};
        case Outcome::kTooLarge:
            return {JpegFailureKind::kTooLarge,
                    Formatted("%u x %u ピクセルの画像です。表示できるのは %lld ピクセルまでです。", c.output_width,
                              c.output_height, (long long)kMaxJpegPixels)};
        case Outcome::kTooCostly:
            return {JpegFailureKind::kTooCostly,
                    d.err.costly == Costly::kMemory
                        ? Formatted("画像の処理量が大きすぎます（必要なメモリが多すぎます）。")
                    : d.err.costly == Costly::kDecoding
                        ? Formatted("画像の処理量が大きすぎます（算術符号の復号がデータの量に見合いません）。")
                        : Formatted("画像の処理量が大きすぎます（スキャンが読むブロックが多すぎます）。")};
        case Outcome::kNoMemory:
            return {JpegFailureKind::kNoMemory, Formatted("作業用のメモリが確保できません。")};
        case Outcome::kUnreadable:
            return {JpegFailureKind::kCannotOpen, Formatted("ファイルが読み込めません。")};
        case Outcome::kLibraryError:
            break;
    }
    return {JpegFailureKind::kNotJpeg, LibraryCause(d.err, c)};
}

// The message of a decode that failed.
void ShowFailure(qrx::Hwnd owner, const JpegFailure& f, const char* path) {
    switch (f.kind) {
        case JpegFailureKind::kNone:
            return;
        case JpegFailureKind::kTooLarge:
            Show(owner,
                 qrx::SJ("指定のファイルは画像が大きすぎるため表示できません。\n") + f.cause + "\n[" + path + "]");
            return;
        case JpegFailureKind::kTooCostly:
            Show(owner, Bracketed("指定のファイルは画像の処理量が大きすぎるため表示できません。", path));
            return;
        case JpegFailureKind::kNoMemory:
            Show(owner, qrx::SJ("画像の読み込みにエラーが発生しました。\n作業用のメモリが確保できません。(1)"));
            return;
        case JpegFailureKind::kCannotOpen:
            Show(owner, f.cause + "\n[" + path + "]");
            return;
        default:
            Show(owner,
                 qrx::SJ("指定のファイルは JPEG 形式のファイルではありません。\n") + f.cause + "\n[" + path + "]");
            return;
    }
}

// Opens and starts a decode; on failure shows the step's message and says
// why in `failure`.
bool OpenDecode(qrx::Hwnd owner, const char* path, Decode* d, JpegFailure& failure) {
    std::memset(d, 0, sizeof *d);
    InitErrors(&d->err);
    const qrx::ReadRefusalWatch reads;
    d->file = qrx::StreamOpen(path, "rb");
    if (!d->file) {
        // Another's link on the way is said with the link.
        const bool refused = reads.Met();
        // The open's own cause (not there, not readable, a folder ...).
        const std::string opened =
            qrx::SJ("ファイルが開けません。") + (refused ? "" : qrx::CauseText(qrx::FailureFor(path)));
        const std::string text = refused ? reads.TakeText() : opened + "\n[" + path + "]";
        failure = {JpegFailureKind::kCannotOpen, refused ? text : opened};
        Show(owner, text);
        return false;
    }
    const Outcome o = StartDecode(d);
    if (o == Outcome::kOk) return true;
    failure = FailureOf(*d, o);
    EndDecode(d);
    ShowFailure(owner, failure, path);
    return false;
}

// Reads the rows and ends the decode; on failure shows why and says it in
// `failure`.
bool FinishDecode(qrx::Hwnd owner, const char* path, Decode* d, std::uint8_t* first, std::ptrdiff_t step,
                  JpegFailure& failure) {
    const bool ok = ReadRows(d, first, step);
    if (!ok) failure = FailureOf(*d, OutcomeOf(d->err));
    EndDecode(d);
    if (!ok) ShowFailure(owner, failure, path);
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
bool WriteTempFile(qrx::Hwnd owner, const std::string& path, std::string_view bytes, JpegFailure& failure) {
    FILE* f = qrx::StreamOpen(path, "wb");
    if (!f) {
        const std::string text = qrx::SJ("作業用ファイルが開けません。") + qrx::CauseText(qrx::FailureFor(path, true));
        failure = {JpegFailureKind::kWorkFile, text};
        Show(owner, text + "\n[" + path + "]");
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    int err = ok ? 0 : errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        RemoveIfThere(path);
        // Mostly a full disk: said by what the write met.
        const std::string text =
            qrx::SJ("作業用ファイルに書き込めません。") + qrx::CauseText(qrx::FailureOf(path, err, true));
        failure = {JpegFailureKind::kWorkFile, text};
        Show(owner, text + "\n[" + path + "]");
    }
    return ok;
}

// The caller's record of a failure, or one nobody reads; cleared.
JpegFailure& FailureRecord(JpegFailure* given, JpegFailure& own) {
    JpegFailure& f = given ? *given : own;
    f = {};
    return f;
}

}  // namespace

std::int64_t JpegBlocksDecoded() { return g_blocksDecoded; }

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
        Show(owner,
             qrx::SJ("ファイルが開けません。") + qrx::CauseText(qrx::FailureFor(path, true)) + "\n[" + path + "]");
        return 0;
    }
    // A write the library or the stream could not make (a full disk) is
    // said by its cause, as the work file's own writes are.
    const auto unwritten = [&](int err) {
        Show(owner, qrx::SJ("作業用ファイルに書き込めません。") + qrx::CauseText(qrx::FailureOf(path, err, true)) +
                        "\n[" + path + "]");
    };
    auto fail = [&](const char* message) {
        const int err = errno;
        const bool written = std::ferror(e.file) == 0;
        if (e.created) jpeg_destroy_compress(&e.cinfo);
        std::fclose(e.file);
        RemoveIfThere(path);
        if (written)
            Show(owner, qrx::SJ(message));
        else
            unwritten(err);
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
        const int err = errno;
        RemoveIfThere(path);
        unwritten(err);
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
        const std::string why = qrx::CauseText(qrx::FailureFor(path));
        RemoveIfThere(path);
        Show(owner, qrx::SJ("ファイルが開けません。") + why + "\n[" + path + "]");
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

std::unique_ptr<qrx::Dib> JpegFileToDib(qrx::Hwnd owner, const char* path, JpegFailure* failure) {
    JpegFailure own;
    JpegFailure& f = FailureRecord(failure, own);
    if (!path) {
        f = {JpegFailureKind::kCannotOpen, qrx::SJ("ファイルが開けません。")};
        return nullptr;
    }
    Decode d;
    if (!OpenDecode(owner, path, &d, f)) return nullptr;
    std::unique_ptr<qrx::Dib> dib;
    try {
        dib = std::make_unique<qrx::Dib>(
            qrx::Dib::Create(int(d.cinfo.output_width), int(d.cinfo.output_height), 24, false));
    } catch (const std::bad_alloc&) {
        EndDecode(&d);
        f = {JpegFailureKind::kNoMemory, qrx::SJ("作業用のメモリが確保できません。")};
        Show(owner, qrx::SJ("画像の読み込みにエラーが発生しました。\n作業用のメモリが確保できません。(2)"));
        return nullptr;
    }
    if (!dib->IsValid()) {
        EndDecode(&d);
        f = {JpegFailureKind::kNoMemory, qrx::SJ("作業用のメモリが確保できません。")};
        Show(owner, qrx::SJ("画像処理にエラーが発生しました。"));
        return nullptr;
    }
    const std::ptrdiff_t stride = dib->Stride();
    // Top scanline into the bottom-up bitmap's last row.
    std::uint8_t* first = dib->bits.data() + std::ptrdiff_t(dib->height - 1) * stride;
    if (!FinishDecode(owner, path, &d, first, -stride, f)) return nullptr;
    return dib;
}

std::unique_ptr<JpegBitmap> JpegFileToBitmap(qrx::Hwnd owner, const char* path, JpegFailure* failure) {
    JpegFailure own;
    JpegFailure& f = FailureRecord(failure, own);
    if (!path) {
        f = {JpegFailureKind::kCannotOpen, qrx::SJ("ファイルが開けません。")};
        return nullptr;
    }
    Decode d;
    if (!OpenDecode(owner, path, &d, f)) return nullptr;
    auto bm = std::make_unique<JpegBitmap>();
    bm->width = int(d.cinfo.output_width);
    bm->height = int(d.cinfo.output_height);
    bm->rowBytes = JpegRowSize(bm->width);
    try {
        bm->bits.assign(size_t(bm->rowBytes) * size_t(bm->height), 0);
    } catch (const std::bad_alloc&) {
        EndDecode(&d);
        f = {JpegFailureKind::kNoMemory, qrx::SJ("作業用のメモリが確保できません。")};
        Show(owner, qrx::SJ("画像の読み込みにエラーが発生しました。\n作業用のメモリが確保できません。(1)"));
        return nullptr;
    }
    char sizes[128];
    std::snprintf(sizes, sizeof sizes, "imgw:%d, imgh:%d\n outw:%d, outh:%d", int(d.cinfo.image_width),
                  int(d.cinfo.image_height), bm->width, bm->height);
    qrx::ShowMessageBox(0, sizes, "", qrx::MB_OK);
    if (!FinishDecode(owner, path, &d, bm->bits.data(), bm->rowBytes, f)) return nullptr;
    return bm;
}

std::unique_ptr<qrx::Dib> JpegBytesToDib(qrx::Hwnd owner, std::string_view bytes, JpegFailure* failure) {
    JpegFailure own;
    JpegFailure& f = FailureRecord(failure, own);
    std::string path = JpegTempPath();
    if (!WriteTempFile(owner, path, bytes, f)) return nullptr;
    std::unique_ptr<qrx::Dib> dib = JpegFileToDib(owner, path.c_str(), &f);
    RemoveIfThere(path);
    return dib;
}

std::unique_ptr<JpegBitmap> JpegBytesToBitmap(qrx::Hwnd owner, std::string_view bytes, JpegFailure* failure) {
    JpegFailure own;
    JpegFailure& f = FailureRecord(failure, own);
    std::string path = JpegTempPath();
    if (!WriteTempFile(owner, path, bytes, f)) return nullptr;
    std::unique_ptr<JpegBitmap> bm = JpegFileToBitmap(owner, path.c_str(), &f);
    RemoveIfThere(path);
    return bm;
}
