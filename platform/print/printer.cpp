#include "platform/print/printer.h"

#include <QFileInfo>
#include <QPageSize>
#include <QSizeF>

#include "platform/facility.h"
#include "platform/print/paper_codes_p.h"
#include "platform/process.h"

// The printers and the jobs come from the print library, loaded at the
// first call that needs one: a program that prints nothing never maps the
// toolkit's print support and the print system's libraries. Without the
// library there is no printer (the person was told why).

namespace qrx {

namespace {

int& CompletedJobCount() {
    static int n = 0;
    return n;
}

}  // namespace

std::vector<std::string> PrinterNames() {
    const PrintFacility* print = PrintLibrary();
    return print ? print->printerNames() : std::vector<std::string>();
}

std::string DefaultPrinterName() {
    const PrintFacility* print = PrintLibrary();
    return print ? print->defaultPrinterName() : std::string();
}

std::vector<PaperInfo> PrinterPapers(const std::string& printer) {
    const PrintFacility* print = PrintLibrary();
    return print ? print->printerPapers(printer) : std::vector<PaperInfo>();
}

bool PaperCodeSize(int code, int& width, int& length) {
    QPageSize::PageSizeId id = PageSizeIdOf(code);
    if (id == QPageSize::Custom) return false;
    QSizeF mm = QPageSize(id).size(QPageSize::Millimeter);
    width = TenthsOfMm(mm.width());
    length = TenthsOfMm(mm.height());
    return true;
}

bool PrintFileOnPrinter(const std::string& linuxPath, const std::string& printer) {
    if (linuxPath.empty() || !QFileInfo::exists(QString::fromStdString(linuxPath))) return false;
    std::vector<std::string> args;
    if (!printer.empty()) args.insert(args.end(), {"-d", printer});
    args.insert(args.end(), {"--", linuxPath});
    return StartDetached("lp", args);
}

void NoteCompletedPrintJob() { ++CompletedJobCount(); }

int CompletedPrintJobs() { return CompletedJobCount(); }

struct PrintJob::Impl {
    std::unique_ptr<PrintDevice> device;
};

PrintJob::PrintJob(std::unique_ptr<Impl> impl) : d_(std::move(impl)) {}

PrintJob::~PrintJob() = default;

std::unique_ptr<PrintJob> PrintJob::Create(const PrintTarget& target, const PageSetup& first) {
    const PrintFacility* print = PrintLibrary();
    if (!print) return nullptr;
    auto d = std::make_unique<Impl>();
    d->device = print->createJob(target, first);
    if (!d->device) return nullptr;
    return std::unique_ptr<PrintJob>(new PrintJob(std::move(d)));
}

int PrintJob::CopiesPerPass() const { return d_->device->CopiesPerPass(); }
void PrintJob::ResetPage(const PageSetup& page) { d_->device->ResetPage(page); }
int PrintJob::StartDoc(const std::string& docName) { return d_->device->StartDoc(docName); }
int PrintJob::StartPage() { return d_->device->StartPage(); }
int PrintJob::EndPage() { return d_->device->EndPage(); }
int PrintJob::EndDoc() { return d_->device->EndDoc(); }
void PrintJob::Abort() { d_->device->Abort(); }
Dc& PrintJob::dc() { return d_->device->dc(); }
Size PrintJob::PhysicalPageSize() const { return d_->device->PhysicalPageSize(); }
std::string PrintJob::DeviceName() const { return d_->device->DeviceName(); }
std::string PrintJob::OutputName() const { return d_->device->OutputName(); }

}  // namespace qrx
