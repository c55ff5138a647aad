#include "engine/viewer/print/printer_x.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "engine/viewer/engine/kept_texts.h"
#include "engine/viewer/print/printout.h"
#include "platform/app.h"
#include "platform/cp932.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/name_look.h"
#include "platform/print/printer.h"
#include "platform/ui/cursor.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/resources.h"
#include "platform/winpath.h"

uint8_t UserAbort = 0;

namespace {

bool EndsWithPdf(const std::string& s) {
    if (s.size() < 4) return false;
    std::string tail = s.substr(s.size() - 4);
    for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".pdf";
}

// The abort procedure: waiting messages are handled (the abort dialog's
// Cancel among them); false stops the job.
bool TPrinterXAbortProc(int code) {
    qrx::PumpMessages();
    // The program is to end without saving: the print goes with it.
    if (UserAbort || qrx::EndingSignal()) return false;
    return code == 0 || code == qrx::SP_OUTOFDISK;
}

// Everything a job changes on its way is given back on every way out. The
// job pumps messages under its progress dialog as a modal dialog's loop
// does, and holds the program's windows as one: a window taken away
// meanwhile (from outside, or by an ending signal) goes only once the job
// is over, having stopped it, never under the job that still draws for it.
class JobScope {
public:
    JobScope(qrx::Window* parent, std::unique_ptr<TPrinterXAbortDlg> abort)
        : parent_(parent ? parent->Handle() : 0),
          abort_(std::move(abort)),
          run_(abort_ ? abort_->Handle() : 0, [this] { StopAsWindowsGo(); }) {
        if (parent_) wasDisabled_ = qrx::EnableWindow(parent_, false);
    }
    ~JobScope() {
        if (parent_ && !wasDisabled_) qrx::EnableWindow(parent_, true);
        if (abort_) abort_->Destroy();
    }
    TPrinterXAbortDlg* Abort() { return abort_.get(); }
    // The job was stopped because its windows are going: nobody is left to
    // read an error box.
    bool EndedFromOutside() const { return endedFromOutside_; }

private:
    // The windows are taken away: the job stops as by its Cancel.
    void StopAsWindowsGo() {
        endedFromOutside_ = true;
        UserAbort = 1;
    }

    qrx::Hwnd parent_;
    std::unique_ptr<TPrinterXAbortDlg> abort_;
    bool endedFromOutside_ = false;
    qrx::ModalRun run_;
    bool wasDisabled_ = false;
};

}  // namespace

const qrx::PaperInfo* MatchUserPaper(const std::vector<qrx::PaperInfo>& papers, int width, int height) {
    int bestDx = 10, bestDy = 10;
    const qrx::PaperInfo* best = nullptr;
    for (const qrx::PaperInfo& p : papers) {
        const int dx = std::abs(p.width - width), dy = std::abs(p.length - height);
        if (dx > 5 || dy > 5) continue;
        if (dx < bestDx && dy < bestDy) {
            bestDx = dx;
            bestDy = dy;
            best = &p;
        }
    }
    return best;
}

int CopiesPerPass(int copies, bool collate, int deviceCopies) {
    if (collate) return 1;
    return std::clamp(deviceCopies, 1, std::max(1, copies));
}

int PrintErrorTextId(int error) {
    switch (error) {
        case qrx::SP_OUTOFMEMORY:
            return IDS_PRINT_OUTOFMEMORY;
        case qrx::SP_OUTOFDISK:
            return IDS_PRINT_OUTOFDISK;
        case qrx::SP_APPABORT:
            return IDS_PRINT_APPABORT;
        case qrx::SP_USERABORT:
            return IDS_PRINT_USERABORT;
        case qrx::SP_ERROR:
            return IDS_PRINT_ERROR;
        default:
            return 0;
    }
}

std::string FormatPrintError(const std::string& templ, const std::string& title, const std::string& text) {
    // The template holds two "%s": the title, then the error text.
    std::string out;
    int n = 0;
    for (size_t i = 0; i < templ.size(); ++i) {
        if (templ[i] == '%' && i + 1 < templ.size() && templ[i + 1] == 's') {
            out += n++ == 0 ? title : (n == 2 ? text : std::string());
            ++i;
        } else {
            out += templ[i];
        }
    }
    out.resize(qrx::SafeCutLength(out, 79));
    return out;
}

