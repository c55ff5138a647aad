// Picture frames: the figure, its record, placing a picture in the frame,
// the placeholder, the photo viewer, and the document and package seams.
// Finding and loading the picture is in fig_picframe_load.cpp, drawing in
// fig_picframe_draw.cpp.
#include "engine/document/pictures/fig_picframe.h"

#include <algorithm>
#include <cstdint>

#include "engine/common/env/applog.h"
#include "engine/common/env/desktop_open.h"
#include "engine/common/env/fio.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/items/record_io.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/figdoc/gfile_hooks.h"
#include "engine/document/figures/fig_env.h"
#include "engine/document/figures/fig_list.h"
#include "engine/document/figures/fig_stream.h"
#include "engine/document/package/package.h"
#include "engine/document/package/program_start.h"
#include "engine/document/pictures/fig_picture.h"
#include "engine/document/pictures/single_object_file.h"
#include "platform/cp932.h"
#include "platform/gdi/muldiv.h"
#include "platform/hand_over.h"
#include "platform/metafile/metafile.h"
#include "platform/winpath.h"

namespace {

constexpr int kPlaceholderSide = 600;

// Takes the extremes over both edges of each rectangle, so the result is ordered even when left
// and right or top and bottom are swapped.
qrx::Rect Union(const qrx::Rect& a, const qrx::Rect& b) {
    return qrx::Rect{std::min({a.left, a.right, b.left, b.right}), std::min({a.top, a.bottom, b.top, b.bottom}),
                     std::max({a.left, a.right, b.left, b.right}), std::max({a.top, a.bottom, b.top, b.bottom})};
}

}  // namespace

// ---- making --------------------------------------------------------------------------

GGCX_DATA::GGCX_DATA(GFILE_DATA* owner)
    : GCMD_ROOT(FIG_PICTURE_FRAME), placement_(std::make_unique<GGCMD_ATR>()), owner_(owner) {
    TakeDefaultAttrs(FIG_HAS_LINE | FIG_HAS_FILL);
}

GGCX_DATA::GGCX_DATA(GFILE_DATA* owner, qrx::Point p) : GGCX_DATA(owner) { frame_ = qrx::Rect{p.x, p.y, p.x, p.y}; }

// Reads the parts in the order in which Write puts them out. The picture rectangle comes last
// because it depends on both the frame and the placement.
GGCX_DATA::GGCX_DATA(GFILE_DATA* owner, RecordReader& in) : GCMD_ROOT(FIG_PICTURE_FRAME, in), owner_(owner) {
    frame_ = ReadStoredRect(in);
    placement_ = std::make_unique<GGCMD_ATR>(in);
    ReadNaming(in);
    CalcPictureRect();
}

// The placement is copied into a record of its own, so changing one figure's placement leaves the
// other's alone. The picture members are not named here and start at their defaults.
GGCX_DATA::GGCX_DATA(const GGCX_DATA& src)
    : GCMD_ROOT(src), placement_(std::make_unique<GGCMD_ATR>(*src.placement_)), owner_(src.owner_) {
    CalcPictureRect();
}

// object_ is a plain pointer that does not release itself, so the picture is dropped explicitly.
GGCX_DATA::~GGCX_DATA() { DropPicture(); }

// Overwrites the placement record in place and leaves the loaded picture members untouched; only
// the rectangle is computed again for the new frame.
void GGCX_DATA::CopySettingsKeepLink(const GGCX_DATA& src) {
    if (&src == this) return;
    Copy(src);
    frame_ = src.frame_;
    *placement_ = *src.placement_;
    CopyNaming(src);
    CalcPictureRect();
}

void GGCX_DATA::CopySettings(const GGCX_DATA& src) {
    CopySettingsKeepLink(src);
    // The rectangle was just computed with the old link still set. An unbound frame uses its whole
    // frame instead, so it has to be computed once more after the link is cleared.
    link_ = nullptr;
    CalcPictureRect();
}

