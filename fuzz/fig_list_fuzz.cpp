// Figure list streams from memory, under each stream version.
#include "engine/common/items/record_io.h"
#include "engine/document/figures/fig_env.h"
#include "engine/document/figures/fig_list.h"
#include "fuzz/fuzz_env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    FigureStreamVersion = data[0] % (kFigureStreamVersionCurrent + 1);
    RecordReader in(data + 1, size - 1);
    int result = 0;
    // Two lists in a row, as a two-list page holds them.
    std::unique_ptr<GGG_LIST> a = GGG_LIST::Read(nullptr, in, &result);
    std::unique_ptr<GGG_LIST> b = GGG_LIST::Read(nullptr, in, &result);
    FigureStreamVersion = kFigureStreamVersionCurrent;
    return 0;
}
