#pragma once
// The page view: the window of the engine frame that shows the pages of the
// shown document of the open set, takes mouse and keys, runs the button
// codes and prints. Its data members are used under these names by every
// facility of the viewer; each facility keeps its own member functions in
// its own section below and defines them in its own files.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/common/ui/window_x.h"
#include "engine/document/package/package.h"
#include "engine/viewer/engine/lock_block.h"
#include "engine/viewer/links/field_links.h"
#include "engine/viewer/view/figure_place.h"
#include "platform/ui/geometry.h"

class GFILE_DATA;
struct GViewSettings;
class GGG_DATA;
class TGWin;
class TCmbWin;
class TGScroller;
class TPrinterX;
class Tkdats;
class TSWin;

// Control id of the choice combo box.
inline constexpr int kChoiceComboId = 12;
// The one-shot timer of the switch to document 1, and its command.
inline constexpr unsigned kSwitchTimerId = 10;
inline constexpr unsigned kSwitchTimerMs = 300;
inline constexpr int CM_SWITCH_TO_DOC1 = 5555;
// The one-shot timer that shows the confirmation notice after a paint.
inline constexpr unsigned kConfirmationTimerId = 11;
// Attachment icon feedback (8090 does nothing).
inline constexpr int CM_ATTACHMENT_ICON_FEEDBACK = 8090;
inline constexpr int CM_OPEN_SHOWN_ATTACHMENT = 8091;
// Scroll line unit of the view, device pixels.
inline constexpr int kViewScrollLine = 20;

class TGWinMain : public TWindowX {
public:
    // Extra key-state bit of the page view.
    enum : unsigned { kAltHeld = 4, kAltZoomDrag = 8 };

    explicit TGWinMain(TGWin* frame);
    ~TGWinMain() override;

    // ---- data (declared order)
    int LayoutMode = 0;
    TGWin* Frame = nullptr;
    TCmbWin* ChoiceCombo = nullptr;  // a child window: the window layer deletes it
    int RulerStep = 0;
    int RulerDivisions = 0;
    int ZoomPercent = 0;  // 0: whole page
    int ViewportExtX = 0, ViewportExtY = 0;
    int ListPageCount = 0;
    int DocumentCount = 0;
    int CurrentDocument = 0;
    int ShownKind = -1;  // -1 nothing, 0 document page, 1 attachment icon, 2 tagged text document
    ::AttachmentIcon AttachmentIcon = 0;
    int ToolMode = 0;
    int AltSavedToolMode = -1;
    uint8_t ScrollInProgress = 0;
    uint8_t PrintSorted = 0;
    GGG_DATA* EditedFigure = nullptr;
    GFILE_DATA* FormDoc = nullptr;  // owned
    GFILE_DATA* DataDoc = nullptr;  // owned
    GFILE_DATA* ActiveDoc = nullptr;
    std::string Text1, Text2;
    CMD_LNK FieldLinks;
    uint8_t Printing = 0;
    TPrinterX* Printer = nullptr;
    qrx::Point DownPoint;
    int TrackFlags = 0;
    int TrackState = 0;
    qrx::Point TrackAnchor;
    qrx::Point TrackOrigin;
    qrx::Point TrackSize;
    int TrackEdges = -1;
    GGG_DATA* TrackFigure = nullptr;
    TGScroller* Scroller = nullptr;  // owned

    // ---- construction, opening and options
    // Frees the shown document's figure documents and links and forgets
    // them (pointers cleared), so nothing is freed twice.
    void ReleaseDocuments();
    void ApplyDocumentOptions(bool directPrint);
    int EditAttachmentList(qrx::Hwnd owner);
    void EvTimer(unsigned id);

    // ---- the item entry frame (engine/viewer/items/entry_frame_open.cpp)
    struct EntryTarget {
        std::string dataName;
        std::string elementName;  // empty for a plain item
        int row = 0;              // the link's row offset included
        bool elementGiven = false;
    };
    // The input item or picture frame being edited, else an empty target.
    EntryTarget EntryTargetOfSelection() const;
    // mode 0 entry, else database import. Answers 0.
    int OpenEntryFrame(const EntryTarget& target, int mode);
    void FocusEntryItem(TSWin& client, const EntryTarget& target);
    // Command 8110 of the closing frame.
    void EntryFrameClosed();

    // ---- field links
    void BuildFieldLinks(int page);
    // Clears the links and every figure's pointer to its link.
    void UnbindFieldLinks();

