// Reading and making the stream form of OLE 1 objects. Reading goes field
// by field through the caller's Get call-back, as the stream form carries
// no overall length: every length is checked against a limit before it is
// read, and data comes in blocks, so a damaged length costs no more memory
// than the bytes that really arrive.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>

#include "platform/gdi/muldiv.h"
#include "platform/metafile/le_view_p.h"
#include "platform/metafile/metafile.h"
#include "platform/ole1/ole1_object_p.h"
#include "platform/safe_int.h"

namespace qrx::ole1 {

namespace {

// Most that one Get call is asked for, and so most that the buffer grows ahead of bytes that have
// arrived.
constexpr size_t kBlock = 64 * 1024;
constexpr size_t kMaxName = 4096;

// Collects all that it reads in `bytes` and keeps the first failure: from then on Take refuses and
// U32 gives 0, so a caller may read several fields in a row and ask ok() once, before it acts on
// any of them.
class Reader {
public:
    using Get = std::function<size_t(char*, size_t)>;
    explicit Reader(Get get) : get_(std::move(get)) {}

    // Callers note bytes.size() before a read and find the field by that offset afterwards; a
    // pointer or view taken earlier may dangle once a later Take grows the string.
    std::string bytes;  // everything read so far

    bool ok() const { return status_ == kOk; }
    Status status() const { return status_; }
    void Damaged() {
        if (status_ == kOk) status_ = kDamaged;
    }

    bool Take(size_t n) {
        if (!ok()) return false;
        // Compared with the room left, not as size + n, so a huge length cannot wrap round.
        if (n > kMaxObjectBytes - std::min<size_t>(bytes.size(), kMaxObjectBytes)) {
            Damaged();
            return false;
        }
        while (n > 0) {
            size_t chunk = std::min(n, kBlock), old = bytes.size();
            bytes.resize(old + chunk);
            // Get's answer is capped at what was asked, so an overstated count cannot upset the
            // sizes below.
            size_t got = std::min(get_(bytes.data() + old, chunk), chunk);
            if (got < chunk) {
                // A short answer is final, with no second try; the string is cut back to the bytes
                // that came, leaving no zero filling at its end.
                bytes.resize(old + got);
                status_ = kStreamFailed;
                return false;
            }
            n -= chunk;
        }
        return true;
    }

    std::uint32_t U32() {
        size_t at = bytes.size();
        if (!Take(4)) return 0;
        return LeView(bytes).U32(at);
    }

