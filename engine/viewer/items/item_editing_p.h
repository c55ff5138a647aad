#pragma once
// What the page view's input handling shares with item editing.
#include "engine/viewer/view/page_view.h"

class TTxWin;
class TEdWin;
struct CMD_OBJ;

// Half the width of a scroll-bar thumb (SM_CXHTHUMB / 2): the combo box's
// width per character.
inline constexpr int kThumbHalfWidth = 8;

TTxWin* TextBarOf(const TGWinMain& v);
TEdWin* TextBarEditorOfView(const TGWinMain& v);
// An input item (2311) or a picture frame (6403).
bool IsItemFigure(const GGG_DATA* f);
// The field link of an input item or picture frame; null for others.
CMD_OBJ* LinkOf(const GGG_DATA* f);
void ReloadIfPictureFrame(GGG_DATA* f);
void RedrawFigure(TGWinMain& v, GGG_DATA* f);
bool EditingAllowed();
