/*
 * Turns face names, point sizes and LogFont records into Qt fonts, and measures dialog units from
 * them. A dialog's face and size pass through LinuxFontFamily and PointsToPixels into DialogFont,
 * whose metrics give the base units that DialogUnitsToPixels scales by. A window's own font
 * travels by message instead: SetWindowFont sends WM_SETFONT, and ApplyWindowFont stores a copy
 * and sets the outer widget's font.
 */
#include "platform/ui/fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/cp932.h"
#include "platform/gdi/font_map.h"
#include "platform/gdi/muldiv.h"
#include "platform/ui/window_p.h"

namespace qrx {

std::string LinuxFontFamily(std::string_view faceCp932) {
    // Dialogs without a face use the proportional gothic; the rest share
    // the drawing layer's table ("@" faces use the same font).
    std::string_view face = faceCp932.substr(0, faceCp932.find('\0'));
    if (face.empty() || face == "@") return "IPAPGothic";
    return MapFaceName(face).family;
}

int PointsToPixels(int points) { return MulDiv(points, 96, 72); }

QFont DialogFont(int points, std::string_view faceCp932) {
    QFont f(QString::fromStdString(LinuxFontFamily(faceCp932)));
    f.setPixelSize(std::max(1, PointsToPixels(points)));
    return f;
}

DialogBaseUnits BaseUnitsOfFont(int points, std::string_view faceCp932) {
    // Font metrics need a running GUI application; without one the size is estimated, so 9 points
    // (12 pixels) gives 6 by 13.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        int px = std::max(1, PointsToPixels(points));
        return DialogBaseUnits{std::max(1, px / 2), px + px / 8};
    }
    QFontMetrics fm(DialogFont(points, faceCp932));
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The 52 letters divided by 26 give twice the average, which is then halved with rounding: a
    // width of 338 gives 13, then 7.
    int avg = (fm.horizontalAdvance(letters) / 26 + 1) / 2;
    return DialogBaseUnits{std::max(1, avg), std::max(1, fm.height())};
}

Rect DialogUnitsToPixels(const Rect& dlu, DialogBaseUnits u) {
    return Rect{MulDiv(dlu.left, u.cx, 4), MulDiv(dlu.top, u.cy, 8), MulDiv(dlu.right, u.cx, 4),
                MulDiv(dlu.bottom, u.cy, 8)};
}

QFont WidgetFontOf(const LogFont& lf) {
    QFont f(QString::fromStdString(MapFaceName(lf.faceName).family));
    // The sign of the height is dropped, and 0 becomes 16 pixels.
    f.setPixelSize(lf.height == 0 ? PointsToPixels(12) : std::max(1, std::abs(lf.height)));
    f.setWeight(QFont::Weight(std::clamp(lf.weight == 0 ? int(FW_NORMAL) : lf.weight, 1, 1000)));
    f.setItalic(lf.italic);
    f.setUnderline(lf.underline);
    f.setStrikeOut(lf.strikeOut);
    return f;
}

void ApplyWindowFont(WindowPrivate& d, const LogFont* lf, bool redraw) {
    // Recorded before the widget is looked at, so the choice is kept even without one.
    d.font = lf ? std::optional<LogFont>(*lf) : std::nullopt;
    QWidget* o = d.outer;
    if (!o) return;
    // A font that sets nothing gives the parent's back.
    o->setFont(lf ? WidgetFontOf(*lf) : QFont());
    if (redraw) o->update();
}

bool SetWindowFont(Hwnd h, const LogFont& font, bool redraw) {
    if (!IsWindow(h)) return false;
    // The message carries a pointer to the caller's record, so a receiver that keeps the font must
    // copy it.
    SendMessage(h, WM_SETFONT, WParam(&font), redraw ? 1 : 0);
    return true;
}

bool SetWindowFont(Hwnd h, std::string_view faceCp932, int height, int weight, bool redraw) {
    LogFont lf;
    lf.faceName = std::string(faceCp932);
    lf.height = height;
    lf.weight = weight;
    return SetWindowFont(h, lf, redraw);
}

bool GetWindowFont(Hwnd h, LogFont& font) {
    const auto* lf = reinterpret_cast<const LogFont*>(SendMessage(h, WM_GETFONT));
    if (!lf) return false;
    font = *lf;
    return true;
}

std::vector<std::string> FontFaceNames() {
    std::vector<std::string> v;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return v;
    for (const QString& f : QFontDatabase::families()) v.push_back(FromQ(f));
    return v;
}

}  // namespace qrx
