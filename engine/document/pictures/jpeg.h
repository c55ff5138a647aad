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

// A 24-bit bitmap (bottom row first, blue-green-red), or none. A file the
// decoder rejects, a truncated file, or one whose picture data is damaged
// gives none: never a partly decoded picture. Bytes the decode passed over
// inside a scan are damage; stray bytes between two segments, as some
// cameras write, are not. A file whose picture data cannot cover the frame
// it declares (a component never coded, or too few bytes inside Huffman
// scans for their blocks) is refused before anything of its size is made.
// So is a picture that would cost more than it may, said as too costly to
// draw: from the scan headers, before any data is decoded, when its scans
// visit more blocks or it would keep more memory than a free share and an
// allowance for each byte of its data give (never more than the costliest
// ordinary picture of the largest frame), or it has more than
// kMaxJpegScans scans; while an arithmetic-coded picture is read (whole,
// before the bitmap is made), when its rows have taken more decoding than
// its data pays for.
std::unique_ptr<qrx::Dib> JpegFileToDib(qrx::Hwnd owner, const char* path);
// The same for bytes in memory, through the temporary file. The bytes are
// only read: the caller keeps them whatever the result.
std::unique_ptr<qrx::Dib> JpegBytesToDib(qrx::Hwnd owner, std::string_view bytes);

// A device-dependent 24-bit bitmap: rows top first, each JpegRowSize(width)
// bytes, blue-green-red.
struct JpegBitmap {
    int width = 0;
    int height = 0;
    int rowBytes = 0;
    std::vector<std::uint8_t> bits;
};
std::unique_ptr<JpegBitmap> JpegFileToBitmap(qrx::Hwnd owner, const char* path);
std::unique_ptr<JpegBitmap> JpegBytesToBitmap(qrx::Hwnd owner, std::string_view bytes);

// Blocks of picture data (8 x 8 samples of one component) the library has
// been let decode in this process: each scan's, counted from its header as
// the library reads it, before its data (all of them, even when the decode
// stops inside the scan). What a picture costs, without a clock, for tests
// and benchmarks.
std::int64_t JpegBlocksDecoded();
// The most blocks a picture with this many bytes of data inside its scans
// lets the library decode.
std::int64_t JpegBlockAllowance(std::int64_t dataBytes);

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
// Most scans a picture may have. Each scan is a pass over the blocks of
// its components, and a scan can take a few bytes. Encoders write up to
// about a dozen (libjpeg's progression: 10 in colour, 6 in grey);
// libjpeg's own tools write at most 100 from a script.
inline constexpr int kMaxJpegScans = 100;
