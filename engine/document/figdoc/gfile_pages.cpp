// Figure document: the current page, its record, the page table and the
// page files.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/common/env/fio.h"
#include "engine/common/items/record_io.h"
#include "engine/document/archive/archive.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/figdoc/gfile_p.h"
#include "engine/document/figures/fig_env.h"
#include "engine/document/figures/fig_stream.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace {

// Keeps one page of the document in memory and the others as table entries that point into the
// source or to page files. Leaving a page writes it to a new page file if it was changed, and
// entering one reads its record from wherever its entry points. A record is parsed into a
// PageContent first and taken over only when it is good, so a failed load leaves the old lists
// standing. FigureStreamVersion is shared with the parser and must be set before a record is read.
// Methods that change the current page also have to settle STATE_PAGE_CHANGED, because saving does
// not clear it.
constexpr int kYearMin = 1900;
constexpr int kYearMax = 2200;
// Year, day, month, title length, NUL and eight settings.
constexpr int kPageHeadSize = 2 + 1 + 1 + 2 + 1 + 16;

// A failed read is not reported here; ParsePage notices it through ok() after the next field.
uint8_t U8(RecordReader& in) {
    uint8_t b = 0;
    in.Bytes(&b, 1);
    return b;
}

}  // namespace

// Null while no page lists exist; List2 is also null in the one-list modes.
GGG_LIST* GFILE_DATA::List1() { return lists_ ? lists_->list1.get() : nullptr; }
GGG_LIST* GFILE_DATA::List2() { return lists_ ? lists_->list2.get() : nullptr; }

// ---- the current page ------------------------------------------------------

void GFILE_DATA::ResetPage() {
    // Touches only the page in memory. The table, current_ and the state flags are left to the
    // caller.
    lists_ = PageLists::Empty(this, HasTwoLists());
    std::memcpy(settings_, gfile_detail::kDefaultPageSettings, sizeof settings_);
    title_.clear();
    year_ = day_ = month_ = 0;
}

int GFILE_DATA::GetStoredSize() const {
    // The fixed part is 23 bytes, so a page titled "Plan" takes 27 plus its lists.
    return kPageHeadSize + int(title_.size()) + int(lists_ ? lists_->StoredSize() : 0);
}

// With append set, the figures go directly into list 1 of the current page, which must exist, and
// page.lists stays null. Otherwise the document is not changed here. rest receives the number of
// bytes behind the lists when a whole page was read.
bool GFILE_DATA::ParsePage(std::string_view record, bool append, PageContent& page, uint64_t* rest) {
    RecordReader in(record);
    // A paste reads the list behind what was read so far.
    auto appendList1 = [&]() { return lists_->AppendList1From(record.substr(size_t(in.Position()))); };
    *rest = 0;
    if (FigureStreamVersion >= 3) {
        const qrx::LocalTime now = qrx::GetLocalTime();
        page.year = now.year;
        page.day = now.day;
        page.month = now.month;
        const int16_t w = in.I16();
        if (!in.ok()) return false;
        // The first word tells the two layouts apart: 1995 is a year and starts a full header,
        // while 12 lies below 1900, so the lists follow at once behind that word.
        if ((uint16_t(w) & 0x8000) || w > kYearMax || w < kYearMin) {
            // The lists alone. A paste adds them too, never replaces what is there.
            page.hasHeader = false;
            if (append) return appendList1();
            page.lists = PageLists::Read(this, in, HasTwoLists());
            *rest = in.Remaining();
            return page.lists != nullptr;
        }
        page.year = w;
        page.day = U8(in);
        page.month = U8(in);
        const int16_t len = in.I16();
        // Checked before the string is sized, so a bad length can neither turn into a huge
        // allocation nor run past the record.
        if (!in.ok() || len < 0 || uint64_t(len) > in.Remaining()) {
            in.Damaged("page title length", len);
            return false;
        }
        std::string title(size_t(len), '\0');
        in.Bytes(title.data(), title.size());
        // The title ends at its first NUL: five stored bytes holding "Plan" and a NUL become four
        // characters.
        title.resize(std::strlen(title.c_str()));
        page.title = std::move(title);
    } else {
        page.year = page.day = page.month = 0;
        page.title.clear();
    }
    page.hasHeader = true;
    if (append) {
        // A paste keeps the settings of the page it goes into, so the stored ones are only stepped
        // over to reach the list.
        if (!in.Skip(2 * kPageSettingCount)) return false;
        return appendList1();
    }
    for (int& s : page.settings) s = in.I16();
    if (!in.ok()) return false;
    page.lists = PageLists::Read(this, in, HasTwoLists());
    *rest = in.Remaining();
    return page.lists != nullptr;
}

