// The temporary-save store's index "WQDBOX": read from bytes and from the
// store folder; what reads must write back to the same entries.
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_env.h"
#include "host/store/mem_box.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qrxfuzz::ResetRoot();
    const std::string bytes(qrxfuzz::Bytes(data, size));
    {
        CMemBox box;
        int r = box.ReadIndexBytes(bytes);
        CMemBox again;
        std::string written = box.WriteIndex();
        // Every entry read (before any damage) writes and reads back the same.
        if (!written.empty()) {
            if (again.ReadIndexBytes(written) != 0 || again.GetCount() != box.GetCount()) std::abort();
            for (std::size_t i = 0; i < box.GetCount(); ++i) {
                if (again.GetAt(i).dataFile != box.GetAt(i).dataFile || again.GetAt(i).site != box.GetAt(i).site ||
                    again.GetAt(i).document != box.GetAt(i).document || again.GetAt(i).time != box.GetAt(i).time)
                    std::abort();
                box.GetDataPath(i);
            }
        }
        (void)r;
    }
    SetStoreFolderForTest("C:\\BOX\\WqdBox");
    if (qrxfuzz::WriteInput("C:\\BOX\\WqdBox\\WQDBOX", bytes)) {
        CMemBox box;
        if (box.Lock() == 0 && box.Load() == 0) {
            box.MarkOldAutoSaves(1);
            for (std::size_t i = 0; i < box.GetCount(); i += 2) box.MarkForDelete(i);
            box.Save();
        }
    }
    SetStoreFolderForTest("");
    return 0;
}