    // ---- document switching
    int ChangeDocument(int n);
    bool OpenAttachmentForEdit(int n);
    void LoadAttachmentIcon();
    void CmOpenShownAttachment();
    // The caption of the host's view window for the shown document.
    void SetCaptionOfHost();

    // ---- package operations for the host (engine/viewer/engine/package_ops.cpp)
    // mode 1: the whole document; any other mode: the upload form. 0 or -1.
    int MakeFile(const char* file, int mode);
    // The working-state image: its path into out (256 bytes). 0 or -1.
    int SaveToMemory(char* out);
    // The digest of the image SaveToMemory would write now, taken without
    // writing it: out 32 bytes. 0; -1 without a working state (as
    // SaveToMemory); -2 when the state could not be read whole.
    int DigestWorkingState(unsigned char* out);
    // Reads a working-state image back into the shown document. 0, -1, or
    // kQeltoLoadMemRefused when the document takes no edits (told).
    int LoadFromMemory(const char* file);
    int SaveToFile(const char* file);

    // Painting, zoom and scrolling
    // (engine/viewer/paint/; points in page units unless a name says device)
    void Paint(qrx::Dc& dc, bool erase, const qrx::Rect& rect);
    // The shown page into a foreign device context (QeltoDrawPage).
    void DrawPageTo(qrx::Dc& dc, int wx, int wy, int vx, int vy);
    void PrepareDC(qrx::Dc& dc);
    // zoom: below 0 relative (-125 in, -80 out), 0 whole page, else percent;
    // centre (-1, -1) stands for (0, 0), none for the middle of the window.
    void SetZoom(int zoom, const qrx::Point* centre = nullptr);
    void UpdateScrollBars(const qrx::Point* centre = nullptr);
    void EvSize(unsigned sizeType, qrx::Size size);
    void UpdateCursor();
    void SnapToGrid(qrx::Point& p);
    void DrawGrid(qrx::Dc& dc, const qrx::Rect& clip);
    // The grid as the user chose it for every page: from [WORK] of the
    // viewer settings when the view is made, then by codes 51 to 54. -1
    // where no choice was made, so the page's own setting stands.
    int GridShownChoice = -1;
    int GridSnapChoice = -1;
    // The active page's grid settings with the user's choice over them.
    void ShownGridSettings(GViewSettings& out) const;
    void DrawDottedRect(qrx::Dc& dc, qrx::Point origin, qrx::Point size);
    int CountListPages();
    void ResetZoom();
    // The page's size in device pixels on a prepared device context.
    qrx::Size PagePixels(qrx::Dc& dc) const;
    bool CanPrevPage() const;
    bool CanNextPage() const;
    void CmPrevPage();
    void CmNextPage();
    void CmActualSize();
    void CmWholePage();
    void CmZoomIn();
    void CmZoomOut();
    void CmEmphasizeFields();
    void CmAbout();
    void OnPaint(qrx::Dc& dc, bool erase, const qrx::Rect& rect) override;
    void OnSize(unsigned sizeType, qrx::Size size) override;

    // Button codes and states
    // Runs a host button code with the lock block raised: 0, or for code 39
    // the entry frame's answer.
    int RunButton(int code);
    // State bits of a code: 1 disabled, 2 checked, 4 unchecked.
    int GetButtonState(int code);
    // The text bar editor's cut, copy and paste (24322-24324) and the
    // setup commands of the pop-up menu (32796-32798); false for others.
    bool HandleEditCommand(int id);
    void OnCommandEnable(qrx::CommandEnabler& ce) override;
    void OnRButtonDown(unsigned keys, qrx::Point p) override;
    // Sealing mode's right click: deletes the topmost seal under the point
    // (page units) as the seal rules allow; false when none was deleted.
    bool DeleteSealAt(qrx::Point pagePoint);

    // Tool modes and figure editing (engine/viewer/tools/)
    void CmSelectMode();
    // Mode 0 again unless already there (Esc, the end of a drag).
    void EndToolMode();
    void CmZoomMode();
    void CmLineMode();
    void CmRectMode();
    void CmTextMode();
    void CmCircleMode();
    void CmToggleLayoutMode();
    void DeleteSelection();
    void CmCut();
    void CmCopy();
    void CmPaste();
    bool CanCut();
    bool CanCopy();
    bool CanPaste();
    void CmGroup();
    void CmRemoveGroup();
    void CmLineSetup();
    void CmFaceSetup();
    void CmTextSetup();
    void CmCmdSetup();
    void CmGCmdSetup();
    void CmPageMove();

