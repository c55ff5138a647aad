/*
 * Carries pasted pictures and picture frames through load and save without interpreting the
 * picture data. The reading constructors take out the rectangle, which drawing, hit tests and
 * bounds work from, and keep the rest of the payload for Write to put back. Constructor,
 * GetStoredSize and Write describe one layout between them, so a change to a field has to be made
 * in all three.
 */
#include "engine/document/figures/fig_stored.h"

#include "engine/common/items/record_io.h"
#include "engine/document/figures/fig_env.h"
#include "engine/document/figures/fig_stream.h"
#include "platform/cp932.h"
#include "platform/gdi/dc.h"

namespace {

// Picture type whose record carries an extra u32 before the length.
constexpr int kTypeWithExtra = 16;
// Picture data is read in pieces, so that a length the stream cannot back
// never turns into one large allocation.
constexpr size_t kReadPiece = 64 * 1024;

int FrameHit(const GGG_RECT& f, qrx::Point p, int tolerance, qrx::Point* handle) {
    if (!f.HitBounds(p, tolerance)) return FIG_HIT_NONE;
    // Handles are tried only on a selected figure, and before the body: a point on a handle that
    // also passes the bounds test would otherwise count as a body hit.
    if (f.IsSelected()) {
        if (int h = f.HitHandle(p, tolerance, handle)) return h;
    }
    return FIG_HIT_BODY;
}

void AppendU32(std::string& s, uint32_t v) {
    // Lowest byte first, the order of the stored records: 0x00010203 is appended as 03 02 01 00.
    for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
}

}  // namespace

// ---- pasted picture ------------------------------------------------------------

StoredPicture::StoredPicture(RecordReader& in) : GGG_RECT(FIG_OLE, in) {
    type_ = in.I16();
    frame_ = ReadStoredRect(in);
    // The words read here go back into tail_ as bytes, so Write can emit extra, length and data in
    // one piece. tail_ thus holds at least 4 bytes, or 8 for type 16, even when the read fails.
    if (type_ == kTypeWithExtra) AppendU32(tail_, in.U32());
    const uint32_t length = in.U32();
    AppendU32(tail_, length);
    if (!in.ok()) return;
    // A remainder of UINT64_MAX is not compared as a size; in that case a length that is too long
    // only shows when the loop below makes the reader fail.
    if (in.Remaining() != UINT64_MAX && length > in.Remaining()) {
        in.Damaged("picture data length", long(length));
        return;
    }
    // A length of 150000 is read as 65536, 65536 and 18928 bytes; a length of 0 skips the loop.
    for (uint32_t left = length; left > 0 && in.ok();) {
        const size_t n = left < kReadPiece ? left : kReadPiece;
        const size_t at = tail_.size();
        tail_.resize(at + n);
        in.Bytes(tail_.data() + at, n);
        left -= uint32_t(n);
    }
    CalcBounds();
}

// Takes off the words stored ahead of the data: type 16 with 100 bytes of data has a tail_ of 108
// bytes.
size_t StoredPicture::DataSize() const { return tail_.size() - (type_ == kTypeWithExtra ? 8 : 4); }

void StoredPicture::GetKindName(std::string& name) const { name = qrx::SJ("ＯＬＥ図形"); }

void StoredPicture::Draw(qrx::Dc& dc, int flags, const qrx::Rect&) {
    const Pass pass = DrawPassOf(flags);
    if (pass == Pass::None) return;
    const int sel = pass == Pass::Selected ? 1 : 0;
    const GLIN_ATR* line = LineAttr();
    // Without a line, or with one of width 0, a selected picture would show nothing, so the
    // selection pass falls back to the selection frame.
    if (line && line->width != 0)
        line->DrawFrame(dc, frame_, sel);
    else if (sel)
        DrawSelectionFrame(dc, frame_);
}

int StoredPicture::HitTest(qrx::Point p, int tolerance, qrx::Point* handle) const {
    return FrameHit(*this, p, tolerance, handle);
}

bool StoredPicture::MeetsSelectRect(const qrx::Rect& r, bool touch) const { return IsInRect(r, touch); }

void StoredPicture::CalcBounds() { SetBounds(frame_); }

// 2 bytes for the type and 8 for the rectangle; the length word, and the extra of type 16, are
// already counted in tail_.
size_t StoredPicture::GetStoredSize() const { return GGG_DATA::GetStoredSize() + 2 + 8 + tail_.size(); }

int StoredPicture::Write(RecordWriter& out) {
    GGG_DATA::Write(out);
    out.I16(int16_t(type_));
    WriteStoredRect(out, frame_);
    out.Bytes(tail_.data(), tail_.size());
    return 0;
}

// ---- picture frame -------------------------------------------------------------

StoredPictureFrame::StoredPictureFrame(qrx::Point p) : GCMD_ROOT(FIG_PICTURE_FRAME) {
    TakeDefaultAttrs(FIG_HAS_LINE | FIG_HAS_FILL);
    frame_ = qrx::Rect{p.x, p.y, p.x, p.y};
    // The default placement becomes stored bytes by being written to a string. The flush has to
    // come before the copy, which takes at most 10 bytes; if there were fewer, the rest of
    // placement_ would stay zero.
    std::string placement;
    RecordWriter w(placement);
    GGCMD_ATR().Write(w);
    w.Flush();
    placement.copy(placement_.data(), placement_.size());
}

StoredPictureFrame::StoredPictureFrame(RecordReader& in) : GCMD_ROOT(FIG_PICTURE_FRAME, in) {
    frame_ = ReadStoredRect(in);
    in.Bytes(placement_.data(), placement_.size());
    ReadNaming(in);
    CalcBounds();
}

void StoredPictureFrame::GetKindName(std::string& name) const { name = qrx::SJ("コマンド図形"); }

void StoredPictureFrame::Draw(qrx::Dc& dc, int flags, const qrx::Rect&) {
    // A frame without width or height, as the point constructor leaves it, draws nothing, not even
    // its selection.
    if (frame_.left == frame_.right || frame_.top == frame_.bottom) return;
    const Pass pass = DrawPassOf(flags);
    if (pass == Pass::None) return;
    const int sel = pass == Pass::Selected ? 1 : 0;
    const GLIN_ATR* line = LineAttr();
    if (line && line->width != 0) line->DrawFrame(dc, frame_, sel);
    if (sel) DrawSelectionFrame(dc, frame_);
}

int StoredPictureFrame::HitTest(qrx::Point p, int tolerance, qrx::Point* handle) const {
    return FrameHit(*this, p, tolerance, handle);
}

bool StoredPictureFrame::MeetsSelectRect(const qrx::Rect& r, bool touch) const { return IsInRect(r, touch); }

// Unbound, the picture rectangle is the frame.
void StoredPictureFrame::CalcBounds() { SetBounds(frame_); }

size_t StoredPictureFrame::GetStoredSize() const {
    return GGG_DATA::GetStoredSize() + 8 + placement_.size() + NamingStoredSize();
}

int StoredPictureFrame::Write(RecordWriter& out) {
    GGG_DATA::Write(out);
    WriteStoredRect(out, frame_);
    out.Bytes(placement_.data(), placement_.size());
    WriteNaming(out);
    return 0;
}
