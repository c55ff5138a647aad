// Pasted pictures: making them, their record, and their operations.
// Drawing is in fig_picture_draw.cpp.
#include "engine/document/pictures/fig_picture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/common/env/applog.h"
#include "engine/common/env/fio.h"
#include "engine/common/items/record_io.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/figures/fig_env.h"
#include "engine/document/figures/fig_stream.h"
#include "engine/document/pictures/jpeg.h"
#include "platform/cp932.h"
#include "platform/gdi/image_dc.h"
#include "platform/gdi/muldiv.h"
#include "platform/metafile/metafile.h"
#include "platform/msgbox.h"

namespace {

// Makes, stores, copies and converts pictures pasted into a document. A picture is held either as
// an OLE object in object_ or as its raw bytes in bytes_, with a decoded bitmap beside them for
// JPEG. The OLE library reads and writes through StreamGet and StreamPut, which work on the string
// transfer_ points to, so that pointer is set just before a load or save and cleared right after.
// Stored data that yields no usable object stays in bytes_ and is written back unchanged. Write,
// GetStoredSize and the reading constructor must agree on the record layout.
constexpr const char* kStatic = "Static";
constexpr const char* kStdFileEditing = "StdFileEditing";
constexpr int kRenderDraw = 1;
constexpr unsigned kClipFormatNone = 0;
constexpr int kClipboardJpegQuality = 50;
constexpr std::size_t kReadBlock = 64 * 1024;

// A function-local static is ready at its first use, whatever order other static objects are set
// up in.
WindowResolutionQuery& ResolutionQuery() {
    static WindowResolutionQuery query;
    return query;
}

// Decides whether stored data is offered to the OLE library. Data of an unknown type is not; the
// reader then shows its message and keeps the bytes.
bool IsObjectType(int type) {
    return type == PIC_TYPE_STATIC || type == PIC_TYPE_EMBEDDED || type == PIC_TYPE_LINK ||
           type == PIC_TYPE_EMBEDDED_EXTRA;
}

// Decodes with the image error messages off, as every decoding of a
// picture does; the switch is put back afterwards.
class QuietImageErrors {
public:
    // Saves the state found instead of assuming it was on, so nested uses leave messages off until
    // the outermost one ends.
    QuietImageErrors() : was_(ImageErrorMessagesOn()) { SetImageErrorMessages(false); }
    ~QuietImageErrors() { SetImageErrorMessages(was_); }

private:
    bool was_;
};

// Works on its own copy of the rectangle and shifts all four edges, so the size is unchanged.
qrx::Rect Moved(qrx::Rect r, qrx::Point p) {
    r.left += p.x;
    r.right += p.x;
    r.top += p.y;
    r.bottom += p.y;
    return r;
}

// The frame of an enhanced metafile: its header's frame corner in page units.
bool EmfFrame(const std::string& bytes, qrx::Rect& frame) {
    std::optional<qrx::EnhMetafileHeader> h = qrx::ReadEnhMetafileHeader(bytes);
    if (!h) return false;
    // The header gives the frame in hundredths of a millimetre, 2540 to the inch, and the page
    // uses 1440 units to the inch: a right edge of 5080 becomes 2880. Starting from 0, 0 keeps any
    // margin before the drawing as part of the picture.
    frame = qrx::Rect{0, 0, qrx::MulDiv(h->frame.right, 1440, 2540), qrx::MulDiv(h->frame.bottom, 1440, 2540)};
    return true;
}

void LogPoint(qrx::Point p) {
    char line[64];
    std::snprintf(line, sizeof line, "spos(%d,%d)", p.x, p.y);
    WriteOpeLog(line);
}

// Reads length bytes at an engine handle in blocks, after checking that
// the file holds them.
bool ReadFromHandle(int handle, std::uint32_t length, std::string& out) {
    out.clear();
    const int64_t at = FioTell(handle), size = FioFileSize(handle);
    // Measures from the current position, not the start: with 1000 bytes in the file and the
    // position at 400, a length of 700 is refused because 600 are left. Testing size < at first
    // keeps the difference from being negative.
    if (at < 0 || size < at || int64_t(length) > size - at || length > kMaxPictureBytes) {
        // The shared error flag is set as well, so code that looks only at FioError also learns of
        // the failure.
        FioError |= FIO_SHORT_READ;
        return false;
    }
    for (std::uint32_t left = length; left > 0;) {
        const std::size_t n = std::min<std::size_t>(left, kReadBlock);
        const std::size_t old = out.size();
        out.resize(old + n);
        if (FioRead(handle, out.data() + old, n) != long(n)) {
            // A partial read is thrown away, so after a failure the output is empty.
            out.clear();
            return false;
        }
        left -= std::uint32_t(n);
    }
    return true;
}

}  // namespace

