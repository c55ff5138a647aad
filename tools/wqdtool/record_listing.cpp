/*
 * Walks a package's records in file order and appends a line per record to the caller's string,
 * with indented details below it. InspectPackage checks the four-byte header, then loops: it reads
 * a record head, prints it, has ShowRecord decode the payload by its id, and seeks to the record's
 * end itself. The walk and the decoders share one file handle, so its position passes between
 * them. Once that handle is closed, EngineVerdict opens the package anew through the engine's
 * reader, and the result is true when both the walk and the engine succeed.
 */
#include "tools/wqdtool/record_listing.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "engine/common/env/applog.h"
#include "engine/common/env/fio.h"
#include "engine/common/env/workdir.h"
#include "engine/common/items/items.h"
#include "engine/common/items/record_io.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/package/adtext.h"
#include "engine/document/package/attachments.h"
#include "engine/document/package/package.h"
#include "engine/document/package/package_writer_p.h"
#include "engine/document/seals/seals.h"
#include "platform/cp932.h"
#include "platform/failure.h"

namespace wqdtool {

namespace {

using namespace package_writer_detail;

// Texts shown at most this long.
constexpr size_t kShown = 120;

// Keeps a reference to the caller's string, which must outlive it.
class Listing {
public:
    explicit Listing(std::string& out) : out_(out) {}
    // The attribute counts the hidden this as argument 1, so the format is 3 and its values start
    // at 4.
    void Line(int indent, const char* format, ...) __attribute__((format(printf, 3, 4))) {
        char buf[1024];
        va_list ap;
        va_start(ap, format);
        // A line longer than 1023 bytes is cut here, which a table column or a list of many cells
        // can reach.
        std::vsnprintf(buf, sizeof buf, format, ap);
        va_end(ap);
        out_.append(size_t(indent) * 2, ' ');
        out_ += buf;
        out_ += '\n';
    }

private:
    std::string& out_;
};

// A CP932 text for the terminal: UTF-8, control bytes shown, cut.
std::string Show(std::string_view cp932) {
    // The cut is made on the CP932 bytes before conversion, so kShown limits stored bytes and not
    // the longer UTF-8 result.
    std::string cut(cp932.substr(0, qrx::SafeCutLength(cp932, kShown)));
    std::string u = qrx::Cp932ToUtf8(cut);
    std::string out;
    for (char c : u) {
        // Byte 0x1f is tested before the general control range, so it shows as a line break like a
        // real newline. The unsigned cast further down keeps UTF-8 bytes above 0x7f, negative
        // where char is signed, from turning into dots.
        if (c == '\x1f')
            out += "\\n";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (static_cast<unsigned char>(c) < 0x20)
            out += '.';
        else
            out += c;
    }
    if (cut.size() < cp932.size()) out += "...";
    return out;
}

// Takes a text field of n bytes that ends early at its first NUL. The width is clamped to the
// payload: offset 32 and width 64 in a 40-byte payload look at 8 bytes, and an offset behind the
// end gives an empty text.
std::string FieldText(const std::string& raw, size_t at, size_t n) {
    if (at >= raw.size()) return {};
    std::string_view f(raw.data() + at, std::min(n, raw.size() - at));
    return std::string(f.substr(0, f.find('\0')));
}

// The buffer is sized before the read, so callers bound n first when it comes from the file. A
// length of zero succeeds without a read.
bool ReadPayload(int h, uint32_t n, std::string& out) {
    out.assign(n, '\0');
    return n == 0 || FioRead(h, out.data(), n) == long(n);
}

const char* NameOf(uint16_t id) {
    const char* name = PackageRecordName(id);
    return name ? name : "(unknown)";
}

// Splits at newlines and skips empty lines, so "a\n\nb" gives two lines; a last line without a
// newline is shown too.
void ShowLines(Listing& L, int indent, std::string_view text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) L.Line(indent, "%s", Show(text.substr(start, end - start)).c_str());
        start = end + 1;
    }
}

