#pragma once
// Picture frames (kind 6403, "コマンド図形"): data figures whose bound value
// names a picture (a photo by ID number, a .WMF, .BMP, .JPG or .JPEG file,
// an OLE object in a single-object file, a file appended to the document,
// an address on the document server or a network path). The frame finds
// the picture, loads it, and draws it fitted by its placement record. An
// unbound frame shows its name label or a placeholder picture; a viewer
// frame opens the bound photo in the photo viewer.
//
// Record behind the figure head (little-endian): i16 left, top, right,
// bottom; the placement record (10 bytes, fig_attr.h); text field name;
// text field parameter; u16 number word (bits 0-14 number, bit 15 flag).
//
// Names from a document never choose where anything is read or written
// outside the folders they belong in: only a bare file name is looked up,
// a download must come from the document server's own address and lands
// in the working folder, and a network path is reached only through the
// share folder the settings name ("OPTION" "UncRoot"), with a bounded wait.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/document/figures/fig_command.h"
#include "engine/document/pictures/jpeg.h"
#include "engine/document/pictures/ole_binding.h"
#include "platform/gdi/dib.h"

class GFILE_DATA;
class GGG_LIST;
class GOLE_DATA;
class APDFiles;
class FigureListDocument;
struct KJpg;

// ---- seams the viewer and the host fill

// The appended-file table of the open document (the viewer's own); none
// while no document is open.
void SetOpenAppendedFiles(const APDFiles* files);

// Settings of the network-path mapping in the viewer settings: the folder
// where the shares are mounted (the network path \\server\share\x is the
// file server\share\x in it; empty: network paths are not reached) and the
// longest wait for one copy in seconds.
inline constexpr const char* kUncSection = "OPTION";
inline constexpr const char* kUncRootKey = "UncRoot";
inline constexpr const char* kUncTimeoutKey = "UncTimeout";
inline constexpr int kUncTimeoutDefault = 10;

// ---- names

// The picture name of a bound value: the text inside its first "(" up to
// the next ")" (or the end), else the whole value; at most 127 bytes.
std::string PictureNameOf(std::string_view value);
// A bare file name that can only name a file inside its folder: no
// separator, drive, "..", wildcard or control character.
bool IsSafePictureName(std::string_view name);

enum class PictureSource {
    None,       // nothing to load
    Recompute,  // nothing to load, the picture rectangle is computed again
    Metafile,   // a placeable metafile: W\N, else the appended file N
    Bitmap,     // W\N, a bitmap file
    Photo,      // W\P<N>.JPG, a photo by ID number
    Jpeg,       // W\N
    Reference,  // W\<N>.JPG, a reference picture of a photo list
    Object,     // <site>\N.KGG, <system>\N.KGG, else the appended file N
};
struct ResolvedPicture {
    PictureSource source = PictureSource::None;
    std::string name;  // N after resolution (".KGG" cut)
};

// What a bound value names for a frame of that name and parameter (W is
// the working folder). Fetches an address of the document server or a
// network path into W on the way when it is not there yet.
ResolvedPicture ResolvePictureName(std::string_view frameName, std::string_view parameter, std::string_view value);

// ---- the figure

class GGCX_DATA : public GCMD_ROOT, public OleRecordOwner {
public:
    // Copies of the current line, fill and placement defaults; name
    // "Command", no parameter, number 0, unbound, no picture.
    explicit GGCX_DATA(GFILE_DATA* owner);
    GGCX_DATA(GFILE_DATA* owner, qrx::Point p);
    // The record behind the head. A damaged record fails the reader.
    GGCX_DATA(GFILE_DATA* owner, RecordReader& in);
    // Unbound and without a picture: the copy loads its own.
    GGCX_DATA(const GGCX_DATA& src);
    ~GGCX_DATA() override;

    // Settings of the data-figure settings layer: base, frame, placement
    // and naming; CopySettings leaves the figure unbound, the other keeps
    // this figure's link.
    void CopySettings(const GGCX_DATA& src);
    void CopySettingsKeepLink(const GGCX_DATA& src);

    // Drops the picture and loads the one the bound value names.
    void LoadPicture();
    // The picture rectangle and the bounds.
    void CalcPictureRect();
    // Places a pasted picture into the frame by the placement record.
    void FitFigure(GOLE_DATA& picture) const;
    // Whether p hits the placeholder picture of an unbound frame.
    bool HitPlaceholder(qrx::Point p) const;
    // A viewer frame opens the bound photo in the photo viewer; false for
    // any other frame.
    bool OpenViewer();
    void DrawHighlightFrame(qrx::Dc& dc, const qrx::Rect& r) const;