// ---- free helpers ---------------------------------------------------------------

void SetWindowResolutionQuery(WindowResolutionQuery query) { ResolutionQuery() = std::move(query); }

qrx::Size WindowResolution(qrx::Hwnd window) {
    // Without a query, or when it answers zero or less, 96 pixels per inch is used.
    // PageSizeOfPixels divides by these values, so they must not be zero.
    qrx::Size s = ResolutionQuery() ? ResolutionQuery()(window) : qrx::Size{96, 96};
    if (s.cx <= 0) s.cx = 96;
    if (s.cy <= 0) s.cy = 96;
    return s;
}

qrx::Rect FrameFromOleBounds(const qrx::Rect& b) {
    // Only the low 16 bits of the bounds count. The width is read as positive and the height as
    // negative, since OLE measures upwards and the bottom lies below zero. A right of 2540 and a
    // bottom of -2540 give 1440 by 1440 page units.
    const int width = int(unsigned(b.right) & 0xFFFFu);
    const int height = int(unsigned(b.bottom) | 0xFFFF0000u);
    return qrx::Rect{b.left, b.top, qrx::MulDiv(width, 1440, 2540), -qrx::MulDiv(height, 1440, 2540)};
}

qrx::Size PageSizeOfPixels(int width, int height, qrx::Size ppi) {
    // At 96 pixels per inch, 192 pixels become 2880 page units.
    return qrx::Size{qrx::MulDiv(width, 1440, ppi.cx), qrx::MulDiv(height, 1440, ppi.cy)};
}

bool PathLooksLikeEmf(const std::string& path) {
    return path.find(".EMF") != std::string::npos || path.find(".emf") != std::string::npos;
}

std::unique_ptr<GGG_DATA> MakePictureFromStream(FigureListDocument* document, RecordReader& in) {
    // A document of another class casts to null, and the picture is then built without an owner.
    return std::make_unique<GOLE_DATA>(dynamic_cast<GFILE_DATA*>(document), in);
}

// ---- records and names ------------------------------------------------------------

GOLE_DATA::GOLE_DATA(GFILE_DATA* owner) : GGG_RECT(FIG_OLE), owner_(owner) {
    TakeDefaultAttrs(FIG_HAS_LINE | FIG_HAS_FILL);
    InitRecords();
}

// Each constructor calls this before any OLE call. The records point back to this very figure, so
// a copy needs records of its own and cannot take over those of its source.
void GOLE_DATA::InitRecords() {
    // The tables are the same for all pictures and must outlive them, since the records keep only
    // pointers.
    static const _XOLESTREAMVTBL kMemoryStream{&GOLE_DATA::StreamGet, &GOLE_DATA::StreamPut};
    static const OleCallbackTables kTables;
    client_ = std::make_unique<OLEClient>();
    client_->lpvtbl = &kTables.client;
    client_->figure = this;
    stream_ = std::make_unique<OLEStream>();
    stream_->lpstbl = &kMemoryStream;
    stream_->figure = this;
    // Every picture takes a name of its owner, whether or not it makes an object.
    objectName_ = owner_ ? owner_->NextObjectName() : std::string("ObjB0");
}

