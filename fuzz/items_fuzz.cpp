// Entry item records from memory: the first byte picks the form and the
// version, the rest is a run of items.
#include "engine/common/items/items.h"
#include "engine/common/items/record_io.h"
#include "fuzz/fuzz_env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int mode = data[0] % 3;
    const int version = (data[0] >> 2) % 4;
    RecordReader in(data + 1, size - 1);
    for (int i = 0; i < 8 && in.ok() && in.Remaining() > 0; ++i) {
        Tkdat item;
        item.Read(in, version, mode);
        // A read that went through must size up for writing back.
        if (in.ok()) (void)item.ByteSize(mode);
    }
    return 0;
}
