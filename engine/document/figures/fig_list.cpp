/*
 * Keeps the figures of a layer in an owning vector and links stream codes to their makers through
 * one static table. Reading, writing, creating, copying and deletion logging look a kind up there,
 * so a kind without a row cannot be read or copied. The editing calls ask TakesEdits before they
 * touch the list; loading through Read does not, so a layer closed to edits can still be filled.
 * Pointers handed out stay owned by the list and end with DeleteFigure or the list itself. The
 * entry and column numbers are worked out on request from the command figures' frames, not kept up
 * to date by edits.
 */
#include "engine/document/figures/fig_list.h"

#include <algorithm>
#include <cstdlib>

#include "engine/common/env/applog.h"
#include "engine/common/items/record_io.h"
#include "engine/document/figures/fig_command.h"
#include "engine/document/figures/fig_ellipse.h"
#include "engine/document/figures/fig_frame.h"
#include "engine/document/figures/fig_group.h"
#include "engine/document/figures/fig_line.h"
#include "engine/document/pictures/fig_picframe.h"
#include "engine/document/package/edit_lock.h"
#include "engine/document/pictures/fig_picture.h"
#include "engine/document/figures/fig_text.h"
#include "platform/cp932.h"
#include "platform/gdi/dc.h"

namespace {

// The least a figure takes in a stream: the code of a kind outside the table.
constexpr size_t kMinFigureBytes = 2;
// Read back as a signed 16-bit code this is -1, which has no row, so ReadFigures stops there with
// FIGLIST_UNKNOWN_KIND.
constexpr uint16_t kUnknownKindCode = 0xFFFF;
// Device pixels around a figure's bounds that still count as its area.
constexpr int kPaintSlack = 5;

// The list's document is handed on: pictures and picture frames belong to it.
using StreamMaker = std::unique_ptr<GGG_DATA> (*)(FigureListDocument*, RecordReader&);
using PointMaker = std::unique_ptr<GGG_DATA> (*)(FigureListDocument*, qrx::Point);

// FromStream and AtPoint ignore the document; they take it so that plain kinds fit the same
// function pointers as the picture kinds.
template <class F>
std::unique_ptr<GGG_DATA> FromStream(FigureListDocument*, RecordReader& in) {
    return std::make_unique<F>(in);
}
template <class F>
std::unique_ptr<GGG_DATA> AtPoint(FigureListDocument*, qrx::Point p) {
    return std::make_unique<F>(p);
}

// CreateFigure tests create but not created, so a row that has a create function also needs a
// created text. DeleteFigure uses deleted untested, so every row needs that one.
struct KindEntry {
    int kind;
    StreamMaker read;
    PointMaker create;    // null: not made by the creation tool
    const char* created;  // log line on creation (UTF-8 source, CP932 when written)
    const char* deleted;  // log line on deletion
};

// A new kind becomes readable, writable and copyable by its row here. The order of rows matters
// only for a repeated code, where the first row wins.
const KindEntry kKinds[] = {
    {FIG_LINE, FromStream<GLIN_DATA>, AtPoint<GLIN_DATA>, "線入力", "線削除"},
    {FIG_RECT, FromStream<GRCT_DATA>, AtPoint<GRCT_DATA>, "矩形入力", "矩形削除"},
    {FIG_ELLIPSE, FromStream<GCIR_DATA>, AtPoint<GCIR_DATA>, "円入力", "円削除"},
    {FIG_TEXT, FromStream<GTXT_DATA>, AtPoint<GTXT_DATA>, "テキスト枠入力", "テキスト枠削除"},
    {FIG_COMMAND, FromStream<GCMD_DATA>, AtPoint<GCMD_DATA>, "CMDコマンド？入力", "CMD コマンド？削除"},
    {FIG_MACRO, FromStream<GMCR_DATA>, AtPoint<GMCR_DATA>, "MCRマクロ？入力", "MCR マクロ？削除"},
    {FIG_OLE, MakePictureFromStream, nullptr, nullptr, "OLE 貼り付け図形削除"},
    {FIG_PICTURE_FRAME, MakePictureFrameFromStream, MakePictureFrameAt, "GCX入力", "GCX 削除"},
    {FIG_GROUP_START, FromStream<GRPS_DATA>, AtPoint<GRPS_DATA>, "GRPS入力", "GRPS 削除"},
    {FIG_GROUP_END, FromStream<GRPE_DATA>, AtPoint<GRPE_DATA>, "GRPE入力", "GRPE 削除"},
};

const KindEntry* FindKind(int kind) {
    for (const KindEntry& e : kKinds)
        if (e.kind == kind) return &e;
    return nullptr;
}

bool deleteLogging = false;

bool IsGroupMarker(int kind) { return kind == FIG_GROUP_START || kind == FIG_GROUP_END; }

// AddCopy and FindDataFigure cast these kinds to GCMD_ROOT unchecked, so a kind added here must
// derive from it.
bool IsDataFigure(int kind) { return kind == FIG_COMMAND || kind == FIG_PICTURE_FRAME; }

// Edges that merely touch do not meet: 0..10 and 10..20 fail because 10 < 10 is false. Both
// rectangles must have left <= right and top <= bottom.
bool Meets(const qrx::Rect& a, const qrx::Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

bool IsStreamKind(int kind) { return FindKind(kind) != nullptr; }

GGG_LIST::GGG_LIST(FigureListDocument* document) : document_(document) { figures_.reserve(6); }

GGG_LIST::~GGG_LIST() = default;

void GGG_LIST::SetDeleteLogging(bool on) { deleteLogging = on; }
bool GGG_LIST::DeleteLogging() { return deleteLogging; }

void GGG_LIST::MarkChanged() {
    if (document_) document_->SetChanged(true);
}

// Compares addresses without looking into the figure, so a pointer from another list just gives
// -1.
int GGG_LIST::IndexOf(const GGG_DATA* figure) const {
    for (size_t i = 0; i < figures_.size(); ++i)
        if (figures_[i].get() == figure) return int(i);
    return -1;
}

bool GGG_LIST::TakesEdits() const { return FiguresWritable(document_); }

// A refused figure is destroyed on return, because the parameter owns it. The document is not
// marked here; callers do that. The answered pointer stays good when the vector grows, since the
// figures themselves do not move.
GGG_DATA* GGG_LIST::Append(std::unique_ptr<GGG_DATA> figure) {
    if (!TakesEdits()) return nullptr;
    if (!figure) return nullptr;
    figures_.push_back(std::move(figure));
    return figures_.back().get();
}

// ---- the stream -----------------------------------------------------------------

int GGG_LIST::ReadFigures(RecordReader& in, bool selected) {
    // Every figure takes at least its kind code: a count the rest of the
    // stream cannot hold is damage, found before anything is made.
    const size_t count = in.Count(kMinFigureBytes);
    if (!in.ok()) return FIGLIST_DAMAGED;
    for (size_t i = 0; i < count; ++i) {
        const int kind = in.I16();
        // Tested before the lookup, so that a code from a failed reader is answered as damage and
        // not as an unknown kind.
        if (!in.ok()) return FIGLIST_DAMAGED;
        const KindEntry* entry = FindKind(kind);
        if (!entry) {
            // The code is followed by no length, so an unknown record cannot be stepped over. The
            // figures already read stay in the list.
            in.Warn("figure list ends at an unknown kind", kind);
            return FIGLIST_UNKNOWN_KIND;
        }
        std::unique_ptr<GGG_DATA> figure = entry->read(document_, in);
        // A figure whose record broke off is destroyed here and does not enter the list.
        if (!in.ok()) return FIGLIST_DAMAGED;
        if (selected) figure->SetState(figure->State() | FIG_STATE_SELECTED);
        figures_.push_back(std::move(figure));
    }
    return FIGLIST_OK;
}

// The list is answered even after damage, so a caller that passes no result cannot tell a short
// list from a complete one.
std::unique_ptr<GGG_LIST> GGG_LIST::Read(FigureListDocument* document, RecordReader& in, int* result) {
    auto list = std::make_unique<GGG_LIST>(document);
    const int r = list->ReadFigures(in, false);
    if (result) *result = r;
    return list;
}

std::unique_ptr<GGG_LIST> GGG_LIST::Read(FigureListDocument* document, int handle, int* result) {
    RecordReader in(handle);
    return Read(document, in, result);
}

int GGG_LIST::AppendFromStream(RecordReader& in) {
    // The refusal shares the answer for damage, but the reader has not moved.
    if (!TakesEdits()) return FIGLIST_DAMAGED;
    MarkChanged();
    // Has to come before the reading, or the pasted figures would lose their selection too. A
    // damaged stream therefore still leaves the old selection cleared and the document marked.
    for (auto& f : figures_) f->SetState(f->State() & ~unsigned(FIG_STATE_SELECTED));
    return ReadFigures(in, true);
}

// Must stay in step with Write. Two known figures with records of 8 and 10 bytes take 2 + (2 + 8)
// + (2 + 10) = 24 bytes.
size_t GGG_LIST::GetStoredSize() const {
    size_t n = 2;
    for (const auto& f : figures_) n += IsStreamKind(f->Kind()) ? 2 + f->GetStoredSize() : 2;
    return n;
}

int GGG_LIST::Write(RecordWriter& out, bool selectedOnly) const {
    // The count precedes the figures in the stream, so they are counted first. Both loops must
    // apply the same selection test, or a reader would expect the wrong number of records.
    size_t count = 0;
    for (const auto& f : figures_)
        if (!selectedOnly || f->IsSelected()) ++count;
    out.Count(count);
    for (const auto& f : figures_) {
        if (!out.ok()) break;
        if (selectedOnly && !f->IsSelected()) continue;
        if (IsStreamKind(f->Kind())) {
            out.I16(int16_t(f->Kind()));
            f->Write(out);
        } else {
            out.U16(kUnknownKindCode);
        }
    }
    return out.ok() ? 0 : -1;
}

int GGG_LIST::Write(int handle, bool selectedOnly) const {
    RecordWriter out(handle);
    const int r = Write(out, selectedOnly);
    // Records that were accepted still give -1 when the flush fails.
    return out.Flush() ? r : -1;
}

// ---- making and destroying --------------------------------------------------------

GGG_DATA* GGG_LIST::CreateFigure(int kind, qrx::Point p) {
    if (!TakesEdits()) return nullptr;
    MarkChanged();
    const KindEntry* entry = FindKind(kind);
    // A null create function marks a kind that the creation tool cannot make, such as the pasted
    // picture.
    if (!entry || !entry->create) return nullptr;
    WriteOpeLog(qrx::SJ(entry->created).c_str());
    return Append(entry->create(document_, p));
}

void GGG_LIST::DeleteFigure(GGG_DATA* figure, bool markChanged) {
    if (!TakesEdits()) return;
    const int i = IndexOf(figure);
    // A figure of another list is left alone, and the document is not marked for it.
    if (i < 0) return;
    if (markChanged) MarkChanged();
    // The kind is read before the erase, which destroys the figure and leaves the caller's pointer
    // dangling.
    if (deleteLogging) {
        if (const KindEntry* entry = FindKind(figure->Kind())) WriteOpeLog(qrx::SJ(entry->deleted).c_str());
    }
    figures_.erase(figures_.begin() + i);
}

GGG_DATA* GGG_LIST::AddCopy(const GGG_DATA* figure, bool renumber) {
    if (!TakesEdits()) return nullptr;
    MarkChanged();
    if (!figure || !IsStreamKind(figure->Kind())) return nullptr;
    std::unique_ptr<GGG_DATA> copy = figure->Clone();
    if (IsDataFigure(copy->Kind())) {
        auto* data = static_cast<GCMD_ROOT*>(copy.get());
        const bool picture = copy->Kind() == FIG_PICTURE_FRAME;
        // Changes the copy alone: a source numbered 3 keeps 3 and its copy gets 4. An empty
        // parameter leaves the number as it was.
        if ((renumber || picture) && !data->Parameter().empty()) data->SetNumber(data->Number() + 1);
    }
    return Append(std::move(copy));
}

void GGG_LIST::CopySelectedTo(bool renumber) {
    if (!TakesEdits()) return;
    // The size is fixed beforehand because AddCopy appends selected copies; with a live size the
    // loop would go on to copy its own copies. Indexes are used since appending may move the
    // vector's storage.
    const size_t n = figures_.size();
    for (size_t i = 0; i < n; ++i) {
        GGG_DATA* f = figures_[i].get();
        if (!f->IsSelected()) continue;
        // Copied before the source is unselected, so that the copy takes over the selected state.
        AddCopy(f, renumber);
        f->SetState(f->State() & ~unsigned(FIG_STATE_SELECTED));
    }
}

// ---- drawing ---------------------------------------------------------------------

void GGG_LIST::Draw(qrx::Dc& dc, const qrx::Rect& paint, int flags) {
    auto inPaint = [&](const GGG_DATA& f) {
        // The paint rectangle is in device units, so the bounds are converted first. They are
        // normalized because the mapping may flip an axis, which would make Meets fail.
        qrx::Rect r = dc.LPtoDP(f.Bounds()).Normalized();
        r.left -= kPaintSlack;
        r.top -= kPaintSlack;
        r.right += kPaintSlack;
        r.bottom += kPaintSlack;
        return Meets(r, paint);
    };
    for (const auto& f : figures_) {
        if (f->IsHidden() || IsGroupMarker(f->Kind()) || f->IsSelected()) continue;
        if (inPaint(*f)) f->Draw(dc, flags, paint);
    }
    const qrx::Pen oldPen = dc.SelectPen(qrx::Pen::Null());
    const qrx::Brush oldBrush = dc.SelectBrush(qrx::Brush::Solid(0x000000));
    // Comes second so that selected figures lie above all others whatever their index. Group
    // markers are not filtered out here.
    for (const auto& f : figures_) {
        if (f->IsHidden() || !f->IsSelected()) continue;
        if (inPaint(*f)) f->Draw(dc, flags | FIG_DRAW_SELECTED_PASS, paint);
    }
    dc.SelectPen(oldPen);
    dc.SelectBrush(oldBrush);
}

// ---- data figures ----------------------------------------------------------------

GGG_DATA* GGG_LIST::NthPictureFrame(int n) const {
    if (n < 0) return nullptr;
    for (const auto& f : figures_) {
        if (f->Kind() != FIG_PICTURE_FRAME) continue;
        // Compares before it counts down: for n = 1 the first frame leaves 0 and the second one
        // matches.
        if (n-- == 0) return f.get();
    }
    return nullptr;
}

GCMD_ROOT* GGG_LIST::FindDataFigure(const GCMD_NAME_ATR& key) const {
    for (const auto& f : figures_) {
        if (!IsDataFigure(f->Kind())) continue;
        auto* d = static_cast<GCMD_ROOT*>(f.get());
        if (d->CommandName() == key.name && d->Parameter() == key.parameter && d->Number() == key.number) return d;
    }
    return nullptr;
}

namespace {

struct Placed {
    GCMD_DATA* figure;
    qrx::Rect r;
    int vcentre() const { return (r.top + r.bottom) / 2; }
    int hcentre() const { return (r.left + r.right) / 2; }
};

}  // namespace

void GGG_LIST::OrderCommandFigures() {
    std::vector<Placed> cmds;
    for (const auto& f : figures_) {
        if (f->Kind() != FIG_COMMAND) continue;
        auto* c = static_cast<GCMD_DATA*>(f.get());
        // -1 means not yet numbered. Both loops below pick from figures still at -1 and number one
        // per turn, which is what ends them.
        c->SetEntryOrder(-1);
        c->SetColumnOrder(-1);
        cmds.push_back(Placed{c, c->Frame()});
    }

    // Entry order: along chains of touching figures of one line, and row by
    // row from the top-left otherwise.
    int counter = 0;
    // This and the other Placed pointers point into cmds, which must not grow from here on.
    const Placed* prev = nullptr;
    for (;;) {
        const Placed* next = nullptr;
        if (prev) {
            for (const Placed& p : cmds) {
                if (p.figure->EntryOrder() >= 0) continue;
                // Follows the chain to the right with a slack of 2 units: after a right edge at
                // 100, a left edge at 102 continues it and 103 does not.
                if (std::abs(p.r.top - prev->r.top) < 3 && std::abs(p.r.bottom - prev->r.bottom) < 3 &&
                    std::abs(p.r.left - prev->r.right) < 3) {
                    next = &p;
                    break;
                }
            }
        }
        if (!next) {
            const Placed* cand = nullptr;
            for (const Placed& p : cmds) {
                if (p.figure->EntryOrder() >= 0) continue;
                // 128 units to the right weigh as much as one unit down. Top 100, left 0 gives 100
                // and beats top 98, left 640, which gives 98 + 5 = 103. Ties keep list order.
                if (!cand || p.r.top + p.r.left / 128 < cand->r.top + cand->r.left / 128) cand = &p;
            }
            if (!cand) break;
            // The candidate's row; the leftmost figure of it comes first.
            for (const Placed& p : cmds) {
                if (p.figure->EntryOrder() >= 0) continue;
                // Two figures share a row when the centre of one lies strictly inside the height
                // of the other. The candidate is admitted by address, since a frame from 0 to 1
                // has centre 0 and would fail its own test, leaving next null.
                const bool inRow = &p == cand || (p.r.top < cand->vcentre() && cand->vcentre() < p.r.bottom) ||
                                   (cand->r.top < p.vcentre() && p.vcentre() < cand->r.bottom);
                if (!inRow) continue;
                // Leftmost goes by the centre: 10..40 with centre 25 comes before 0..100 with
                // centre 50.
                if (!next || (p.r.left < next->r.right && p.hcentre() < next->hcentre())) next = &p;
            }
        }
        next->figure->SetEntryOrder(counter++);
        prev = next;
    }

    // Column order: by columns of 128 units, then by rows of 128 units.
    for (int n = 0;; ++n) {
        const Placed* best = nullptr;
        for (const Placed& p : cmds) {
            if (p.figure->ColumnOrder() >= 0) continue;
            // Left 100, top 500 lies in column 0 and comes before left 130, top 0 in column 1.
            // Figures in the same 128 by 128 cell keep their list order.
            if (!best || p.r.left / 128 < best->r.left / 128 ||
                (p.r.left / 128 == best->r.left / 128 && p.r.top / 128 < best->r.top / 128))
                best = &p;
        }
        if (!best) break;
        best->figure->SetColumnOrder(n);
    }
}
