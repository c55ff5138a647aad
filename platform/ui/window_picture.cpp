#include "platform/ui/window_picture.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

#include "platform/ui/window_p.h"

namespace qrx {

bool SaveWindowPicture(Hwnd h, std::string_view linuxPngFile, int* width, int* height) {
    QWidget* w = WidgetOf(h);
    if (!w) return false;
    QPixmap pm = w->grab();
    if (pm.isNull()) return false;
    if (width) *width = pm.width();
    if (height) *height = pm.height();
    return pm.save(QString::fromUtf8(linuxPngFile.data(), qsizetype(linuxPngFile.size())), "PNG");
}

}  // namespace qrx
