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
// gives none: never a partly decoded picture. A file whose picture data
// cannot cover the frame it declares (a component never coded, or too few
// bytes inside the scans for their blocks, in any coding) is refused
// before anything of its size is made, and so is a stream of more than
// kMaxJpegScans scans. Arithmetic-coded data is read whole, damage
// included, before the bitmap is made; a decode ends at the first data
// found missing, and an arithmetic scan whose data runs out long before
// its blocks do is refused there.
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
// its components, and a scan of a large picture can take a few bytes, so
// hundreds of them cost minutes. Encoders write up to about a dozen
// (libjpeg's progression: 10 in colour, 6 in grey); libjpeg's own tools
// write at most 100 from a script.
inline constexpr int kMaxJpegScans = 100;