void GFILE_DATA::TakePage(PageContent& page) {
    year_ = page.year;
    day_ = page.day;
    month_ = page.month;
    // After a paste only the date is taken from the record.
    if (!page.lists) return;  // appended: title, settings and lists stay
    lists_ = std::move(page.lists);
    if (page.hasHeader) {
        title_ = std::move(page.title);
        std::memcpy(settings_, page.settings, sizeof settings_);
    }
}

int GFILE_DATA::ReadPageBytes(int handle, int64_t offset, int64_t size, bool append) {
    std::string bytes;
    // The whole record is read before parsing, so a file that is too short fails before the page
    // in memory is touched.
    if (!gfile_detail::ReadExact(handle, offset, size, bytes)) return FailRead("page size", long(size));
    PageContent page;
    uint64_t rest = 0;
    if (!ParsePage(bytes, append, page, &rest)) return FailRead("page record at", long(offset));
    if (rest != 0) LogRead("bytes behind the lists, left alone", long(rest));
    TakePage(page);
    return 0;
}

int GFILE_DATA::ReadPage(int handle, bool append) {
    // The record is taken to run from the current position to the end of the file, so nothing else
    // may follow it.
    const int64_t pos = FioTell(handle);
    const int64_t size = FioFileSize(handle);
    if (pos < 0 || size < pos) return FailRead("page position", long(pos));
    return ReadPageBytes(handle, pos, size - pos, append);
}

int GFILE_DATA::WritePage(int handle, bool selectedOnly) {
    // Stamps today's date on the page in memory as well as on the record. The result is 0 even
    // when writing fails; callers close the handle and then look at FioError.
    const qrx::LocalTime now = qrx::GetLocalTime();
    year_ = now.year;
    day_ = now.day;
    month_ = now.month;
    RecordWriter out(handle);
    out.I16(StoredI16(year_));
    const uint8_t dm[2] = {uint8_t(day_), uint8_t(month_)};
    out.Bytes(dm, 2);
    out.Text(title_);
    for (int s : settings_) out.I16(StoredI16(s));
    if (lists_) lists_->Write(out, selectedOnly);
    out.Flush();
    return 0;
}

int GFILE_DATA::LoadCurrentPage() {
    if (current_ < 0 || current_ >= int(pages_.size())) return -1;
    const GPAGE_TBL& e = pages_[size_t(current_)];
    if (e.damaged) return FailRead("damaged page entry", current_);
    // An entry of size 0 has never been written, so there is no file to open.
    if (e.size == 0) {
        ResetPage();
        return 0;
    }
    if (mode_ == MODE_ARCHIVE_FORM) SelectArchiveKind(ARCHIVE_KIND_FORM);
    int h;
    int64_t offset;
    // Pages in the source have the version of the document they lie in, page files the current
    // one. A page file holds just one record, which starts at byte 0.
    if (e.InSource()) {
        FigureStreamVersion = version_;
        h = OpenSource();
        offset = e.offset;
    } else {
        FigureStreamVersion = kFigureStreamVersionCurrent;
        h = FioOpenRead(e.tempName.c_str());
        offset = 0;
    }
    int rc = -1;
    if (h >= 0) {
        rc = ReadPageBytes(h, offset, e.size, false);
        FioClose(h);
    }
    if (mode_ == MODE_ARCHIVE_FORM) RestoreArchiveKind();
    return rc;
}

