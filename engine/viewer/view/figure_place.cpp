/*
 * Converts between a figure's pointer and its place. PlaceOf searches the data document before the
 * form document, and list 1 before list 2 in each; FigureAt goes back through ListAt.
 */
#include "engine/viewer/view/figure_place.h"

#include "engine/document/figdoc/gfile.h"
#include "engine/document/figures/fig_list.h"
#include "engine/viewer/view/page_view.h"

FigurePlace PlaceOf(const TGWinMain& view, const GGG_DATA* figure) {
    if (!figure) return {};
    for (GFILE_DATA* doc : {view.DataDoc, view.FormDoc}) {
        if (!doc) continue;
        for (int list : {1, 2}) {
            const GGG_LIST* l = ListAt({doc, list});
            const int at = l ? l->IndexOf(figure) : -1;
            if (at >= 0) return {doc, list, at};
        }
    }
    return {};
}

const GGG_LIST* ListAt(const FigurePlace& place) {
    if (!place.doc) return nullptr;
    return place.list == 1 ? place.doc->List1() : place.list == 2 ? place.doc->List2() : nullptr;
}

GGG_DATA* FigureAt(const FigurePlace& place) {
    const GGG_LIST* l = ListAt(place);
    // The index is checked against the present count, since the list may have changed since the
    // place was taken.
    return l && place.index >= 0 && place.index < l->Count() ? l->At(place.index) : nullptr;
}