// The cast gives null for a document that is not a figure document. The figure is made all the
// same, and the methods that use owner_ here check it first.
std::unique_ptr<GGG_DATA> MakePictureFrameFromStream(FigureListDocument* document, RecordReader& in) {
    return std::make_unique<GGCX_DATA>(dynamic_cast<GFILE_DATA*>(document), in);
}

std::unique_ptr<GGG_DATA> MakePictureFrameAt(FigureListDocument* document, qrx::Point p) {
    return std::make_unique<GGCX_DATA>(dynamic_cast<GFILE_DATA*>(document), p);
}

qrx::Hwnd GGCX_DATA::OwnerWindow() const { return owner_ ? owner_->Owner() : 0; }

int GGCX_DATA::OleFileHandle() const { return KggStreamHandle; }

// Marks the document changed and invalidates the full 16-bit coordinate range, so the whole window
// is redrawn and not just this frame.
void GGCX_DATA::OleObjectChanged() {
    if (!owner_) return;
    owner_->SetChanged(true);
    InvalidateWindowRect(owner_->Owner(), qrx::Rect{-32768, -32768, 32767, 32767}, true);
}

// ---- the record ------------------------------------------------------------------------

void GGCX_DATA::GetKindName(std::string& name) const { name = qrx::SJ("コマンド図形"); }

// Must agree with what Write puts out; the 8 bytes are the four 16-bit coordinates of the frame.
std::size_t GGCX_DATA::GetStoredSize() const {
    return GGG_DATA::GetStoredSize() + 8 + placement_->GetStoredSize() + NamingStoredSize();
}

int GGCX_DATA::Write(RecordWriter& out) {
    GGG_DATA::Write(out);
    WriteStoredRect(out, frame_);
    placement_->Write(out);
    WriteNaming(out);
    return out.ok() ? 0 : -1;
}

// Handles are tried before the body, and only on a selected figure, since a point on a handle
// would otherwise count as a body hit.
int GGCX_DATA::HitTest(qrx::Point p, int tolerance, qrx::Point* handle) const {
    if (!HitBounds(p, tolerance)) return FIG_HIT_NONE;
    if (IsSelected()) {
        if (int h = HitHandle(p, tolerance, handle)) return h;
    }
    return FIG_HIT_BODY;
}

bool GGCX_DATA::MeetsSelectRect(const qrx::Rect& r, bool touch) const { return IsInRect(r, touch); }

// ---- placing -----------------------------------------------------------------------------

qrx::Size GGCX_DATA::NaturalSize() const {
    if (placement_->flags & GCX_VIEWER_FRAME) return qrx::Size{0, 0};
    if (object_) {
        qrx::Rect b;
        OleQueryBounds(object_, &b);
        const qrx::Rect f = FrameFromOleBounds(b);
        return qrx::Size{f.right, f.bottom};
    }
    // A bitmap's pixels count as page units here, as documents have always
    // been laid out.
    if (dib_) return qrx::Size{dib_->width, dib_->height};
    // Scales metafile units to page units, 1440 to the inch: a box 1000 wide at 500 units per inch
    // becomes 1000 * 1440 / 500 = 2880. Zero units per inch never reaches the division.
    if (metafileUnitsPerInch_ != 0) {
        return qrx::Size{qrx::MulDiv(metafileBox_.right - metafileBox_.left, 1440, metafileUnitsPerInch_),
                         qrx::MulDiv(metafileBox_.bottom - metafileBox_.top, 1440, metafileUnitsPerInch_)};
    }
    // With no picture loaded, the frame's own size stands in for the natural size.
    return qrx::Size{frame_.Width(), frame_.Height()};
}