void ShowItem(Listing& L, int indent, const Tkdat& k) {
    if (!(k.flags & ITEM_TABLE)) {
        L.Line(indent, "item %s = \"%s\"  (flags %04x)", Show(k.name).c_str(), Show(k.content).c_str(), k.flags);
        return;
    }
    L.Line(indent, "table %s  (flags %04x, %d columns)", Show(k.name).c_str(), k.flags, k.table.DisplayCount());
    // Columns are asked for by display position, and a position that yields no column is passed
    // over.
    for (int c = 0; c < k.table.DisplayCount(); ++c) {
        const Tarry* col = k.table.Column(c, true);
        if (!col) continue;
        std::string cells;
        for (const Tstr& cell : col->cells) cells += (cells.empty() ? "\"" : ", \"") + Show(cell) + "\"";
        L.Line(indent + 1, "column %s: %s", Show(col->name).c_str(), cells.c_str());
    }
}

// A figure document at the handle's position; the handle ends behind its
// last page. False when it cannot be read within limit.
bool ShowFigureDocument(Listing& L, int indent, const char* what, int h, int mode, const std::string& path,
                        int64_t limit) {
    // The start is kept for the message and for the check at the end that the handle did not end
    // up before it.
    const int64_t at = FioTell(h);
    GFILE_DATA doc(0, "INSPECT.KFM", path.c_str(), -1, mode);
    if (doc.OpenEmbedded("INSPECT.KFM", path.c_str(), h, mode) != 0) {
        L.Line(indent, "%s: not a figure document at %lld", what, static_cast<long long>(at));
        return false;
    }
    std::string pages;
    for (int i = 0; i < doc.GetPageCount(); ++i) {
        // Stays -1 for a page that cannot be reached or has no figure list, so "4, -1, 7" means
        // the second page failed.
        int n = -1;
        if (doc.GotoPage(i) == 0 && doc.List1()) n = doc.List1()->Count();
        pages += (i ? ", " : "") + std::to_string(n);
    }
    L.Line(indent, "%s: %d page(s), figures per page: %s", what, doc.GetPageCount(), pages.c_str());
    // The next layer is read from where this one ends, so the handle is put behind the last page
    // whichever page was visited last.
    doc.SeekPastPages(h);
    const int64_t end = FioTell(h);
    // A document that runs past its record is refused even though its summary line is already
    // written.
    return end >= at && end <= limit;
}

// The parts follow one another without an offset table: a four-byte head, the items, the form
// layer, the entry layer, then the appended files. Where one part fails the start of the next is
// unknown, so the listing of the body stops there.
void ShowDocumentBody(Listing& L, int h, const std::string& path, int64_t end) {
    std::string head;
    if (FioTell(h) + 4 > end || !ReadPayload(h, 4, head)) {
        L.Line(2, "body: cut short");
        return;
    }
    RecordReader r(head);
    const int note = r.I16(), n = r.I16();
    L.Line(2, "note flag %d, %d item(s)", note, n);
    FioError = 0;
    {
        // The reader's Position counts from its own start, so this offset is added before
        // comparing with end: start 1000 and position 50 mean file offset 1050.
        const int64_t start = FioTell(h);
        RecordReader items(h);
        for (int i = 0; i < n; ++i) {
            Tkdat k;
            k.Read(items, 1, RECORD_CONTENTS);
            if (!items.ok() || start + int64_t(items.Position()) > end) {
                L.Line(3, "item %d: damaged", i);
                return;
            }
            ShowItem(L, 3, k);
        }
    }
    if (!ShowFigureDocument(L, 2, "form layer", h, GFILE_DATA::MODE_EMBEDDED_FORM, path, end)) return;
    if (!ShowFigureDocument(L, 2, "entry layer", h, GFILE_DATA::MODE_EMBEDDED_ENTRY, path, end)) return;
    // Both layers were checked to end within the record, so the difference cannot be negative.
    const int64_t table = FioTell(h);
    L.Line(2, "appended-file table: %lld byte(s)", static_cast<long long>(end - table));
}