// A figure without an owner has no window and, in the next method, no file handle.
qrx::Hwnd GOLE_DATA::OwnerWindow() const { return owner_ ? owner_->Owner() : 0; }

int GOLE_DATA::OleFileHandle() const { return owner_ ? owner_->FileHandle() : -1; }

void GOLE_DATA::OleObjectChanged() {
    if (!owner_) return;
    owner_->SetChanged(true);
    // Without the view's mapping at hand the whole window is repainted.
    InvalidateWindowRect(owner_->Owner(), qrx::Rect{-32768, -32768, 32767, 32767}, true);
}

void GOLE_DATA::SetHostNames() {
    if (object_) OleSetHostNames(object_, GetAppName(), owner_ ? owner_->GetClientDocName().c_str() : "");
}

// Does not release an object held before: callers come here with none, or delete the old one
// first.
void GOLE_DATA::TakeObject(_XOLEOBJECT* object) {
    object_ = object;
    SetHostNames();
}

std::uint32_t GOLE_DATA::StreamGet(_XOLESTREAM* stream, void* buffer, std::uint32_t count) {
    auto* s = static_cast<OLEStream*>(stream);
    auto* f = s ? static_cast<GOLE_DATA*>(s->figure) : nullptr;
    // Outside a load transfer_ is null, and the library is told that nothing could be read.
    if (!f || !f->transfer_) return 0;
    std::size_t left = f->transfer_->size() - f->transferPos_;
    // Gives the smallest of what was asked for, what is left in the string and what the limit
    // allows. With 100 bytes, the position at 90 and a request for 64, 10 bytes are delivered.
    if (s->readLimit >= 0) left = std::min<std::size_t>(left, std::size_t(s->readLimit));
    const std::size_t n = std::min<std::size_t>(count, left);
    if (n) std::memcpy(buffer, f->transfer_->data() + f->transferPos_, n);
    f->transferPos_ += n;
    // The limit counts down with each read, so it holds for the whole load and not per call. A
    // negative limit is left alone and means none.
    if (s->readLimit >= 0) s->readLimit -= std::int64_t(n);
    return std::uint32_t(n);
}

std::uint32_t GOLE_DATA::StreamPut(_XOLESTREAM* stream, const void* buffer, std::uint32_t count) {
    auto* s = static_cast<OLEStream*>(stream);
    auto* f = s ? static_cast<GOLE_DATA*>(s->figure) : nullptr;
    if (!f || !f->transfer_) return 0;
    // A block that would pass the size limit is refused whole; returning 0 tells the library that
    // the write failed.
    if (f->transfer_->size() + count > kMaxPictureBytes) return 0;
    f->transfer_->append(static_cast<const char*>(buffer), count);
    return count;
}

// ---- making ---------------------------------------------------------------------------

std::unique_ptr<GOLE_DATA> GOLE_DATA::FromFile(GFILE_DATA* owner, qrx::Point p, const char* path) {
    auto f = std::unique_ptr<GOLE_DATA>(new GOLE_DATA(owner));
    const std::string file = path ? path : "";
    WriteOpeLog(qrx::SJ("ファイル ドラッグドロップ貼付").c_str());
    WriteOpeLog(file.c_str());
    LogPoint(p);
    const int h = FioOpenRead(file.c_str());
    // On failure the figure is still returned, but without a picture, so callers must test it and
    // not look for null.
    if (h < 0) return f;
    const int64_t size = FioFileSize(h);
    std::string bytes;
    // The size is checked before it is narrowed to 32 bits, where a larger value would wrap to a
    // smaller one.
    const bool read = size >= 0 && size <= int64_t(kMaxPictureBytes) && ReadFromHandle(h, std::uint32_t(size), bytes);
    FioClose(h);
    if (!read) return f;
    if (PathLooksLikeEmf(file)) {
        qrx::Rect frame;
        if (!EmfFrame(bytes, frame)) return f;
        f->type_ = PIC_TYPE_EMF;
        f->bytes_ = std::move(bytes);
        f->frame_ = Moved(frame, p);
    } else {
        QuietImageErrors quiet;
        // The decoder opens the file itself; the bytes read above are kept only so that the record
        // stores the original file and not a new encoding.
        f->dib_ = JpegFileToDib(owner ? owner->Owner() : 0, file.c_str(), &f->pictureFailure_);
        if (!f->dib_) return f;
        f->type_ = PIC_TYPE_JPEG;
        f->bytes_ = std::move(bytes);
        // The frame takes the size at which the pixels appear at the window's resolution, with its
        // corner at the drop point.
        const qrx::Size s = PageSizeOfPixels(f->dib_->width, f->dib_->height, WindowResolution(f->OwnerWindow()));
        f->frame_ = Moved(qrx::Rect{0, 0, s.cx, s.cy}, p);
    }
    f->CalcBounds();
    return f;
}