    // Drop panel and dropped files (engine/viewer/drop/)
    // The panel of the file-transfer and remote display modes; the whole
    // client area is painted (rect is not a clip).
    void PaintDropPanel(qrx::Dc& dc, const qrx::Rect& rect);
    // Files dropped from the shell (CP932 Windows paths) at a point of the
    // client area.
    void EvDropFiles(const std::vector<std::string>& paths, qrx::Point clientPoint);
    void OnDropFiles(const qrx::DroppedFiles& files) override;
    // The click on the file-transfer panel: files chosen in a file dialog.
    void PanelClick();

    // Keyboard and mouse (engine/viewer/input/)
    // Shows the tool mode's cursor again once Alt is up and no drag runs.
    void RestoreToolCursor();
    // Takes the edited figure's value in, deselects it and forgets it.
    void EndFigureEdit();
    void EvMouseWheel(unsigned keys, int delta);
    // Non-client hit test of a client point: HTCLIENT, or the scroll-bar
    // areas right of and below the client rectangle.
    int NcHitTest(qrx::Point clientPoint) const;
    void EvChoiceComboChanged();
    // The lock raised by a left press, lowered by its release or the loss
    // of the capture, whichever comes first.
    LockHold PressLock;
    void OnLButtonDown(unsigned keys, qrx::Point p) override;
    void OnLButtonUp(unsigned keys, qrx::Point p) override;
    void OnMouseMove(unsigned keys, qrx::Point p) override;
    void OnLButtonDblClk(unsigned keys, qrx::Point p) override;
    void OnMouseWheel(unsigned keys, int delta, qrx::Point screen) override;
    void EvKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    void EvKeyUp(unsigned key, unsigned repeat, unsigned flags) override;
    void OnSysKeyDown(unsigned key, unsigned repeat, unsigned flags) override;
    void OnSysKeyUp(unsigned key, unsigned repeat, unsigned flags) override;
    void OnCaptureChanged(qrx::Hwnd gaining) override;
    // Line up at the top and line down at the bottom cross pages; false
    // for any other scroll.
    bool CrossPageScroll(unsigned code);
    // The parts of a release: a click, a click of the select tool, a drag's end.
    void ClickAt(qrx::Point p);
    void ClickInSelectMode(qrx::Point p);
    // Sealing mode with the electronic seal: the product's impression.
    void PlaceElectronicSeal();
    void EndDrag();
    // True while the release handler runs (its own capture release is no loss).
    bool ReleaseRunning = false;

    // Input item editing (engine/viewer/items/)
    void CommitEdit();
    // Before the shown page changes: the value being typed goes into its
    // item, and no figure pointer is kept into the page that goes.
    void LeaveShownPage();
    // Drops the edited and the tracked figure, before the pages that hold
    // them go.
    void ForgetPageFigures();
    void CommitTextBarEdit();
    void PropagateValue(CMD_OBJ& link);
    void StoreItemValue(const std::string& name, const std::string& element, int index, const std::string& value);
    void MoveToAdjacentItem(unsigned key);
    void CmEnterDate();
    int CanEnterDate();
    void EditLongText();
    void OpenCurrentFigure();
    void LongTextAccepted();
    void LongTextClosed();
    void ApplyChoiceAttribute(GGG_DATA* figure);
    bool PastePictureIntoFrame(GGG_DATA* frame, qrx::Point p);
    void ChooseItemValue();
    // True when an input item of that name was found on the page.
    bool SelectItemByName(const char* spec, int mode);
    void OpenTableForSelection();
    // Begins the text bar's edit on an input item or picture frame.
    void BeginItemEdit(GGG_DATA* figure);
    // The long-text editor's value while it is open: the module's, so that
    // it outlives a view that goes while the editor is still up.
    inline static std::string LongTextValue;
    bool LongTextOpen = false;
    qrx::Hwnd LongTextEditor = 0;  // the open long-text editor window
    LockHold LongTextLock;
    // The figure the long-text editor was opened for, by its place on the
    // shown page and what it is: the answer goes to it, whatever is current
    // by then, and only while it is still there.
    struct LongTextTarget {
        FigurePlace place;
        int document = 0, shownKind = -1, formPage = -1, dataPage = -1;
        int kind = 0;
        qrx::Point ref;             // page units
        std::string name, element;  // of an input item or picture frame
        int row = 0;                // the link's row offset included
        std::string title;
    };
    LongTextTarget LongTextFor;