// The payload holds the name in bytes 0 to 31, the title in 32 to 95 and the seal list as text
// from byte 100.
void ShowSeals(Listing& L, const std::string& p) {
    L.Line(2, "name \"%s\", title \"%s\"", Show(FieldText(p, 0, 32)).c_str(), Show(FieldText(p, 32, 64)).c_str());
    XHanAry list;
    list.FromText(FieldText(p, 100, p.size()), true, false);
    L.Line(2, "%d seal(s)", list.Count());
    for (const XHan& e : list.entries)
        L.Line(3, "%s \"%s\" (%s) page %d at %d,%d type %d kind %d %s", Show(e.UID).c_str(), Show(e.PIX).c_str(),
               Show(e.NAME).c_str(), e.PAGE, e.CPOSX, e.CPOSY, e.TYPE, e.HKIND, Show(e.PTIME).c_str());
}

// Expects the handle at the payload's start and may leave it anywhere. A payload too short for its
// fixed part adds no detail lines; the head line is already out.
void ShowRecord(Listing& L, int h, const RecordHead& rec, const std::string& path) {
    const int64_t end = rec.payload + int64_t(rec.length);
    std::string p;
    // Reads the full payload for records parsed as text. One above kPackageTextMax is left unread,
    // so a huge length cannot claim that much memory.
    auto whole = [&]() { return rec.length <= kPackageTextMax && ReadPayload(h, rec.length, p); };
    switch (rec.id) {
        case WQDID_SND:
        case WQDID_SND2: {
            if (rec.length < kSendPayload || !ReadPayload(h, kSendPayload, p)) break;
            // The stamp starts at byte 32: a 16-bit year, then one byte each for month, day, hour,
            // minute and second at 34 to 38.
            RecordReader r(p.data() + 32, 8);
            int y = r.U16();
            const auto* s = reinterpret_cast<const unsigned char*>(p.data()) + 34;
            L.Line(2, "sender \"%s\", stamp %04d/%02d/%02d %02d:%02d:%02d, text \"%s\"",
                   Show(FieldText(p, 0, 32)).c_str(), y, s[0], s[1], s[2], s[3], s[4],
                   Show(FieldText(p, 40, 256)).c_str());
            if (rec.attr & 2) L.Line(2, "sample mark");
            break;
        }
        case WQDID_SITE:
            if (rec.length >= kSitePayloadFixed && ReadPayload(h, kSitePayloadFixed, p))
                L.Line(2, "site \"%s\"", Show(FieldText(p, 32, 256)).c_str());
            break;
        case WQDID_DOC: {
            if (rec.length < kDocPayloadFixed || !ReadPayload(h, kDocPayloadFixed, p)) break;
            RecordReader r(p.data() + 92, 4);
            // Length of the settings text that closes an attached file's record.
            const uint32_t c = r.U32();
            L.Line(2, "name \"%s\", title \"%s\"", Show(FieldText(p, 0, 32)).c_str(),
                   Show(FieldText(p, 32, 60)).c_str());
            if (rec.attr & 1) {
                const uint64_t body = rec.length - kDocPayloadFixed;
                // The file's own size is what the settings leave over: 1000 bytes behind the fixed
                // part with c = 200 give 800. A c larger than the body shows 0 instead of wrapping
                // around.
                L.Line(2, "attached file of %llu byte(s)", static_cast<unsigned long long>(c <= body ? body - c : 0));
                if (c > 0 && c <= body && c <= kPackageTextMax) {
                    // The settings are the last c bytes of the record, so they are reached from
                    // its end, past the file's contents.
                    FioSeek(h, end - c, SEEK_SET);
                    std::string settings;
                    if (ReadPayload(h, c, settings)) ShowLines(L, 3, FieldText(settings, 0, c));
                }
            } else {
                ShowDocumentBody(L, h, path, end);
            }
            break;
        }
        case WQDID_HAN:
        case WQDID_HACK:
            if (whole()) ShowSeals(L, p);
            break;
        case WQDID_MAIL:
            if (whole()) {
                std::string block = FieldText(p, 0, p.size());
                // Entries are parted by byte 1, name and value by byte 2. The <= also shows an
                // empty entry after a final separator; s then becomes size + 1 and the loop ends.
                for (size_t s = 0; s <= block.size();) {
                    size_t e = block.find('\x01', s);
                    if (e == std::string::npos) e = block.size();
                    std::string entry = block.substr(s, e - s);
                    size_t sep = entry.find('\x02');
                    L.Line(2, "%s = \"%s\"", Show(entry.substr(0, sep)).c_str(),
                           sep == std::string::npos ? "" : Show(entry.substr(sep + 1)).c_str());
                    s = e + 1;
                }
            }
            break;
        case WQDID_ADTXT:
            if (whole()) {
                std::vector<AdTxtEntry> entries;
                ParseAdTxtText(FieldText(p, 0, p.size()), entries);
                for (const AdTxtEntry& e : entries) {
                    // For a column entry, value holds the column's name and the contents are in
                    // cells.
                    if (!e.column) {
                        L.Line(2, "%s = \"%s\"", Show(e.name).c_str(), Show(e.value).c_str());
                        continue;
                    }
                    std::string cells;
                    for (const std::string& c : e.cells) cells += (cells.empty() ? "\"" : ", \"") + Show(c) + "\"";
                    L.Line(2, "%s.%s = [%s]", Show(e.name).c_str(), Show(e.value).c_str(), cells.c_str());
                }
            }
            break;
        case WQDID_ADATR:
            if (rec.attr & 1) L.Line(2, "kept by rewrites");
            if (whole()) {
                std::vector<TADITEM> items;
                ParseAdAtrText(FieldText(p, 0, p.size()), items);
                for (const TADITEM& a : items) {
                    // Builds a path such as T.C[2] from item, column and row. An empty column or
                    // negative row is left out, while row 0 is a real row.
                    std::string where = Show(a.item);
                    if (!a.column.empty()) where += "." + Show(a.column);
                    if (a.row >= 0) where += "[" + std::to_string(a.row) + "]";
                    L.Line(2, "%s: %s = \"%s\"", where.c_str(), Show(a.key).c_str(), Show(a.value).c_str());
                }
            }
            break;
        case WQDID_ADPIC:
        case WQDID_ADBASE:
            // The result can be ignored because InspectPackage seeks to the next record itself.
            ShowFigureDocument(L, 2, rec.id == WQDID_ADPIC ? "entry layer" : "form layer", h,
                               rec.id == WQDID_ADPIC ? GFILE_DATA::MODE_EMBEDDED_ENTRY : GFILE_DATA::MODE_EMBEDDED_FORM,
                               path, end);
            break;
        case WQDID_ADJPG:
            if (rec.length >= kJpgPayloadFixed && ReadPayload(h, kJpgPayloadFixed, p)) {
                RecordReader r(p);
                // Declarators are evaluated left to right, so the three values come off in file
                // order; as arguments of one call their order would not be fixed.
                const uint32_t kind = r.U32(), key = r.U32(), frame = r.U32();
                L.Line(2, "picture kind %u (%s), key %u, frame %u, %u byte(s)", kind, kind == 1 ? "metafile" : "JPEG",
                       key, frame, rec.length - uint32_t(kJpgPayloadFixed));
            }
            break;
        case WQDID_SVRINF:
            L.Line(2, "editing %s, confirmation %s", (rec.attr & 1) ? "allowed" : "off",
                   (rec.attr & 4) ? "wanted" : "off");
            if (whole()) ShowLines(L, 2, FieldText(p, 0, p.size()));
            break;
        case WQDID_ITEMMAP:
            if (whole()) ShowLines(L, 2, FieldText(p, 0, p.size()));
            break;
        case WQDID_ADSDIR: {
            // The name stands first and ends at a NUL, so 300 bytes are read and not the stored
            // file. With the NUL at 9, a record of 1010 bytes holds a file of 1000.
            const uint32_t probe = std::min<uint32_t>(rec.length, 300);
            if (ReadPayload(h, probe, p)) {
                size_t nul = p.find('\0');
                if (nul == std::string::npos)
                    L.Line(2, "stored file without a name");
                else
                    L.Line(2, "stored file \"%s\", %u byte(s)", Show(p.substr(0, nul)).c_str(),
                           rec.length - uint32_t(nul) - 1);
            }
            break;
        }
        default:
            break;
    }
}

