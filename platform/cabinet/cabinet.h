#pragma once
// Cabinet (MSCF) files: the cabinet test and the copy of its members, in the
// shape the host's cabinet code expects of a decompressor. The copy asks
// the caller, member by member, where to write it (an open descriptor) and
// tells it when a member is written, with the member's DOS time stamp and
// attributes, so the caller decides names, times and modes itself.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qrx {

// Attribute bits of a cabinet member.
enum : unsigned {
    kCabAttrReadOnly = 0x01,
    kCabAttrHidden = 0x02,
    kCabAttrSystem = 0x04,
    kCabAttrArchive = 0x20,
};

struct CabMember {
    std::string name;  // CP932, as stored (may hold backslashes)
    uint32_t size = 0;
    uint16_t dosDate = 0, dosTime = 0;  // local time, DOS packed
    unsigned attributes = 0;
};

// True when the file at the Windows path is a cabinet whose headers read.
bool IsCabinetFile(std::string_view winPath);

// Copies the members of the cabinet at the Windows path. copyFile answers 0
// to pass a member over, -1 to stop the copy (a failure), else an open
// descriptor that the member is written into; closeFile is then called with
// that descriptor (the caller closes it) and answers false to stop. False
// when the cabinet cannot be read, a member cannot be written whole, or a
// call-back stopped the copy.
bool CopyCabinet(std::string_view winPath, const std::function<int(const CabMember&)>& copyFile,
                 const std::function<bool(const CabMember&, int fd)>& closeFile);

}  // namespace qrx
