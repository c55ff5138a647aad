#pragma once
// Pasted pictures (kind 4099, "ＯＬＥ図形"): a photo or bitmap held as JPEG
// bytes, an enhanced metafile held as its bytes, or an OLE 1 object, shown
// in the figure's frame. They come from dropped files, the clipboard, the
// pictures of a document package and the figure stream.
//
// Record behind the figure head (little-endian):
//   i16 type (PIC_TYPE_*), i16 left, top, right, bottom (the frame),
//   u32 extra (type 16 only), u32 length, length bytes of data: the JPEG
//   file, the enhanced metafile, or the object's OLE 1 stream form.
// The stored flag FIG_BOUND_PICTURE (0x400) is written as 0x200.
//
// A picture read from a stream whose data cannot be shown (a JPEG the
// decoder rejects, an object the library does not take) keeps its data as
// read: it draws a placeholder and is written back byte for byte.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/document/figures/fig_frame.h"
#include "engine/document/pictures/jpeg.h"
#include "engine/document/pictures/ole_binding.h"
#include "platform/gdi/dib.h"

class GFILE_DATA;
class FigureListDocument;
class RecordReader;
class RecordWriter;

enum : int {
    PIC_TYPE_NONE = -1,  // creation failed; such a figure is never added by a paste
    PIC_TYPE_STATIC = 0,
    PIC_TYPE_EMBEDDED = 1,
    PIC_TYPE_LINK = 2,
    PIC_TYPE_JPEG = 8,
    PIC_TYPE_EMBEDDED_EXTRA = 16,  // an embedded object whose record carries an extra u32
    PIC_TYPE_EMF = 32,
};

// Kinds of the pictures of a document package.
enum : int { PIC_BYTES_JPEG = 0, PIC_BYTES_EMF = 1 };

// Largest picture data taken from a file or a stream.
inline constexpr std::uint32_t kMaxPictureBytes = 256u << 20;

// Pixels per inch of a device context of the window; the window layer
// installs how they are found. Without it, 96 x 96.
using WindowResolutionQuery = std::function<qrx::Size(qrx::Hwnd)>;
void SetWindowResolutionQuery(WindowResolutionQuery query);
qrx::Size WindowResolution(qrx::Hwnd window);

// The frame of an OLE object from its bounds (0.01 mm): the width is the
// low 16 bits of right taken unsigned, the height is bottom with its high
// 16 bits set; right = MulDiv(width, 1440, 2540), bottom = -MulDiv(height,
// 1440, 2540); left and top stay as given.
qrx::Rect FrameFromOleBounds(const qrx::Rect& bounds);
// Pixels as page units at a resolution.
qrx::Size PageSizeOfPixels(int width, int height, qrx::Size pixelsPerInch);

// Whether a path names an enhanced metafile for a drop: ".EMF" or ".emf"
// anywhere in it.
bool PathLooksLikeEmf(const std::string& path);

class GOLE_DATA : public GGG_RECT, public OleRecordOwner {
public:
    // A dropped picture file at the point: an enhanced metafile or a JPEG
    // file. Type PIC_TYPE_NONE when it cannot be read or decoded.
    static std::unique_ptr<GOLE_DATA> FromFile(GFILE_DATA* owner, qrx::Point p, const char* path);
    // Picture bytes at an engine file handle: kind PIC_BYTES_EMF an
    // enhanced metafile, any other a JPEG file. A length the file cannot
    // hold reads nothing (type PIC_TYPE_NONE).
    static std::unique_ptr<GOLE_DATA> FromBytes(GFILE_DATA* owner, int kind, int handle, std::uint32_t length);
    // The clipboard's picture: type 8 a bitmap made into JPEG bytes (without
    // a bitmap the request becomes type 0), types 0, 1, 16 an object, 2 a
    // link. Type PIC_TYPE_NONE when nothing could be made.
    static std::unique_ptr<GOLE_DATA> FromClipboard(GFILE_DATA* owner, qrx::Point p, int requestedType);

    // The record behind the head. A damaged record fails the reader.
    GOLE_DATA(GFILE_DATA* owner, RecordReader& in);
    GOLE_DATA(const GOLE_DATA& src);
    ~GOLE_DATA() override;

