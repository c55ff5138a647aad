/*
 * Turns a module's icon resource into a picture file path and loads such a file as a top-level
 * window's icon; both setters end in SetIconOf and share its refusals.
 */
#include "platform/ui/window_icon.h"

#include <QIcon>
#include <QPixmap>
#include <QWidget>

#include "platform/ui/window_p.h"

namespace qrx {

namespace {

bool SetIconOf(Hwnd h, const std::string& file) {
    QWidget* w = WidgetOf(h);
    if (!w || !w->isWindow() || file.empty()) return false;
    QPixmap pm(QString::fromStdString(file));
    // A failed load gives a null pixmap; leaving here keeps the icon the window had.
    if (pm.isNull()) return false;
    w->setWindowIcon(QIcon(pm));
    return true;
}

}  // namespace

std::string IconFileOf(std::string_view module, std::string_view idText) {
    // Drops one leading '#': "#128" is looked up as "128", while "#" alone becomes empty and
    // yields an empty path.
    if (!idText.empty() && idText.front() == '#') idText.remove_prefix(1);
    if (idText.empty()) return {};
    const ImageResource* img = ModuleResources(module).Icon(ResId(idText));
    return img ? img->file : std::string();
}

bool SetWindowIcon(Hwnd h, std::string_view module, const ResId& icon) {
    const ImageResource* img = ModuleResources(module).Icon(icon);
    return img && SetIconOf(h, img->file);
}

bool SetWindowIconFile(Hwnd h, const std::string& linuxPath) { return SetIconOf(h, linuxPath); }

Size WindowIconSize(Hwnd h) {
    QWidget* w = WidgetOf(h);
    if (!w || !w->isWindow()) return {};
    // A window without an icon of its own shows the application's.
    if (!w->testAttribute(Qt::WA_SetWindowIcon)) return {};
    // SetIconOf builds the icon from a single pixmap, so the first size is that picture's.
    QList<QSize> sizes = w->windowIcon().availableSizes();
    if (sizes.isEmpty()) return {};
    return Size{sizes.front().width(), sizes.front().height()};
}

}  // namespace qrx
