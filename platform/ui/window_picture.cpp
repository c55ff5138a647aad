/*
 * Grabs a window's widget into a pixmap, encodes it as PNG in memory and only then writes the
 * file, so a failed grab or encoding leaves the disk untouched.
 */
#include "platform/ui/window_picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QPixmap>
#include <QWidget>
#include <cerrno>
#include <string>

#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/ui/window_p.h"
#include "platform/winpath.h"

namespace qrx {

bool SaveWindowPicture(Hwnd h, std::string_view linuxPngFile, int* width, int* height, Failure* why) {
    // Cleared first, so the returns below that set no cause report none.
    if (why) *why = Failure();
    if (!Cp932HoldsUtf8(linuxPngFile)) {
        if (why) *why = NoCp932NameFailure(linuxPngFile);
        errno = EILSEQ;
        return false;
    }
    QWidget* w = WidgetOf(h);
    if (!w) return false;
    QPixmap pm = w->grab();
    if (pm.isNull()) return false;
    // Filled in before encoding and writing, so both can be set although the call returns false.
    if (width) *width = pm.width();
    if (height) *height = pm.height();
    QByteArray png;
    QBuffer out(&png);
    if (!out.open(QIODevice::WriteOnly) || !pm.save(&out, "PNG")) return false;
    // Whole or not at all, and never through a link planted beside it.
    const std::string file = ToWindowsPath(linuxPngFile);
    // The explicit length matters because PNG data contains zero bytes.
    if (WriteFileReplacing(file, std::string_view(png.constData(), size_t(png.size())))) return true;
    if (why) *why = FailureFor(file, true);
    return false;
}

}  // namespace qrx