// ---- the print data

void TPrintDialogX::TData::SetDevNames(const std::string& driver, const std::string& device,
                                       const std::string& output) {
    Driver = driver;
    Device = device;
    Output = output;
    if (!devMode) devMode = std::make_unique<DevMode>();
}

void TPrintDialogX::TData::ClearDevice() {
    devMode.reset();
    Driver.clear();
    Device.clear();
    Output.clear();
}

std::vector<qrx::PaperInfo> TPrintDialogX::TData::DevicePapers() const {
    if (EndsWithPdf(Output)) {
        // A file takes any paper: the papers of the tables.
        std::vector<qrx::PaperInfo> out;
        for (int code : {8, 9, 12, 13}) {
            qrx::PaperInfo p;
            p.code = code;
            qrx::PaperCodeSize(code, p.width, p.length);
            out.push_back(p);
        }
        return out;
    }
    return qrx::PrinterPapers(Device);
}

void TPrintDialogX::TData::SetPageSetup(int paper, int orientation, int width, int height) {
    if (!devMode) devMode = std::make_unique<DevMode>();
    DevMode& dm = *devMode;
    dm.orientation = orientation;
    dm.paperSize = paper;
    if (paper != 256) return;
    if (orientation == 2) std::swap(width, height);
    dm.paperLength = height;
    dm.paperWidth = width;
    dm.fields |= 0x10203;
    const std::vector<qrx::PaperInfo> papers = DevicePapers();
    if (const qrx::PaperInfo* best = MatchUserPaper(papers, width, height)) {
        // A paper without a code of ours keeps the user size, now named.
        if (best->code != 0) dm.paperSize = best->code;
        dm.formName = best->name.substr(0, qrx::SafeCutLength(best->name, 31));
    }
}

// ---- the printer object

namespace {

// The printer error, and for a PDF file whose folder cannot be used,
// which folder that is (in its Linux form, as the user named it) and why:
// missing, another's link on the way, a link that leads nowhere; for
// anything else the job knew why, the printer or the file and its cause.
std::string JobFailureText(const std::string& output, const qrx::Failure& why) {
    std::string text = qrx::LoadResString(kEngineResModule, IDS_PRINTER_ERROR);
    const std::string known = why ? "\n" + qrx::FileWithCause(why) : std::string();
    if (!EndsWithPdf(output)) return text + known;
    const qrx::SplitPathResult parts = qrx::SplitPath(output);
    const std::string folder = parts.drive + parts.dir;
    if (folder.empty()) return text;
    std::string shown = qrx::ToLinuxPath(folder);
    while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
    const qrx::NameLook look = qrx::LookAtName(qrx::ToLinuxPath(output), qrx::LastLink::Keep);
    switch (look.kind) {
        case qrx::NameLook::MissingFolder:
            return text + "\n" + qrx::SJ("出力先のフォルダがありません: ") + qrx::Utf8ToCp932(shown);
        case qrx::NameLook::ForeignLink:
        case qrx::NameLook::DanglingLink:
        case qrx::NameLook::LinkLoop:
        case qrx::NameLook::FileOnWay:
            // The link is named, the folder's own name too: a link that
            // leads nowhere (or round) is no missing folder.
            if (look.atName) break;
            return text + "\n" + qrx::SJ("出力先のフォルダを使えません: ") + qrx::Utf8ToCp932(shown) +
                   qrx::NameLookCause(look);
        default:
            break;
    }
    return text + known;
}

}  // namespace

TPrinterX::TXPrinter::TXPrinter() : std::runtime_error(qrx::LoadResString(kEngineResModule, IDS_PRINTER_ERROR)) {}
TPrinterX::TXPrinter::TXPrinter(const std::string& text) : std::runtime_error(text) {}

TPrinterX::TPrinterX() : Data(std::make_unique<TPrintDialogX::TData>()) {
    Data->Flags = PD_COLLATE;
    Data->FromPage = Data->ToPage = -1;
    Data->MinPage = Data->MaxPage = 0;
    Data->Copies = 0;
    GetDefaultPrinter();
}

TPrinterX::~TPrinterX() = default;

void TPrinterX::ClearDevice() { Data->ClearDevice(); }

