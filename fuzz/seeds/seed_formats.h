#pragma once
// Byte builders of the formats the project reads but never writes (Windows
// and enhanced metafiles, bitmap files, OLE 1 stream forms), laid out as
// the tests' fixtures lay them out; and a memory stream for the OLE binding.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/document/pictures/ole_binding.h"

namespace seeds {

std::string U16(std::uint32_t v);
std::string U32(std::uint32_t v);

// A metafile with one record of every function the player handles.
std::string WmfAllRecords();
// The 22-byte placeable header in front of a metafile.
std::string PlaceableWmf(const std::string& wmf);
// An enhanced metafile with one record of every type the player handles.
std::string EmfAllRecords();
// A bitmap file around a packed bitmap.
std::string BitmapFile(const std::string& packedDib);
// A packed bitmap with the 12-byte core header, 8 bits.
std::string CoreHeaderDib();

// A cabinet file whose members are stored without compression, in one
// folder; the data blocks carry no checksum (0), as the format allows.
struct CabSeedMember {
    std::string name;  // CP932, as stored
    std::string data;
    std::uint16_t attributes = 0x20;
};
std::string StoredCabinet(const std::vector<CabSeedMember>& members);

// OLE 1 presentations and objects.
std::string MetafilePresentation(const std::string& wmf);
std::string DibPresentation();
std::string EnhMetafilePresentation(const std::string& emf);
std::string Bitmap16Presentation();
std::string ClipboardFormatPresentation(std::uint32_t format, const std::string& data);
std::string StaticObject(const std::string& presentation);
std::string EmbeddedObject(const std::string& presentation);
std::string LinkObject(const std::string& presentation);
// The single-object file of an object's stream form.
std::string Kgg(int oleType, const std::string& object);

struct MemoryStream : _XOLESTREAM {
    std::string in;
    size_t pos = 0;
    std::string out;
    explicit MemoryStream(std::string bytes);
};

}  // namespace seeds
