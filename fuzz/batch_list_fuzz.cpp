// The batch-print list of a document: the work list out of arbitrary table
// cells, and the name and kind each address gives. A name that could leave
// the working folder is a fault.
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/common/items/items.h"
#include "engine/viewer/print/print_view.h"
#include "fuzz/fuzz_env.h"
#include "platform/cp932.h"

namespace {

// Rows "address\tdescription", one a line; the first byte orders the columns.
Tkdats ItemsOf(std::string_view in) {
    const bool urlFirst = in.empty() || (in[0] & 1) == 0;
    if (!in.empty()) in.remove_prefix(1);
    Tkdat k;
    k.name = qrx::SJ("一括印刷リスト");
    k.flags = ITEM_TABLE;
    Tarry url, text;
    url.name = qrx::SJ("ＵＲＬ");
    text.name = qrx::SJ("説明");
    while (!in.empty()) {
        size_t end = in.find('\n');
        std::string_view line = in.substr(0, end);
        size_t tab = line.find('\t');
        url.cells.Add(std::string(line.substr(0, tab)));
        text.cells.Add(tab == std::string_view::npos ? std::string() : std::string(line.substr(tab + 1)));
        if (end == std::string_view::npos) break;
        in.remove_prefix(end + 1);
    }
    k.table.columns.push_back(urlFirst ? url : text);
    k.table.columns.push_back(urlFirst ? text : url);
    k.table.order = {0, 1};
    Tkdats items(5, 0, 5);
    items.items.push_back(std::move(k));
    return items;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Tkdats items = ItemsOf(qrxfuzz::Bytes(data, size));
    std::vector<BatchEntry> work;
    if (!ReadBatchList(items, work)) return 0;
    for (const BatchEntry& e : work) {
        if (e.address.empty()) std::abort();
        std::string base, extension;
        if (!SplitBatchAddress(e.address, base, extension)) continue;
        BatchKindOf(extension);
        // A plain name: no folder, no drive, not only dots.
        if (base.find_first_of("/\\:") != std::string::npos) std::abort();
        if (!base.empty() && base.find_first_not_of('.') == std::string::npos) std::abort();
    }
    std::vector<std::pair<std::string, std::string>> errors;
    for (const BatchEntry& e : work) errors.emplace_back(e.description, e.address);
    BatchErrorText(errors);
    return 0;
}
