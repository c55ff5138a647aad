/*
 * Turns a library file into readable UTF-8 text, choosing the reader by the extension alone.
 * Containers are read header first, then directory, then member by member; record files are read
 * line by line. The helpers append to one listing, so what was read before a fault stays in it,
 * and their result tells whether the file read whole. Stored text passes through U on its way out.
 */
#include "tools/wqdtool/library_listing.h"

#include <cstdio>
#include <vector>

#include "engine/common/env/fio.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/items/items.h"
#include "engine/common/items/record_io.h"
#include "engine/library/containers/container.h"
#include "engine/library/containers/sheet_parts.h"
#include "engine/library/containers/ssdlib.h"
#include "engine/library/containers/ssvlib.h"
#include "engine/library/names/vcname.h"
#include "engine/library/records/record_file.h"
#include "engine/library/tree/mtree.h"
#include "platform/cp932.h"
#include "platform/failure.h"
#include "platform/winpath.h"

namespace wqdtool {

namespace {

// Control bytes are shown as hex, so a stored line feed appears as <0A> and cannot break the
// listing's lines. The test needs the unsigned byte: where char is signed, a UTF-8 lead byte such
// as 0xE3 would be negative and be taken for a control.
std::string U(const std::string& cp932) {
    std::string out;
    for (char c : qrx::Cp932ToUtf8(cp932)) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02X>", b);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

// The listing's line for a file not read, with why (UTF-8).
std::string CannotRead(const std::string& path) {
    return "cannot be read: " + qrx::Cp932ToUtf8(qrx::FileWithCause(qrx::FailureFor(path))) + "\n";
}

// A dot before the last slash belongs to a folder, so C:\a.b\file has no extension. Both slashes
// count, as IsLibraryFile is also given Linux paths. The result is in upper case, which lets
// callers compare with capitals only.
std::string Extension(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.find_last_of("\\/");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return qrx::UpperAscii(path.substr(dot + 1));
}

// Folder and base name of a Windows path.
void SplitPath(const std::string& path, std::string& folder, std::string& base) {
    const size_t slash = path.find_last_of('\\');
    folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    base = name.substr(0, name.rfind('.'));
}

// Names are appended outside the fixed buffer, so their length is not cut. A table item also gets
// its column names in brackets, in stored order.
void ListItems(const Tkdats& items, std::string& out) {
    for (const Tkdat& k : items.items) {
        char head[80];
        std::snprintf(head, sizeof head, "      item flags 0x%X link %d ", unsigned(k.flags), int(k.group));
        out += head + U(k.name);
        if (k.flags & ITEM_TABLE) {
            out += " [";
            for (size_t c = 0; c < k.table.columns.size(); ++c) out += (c ? "," : "") + U(k.table.columns[c].name);
            out += "]";
        }
        out += "\n";
    }
}

// ext must be "SSD" or "SSV" and decides how members are read. A header or directory that fails
// ends the listing; a member that fails only makes the result false, and the ones after it are
// still listed.
bool ListContainer(const std::string& path, const char* ext, std::string& out) {
    container::Header h;
    const int fh = container::OpenHeader(path, h);
    if (fh < 0) {
        // -4 is reported as a wrong kind of file; other negative results are reported with the
        // cause of the failed read.
        out += fh == -4 ? "damaged: not a 2927 container of version 1 or below\n" : CannotRead(path);
        return false;
    }
    char line[200];
    std::snprintf(line, sizeof line, "container %s: number %u, %u members, directory %u bytes, title ", ext,
                  unsigned(h.number), unsigned(h.count), unsigned(h.dirSize));
    out += line + U(h.title) + "\n";
    std::vector<container::GRPAry> entries;
    const int r = container::ReadDirectory(fh, h, entries);
    // Closed before the result is tested, so both ways out release it. The members are read below
    // through handles of their own.
    FioClose(fh);
    if (r < 0) {
        out += "damaged: the directory does not fit the file\n";
        return false;
    }
    std::string folder, base;
    SplitPath(path, folder, base);
    bool ok = true;
    for (const container::GRPAry& e : entries) {
        std::snprintf(line, sizeof line, "  member at %lld, %u bytes, attribute %u: ", (long long)e.offset,
                      unsigned(e.size), unsigned(e.attr));
        out += line + U(e.name) + " (" + U(e.comment) + ")\n";
        if (std::string(ext) == "SSV") {
            SSVlib set;
            set.name = base;
            TDicAry docs;
            const int sh = set.ReadInfo(docs, nullptr);
            Tkdats items(5, 0, 5);
            // The items are read only when ReadInfo gave a usable handle, starting at the offset
            // the directory names.
            const bool read = sh >= 0 && set.ReadItems(sh, e.offset, items) == 0;
            set.CloseInfo(sh);
            if (!read) {
                out += "    damaged: the document's items do not read\n";
                ok = false;
                continue;
            }
            ListItems(items, out);
            continue;
        }
        // A sheet is looked up by library and member name, not by the directory's offset as a
        // document is.
        SSDlib lib;
        lib.library = base;
        lib.member = e.name;
        uint32_t size = 0;
        if (lib.FindMember(size) < 0) {
            out += "    cannot be found\n";
            ok = false;
            continue;
        }
        SheetParts sheet;
        const int rs = ReadSheetParts(lib, sheet);
        // The position must be taken before Close. It is where the sheet's parts end, and the form
        // document's size is worked out from it.
        const int64_t after = FioTell(lib.handle);
        lib.Close();
        if (rs != 0) {
            out += "    damaged: the sheet does not read\n";
            ok = false;
            continue;
        }
        // A member without a sheet is not damage, so ok is left alone. The test also comes before
        // the note is dereferenced.
        if (sheet.headWord < 0) {
            out += "    no sheet yet\n";
            continue;
        }
        const MNote& note = *sheet.note;
        // The form document is what remains of the member: at offset 1000 with 500 bytes and
        // reading stopped at 1300, 200 bytes are left.
        std::snprintf(line, sizeof line, "    head %d, list form %d, form document %lld bytes\n", int(sheet.headWord),
                      note.listForm, (long long)(e.offset + e.size - after));
        out += line;
        out += "    record base name " + U(note.GetArchivePath()) + ", options \"" + U(note.GetOptions()) + "\"\n";
        out += "    description " + U(sheet.description) + "\n";
        for (const TDic& g : sheet.groups) out += "    group " + U(g.key) + " (" + U(g.value) + ")\n";
        for (const VCname& v : sheet.names)
            out += "    name " + U(v.GetName()) + " in group " + std::to_string(v.group) + " (" + U(v.GetComment()) +
                   ")\n";
        ListItems(sheet.items, out);
    }
    return ok;
}

// Only a file that cannot be opened gives false; odd lines are listed as they are, without judging
// them.
bool ListRecordFile(const std::string& path, std::string& out) {
    RecordFileLines lines;
    if (!lines.Open(path.c_str())) {
        out += CannotRead(path);
        return false;
    }
    std::string_view line;
    bool ended = false;
    std::string prefix, value;
    int n = 0;
    while (lines.Next(line, ended)) {
        ++n;
        if (!line.empty() && line[0] == ':') {
            out += "section " + U(std::string(line.substr(1))) + "\n";
            continue;
        }
        if (line.empty()) {
            out += "  (empty line: the section ends)\n";
            continue;
        }
        SplitRecordLine(line, prefix, value);
        // The first character of the prefix is the kind, the second is skipped and the rest is the
        // key. A prefix of one or two characters gives an empty key.
        std::string kind = prefix.substr(0, 1);
        const std::string key = prefix.size() > 2 ? prefix.substr(2) : std::string();
        out += "  " + kind + " " + U(key) + " = " + U(value) + (ended ? "" : "  (no line end: not read)") + "\n";
    }
    // The count takes in section headings and empty lines.
    out += std::to_string(n) + (n == 0 ? " lines (an empty file)\n" : " lines\n");
    return true;
}

}  // namespace

bool IsLibraryFile(const std::string& winPath) {
    const std::string ext = Extension(winPath);
    return ext == "SSD" || ext == "SSV" || ext == "SBV" || ext == "KSX" || ext == "KYX" || ext == "KKK";
}

// Any extension other than the three container ones is read as a record file, so callers should
// ask IsLibraryFile first. The system folder set here for a container stays set on return.
bool InspectLibraryFile(const std::string& winPath, std::string& listing) {
    listing.clear();
    const std::string ext = Extension(winPath);
    if (ext == "SSD" || ext == "SSV" || ext == "SBV") {
        std::string folder, base;
        SplitPath(winPath, folder, base);
        // The container functions look in the system folder.
        SetSystemDir(folder.c_str());
        // An SBV file is read just as an SSV one, and its listing says SSV.
        return ListContainer(winPath, ext == "SSD" ? "SSD" : "SSV", listing);
    }
    return ListRecordFile(winPath, listing);
}

}  // namespace wqdtool
