// The engine's CSV dialect: records read with and without fields; the raw
// copy of every record read must give back the bytes read, byte for byte;
// a record written from its fields must read back as those fields (less a
// last empty one); the pass-over of a record ends where the reader ends it,
// or beyond a line the reader cut. First byte: 0 records, 1 choice-list file.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/common/env/fio.h"
#include "engine/common/env/workdir.h"
#include "engine/extdata/csv/csv_dialect.h"
#include "fuzz/fuzz_env.h"
#include "platform/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    constexpr const char* kIn = "C:\\TEMP\\IN.CSV";
    constexpr const char* kOut = "C:\\TEMP\\OUT.CSV";
    const std::string_view bytes = qrxfuzz::Bytes(data + 1, size - 1);
    if (data[0] % 2 == 1) {
        // The choice list lies in the session's working folder, where the
        // reader looks; it takes the file and deletes it, so a file left
        // there was never read.
        qrxfuzz::ResetDocumentRun();
        // The run's working folder goes with it, as a document's does when
        // it closes: the process keeps none of them.
        struct EndRun {
            ~EndRun() { RemoveSessionTempFolder(); }
        } endRun;
        const char* folder = GetSessionTempFolder();
        if (!folder || !*folder) std::abort();
        const std::string list = std::string(folder) + "\\CHOICES.CSV";
        if (!qrxfuzz::WriteInput(list, bytes)) return 0;
        std::string out;
        const int r = ReadChoiceListFile("CHOICES.CSV", out);
        if (qrx::FileExists(list)) std::abort();
        if (r == 0 && out.empty()) std::abort();
        return 0;
    }
    qrxfuzz::ResetRoot();
    if (!qrxfuzz::WriteInput(kIn, bytes)) return 0;
    FILE* in = FioFOpenRead(kIn, "rb");
    FILE* out = FioFOpenWrite(kOut, "wb");
    if (!in || !out) std::abort();
    auto buffers = CsvAllocBuffers();
    CsvRecord rec;
    std::string raw;
    // Every read consumes at least one byte or ends the data.
    for (size_t n = 0; n <= bytes.size() + 1; ++n) {
        int r = CsvReadRecord(*buffers, in, n % 2 ? nullptr : &rec);
        raw += buffers->RawRecord();
        CsvWriteRecord(out, *buffers);
        if (r != 0) break;
    }
    FioFCloseRead(in);
    FioFClose(out);
    if (bytes.substr(0, raw.size()) != raw) std::abort();

    // The pass-over, which knows no limits, ends every record where the
    // reader ends it, unless the reader cut it at a long line; it stops at
    // the Ctrl-Z the reader stops at.
    in = FioFOpenRead(kIn, "rb");
    if (!in) std::abort();
    for (size_t n = 0; n <= bytes.size() + 1; ++n) {
        const long at = std::ftell(in);
        const int r = CsvReadRecord(*buffers, in, &rec);
        const long end = std::ftell(in);
        const bool cut = buffers->LineCut(), mark = buffers->AtEndMark();
        const std::string read = buffers->RawRecord();
        if (std::fseek(in, at, SEEK_SET) != 0) std::abort();
        long lines = -1;
        const bool ended = CsvPassOverRecord(in, lines);
        if (r != 0) {
            if (ended == mark) std::abort();
            break;
        }
        if (cut) {
            if (!ended) break;
            continue;
        }
        if (!ended || std::ftell(in) != end || lines != long(std::count(read.begin(), read.end(), '\n'))) std::abort();
    }
    FioFCloseRead(in);

    // Fields written and read again.
    out = FioFOpenWrite(kOut, "wb");
    if (!out) std::abort();
    CsvWriteRecord(out, rec);
    FioFClose(out);
    in = FioFOpenRead(kOut, "rb");
    CsvRecord again;
    int r = CsvReadRecord(*buffers, in, &again);
    FioFCloseRead(in);
    CsvRecord expected = rec;
    if (!expected.empty() && expected.back().empty()) expected.pop_back();
    // A field of stored bytes only holds what the writer can carry: a CR or
    // a Ctrl-Z in a field cannot come back.
    bool carried = true;
    size_t written = 2;
    for (const std::string& f : rec) {
        if (f.find_first_of("\r\x1A\n\t") != std::string::npos) carried = false;
        written += 2 * f.size() + 3;
    }
    // Short enough that no written line reaches the line limit.
    if (carried && written < kCsvLineBuffer - 1 && (r != 0 || again != expected)) std::abort();
    return 0;
}
