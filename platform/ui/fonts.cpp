#include "platform/ui/fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

#include "platform/cp932.h"
#include "platform/ui/window_p.h"

namespace qrx {

namespace {

struct FaceMap {
    const char* face;  // UTF-8 as the system names it
    const char* family;
};

// The system's Japanese faces and their IPA counterparts; the proportional
// ones map to the proportional IPA fonts.
const FaceMap kFaces[] = {
    {"ＭＳ ゴシック", "IPAGothic"},   {"MS Gothic", "IPAGothic"},       {"ＭＳ Ｐゴシック", "IPAPGothic"},
    {"MS PGothic", "IPAPGothic"},     {"MS UI Gothic", "IPAPGothic"},   {"ＭＳ 明朝", "IPAMincho"},
    {"MS Mincho", "IPAMincho"},       {"ＭＳ Ｐ明朝", "IPAPMincho"},    {"MS PMincho", "IPAPMincho"},
    {"MS Sans Serif", "IPAPGothic"},  {"MS Shell Dlg", "IPAPGothic"},   {"MS Shell Dlg 2", "IPAPGothic"},
    {"System", "IPAPGothic"},         {"Terminal", "IPAGothic"},        {"FixedSys", "IPAGothic"},
};

// a * b / c rounded to the nearest (halves away from zero), as the system
// scales dialog units.
int ScaleRounded(int a, int b, int c) {
    if (c == 0) return 0;
    std::int64_t p = std::int64_t(a) * b;
    bool neg = (p < 0) != (c < 0);
    std::int64_t ap = p < 0 ? -p : p, ac = c < 0 ? -std::int64_t(c) : c;
    std::int64_t r = (ap + ac / 2) / ac;
    return int(neg ? -r : r);
}

}  // namespace

std::string LinuxFontFamily(std::string_view faceCp932) {
    std::string face = Cp932ToUtf8(faceCp932);
    // Vertical-writing faces ("@...") use the same font.
    if (!face.empty() && face[0] == '@') face.erase(0, 1);
    if (face.empty()) return "IPAPGothic";
    for (const FaceMap& f : kFaces)
        if (EqualsNoCase(face, f.face)) return f.family;
    return face;
}

int PointsToPixels(int points) { return ScaleRounded(points, 96, 72); }

QFont DialogFont(int points, std::string_view faceCp932) {
    QFont f(QString::fromStdString(LinuxFontFamily(faceCp932)));
    f.setPixelSize(std::max(1, PointsToPixels(points)));
    return f;
}

DialogBaseUnits BaseUnitsOfFont(int points, std::string_view faceCp932) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        int px = std::max(1, PointsToPixels(points));
        return DialogBaseUnits{std::max(1, px / 2), px + px / 8};
    }
    QFontMetrics fm(DialogFont(points, faceCp932));
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    int avg = (fm.horizontalAdvance(letters) / 26 + 1) / 2;
    return DialogBaseUnits{std::max(1, avg), std::max(1, fm.height())};
}

Rect DialogUnitsToPixels(const Rect& dlu, DialogBaseUnits u) {
    return Rect{ScaleRounded(dlu.left, u.cx, 4), ScaleRounded(dlu.top, u.cy, 8), ScaleRounded(dlu.right, u.cx, 4),
                ScaleRounded(dlu.bottom, u.cy, 8)};
}

std::vector<std::string> FontFaceNames() {
    std::vector<std::string> v;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return v;
    for (const QString& f : QFontDatabase::families()) v.push_back(FromQ(f));
    return v;
}

}  // namespace qrx