// The natural size fitted and aligned in the frame less its margins. A
// coordinate pair the placement leaves alone stays the frame's.
qrx::Rect GGCX_DATA::PlaceInArea(qrx::Size natural) const {
    const GGCMD_ATR& a = *placement_;
    const qrx::Rect area{frame_.left + a.leftMargin, frame_.top + a.topMargin, frame_.right - a.rightMargin,
                         frame_.bottom - a.bottomMargin};
    const int aw = area.Width(), ah = area.Height();
    int w = natural.cx, h = natural.cy;
    // Scales to the largest size that fits the area with the proportions kept. In an area of 400
    // by 300, a picture of 100 by 200 gives 30000 < 80000, so the height limits it and it becomes
    // 150 by 300; one of 200 by 100 is limited by the width and becomes 400 by 200. The products
    // are 64-bit so that large sizes do not overflow. Any other fit value keeps the natural size.
    if ((a.flags & GCX_FIT) == 0) {
        if (int64_t(w) * ah < int64_t(h) * aw) {
            w = qrx::MulDiv(w, ah, h);
            h = ah;
        } else {
            h = qrx::MulDiv(h, aw, w);
            w = aw;
        }
    }
    qrx::Rect r = frame_;
    // 0 centres, 4 aligns left, 8 aligns right; any other value keeps the frame's left and right
    // edges, margins not applied. A width of 150 centred in an area from 0 to 400 runs from 125 to
    // 275.
    switch (a.flags & GCX_HORZ) {
        case 0:
            r.left = area.left + (aw - w) / 2;
            r.right = r.left + w;
            break;
        case 4:
            r.left = area.left;
            r.right = r.left + w;
            break;
        case 8:
            r.left = area.right - w;
            r.right = r.left + w;
            break;
        default:
            break;
    }
    // The same scheme for the height: 0 centres, 0x10 aligns to the top, 0x20 to the bottom, and
    // any other value keeps the frame's top and bottom.
    switch (a.flags & GCX_VERT) {
        case 0:
            r.top = area.top + (ah - h) / 2;
            r.bottom = r.top + h;
            break;
        case 0x10:
            r.top = area.top;
            r.bottom = r.top + h;
            break;
        case 0x20:
            r.top = area.bottom - h;
            r.bottom = r.top + h;
            break;
        default:
            break;
    }
    return r;
}

// The link, not a loaded picture, decides whether the placement counts: an unbound frame uses its
// whole frame. Call this again after any change to the frame, placement, link or picture, as the
// rectangle and the bounds are stored.
void GGCX_DATA::CalcPictureRect() {
    const GGCMD_ATR& a = *placement_;
    if (!link_) {
        pictureRect_ = frame_;
    } else if ((a.flags & GCX_FIT) == 1) {
        pictureRect_ = qrx::Rect{frame_.left + a.leftMargin, frame_.top + a.topMargin, frame_.right - a.rightMargin,
                                 frame_.bottom - a.bottomMargin};
    } else {
        pictureRect_ = PlaceInArea(NaturalSize());
        // A picture placed by its natural size can reach past the frame, so the bounds cover both;
        // otherwise parts of it would lie outside the figure's bounds.
        SetBounds(Union(frame_, pictureRect_));
        return;
    }
    SetBounds(frame_);
}

