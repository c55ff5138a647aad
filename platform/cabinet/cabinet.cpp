// The cabinet reader's library: cabinets read through libmspack.
#include "platform/cabinet/cabinet.h"

#include <mspack.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/cp932.h"
#include "platform/facility.h"
#include "platform/files.h"

namespace qrx {
namespace {

// libmspack reaches files through this table only: the cabinet through the
// file layer by its Windows path (a held file is read as it is held), a
// member's target through the descriptor the caller gave,
// named by a marker the library passes back unchanged.
constexpr char kDescriptorMarker[] =
    "\x01"
    "fd:";

// What stands behind the library's opaque mspack_file pointer: Open makes it, the other calls cast
// it back and Close deletes it.
struct CabFile {
    int fd = -1;
    bool owned = false;  // the caller's descriptors stay open
};

mspack_file* Open(mspack_system*, const char* name, int mode) {
    auto* f = new CabFile;
    const size_t markerLen = sizeof kDescriptorMarker - 1;
    if (std::strncmp(name, kDescriptorMarker, markerLen) == 0) {
        if (mode != MSPACK_SYS_OPEN_WRITE) {
            delete f;
            return nullptr;
        }
        // Reads back the number Extract put after the marker: the marker followed by 7 gives
        // descriptor 7.
        f->fd = std::atoi(name + markerLen);
    } else {
        // The library only ever reads the cabinet itself.
        if (mode != MSPACK_SYS_OPEN_READ) {
            delete f;
            return nullptr;
        }
        f->fd = FileOpen(name, kOpenRead);
        f->owned = true;
    }
    if (f->fd < 0) {
        delete f;
        return nullptr;
    }
    return reinterpret_cast<mspack_file*>(f);
}

void Close(mspack_file* file) {
    auto* f = reinterpret_cast<CabFile*>(file);
    if (f && f->owned) FileClose(f->fd);
    delete f;
}

// Repeats short reads, so a count below bytes means the end of the file; an error gives -1 even if
// some bytes had arrived.
int Read(mspack_file* file, void* buffer, int bytes) {
    auto* f = reinterpret_cast<CabFile*>(file);
    int done = 0;
    while (done < bytes) {
        ssize_t n = ::read(f->fd, static_cast<char*>(buffer) + done, size_t(bytes - done));
        if (n < 0) return -1;
        if (n == 0) break;
        done += int(n);
    }
    return done;
}

int Write(mspack_file* file, void* buffer, int bytes) {
    auto* f = reinterpret_cast<CabFile*>(file);
    int done = 0;
    while (done < bytes) {
        ssize_t n = ::write(f->fd, static_cast<const char*>(buffer) + done, size_t(bytes - done));
        // A write that takes nothing counts as a failure too, or the loop might never end.
        if (n <= 0) return -1;
        done += int(n);
    }
    return done;
}

int Seek(mspack_file* file, off_t offset, int mode) {
    auto* f = reinterpret_cast<CabFile*>(file);
    int whence = mode == MSPACK_SYS_SEEK_START ? SEEK_SET : mode == MSPACK_SYS_SEEK_CUR ? SEEK_CUR : SEEK_END;
    return ::lseek(f->fd, offset, whence) < 0 ? -1 : 0;
}

off_t Tell(mspack_file* file) { return ::lseek(reinterpret_cast<CabFile*>(file)->fd, 0, SEEK_CUR); }

void Message(mspack_file*, const char*, ...) {}
void* Alloc(mspack_system*, size_t bytes) { return std::malloc(bytes); }
void Free(void* p) { std::free(p); }
// The library passes the source first, the reverse of memmove's order.
void Copy(void* src, void* dst, size_t bytes) { std::memmove(dst, src, bytes); }

mspack_system& System() {
    // Filled by position, so the order must stay that of libmspack's struct. It is static because
    // the decompressor keeps using the table after this call.
    static mspack_system sys = {Open, Close, Read, Write, Seek, Tell, Message, Alloc, Free, Copy, nullptr};
    return sys;
}

// One open cabinet and its decompressor, released together.
class OpenCabinet {
public:
    // Keeps its own copy of the path: the view need not end in a NUL, and the library holds on to
    // the name until the cabinet is closed. If either step fails, cab_ stays null, which callers
    // test through Cabinet().
    explicit OpenCabinet(std::string_view winPath) : path_(winPath) {
        cabd_ = mspack_create_cab_decompressor(&System());
        if (cabd_) cab_ = cabd_->open(cabd_, path_.c_str());
    }
    ~OpenCabinet() {
        // The cabinet is closed through its decompressor, so it has to go first.
        if (cab_) cabd_->close(cabd_, cab_);
        if (cabd_) mspack_destroy_cab_decompressor(cabd_);
    }
    OpenCabinet(const OpenCabinet&) = delete;
    OpenCabinet& operator=(const OpenCabinet&) = delete;

