// Figure document: work files and exact reads.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "engine/common/env/fio.h"
#include "engine/common/env/workdir.h"
#include "engine/common/items/record_io.h"
#include "engine/document/figdoc/gfile_p.h"
#include "platform/files.h"
#include "platform/folder_walk.h"
#include "platform/process.h"
#include "platform/winpath.h"
#include "platform/work_files.h"

namespace gfile_detail {

const int kDefaultPageSettings[GFILE_DATA::kPageSettingCount] = {9, 1, 11906, 16838, 0x212, 0, 0, -10};

std::string WorkFolder() {
    // Scratch files live in the temporary folder under names no other
    // process can take (created exclusively, or carrying the process id):
    // the working folder itself is stored into the package on a rewrite.
    return qrx::TempFolder();
}

int CreateUniqueFile(const std::string& dir, const char* prefix, const char* ext, std::string& name) {
    // Made exclusively, never through a link, under a name nobody can
    // foresee, and listed as it is made: a process killed before it renames
    // or deletes the file leaves it to the next start's sweep.
    const int fd = qrx::NewWorkFile(dir + (prefix ? prefix : ""), std::string(".") + (ext ? ext : ""), name);
    FioError = fd >= 0 ? 0 : FioWorkFileFailure(errno);
    return fd;
}

int CreateNewFile(const std::string& path) {
    // Made at its very name, from its folder walked as every write's is,
    // and given its mode at its close.
    const int fd = qrx::FileOpen(path, qrx::kOpenReadWrite | qrx::kOpenCreate | qrx::kOpenCreateNew | qrx::kOpenNoLink);
    FioError = fd < 0 ? FIO_CREATE_FAILED : 0;
    return fd;
}

std::string FolderOf(const std::string& path) {
    qrx::SplitPathResult sp = qrx::SplitPath(path);
    return sp.drive + sp.dir;
}

bool ReplaceWith(const std::string& work, const std::string& target) { return qrx::ReplaceFileWith(work, target); }

bool ReadExact(int handle, int64_t offset, int64_t size, std::string& out) {
    out.clear();
    const int64_t fileSize = FioFileSize(handle);
    if (handle < 0 || offset < 0 || size < 0 || fileSize < 0 || size > fileSize || offset > fileSize - size) {
        FioError |= FIO_SHORT_READ;
        return false;
    }
    if (FioSeek(handle, offset, SEEK_SET) != offset) {
        FioError |= FIO_SHORT_READ;
        return false;
    }
    out.resize(size_t(size));
    return FioRead(handle, out.data(), out.size()) == long(size);
}

DirectoryResult ReadDirectory(RecordReader& in, int64_t base, int64_t avail, bool emptyPagesUnread) {
    DirectoryResult r;
    int16_t magic = in.I16();
    int16_t version = in.I16();
    in.I16();  // reserved
    if (!in.ok() || magic != kFigureFileMagic) {
        r.what = "magic";
        r.value = magic;
        return r;
    }
    if (version > kFigureFileVersion) {
        r.what = "version";
        r.value = version;
        return r;
    }
    r.version = version;
    int16_t n = in.I16();
    // A negative count is no document; the table must lie within the bytes.
    const int64_t dirEnd = kFigureFileHeaderSize + 8 * int64_t(n);
    if (!in.ok() || n < 0 || dirEnd > avail) {
        r.damaged = true;
        r.what = "page count";
        r.value = n;
        return r;
    }
    r.pages.reserve(size_t(n) + 1);
    for (int i = 0; i < n; ++i) {
        uint32_t off = in.U32();
        uint32_t size = in.U32();
        if (!in.ok()) {
            r.damaged = true;
            r.what = "page entry";
            r.value = i;
            return r;
        }
        GPAGE_TBL e;
        if (off < dirEnd || off >= avail) {
            // Nothing of the page lies where it should: it stays a page, empty.
            r.damagedPages.push_back(i);
            e.offset = base + std::clamp<int64_t>(int64_t(off) + size, dirEnd, avail);
            e.size = 0;
            e.damaged = true;
            r.pages.push_back(std::move(e));
            continue;
        }
        if (int64_t(off) + size > avail) {
            // A page cut short keeps the bytes there are: it is refused as a
            // damaged page record is, and a save copies it as it is.
            r.damagedPages.push_back(i);
            size = uint32_t(std::min<int64_t>(avail - off, INT32_MAX));
        }
        e.offset = base + off;
        e.size = int(size);
        e.damaged = !r.damagedPages.empty() && r.damagedPages.back() == i;
        if (emptyPagesUnread && !e.damaged && size == uint32_t(kEmptyOneListPageSize)) {
            // An empty one-list page is not worth a read.
            e.offset += kEmptyOneListPageSize;
            e.size = 0;
        }
        r.pages.push_back(std::move(e));
    }
    r.ok = true;
    return r;
}

}  // namespace gfile_detail
