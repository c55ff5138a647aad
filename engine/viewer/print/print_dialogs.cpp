// The print dialog with its options button, the print options dialog and
// the progress dialog of a running job.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "engine/common/env/applog.h"
#include "engine/viewer/print/printer_x.h"
#include "platform/cp932.h"
#include "platform/print/printer.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/controls.h"
#include "platform/ui/messages.h"

namespace {

// ID_ALL, ID_SELECTION and ID_PAGES have to stay consecutive: CheckRadioButton is given the first
// and the last and clears the buttons between them.
enum : int {
    ID_PRINTER = 1139,
    ID_ALL = 1056,
    ID_SELECTION = 1057,
    ID_PAGES = 1058,
    ID_FROM = 1152,
    ID_TO = 1153,
    ID_COPIES = 1154,
    ID_COLLATE = 1041,
    ID_OPTIONS = 201,
    ID_HELP = 1038,

    ID_A3 = 701,
    ID_B4 = 702,
    ID_A4 = 703,
    ID_B5 = 704,
    ID_MAGNIFICATION = 301,
    ID_NO_BACKGROUND = 801,
    ID_OPTIONS_HELP = 9,

    ID_ABORT_TITLE = 101,
    ID_ABORT_DEVICE = 102,
    ID_ABORT_PAGE = 104,
};
// Carries a page number in wParam to the progress dialog, whose WindowProc passes it to SetNumber.
constexpr unsigned WM_SET_NUMBER = qrx::WM_USER + 100;

// The device name of a job written into a PDF file.
constexpr const char* kPdfDevice = "PDF";

bool IsPdfFile(const std::string& s) {
    if (s.size() < 4) return false;
    // The last four characters are compared in lower case, so "A.PDF" counts as a file and a
    // printer named "PDF" does not.
    std::string tail = s.substr(s.size() - 4);
    for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".pdf";
}

// A whole decimal number of the text, or false.
bool ParseNumber(const std::string& text, int& out) {
    // Ten characters hold the largest int, 2147483647. The whole text must be used up: strtol
    // skips blanks in front, so " 5" passes, while "5 " and "5a" are refused. On failure the
    // output keeps its old value.
    if (text.empty() || text.size() > 10) return false;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
    out = int(v);
    return true;
}

// "%s" or "%d" pieces of a resource text filled in turn, cut to 79 bytes.
std::string FillFormat(const std::string& format, const std::vector<std::string>& values) {
    // Both placeholders take the next value as text, so numbers must come in already converted. A
    // placeholder without a value disappears, spare values are ignored, and a "%" before any other
    // character is copied as it stands.
    std::string out;
    size_t n = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 's' || format[i + 1] == 'd')) {
            if (n < values.size()) out += values[n];
            ++n;
            ++i;
        } else {
            out += format[i];
        }
    }
    out.resize(qrx::SafeCutLength(out, 79));
    return out;
}

}  // namespace

// ---- the print dialog

TPrintDialogX::TPrintDialogX(qrx::Window* parent, TData& data) : T3DDialog(parent, IDD_PRINT), data_(data) {
    // The control object is tied to the dialog and the id here, so that SetupWindow and CmOk can
    // fetch it with ItemAs.
    new qrx::ComboBoxControl(this, ID_PRINTER);
}

TPrintDialogX::~TPrintDialogX() = default;