// What the engine's own reader says of the package: the reasons it logs
// when it refuses one. Whatever it extracted is removed again.
bool EngineVerdict(Listing& L, const std::string& winPath) {
    std::vector<std::string> reasons;
    // The listener writes into the local reasons, so it must be removed before this function
    // returns.
    SetDbgLogListener([&reasons](const char* text) {
        std::string_view line(text);
        if (line.rfind("ReadDocumentPackage", 0) == 0) reasons.emplace_back(line);
    });
    CreateSessionTempFolder();
    // Cleared so that the short-read bit tested below tells of this attempt and not of the
    // listing's reads.
    FioError = 0;
    const int h = FioOpenRead(winPath.c_str());
    const int entries = h < 0 ? 0 : ReadDocumentPackage(0, h);
    const bool damaged = (FioError & FIO_SHORT_READ) != 0;
    if (entries > 0) FioClose(h);
    SetDbgLogListener(nullptr);
    DeleteExtractedAttachments();
    ResetPackageState();
    if (entries > 0) {
        L.Line(0, "engine: opens it, %d entr%s", entries, entries == 1 ? "y" : "ies");
        return true;
    }
    if (h < 0)
        L.Line(0, "engine: refused: cannot open the file");
    else if (reasons.empty())
        L.Line(0, "engine: refused: %s", damaged ? "damaged" : "not a package with a document");
    for (const std::string& r : reasons) L.Line(0, "engine: refused: %s", Show(r).c_str());
    return false;
}

}  // namespace

