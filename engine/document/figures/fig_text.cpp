/*
 * Implements the two frame figures that show a text of their own. Both draw from the bottom up,
 * fill, text, line and then selection frame or bevel, and send their text through one shared
 * buffer just before drawing it. The text frame expands its formulas on the way there, so the
 * stored text keeps the formulas themselves. Reading constructor, GetStoredSize and Write follow
 * the same field order and have to change together.
 */
#include "engine/document/figures/fig_text.h"

#include <cstring>

#include "engine/common/formula/formula.h"
#include "engine/common/items/record_io.h"
#include "engine/document/figures/fig_env.h"
#include "engine/document/figures/fig_stream.h"
#include "platform/cp932.h"
#include "platform/gdi/dc.h"

namespace {

// Text layout flags of a new macro button: bold, centred characters and
// lines, glyphs centred in the pitch.
constexpr int kMacroTextFlags = 0x149;
constexpr qrx::ColorRef kMacroFace = 0xC0C0C0;

int FrameHitTest(const GGG_RECT& f, qrx::Point p, int tolerance, qrx::Point* handle) {
    if (!f.HitBounds(p, tolerance)) return FIG_HIT_NONE;
    // An unselected figure answers only body or none; on a selected one the handles go first,
    // because a point on a handle may lie on the body as well.
    if (f.IsSelected()) {
        if (int h = f.HitHandle(p, tolerance, handle)) return h;
    }
    return FIG_HIT_BODY;
}

}  // namespace

std::string ComposeFrameText(std::string_view text) {
    size_t open = text.find("<%");
    if (open == std::string_view::npos) return std::string(text);
    // For "A<%1+2%>B" open is 1 and close is 6, so the formula is the 3 characters from position
    // 3; pos then becomes 8 and the final append adds "B". Only the source text is searched, so a
    // "<%" within a result is not expanded again.
    std::string out;
    size_t pos = 0;
    std::string result;
    while (open != std::string_view::npos) {
        out.append(text.substr(pos, open - pos));
        // The search starts behind the opening mark, so the "%" of "<%>" does not serve as part of
        // a closing mark too.
        const size_t close = text.find("%>", open + 2);
        if (close == std::string_view::npos) return out;
        // The same string serves every formula, so it is emptied first to keep an earlier result
        // from carrying over.
        result.clear();
        EvaluateFormula(text.substr(open + 2, close - open - 2), result);
        out += result;
        pos = close + 2;
        open = text.find("<%", pos);
    }
    out.append(text.substr(pos));
    return out;
}

const char* PutFigureText(std::string_view text) {
    // One byte is held back for the closing zero. Each call overwrites the buffer, so the answered
    // pointer has to be used before the next call.
    const size_t n = qrx::SafeCutLength(text, kFigureTextBufferSize - 1);
    std::memcpy(FigureTextBuffer, text.data(), n);
    FigureTextBuffer[n] = '\0';
    return FigureTextBuffer;
}

// ---- text frame ---------------------------------------------------------------

GTXT_DATA::GTXT_DATA() : GGG_RECT(FIG_TEXT) { TakeDefaultAttrs(FIG_HAS_LINE | FIG_HAS_FILL | FIG_HAS_TEXT); }

GTXT_DATA::GTXT_DATA(qrx::Point p) : GTXT_DATA() { frame_ = qrx::Rect{p.x, p.y, p.x, p.y}; }

GTXT_DATA::GTXT_DATA(RecordReader& in) : GGG_RECT(FIG_TEXT, in) {
    frame_ = ReadStoredRect(in);
    ReadFigureText(in, text_);
    CalcBounds();
}

void GTXT_DATA::GetKindName(std::string& name) const { name = qrx::SJ("文字列"); }

void GTXT_DATA::Draw(qrx::Dc& dc, int flags, const qrx::Rect&) {
    const Pass pass = DrawPassOf(flags);
    if (pass == Pass::None) return;
    const int sel = pass == Pass::Selected ? 1 : 0;
    if (const GFAS_ATR* fill = FillAttr()) fill->FillFrame(dc, frame_, unsigned(sel));
    if (const GTXT_ATR* text = TextAttr()) {
        // The composed string is a temporary that ends with this statement; shown stays valid
        // because it points into the shared buffer, not into that string.
        const char* shown = PutFigureText(ComposeFrameText(text_));
        text->DrawText(dc, frame_.left, frame_.top, frame_.right, frame_.bottom, shown, sel);
    }
    // DrawFrame draws nothing in the normal pass for a width of 0; the
    // selection pass must not draw it either.
    if (const GLIN_ATR* line = LineAttr()) {
        if (!sel || line->width != 0) line->DrawFrame(dc, frame_, sel);
    }
    if (sel) DrawSelectionFrame(dc, frame_);
}

int GTXT_DATA::HitTest(qrx::Point p, int tolerance, qrx::Point* handle) const {
    return FrameHitTest(*this, p, tolerance, handle);
}

