#pragma once
// A figure list: the figures of one layer of one page of a figure document,
// in drawing order (index 0 drawn first). It owns its figures, reads and
// writes them as one figure stream, creates, deletes and copies figures,
// draws them in two passes, finds data figures and numbers the command
// figures for entry.
//
// Figure stream (little-endian):
//   i16 count n; then per figure an i16 kind code and the figure's record
//   (figure.h and the kinds' headers). A figure of a kind outside the table
//   is written as the code 0xFFFF alone and counted in n.
// The stream carries no version; records are read under FigureStreamVersion.
//
// Pasted pictures (4099) and picture frames (6403) are made by their own
// kinds (fig_picture.h, fig_picframe.h) with the list's document as owner.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/document/figures/figure.h"

class RecordReader;
class RecordWriter;
class GCMD_ROOT;
class GOLE_DATA;
struct GCMD_NAME_ATR;
namespace qrx {
class Dc;
}

// What a list needs of the figure document it belongs to.
class FigureListDocument {
public:
    virtual ~FigureListDocument() = default;
    virtual void SetChanged(bool changed) = 0;
};

// Answers of the stream readers.
enum : int {
    FIGLIST_OK = 0,
    FIGLIST_UNKNOWN_KIND = 1,  // ended at a kind code outside the table, just behind it
    FIGLIST_DAMAGED = -1,      // a count or record the stream cannot hold; the reader has failed
};

class GGG_LIST {
public:
    // An empty list of the document (none is allowed: nothing is marked).
    explicit GGG_LIST(FigureListDocument* document);
    // Destroys every figure: no log line, the document not marked changed.
    ~GGG_LIST();
    GGG_LIST(const GGG_LIST&) = delete;
    GGG_LIST& operator=(const GGG_LIST&) = delete;

    // A list built from the stream at the reader's position. A count of 0 or
    // less gives an empty list. A kind code outside the table ends the list
    // (FIGLIST_UNKNOWN_KIND); a count larger than the rest of the stream can
    // hold, or a short or damaged record, ends it with FIGLIST_DAMAGED and
    // keeps the figures read whole before it. *result (when given) says which.
    static std::unique_ptr<GGG_LIST> Read(FigureListDocument* document, RecordReader& in, int* result = nullptr);
    // The same at an engine file handle (fio.h), which is left just behind
    // what was read; short reads also go to FioError.
    static std::unique_ptr<GGG_LIST> Read(FigureListDocument* document, int handle, int* result = nullptr);

    // Bytes the stream of the whole list takes (equal to what Write writes).
    size_t GetStoredSize() const;
    // Writes the stream of every figure, or only of the selected ones.
    // 0; -1 when the writer refused (more figures than a count holds, or a
    // write error).
    int Write(RecordWriter& out, bool selectedOnly) const;
    // The same at an engine file handle; write errors also go to FioError.
    int Write(int handle, bool selectedOnly) const;
    // Pastes a stream: marks the document changed, unselects every figure,
    // appends the stream's figures selected. Answers as Read.
    int AppendFromStream(RecordReader& in);

    // Marks the document changed; makes a figure of the kind for the
    // creation tool at the point (on top of the list), with its log line.
    // None for the pasted picture and kinds outside the table.
    GGG_DATA* CreateFigure(int kind, qrx::Point p);
    // Destroys the figure and takes it out of the list (the figures behind
    // it move up); logs its deletion while deletion logging is on.
    void DeleteFigure(GGG_DATA* figure, bool markChanged);
    // Marks the document changed; appends a copy of the figure. A command
    // figure with a parameter gets number + 1 with renumber, a picture frame
    // with a parameter always. None for a kind outside the table.
    GGG_DATA* AddCopy(const GGG_DATA* figure, bool renumber);
    // Duplicates the selection: each selected figure (of those present at
    // the start, in order) is copied to the top and unselected; the copies
    // stay selected.
    void CopySelectedTo(bool renumber);

    // Draws the unselected figures, then the selected ones with the
    // selection pass flag; hidden figures never, group markers only when
    // selected. Figures whose bounds (in device pixels, 5 larger on every
    // side) miss the paint rectangle (device units) are skipped. The pen and
    // brush of the device context are the caller's again afterwards.
    void Draw(qrx::Dc& dc, const qrx::Rect& paint, int flags);

    // ---- pictures (pictures/fig_list_pictures.cpp). Each but the
    // background marks the document changed first; a picture that cannot
    // be made is destroyed again and none is answered.
    // A picture pasted from the clipboard at the point (paste kind: the
    // picture type asked for).
    GGG_DATA* PasteOleFromClipboard(qrx::Point p, int pasteKind);
    // A dropped picture file (JPEG or enhanced metafile) at the point.
    GGG_DATA* PasteJPEG(qrx::Point p, const char* path);
    // A picture of length bytes at an engine file handle (kind as
    // GOLE_DATA::FromBytes takes it).
    GGG_DATA* AddPictureBytes(int pictureType, int handle, std::uint32_t length);
    // "SAMPLE.JPG" of the program folder under every figure, as large as the
    // current page; nothing when it cannot be made.
    void AddBackgroundPicture();

    // The n-th picture frame (from 0) in list order, or none.
    GGG_DATA* NthPictureFrame(int n) const;
    // The first data figure whose name, parameter and number equal the key's.
    GCMD_ROOT* FindDataFigure(const GCMD_NAME_ATR& key) const;
    // Numbers the command figures in entry order (along rows of touching
    // figures, rows from the top) and in column order.
    void OrderCommandFigures();