std::unique_ptr<GOLE_DATA> GOLE_DATA::FromBytes(GFILE_DATA* owner, int kind, int handle, std::uint32_t length) {
    auto f = std::unique_ptr<GOLE_DATA>(new GOLE_DATA(owner));
    WriteOpeLog("GOLE_DATA::GOLE_DATA 2");
    std::string bytes;
    // Reads from the handle's present position and leaves it open; it remains the caller's.
    if (!ReadFromHandle(handle, length, bytes)) return f;
    // Any kind other than EMF is tried as JPEG.
    if (kind == PIC_BYTES_EMF) {
        qrx::Rect frame;
        if (!EmfFrame(bytes, frame)) return f;
        f->type_ = PIC_TYPE_EMF;
        // No position is passed in, so the frame starts at 0, 0 and the caller has to place it.
        f->frame_ = frame;
        f->bytes_ = std::move(bytes);
    } else {
        QuietImageErrors quiet;
        f->dib_ = JpegBytesToDib(f->OwnerWindow(), bytes, &f->pictureFailure_);
        if (!f->dib_) return f;
        f->type_ = PIC_TYPE_JPEG;
        f->bytes_ = std::move(bytes);
        const qrx::Size s = PageSizeOfPixels(f->dib_->width, f->dib_->height, WindowResolution(f->OwnerWindow()));
        f->frame_ = qrx::Rect{0, 0, s.cx, s.cy};
    }
    f->CalcBounds();
    return f;
}

std::unique_ptr<GOLE_DATA> GOLE_DATA::FromClipboard(GFILE_DATA* owner, qrx::Point p, int requestedType) {
    auto f = std::unique_ptr<GOLE_DATA>(new GOLE_DATA(owner));
    WriteOpeLog(qrx::SJ("写真貼り付け（OLE）").c_str());
    LogPoint(p);
    if (requestedType == PIC_TYPE_JPEG) {
        // The clipboard's bitmap is what a static picture of it shows.
        if (OleQueryCreateFromClip(kStatic, kRenderDraw, kClipFormatNone) == 0) {
            f->MakeFromClipboardBitmap(p);
            return f;
        }
        // If the clipboard cannot give a static picture for the bitmap route, the request
        // continues as a static object.
        requestedType = PIC_TYPE_STATIC;
    }
    f->MakeFromClipboardObject(p, requestedType);
    return f;
}