    mscabd_cabinet* Cabinet() const { return cab_; }
    // Needs an opened cabinet, as cabd_ is used untested. The descriptor travels as text in the
    // file name, since the library's extract call takes only a name.
    bool Extract(mscabd_file* file, int fd) {
        const std::string target = kDescriptorMarker + std::to_string(fd);
        return cabd_->extract(cabd_, file, target.c_str()) == MSPACK_ERR_OK;
    }

private:
    std::string path_;
    mscab_decompressor* cabd_ = nullptr;
    mscabd_cabinet* cab_ = nullptr;
};

CabMember MemberOf(const mscabd_file& f) {
    CabMember m;
    const std::string raw = f.filename ? f.filename : "";
    // Names flagged as UTF-8 are turned into this system's text; others are
    // taken as the code page they were stored in.
    m.name = (f.attribs & MSCAB_ATTRIB_UTF_NAME) ? Utf8ToCp932(raw) : raw;
    m.size = f.length;
    // Packed as year since 1980, month and day: 15 March 2024 gives 44 << 9 | 3 << 5 | 15 =
    // 0x586F.
    m.dosDate = uint16_t(((f.date_y - 1980) & 0x7F) << 9 | (f.date_m & 0x0F) << 5 | (f.date_d & 0x1F));
    // Seconds are halved to fit five bits, so an odd second is lost: 13:45:31 gives 13 << 11 | 45
    // << 5 | 15 = 0x6DAF.
    m.dosTime = uint16_t((f.time_h & 0x1F) << 11 | (f.time_m & 0x3F) << 5 | ((f.time_s / 2) & 0x1F));
    // The name-encoding and execute flags share this field with the DOS attributes and are taken
    // out.
    m.attributes = unsigned(f.attribs) & ~unsigned(MSCAB_ATTRIB_UTF_NAME | MSCAB_ATTRIB_EXEC);
    return m;
}

bool IsCabinet(std::string_view winPath) {
    OpenCabinet cab(winPath);
    return cab.Cabinet() != nullptr;
}

// Walks the members in the cabinet's order and stops at the first failure; members already written
// are not undone here. A cabinet without members succeeds. As 0 means pass over, descriptor 0
// cannot be a target.
bool CopyMembers(std::string_view winPath, const std::function<int(const CabMember&)>& copyFile,
                 const std::function<bool(const CabMember&, int fd)>& closeFile) {
    OpenCabinet cab(winPath);
    if (!cab.Cabinet()) return false;
    for (mscabd_file* f = cab.Cabinet()->files; f; f = f->next) {
        const CabMember member = MemberOf(*f);
        const int fd = copyFile(member);
        if (fd == 0) continue;
        if (fd < 0) return false;
        const bool written = cab.Extract(f, fd);
        // Called even when the extraction failed, because closing the descriptor is the caller's
        // part; the two results are tested only afterwards.
        const bool closed = closeFile(member, fd);
        if (!written || !closed) return false;
    }
    return true;
}

}  // namespace

}  // namespace qrx

QRX_FACILITY_ENTRY const void* QrxFacility_cabinet() {
    // Static, so the pointer handed out stays valid after the return. It goes out untyped, so the
    // receiver must read it as a CabinetFacility.
    static const qrx::CabinetFacility table{qrx::IsCabinet, qrx::CopyMembers};
    return &table;
}
