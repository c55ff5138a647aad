/*
 * Writes records in the engine's CSV form and gathers the values of a choice-list file. Fields are
 * converted and quoted into one string, while records kept as read skip that step and go out as
 * raw bytes. Both ways end in the same byte writer, which uses the fio calls so that failures
 * reach the file-error word.
 */
#include "engine/extdata/csv/csv_dialect.h"

#include <cstring>

#include "engine/common/env/fio.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/env/workdir.h"
#include "platform/files.h"

namespace {

constexpr char kStoredLineBreak = 0x1F;
constexpr char kStoredTab = 0x1C;

// Writes bytes that may hold NUL (a raw line copied as it was read).
void PutBytes(FILE* stream, std::string_view bytes) {
    // FioFPuts takes a C string, which ends at the first NUL, so the bytes go out in pieces: "a",
    // NUL, "b" becomes a put, a single zero byte and another put.
    while (!bytes.empty()) {
        size_t nul = bytes.find('\0');
        std::string part(bytes.substr(0, nul));
        if (!part.empty()) FioFPuts(part.c_str(), stream);
        if (nul == std::string_view::npos) break;
        FioFPutc(0, stream);
        bytes.remove_prefix(nul + 1);
    }
}

void AppendField(std::string& out, std::string_view text) {
    if (text.empty()) return;
    // A quote mark forces quoting only at the start of the text. So a"b is written as it is, while
    // a"b,c becomes "a""b,c".
    bool quoted = text[0] == '"' || text.find(',') != std::string_view::npos ||
                  text.find(kStoredLineBreak) != std::string_view::npos;
    if (quoted) out += '"';
    for (char c : text) {
        if (c == kStoredTab)
            out += '\t';
        else if (c == kStoredLineBreak)
            out += '\n';
        else if (c == '"' && quoted)
            out += "\"\"";
        else
            out += c;
    }
    if (quoted) out += '"';
}

}  // namespace

void CsvWriteField(FILE* stream, std::string_view text) {
    std::string out;
    AppendField(out, text);
    if (!out.empty()) PutBytes(stream, out);
}

void CsvWriteRecord(FILE* stream, const CsvRecord& record) {
    // One put per record: a failure leaves the record out whole.
    std::string out;
    for (size_t i = 0; i < record.size(); ++i) {
        if (i) out += ',';
        AppendField(out, record[i]);
    }
    out += "\r\n";
    PutBytes(stream, out);
}

// Takes the bytes of the latest read, so call it before the buffers read another record.
void CsvWriteRecord(FILE* stream, const CsvBuffers& buffers) { PutBytes(stream, buffers.RawRecord()); }

void CsvWriteRaw(FILE* stream, std::string_view bytes) { PutBytes(stream, bytes); }

void CsvCopyRest(const CsvBuffers& buffers, FILE* in, FILE* out) {
    // The reader has already taken these bytes from the stream, so they go first; the loop
    // continues behind them.
    PutBytes(out, buffers.RawRecord());
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) PutBytes(out, std::string_view(chunk, n));
}

int ReadChoiceListFile(const char* name, std::string& out) {
    // The name comes from outside: a bare file name in our working folder.
    std::string_view n = name ? name : "";
    if (n.empty() || n == "." || n == ".." || n.find_first_of("\\/:") != std::string_view::npos) return -1;
    std::string path;
    const char* session = GetSessionTempFolder();
    if (session && *session)
        JoinPathStr(path, session, name, nullptr);
    else
        MakeSysPathStr(path, SP_DIR_TEMP, name, nullptr);
    FILE* f = FioFOpenRead(path.c_str(), "rb");
    if (!f) return -1;
    std::unique_ptr<CsvBuffers> buffers = CsvAllocBuffers();
    std::string gathered;
    CsvRecord rec;
    while (CsvReadRecord(*buffers, f, &rec) == 0) {
        if (rec.empty()) continue;
        const std::string value = rec.size() > 1 ? rec[1] : std::string();
        // The values A, empty, B give A 02 02 B, so an empty value between others keeps its place.
        if (!gathered.empty()) gathered += '\x02';
        gathered += value;
    }
    CsvFreeBuffers(buffers);
    FioFCloseRead(f);
    // The file is closed before it is deleted, and it goes even when nothing was gathered.
    qrx::DeleteFileAt(path);
    if (gathered.empty()) return -1;
    out = gathered;
    return 0;
}