    const GGCMD_ATR& Placement() const { return *placement_; }
    GGCMD_ATR& Placement() { return *placement_; }
    const qrx::Rect& PictureRect() const { return pictureRect_; }
    const std::string& PhotoName() const { return photoName_; }
    int OleType() const { return oleType_; }
    _XOLEOBJECT* Object() const { return object_; }
    const qrx::Dib* DibPicture() const { return dib_.get(); }
    // Why the JPEG file the bound value names gave no picture (kind kNone
    // when it did, or named none): kept for the one who says it, whether
    // or not the decode showed it.
    const JpegFailure& PictureFailure() const { return pictureFailure_; }
    const std::string& MetafileBits() const { return metafile_; }
    const qrx::Rect& MetafileBox() const { return metafileBox_; }
    int MetafileUnitsPerInch() const { return metafileUnitsPerInch_; }
    GFILE_DATA* OwnerDocument() const { return owner_; }
    // The label of an unbound frame: "▲name:parameter(n)▲" or "▲name▲".
    std::string LabelText() const;

    // ---- figure operations
    void GetKindName(std::string& name) const override;
    void Draw(qrx::Dc& dc, int flags, const qrx::Rect& paint) override;
    int HitTest(qrx::Point p, int tolerance, qrx::Point* handle) const override;
    bool MeetsSelectRect(const qrx::Rect& r, bool touch) const override;
    void CalcBounds() override { CalcPictureRect(); }
    std::size_t GetStoredSize() const override;
    int Write(RecordWriter& out) override;
    std::unique_ptr<GGG_DATA> Clone() const override { return std::make_unique<GGCX_DATA>(*this); }

    // ---- OleRecordOwner
    int OleFileHandle() const override;
    void OleObjectChanged() override;

private:
    void DropPicture();
    void LoadMetafile(const std::string& name);
    void LoadBitmapFile(const std::string& path);
    bool LoadJpegFile(const std::string& path);
    void LoadObjectFile(const std::string& name);
    int OpenAppendedFile(const std::string& name, std::int64_t* size) const;
    qrx::Size NaturalSize() const;
    qrx::Rect PlaceInArea(qrx::Size natural) const;
    void DrawPicture(qrx::Dc& dc, const qrx::Rect& paint);
    void DrawPlaceholderPicture(qrx::Dc& dc) const;
    qrx::Hwnd OwnerWindow() const;

    std::unique_ptr<GGCMD_ATR> placement_;
    int oleType_ = 0;
    _XOLEOBJECT* object_ = nullptr;
    GFILE_DATA* owner_ = nullptr;
    qrx::Rect pictureRect_;
    std::unique_ptr<GCXClient> client_;
    std::unique_ptr<GCXStream> stream_;
    std::string metafile_;
    qrx::Rect metafileBox_;
    int metafileUnitsPerInch_ = 0;
    std::unique_ptr<qrx::Dib> dib_;
    JpegFailure pictureFailure_;
    std::string photoName_;
};

// The figure list's makers of the kind.
std::unique_ptr<GGG_DATA> MakePictureFrameFromStream(FigureListDocument* document, RecordReader& in);
std::unique_ptr<GGG_DATA> MakePictureFrameAt(FigureListDocument* document, qrx::Point p);

// The figure document's seams for OLE client documents, picture frames of
// the settings layer and appended picture files; the engine installs them
// at its start, after binding the OLE library.
void InstallPictureDocHooks();

// ---- pictures of a document package (record 0x0A01)

// Places one picture read from the package at the handle into the entry
// layer's list, fitted into the frame-number-th picture frame of the form
// layer's list; the picture is marked placed only when it was. A picture
// that cannot be decoded, or has no frame, is not added and stays pending.
bool PlaceAdPicture(KJpg& picture, int packageHandle, GGG_LIST& entryList, const GGG_LIST& formList);
// Whether the picture record whose picture bytes start at that offset of
// the package still has to be written back when the package is rewritten
// with a form layer: its picture was never placed into the entry layer.
bool AdPictureStillPending(std::int64_t pictureOffset);