    // Text bar (engine/viewer/textbar/)
    // The bar's page indicator from the shown pages: the data page (0
    // without data) of the list rows or of the form's pages.
    void UpdatePageIndicator();

    // ---- printing (engine/viewer/print/)
    // Button code 1 and command 11701: the dialog print of a shown page.
    void CmPrint();
    void Print();
    void PrintDirect(bool prompt, const char* printer, const char* driver, const char* port);
    // The page limit of PRINT_MAXPAGE (0 none); sets PrintSorted.
    int ReadPrintItems();
    bool GetPrintPageCount(std::string& title, int& count);
    // Shows the page printed at position k (from 0); false for a page the
    // print order names that the document does not have.
    bool PrintPageInfo(int k);
    void PrintPage(qrx::Dc& dc, const qrx::Rect& clip);
    // Button code 50: prints the files of the batch-print list.
    void BatchPrint();
    // ---- end of printing
    // Seals, confirmation and mail (engine/viewer/seal/)
    void CmStampMode();
    void CmDeleteStamps();
    void CmRegisterConfirmation();
    void CmSendMail();
    void CmStoreInBox();
    void CmStartTrayProgram();
    // The site's document library (engine/viewer/library/).
    void CmSaveToLibrary();
    void CmFillFromLibrary();
    // The document macros before an upload and before printing: true when
    // the upload or the print may go on.
    bool RunUpdateMacro();
    bool RunPrintMacro();
    // Whether the seals of the logged-in seal user may be taken back.
    bool MayDeleteSeals() const;
    // The view's own commands and enablers of these (ids 5090, 5091, 3140,
    // 13102, 13103): true when the id is one of them.
    bool SealCommand(int id);
    bool EnableSealCommand(qrx::CommandEnabler& ce) const;

protected:
    void SetupWindow() override;
    void CleanupWindow() override;
    void OnSetFocus(qrx::Hwnd lost) override;
    void OnTimer(unsigned id) override;
    // Document switching: the tagged text document's road, the shown
    // document put aside (kept when edited), a read document shown.
    int ChangeTaggedDocument();
    void ParkShownDocument();
    void ShowReadDocument(bool freshlyRead);
    void OnHScroll(unsigned code, int pos, qrx::Hwnd ctl) override;
    void OnVScroll(unsigned code, int pos, qrx::Hwnd ctl) override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
};

// ---- module values (process-wide; kept until the next open sets them)
extern int OpenDocCount;
extern int OpenDocKind;
extern uint8_t PrintForbidden;
extern int DropMode;  // 0 attach, 1 /F, 2 /FD, 3 transfer macro
extern std::string TransMacroText;
extern std::string ClipOptionText;
extern std::vector<uint8_t> DisplayPicture;  // metafile bits without the placeable header
extern int SealOptionX, SealOptionSR, SealOptionSB, SealOptionSD, SealOptionSZ;
extern int BatchPrintPending;
extern int SwitchCountdown;
extern uint8_t SwitchOnEdit;
extern uint8_t AddinHandedOff;

// Empty pages at the end of the entry document, for showing or printing a
// page it has none for yet. An empty page is no edit: the document's
// changed state stays as it was (an empty last page is never written).
void AppendEmptyViewPages(GFILE_DATA& doc, int count);

// The entry items of the shown document (null before the first open).
Tkdats* DocumentItems();

// Opens the file the host hands over: 0 opened, -1 not. The titles go into
// dbuf (dbufSize bytes, cut at a character boundary).
int OpenDocumentFile(ModuleInstance instance, const char* file, char* dbuf, size_t dbufSize);
// The name the user knows the next opened file by (the host opens a copy of
// it): the open's messages name it instead of the copy. Used by one open.
void SetShownNameOfNextOpen(const std::string& name);
// The name the user knows the open package by: the shown name it was opened
// with, else its path.
std::string OpenPackageShownName();
// Nothing of the opened set stays: the next engine window starts empty, as
// after the first start, rather than read a package that may be gone.
void ForgetOpenDocuments();
// The titles of the open documents, each NUL-terminated, one more NUL at the
// end; a title that does not fit whole is left out with all after it.
// Answers the bytes written.
size_t WriteDocList(char* buf, size_t bufSize);
// Locks the items (and table columns) marked "B" for the user type of the
// server information.
void LockItemsForUserType(Tkdats& items);
// A cursor of the engine's resources (851 zoom, 852-855 the drawing tools,
// 5092 and 5093 the seals), loaded once.
int EngineCursor(int id);
// Reads the display picture of the working folder.
void LoadDisplayPicture();