int GFILE_DATA::CreatePageFile(const char* prefix, std::string& name) {
    return gfile_detail::CreateUniqueFile(gfile_detail::WorkFolder(), prefix, "TMP", name);
}

int GFILE_DATA::SaveCurrentPage(bool force) {
    // An unchanged page, or no current page, counts as saved. The changed flag stays set, so
    // callers clear it once they have moved on.
    if (!force && !(state_ & STATE_PAGE_CHANGED)) return 0;
    if (current_ < 0 || current_ >= int(pages_.size())) return 0;
    // The new page file is written whole before the entry names it, so a
    // failure leaves the page where it was and its changes in memory.
    std::string name;
    int h = CreatePageFile("CFP", name);
    if (h < 0) return -1;
    WritePage(h, false);
    const int64_t written = FioFileSize(h);
    FioCloseTracked(h);
    // The table holds sizes as int, so a page file beyond INT32_MAX could not be entered.
    if (FioError || written <= 0 || written > INT32_MAX) {
        // Kept across the deletion so that the caller sees why the save failed.
        const int word = FioError ? FioError : FIO_WRITE_FAILED;
        qrx::DeleteFileAt(name);
        FioError = word;
        return -1;
    }
    GPAGE_TBL& e = pages_[size_t(current_)];
    // The older page file goes only now, when its replacement is complete and closed.
    if (e.InTempFile()) qrx::DeleteFileAt(e.tempName);
    e.tempName = std::move(name);
    e.offset = 0;
    e.size = int(written);
    e.damaged = false;
    return 0;
}

// ---- pages -----------------------------------------------------------------

int GFILE_DATA::GotoPage(int index) {
    if (index < 0 || index >= int(pages_.size())) return -1;
    const int previous = current_;
    // Without a successful save the page is not left, since loading another one would discard its
    // changes.
    if (previous >= 0 && SaveCurrentPage(false) != 0) return -1;
    current_ = index;
    if (LoadCurrentPage() != 0) {
        if (previous >= 0) {
            // The page left stays current: its lists are still the ones in memory.
            current_ = previous;
        } else {
            // There was no page to go back to, so an empty one stands at the requested index.
            ResetPage();
            state_ &= ~STATE_PAGE_CHANGED;
        }
        return -1;
    }
    state_ &= ~STATE_PAGE_CHANGED;
    return 0;
}

int GFILE_DATA::AppendPages(int count) {
    for (int i = 0; i < count; ++i) {
        // Only the first round can have something to save; later rounds start from a page whose
        // flag was just cleared.
        if (SaveCurrentPage(false) != 0) return -1;
        AppendEmptyEntries(1);
        current_ = int(pages_.size()) - 1;
        ResetPage();
        if (mode_ != MODE_ARCHIVE_ENTRY) state_ |= STATE_DOC_CHANGED;
        state_ &= ~STATE_PAGE_CHANGED;
    }
    return 0;
}

int GFILE_DATA::InsertPage() {
    if (SaveCurrentPage(false) != 0) return -1;
    // The new page takes the place of the current one: with page 2 current it becomes page 2 and
    // the old one page 3. Without a current page it goes to the front.
    const int at = current_ < 0 ? 0 : std::min(current_, int(pages_.size()));
    pages_.insert(pages_.begin() + at, GPAGE_TBL{});
    current_ = at;
    ResetPage();
    state_ |= STATE_DOC_CHANGED;
    state_ &= ~STATE_PAGE_CHANGED;
    return 0;
}

int GFILE_DATA::DeletePage() {
    // The only page of a document cannot be deleted. Changes in memory are dropped with the page,
    // and its index passes to the next one; deleting page 2 of pages 0 to 2 makes page 1 current.
    if (pages_.size() < 2 || current_ < 0 || current_ >= int(pages_.size())) return -1;
    GPAGE_TBL& e = pages_[size_t(current_)];
    if (e.InTempFile()) qrx::DeleteFileAt(e.tempName);
    pages_.erase(pages_.begin() + current_);
    if (current_ >= int(pages_.size())) current_ = int(pages_.size()) - 1;
    if (LoadCurrentPage() != 0) ResetPage();
    state_ |= STATE_DOC_CHANGED;
    state_ &= ~STATE_PAGE_CHANGED;
    return 0;
}

