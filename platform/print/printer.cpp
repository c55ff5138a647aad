#include "platform/print/printer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <cmath>

#include "platform/gdi/painter_dc.h"
#include "platform/process.h"

namespace qrx {

namespace {

int& CompletedJobCount() {
    static int n = 0;
    return n;
}

int CodeOf(QPageSize::PageSizeId id) {
    switch (id) {
        case QPageSize::A3:
            return DMPAPER_A3;
        case QPageSize::A4:
            return DMPAPER_A4;
        case QPageSize::JisB4:
            return DMPAPER_B4;
        case QPageSize::JisB5:
            return DMPAPER_B5;
        default:
            return 0;
    }
}

QPageSize::PageSizeId IdOf(int code) {
    switch (code) {
        case DMPAPER_A3:
            return QPageSize::A3;
        case DMPAPER_A4:
            return QPageSize::A4;
        case DMPAPER_B4:
            return QPageSize::JisB4;
        case DMPAPER_B5:
            return QPageSize::JisB5;
        default:
            return QPageSize::Custom;
    }
}

int Tenths(qreal mm) { return int(std::lround(mm * 10.0)); }

QPageLayout LayoutOf(const PageSetup& page) {
    QPageSize size;
    QPageSize::PageSizeId id = IdOf(page.paper);
    if (id != QPageSize::Custom) {
        size = QPageSize(id);
    } else {
        // A page of its own size, or a paper the tables do not know: the
        // page's own size when it has one, else A4.
        int w = page.width, h = page.length;
        if (w <= 0 || h <= 0) {
            size = QPageSize(QPageSize::A4);
        } else {
            if (w > h) std::swap(w, h);
            size = QPageSize(QSizeF(w / 10.0, h / 10.0), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
        }
    }
    auto orient = page.orientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape : QPageLayout::Portrait;
    return QPageLayout(size, orient, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter, QMarginsF(0, 0, 0, 0));
}

// The printer's device context: its painter begins with the first page,
// once that page's paper is known.
class PrinterDc : public PainterDc {
public:
    explicit PrinterDc(QPrinter* printer) : printer_(printer) { Refresh(); }
    ~PrinterDc() override { End(); }

    bool BeginPainting() {
        Begin(printer_);
        Refresh();
        return Painter() != nullptr;
    }
    void EndPainting() { End(); }
    bool IsPrinter() const override { return true; }
    void Refresh() {
        DeviceInfo d;
        QRect r = printer_->pageLayout().fullRectPixels(printer_->resolution());
        d.width = std::max(1, r.width());
        d.height = std::max(1, r.height());
        d.dpiX = d.dpiY = std::max(1, printer_->resolution());
        SetDeviceInfo(d);
    }

private:
    QPrinter* printer_;
};

}  // namespace

std::vector<std::string> PrinterNames() {
    std::vector<std::string> out;
    for (const QString& n : QPrinterInfo::availablePrinterNames()) out.push_back(n.toStdString());
    return out;
}

std::string DefaultPrinterName() { return QPrinterInfo::defaultPrinterName().toStdString(); }

std::vector<PaperInfo> PrinterPapers(const std::string& printer) {
    std::vector<PaperInfo> out;
    QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(printer));
    if (info.isNull()) return out;
    for (const QPageSize& s : info.supportedPageSizes()) {
        QSizeF mm = s.size(QPageSize::Millimeter);
        PaperInfo p;
        p.code = CodeOf(s.id());
        p.name = s.name().toStdString();
        p.width = Tenths(std::min(mm.width(), mm.height()));
        p.length = Tenths(std::max(mm.width(), mm.height()));
        out.push_back(std::move(p));
    }
    return out;
}

bool PaperCodeSize(int code, int& width, int& length) {
    QPageSize::PageSizeId id = IdOf(code);
    if (id == QPageSize::Custom) return false;
    QSizeF mm = QPageSize(id).size(QPageSize::Millimeter);
    width = Tenths(mm.width());
    length = Tenths(mm.height());
    return true;
}

bool PrintFileOnPrinter(const std::string& linuxPath, const std::string& printer) {
    if (linuxPath.empty() || !QFileInfo::exists(QString::fromStdString(linuxPath))) return false;
    std::vector<std::string> args;
    if (!printer.empty()) args.insert(args.end(), {"-d", printer});
    args.insert(args.end(), {"--", linuxPath});
    return StartDetached("lp", args);
}

struct PrintJob::Impl {
    PrintTarget target;
    std::unique_ptr<QPrinter> printer;
    std::unique_ptr<PrinterDc> dc;
    int pages = 0;  // pages started
    bool docStarted = false;
    bool aborted = false;
};

PrintJob::PrintJob(std::unique_ptr<Impl> impl) : d_(std::move(impl)) {}

PrintJob::~PrintJob() {
    // A job not ended properly reaches no printer.
    if (d_->docStarted && !d_->aborted) Abort();
}

std::unique_ptr<PrintJob> PrintJob::Create(const PrintTarget& target, const PageSetup& first) {
    auto d = std::make_unique<Impl>();
    d->target = target;
    d->printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrinter& p = *d->printer;
    if (!target.outputFile.empty()) {
        QFileInfo fi(QString::fromStdString(target.outputFile));
        if (!fi.absoluteDir().exists()) return nullptr;
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(fi.absoluteFilePath());
        p.setResolution(600);
    } else {
        std::string name = target.printer.empty() ? DefaultPrinterName() : target.printer;
        if (name.empty() || QPrinterInfo::printerInfo(QString::fromStdString(name)).isNull()) return nullptr;
        p.setOutputFormat(QPrinter::NativeFormat);
        p.setPrinterName(QString::fromStdString(name));
        if (!p.isValid()) return nullptr;
    }
    p.setFullPage(true);
    p.setPageLayout(LayoutOf(first));
    p.setCopyCount(std::max(1, target.copies));
    p.setCollateCopies(target.collate);
    d->dc = std::make_unique<PrinterDc>(&p);
    return std::unique_ptr<PrintJob>(new PrintJob(std::move(d)));
}

int PrintJob::CopiesPerPass() const {
    const int copies = std::max(1, d_->target.copies);
    if (d_->target.collate || !d_->target.outputFile.empty()) return 1;
    return d_->printer->supportsMultipleCopies() ? copies : 1;
}

void PrintJob::ResetPage(const PageSetup& page) {
    d_->printer->setPageLayout(LayoutOf(page));
    static_cast<PrinterDc&>(*d_->dc).Refresh();
}

int PrintJob::StartDoc(const std::string& docName) {
    if (d_->docStarted) return SP_ERROR;
    d_->printer->setDocName(QString::fromStdString(docName));
    // Copies the device does not make are passes of the caller.
    if (CopiesPerPass() == 1) d_->printer->setCopyCount(1);
    d_->docStarted = true;
    return 1;
}

int PrintJob::StartPage() {
    if (!d_->docStarted || d_->aborted) return SP_ERROR;
    auto& dc = static_cast<PrinterDc&>(*d_->dc);
    if (d_->pages == 0) {
        if (!dc.BeginPainting()) return SP_ERROR;
    } else if (!d_->printer->newPage()) {
        return SP_ERROR;
    }
    dc.Refresh();
    ++d_->pages;
    return 1;
}

int PrintJob::EndPage() {
    if (d_->aborted) return SP_APPABORT;
    if (d_->printer->printerState() == QPrinter::Error) return SP_ERROR;
    return 1;
}

int PrintJob::EndDoc() {
    if (!d_->docStarted || d_->aborted) return SP_ERROR;
    auto& dc = static_cast<PrinterDc&>(*d_->dc);
    if (d_->pages == 0) {
        // A document without pages still makes its (empty) output.
        if (!dc.BeginPainting()) return SP_ERROR;
    }
    dc.EndPainting();
    d_->docStarted = false;
    if (d_->printer->printerState() == QPrinter::Error) return SP_ERROR;
    ++CompletedJobCount();
    return 1;
}

int CompletedPrintJobs() { return CompletedJobCount(); }

void PrintJob::Abort() {
    if (d_->aborted) return;
    d_->aborted = true;
    auto& dc = static_cast<PrinterDc&>(*d_->dc);
    if (d_->pages > 0) d_->printer->abort();
    dc.EndPainting();
    if (!d_->target.outputFile.empty()) QFile::remove(QString::fromStdString(d_->target.outputFile));
}

Dc& PrintJob::dc() { return *d_->dc; }

Size PrintJob::PhysicalPageSize() const { return Size{d_->dc->Device().width, d_->dc->Device().height}; }

std::string PrintJob::DeviceName() const {
    if (!d_->target.outputFile.empty()) return "PDF";
    return d_->printer->printerName().toStdString();
}

std::string PrintJob::OutputName() const {
    if (!d_->target.outputFile.empty()) return d_->target.outputFile;
    return d_->printer->printerName().toStdString();
}

}  // namespace qrx
