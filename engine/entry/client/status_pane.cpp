/*
 * Paints a label box and a value box on one line and lets clicks on the value step through its
 * texts. SetLabel measures the label, and painting and hit testing both rely on that width, so it
 * has to run before the first paint.
 */
#include "engine/entry/client/status_pane.h"

#include "engine/common/ui/cell_draw.h"
#include "engine/common/ui/ui_fonts.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/image_dc.h"
#include "platform/types.h"

namespace {
constexpr qrx::ColorRef kLightGrey = qrx::Rgb(192, 192, 192);
}

TLWinStat::TLWinStat(qrx::Window* parent) : qrx::Window(parent), labelBk_(kLightGrey), textBk_(kLightGrey) {
    SetClassName("TLWinStat");
    SetBackgroundColor(kLightGrey);
}

TLWinStat::~TLWinStat() = default;

void TLWinStat::SetLabel(const char* text) {
    if (text) label_ = std::string(" ") + text + " ";
    // A 1 by 1 image serves just for measuring, so the width can be found before the window
    // exists.
    qrx::ImageDc dc(1, 1);
    dc.SelectFont(GetUiBoldFont());
    labelWidth_ = dc.GetTextExtent(label_).cx + 2;
}

void TLWinStat::SetText(const char* text, int index) {
    if (!text) return;
    std::string& slot = (index == 1 || index == 2) ? texts_[index] : texts_[0];
    slot = std::string(" ") + text + " ";
}

const std::string& TLWinStat::ShownText() const {
    // With fewer than two texts the first is shown, whatever current_ was left at by earlier
    // clicks.
    if (count_ < 2) return texts_[0];
    return (current_ == 1 || current_ == 2) ? texts_[current_] : texts_[0];
}

void TLWinStat::OnPaint(qrx::Dc& dc, bool, const qrx::Rect&) {
    const int h = GetClientRect().Height();
    const qrx::Brush label = qrx::Brush::Solid(labelBk_);
    DrawCellButton(dc, 3, 1, labelWidth_, h - 2, &label, false, nullptr, false);
    dc.SelectFont(GetUiBoldFont());
    dc.SetBkMode(qrx::TRANSPARENT);
    dc.SetTextColor(labelColor_);
    DrawCellCaption(dc, 3, 1, labelWidth_, h - 2, label_, false);
    const qrx::Brush value = qrx::Brush::Solid(textBk_);
    // The width of 30000 runs past the right edge, so the box fills the rest of the line.
    DrawCellButton(dc, labelWidth_ + 3, 1, 30000, h - 2, &value, false, nullptr, false);
    dc.SetTextColor(textColor_);
    DrawCellCaption(dc, labelWidth_ + 3, 1, 30000, h - 2, ShownText(), false);
}

void TLWinStat::OnSize(unsigned sizeType, qrx::Size size) {
    qrx::Window::OnSize(sizeType, size);
    if (sizeType == qrx::SIZE_MINIMIZED && size.cx == 0) return;
    SetLabel(nullptr);
}

void TLWinStat::Click(qrx::Point p) {
    if (p.x >= labelWidth_ && count_ > 1) {
        // With three texts the index goes 0, 1, 2 and back to 0.
        if (++current_ >= count_) current_ = 0;
        Invalidate(true);
    }
}

void TLWinStat::OnLButtonDown(unsigned keys, qrx::Point p) {
    Click(p);
    qrx::Window::OnLButtonDown(keys, p);
}

void TLWinStat::OnLButtonDblClk(unsigned keys, qrx::Point p) {
    Click(p);
    qrx::Window::OnLButtonDblClk(keys, p);
}