void TPrintDialogX::SetupWindow() {
    T3DDialog::SetupWindow();
    CenterDialog(Handle());
    SetText(std::string(GetAppName()) + qrx::SJ(" : 印刷"));
    auto* printers = ItemAs<qrx::ComboBoxControl>(ID_PRINTER);
    // The names are converted to CP932, the encoding of the dialog texts, before they are compared
    // with the stored device name.
    for (const std::string& n : qrx::PrinterNames()) printers_.push_back(qrx::Utf8ToCp932(n));
    const bool keptPdf = IsPdfFile(data_.Output);
    // A stored printer that the system does not list now is put first, so the loop below finds and
    // selects it instead of silently changing to another one. A stored PDF file is not a printer
    // and gets its own entry further down.
    if (!keptPdf && !data_.Device.empty() &&
        std::find(printers_.begin(), printers_.end(), data_.Device) == printers_.end())
        printers_.insert(printers_.begin(), data_.Device);
    int chosen = printers_.empty() ? -1 : 0;
    for (size_t i = 0; i < printers_.size(); ++i) {
        printers->AddString(printers_[i]);
        if (!keptPdf && printers_[i] == data_.Device) chosen = int(i);
    }
    // Beside the printers, a PDF file: a machine without a printer still prints.
    pdfKeptIndex_ = pdfAskIndex_ = -1;
    if (keptPdf) {
        pdfKeptIndex_ = int(printers_.size());
        printers->AddString(qrx::SJ("PDF ファイル: ") + data_.Output);
        chosen = pdfKeptIndex_;
    }
    // Both PDF entries follow the printers, so their indexes come from the number of printers.
    // With two printers and a kept file, the kept file is 2 and the asking entry 3; without a kept
    // file the asking entry is 2. This holds as long as the list keeps the order of adding.
    pdfAskIndex_ = int(printers_.size()) + (keptPdf ? 1 : 0);
    printers->AddString(qrx::SJ("PDF ファイルに出力..."));
    // Without a printer or a kept file the asking entry is chosen, so the list does not open with
    // nothing selected.
    if (chosen < 0) chosen = pdfAskIndex_;
    printers->SetSelIndex(chosen);

    const bool pageNums = (data_.Flags & PD_NOPAGENUMS) == 0;
    // Printing a selection is not offered, and CmOk clears PD_SELECTION to match. The page range
    // depends on PD_NOPAGENUMS.
    qrx::EnableWindow(ItemHandle(ID_SELECTION), false);
    qrx::EnableWindow(ItemHandle(ID_PAGES), pageNums);
    qrx::EnableWindow(ItemHandle(ID_FROM), pageNums);
    qrx::EnableWindow(ItemHandle(ID_TO), pageNums);
    CheckRadioButton(ID_ALL, ID_PAGES, (data_.Flags & PD_PAGENUMS) && pageNums ? ID_PAGES : ID_ALL);
    if (pageNums) {
        // The current page is offered in the range fields.
        if (data_.FromPage > 0) SetItemInt(ID_FROM, data_.FromPage);
        if (data_.ToPage > 0) SetItemInt(ID_TO, data_.ToPage);
    }
    SetItemInt(ID_COPIES, std::clamp(data_.Copies, 1, 0xFFFF));
    CheckButton(ID_COLLATE, (data_.Flags & PD_COLLATE) ? qrx::BST_CHECKED : qrx::BST_UNCHECKED);
}

bool TPrintDialogX::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) {
    switch (id) {
        case ID_OPTIONS:
            if (notify == qrx::BN_CLICKED) CmOptions();
            return true;
        case ID_HELP:
            if (notify == qrx::BN_CLICKED) CmHelp();
            return true;
        // SetupWindow fills these fields too, which can raise the same notification. The focus
        // test keeps that from switching the choice from all pages to a range.
        case ID_FROM:
        case ID_TO:
            // Typing a page chooses the page range.
            if (notify == qrx::EN_CHANGE && qrx::GetFocus() == ItemHandle(id))
                CheckRadioButton(ID_ALL, ID_PAGES, ID_PAGES);
            return T3DDialog::OnCommand(id, notify, ctl);
        default:
            return T3DDialog::OnCommand(id, notify, ctl);
    }
}

// The dialog works on a local copy, which is written back to the stored settings on OK; cancelling
// drops it.
void TPrintDialogX::CmOptions() {
    PrintOptions o;
    ReadPrintOptions(o);
    TPrintOptionDialog dlg(this, o);
    if (dlg.Execute() == qrx::IDOK) WritePrintOptions(o);
}

void TPrintDialogX::CmHelp() { ShowHelpContext(Handle(), 200); }

