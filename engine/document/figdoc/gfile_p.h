#pragma once
// Private parts of the figure document shared by its source files.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/document/figdoc/gfile.h"

class RecordReader;
class RecordWriter;

// The figure lists of the current page: list 1, and list 2 in the two-list
// modes.
struct GFILE_DATA::PageLists {
    // Empty lists.
    static std::unique_ptr<PageLists> Empty(GFILE_DATA* doc, bool twoLists);
    // Lists read from a page record; none when the record is damaged. A
    // two-list record that ends after list 1 gets an empty list 2.
    static std::unique_ptr<PageLists> Read(GFILE_DATA* doc, RecordReader& in, bool twoLists);
    // Pastes the list at the start of `stream` into list 1: the figures
    // there unselected, the new ones appended selected. False for a damaged
    // list (list 1 is then as it was).
    bool AppendList1From(std::string_view stream);
    void Write(RecordWriter& out, bool selectedOnly) const;
    size_t StoredSize() const;

    ~PageLists();

    GFILE_DATA* doc = nullptr;
    bool twoLists = false;
    std::unique_ptr<GGG_LIST> list1;
    std::unique_ptr<GGG_LIST> list2;
};

// A page read from a record, taken over only when the whole record was good.
struct GFILE_DATA::PageContent {
    bool hasHeader = false;  // false: the record holds its lists alone
    int year = 0, day = 0, month = 0;
    std::string title;
    int settings[kPageSettingCount] = {};
    std::unique_ptr<PageLists> lists;
};

namespace gfile_detail {

// Default page settings 1-8.
extern const int kDefaultPageSettings[GFILE_DATA::kPageSettingCount];

// The folder work files of this process go to: the per-process working
// folder, or the temporary folder when there is none. With a trailing
// backslash.
std::string WorkFolder();

// Creates a new work file "<dir><prefix>.<pid>.<random part>.<ext>" that
// did not exist before (qrx::NewWorkFile: exclusive create, never an
// existing file or link, listed). The handle, or -1 with FIO_CREATE_FAILED
// in FioError; errno says why.
int CreateUniqueFile(const std::string& dir, const char* prefix, const char* ext, std::string& name);

// Creates the file only when nothing of that name is there (no existing
// file or link is opened). The handle, or -1 with FIO_CREATE_FAILED.
int CreateNewFile(const std::string& path);

// Drive and folder of a path, with its trailing backslash ("" for none).
std::string FolderOf(const std::string& path);

// Replaces `target` by `work` in one step; `work` is gone afterwards when
// it worked. False when the rename failed (both files stay as they were).
bool ReplaceWith(const std::string& work, const std::string& target);

// Reads size bytes at offset of the handle into out. False (and
// FIO_SHORT_READ) when the file does not hold them.
bool ReadExact(int handle, int64_t offset, int64_t size, std::string& out);

// Reads the header and directory at the reader's position. base is the
// absolute position of the header, avail the bytes the document may take
// from there. False (with the reason in what/value) for no figure document.
struct DirectoryResult {
    bool ok = false;
    bool damaged = false;  // a figure document with a bad table (not merely another file)
    const char* what = "";
    long value = 0;
    int version = 0;
    std::vector<GPAGE_TBL> pages;
    // Entries whose page does not lie within the bytes: entered cut to what
    // is there, or empty when nothing is.
    std::vector<int> damagedPages;
};
// A page of exactly an empty one-list page's size is entered as never saved
// when emptyPagesUnread is set.
DirectoryResult ReadDirectory(RecordReader& in, int64_t base, int64_t avail, bool emptyPagesUnread);

}  // namespace gfile_detail
