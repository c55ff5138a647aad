// Figure document: the figure lists of the current page.
#include "engine/common/items/record_io.h"
#include "engine/document/figdoc/gfile_p.h"

GFILE_DATA::PageLists::~PageLists() = default;

std::unique_ptr<GFILE_DATA::PageLists> GFILE_DATA::PageLists::Empty(GFILE_DATA* doc, bool twoLists) {
    auto p = std::make_unique<PageLists>();
    p->doc = doc;
    p->twoLists = twoLists;
    p->list1 = std::make_unique<GGG_LIST>(doc);
    if (twoLists) p->list2 = std::make_unique<GGG_LIST>(doc);
    return p;
}

std::unique_ptr<GFILE_DATA::PageLists> GFILE_DATA::PageLists::Read(GFILE_DATA* doc, RecordReader& in, bool twoLists) {
    auto p = std::make_unique<PageLists>();
    p->doc = doc;
    p->twoLists = twoLists;
    int r1 = FIGLIST_OK;
    p->list1 = GGG_LIST::Read(doc, in, &r1);
    if (r1 == FIGLIST_DAMAGED) return nullptr;
    if (!twoLists) return p;
    if (in.Remaining() == 0) {
        // Written by a one-list reader: no settings yet.
        in.Warn("page record without its second list", 0);
        p->list2 = std::make_unique<GGG_LIST>(doc);
        return p;
    }
    int r2 = FIGLIST_OK;
    p->list2 = GGG_LIST::Read(doc, in, &r2);
    if (r2 == FIGLIST_DAMAGED) {
        // Behind a list cut short at an unknown kind the second list cannot be found.
        if (r1 != FIGLIST_UNKNOWN_KIND) return nullptr;
        p->list2 = std::make_unique<GGG_LIST>(doc);
    }
    return p;
}

bool GFILE_DATA::PageLists::AppendList1From(std::string_view stream) {
    // Tried on a list of its own first, so a damaged stream pastes nothing.
    {
        RecordReader trial(stream);
        int r = FIGLIST_OK;
        GGG_LIST::Read(nullptr, trial, &r);
        if (r == FIGLIST_DAMAGED) return false;
    }
    RecordReader in(stream);
    return list1->AppendFromStream(in) != FIGLIST_DAMAGED;
}

void GFILE_DATA::PageLists::Write(RecordWriter& out, bool selectedOnly) const {
    list1->Write(out, selectedOnly);
    if (list2) list2->Write(out, selectedOnly);
}

size_t GFILE_DATA::PageLists::StoredSize() const {
    return list1->GetStoredSize() + (list2 ? list2->GetStoredSize() : 0);
}