// Has the OLE library make a temporary static object, draws it into a memory bitmap and encodes
// that as JPEG. type_ and bytes_ are set only when all steps have worked, so an early return
// leaves the figure empty.
void GOLE_DATA::MakeFromClipboardBitmap(qrx::Point p) {
    const LHCLIENTDOC doc = owner_ ? LHCLIENTDOC(owner_->OleClientDoc()) : 0;
    _XOLEOBJECT* still = nullptr;
    if (OleCreateFromClip(kStatic, client_.get(), doc, objectName_.c_str(), &still, kRenderDraw, kClipFormatNone) !=
            0 ||
        !still)
        return;
    // Drawn at the pixel size the bounds give at the screen's 96 pixels per inch.
    qrx::Rect b;
    OleQueryBounds(still, &b);
    // The bounds are in hundredths of a millimetre: a right of 2540 gives 96 pixels. The height
    // comes negative, so its sign is turned: a bottom of -5080 gives 192.
    const int w = qrx::MulDiv(int(unsigned(b.right) & 0xFFFFu), 96, 2540);
    const int h = qrx::MulDiv(-int(unsigned(b.bottom) | 0xFFFF0000u), 96, 2540);
    std::optional<qrx::Dib> bitmap;
    // Sizes of zero or beyond the bitmap limit are turned away before any memory is taken for
    // them.
    if (w > 0 && h > 0 && w <= qrx::kMaxDibSide && h <= qrx::kMaxDibSide) {
        qrx::ImageDc image(w, h);
        const qrx::Rect all{0, 0, w, h};
        if (OleDraw(still, &image, &all, &all, nullptr) == 0) bitmap = image.ToDib();
    }
    // The object was needed only for drawing and is deleted whether or not the drawing worked.
    OleDelete(still);
    if (!bitmap) return;
    std::optional<std::string> jpeg = BitmapToJpegBytes(OwnerWindow(), *bitmap, kClipboardJpegQuality, nullptr);
    if (!jpeg) return;
    {
        QuietImageErrors quiet;
        // The bitmap shown is decoded from the compressed bytes and not taken from the drawing, so
        // the picture looks the same now as after saving and reading back.
        dib_ = JpegBytesToDib(OwnerWindow(), *jpeg, &pictureFailure_);
    }
    if (!dib_) return;
    type_ = PIC_TYPE_JPEG;
    bytes_ = std::move(*jpeg);
    const qrx::Size s = PageSizeOfPixels(bitmap->width, bitmap->height, WindowResolution(OwnerWindow()));
    frame_ = Moved(qrx::Rect{0, 0, s.cx, s.cy}, p);
    CalcBounds();
}

// Keeps the clipboard content as a live OLE object: a link, an embedded object or a static
// picture, depending on the requested type.
void GOLE_DATA::MakeFromClipboardObject(qrx::Point p, int requestedType) {
    const LHCLIENTDOC doc = owner_ ? LHCLIENTDOC(owner_->OleClientDoc()) : 0;
    _XOLEOBJECT* made = nullptr;
    OLESTATUS s;
    if (requestedType == PIC_TYPE_LINK) {
        s = OleCreateLinkFromClip(kStdFileEditing, client_.get(), doc, objectName_.c_str(), &made, kRenderDraw,
                                  kClipFormatNone);
    } else {
        const bool still = requestedType == PIC_TYPE_STATIC;
        s = OleCreateFromClip(still ? kStatic : kStdFileEditing, client_.get(), doc, objectName_.c_str(), &made,
                              kRenderDraw, kClipFormatNone);
    }
    // An object that could not be made leaves nothing to add.
    if (s != 0 || !made) return;
    if (requestedType != PIC_TYPE_STATIC) OleSetLinkUpdateOptions(made, 0);
    // The object and its type are set together once creation has succeeded; before that the figure
    // is still empty.
    object_ = made;
    type_ = requestedType;
    qrx::Rect b;
    OleQueryBounds(object_, &b);
    // The frame size comes from the object's own bounds and its corner from the paste point.
    frame_ = Moved(FrameFromOleBounds(b), p);
    CalcBounds();
    SetHostNames();
}

// ---- the stream ------------------------------------------------------------------------

