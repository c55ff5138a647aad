#pragma once
// Owner-drawn buttons of the setup dialogs: the colour swatch and the font
// sample. The dialog that holds them passes its owner-draw requests on with
// DrawOwnerDrawnButton.
#include "platform/gdi/gdi_types.h"
#include "platform/ui/controls.h"

namespace qrx {
class Dc;
}

class TOwnerDrawnButton : public qrx::ButtonControl {
public:
    using qrx::ButtonControl::ButtonControl;

    // The draw request by its action (draw entire, focus, select).
    void DrawOwnerItem(const qrx::DrawItem& item, qrx::Dc& dc);

protected:
    virtual void ODADrawEntire(const qrx::DrawItem& item, qrx::Dc& dc) = 0;
    virtual void ODAFocus(const qrx::DrawItem& item, qrx::Dc& dc) { ODADrawEntire(item, dc); }
    virtual void ODASelect(const qrx::DrawItem& item, qrx::Dc& dc) { ODADrawEntire(item, dc); }
};

// Draws the item when its control is one of ours; false otherwise.
bool DrawOwnerDrawnButton(const qrx::DrawItem& item, qrx::Dc& dc);

class TColorButton : public TOwnerDrawnButton {
public:
    // The template's button of this id.
    TColorButton(qrx::Window* parent, int resourceId, qrx::ColorRef color = 0);
    ~TColorButton() override;

    void SetColor(qrx::ColorRef color);
    void ChangeColor(qrx::ColorRef color) { SetColor(color); }
    qrx::ColorRef& GetColor() { return color_; }

protected:
    void ODADrawEntire(const qrx::DrawItem& item, qrx::Dc& dc) override;

private:
    qrx::ColorRef color_;
};

class TSampleFontStatic : public TOwnerDrawnButton {
public:
    TSampleFontStatic(qrx::Window* parent, int resourceId);
    ~TSampleFontStatic() override;

    // Height in twips (negative: character height), as drawn in twips.
    void SetLogFont(const qrx::LogFont& font) { font_ = font; }
    void SetColor(qrx::ColorRef color) { color_ = color; }
    const qrx::LogFont& LogFont() const { return font_; }
    qrx::ColorRef Color() const { return color_; }

protected:
    void ODADrawEntire(const qrx::DrawItem& item, qrx::Dc& dc) override;

private:
    qrx::ColorRef color_ = 0;
    qrx::LogFont font_;
};

// The swatch: a black frame three pixels wide inset two pixels from the
// rectangle, and the colour inside it, inset two more.
void DrawColorSwatch(qrx::Dc& dc, const qrx::Rect& rect, qrx::ColorRef color);
// The sample text on white, centred both ways, in twips.
void DrawFontSample(qrx::Dc& dc, const qrx::Rect& rect, const qrx::LogFont& font, qrx::ColorRef color);
// The sample's text.
const std::string& FontSampleText();