// The fields are checked into local variables first, and data_ is changed after the last point at
// which the dialog can stay open. A refused entry or a cancelled file question therefore leaves
// the caller's data as it was.
void TPrintDialogX::CmOk() {
    int copies = 0;
    if (!ParseNumber(GetItemText(ID_COPIES), copies) || copies < 1 || copies > 9999) {
        MessageBox(qrx::SJ("部数は 1 から 9999 の間で指定してください。").c_str(), nullptr,
                   qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
        return;
    }
    uint32_t flags = data_.Flags & ~(PD_PAGENUMS | PD_SELECTION | PD_COLLATE);
    // When all pages are chosen, the earlier range stays in the data and PD_PAGENUMS remains
    // cleared, so the numbers are kept without being marked as a choice.
    int from = data_.FromPage, to = data_.ToPage;
    if (IsButtonChecked(ID_PAGES) == qrx::BST_CHECKED) {
        // Testing from against the minimum, to against the maximum and their order bounds both
        // numbers. With pages 1 to 5, the range 2 to 4 passes, while 0 to 3, 2 to 6 and 4 to 3 are
        // refused.
        if (!ParseNumber(GetItemText(ID_FROM), from) || !ParseNumber(GetItemText(ID_TO), to) || from < data_.MinPage ||
            to > data_.MaxPage || from > to) {
            char text[128];
            std::snprintf(text, sizeof text, qrx::SJ("ページは %d から %d の間で指定してください。").c_str(),
                          data_.MinPage, data_.MaxPage);
            MessageBox(text, nullptr, qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
            return;
        }
        flags |= PD_PAGENUMS;
    }
    if (IsButtonChecked(ID_COLLATE) == qrx::BST_CHECKED) flags |= PD_COLLATE;
    auto* printers = ItemAs<qrx::ComboBoxControl>(ID_PRINTER);
    const int sel = printers->GetSelIndex();
    if (sel < 0) {
        MessageBox(qrx::SJ("印刷先のプリンタを選んでください。").c_str(), nullptr, qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
        return;
    }
    if (sel == pdfAskIndex_) {
        // As desktop programs do: the file's name is asked at once; a
        // cancelled question leaves the print dialog open.
        std::string file;
        if (!AskPdfFile(file)) return;
        // The file goes in as the output. Its ".pdf" ending is how IsPdfFile recognises it when
        // the dialog is opened again.
        data_.SetDevNames("", kPdfDevice, file);
    } else if (sel != pdfKeptIndex_ && size_t(sel) < printers_.size() &&
               (printers_[sel] != data_.Device || IsPdfFile(data_.Output))) {
        // The data is left alone when the same printer is chosen again, or when the kept PDF entry
        // is. A printer of the same name is still set if the output was a PDF file, since the
        // output would otherwise go on naming that file.
        data_.SetDevNames("", printers_[sel], printers_[sel]);
    }
    data_.Flags = flags;
    data_.FromPage = from;
    data_.ToPage = to;
    data_.Copies = copies;
    data_.Error = 0;
    T3DDialog::CmOk();
}

bool TPrintDialogX::AskPdfFile(std::string& file) {
    qrx::FileDialogRequest req;
    req.owner = Handle();
    req.title = qrx::SJ("PDF ファイルに出力");
    req.filter = qrx::SJ("PDF ﾌｧｲﾙ (*.pdf)|*.pdf|すべてのﾌｧｲﾙ (*.*)|*.*||");
    req.defExt = "pdf";
    // The earlier PDF file is offered as the name. A printer name in Output fails the test and
    // does not appear in the file dialog.
    if (IsPdfFile(data_.Output)) req.fileName = data_.Output;
    req.flags = qrx::OFN_OVERWRITEPROMPT | qrx::OFN_HIDEREADONLY | qrx::OFN_PATHMUSTEXIST;
    if (!qrx::RunSaveFileDialog(req) || req.fileName.empty()) return false;
    file = req.fileName;
    // Only a name ending in ".pdf" is taken for a file rather than a printer.
    if (!IsPdfFile(file)) file += ".pdf";
    return true;
}

int TPrintDialogX::DoExecute() {
    data_.Error = 0;
    const int r = Execute();
    // Every result other than OK is turned into cancel, so callers have two cases to deal with.
    return r == qrx::IDOK ? qrx::IDOK : qrx::IDCANCEL;
}

// ---- the print options dialog

TPrintOptionDialog::TPrintOptionDialog(qrx::Window* parent, PrintOptions& options)
    : T3DDialog(parent, IDD_PRINT_OPTIONS), options_(options) {
    for (int id : {ID_A3, ID_B4, ID_A4, ID_B5}) new qrx::ComboBoxControl(this, id);
}

TPrintOptionDialog::~TPrintOptionDialog() = default;

void TPrintOptionDialog::SetupWindow() {
    T3DDialog::SetupWindow();
    CenterDialog(Handle());
    const struct {
        const char* text;
        int code;
    } papers[] = {{"Ａ３", 8}, {"Ｂ４", 12}, {"Ａ４", 9}, {"Ｂ５", 13}};
    // The order of the ids must match that of the values here and of the fields in CmOk, because
    // all of them are walked with the same index.
    const int ids[] = {ID_A3, ID_B4, ID_A4, ID_B5};
    const int values[] = {options_.paperForA3, options_.paperForB4, options_.paperForA4, options_.paperForB5};
    for (int k = 0; k < 4; ++k) {
        auto* list = ItemAs<qrx::ComboBoxControl>(ids[k]);
        int chosen = -1;
        for (const auto& p : papers) {
            const int i = list->AddString(qrx::SJ(p.text));
            // The paper code travels with the list entry, so CmOk reads it back without relying on
            // the entry's position. The codes 8, 12, 9 and 13 are the Windows paper numbers of the
            // four sizes.
            list->SetItemData(i, p.code);
            if (p.code == values[k]) chosen = i;
        }
        // A stored code that matches none of the four papers leaves the list without a selection,
        // and CmOk turns that into -1.
        list->SetSelIndex(chosen);
    }
    // Ticked stands for printBackground being on, whatever the id's name suggests; CmOk reads it
    // the same way.
    CheckButton(ID_NO_BACKGROUND, options_.printBackground ? qrx::BST_CHECKED : qrx::BST_UNCHECKED);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", options_.magnification);
    SetItemText(ID_MAGNIFICATION, buf);
}

bool TPrintOptionDialog::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) {
    if (id == ID_OPTIONS_HELP) {
        if (notify == qrx::BN_CLICKED) ShowHelpContext(Handle(), 134);
        return true;
    }
    return T3DDialog::OnCommand(id, notify, ctl);
}

void TPrintOptionDialog::CmOk() {
    std::string text = GetItemText(ID_MAGNIFICATION);
    if (text.size() > 10) text.resize(10);
    int magnification = 0;
    // Out of range or not a number: the dialog stays, without a word.
    if (!ParseNumber(text, magnification) || magnification < 50 || magnification > 150) return;
    const int ids[] = {ID_A3, ID_B4, ID_A4, ID_B5};
    int* fields[] = {&options_.paperForA3, &options_.paperForB4, &options_.paperForA4, &options_.paperForB5};
    for (int k = 0; k < 4; ++k) {
        auto* list = ItemAs<qrx::ComboBoxControl>(ids[k]);
        const int sel = list->GetSelIndex();
        *fields[k] = sel < 0 ? -1 : int(list->GetItemData(sel));
    }
    options_.magnification = magnification;
    // The options are written after the magnification has passed its test, so a dialog that stays
    // open has not changed them halfway.
    options_.printBackground = IsButtonChecked(ID_NO_BACKGROUND) == qrx::BST_CHECKED ? 1 : 0;
    T3DDialog::CmOk();
}

// ---- the progress dialog

TPrinterXAbortDlg::TPrinterXAbortDlg(qrx::Window* parent, const std::string& title, const std::string& device,
                                     const std::string& port)
    : T3DDialog(parent, IDD_PRINT_ABORT), title_(title), device_(device), port_(port) {}

TPrinterXAbortDlg::~TPrinterXAbortDlg() = default;

void TPrinterXAbortDlg::SetupWindow() {
    T3DDialog::SetupWindow();
    CenterDialog(Handle());
    // The controls' own texts are the formats.
    titleFormat_ = GetItemText(ID_ABORT_TITLE);
    // The formats must be read before the texts are replaced below, as they exist nowhere else.
    // The page format is needed again at each later SetNumber.
    deviceFormat_ = GetItemText(ID_ABORT_DEVICE);
    numberFormat_ = GetItemText(ID_ABORT_PAGE);
    SetItemText(ID_ABORT_TITLE, FillFormat(titleFormat_, {title_}));
    SetItemText(ID_ABORT_DEVICE, FillFormat(deviceFormat_, {device_, port_}));
    // Page 0 hides the page line until the first real number arrives.
    SetNumber(0);
}

void TPrinterXAbortDlg::SetTitle(const std::string& title) {
    // Before the window exists the title is just stored, and SetupWindow puts it into the format.
    // Afterwards the text given here replaces the whole line.
    title_ = title;
    if (IsCreated()) SetItemText(ID_ABORT_TITLE, title);
}

void TPrinterXAbortDlg::SetNumber(int n) {
    if (!IsCreated()) return;
    if (n > 0) {
        // The text is built from the stored format each time, because the control now holds the
        // previous number and no placeholder. The line is filled before it is shown, so an old
        // number does not appear.
        SetItemText(ID_ABORT_PAGE, FillFormat(numberFormat_, {std::to_string(n)}));
        qrx::ShowWindow(ItemHandle(ID_ABORT_PAGE), qrx::SW_SHOW);
    } else {
        qrx::ShowWindow(ItemHandle(ID_ABORT_PAGE), qrx::SW_HIDE);
    }
}

qrx::LResult TPrinterXAbortDlg::WindowProc(qrx::Msg& m) {
    // The message is answered here and does not reach the base class; everything else does.
    if (m.message == WM_SET_NUMBER) {
        SetNumber(int(m.wParam));
        return 0;
    }
    return T3DDialog::WindowProc(m);
}

void TPrinterXAbortDlg::CmCancel() {
    // The press is recorded in the flag, and the dialog stays open because the base class's cancel
    // is not called. Disabling the button shows that the press was taken and prevents a second
    // one.
    UserAbort = 1;
    qrx::EnableWindow(ItemHandle(qrx::IDCANCEL), false);
}
