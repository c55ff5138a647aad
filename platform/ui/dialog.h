#pragma once
// Dialogs built from templates. The template's rectangles are in dialog
// units of its font; the controls become child windows with their ids.
// A modal run disables the owner's top-level window for its length (on
// every path out), keeps the window system's close from the windows under
// it (see ModalRun) and answers the id given to EndDialog; a dialog without
// an owner opens over the program's active window; the keys of a
// dialog work as on the system: Enter presses the default button (or the
// focused push button), Escape sends IDCANCEL, Tab moves among the
// controls that take it; a control that asks for a key by its answer to
// WM_GETDLGCODE (DLGC_WANTTAB, DLGC_WANTALLKEYS; for Enter alone, the
// latter when asked about VK_RETURN) gets that key instead.
//
// Values move between the controls and the program through bindings
// (Transfer()), applied after SetupWindow and when OK closes the dialog,
// and through the virtual TransferData for anything else.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/controls.h"
#include "platform/ui/fonts.h"
#include "platform/ui/resources.h"
#include "platform/ui/window.h"

namespace qrx {

class Dialog;

enum class TransferDirection { SetData, GetData };

class DialogTransfer {
public:
    // Each binding names a control id and the program's variable.
    void Text(int id, std::string* value);  // edit, static, combo box edit part
    void Check(int id, int* state);         // BST_*
    void List(int id, ListBoxData* data);
    void Combo(int id, ComboBoxData* data);
    void ScrollPos(int id, int* pos);       // scroll bar or up-down position
    void Apply(Dialog& dialog, TransferDirection dir) const;
    bool Empty() const { return bindings_.empty(); }

private:
    struct Binding {
        int id;
        std::function<void(Dialog&, TransferDirection)> fn;
    };
    std::vector<Binding> bindings_;
};

class Dialog : public Window {
public:
    Dialog(Window* parent, const ResId& resourceId, std::string_view module);
    Dialog(Hwnd parent, const ResId& resourceId, std::string_view module);
    Dialog(Window* parent, std::shared_ptr<const DialogTemplate> tmpl);
    Dialog(Hwnd parent, std::shared_ptr<const DialogTemplate> tmpl);
    ~Dialog() override;

    // Modal run: answers the id given to EndDialog, -1 when the template is
    // missing or the window cannot be made.
    int Execute();
    // Modeless: makes the dialog (shown when its template says visible).
    bool Create();
    // Ends a modal run with the answer, or destroys a modeless dialog.
    void EndDialog(int result);
    bool IsModal() const { return modal_; }
    bool IsRunning() const { return running_; }

    const DialogTemplate* Template() const { return tmpl_.get(); }
    int TemplateId() const { return tmpl_ ? tmpl_->id : -1; }

    Hwnd ItemHandle(int id) const;
    Window* Item(int id) const;
    template <class T>
    T* ItemAs(int id) const {
        return dynamic_cast<T*>(Item(id));
    }
    std::string GetItemText(int id) const;
    void SetItemText(int id, std::string_view text);
    // Reads a whole number; ok (when given) tells whether the text was one.
    int GetItemInt(int id, bool* ok = nullptr) const;
    void SetItemInt(int id, int value);
    int IsButtonChecked(int id) const;
    void CheckButton(int id, int state);
    // Checks one button of the range first..last and clears the others.
    void CheckRadioButton(int first, int last, int id);
    LResult SendItemMessage(int id, unsigned msg, WParam w = 0, LParam l = 0);
    void SetCaption(std::string_view text) { SetText(text); }

    DialogBaseUnits BaseUnits() const { return units_; }
    Rect MapDialogRect(const Rect& dlu) const { return DialogUnitsToPixels(dlu, units_); }
    // The button Enter presses: the template's default push button, else IDOK.
    int DefaultButtonId() const;

    DialogTransfer& Transfer() { return transfer_; }

protected:
    void SetupWindow() override;
    LResult WindowProc(Msg& m) override;
    LResult DefWindowProc(Msg& m) override;
    bool PreProcessMsg(Msg& m) override;
    // OK: validators, then the values out, then EndDialog(IDOK).
    virtual void CmOk();
    virtual void CmCancel();
    // Closing by the title bar is Cancel: no validation.
    void OnClose() override { DefaultProcessing(); }
    // Every edit control's validator approves its text.
    bool CanClose() override;
    // Moves values between controls and the program; the default applies
    // the bindings.
    virtual void TransferData(TransferDirection dir);
    // Puts the made dialog where it is first shown (a window manager places
    // a window once, when it is mapped): the default sits it in the middle
    // of its owner (none: of the window it was opened from, else of the
    // screen), or where its template says, from the owner's client area;
    // either way kept on the owner's screen.
    virtual void PlaceForShow(Hwnd owner);

private:
    QWidget* MakeWidget(QWidget* parent) override;
    void MakeControls();
    void MoveFocus(bool forward);

    std::shared_ptr<const DialogTemplate> tmpl_;
    DialogBaseUnits units_;
    DialogTransfer transfer_;
    bool modal_ = false;
    bool running_ = false;
    bool ended_ = false;
    int result_ = -1;
    void* loop_ = nullptr;
};

// Where a window of `size` opens over its owner's rectangle: in its middle
// (what is left halved, rounded towards the owner's top-left), then moved
// back inside `screen` where it would leave it; a window larger than the
// screen keeps its top-left corner on it.
Point CentredOver(const Rect& owner, Size size, const Rect& screen);
// Moves a top-level window over its owner (the top-level window of `owner`;
// without one shown, the program's active window, else the screen), kept on
// the owner's screen. False for a window that is not top-level.
bool PlaceOverOwner(Hwnd window, Hwnd owner);

// Told of every dialog once it is made and shown (a modal one just before
// its loop runs); tests script dialogs through it.
using DialogObserver = std::function<void(Dialog& dialog)>;
void SetDialogObserver(DialogObserver observer);

}  // namespace qrx
