// Figure document: writing the figure document file. Unchanged pages are
// copied from their source without being parsed, changed ones from their
// page files, never-saved ones written as empty page records.
#include <algorithm>
#include <cstdint>

#include "engine/common/env/fio.h"
#include "engine/common/items/record_io.h"
#include "engine/document/archive/archive.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/figdoc/gfile_p.h"

int GFILE_DATA::StoredSizeOfEntry(const GPAGE_TBL& e) const {
    if (e.size != 0) return e.size;
    // What WritePage gives for the reset page.
    return GetStoredSize();
}

void GFILE_DATA::ReloadPage(int index) {
    current_ = index;
    if (index >= 0 && index < int(pages_.size()) && LoadCurrentPage() != 0) ResetPage();
}

int GFILE_DATA::ConvertSourcePages(int count, bool conversionHook) {
    const bool convert = version_ != kFigureFileVersion;
    if (!convert && !conversionHook) return 0;
    for (int i = 0; i < count && i < int(pages_.size()); ++i) {
        const GPAGE_TBL& e = pages_[size_t(i)];
        // A damaged page goes back as it came.
        if (!e.InSource() || e.size == 0 || e.damaged) continue;
        current_ = i;
        if (LoadCurrentPage() != 0) {
            // A page that cannot be read cannot be rewritten in the new form.
            if (convert) return -1;
            continue;
        }
        if (conversionHook) OnPageSaved(i);
        if (convert && SaveCurrentPage(true) != 0) return -1;
    }
    ResetPage();
    return 0;
}

void GFILE_DATA::WritePages(int out, int source, int first, int count) {
    // The reset page stands for every never-saved page.
    RecordWriter w(out);
    w.I16(kFigureFileMagic);
    w.I16(kFigureFileVersion);
    w.I16(0);
    w.Count(size_t(count));
    uint64_t offset = kFigureFileHeaderSize + 8 * uint64_t(count);
    for (int i = 0; i < count && w.ok(); ++i) {
        const int size = StoredSizeOfEntry(pages_[size_t(first + i)]);
        if (offset + uint64_t(size) > UINT32_MAX) {
            w.OverLimit("figure document size", size_t(offset));
            break;
        }
        w.U32(uint32_t(offset));
        w.U32(uint32_t(size));
        offset += uint64_t(size);
    }
    w.Flush();
    if (!w.ok()) FioError |= FIO_WRITE_FAILED;
    for (int i = 0; i < count && !FioError; ++i) {
        const GPAGE_TBL& e = pages_[size_t(first + i)];
        if (e.size == 0) {
            WritePage(out, false);
        } else if (e.InSource()) {
            CopyFileRange(source, out, e.offset, e.size);
        } else {
            int h = FioOpenRead(e.tempName.c_str());
            if (h < 0) {
                // The page's file is gone: its contents are lost, say so.
                FioError = FIO_SHORT_READ;
                break;
            }
            CopyFileRange(h, out, 0, e.size);
            FioClose(h);
        }
    }
}

int GFILE_DATA::Save(int handle, bool conversionHook) {
    const int remembered = current_;
    // A page that cannot be put aside fails the save before anything moves.
    if (SaveCurrentPage(false) != 0) return -1;
    ResetPage();
    appendedNames_.clear();
    if (pages_.empty()) AppendEmptyEntries(1);
    const int n = std::max(1, GetUsedPageCount());
    if (ConvertSourcePages(n, conversionHook) != 0) {
        const int word = FioError ? FioError : FIO_SHORT_READ;
        ReloadPage(remembered);
        FioError = word;
        return -1;
    }

    bool anyInSource = false;
    for (int i = 0; i < n; ++i) anyInSource |= pages_[size_t(i)].InSource() && pages_[size_t(i)].size != 0;
    if (mode_ == MODE_ARCHIVE_FORM) SelectArchiveKind(ARCHIVE_KIND_FORM);
    const int source = anyInSource ? OpenSource() : -1;
    FioError = 0;
    WritePages(handle, source, 0, n);
    const int word = FioError;
    CloseSource(source);

    // Reloading opens files, which clears the word: the answer is the write's.
    ReloadPage(remembered);
    if (mode_ == MODE_ARCHIVE_FORM) SelectArchiveKind(ARCHIVE_KIND_ENTRY);
    FioError = word;
    return word ? -1 : 0;
}

int GFILE_DATA::SavePageRange(int handle, int first, int last) {
    if (first < 0 || last < first || last >= int(pages_.size())) return -1;
    const int remembered = current_;
    if (SaveCurrentPage(false) != 0) return -1;
    ResetPage();
    if (ConvertSourcePages(int(pages_.size()), false) != 0) {
        const int word = FioError ? FioError : FIO_SHORT_READ;
        ReloadPage(remembered);
        FioError = word;
        return -1;
    }
    if (mode_ == MODE_ARCHIVE_FORM) SelectArchiveKind(ARCHIVE_KIND_FORM);
    const int source = OpenSource();
    FioError = 0;
    WritePages(handle, source, first, last - first + 1);
    const int word = FioError;
    CloseSource(source);
    ReloadPage(remembered);
    if (mode_ == MODE_ARCHIVE_FORM) SelectArchiveKind(ARCHIVE_KIND_ENTRY);
    FioError = word;
    return word ? -1 : 0;
}
