#pragma once
// Inside the OLE 1 library: an object, its stream form and its presentation.
//
// The stream form, as the library reads and writes it (little-endian):
//   u32 version, u32 format: 1 link, 2 embedded, 3 static (5 is read as
//   static too);
//   a link or an embedded object: class, topic and item names (u32 length
//   counting the zero byte, then the bytes); an embedded object then its
//   native data (u32 size, bytes), a link its network name, a reserved u32
//   and its update option; then a presentation header: u32 version, u32
//   format (0 none, 5 present) and, when present, a class name;
//   a static object: its class name right after the format;
//   the presentation, by class name: "METAFILEPICT" (i32 width, i32 height
//   in 0.01 mm, u32 size, u16 mapping mode, u16 x and y extent, u16 unused,
//   the metafile), "DIB" (width, height, u32 size, a packed bitmap),
//   "BITMAP" (width, height, u32 size, a 16-bit bitmap), "ENHMETAFILE"
//   (width, height, u32 size, an enhanced metafile); any other name: u32
//   clipboard format (0: a name follows), u32 size, the data.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/gdi/dib.h"
#include "platform/ole1/ole1_client.h"

namespace qrx::ole1 {

enum class Kind { kLink, kEmbedded, kStatic };
enum : std::uint32_t { kFormatLink = 1, kFormatEmbedded = 2, kFormatStatic = 3, kFormatPresentation = 5 };
inline constexpr std::uint32_t kStreamVersion = 0x00000501;

struct Presentation {
    enum Type { kNone, kMetafile, kDib, kEnhMetafile } type = kNone;
    int width = 0;           // 0.01 mm
    int height = 0;          // 0.01 mm
    int xExt = 0, yExt = 0;  // metafile picture extents
    std::string data;        // the metafile, the packed bitmap or the enhanced metafile
    std::optional<Dib> dib;
    // Where the presentation begins in the stream form (its class name) and
    // the class name itself: what a frozen copy is made of.
    size_t classAt = 0;
    std::string className;
};

struct Object {
    std::uint32_t magic = kMagic;
    ClientDoc doc = 0;
    std::string name;
    Client* client = nullptr;
    Kind kind = Kind::kStatic;
    std::string className;
    std::string bytes;  // the stream form, exactly as read or made
    Presentation presentation;
    int linkUpdate = kUpdateAlways;
    std::string hostClient, hostObject;

    static constexpr std::uint32_t kMagic = 0x4F4C4531;  // "OLE1"
};

// Reads one object's stream form through the stream's Get call-back.
Status ReadObjectStream(Stream* stream, Object& out);
// Parses a stream form held in memory (the object's own bytes).
Status ParseObjectBytes(const std::string& bytes, Object& out);
// The stream form of a static picture made of this presentation.
std::string StaticStreamFrom(const Object& source);
// The stream form of a static picture of a bitmap.
std::string StaticStreamOfDib(const Dib& dib, int dpi = 96);

// Draws the presentation into the bounds; false when there is nothing to draw.
bool DrawPresentation(const Presentation& p, Dc& dc, const Rect& bounds);
// The presentation as pixels (for the clipboard).
std::optional<Dib> RenderPresentation(const Presentation& p);

// The clipboard as the library sees it.
std::optional<Dib> ClipboardImage();
void PutImageOnClipboard(const Dib& dib);

}  // namespace qrx::ole1