    // A name: u32 length counting its zero byte, then the bytes.
    bool Name(std::string& out) {
        std::uint32_t n = U32();
        if (!ok()) return false;
        if (n > kMaxName) {
            Damaged();
            return false;
        }
        size_t at = bytes.size();
        if (!Take(n)) return false;
        out = bytes.substr(at, n);
        // The name ends at its first zero byte: length 4 with "DIB\0" gives "DIB". Without a zero
        // find gives npos and the whole field stays; length 0 gives an empty name.
        out.resize(std::min(out.size(), out.find('\0')));
        return true;
    }

private:
    Get get_;
    Status status_ = kOk;
};

// Pixels to hundredths of a millimetre, 2540 to the inch: 192 pixels at 96 dpi give 5080. A dpi of
// 0 or less counts as 96.
int HiMetricOf(int pixels, int dpi) { return MulDiv(pixels, 2540, dpi > 0 ? dpi : 96); }

// A 16-bit device bitmap (type, width, height, row bytes, planes, bits a
// pixel, the rows top first) as a device-independent one: monochrome and
// 24-bit ones only.
std::optional<Dib> FromBitmap16(std::string_view b) {
    LeView v(b);
    int width = v.I16(2), height = v.I16(4), rowBytes = v.I16(6), planes = v.U8(8), bits = v.U8(9);
    // failed() has to be ruled out first: the header's last byte is at offset 9, so past this
    // point b holds at least 10 bytes and b.size() - 10 below cannot wrap.
    if (v.failed() || planes != 1 || (bits != 1 && bits != 24) || width <= 0 || height <= 0 || rowBytes <= 0)
        return std::nullopt;
    // A row must hold its pixels: 10 pixels of 24 bits are 240 bits, so rowBytes must be at least
    // 30.
    if (std::int64_t(rowBytes) * 8 < std::int64_t(width) * bits) return std::nullopt;
    if (std::uint64_t(rowBytes) * std::uint64_t(height) > b.size() - 10) return std::nullopt;
    Dib d = Dib::Create(width, height, bits, true);
    if (!d.IsValid()) return std::nullopt;
    if (bits == 1) d.palette = {0x000000, 0xFFFFFF};
    // Row lengths differ by padding: 10 monochrome pixels take 2 bytes in a word-aligned row but 4
    // in a DIB's, so only the shorter length is copied and each side steps by its own.
    const size_t copy = std::min<size_t>(size_t(rowBytes), size_t(d.Stride()));
    for (int y = 0; y < height; ++y)
        std::copy_n(b.data() + 10 + size_t(y) * size_t(rowBytes), copy, d.bits.data() + size_t(y) * d.Stride());
    return d;
}

Status ReadPresentation(Reader& r, Presentation& p) {
    // Where the class name's length field starts; StaticStreamFrom cuts the stream here.
    p.classAt = r.bytes.size();
    if (!r.Name(p.className)) return r.status();
    const std::string& c = p.className;
    if (c == "METAFILEPICT" || c == "DIB" || c == "BITMAP" || c == "ENHMETAFILE") {
        p.width = AbsInt(std::int32_t(r.U32()));
        p.height = AbsInt(std::int32_t(r.U32()));
        std::uint32_t size = r.U32();
        size_t at = r.bytes.size();
        if (!r.Take(size)) return r.status();
        // A view into r.bytes, valid only because nothing more is read before the branches below
        // have copied or converted it.
        std::string_view data = std::string_view(r.bytes).substr(at, size);
        if (c == "METAFILEPICT") {
            // Eight bytes with the extents at offsets 2 and 4 stand before the metafile itself;
            // fewer would also make substr(8) throw.
            if (size < 8) return kDamaged;
            LeView v(data);
            p.xExt = v.I16(2);
            p.yExt = v.I16(4);
            p.data = std::string(data.substr(8));
            p.type = Presentation::kMetafile;
        } else if (c == "DIB") {
            p.data = std::string(data);
            p.dib = ReadPackedDib(data);
            p.type = Presentation::kDib;
        } else if (c == "BITMAP") {
            p.dib = FromBitmap16(data);
            p.type = Presentation::kDib;
        } else {
            p.data = std::string(data);
            p.type = Presentation::kEnhMetafile;
        }
    } else {
        // Another clipboard format: its number (0: a name follows) and data.
        std::uint32_t format = r.U32();
        std::string formatName;
        // ok() is asked first because a failed U32 also gives 0, which would pass for "a name
        // follows".
        if (r.ok() && format == 0 && !r.Name(formatName)) return r.status();
        std::uint32_t size = r.U32();
        size_t at = r.bytes.size();
        if (!r.Take(size)) return r.status();
        p.data = r.bytes.substr(at, size);
        // These numbers lead to the same types as the class names above. No width or height is
        // read in this branch.
        if (format == 8) {
            p.dib = ReadPackedDib(p.data);
            p.type = Presentation::kDib;
        } else if (format == 14) {
            p.type = Presentation::kEnhMetafile;
        } else if (format == 3) {
            p.type = Presentation::kMetafile;
        }
    }
    // A presentation that does not read is kept as bytes but draws nothing.
    if ((p.type == Presentation::kMetafile && !IsWholeMetafile(p.data)) || (p.type == Presentation::kDib && !p.dib) ||
        (p.type == Presentation::kEnhMetafile && !ReadEnhMetafileHeader(p.data))) {
        // Still kOk at the end: an unreadable picture does not fail the object around it.
        p.type = Presentation::kNone;
        p.dib.reset();
    }
    // Sizes the stream does not give come from the picture.
    if (p.width == 0 || p.height == 0) {
        if (p.dib) {
            // If either size is 0 both are replaced, so the two come from one source.
            p.width = HiMetricOf(p.dib->width, 96);
            p.height = HiMetricOf(p.dib->height, 96);
        } else if (p.type == Presentation::kMetafile && p.xExt > 0 && p.yExt > 0) {
            p.width = p.xExt;
            p.height = p.yExt;
        } else if (p.type == Presentation::kEnhMetafile) {
            std::optional<EnhMetafileHeader> h = ReadEnhMetafileHeader(p.data);
            // h needs no test: the check above has already turned data without a readable header
            // into kNone.
            p.width = AbsInt(h->frame.Width());
            p.height = AbsInt(h->frame.Height());
        }
    }
    return kOk;
}

Status Parse(Reader& r, Object& o) {
    r.U32();  // version
    std::uint32_t format = r.U32();
    if (!r.ok()) return r.status();
    switch (format) {
        case kFormatLink:
        case kFormatEmbedded: {
            o.kind = format == kFormatLink ? Kind::kLink : Kind::kEmbedded;
            std::string topic, item;
            if (!r.Name(o.className) || !r.Name(topic) || !r.Name(item)) return r.status();
            if (format == kFormatEmbedded) {
                // Stepped over, not copied out: the native data stays in Reader::bytes. If the
                // length itself fails, Take(0) fails too.
                r.Take(r.U32());  // native data
            } else {
                std::string network;
                r.Name(network);
                r.U32();
                o.linkUpdate = int(r.U32());
            }
            r.U32();
            std::uint32_t presentation = r.U32();
            // Needed before the 0 test: a stream that broke off also gives 0 here and would pass
            // for an object without a presentation.
            if (!r.ok()) return r.status();
            if (presentation == 0) return kOk;
            if (presentation != kFormatPresentation) return kDamaged;
            return ReadPresentation(r, o.presentation);
        }
        case kFormatStatic:
        case kFormatPresentation: {
            o.kind = Kind::kStatic;
            Status s = ReadPresentation(r, o.presentation);
            // Set even when the presentation failed, with whatever name was read by then.
            o.className = o.presentation.className;
            return s;
        }
        default:
            return kDamaged;
    }
}

void PutName(std::string& out, std::string_view name) {
    // The length counts the closing zero, as Reader::Name expects: "DIB" is written as 4.
    PutLe(out, std::uint32_t(name.size() + 1), 4);
    out += name;
    out.push_back('\0');
}

}  // namespace

Status ReadObjectStream(Stream* stream, Object& out) {
    if (!stream || !stream->lpstbl || !stream->lpstbl->Get) return kBadArgument;
    // Blocks are at most kBlock, so the narrowing to 32 bits loses nothing. Reading stops at the
    // object's end and leaves what follows in the stream unread.
    Reader r([stream](char* buf, size_t n) -> size_t { return stream->lpstbl->Get(stream, buf, std::uint32_t(n)); });
    Status s = Parse(r, out);
    // Handed over on failure too, so out.bytes then holds the part that was read; only a bad
    // argument leaves out untouched.
    out.bytes = std::move(r.bytes);
    return s;
}

Status ParseObjectBytes(const std::string& bytes, Object& out) {
    size_t pos = 0;
    Reader r([&bytes, &pos](char* buf, size_t n) -> size_t {
        // pos never passes the end, so bytes that stop too early give a short answer and end as
        // kStreamFailed, not kDamaged.
        size_t k = std::min(n, bytes.size() - pos);
        std::copy_n(bytes.data() + pos, k, buf);
        pos += k;
        return k;
    });
    Status s = Parse(r, out);
    // Unlike a stream, the string must hold one object and nothing after it.
    if (s == kOk && pos != bytes.size()) s = kDamaged;
    out.bytes = std::move(r.bytes);
    return s;
}

std::string StaticStreamFrom(const Object& source) {
    const Presentation& p = source.presentation;
    // Version and format take the first 8 bytes, so a smaller classAt cannot come from a parsed
    // object. Without a presentation the answer is empty.
    if (p.className.empty() || p.classAt < 8 || p.classAt >= source.bytes.size()) return {};
    std::string out = source.bytes.substr(0, 4);  // the version as it was
    PutLe(out, kFormatStatic, 4);
    // The presentation is the last thing Parse reads, so the rest of the bytes is exactly that.
    // With classAt 60, bytes 4 to 59 give way to the 4-byte static format.
    out += source.bytes.substr(p.classAt);
    return out;
}

std::string StaticStreamOfDib(const Dib& dib, int dpi) {
    std::string packed = WritePackedDib(dib);
    if (packed.empty()) return {};
    std::string out;
    PutLe(out, kStreamVersion, 4);
    PutLe(out, kFormatStatic, 4);
    // From here the fields follow the order in which ReadPresentation takes them: name, width,
    // height, data size, data.
    PutName(out, "DIB");
    PutLe(out, std::uint32_t(HiMetricOf(dib.width, dpi)), 4);
    PutLe(out, std::uint32_t(HiMetricOf(dib.height, dpi)), 4);
    PutLe(out, std::uint32_t(packed.size()), 4);
    return out + packed;
}

}  // namespace qrx::ole1
