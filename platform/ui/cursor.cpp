/*
 * Turns cursor numbers into toolkit cursors and puts them on widgets. Standard numbers go through
 * a fixed switch, image cursors through one shared table that also hands out their ids and
 * remembers the number last set. SetCursor records its number there and passes it to one window,
 * while WaitCursor works apart from the table, through the application's override cursor.
 */
#include "platform/ui/cursor.h"

#include <QApplication>
#include <QCursor>
#include <QPixmap>

#include <map>
#include <string>

#include "platform/ui/window_p.h"

namespace qrx {

namespace {

struct CursorTable {
    std::map<int, QCursor> custom;
    int next = 1;
    int current = IDC_ARROW;
};
CursorTable& C() {
    static CursorTable t;
    return t;
}

QCursor CursorOf(int id) {
    switch (id) {
        case IDC_IBEAM: return QCursor(Qt::IBeamCursor);
        case IDC_WAIT: return QCursor(Qt::WaitCursor);
        case IDC_CROSS: return QCursor(Qt::CrossCursor);
        case IDC_UPARROW: return QCursor(Qt::UpArrowCursor);
        case IDC_SIZENWSE: return QCursor(Qt::SizeFDiagCursor);
        case IDC_SIZENESW: return QCursor(Qt::SizeBDiagCursor);
        case IDC_SIZEWE: return QCursor(Qt::SizeHorCursor);
        case IDC_SIZENS: return QCursor(Qt::SizeVerCursor);
        case IDC_SIZEALL: return QCursor(Qt::SizeAllCursor);
        case IDC_NO: return QCursor(Qt::ForbiddenCursor);
        case IDC_HAND: return QCursor(Qt::PointingHandCursor);
        case IDC_APPSTARTING: return QCursor(Qt::BusyCursor);
        case IDC_HELP: return QCursor(Qt::WhatsThisCursor);
        default: break;
    }
    // IDC_ARROW has no case above, so it ends here like an unknown number: not in the table, hence
    // the arrow.
    auto it = C().custom.find(id);
    return it != C().custom.end() ? it->second : QCursor(Qt::ArrowCursor);
}

}  // namespace

void ApplyCursor(QWidget* w, int cursor) {
    if (!w) return;
    if (cursor == 0)
        w->unsetCursor();
    else
        w->setCursor(CursorOf(cursor));
}

int LoadCursorFromFile(std::string_view linuxPath, int hotX, int hotY) {
    if (!qApp) return 0;
    QPixmap pm(QString::fromUtf8(linuxPath.data(), int(linuxPath.size())));
    if (pm.isNull()) return 0;
    // Ids count up from 1, because 0 answers a failed load and tells ApplyCursor to unset the
    // cursor.
    int id = C().next++;
    C().custom[id] = QCursor(pm, hotX, hotY);
    return id;
}

int SetCursor(int cursor) {
    int old = C().current;
    C().current = cursor;
    // The number is already recorded, so the next call answers it even when no window is found
    // here.
    Hwnd h = GetCapture();
    if (!h) h = LastMouseWindow();
    if (Window* w = WindowFromHandle(h)) w->SetCursor(cursor);
    return old;
}

WaitCursor::WaitCursor() {
    if (qApp) QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

// Override cursors stack, so nested objects each take off one and the hourglass stays until the
// outermost ends.
WaitCursor::~WaitCursor() {
    if (qApp) QApplication::restoreOverrideCursor();
}

}  // namespace qrx