GOLE_DATA::GOLE_DATA(GFILE_DATA* owner, RecordReader& in) : GGG_RECT(FIG_OLE, in), owner_(owner) {
    InitRecords();
    // Fields are read in the order Write puts them out: type, frame, the extra value for one type
    // only, length, data.
    type_ = in.I16();
    frame_ = ReadStoredRect(in);
    if (type_ == PIC_TYPE_EMBEDDED_EXTRA) extra_ = in.U32();
    const std::uint32_t length = in.U32();
    // After a failed read the length means nothing, so the constructor stops before using it. The
    // figure remains valid but empty.
    if (!in.ok()) return;
    ReadData(in, length);
    if (!in.ok()) return;
    if (type_ == PIC_TYPE_JPEG) {
        DecodeStoredJpeg();
    } else if (type_ != PIC_TYPE_EMF) {
        if (IsObjectType(type_)) LoadStoredObject(length);
        if (!object_) AppMessageBox(OwnerWindow(), "OLE Read Error", nullptr, qrx::MB_OK);
    }
    CalcBounds();
}

void GOLE_DATA::ReadData(RecordReader& in, std::uint32_t length) {
    // UINT64_MAX stands for a reader that does not know how much is left; then only the fixed
    // limit applies.
    if (length > kMaxPictureBytes || (in.Remaining() != UINT64_MAX && length > in.Remaining())) {
        in.Damaged("picture data length", long(length));
        return;
    }
    // Memory grows one block at a time and stops when the reader fails, so a false length in a
    // short stream costs at most one block beyond the real data.
    for (std::uint32_t left = length; left > 0 && in.ok();) {
        const std::size_t n = std::min<std::size_t>(left, kReadBlock);
        const std::size_t at = bytes_.size();
        bytes_.resize(at + n);
        in.Bytes(bytes_.data() + at, n);
        left -= std::uint32_t(n);
    }
}

void GOLE_DATA::DecodeStoredJpeg() {
    QuietImageErrors quiet;
    // The bytes stay whatever the decoder says: they are written back as read.
    dib_ = JpegBytesToDib(OwnerWindow(), bytes_, &pictureFailure_);
}

void GOLE_DATA::LoadStoredObject(std::uint32_t length) {
    const LHCLIENTDOC doc = owner_ ? LHCLIENTDOC(owner_->OleClientDoc()) : 0;
    const char* protocol = type_ == PIC_TYPE_STATIC ? kStatic : kStdFileEditing;
    _XOLEOBJECT* loaded = nullptr;
    // The object may take its own bytes and no more.
    stream_->readLimit = length;
    // Lends bytes_ to StreamGet for the duration of the load. It must not change until transfer_
    // is cleared again.
    transfer_ = &bytes_;
    transferPos_ = 0;
    const OLESTATUS s = OleLoadFromStream(stream_.get(), protocol, client_.get(), doc, objectName_.c_str(), &loaded);
    transfer_ = nullptr;
    stream_->readLimit = -1;
    if (type_ != PIC_TYPE_STATIC && s == 0 && loaded) OleSetLinkUpdateOptions(loaded, 0);
    if (type_ == PIC_TYPE_STATIC && s != 0) {
        char text[32];
        std::snprintf(text, sizeof text, "err=%d", int(s));
        AppMessageBox(0, text, nullptr, qrx::MB_OK);
    }
    if (s != 0 || !loaded) {
        // The library may report an error and still hand back an object, which would otherwise be
        // lost.
        if (loaded) OleDelete(loaded);
        return;  // the stored data stays, to be written back as it came
    }
    // An object that did not take all of its data keeps the data instead:
    // writing the object alone would drop the rest.
    if (transferPos_ != bytes_.size()) {
        OleDelete(loaded);
        return;
    }
    // From here on the object alone holds the data. DataSize and Write ask the object first, so
    // keeping the bytes would only double the memory.
    bytes_.clear();
    bytes_.shrink_to_fit();
    TakeObject(loaded);
}

