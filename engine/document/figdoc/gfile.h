#pragma once
// A figure document: a drawing of one or more pages, of which only the
// current page is held in memory. Every other page stays where it was read
// from (its own file, a library archive member, or a container file it is
// embedded in) or, once changed and left, in a page file of its own in the
// working folder; the page table records where each page lies.
//
// The figure document file (extension "KFM"), all integers little-endian,
// offsets counted from the first byte of the header so the same bytes can
// stand anywhere inside a package or an archive:
//   i16 magic 2925, i16 version (3 written; at most 3 accepted), i16 0,
//   i16 page count N, N x {u32 offset, u32 size}, the page records.
// Page record, version 3: i16 year, u8 day, u8 month, i16 title length
// counting its NUL, the title, 8 x i16 page settings, figure list 1 and, in
// the two-list modes, figure list 2. Versions 0-2 have no date and title. A
// version-3 record whose first word is no year (bit 15 set, below 1900 or
// above 2200) holds the lists alone.
//
// Every length and count read from a file is checked against the layout and
// the bytes that remain; a bad one fails the read with FIO_SHORT_READ.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/document/figures/fig_list.h"
#include "platform/types.h"

class RecordReader;
class RecordWriter;
namespace qrx {
class Dc;
}

inline constexpr int16_t kFigureFileMagic = 2925;
inline constexpr int16_t kFigureFileVersion = 3;
// Size of the header before the directory.
inline constexpr int kFigureFileHeaderSize = 8;
// Recorded sizes up to this are empty pages (an empty two-list page).
inline constexpr int kEmptyPageSizeMax = 27;
// An empty one-list page with an empty title.
inline constexpr int kEmptyOneListPageSize = 25;

// One page-table entry. offset != 0: the page lies in the source at that
// absolute position; offset 0 and size != 0: in its page file tempName;
// offset 0 and size 0: never saved, an empty page.
struct GPAGE_TBL {
    std::string tempName;
    int64_t offset = 0;
    int size = 0;
    // The directory put the page (partly) outside the file: it is never
    // read, and a save copies the bytes of it that are there.
    bool damaged = false;
    bool InSource() const { return offset != 0; }
    bool InTempFile() const { return offset == 0 && size != 0; }
};

// Page settings 1-4.
struct GPageSize {
    int paper = 9;  // Windows paper-size code; 256: the page's own width and height
    int orientation = 1;
    int width = 11906;  // twips
    int height = 16838;
};
// Page settings 8, 6, 7, 5 in that order.
struct GViewSettings {
    int gridPitch = -10;  // negative: tenths of a millimetre, positive: twips
    int gridOriginX = 0;
    int gridOriginY = 0;
    int displayFlags = 0x212;  // bit 0 show the grid, bit 1 snap to it
};

class GFILE_DATA : public FigureListDocument {
public:
    // How the document was opened.
    enum Mode : int {
        MODE_OWN_FILE = 0,        // a file of its own, one list
        MODE_ARCHIVE_ENTRY = 1,   // KFX archive member, two lists
        MODE_EMBEDDED_FORM = 2,   // embedded in a container, one list
        MODE_EMBEDDED_ENTRY = 3,  // embedded in a container, two lists
        MODE_ARCHIVE_FORM = 4,    // KFY archive member, one list
    };
    // State flags.
    enum : unsigned {
        STATE_OWN_FILE = 1,      // opened from a file of its own
        STATE_PAGE_CHANGED = 2,  // the current page changed since it was loaded
        STATE_DOC_CHANGED = 4,   // the document changed since it was opened or saved
    };
    enum : int { kPageSettingCount = 8 };

    // Opens a file (no archive) or an archive member (archive given, even
    // empty) at a page; a negative page index, or a failed open, makes a
    // new document. "KFX.WRK" names a work file in the working folder.
    GFILE_DATA(qrx::Hwnd owner, const char* name, int pageIndex, const char* archive, const char* member, bool kfy);
    // Opens a document embedded in an open file at the handle's position
    // (mode below 1 becomes 2); an empty container name or a failed open
    // makes a new document. No page is current until GotoPage.
    GFILE_DATA(qrx::Hwnd owner, const char* name, const char* container, int handle, int mode);
    ~GFILE_DATA() override;
    GFILE_DATA(const GFILE_DATA&) = delete;
    GFILE_DATA& operator=(const GFILE_DATA&) = delete;

    // ---- opening
    int Open(const char* name, int pageIndex, const char* archive, const char* member, bool kfy);
    int OpenEmbedded(const char* name, const char* container, int handle, int mode);
    // An empty document of extraPages + 1 pages, the last one current.
    int NewDocument(const char* name, int extraPages);

    // ---- the current page
    void ResetPage();
    // Reads a page record at the handle (up to the end of the file) into
    // the current page, or with append adds its list 1 to the current list 1
    // (selected). 0, or -1 for a damaged record (nothing changes then).
    int ReadPage(int handle, bool append);
    // Writes the current page as a version-3 record (dated today).
    int WritePage(int handle, bool selectedOnly);
    int GetStoredSize() const;
    int LoadCurrentPage();
    int SaveCurrentPage(bool force);