bool GTXT_DATA::MeetsSelectRect(const qrx::Rect& r, bool touch) const { return IsInRect(r, touch); }

void GTXT_DATA::CalcBounds() { SetBounds(frame_); }

size_t GTXT_DATA::GetStoredSize() const { return GGG_DATA::GetStoredSize() + 8 + FigureTextFieldSize(text_); }

int GTXT_DATA::Write(RecordWriter& out) {
    GGG_DATA::Write(out);
    WriteStoredRect(out, frame_);
    WriteFigureText(out, text_);
    return 0;
}

// ---- macro button -------------------------------------------------------------

GMCR_DATA::GMCR_DATA() : GGG_RECT(FIG_MACRO), caption_(qrx::SJ("マクロ")) {
    // The defaults have to be taken first: the lines below change the button's own copies and
    // would otherwise find no record or be overwritten.
    TakeDefaultAttrs(FIG_HAS_LINE | FIG_HAS_FILL | FIG_HAS_TEXT);
    if (GFAS_ATR* fill = FillAttr()) {
        fill->color = kMacroFace;
        fill->kind = FILL_SOLID;
    }
    if (GTXT_ATR* text = TextAttr()) text->flags = kMacroTextFlags;
}

GMCR_DATA::GMCR_DATA(qrx::Point p) : GMCR_DATA() { frame_ = qrx::Rect{p.x, p.y, p.x, p.y}; }

GMCR_DATA::GMCR_DATA(RecordReader& in) : GGG_RECT(FIG_MACRO, in) {
    // The caption is stored ahead of the macro text. Both are plain text fields with nothing to
    // tell them apart, so swapping the reads would swap the texts unnoticed.
    frame_ = ReadStoredRect(in);
    ReadFigureText(in, caption_);
    ReadFigureText(in, macro_);
    CalcBounds();
}

void GMCR_DATA::GatherTexts(std::string& caption, std::string& macro, int* mask) const {
    // The first button supplies the texts that later ones are compared with. With three buttons of
    // which only the second has another caption, the mask goes from -1 to 3, then to 2, and stays
    // 2. A mask that has reached 0 is not negative, so gathering does not start over.
    if (*mask < 0) {
        caption = caption_;
        macro = macro_;
        *mask = 3;
        return;
    }
    if (caption != caption_) *mask &= ~1;
    if (macro != macro_) *mask &= ~2;
}

void GMCR_DATA::ApplyTexts(const std::string& caption, const std::string& macro, int mask) {
    // Bits left clear keep this button's own text: with the mask 2 from a gather over differing
    // captions, only the macro text is replaced.
    if (mask & 1) caption_ = caption;
    if (mask & 2) macro_ = macro;
}

void GMCR_DATA::GetKindName(std::string& name) const { name = qrx::SJ("マクロ"); }

void GMCR_DATA::Draw(qrx::Dc& dc, int flags, const qrx::Rect&) {
    // A button is a screen control: never printed, and hidden with the
    // coloured display off whatever its fill.
    if (PrintingFlag || !ColoredDisplayOn()) return;
    const Pass pass = DrawPassOf(flags);
    if (pass == Pass::None) return;
    const int sel = pass == Pass::Selected ? 1 : 0;
    if (const GFAS_ATR* fill = FillAttr()) fill->FillFrame(dc, frame_, unsigned(sel));
    // The caption goes to the buffer as it is, without ComposeFrameText, so a "<%" in it is shown
    // literally.
    if (const GTXT_ATR* text = TextAttr())
        text->DrawText(dc, frame_.left, frame_.top, frame_.right, frame_.bottom, PutFigureText(caption_), sel);
    if (const GLIN_ATR* line = LineAttr()) {
        if (!sel || line->width != 0) line->DrawFrame(dc, frame_, sel);
    }
    // The bevel belongs to the normal pass; the selection pass draws the selection frame in its
    // place.
    if (sel)
        DrawSelectionFrame(dc, frame_);
    else
        DrawBevel(dc, 0);
}

int GMCR_DATA::HitTest(qrx::Point p, int tolerance, qrx::Point* handle) const {
    return FrameHitTest(*this, p, tolerance, handle);
}

bool GMCR_DATA::MeetsSelectRect(const qrx::Rect& r, bool touch) const { return IsInRect(r, touch); }

void GMCR_DATA::CalcBounds() { SetBounds(frame_); }

size_t GMCR_DATA::GetStoredSize() const {
    // A text field takes its length plus 3 bytes: caption "Run" with an empty macro text gives 8 +
    // 6 + 3 = 17 bytes behind the head.
    return GGG_DATA::GetStoredSize() + 8 + FigureTextFieldSize(caption_) + FigureTextFieldSize(macro_);
}

int GMCR_DATA::Write(RecordWriter& out) {
    GGG_DATA::Write(out);
    WriteStoredRect(out, frame_);
    WriteFigureText(out, caption_);
    WriteFigureText(out, macro_);
    return 0;
}