// Gives the copy its own records, object name and decoded bitmap, and then clones the OLE object.
// The owner pointer is shared, so the copy belongs to the same document as its source.
GOLE_DATA::GOLE_DATA(const GOLE_DATA& src)
    : GGG_RECT(src),
      type_(src.type_),
      extra_(src.extra_),
      owner_(src.owner_),
      pictureFailure_(src.pictureFailure_),
      bytes_(src.bytes_) {
    WriteOpeLog("GOLE_DATA::Copy");
    InitRecords();
    if (src.dib_) dib_ = std::make_unique<qrx::Dib>(*src.dib_);
    if (!src.object_) return;
    const LHCLIENTDOC doc = owner_ ? LHCLIENTDOC(owner_->OleClientDoc()) : 0;
    _XOLEOBJECT* clone = nullptr;
    if (OleClone(src.object_, client_.get(), doc, objectName_.c_str(), &clone) == 0 && clone) {
        TakeObject(clone);
        return;
    }
    // The copy keeps the source's data rather than losing the picture.
    std::string data;
    // The copy then has bytes but no object: it counts as a placeholder, yet writes the full
    // picture data when saved.
    if (src.SaveObject(data)) bytes_ = std::move(data);
}

GOLE_DATA::~GOLE_DATA() {
    if (object_) {
        // A zero status means the object is still open in its server, and it has to be closed
        // before it is deleted.
        if (OleQueryOpen(object_) == 0) OleClose(object_);
        OleDelete(object_);
    }
}

std::size_t GOLE_DATA::DataSize() const {
    if (object_) {
        // Stays 0 if the library cannot tell the size.
        std::uint32_t n = 0;
        OleQuerySize(object_, &n);
        return n;
    }
    return bytes_.size();
}

// Tells whether there is nothing to show: a JPEG that did not decode, an EMF without a readable
// header, or any other type without an object. Stored bytes may still exist in each case.
bool GOLE_DATA::IsPlaceholder() const {
    if (type_ == PIC_TYPE_JPEG) return !dib_;
    if (type_ == PIC_TYPE_EMF) return !qrx::ReadEnhMetafileHeader(bytes_);
    return !object_;
}

bool GOLE_DATA::SaveObject(std::string& out) const {
    out.clear();
    // Must be called with an object present. StreamPut appends to the caller's string while this
    // pointer is set.
    transfer_ = &out;
    const OLESTATUS s = OleSaveToStream(object_, stream_.get());
    transfer_ = nullptr;
    // The saved length must equal the size the object announces, because GetStoredSize has already
    // counted on it. A difference is treated as a failed write.
    if (s == 0 && out.size() == DataSize()) return true;
    FioError |= FIO_WRITE_FAILED;
    return false;
}

std::size_t GOLE_DATA::GetStoredSize() const {
    // The 14 bytes are 2 for the type, 8 for the frame and 4 for the length. One type adds 4 for
    // its extra value. A change to Write must be made here too.
    return GGG_DATA::GetStoredSize() + 14 + (type_ == PIC_TYPE_EMBEDDED_EXTRA ? 4 : 0) + DataSize();
}

int GOLE_DATA::Write(RecordWriter& out) {
    std::string saved;
    const bool isObject = object_ != nullptr;
    // The object is saved to memory before anything goes out, since its length has to be written
    // ahead of the data.
    if (isObject && !SaveObject(saved)) {
        AppMessageBox(OwnerWindow(), "OleSave Err", nullptr, qrx::MB_OK);
        // The length would not match what follows: the whole write fails.
        out.OverLimit("picture object not saved", saved.size());
        return -1;
    }
    const std::string& data = isObject ? saved : bytes_;
    const unsigned flags = StoredFlags();
    // In the stored record the bound-picture flag is replaced by the picture-in-frame flag. The
    // swap is made only while the base class writes its part, and the flags in memory are put back
    // straight after.
    if (flags & FIG_BOUND_PICTURE) SetStoredFlags((flags & ~unsigned(FIG_BOUND_PICTURE)) | FIG_PICTURE_IN_FRAME);
    GGG_DATA::Write(out);
    SetStoredFlags(flags);
    out.I16(int16_t(type_));
    WriteStoredRect(out, frame_);
    if (type_ == PIC_TYPE_EMBEDDED_EXTRA) out.U32(extra_);
    // For a picture without an object this is the length of the bytes as read, so data that could
    // not be used survives a save.
    out.U32(std::uint32_t(data.size()));
    out.Bytes(data.data(), data.size());
    return out.ok() ? 0 : -1;
}

