#pragma once
// Playing Windows metafiles and enhanced metafiles onto our device context.
//
// A Windows metafile plays as GDI plays one: its records act on the device
// context itself, so its window origin and extent map the picture into the
// viewport the caller set up. An enhanced metafile plays into a rectangle:
// its frame (0.01 mm) is stretched onto the rectangle, whatever mapping its
// records use.
//
// Both check every size and count against the bytes before using it. A
// metafile whose record chain is broken (a record size that does not fit,
// no end record, a wrong header) draws nothing and answers false; a record
// whose own fields do not fit is skipped, the rest is drawn, and the answer
// is false. Records that documents do not use are passed over.
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/gdi/dc.h"

namespace qrx {

// ---- Windows metafiles

// The 22-byte header in front of a metafile file: the key D7 CD C6 9A, a
// handle word, the picture's box, its units per inch, a reserved word and
// a checksum.
inline constexpr size_t kPlaceableHeaderSize = 22;
inline constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;

struct PlaceableHeader {
    // The four 16-bit box values, read without sign.
    int left = 0, top = 0, right = 0, bottom = 0;
    int unitsPerInch = 0;
};

// None when the bytes are shorter than the header or the key is wrong.
std::optional<PlaceableHeader> ReadPlaceableHeader(std::string_view bytes);

// The record chain of a metafile (without the placeable header) is whole:
// header, records that fit, the end record.
bool IsWholeMetafile(std::string_view wmf);

// Plays a metafile (without the placeable header). The caller's pen, brush
// and font are selected again afterwards and the metafile's unbalanced
// saved states are restored; its mapping records stay in force, as GDI
// leaves them.
bool PlayMetafile(Dc& dc, std::string_view wmf);

// Plays a metafile into a rectangle of logical units: the viewport is set
// to the rectangle and the window to (0, 0) and the given extent, which the
// metafile's own window records override. The device context's state is
// saved and restored around it.
bool PlayMetafileInRect(Dc& dc, std::string_view wmf, const Rect& target, Size windowExt);

// ---- enhanced metafiles

struct EnhMetafileHeader {
    Rect bounds;  // device units of the reference device, inclusive
    Rect frame;   // 0.01 mm, inclusive
    std::uint32_t bytes = 0;
    std::uint32_t records = 0;
    std::uint16_t handles = 0;
    Size device;       // reference device in pixels
    Size millimeters;  // reference device in millimetres
};

// None when the header record is missing, damaged or claims more bytes
// than there are.
std::optional<EnhMetafileHeader> ReadEnhMetafileHeader(std::string_view emf);

// Plays an enhanced metafile so that its frame fills `target` (logical
// units of the device context). The device context's state is saved and
// restored around it.
bool PlayEnhMetafile(Dc& dc, std::string_view emf, const Rect& target);

}  // namespace qrx