void TPrinterX::GetDefaultPrinter() {
    Data->Flags &= ~PD_RETURNDC;
    Data->ClearDevice();
    const std::string name = qrx::DefaultPrinterName();
    if (!name.empty()) Data->SetDevNames("", name, name);
}

void TPrinterX::SetPrinter(const char* driver, const char* device, const char* output) {
    Data->SetDevNames(driver ? driver : "", device ? device : "", output ? output : "");
}

bool TPrinterX::ExecPrintDialog(qrx::Window* parent) {
    TPrintDialogX dlg(parent, *Data);
    return dlg.DoExecute() == qrx::IDOK;
}

bool TPrinterX::SetupPageRange(qrx::Window* parent, TPrintoutX& printout, bool prompt) {
    int selFrom = 0, selTo = 0;
    printout.GetDialogInfo(Data->MinPage, Data->MaxPage, selFrom, selTo);
    Data->Flags |= PD_NOSELECTION;
    if (Data->MaxPage != 0) {
        Data->Flags &= ~PD_NOPAGENUMS;
        // A range an earlier dialog chose is kept, fitted to the new limits;
        // otherwise the printout's pages are offered.
        const bool kept = (Data->Flags & PD_PAGENUMS) != 0;
        Data->FromPage = std::clamp(kept ? Data->FromPage : selFrom, Data->MinPage, Data->MaxPage);
        Data->ToPage = std::clamp(kept ? Data->ToPage : selTo, Data->MinPage, Data->MaxPage);
    } else {
        Data->Flags |= PD_NOPAGENUMS;
    }
    if (printout.PresetPageNumbers()) Data->Flags |= PD_PAGENUMS;
    Data->Flags &= ~(PD_PRINTSETUP | PD_RETURNDEFAULT | PD_RETURNDC);
    if (prompt) {
        bool ok = ExecPrintDialog(parent);
        if (!ok && Data->Error == PDERR_DEFAULTDIFFERENT) {
            ClearDevice();
            ok = ExecPrintDialog(parent);
        }
        if (!ok) return false;
    } else {
        Data->Copies = 1;
    }
    if (Data->Flags & PD_PAGENUMS) {
        FromPage = Data->FromPage;
        ToPage = Data->ToPage;
    } else if (Data->MinPage != 0) {
        FromPage = Data->MinPage;
        ToPage = Data->MaxPage;
    } else {
        FromPage = 1;
        ToPage = INT_MAX;
    }
    return true;
}

std::unique_ptr<qrx::PrintJob> TPrinterX::MakeJob(int copies, bool collate, qrx::Failure* why) {
    qrx::PrintTarget target;
    if (EndsWithPdf(Data->Output))
        target.outputFile = qrx::ToLinuxPath(Data->Output);
    else
        target.printer = qrx::Cp932ToUtf8(Data->Device);
    target.copies = copies;
    target.collate = collate;
    qrx::PageSetup page;
    if (Data->devMode) {
        page.paper = Data->devMode->paperSize;
        page.orientation = Data->devMode->orientation;
        page.width = Data->devMode->paperWidth;
        page.length = Data->devMode->paperLength;
    }
    if (!Data->HasDevNames()) return nullptr;
    return qrx::PrintJob::Create(target, page, why);
}

namespace {

qrx::PageSetup PageOf(const TPrintDialogX::TData& data) {
    qrx::PageSetup page;
    if (data.devMode) {
        page.paper = data.devMode->paperSize;
        page.orientation = data.devMode->orientation;
        page.width = data.devMode->paperWidth;
        page.length = data.devMode->paperLength;
    }
    return page;
}

}  // namespace

