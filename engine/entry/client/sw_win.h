#pragma once
// The client of the item entry frame: owns the entry windows, shows one set
// of them by mode (0 item list, 1 table item, 2 element item) and holds the
// screen's state: the document's note and items, the edit permission and
// the hand-shakes with the windows that answer by command.
#include <string>

#include "engine/entry/rules/entry_rules.h"
#include "platform/ui/window.h"

class Tkdat;
class Tkdats;
class TZuFrame;
class TLWinStat;
class TSWinMain;
class TBWinMain;
class TAWinMain;
class TAWinHRuler;
class TAWinVRuler;
class TAWinDmy;

// The header over the item list and over the element editor.
class TSWinRuler : public qrx::Window {
public:
    // element: the element editor's header ("要素名"), else the item list's.
    TSWinRuler(qrx::Window* parent, bool element);
    void SetColumns(int nameCellWidth, int valueX) {
        nameCellWidth_ = nameCellWidth;
        valueX_ = valueX;
    }

protected:
    void OnPaint(qrx::Dc& dc, bool erase, const qrx::Rect& rect) override;

private:
    bool element_;
    int nameCellWidth_ = 0;
    int valueX_ = 0;
};

class TSWin : public qrx::Window {
public:
    TSWin(TZuFrame* frame, EntryNote* note, Tkdats* items, bool design);
    ~TSWin() override;

    // A write also needs the open document to take values.
    bool CanEdit(bool write) const;
    bool AllowClose(int);
    // An item of one row opens in the element editor (mode 2). The table
    // grid (mode 1) is not part of the screen yet: an item of more rows
    // leaves the list as it is.
    void OpenItemEditor(Tkdat& item);
    void ShowItemList();
    void ScrollActiveToCurrent();
    void CommitActiveEdit();
    void Relayout();
    void SetupFrameBars(int size);
    void PropagateLinkedItems(const std::string& sourceName, const std::string& sourceText,
                              const std::string& newValue);
    void CmDbImport();
    void CmClose();
    // Item contents from and to an outside CSV file.
    void CmCsvInput();
    void CmCsvOutput();
    // -1 (no question) while an editor is shown or no item is marked, else 0.
    int CsvScope() const;
    void TakeLongEditText();
    void LongEditClosed();
    void TakeDbResult();
    void DbWindowClosed();
    void SaveDescription() {}
    void DescriptionClosed() {}
    void EndDbImport();
    // Closes a database window still open and frees what it was handed.
    void ReleaseImport();
    void OnItemCurrent(const std::string&) {}
    // The document's photo list table filled anew from the photo driver;
    // 0, or -1 without a driver or a photo list table (nothing changes).
    int RefillPhotoList();
    void UpdateCaption();
    void UpdateStatusTexts();
    void SetForcedClose() { forcedClose_ = true; }

    int Mode() const { return mode_; }
    bool Design() const { return design_; }
    TZuFrame* Frame() const { return frame_; }
    EntryNote& Note() const { return *note_; }
    Tkdats& Items() const { return *items_; }
    TLWinStat* StatusPane() const { return status_; }
    TSWinMain* ItemList() const { return list_; }
    TBWinMain* ElementEditor() const { return element_; }
    TAWinMain* TableGrid() const { return grid_; }
    TSWinRuler* ListHeader() const { return listRuler_; }
    int LineHeight() const;

    bool closeAfterImport = false;
    bool dbImportBusy = false;
    bool sizing = false;
    int focusHold = 0;

protected:
    void SetupWindow() override;
    bool CanClose() override;
    void OnSize(unsigned sizeType, qrx::Size size) override;
    void OnSetFocus(qrx::Hwnd lost) override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void OnCommandEnable(qrx::CommandEnabler& ce) override;

private:
    void PrepareScreen();
    qrx::Window* ActiveWindow() const;

    TZuFrame* frame_;
    TLWinStat* status_ = nullptr;
    TSWinRuler* listRuler_ = nullptr;
    TSWinMain* list_ = nullptr;
    TSWinRuler* elementRuler_ = nullptr;
    TBWinMain* element_ = nullptr;
    TAWinMain* grid_ = nullptr;
    TAWinHRuler* gridHeader_ = nullptr;
    TAWinVRuler* gridStrip_ = nullptr;
    TAWinDmy* gridCorner_ = nullptr;
    int mode_ = 0;
    bool design_;
    bool forcedClose_ = false;
    EntryNote* note_;
    Tkdats* items_;
};
