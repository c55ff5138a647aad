#pragma once
// The pattern lists of the setup dialogs: an owner-drawn drop-down list
// whose items carry a picture id as item data. The line pictures (pen
// patterns 7000-7004, line ends 7010-7014) are drawn by the same code that
// draws a line figure on the page, so the list shows exactly what the
// page will; any other id is a bitmap resource of the engine.
#include <cstdint>

#include "platform/ui/controls.h"

namespace qrx {
class Dc;
}

// Picture ids of the line samples.
enum : int {
    BMP_PEN_SOLID = 7000,
    BMP_PEN_DOT = 7001,
    BMP_PEN_DASH = 7002,
    BMP_PEN_DASH_DOT = 7003,
    BMP_PEN_DASH_DOT_DOT = 7004,
    BMP_ENDS_NONE = 7010,
    BMP_ENDS_OPEN_FIRST = 7011,
    BMP_ENDS_OPEN_BOTH = 7012,
    BMP_ENDS_FILLED_FIRST = 7013,
    BMP_ENDS_FILLED_BOTH = 7014,
};
// Pixel size of a line sample (the pattern pictures are 32 high, the line
// end pictures 24; both are drawn at the item's height).
inline constexpr int kLineSampleWidth = 64;

// The line style (low byte pen pattern, high byte line ends) a sample id
// stands for; -1 for an id that is not a line sample.
int LineSampleStyle(int pictureId);

// Draws the line sample of the style into the rectangle (device pixels),
// through the line figure's own drawing: a black line one pixel wide,
// across the middle, its pattern in one-pixel units.
void DrawLineSample(qrx::Dc& dc, const qrx::Rect& rect, int style);

class TBmpCombo : public qrx::ComboBoxControl {
public:
    // The template's combo box of this id (owner-drawn fixed, with strings).
    TBmpCombo(qrx::Window* parent, int resourceId);
    ~TBmpCombo() override;

    // Appends an item with its picture; answers its index.
    int AddItem(std::string_view cp932Text, int pictureId);

    // The draw request by its action.
    void DrawItem(const qrx::DrawItem& item, qrx::Dc& dc);

protected:
    virtual void ODADrawEntire(const qrx::DrawItem& item, qrx::Dc& dc);
    virtual void ODAFocus(const qrx::DrawItem& item, qrx::Dc& dc);
    virtual void ODASelect(const qrx::DrawItem& item, qrx::Dc& dc);
};

// The picture at the left of the item and "（text）" beside it: a line
// sample for its ids, else the bitmap resource.
void DrawBmpComboItem(qrx::ListControlBase& owner, const qrx::DrawItem& item, qrx::Dc& dc);

// Draws the item when its control is a TBmpCombo; false otherwise. Dialogs
// holding one pass their owner-draw requests on with it.
bool DrawBmpComboRequest(const qrx::DrawItem& item, qrx::Dc& dc);