bool TPrinterX::Print(qrx::Window* parent, TPrintoutX& printout) {
    Error = 1;
    UserAbort = 0;
    PassesRun = 0;
    std::unique_ptr<TPrinterXAbortDlg> abortDlg;
    {
        qrx::WaitCursor wait;
        abortDlg = CreateAbortWindow(parent, printout);
    }
    JobScope scope(parent, std::move(abortDlg));
    TPrinterXAbortDlg* abort = scope.Abort();

    const bool collate = (Data->Flags & PD_COLLATE) != 0;
    int copies = Data->Copies;
    // A file holds one copy.
    if (EndsWithPdf(Data->Output)) copies = std::min(copies, 1);
    while (copies > 0 && Error > 0) {
        int made = 1;
        for (int d = 0; d < printout.GetDocumentCount(); ++d) {
            printout.SelectDocument(d);
            if (!printout.GetDocumentInfo(ToPage)) break;
            int paper = 0, orientation = 0, width = 0, height = 0;
            // The first page the printout can set up opens the document.
            int first = FromPage;
            while (first <= ToPage && !printout.SetupPage(first, paper, orientation, width, height)) ++first;
            if (first > ToPage) continue;
            Data->SetPageSetup(paper, orientation, width, height);
            // Without any printer the plain printer error would not say why.
            if (!Data->HasDevNames())
                throw TXPrinter(
                    qrx::SJ("使用できるプリンタがありません。\n印刷ダイアログで「PDF ファイルに出力...」を選ぶと、PDF "
                            "ファイルに印刷できます。"));
            qrx::Failure why;
            std::unique_ptr<qrx::PrintJob> job = MakeJob(std::max(1, Data->Copies), collate, &why);
            if (!job) throw TXPrinter(JobFailureText(Data->Output, why));
            PageSize = job->PhysicalPageSize();
            made = collate ? 1 : CopiesPerPass(Data->Copies, collate, job->CopiesPerPass());
            Error = job->StartDoc(printout.DocTitle());
            if (abort) {
                abort->SetTitle(printout.DocTitle());
                if (Data->MaxPage > 1) abort->SetNumber(FromPage);
            }
            for (int p = first; Error >= 1 && p <= ToPage; ++p) {
                // A page the printout refuses is left out.
                if (!printout.SetupPage(p, paper, orientation, width, height)) continue;
                Data->SetPageSetup(paper, orientation, width, height);
                job->ResetPage(PageOf(*Data));
                PageSize = job->PhysicalPageSize();
                if (abort) abort->SetNumber(p);
                Error = job->StartPage();
                if (Error > 0) {
                    const qrx::Rect band{0, 0, PageSize.cx, PageSize.cy};
                    printout.PrintPage(job->dc(), job->PhysicalPageSize(), job->PrintingOffset(), band);
                    Error = TPrinterXAbortProc(0) ? job->EndPage() : qrx::SP_APPABORT;
                }
                if (Error == 0) Error = 1;
            }
            if (Error > 0) {
                Error = job->EndDoc();
            } else {
                job->Abort();
            }
        }
        ++PassesRun;
        copies -= made;
    }
    // Ending, nobody is there to answer a box.
    if (Error < 0 && !qrx::EndingSignal() && !scope.EndedFromOutside()) ReportError(parent, printout);
    return true;
}

void TPrinterX::ReportError(qrx::Window* parent, TPrintoutX& printout) {
    const int id = PrintErrorTextId(Error);
    if (id == 0) return;
    const std::string caption = qrx::LoadResString(kEngineResModule, IDS_PRINT_CAPTION);
    const std::string templ = qrx::LoadResString(kEngineResModule, IDS_PRINT_TEMPLATE);
    const std::string text = qrx::LoadResString(kEngineResModule, id);
    if (caption.empty() || templ.empty() || text.empty()) return;
    std::string msg = FormatPrintError(templ, printout.Title(), text.substr(0, qrx::SafeCutLength(text, 39)));
    // A job whose output could not be written whole: which file and why
    // (a full disk, a read-only file system), beneath the specified text.
    if (const qrx::Failure why = qrx::LastPrintFailure()) msg += "\n\n" + qrx::FileWithCause(why);
    qrx::ShowMessageBox(parent ? parent->Handle() : 0, msg, caption.substr(0, qrx::SafeCutLength(caption, 79)),
                        qrx::MB_OK | qrx::MB_ICONERROR);
}

std::unique_ptr<TPrinterXAbortDlg> TPrinterX::CreateAbortWindow(qrx::Window* parent, TPrintoutX& printout) {
    std::string line;
    for (int skip = 0; (skip = FindOptionLine('O', 'o', line, skip)) != 0;) {
        std::string upper = line;
        if (!upper.empty() && upper.back() == '\r') upper.pop_back();
        for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        if (upper == "OPCDD") return nullptr;
    }
    auto dlg = std::make_unique<TPrinterXAbortDlg>(parent, printout.Title(), Data->Device, Data->Output);
    dlg->Create();
    dlg->Show(qrx::SW_SHOW);
    return dlg;
}
