#pragma once
// Owner-drawn list items showing a bitmap resource and a text (the pattern
// lists of the setup dialogs).
#include <optional>
#include <string_view>

#include "engine/common/ui/dialog_base.h"
#include "platform/gdi/dib.h"
#include "platform/ui/controls.h"

namespace qrx {
class Dc;
}

// A bitmap resource of a module (a .bmp picture file named by the module's
// resource scripts); none when it is missing or cannot be read.
std::optional<qrx::Dib> LoadBitmapResource(std::string_view module, int id);

// Draws one item: the bitmap named by the item's data (0 or a missing one:
// an empty 1 x 1 bitmap) at its own width and the item's full height at
// the item's left edge, and the item's text as "（text）" vertically
// centred in the rest.
void DrawBitmapItem(qrx::ListControlBase& owner, const qrx::DrawItem& item, qrx::Dc& dc,
                    std::string_view module = kEngineResModule);
