#pragma once
// Puts back what a drawing routine selects into a device context: the pen,
// the brush, the font and the mix mode in force when the keeper was made are
// selected again when it goes (only those that changed), on every path out.
#include "platform/gdi/dc.h"

class DcObjectKeeper {
public:
    explicit DcObjectKeeper(qrx::Dc& dc)
        : dc_(dc), pen_(dc.GetPen()), brush_(dc.GetBrush()), font_(dc.GetFont()), rop_(dc.GetROP2()) {}
    ~DcObjectKeeper() { Restore(); }
    DcObjectKeeper(const DcObjectKeeper&) = delete;
    DcObjectKeeper& operator=(const DcObjectKeeper&) = delete;

    void Restore() {
        if (!(dc_.GetPen() == pen_)) dc_.SelectPen(pen_);
        if (!(dc_.GetBrush() == brush_)) dc_.SelectBrush(brush_);
        if (!(dc_.GetFont() == font_)) dc_.SelectFont(font_);
        if (dc_.GetROP2() != rop_) dc_.SetROP2(rop_);
    }

private:
    qrx::Dc& dc_;
    qrx::Pen pen_;
    qrx::Brush brush_;
    qrx::LogFont font_;
    int rop_;
};
