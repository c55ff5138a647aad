#include "engine/extdata/csv/csv_dialect.h"

#include <cstring>

#include "engine/common/env/fio.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/env/workdir.h"
#include "platform/cp932.h"
#include "platform/files.h"

namespace {

constexpr char kCtrlZ = 26;
constexpr char kStoredLineBreak = 0x1F;
constexpr char kStoredTab = 0x1C;
constexpr size_t kFieldMax = kCsvFieldBuffer - 1;

// Writes bytes that may hold NUL (a raw line copied as it was read).
void PutBytes(FILE* stream, std::string_view bytes) {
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

CsvBuffers::CsvBuffers() : line_(kCsvLineBuffer, '\0') { field_.reserve(kCsvFieldBuffer); }

bool CsvBuffers::ReadLine(FILE* stream) {
    size_t n = 0;
    const size_t max = kCsvLineBuffer - 1;
    while (n < max) {
        int c = std::getc(stream);
        if (c == EOF) break;
        line_[n++] = char(c);
        if (c == '\n') break;
    }
    line_[n] = '\0';
    lineLength_ = n;
    if (n == 0) return false;
    lastLineStart_ = raw_.size();
    raw_.append(line_.data(), n);
    return true;
}

std::unique_ptr<CsvBuffers> CsvAllocBuffers() { return std::make_unique<CsvBuffers>(); }

void CsvFreeBuffers(std::unique_ptr<CsvBuffers>& buffers) { buffers.reset(); }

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

void CsvWriteRecord(FILE* stream, const CsvBuffers& buffers) { PutBytes(stream, buffers.RawRecord()); }

void CsvWriteRaw(FILE* stream, std::string_view bytes) { PutBytes(stream, bytes); }

void CsvCopyRest(const CsvBuffers& buffers, FILE* in, FILE* out) {
    PutBytes(out, buffers.RawRecord());
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) PutBytes(out, std::string_view(chunk, n));
}

int CsvReadRecord(CsvBuffers& b, FILE* stream, CsvRecord* record) {
    b.raw_.clear();
    b.lastLineStart_ = 0;
    if (record) record->clear();
    if (!stream || !b.ReadLine(stream)) return -1;
    // Without a field list the record is still parsed to its end, so a
    // header that spans several lines is passed over (or copied) whole.
    CsvRecord scratch;
    CsvRecord& fields = record ? *record : scratch;
    fields.clear();
    std::string& field = b.field_;
    field.clear();
    bool quoted = false, atStart = true, overflowed = false, trailDue = false;
    // A field that does not fit keeps what fits, never half a character.
    auto put = [&](char c) {
        bool lead = !trailDue && qrx::IsLeadByte(c);
        trailDue = lead;
        if (overflowed) return;
        if (field.size() + (lead ? 2 : 1) <= kFieldMax || (!lead && field.size() < kFieldMax))
            field += c;
        else
            overflowed = true;
    };
    auto endField = [&] {
        fields.push_back(field);
        field.clear();
        overflowed = trailDue = false;
    };
    size_t i = 0;
    for (;;) {
        const char* s = b.line_.data();
        // A NUL ends the line's text, as the end of the line does.
        if (i >= b.lineLength_ || s[i] == '\0') break;
        char c = s[i];
        if (atStart) {
            atStart = false;
            if (c == '"') {
                quoted = true;
                ++i;
                continue;
            }
        }
        if (c == kCtrlZ) return record ? -1 : 0;
        if (c == '\r') {
            ++i;
        } else if (c == ',') {
            if (quoted)
                put(c);
            else {
                endField();
                atStart = true;
            }
            ++i;
        } else if (c == '"' && quoted) {
            char next = s[i + 1];
            if (next == '\0' || next == '\n' || next == '\r' || next == kCtrlZ || next == ',') {
                quoted = false;
                ++i;
            } else if (next == '"') {
                put('"');
                i += 2;
            } else {
                put('"');
                ++i;
            }
        } else if (c == '\n') {
            if (!quoted) break;
            put(kStoredLineBreak);
            if (!b.ReadLine(stream)) break;
            i = 0;
        } else {
            put(c == '\t' ? kStoredTab : c);
            ++i;
        }
    }
    if (!field.empty()) endField();
    return 0;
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
        if (!gathered.empty()) gathered += '\x02';
        gathered += value;
    }
    CsvFreeBuffers(buffers);
    FioFCloseRead(f);
    qrx::DeleteFileAt(path);
    if (gathered.empty()) return -1;
    out = gathered;
    return 0;
}