// Changes the given picture only, never this frame. Fit value 1 stretches it over the area inside
// the margins without regard to its proportions; the other values go through PlaceInArea with a
// natural size found by the kind of picture.
void GGCX_DATA::FitFigure(GOLE_DATA& picture) const {
    const GGCMD_ATR& a = *placement_;
    if ((a.flags & GCX_FIT) == 1) {
        picture.SetFrame(qrx::Rect{frame_.left + a.leftMargin, frame_.top + a.topMargin, frame_.right - a.rightMargin,
                                   frame_.bottom - a.bottomMargin});
        picture.CalcBounds();
        return;
    }
    // The picture's present frame is the fallback, kept when no branch below applies or the
    // metafile header cannot be read.
    qrx::Size natural{picture.Frame().Width(), picture.Frame().Height()};
    if (const qrx::Dib* dib = picture.DibPicture()) {
        GFILE_DATA* doc = picture.OwnerDocument();
        // Pixels are converted by the window's resolution here, unlike in NaturalSize, which takes
        // them as page units; the same bitmap can therefore get a different natural size by the
        // two ways.
        natural = PageSizeOfPixels(dib->width, dib->height, WindowResolution(doc ? doc->Owner() : 0));
    } else if (picture.PictureType() == PIC_TYPE_EMF) {
        // The header gives its frame in hundredths of a millimetre, 2540 to the inch: a right edge
        // of 5080 becomes 2880 page units.
        if (auto h = qrx::ReadEnhMetafileHeader(picture.PictureBytes()))
            natural = qrx::Size{qrx::MulDiv(h->frame.right, 1440, 2540), qrx::MulDiv(h->frame.bottom, 1440, 2540)};
    } else if (picture.Object()) {
        qrx::Rect b;
        OleQueryBounds(picture.Object(), &b);
        const qrx::Rect f = FrameFromOleBounds(b);
        natural = qrx::Size{f.right, f.bottom};
    }
    picture.SetFrame(PlaceInArea(natural));
    picture.CalcBounds();
}

bool GGCX_DATA::HitPlaceholder(qrx::Point p) const {
    const int flags = placement_->flags;
    if (!(flags & GCX_PLACEHOLDER)) return false;
    // The right and bottom edges do not belong to the frame. This test also limits the hit when
    // the frame is smaller than the placeholder square.
    if (!(p.x >= frame_.left && p.x < frame_.right && p.y >= frame_.top && p.y < frame_.bottom)) return false;
    if (flags & GCX_STAMP_FRAME) return true;
    // Outside a stamp frame only a centred square counts. In a frame from 0,0 to 1000,800 it
    // starts at 200,100, so x from 200 to 799 and y from 100 to 699 hit.
    const int left = (frame_.left + frame_.right - kPlaceholderSide) / 2;
    const int top = (frame_.top + frame_.bottom - kPlaceholderSide) / 2;
    return p.x >= left && p.x < left + kPlaceholderSide && p.y >= top && p.y < top + kPlaceholderSide;
}

std::string GGCX_DATA::LabelText() const {
    const std::string& mark = qrx::SJ("▲");
    std::string s = mark + name_;
    if (!parameter_.empty()) {
        // The label counts from 1 and shows the flag as a minus sign: number 2 appears as (3), or
        // as (-3) with the flag set.
        const int shown = flag_ ? -(number_ + 1) : number_ + 1;
        s += ':' + parameter_ + '(' + std::to_string(shown) + ')';
    }
    return s + mark;
}

// ---- the photo viewer ----------------------------------------------------------------------

bool GGCX_DATA::OpenViewer() {
    // False means only that this is no viewer frame. Every later way out returns true, even when
    // no photo could be opened.
    if (!(placement_->flags & GCX_VIEWER_FRAME)) return false;
    if (!link_ || link_->value.empty()) return true;
    // The value becomes part of one argument, and only as a bare name.
    const std::string& id = link_->value;
    if (!IsSafePictureName(id)) return true;
    std::string program, site;
    MakeSysPathStr(program, SP_DIR_PROGRAM, "dravix.exe", nullptr);
    MakeSysPathStr(site, SP_DIR_SITE, nullptr, nullptr);
    // The viewer reads the photo later, by a way nobody else may change
    // meanwhile.
    std::string photo;
    qrx::Failure why;
    if (!qrx::PathForReader(site + "\\GALVO\\PIC\\P" + id + ".JPG", photo, why)) {
        WriteDbgLog(("photo viewer: " + qrx::FileWithCause(why)).c_str());
        return true;
    }
    // When the program does not start, the same path from PathForReader goes to the desktop's own
    // opener.
    if (!StartProgram(program, {photo, "-ODN"})) OpenWithDesktop(photo);
    return true;
}

// ---- seams of the figure document -------------------------------------------------------------

