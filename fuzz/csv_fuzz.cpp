// CSV files: records in both line-break modes, and physical lines unsplit.
#include "csvdownload/csvfile/csv_file.h"
#include "fuzz/fuzz_env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr const char* kCsv = "C:\\CSV\\IN.CSV";
    qrxfuzz::ResetRoot();
    if (!qrxfuzz::WriteInput(kCsv, qrxfuzz::Bytes(data, size))) return 0;
    for (int pass = 0; pass < 3; ++pass) {
        CCsvFile f(pass == 1 ? 1 : 0);
        if (f.Open(kCsv, CCsvFile::kRead) != 0) return 0;
        CCsvRow row;
        // Every read consumes at least one byte or ends the file.
        for (size_t rows = 0; rows <= size + 1; ++rows)
            if (f.ReadRow(pass == 2 ? nullptr : &row) != 0) break;
        f.Close();
    }
    return 0;
}