bool InspectPackage(const std::string& winPath, std::string& listing) {
    Listing L(listing);
    int h = FioOpenRead(winPath.c_str());
    if (h < 0) {
        L.Line(0, "cannot open %s", qrx::Cp932ToUtf8(qrx::FileWithCause(qrx::FailureFor(winPath))).c_str());
        return false;
    }
    const int64_t size = FioFileSize(h);
    std::string head;
    // The size is tested first, so a file under four bytes is not read at all.
    if (size < 4 || !ReadPayload(h, 4, head)) {
        L.Line(0, size == 0 ? "damaged: an empty file" : "damaged: shorter than a package header");
        FioClose(h);
        // The engine's reader notes what it finds for the message.
        EngineVerdict(L, winPath);
        return false;
    }
    RecordReader r(head);
    const uint16_t magic = r.U16(), version = r.U16();
    L.Line(0, "%s: %lld bytes, magic %u, version %u", qrx::Cp932ToUtf8(winPath).c_str(), static_cast<long long>(size),
           magic, version);
    if (magic != kPackageMagic || version != kPackageVersion) {
        L.Line(0, "damaged: not a package (magic 2901, version 1 expected)");
        FioClose(h);
        // The verdict's lines are wanted, but its result cannot change the failure.
        EngineVerdict(L, winPath);
        return false;
    }
    bool ok = true;
    int count = 0;
    // The loop ends normally when a record stops exactly at the file's end; leftover bytes are
    // tried as another record head.
    while (FioTell(h) != size) {
        RecordHead rec;
        const int64_t at = FioTell(h);
        if (!ReadRecordHead(h, size, rec)) {
            L.Line(0, "damaged: record at %lld does not fit the file", static_cast<long long>(at));
            ok = false;
            break;
        }
        ++count;
        L.Line(0, "@%-8lld %04x %-14s attr %04x  length %u", static_cast<long long>(at), rec.id, NameOf(rec.id),
               rec.attr, rec.length);
        ShowRecord(L, h, rec, winPath);
        const int64_t next = rec.payload + int64_t(rec.length);
        // The seek makes the next head independent of how far ShowRecord read.
        if (FioSeek(h, next, SEEK_SET) != next) {
            ok = false;
            break;
        }
    }
    L.Line(0, "%d record(s)", count);
    FioClose(h);
    // The listing reads what it can; whether the package opens is the
    // engine's reader's word.
    const bool opens = EngineVerdict(L, winPath);
    return ok && opens;
}

}  // namespace wqdtool