void InstallPictureDocHooks() {
    // Fills a local set of hooks and hands it over in one call at the end.
    FigureDocHooks hooks;
    hooks.registerClientDoc = [](const std::string& className, const std::string& docName) -> long {
        LHCLIENTDOC doc = 0;
        // A nonzero result is a failure and is passed on as document handle 0.
        if (OleRegisterClientDoc(className.c_str(), docName.c_str(), 0, &doc) != 0) return 0;
        return long(doc);
    };
    hooks.revokeClientDoc = [](long doc) { OleRevokeClientDoc(LHCLIENTDOC(doc)); };
    hooks.renameClientDoc = [](long doc, const std::string& name) {
        OleRenameClientDoc(LHCLIENTDOC(doc), name.c_str());
    };
    // Settings go onto the form figure without disturbing its link, while the opposite direction
    // below leaves the settings copy unbound. Both do nothing unless both figures are picture
    // frames.
    hooks.copyFrameSettingsKeepLink = [](GGG_DATA& formFigure, const GGG_DATA& settings) {
        auto* target = dynamic_cast<GGCX_DATA*>(&formFigure);
        auto* source = dynamic_cast<const GGCX_DATA*>(&settings);
        if (target && source) target->CopySettingsKeepLink(*source);
    };
    hooks.copyFrameSettings = [](GGG_DATA& settings, const GGG_DATA& formFigure) {
        auto* target = dynamic_cast<GGCX_DATA*>(&settings);
        auto* source = dynamic_cast<const GGCX_DATA*>(&formFigure);
        if (target && source) target->CopySettings(*source);
    };
    hooks.newPictureFrame = [](GFILE_DATA* doc) -> std::unique_ptr<GGG_DATA> {
        return std::make_unique<GGCX_DATA>(doc);
    };
    hooks.appendReferencedPicture = [](int handle, const std::string& reference) {
        return AppendReferencedPicture(handle, reference.c_str());
    };
    SetFigureDocHooks(std::move(hooks));
}

// ---- pictures of a document package -------------------------------------------------------------

bool PlaceAdPicture(KJpg& picture, int packageHandle, GGG_LIST& entryList, const GGG_LIST& formList) {
    if (!picture.pending || picture.offset < 0 || picture.size < 0) return false;
    // The frame number is capped before the cast, as 0xFFFFFFFF would otherwise turn into -1.
    auto* frame = dynamic_cast<GGCX_DATA*>(formList.NthPictureFrame(int(std::min<uint32_t>(picture.frame, INT32_MAX))));
    if (!frame) return false;
    // FromBytes is given the handle and a length but no offset, so the handle must stand at the
    // picture bytes first.
    if (FioSeek(packageHandle, picture.offset, SEEK_SET) != picture.offset) return false;
    FigureListDocument* doc = entryList.Document();
    std::unique_ptr<GOLE_DATA> made = GOLE_DATA::FromBytes(dynamic_cast<GFILE_DATA*>(doc), int(picture.kind),
                                                           packageHandle, std::uint32_t(picture.size));
    if (made->PictureType() < 0) return false;
    // Neither outline nor fill: only the picture shows in the frame.
    if (GLIN_ATR* line = made->LineAttr()) {
        line->width = 0;
        line->style = 0;
    }
    if (GFAS_ATR* fill = made->FillAttr()) fill->kind = FILL_NONE;
    // Must come before Append, which takes over the picture and leaves made empty.
    frame->FitFigure(*made);
    entryList.Append(std::move(made));
    if (doc) doc->SetChanged(true);
    // Cleared last, once the list holds the picture; AdPictureStillPending reads this mark.
    picture.pending = 0;
    return true;
}

// Searches from the end, so when two records share an offset the later one decides. An offset that
// is not found counts as pending.
bool AdPictureStillPending(std::int64_t pictureOffset) {
    const std::vector<KJpg>& all = Package().KJpgAry;
    // The latest read of that offset is the open package's.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (it->offset == pictureOffset) return it->pending != 0;
    return true;
}
