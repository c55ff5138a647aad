// Figure document: the figure lists of the current page.
#include "engine/common/record_io.h"
#include "engine/document/gfile_p.h"

GFILE_DATA::PageLists::~PageLists() = default;

// A list with nothing in it is two zero bytes, so the new record is 2 bytes long, or 4 with two
// lists.
std::unique_ptr<GFILE_DATA::PageLists> GFILE_DATA::PageLists::Empty(GFILE_DATA* doc, bool twoLists) {
    auto p = std::make_unique<PageLists>();
    p->doc = doc;
    p->twoLists = twoLists;
    p->raw.assign(twoLists ? 4 : 2, '\0');
    return p;
}

// Takes all that is left in the reader as raw bytes, so the reader must end where this record
// ends. Null when fewer than 2 bytes remain or the read fails.
std::unique_ptr<GFILE_DATA::PageLists> GFILE_DATA::PageLists::Read(GFILE_DATA* doc, RecordReader& in,
                                                                   bool twoLists) {
    auto p = std::make_unique<PageLists>();
    p->doc = doc;
    p->twoLists = twoLists;
    const uint64_t n = in.Remaining();
    if (n < 2) return nullptr;
    p->raw.resize(size_t(n));
    in.Bytes(p->raw.data(), p->raw.size());
    if (!in.ok()) return nullptr;
    // A two-list record that ends after list 1 gets an empty list 2.
    if (twoLists && n == 2) p->raw.append(2, '\0');
    return p;
}

bool GFILE_DATA::PageLists::AppendList1From(RecordReader&) { return false; }

// The bytes go out as they are held, so their count is exactly what StoredSize answers.
void GFILE_DATA::PageLists::Write(RecordWriter& out, bool) const { out.Bytes(raw.data(), raw.size()); }

size_t GFILE_DATA::PageLists::StoredSize() const { return raw.size(); }
