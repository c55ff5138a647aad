#pragma once
// Conversion between bitmaps and JPEG files or bytes, over libjpeg's
// release 6 compress and decompress interface with its stdio source and
// destination. Every library error comes back to the conversion in
// progress (never ends the process): the conversion shows its message
// (while the message switch is on) and makes nothing.
//
// Messages and paths are CP932; paths are Windows paths.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/dib.h"
#include "platform/types.h"

// The palette a source bitmap came with: a display of fewer than 16 bits
// per pixel, whose bitmaps are not compressed.
using ImagePalette = std::vector<qrx::ColorRef>;

// 1 written; 0 failed (a partly written target is removed).
int BitmapToJpegFile(qrx::Hwnd owner, const char* path, int quality, const qrx::Dib& bitmap);
// Refuses (message, 0) when a palette is given; else BitmapToJpegFile.
int BitmapToJpegUnlessPalette(qrx::Hwnd owner, const qrx::Dib& bitmap, int quality, const char* path,
                              const ImagePalette* palette);
// The JPEG bytes of the bitmap, made through the temporary file; none on failure.
std::optional<std::string> BitmapToJpegBytes(qrx::Hwnd owner, const qrx::Dib& bitmap, int quality,
                                             const ImagePalette* palette);

// Why a picture was not drawn.
enum class JpegFailureKind {
    kNone,
    // The file could not be opened, or another's link stands on its way.
    kCannotOpen,
    // The library's error exit: no JPEG stream, a kind of JPEG the library
    // does not decode (12-bit, lossless, hierarchical, a colour form it
    // cannot turn into colours), or data it could not read on from.
    kNotJpeg,
    // More pixels than a picture may have (kMaxJpegPixels).
    kTooLarge,
    // Its decoding would cost more than the costliest ordinary picture of
    // the largest frame.
    kTooCostly,
    // Memory for the bitmap or the library could not be had.
    kNoMemory,
    // The temporary file of the byte forms could not be written.
    kWorkFile,
};
struct JpegFailure {
    JpegFailureKind kind = JpegFailureKind::kNone;
    // The cause in the user's words (CP932), without the file's name: a
    // sentence or two, each ending in "。".
    std::string cause;
};

// A 24-bit bitmap (bottom row first, blue-green-red), or none; on none,
// `failure` (when given) says why, whether or not messages are on.
// Whatever the library decodes to its end is drawn as it gives it, its
// warnings (damaged or missing data, stray bytes between or inside
// segments, a missing end marker) going to the debug log: the picture is
// refused only at the library's error exit, over the size bound, or over
// the work bound. The work bound holds the picture to what the costliest
// ordinary picture of the largest frame costs: the blocks its scans visit
// (kMaxJpegScanBlocks), summed from the scan headers before any data is
// decoded, and the memory it keeps (the bitmap, and every coefficient of
// a picture of more than one scan), as an RGB progressive picture of the
// largest frame needs; and arithmetic-coded data, whose decoding shows
// only in the coefficients it decodes to, is weighed row by row against
// an allowance for its bytes (data that runs out decodes on for nothing).
// A sequential picture is decoded row by row: its memory is its bitmap's.
// CMYK and YCCK pictures come out in their colours (inverted, as image
// editors write them, when the stream carries Adobe's marker).
std::unique_ptr<qrx::Dib> JpegFileToDib(qrx::Hwnd owner, const char* path, JpegFailure* failure = nullptr);
// The same for bytes in memory, through the temporary file. The bytes are
// only read: the caller keeps them whatever the result.
std::unique_ptr<qrx::Dib> JpegBytesToDib(qrx::Hwnd owner, std::string_view bytes, JpegFailure* failure = nullptr);

// A device-dependent 24-bit bitmap: rows top first, each JpegRowSize(width)
// bytes, blue-green-red.
struct JpegBitmap {
    int width = 0;
    int height = 0;
    int rowBytes = 0;
    std::vector<std::uint8_t> bits;
};
std::unique_ptr<JpegBitmap> JpegFileToBitmap(qrx::Hwnd owner, const char* path, JpegFailure* failure = nullptr);
std::unique_ptr<JpegBitmap> JpegBytesToBitmap(qrx::Hwnd owner, std::string_view bytes, JpegFailure* failure = nullptr);

// Blocks of picture data (8 x 8 samples of one component) the library has
// been let decode in this process: each scan's, counted from its header as
// the library reads it, before its data (all of them, even when the decode
// stops inside the scan), a sequential arithmetic-coded picture's twice
// (it is decoded once ahead to be weighed). What a picture costs, without
// a clock, for tests and benchmarks.
std::int64_t JpegBlocksDecoded();

// The process-wide message switch (initially on).
void SetImageErrorMessages(bool on);
bool ImageErrorMessagesOn();
// A box with caption "画像処理" and OK, while the switch is on.
void ShowImageError(qrx::Hwnd owner, const char* text);

// Row size of the intermediate 24-bit bitmaps: three bytes a pixel, rows
// on 16-bit boundaries.
int JpegRowSize(int width);
// The temporary file of the byte forms: "zutemp.jpg" in the working
// folder, or, when there is no working folder, a new file of this process's
// own in the temporary folder, made at each call ("zutemp.<pid>.<random
// part>.jpg"); empty when none can be made.
std::string JpegTempPath();
// Largest picture decoded, in pixels (width x height).
inline constexpr std::int64_t kMaxJpegPixels = std::int64_t(1) << 27;
// The blocks a pass over one full-resolution component of the largest
// frame visits, padding of any frame shape included.
inline constexpr std::int64_t kJpegPassBlocks = kMaxJpegPixels / 64 + kMaxJpegPixels / 64 / 32;
// The most blocks the scans of a picture may visit, whatever its data:
// what the costliest ordinary picture of the largest frame visits, an RGB
// picture in the library's own progression (each of its three
// full-resolution components through two DC passes of the three and four
// AC passes of its own: eighteen passes).
inline constexpr std::int64_t kMaxJpegScanBlocks = 18 * kJpegPassBlocks;