// ---- operations --------------------------------------------------------------------------

void GOLE_DATA::GetKindName(std::string& name) const { name = qrx::SJ("ＯＬＥ図形"); }

int GOLE_DATA::HitTest(qrx::Point p, int tolerance, qrx::Point* handle) const {
    if (!HitBounds(p, tolerance)) return FIG_HIT_NONE;
    // Handles can be hit only while the figure is selected, and they win over the body where the
    // two overlap.
    if (IsSelected()) {
        if (int h = HitHandle(p, tolerance, handle)) return h;
    }
    return FIG_HIT_BODY;
}

bool GOLE_DATA::MeetsSelectRect(const qrx::Rect& r, bool touch) const { return IsInRect(r, touch); }

void GOLE_DATA::CalcBounds() { SetBounds(frame_); }

void GOLE_DATA::SetBoundData(std::uint32_t value) {
    // The value is set for any type but reaches the file only for the type that stores the extra
    // field. The flag added next is the one Write replaces when saving.
    extra_ = value;
    SetStoredFlags(StoredFlags() | FIG_BOUND_PICTURE);
}

void GOLE_DATA::Activate(qrx::Hwnd window) {
    // Only OLE objects can be opened; metafiles, bitmaps and placeholders ignore the call. Verb 0
    // is an object's primary verb.
    if (type_ == PIC_TYPE_EMF || dib_ || !object_) return;
    OleActivate(object_, 0, true, true, window, &frame_);
}

void GOLE_DATA::CopyToClipboard() {
    if (type_ == PIC_TYPE_EMF || dib_ || !object_) return;
    OleCopyToClipboard(object_);
}

void GOLE_DATA::FreezeToStatic() {
    if (type_ == PIC_TYPE_EMF || dib_ || !object_) return;
    const LHCLIENTDOC doc = owner_ ? LHCLIENTDOC(owner_->OleClientDoc()) : 0;
    // The old and the new object exist side by side during the conversion, so the new one gets a
    // fresh name when there is an owner to give it.
    const std::string name = owner_ ? owner_->NextObjectName() : objectName_;
    _XOLEOBJECT* still = nullptr;
    // The old object goes only once the static one exists.
    if (OleObjectConvert(object_, kStatic, client_.get(), doc, name.c_str(), &still) != 0 || !still) return;
    OleDelete(object_);
    // The name and type change only after the conversion has worked; a failure leaves the picture
    // as it was.
    objectName_ = name;
    TakeObject(still);
    type_ = PIC_TYPE_STATIC;
    if (owner_) owner_->SetChanged(true);
}

bool GOLE_DATA::CanPasteFromClipboard(bool askObject) {
    // A static picture must be available in either case. When askObject is set, the clipboard must
    // also offer an embedded object or a link.
    if (OleQueryCreateFromClip(kStatic, kRenderDraw, kClipFormatNone) != 0) return false;
    if (!askObject) return true;
    return OleQueryCreateFromClip(kStdFileEditing, kRenderDraw, kClipFormatNone) == 0 ||
           OleQueryLinkFromClip(kStdFileEditing, kRenderDraw, kClipFormatNone) == 0;
}

int GOLE_DATA::ClipboardPasteKinds() {
    // Builds a bit set: 1 for a static picture, 2 for an embedded object, 4 for a link. A
    // clipboard offering a picture and a link gives 5, and one with nothing usable gives 0.
    int kinds = 0;
    if (OleQueryCreateFromClip(kStatic, kRenderDraw, kClipFormatNone) == 0) kinds |= 1;
    if (OleQueryCreateFromClip(kStdFileEditing, kRenderDraw, kClipFormatNone) == 0) kinds |= 2;
    if (OleQueryLinkFromClip(kStdFileEditing, kRenderDraw, kClipFormatNone) == 0) kinds |= 4;
    return kinds;
}
