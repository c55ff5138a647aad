#pragma once
// Inside the layer: menus as the toolkit shows them.
#include <QMenu>

#include "platform/ui/menu.h"

namespace qrx {

// Fills a toolkit menu from a menu; pop-ups fill themselves again each time
// they open, after the owner has heard of it and its enablers have run.
void FillQMenu(QMenu* qm, Menu& menu, Hwnd owner);

}  // namespace qrx