    int Count() const { return int(figures_.size()); }
    GGG_DATA* At(int i) const { return figures_[size_t(i)].get(); }
    // -1 when the figure is not in the list.
    int IndexOf(const GGG_DATA* figure) const;
    // Takes a figure made elsewhere onto the top of the list.
    GGG_DATA* Append(std::unique_ptr<GGG_DATA> figure);
    FigureListDocument* Document() const { return document_; }
    // Whether the figures may change now: a layer of the open document that
    // takes no edits refuses every change, whatever asks for it.
    bool TakesEdits() const;

    // ---- selection, tracking and editing (fig_select.h; defined in
    // fig_select.cpp, fig_track.cpp, fig_edit.cpp and fig_attr_ops.cpp).
    // Window: the view to invalidate (0: none); points in page units.
    bool HasSelection() const;
    bool HasEditable() const;
    bool HasFixed() const;
    bool HasDataSelection() const;
    bool AllSelectedBound() const;
    GGG_DATA* GetSinglePicture() const;
    bool GetSingleKindName(std::string& name) const;
    void SetAllSelected(qrx::Hwnd window, const qrx::Dc& dc, bool on);
    void SelectDataFigures(qrx::Hwnd window, const qrx::Dc& dc, GGG_DATA* figure);
    void SelectInRect(qrx::Hwnd window, const qrx::Dc& dc, qrx::Point corner, qrx::Size extent, bool touch);
    void SelectWithGroup(qrx::Hwnd window, const qrx::Dc& dc, GGG_DATA* figure, bool on);
    GGG_DATA* HandleAtPoint(const qrx::Dc& dc, qrx::Point p, bool dataOnly) const;
    GGG_DATA* FigureAtPoint(const qrx::Dc& dc, qrx::Point p, int* part) const;
    int TrackHitTest(const qrx::Dc& dc, qrx::Point p, qrx::Point* anchor);
    void DrawTracking(qrx::Dc& dc, qrx::Point offset, int kind, bool shift);
    void ApplyTracking(qrx::Hwnd window, const qrx::Dc& dc, qrx::Point offset, int kind, bool shift);
    void MoveSelected(qrx::Point offset);
    qrx::Rect GetSelectionBounds() const;
    void DeleteSelected(qrx::Hwnd window, const qrx::Dc& dc);
    void GroupSelected(qrx::Hwnd window, const qrx::Dc& dc);
    void UngroupSelected(qrx::Hwnd window, const qrx::Dc& dc);
    void FixSelected(qrx::Hwnd window, const qrx::Dc& dc);
    void UnfixAll(qrx::Hwnd window, const qrx::Dc& dc);
    void BringSelectedToFront(qrx::Hwnd window, const qrx::Dc& dc);
    void SendSelectedToBack(qrx::Hwnd window, const qrx::Dc& dc);
    void RectanglesToLines();
    void MergeLines();
    bool DeleteBoundPictures();
    int GatherLineAttr(GLIN_ATR& out, int* mask) const;
    int GatherFillAttr(GFAS_ATR& fill, int* fillMask, GLIN_ATR& line, int* lineMask) const;
    int GatherTextAttr(GTXT_ATR& out, int* mask) const;
    int GatherCommandAttr(GCMD_ATR& out, int* mask) const;
    int GatherPictureFrameAttr(GGCMD_ATR& out, int* mask) const;
    int GatherCommandName(GCMD_NAME_ATR& out, int* mask) const;
    int GatherMacroTexts(std::string& caption, std::string& macro, int* mask) const;
    void SetLineAttr(int count, const GLIN_ATR& rec, int mask, qrx::Hwnd window, const qrx::Dc& dc, bool noMark);
    void SetFillAttr(int count, const GFAS_ATR& rec, int mask, qrx::Hwnd window, const qrx::Dc& dc, bool noMark);
    void SetTextAttr(int count, const GTXT_ATR& rec, int mask, qrx::Hwnd window, const qrx::Dc& dc, bool noMark);
    void SetCommandAttr(int count, const GCMD_ATR& rec, int mask, qrx::Hwnd window, const qrx::Dc& dc, bool noMark);
    void SetPictureFrameAttr(int count, const GGCMD_ATR& rec, int mask, qrx::Hwnd window, const qrx::Dc& dc,
                             bool noMark);
    void SetCommandName(int count, const GCMD_NAME_ATR& rec, int mask, qrx::Hwnd window, const qrx::Dc& dc);
    void SetMacroTexts(int count, const std::string& caption, const std::string& macro, int mask, qrx::Hwnd window,
                       const qrx::Dc& dc);

    // The group being scaled while tracking: indexes, -1 when none.
    int trackedGroupStart = -1;
    int trackedGroupEnd = -1;

    // Process-wide switch, off at start: deletions write their log line
    // only while it is on (the user's deletions of the selection).
    static void SetDeleteLogging(bool on);
    static bool DeleteLogging();

private:
    void MarkChanged();
    GGG_DATA* TakePicture(std::unique_ptr<GOLE_DATA> picture);
    int ReadFigures(RecordReader& in, bool selected);

    std::vector<std::unique_ptr<GGG_DATA>> figures_;
    FigureListDocument* document_;
};

// Whether the figure stream knows the kind code.
bool IsStreamKind(int kind);