    int PictureType() const { return type_; }
    std::uint32_t Extra() const { return extra_; }
    GFILE_DATA* OwnerDocument() const { return owner_; }
    _XOLEOBJECT* Object() const { return object_; }
    const qrx::Dib* DibPicture() const { return dib_.get(); }
    // Why its JPEG bytes or file gave no picture (kind kNone when they did,
    // or the picture is no JPEG): decoded with the messages off, the cause
    // is kept here for the one who says it.
    const JpegFailure& PictureFailure() const { return pictureFailure_; }
    // The JPEG or metafile bytes, or the stored data of an object that did
    // not load.
    const std::string& PictureBytes() const { return bytes_; }
    // Bytes of data the record carries.
    std::size_t DataSize() const;
    // The data is held but cannot be shown.
    bool IsPlaceholder() const;

    // Stores the value and sets FIG_BOUND_PICTURE.
    void SetBoundData(std::uint32_t value);
    // Opens the object in its server (objects only).
    void Activate(qrx::Hwnd window);
    void CopyToClipboard();
    // Makes the object a static picture (type 0) and marks the owner changed.
    void FreezeToStatic();
    static bool CanPasteFromClipboard(bool askObject);
    // Bit 1 static picture, 2 embedded object, 4 link.
    static int ClipboardPasteKinds();

    // ---- figure operations
    void GetKindName(std::string& name) const override;
    void Draw(qrx::Dc& dc, int flags, const qrx::Rect& paint) override;
    int HitTest(qrx::Point p, int tolerance, qrx::Point* handle) const override;
    bool MeetsSelectRect(const qrx::Rect& r, bool touch) const override;
    void DrawMoveBand(qrx::Dc& dc, qrx::Point offset, int handle, bool shift) override;
    void DrawResizeBand(qrx::Dc& dc, qrx::Point offset, int edgeMask, bool shift) override;
    void CalcBounds() override;
    std::size_t GetStoredSize() const override;
    // 0; -1 when the object could not be saved whole (the record is refused
    // and the file-error word says so).
    int Write(RecordWriter& out) override;
    std::unique_ptr<GGG_DATA> Clone() const override { return std::make_unique<GOLE_DATA>(*this); }

    // ---- OleRecordOwner
    int OleFileHandle() const override;
    void OleObjectChanged() override;

private:
    explicit GOLE_DATA(GFILE_DATA* owner);
    void InitRecords();
    void TakeObject(_XOLEOBJECT* object);
    void SetHostNames();
    void ReadData(RecordReader& in, std::uint32_t length);
    void DecodeStoredJpeg();
    void LoadStoredObject(std::uint32_t length);
    void MakeFromClipboardBitmap(qrx::Point p);
    void MakeFromClipboardObject(qrx::Point p, int requestedType);
    bool SaveObject(std::string& out) const;
    void DrawPicture(qrx::Dc& dc, const qrx::Rect& paint);
    void DrawPreview(qrx::Dc& dc, const qrx::Rect& band);
    void DrawPlaceholder(qrx::Dc& dc) const;
    qrx::Hwnd OwnerWindow() const;

    // The stream record's table while the object moves through memory.
    static std::uint32_t StreamGet(_XOLESTREAM* stream, void* buffer, std::uint32_t count);
    static std::uint32_t StreamPut(_XOLESTREAM* stream, const void* buffer, std::uint32_t count);

    int type_ = PIC_TYPE_NONE;
    std::uint32_t extra_ = 0;
    _XOLEOBJECT* object_ = nullptr;
    GFILE_DATA* owner_ = nullptr;
    std::unique_ptr<OLEClient> client_;
    std::unique_ptr<OLEStream> stream_;
    std::unique_ptr<qrx::Dib> dib_;
    JpegFailure pictureFailure_;
    std::string bytes_;
    std::string objectName_;
    // The object's stream form in memory while it is loaded or saved.
    mutable std::string* transfer_ = nullptr;
    mutable std::size_t transferPos_ = 0;
};

// The figure list's maker of the kind (the list's document is the owner
// when it is a figure document).
std::unique_ptr<GGG_DATA> MakePictureFromStream(FigureListDocument* document, RecordReader& in);
