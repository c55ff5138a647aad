/*
 * Splits comma-separated text from a C stream into fields, using buffers that can serve one record
 * after another. CsvReadRecord resets the record's state, pulls lines through ReadLine and parses
 * them, fetching a further line when a line break falls inside quotes. ReadLine also gathers the
 * unaltered bytes in raw_, and flags tell whether something was cut or Ctrl-Z was met.
 * CsvPassOverRecord applies the same quoting rules straight to the stream, without buffers or
 * fields.
 */
#include "engine/common/text/csv_record.h"

#include "platform/cp932.h"

namespace {

constexpr char kCtrlZ = 26;
// A quoted line break and a tab are kept in the field as these control bytes; whoever needs the
// real characters must turn them back.
constexpr char kStoredLineBreak = 0x1F;
constexpr char kStoredTab = 0x1C;
constexpr size_t kFieldMax = kCsvFieldBuffer - 1;

}  // namespace

CsvBuffers::CsvBuffers() : line_(kCsvLineBuffer, '\0') { field_.reserve(kCsvFieldBuffer); }

bool CsvBuffers::ReadLine(FILE* stream) {
    size_t n = 0;
    // One byte stays free for the closing NUL, which the parser relies on when it looks at the
    // byte after a quote.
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
    // Full without its end: the line goes on past the buffer.
    if (n == max && line_[n - 1] != '\n') {
        const int next = std::getc(stream);
        if (next != EOF) {
            std::ungetc(next, stream);
            lineCut_ = true;
        }
    }
    lastLineStart_ = raw_.size();
    raw_.append(line_.data(), n);
    return true;
}

std::unique_ptr<CsvBuffers> CsvAllocBuffers() { return std::make_unique<CsvBuffers>(); }

void CsvFreeBuffers(std::unique_ptr<CsvBuffers>& buffers) { buffers.reset(); }

int CsvReadRecord(CsvBuffers& b, FILE* stream, CsvRecord* record) {
    b.raw_.clear();
    b.lastLineStart_ = 0;
    b.cutAtNul_ = b.fieldCut_ = b.lineCut_ = b.endMark_ = false;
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
        // With one byte left a lead byte is refused, and overflowed then drops the rest of the
        // field, so its trail byte cannot slip in alone. trailDue keeps a trail byte from being
        // taken for a lead.
        bool lead = !trailDue && qrx::IsLeadByte(c);
        trailDue = lead;
        if (overflowed) return;
        if (field.size() + (lead ? 2 : 1) <= kFieldMax || (!lead && field.size() < kFieldMax))
            field += c;
        else
            overflowed = b.fieldCut_ = true;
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
        if (i >= b.lineLength_) break;
        if (s[i] == '\0') {
            b.cutAtNul_ = true;
            break;
        }
        char c = s[i];
        if (atStart) {
            atStart = false;
            if (c == '"') {
                quoted = true;
                ++i;
                continue;
            }
        }
        if (c == kCtrlZ) {
            b.endMark_ = true;
            // Ctrl-Z counts inside quotes too. Fields finished before it stay in the record; the
            // one in progress is not added.
            return record ? -1 : 0;
        }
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
            // A doubled quote stands for one: "a""b" gives a"b. A single quote before ordinary
            // text is kept and the field stays quoted.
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
    // An empty last field is not added: "a,,b" gives three fields, "a," gives one, and a blank
    // line gives none.
    if (!field.empty()) endField();
    return 0;
}

// Returns false at Ctrl-Z and true otherwise, even at the end of the stream. The count covers line
// breaks inside quotes, but not a last line without one.
bool CsvPassOverRecord(FILE* stream, long& lines) {
    lines = 0;
    bool quoted = false, atStart = true;
    for (;;) {
        int c = std::getc(stream);
        if (c == EOF) return true;
        if (c == '\0') {
            // A NUL ends the record; the rest of its line goes with it.
            while ((c = std::getc(stream)) != EOF && c != '\n') {
            }
            if (c == '\n') ++lines;
            return true;
        }
        if (atStart) {
            atStart = false;
            if (c == '"') {
                quoted = true;
                continue;
            }
        }
        if (c == kCtrlZ) return false;
        if (c == ',') {
            atStart = !quoted;
        } else if (c == '"' && quoted) {
            const int next = std::getc(stream);
            if (next == EOF || next == '\0' || next == '\n' || next == '\r' || next == kCtrlZ || next == ',')
                quoted = false;
            // The byte after a closing quote still has to be parsed, so it goes back; the second
            // quote of a pair is swallowed.
            if (next != EOF && next != '"') std::ungetc(next, stream);
        } else if (c == '\n') {
            ++lines;
            if (!quoted) return true;
        }
    }
}
