#pragma once
// Controls: edit, static, buttons (push, check with two or three states,
// radio, group box), list box, combo box, scroll bar and up-down. A
// control is made either in code (with a rectangle in pixels) or from the
// dialog template by its id: a control object built with the id alone
// takes over the template's control of that id when the dialog is made.
//
// Controls tell their parent of changes with WM_COMMAND (id, notification
// code, control handle) or WM_HSCROLL / WM_VSCROLL, as the system's
// controls do; changes made by the program through these calls notify
// only where the system's controls do (an edit's text).
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/resources.h"
#include "platform/ui/window.h"

namespace qrx {

class Validator;

class Control : public Window {
public:
    // A control made in code.
    Control(Window* parent, int id, std::string_view text, int x, int y, int w, int h);
    // The control of a dialog template with this id.
    Control(Window* parent, int resourceId);
    bool FromResource() const { return fromResource_; }

protected:
    // WM_COMMAND to the parent with this control's id and a code.
    void NotifyParent(unsigned code);
    // Messages of the system's controls that every control answers.
    LResult DefWindowProc(Msg& m) override;

private:
    bool fromResource_ = false;
};

class StaticControl : public Control {
public:
    StaticControl(Window* parent, int id, std::string_view text, int x, int y, int w, int h);
    StaticControl(Window* parent, int resourceId);

    // An icon static (SS_ICON) shows a picture instead of its text; it
    // takes the picture's size. A template's icon static gets the icon its
    // text names from the dialog's module. False when there is no picture.
    bool SetIcon(std::string_view module, const ResId& icon);
    bool SetIconFile(const std::string& linuxPath);
    Size IconSize() const;  // empty when no icon is shown

protected:
    LResult DefWindowProc(Msg& m) override;

private:
    QWidget* MakeWidget(QWidget* parent) override;
};

class ButtonControl : public Control {
public:
    // type: BS_PUSHBUTTON, BS_DEFPUSHBUTTON, BS_CHECKBOX, BS_AUTOCHECKBOX,
    // BS_3STATE, BS_AUTO3STATE, BS_RADIOBUTTON, BS_AUTORADIOBUTTON,
    // BS_GROUPBOX or BS_OWNERDRAW.
    ButtonControl(Window* parent, int id, std::string_view text, int x, int y, int w, int h,
                  std::uint32_t type = BS_PUSHBUTTON);
    ButtonControl(Window* parent, int resourceId);

    int GetCheck() const;      // BST_*
    void SetCheck(int state);  // no notification
    void Click();              // as a person's click, with its notification
    // Switches between button types of one kind, for example between a
    // two-state and a three-state check box; a three-state box that leaves
    // three-state mode while indeterminate becomes unchecked.
    void SetButtonType(std::uint32_t type);
    std::uint32_t ButtonType() const;
    bool IsDefault() const;

protected:
    LResult DefWindowProc(Msg& m) override;

private:
    QWidget* MakeWidget(QWidget* parent) override;
};

class EditControl : public Control {
public:
    // byteLimit: the most bytes (CP932) a person can enter; 0 lifts it.
    EditControl(Window* parent, int id, std::string_view text, int x, int y, int w, int h, int byteLimit = 0,
                bool multiLine = false);
    EditControl(Window* parent, int resourceId, int byteLimit = 0);
    ~EditControl() override;

    void SetLimit(int bytes);
    int Limit() const;
    // Selection in byte offsets of the text (a line break counts two bytes).
    void GetSelection(int& start, int& end) const;
    // end -1: to the end of the text; start -1: no selection.
    void SetSelection(int start, int end);
    void ReplaceSelection(std::string_view text);
    bool IsModified() const;
    void SetModified(bool modified);
    void SetReadOnly(bool readOnly);
    bool IsReadOnly() const;
    bool IsMultiLine() const;
    bool CanUndo() const;
    void Undo();
    void Cut();
    void Copy();
    void Paste();
    void Clear();  // deletes the selection
    int GetLineCount() const;
    void ScrollCaret();
    void SetCaretVisible(bool visible);
    // Soft line breaks read as CR CR LF in the text of a wrapped multi-line edit.
    void SetFormatLines(bool on);

    void SetValidator(std::unique_ptr<Validator> v);
    Validator* GetValidator() const;
    // The validator's judgement of the whole text; on a fault, when asked
    // to, its message and the focus back here.
    bool IsValid(bool reportError);

protected:
    LResult DefWindowProc(Msg& m) override;

private:
    QWidget* MakeWidget(QWidget* parent) override;

public:
    struct State;  // inside the layer

private:
    std::shared_ptr<State> s_;  // shared with the widget, which may outlive this
};

// Items of a list box or combo box as a dialog transfers them.
struct ListBoxData {
    std::vector<std::string> strings;    // CP932
    std::vector<std::intptr_t> itemData;  // parallel to strings (may be shorter)
    std::vector<int> selected;            // selected indexes (one for a single-selection box)
};

struct ComboBoxData {
    std::vector<std::string> strings;
    std::vector<std::intptr_t> itemData;
    int selIndex = -1;
    std::string selection;  // text of the edit part (or of the selected item)
};

// Items of list boxes and combo boxes, kept as CP932 bytes beside the
// shown text, so texts come back byte for byte.
class ListControlBase : public Control {
public:
    using Control::Control;
    int AddString(std::string_view text);  // sorted boxes insert in order; answers the index
    int InsertString(std::string_view text, int index);  // -1 appends
    int DeleteString(int index);  // answers the count left, or -1
    void ClearList();
    int GetCount() const;
    std::string GetString(int index) const;  // empty for a bad index
    // Copies the item's text into a buffer of size bytes (always ended,
    // never cutting a double-byte character); answers the bytes copied or -1.
    int GetString(int index, char* buf, int size) const;
    int GetStringLen(int index) const;  // -1 for a bad index
    bool SetItemData(int index, std::intptr_t data);
    std::intptr_t GetItemData(int index) const;  // -1 for a bad index
    // Case-insensitive search after the index (-1: from the top), wrapping.
    int FindString(std::string_view prefix, int after = -1) const;
    int FindStringExact(std::string_view text, int after = -1) const;
    int GetSelIndex() const;
    int SetSelIndex(int index);  // -1 clears; answers the index or -1
    int SelectString(std::string_view prefix, int after = -1);  // answers the index or -1
    void SetItemHeight(int pixels);
    // Shows an item in the font a face name (CP932) maps to, at the list's
    // own size; false for a bad index.
    bool SetItemFace(int index, std::string_view faceCp932);
    // The installed family (UTF-8) an item is shown in; empty when it shows
    // in the list's own font.
    std::string ItemFontFamily(int index) const;

protected:
    LResult DefWindowProc(Msg& m) override;
    bool Sorted() const;
};

class ListBoxControl : public ListControlBase {
public:
    ListBoxControl(Window* parent, int id, int x, int y, int w, int h, std::uint32_t lbStyle = LBS_NOTIFY);
    ListBoxControl(Window* parent, int resourceId);