void GFILE_DATA::TruncatePages(int first) {
    // first is the index of the first page to go, so 2 keeps pages 0 and 1. A value of 0 is
    // ignored, which keeps at least one page.
    if (first <= 0 || first >= int(pages_.size())) return;
    for (int i = int(pages_.size()) - 1; i >= first; --i) {
        if (pages_[size_t(i)].InTempFile()) qrx::DeleteFileAt(pages_[size_t(i)].tempName);
        pages_.pop_back();
    }
    // A current page that was cut off is no page any more.
    if (current_ >= first) {
        // With the index at -1, SaveCurrentPage has nothing to write, so the cut page cannot come
        // back.
        current_ = -1;
        ResetPage();
    }
}

void GFILE_DATA::DeleteTempPages() {
    // Empties the table too but leaves current_ alone, so the caller must fill the table again
    // before pages are used.
    for (const GPAGE_TBL& e : pages_)
        if (e.InTempFile()) qrx::DeleteFileAt(e.tempName);
    pages_.clear();
}

int GFILE_DATA::GetUsedPageCount() const {
    // Searches from the end, so empty pages in front of a used one count: if only page 2 of five
    // is used, the result is 3.
    for (int i = int(pages_.size()) - 1; i >= 0; --i)
        if (pages_[size_t(i)].size > kEmptyPageSizeMax) return i + 1;
    return 0;
}

int GFILE_DATA::SeekPastPages(int handle) const {
    if (pages_.empty()) return 0;
    const GPAGE_TBL& last = pages_.back();
    // Relies on the last table entry also being the last page in the file of this handle.
    FioSeek(handle, last.offset + last.size, SEEK_SET);
    return 0;
}

// ---- page files ------------------------------------------------------------

int GFILE_DATA::ReadPageFile(const char* path) {
    int h = FioOpenRead(path);
    if (h < 0) return -1;
    FigureStreamVersion = kFigureStreamVersionCurrent;
    // Pastes into the current page rather than replacing it.
    int rc = ReadPage(h, true);
    FioClose(h);
    return rc;
}

int GFILE_DATA::WritePageFile(const char* path) {
    // Written beside the target and renamed over it: a reader of the path
    // (a paste in another process) never sees half a page.
    const std::string target = path ? path : "";
    std::string work;
    int h = gfile_detail::CreateUniqueFile(gfile_detail::FolderOf(target), "CPF", "TMP", work);
    if (h < 0) return -1;
    // Only the selected figures are written, together with the page's title and settings.
    WritePage(h, true);
    FioCloseTracked(h);
    if (FioError || !gfile_detail::ReplaceWith(work, target)) {
        const int word = FioError ? FioError : FIO_CREATE_FAILED;
        qrx::DeleteFileAt(work);
        FioError = word;
        return -1;
    }
    return 0;
}

// ---- the source ------------------------------------------------------------

int GFILE_DATA::OpenSource() {
    // For archives the caller selects the archive kind first. The handle belongs to the caller and
    // is negative when opening failed.
    switch (mode_) {
        case MODE_EMBEDDED_FORM:
        case MODE_EMBEDDED_ENTRY:
            return FioOpenRead(container_.c_str());
        case MODE_ARCHIVE_ENTRY:
        case MODE_ARCHIVE_FORM:
            return split_ ? FioOpenRead(splitPath_.c_str()) : ArchiveOpen(container_.c_str());
        default:
            return FioOpenRead(docName_.c_str());
    }
}

void GFILE_DATA::CloseSource(int handle) {
    // Takes a negative handle too, so callers can pass on the result of a failed OpenSource.
    if (handle >= 0) FioClose(handle);
}
