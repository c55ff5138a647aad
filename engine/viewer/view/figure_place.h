#pragma once
// A figure of the shown pages by its place: its document, the list that
// holds it and its index there. A page read again (a write, a page step
// back) has new figures in the same order, so the place finds the figure
// again where its old address would point at freed memory.
class GFILE_DATA;
class GGG_DATA;
class GGG_LIST;
class TGWinMain;

struct FigurePlace {
    GFILE_DATA* doc = nullptr;
    int list = 0;  // 1 or 2
    int index = -1;
};

// The place of a figure of the view's data or form document; an empty
// place when neither holds it.
FigurePlace PlaceOf(const TGWinMain& view, const GGG_DATA* figure);
// The list of a place; null for an empty place or a list that is not there.
const GGG_LIST* ListAt(const FigurePlace& place);
// The figure at a place now; null when the list is shorter.
GGG_DATA* FigureAt(const FigurePlace& place);