    // Rows whose text holds tabs show their parts as columns: part n + 1
    // from stops[n], in pixels from the box's left edge (its window
    // rectangle's), each part cut to the room before the next. Empty: the
    // text as it stands.
    void SetTabStops(std::vector<int> stops);
    // Rows too wide for the box go on over further lines, broken where the
    // text's language lets a line break (a run with no such point, between
    // characters), instead of being cut: each row shows its whole text.
    void WrapRows();
    // The stop, counted as SetTabStops counts, from which a last column
    // holding `widest` (CP932) shows whole before the rows' right edge,
    // room kept for a vertical scroll bar.
    int LastColumnStop(std::string_view widest) const;

    bool IsMultiSelect() const;
    int GetSelCount() const;
    std::vector<int> GetSelIndexes() const;
    // index -1: every item.
    bool SetSel(int index, bool select);
    bool GetSel(int index) const;
    int GetTopIndex() const;
    void SetTopIndex(int index);

    void GetData(ListBoxData& d) const;
    void SetData(const ListBoxData& d);

protected:
    LResult DefWindowProc(Msg& m) override;

private:
    QWidget* MakeWidget(QWidget* parent) override;
};

class ComboBoxControl : public ListControlBase {
public:
    // cbStyle: CBS_SIMPLE, CBS_DROPDOWN or CBS_DROPDOWNLIST, with CBS_SORT
    // or CBS_OWNERDRAWFIXED.
    ComboBoxControl(Window* parent, int id, int x, int y, int w, int h, std::uint32_t cbStyle = CBS_DROPDOWNLIST,
                    int textLimit = 0);
    ComboBoxControl(Window* parent, int resourceId, int textLimit = 0);

    void SetTextLimit(int bytes);  // of the edit part; 0 lifts it
    void ShowList(bool show);
    bool IsListShown() const;

    void GetData(ComboBoxData& d) const;
    void SetData(const ComboBoxData& d);

protected:
    LResult DefWindowProc(Msg& m) override;

private:
    QWidget* MakeWidget(QWidget* parent) override;
    int textLimit_ = 0;
};

class ScrollBarControl : public Control {
public:
    ScrollBarControl(Window* parent, int id, int x, int y, int w, int h, bool vertical);
    ScrollBarControl(Window* parent, int resourceId);

    void SetRange(int min, int max);
    void GetRange(int& min, int& max) const;
    int GetPosition() const;
    void SetPosition(int pos);  // no notification
    // Steps of the arrows and of a click beside the thumb (1 and 10).
    void SetLineMagnitude(int n);
    void SetPageMagnitude(int n);

protected:
    LResult DefWindowProc(Msg& m) override;

private:
    QWidget* MakeWidget(QWidget* parent) override;
    int line_ = 1, page_ = 10;
};

class UpDownControl : public Control {
public:
    UpDownControl(Window* parent, int id, int x, int y, int w, int h, std::uint32_t udStyle = UDS_SETBUDDYINT);
    UpDownControl(Window* parent, int resourceId);

    void SetRange(int min, int max);  // min above max makes the up arrow lower the value
    void GetRange(int& min, int& max) const;
    int GetPosition() const;
    void SetPosition(int pos);
    void SetBuddy(Hwnd buddy);
    Hwnd GetBuddy() const;
    // An arrow pressed: the position moves one step and the parent hears
    // of it (tests and keyboard handling use it too).
    void Step(int direction);

protected:
    void SetupWindow() override;

private:
    QWidget* MakeWidget(QWidget* parent) override;
    void UpdateBuddy();
    int min_ = 0, max_ = 100, pos_ = 0;
    Hwnd buddy_ = 0;
};

// Makes the control object for a template line of a dialog (owned by the
// parent as a child object).
Control* MakeControlForTemplate(Window* parent, const std::string& cls, int id);

// Reports a list or combo box's owner-drawn item size.
int DefaultItemHeight(Hwnd control);

// The control after (forward) or before self among the controls of its
// group (from the one with WS_GROUP up to the next one with it) that are
// visible and enabled, going round; self when there is no other.
Hwnd NextGroupItem(Hwnd self, bool forward);

// Text colour of a control (what a parent's control-colour handling sets
// on the system's controls). CLR_INVALID goes back to the usual colour.
bool SetControlTextColor(Hwnd h, ColorRef color);
// CLR_INVALID while the control has the usual colour.
ColorRef GetControlTextColor(Hwnd h);

}  // namespace qrx
