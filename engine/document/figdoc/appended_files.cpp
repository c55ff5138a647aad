// The appended-file table: reading with extraction into the working
// folder, look-up by name, and the entry writer.
#include "engine/document/figdoc/appended_files.h"

#include <cstdio>
#include <cstring>

#include "engine/common/env/applog.h"
#include "engine/common/env/fio.h"
#include "engine/common/items/record_io.h"
#include "engine/common/env/workdir.h"
#include "engine/document/archive/archive.h"
#include "engine/document/figdoc/gfile_p.h"
#include "platform/cp932.h"
#include "platform/files.h"

namespace {

// Reads and writes a run of named file copies that stands inside a larger open file. Read walks
// the run with its own position counter, checks each length against the bytes that remain, lists
// the entries with a usable name and hands their bytes to Extract. SeekFile later works from that
// list alone, so the table must have been read first and the offsets fit only the file they were
// read from. The writing functions produce the same layout; the closing zero has to follow the
// last entry.
void LogTable(const char* what, long long value) {
    if (!IsDbgLogOn()) return;
    char line[160];
    std::snprintf(line, sizeof line, "appended-file table: %s = %lld", what, value);
    WriteDbgLog(line);
}

// Writes size bytes from offset of the document into a new file of the
// folder; a file that cannot be written whole is removed again.
void Extract(int handle, int64_t offset, int64_t size, const std::string& path) {
    if (qrx::FileExists(path)) return;  // written once in this process: kept
    int out = gfile_detail::CreateNewFile(path);
    if (out < 0) return;
    // An empty entry skips the copy and still leaves a file of zero bytes in the folder.
    int rc = size > 0 ? CopyFileRange(handle, out, offset, size) : 0;
    FioCloseTracked(out);
    if (rc != 0 || FioError) {
        qrx::DeleteFileAt(path);
        LogTable("file not written whole", size);
    }
}

}  // namespace

bool IsBareFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (size_t i = 0; i < name.size(); i += qrx::CharLenAt(name, i)) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // The second byte of a CP932 pair can equal a backslash: 0x95 0x5C is one character, not a
        // separator, so pairs are passed over whole.
        if (qrx::CharLenAt(name, i) == 2) continue;
        if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':') return false;
    }
    return true;
}

APDFiles::APDFiles(int handle) { Read(handle, GetSessionTempFolder()); }

APDFiles::APDFiles(int handle, const std::string& folder) { Read(handle, folder); }

void APDFiles::Read(int handle, const std::string& folder) {
    files_.clear();
    const int64_t fileSize = FioFileSize(handle);
    int64_t pos = FioTell(handle);
    if (fileSize < 0 || pos < 0) return;
    for (;;) {
        if (fileSize - pos < 2) break;
        int16_t len = 0;
        {
            RecordReader in(handle);
            len = in.I16();
        }
        pos += 2;
        // A negative length falls under the same test as 0, but only 0 is the regular end and
        // stays out of the log.
        if (len < 1 || len > kAppendedNameMax) {
            if (len != 0) LogTable("name length", len);
            break;
        }
        // The 4 is the size field behind the name. "a.bmp" has L = 6, so 10 bytes must remain.
        if (fileSize - pos < int64_t(len) + 4) {
            LogTable("entry beyond the end, name length", len);
            break;
        }
        char nameBuf[kAppendedNameMax];
        uint32_t size = 0;
        {
            RecordReader in(handle);
            in.Bytes(nameBuf, size_t(len));
            size = in.U32();
        }
        pos += int64_t(len) + 4;
        const void* nul = std::memchr(nameBuf, 0, size_t(len));
        if (!nul) {
            LogTable("name without its end, length", len);
            break;
        }
        // The upper limit comes first because the size is kept as an int.
        if (size > uint32_t(INT32_MAX) || int64_t(size) > fileSize - pos) {
            LogTable("data size", size);
            break;
        }
        const std::string name(nameBuf, static_cast<const char*>(nul) - nameBuf);
        const int64_t offset = pos;
        // The position moves on before the name is judged, so an entry with a refused name is
        // skipped and the next one is still read.
        pos += size;
        if (!IsBareFileName(name)) {
            LogTable("name is no bare file name, length", long(name.size()));
        } else {
            files_.push_back({name, offset, int(size)});
            if (!folder.empty()) Extract(handle, offset, size, folder + "\\" + name);
        }
        // Needed whether or not Extract ran: it skips data left unread and undoes any movement by
        // the copy.
        FioSeek(handle, pos, SEEK_SET);
    }
    FioSeek(handle, pos, SEEK_SET);
}

int APDFiles::SeekFile(int handle, const char* name) const {
    const std::string n = name ? name : "";
    for (const APDFile& f : files_) {
        if (f.name != n) continue;
        // With repeated names the first entry wins. A size of 0 is a valid find, so callers must
        // test for below 0.
        FioSeek(handle, f.offset, SEEK_SET);
        return f.size;
    }
    return -1;
}

int WriteAppendedFileEntry(int handle, std::string_view name, const char* sourcePath) {
    // The same limits as in Read: 255 bytes of name plus the NUL make 256.
    if (!IsBareFileName(name) || name.size() + 1 > size_t(kAppendedNameMax)) return -1;
    int src = FioOpenRead(sourcePath);
    if (src < 0) return -1;
    const int64_t size = FioFileSize(src);
    if (size < 0 || size > INT32_MAX) {
        FioClose(src);
        return -1;
    }
    // Cleared so that the result speaks for this entry alone.
    FioError = 0;
    {
        RecordWriter out(handle);
        out.Text(name);
        out.U32(uint32_t(size));
    }
    if (!FioError && size > 0) CopyFileRange(src, handle, 0, size);
    FioClose(src);
    return FioError ? -1 : 0;
}

int WriteAppendedFileTableEnd(int handle) {
    RecordWriter out(handle);
    out.I16(0);
    return out.Flush() ? 0 : -1;
}