    // ---- pages
    int GotoPage(int index);
    int AppendPages(int count);
    int InsertPage();
    int DeletePage();
    void TruncatePages(int first);
    void DeleteTempPages();
    int GetPageCount() const { return int(pages_.size()); }
    int GetUsedPageCount() const;
    int GetCurrentPage() const { return current_; }
    const std::vector<GPAGE_TBL>& PageTable() const { return pages_; }

    // ---- the file
    // Writes the figure document file at the handle's position. 0, or -1
    // when FioError is set at the end. The changed bits stay.
    int Save(int handle, bool conversionHook);
    // Positions the handle behind the last page record.
    int SeekPastPages(int handle) const;
    // A page file: one version-3 page record. Reading appends its figures,
    // selected (paste); writing holds the selected figures (copy).
    int ReadPageFile(const char* path);
    int WritePageFile(const char* path);

    // ---- changed state and settings
    // True sets both changed bits, false clears both.
    void SetChanged(bool changed) override;
    bool IsChanged() const { return (state_ & STATE_DOC_CHANGED) != 0; }
    void GetPageSize(GPageSize& out) const;
    void SetPageSize(const GPageSize& in);
    void GetViewSettings(GViewSettings& out) const;
    // The grid: a view setting, which marks the page changed, not the document.
    void SetViewSettings(const GViewSettings& in);
    // Setting n (1..8) of the current page.
    int PageSetting(int n) const { return settings_[n - 1]; }
    void DrawWatermark(qrx::Dc& dc) const;

    // ---- the two layers
    GGG_LIST* List1();
    // The settings layer; none in the one-list modes.
    GGG_LIST* List2();
    bool HasTwoLists() const { return mode_ == MODE_ARCHIVE_ENTRY || mode_ == MODE_EMBEDDED_ENTRY; }
    void LoadDataFigureSettings(GGG_LIST& formList);
    void StoreDataFigureSettings(GGG_LIST& formList);

    // ---- names
    // "ObjE<n>" in mode 1, "ObjB<n>" otherwise; counts up.
    std::string NextObjectName();
    std::string GetClientDocName() const;

    // ---- copies and exports
    int SavePageRange(int handle, int first, int last);
    int ReadPageFrom(int index, const char* archive, const char* member);
    int DetachPagesFromSource();
    int WriteAppendedFiles(int handle);
    void OnPageSaved(int /*page*/) {}
    std::vector<std::string>& AppendedFileNames() { return appendedNames_; }

    // ---- fields
    int Mode() const { return mode_; }
    qrx::Hwnd Owner() const { return owner_; }
    int Version() const { return version_; }
    const std::string& DocumentName() const { return docName_; }
    const std::string& ContainerName() const { return container_; }
    unsigned StateFlags() const { return state_; }
    bool SplitFlag() const { return split_; }
    int FileHandle() const { return fileHandle_; }
    long OleClientDoc() const { return oleDoc_; }
    int PageYear() const { return year_; }
    int PageMonth() const { return month_; }
    int PageDay() const { return day_; }
    const std::string& PageTitle() const { return title_; }
    void SetPageTitle(const std::string& title) { title_ = title; }

    friend int CopyFigureFile(GFILE_DATA* doc, const char* path, const char* member, int handle, bool containerSource);

    // The figure lists of a page (gfile_p.h).
    struct PageLists;

private:
    struct PageContent;

    void Init(qrx::Hwnd owner);
    bool ParsePage(std::string_view record, bool append, PageContent& page, uint64_t* rest);
    void TakePage(PageContent& page);
    int ReadPageBytes(int handle, int64_t offset, int64_t size, bool append);
    void AppendEmptyEntries(int count);
    void MakeEmptyDocumentInPlace();
    void RegisterClientDoc(const char* className, const std::string& docName);
    int OpenSource();
    void CloseSource(int handle);
    int ConvertSourcePages(int count, bool conversionHook);
    int StoredSizeOfEntry(const GPAGE_TBL& e) const;
    void WritePages(int out, int source, int first, int count);
    void ReloadPage(int index);
    int CreatePageFile(const char* prefix, std::string& name);
    int FailRead(const char* what, long value);
    void LogRead(const char* what, long value) const;

    int mode_ = MODE_OWN_FILE;
    qrx::Hwnd owner_ = 0;
    int version_ = kFigureFileVersion;
    std::string docName_;
    unsigned state_ = 0;
    bool split_ = false;
    std::string splitPath_;  // the split member file found at opening
    int fileHandle_ = -1;
    long oleDoc_ = 0;
    int current_ = -1;
    std::vector<GPAGE_TBL> pages_;
    std::unique_ptr<PageLists> lists_;
    std::vector<std::string> appendedNames_;
    std::string container_;
    int year_ = 0;
    int day_ = 0;
    int month_ = 0;
    std::string title_;
    int objectCounter_ = 0;
    int settings_[kPageSettingCount] = {};
};

// Writes a figure document as a file of its own, over its own file, into a
// handle or as an archive member (see gfile_copy.cpp). 0, or -1 after the
// error was reported. Pages still in the source are always read from the
// document's own source, so the container-source flag changes nothing.
int CopyFigureFile(GFILE_DATA* doc, const char* path, const char* member, int handle, bool containerSource);
