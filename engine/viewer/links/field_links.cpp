#include "engine/viewer/links/field_links.h"

#include "engine/common/items/items.h"

void CMD_LNK::Clear() { links_.clear(); }

CMD_OBJ* CMD_LNK::Append() {
    // Room for 6 at first, then 5 more at a time.
    if (links_.size() == links_.capacity()) links_.reserve(links_.capacity() + 5);
    links_.push_back(std::make_unique<CMD_OBJ>());
    return links_.back().get();
}

CMD_OBJ* CMD_LNK::Find(const GGG_DATA* figure) const {
    for (const auto& l : links_)
        if (l->Figure == figure) return l.get();
    return nullptr;
}
