#pragma once
// Inside the layer: menus as the toolkit shows them.
#include <QMenu>

#include "platform/ui/menu.h"

namespace qrx {

// Fills a toolkit menu from a menu; pop-ups fill themselves again each time
// they open, after the owner has heard of it and its enablers have run.
// postCommands: a chosen item posts its command to the owner (a menu bar's
// pop-ups); a tracked pop-up answers the choice itself.
void FillQMenu(QMenu* qm, Menu& menu, Hwnd owner, bool postCommands = false);

}  // namespace qrx
