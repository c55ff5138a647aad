#pragma once
// The two frame figures that show a text of their own: the text frame
// GTXT_DATA (kind 2055), whose text may hold formulas between "<%" and
// "%>" evaluated at every drawing, and the macro button GMCR_DATA (kind
// 2567), a raised button shown only on the screen with the coloured display
// on, whose macro text the viewer runs when it is clicked (macro_hook.h).
//
// Record payloads (behind the head):
//   text frame    i16 left, top, right, bottom; text field: the text
//   macro button  i16 left, top, right, bottom; text field: caption;
//                 text field: macro text
#include <memory>
#include <string>
#include <string_view>

#include "engine/document/figures/fig_frame.h"

// The text a text frame shows: each "<%formula%>" replaced by what the
// formula evaluator leaves (its result, or its error text); a "<%" without
// a closing "%>" drops itself and everything after it.
std::string ComposeFrameText(std::string_view text);

// Copies a composed text into FigureTextBuffer, cut on a character boundary
// to what the buffer holds; answers the buffer.
const char* PutFigureText(std::string_view text);

class GTXT_DATA : public GGG_RECT {
public:
    // Copies of the current line, fill and text defaults; an empty text.
    GTXT_DATA();
    // The frame is the point; the bounds stay empty until the creation drag.
    explicit GTXT_DATA(qrx::Point p);
    explicit GTXT_DATA(RecordReader& in);
    GTXT_DATA(const GTXT_DATA& src) = default;

    const std::string& Text() const { return text_; }
    void SetText(std::string text) { text_ = std::move(text); }

    void GetKindName(std::string& name) const override;
    void Draw(qrx::Dc& dc, int flags, const qrx::Rect& paint) override;
    // The whole frame is the body; a selected frame answers its handles.
    int HitTest(qrx::Point p, int tolerance, qrx::Point* handle) const override;
    bool MeetsSelectRect(const qrx::Rect& r, bool touch) const override;
    void CalcBounds() override;
    size_t GetStoredSize() const override;
    int Write(RecordWriter& out) override;
    std::unique_ptr<GGG_DATA> Clone() const override { return std::make_unique<GTXT_DATA>(*this); }

private:
    std::string text_;
};

class GMCR_DATA : public GGG_RECT {
public:
    // Copies of the current defaults, then the button's own face: solid
    // 0xC0C0C0 fill, bold text centred both ways, caption "マクロ", no macro.
    GMCR_DATA();
    explicit GMCR_DATA(qrx::Point p);
    explicit GMCR_DATA(RecordReader& in);
    GMCR_DATA(const GMCR_DATA& src) = default;

    const std::string& Caption() const { return caption_; }
    const std::string& MacroText() const { return macro_; }
    void SetCaption(std::string caption) { caption_ = std::move(caption); }
    void SetMacroText(std::string macro) { macro_ = std::move(macro); }

    // Editing over a selection. Gathering with a negative mask takes this
    // button's texts and sets the mask to 3; otherwise it clears the bit of
    // value 1 when the caption differs and 2 when the macro text does.
    // Applying sets the caption with the bit of value 1, the macro text with 2.
    void GatherTexts(std::string& caption, std::string& macro, int* mask) const;
    void ApplyTexts(const std::string& caption, const std::string& macro, int mask);

    void GetKindName(std::string& name) const override;
    // Never on paper, never with the coloured display off.
    void Draw(qrx::Dc& dc, int flags, const qrx::Rect& paint) override;
    int HitTest(qrx::Point p, int tolerance, qrx::Point* handle) const override;
    bool MeetsSelectRect(const qrx::Rect& r, bool touch) const override;
    void CalcBounds() override;
    size_t GetStoredSize() const override;
    int Write(RecordWriter& out) override;
    std::unique_ptr<GGG_DATA> Clone() const override { return std::make_unique<GMCR_DATA>(*this); }

private:
    std::string caption_;
    std::string macro_;
};
