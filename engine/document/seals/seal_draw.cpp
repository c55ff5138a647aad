// Drawing of seals: a coloured outline, the face text in vertical writing
// and, when asked for, the seal date under the outline.
#include "engine/common/text/date_text.h"
#include "engine/document/figures/fig_attr.h"
#include "engine/document/seals/seals.h"
#include "platform/cp932.h"
#include "platform/gdi/dc.h"

namespace {

constexpr int kOutlineWidth = 20;
constexpr int kDateHeight = 100;
constexpr int kDateBoxWidth = 600;

// Confirmation seals are blue; a seal of another kind is red. The outline, the face text and the
// date share this colour.
qrx::ColorRef SealColour(const XHan& e) {
    return e.HKIND == SEAL_CONFIRMATION ? qrx::Rgb(0, 0, 255) : qrx::Rgb(255, 0, 0);
}

// Every single-byte character of the face text in its double-byte form;
// double-byte characters and bytes without such a form stay as they are.
std::string WidenFace(std::string_view pix) {
    std::string out;
    std::string run;
    auto flush = [&] {
        if (!run.empty()) out += qrx::ToFullWidth(run);
        run.clear();
    };
    for (size_t i = 0; i < pix.size();) {
        size_t n = qrx::CharLenAt(pix, i);
        unsigned char c = static_cast<unsigned char>(pix[i]);
        if (n == 1 && ((c >= 0x20 && c <= 0x7E) || qrx::IsHalfKana(c))) {
            run += char(c);
        } else {
            // The pending single bytes go out first, or they would land behind this character.
            flush();
            out.append(pix.substr(i, n));
        }
        i += n;
    }
    flush();
    // The cut follows the widening because widening lengthens the text: three ASCII letters become
    // six bytes.
    out.resize(qrx::SafeCutLength(out, kSealFaceMax));
    return out;
}

// "2013.05.07" from a seal time, or empty when its date part is no date.
std::string SealDateText(const std::string& ptime) {
    std::string date = ptime.substr(0, 10);
    if (date.empty()) return std::string();
    std::string formatted;
    if (!FormatDateText(qrx::SJ("Y．0m．0d"), date, formatted)) return std::string();
    std::string folded;
    // The full-width points of the format become ASCII ones here.
    FoldFullWidthAscii(formatted, folded, 0);
    return folded;
}

}  // namespace

// Entries are drawn in list order, so where seals overlap the later one lies on top.
void XHanAry::DrawPage(qrx::Dc& dc, int page) const {
    for (int i = 0; i < Count(); ++i)
        if (entries[size_t(i)].PAGE == page) DrawSeal(dc, i);
}

void XHanAry::DrawSeal(qrx::Dc& dc, int index) const {
    if (index < 0 || index >= Count()) return;
    const XHan& e = entries[size_t(index)];
    const qrx::ColorRef colour = SealColour(e);
    const qrx::Rect& r = e.rect;

    GTXT_ATR face;
    face.flags = TXT_BOLD | TXT_VERTICAL | 0x40 | 0x08 | 0x01;  // 0x1C9
    face.faceName = qrx::SJ("ＭＳ 明朝");
    face.color = colour;

    qrx::Pen oldPen = dc.SelectPen(qrx::Pen::Solid(colour, kOutlineWidth));
    // A hollow brush leaves what lies under the seal visible inside the outline.
    qrx::Brush oldBrush = dc.SelectBrush(qrx::Brush::Hollow());
    if (e.TYPE & SEAL_SQUARE)
        dc.Rectangle(r.left, r.top, r.right, r.bottom);
    else
        dc.Ellipse(r.left, r.top, r.right, r.bottom);
    dc.SelectBrush(oldBrush);
    dc.SelectPen(oldPen);

    std::string text = WidenFace(e.PIX);
    const int height = r.Height();
    // A square seal uses a fixed share of its height, so 900 gives 200. A round one divides the
    // height among the characters, counting two bytes to each: 300 with a four-byte text gives 300
    // / 4 * 2 = 150. The empty case avoids a division by zero.
    if (e.TYPE & SEAL_SQUARE)
        face.size = height * 2 / 9;
    else if (!text.empty())
        face.size = height / int(text.size()) * 2;
    else
        face.size = height * 2;
    face.DrawText(dc, r.left, r.top, r.right, r.bottom, text.c_str(), 0);

    if (!(e.TYPE & SEAL_WITH_DATE)) return;
    std::string date = SealDateText(e.PTIME);
    if (date.empty()) return;
    GTXT_ATR dateAttr;
    dateAttr.flags = 0x40 | 0x08 | 0x01;  // 0x49
    dateAttr.faceName = qrx::SJ("ＭＳ ゴシック");
    dateAttr.size = kDateHeight;
    dateAttr.color = colour;
    // The date box has a fixed width and is centred on the seal, whatever the seal's own width:
    // edges 1000 and 1400 give a box from 900 to 1500.
    const int left = (r.left + r.right) / 2 - kDateBoxWidth / 2;
    dateAttr.DrawText(dc, left, r.bottom, left + kDateBoxWidth, r.bottom + kDateHeight, date.c_str(), 0);
}
