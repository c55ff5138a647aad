// The print library: printers, papers and jobs through the toolkit's print
// support (CUPS printers) and its PDF writer.
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>

#include "platform/facility.h"
#include "platform/gdi/file_output.h"
#include "platform/gdi/painter_dc.h"
#include "platform/print/paper_codes_p.h"
#include "platform/print/printer.h"

namespace qrx {

namespace {

QPageLayout LayoutOf(const PageSetup& page) {
    auto orient = page.orientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape : QPageLayout::Portrait;
    return QPageLayout(PageSizeOf(page), orient, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter, QMarginsF(0, 0, 0, 0));
}

// The printer's device context: its painter begins with the first page,
// once that page's paper is known.
class PrinterDc : public PainterDc {
public:
    explicit PrinterDc(QPdfWriter* printer) : printer_(printer) { Refresh(); }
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
    QPdfWriter* printer_;
};

std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (const QString& n : QPrinterInfo::availablePrinterNames()) out.push_back(n.toStdString());
    return out;
}

std::string DefaultName() { return QPrinterInfo::defaultPrinterName().toStdString(); }

std::vector<PaperInfo> Papers(const std::string& printer) {
    std::vector<PaperInfo> out;
    QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(printer));
    if (info.isNull()) return out;
    for (const QPageSize& s : info.supportedPageSizes()) {
        QSizeF mm = s.size(QPageSize::Millimeter);
        PaperInfo p;
        p.code = PaperCodeOf(s.id());
        p.name = s.name().toStdString();
        p.width = TenthsOfMm(std::min(mm.width(), mm.height()));
        p.length = TenthsOfMm(std::max(mm.width(), mm.height()));
        out.push_back(std::move(p));
    }
    return out;
}

// Whatever the target, the job is drawn into a PDF written through the
// job's own output (a file of the caller's, every write checked): the PDF
// file's work file, or the spool file the caller hands to the printer.
// The printer itself is asked only what it is and what it can do.
class QtPrintDevice final : public PrintDevice {
public:
    QtPrintDevice(const PrintTarget& target, FileOutput* out) : target_(target), writer_(out) {}
    ~QtPrintDevice() override {
        // A job not ended properly reaches no printer.
        if (docStarted_ && !aborted_) Abort();
    }

    // False when the target cannot be printed on.
    bool Open(const PageSetup& first) {
        int dpi = 600;
        if (target_.outputFile.empty()) {
            std::string name = target_.printer.empty() ? DefaultName() : target_.printer;
            if (name.empty() || QPrinterInfo::printerInfo(QString::fromStdString(name)).isNull()) return false;
            printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
            printer_->setOutputFormat(QPrinter::NativeFormat);
            printer_->setPrinterName(QString::fromStdString(name));
            if (!printer_->isValid()) return false;
            dpi = std::max(72, printer_->resolution());
        }
        writer_.setResolution(dpi);
        writer_.setPageLayout(LayoutOf(first));
        dc_ = std::make_unique<PrinterDc>(&writer_);
        return true;
    }

    int CopiesPerPass() const override {
        const int copies = std::max(1, target_.copies);
        if (target_.collate || !printer_) return 1;
        return printer_->supportsMultipleCopies() ? copies : 1;
    }

    void ResetPage(const PageSetup& page) override {
        writer_.setPageLayout(LayoutOf(page));
        dc_->Refresh();
    }

    int StartDoc(const std::string& docName) override {
        if (docStarted_) return SP_ERROR;
        writer_.setTitle(QString::fromStdString(docName));
        docStarted_ = true;
        return 1;
    }

    int StartPage() override {
        if (!docStarted_ || aborted_) return SP_ERROR;
        if (pages_ == 0) {
            if (!dc_->BeginPainting()) return SP_ERROR;
        } else if (!writer_.newPage()) {
            return SP_ERROR;
        }
        dc_->Refresh();
        ++pages_;
        return 1;
    }

    int EndPage() override { return aborted_ ? SP_APPABORT : 1; }

    int EndDoc() override {
        if (!docStarted_ || aborted_) return SP_ERROR;
        if (pages_ == 0) {
            // A document without pages still makes its (empty) output.
            if (!dc_->BeginPainting()) return SP_ERROR;
        }
        dc_->EndPainting();
        docStarted_ = false;
        return 1;
    }

    void Abort() override {
        if (aborted_) return;
        aborted_ = true;
        dc_->EndPainting();
    }

    Dc& dc() override { return *dc_; }

    Size PhysicalPageSize() const override { return Size{dc_->Device().width, dc_->Device().height}; }

    std::string DeviceName() const override {
        if (!printer_) return "PDF";
        return printer_->printerName().toStdString();
    }

    std::string OutputName() const override {
        if (!printer_) return target_.outputFile;
        return printer_->printerName().toStdString();
    }

private:
    PrintTarget target_;
    QPdfWriter writer_;
    std::unique_ptr<QPrinter> printer_;  // for a printer: what it is
    std::unique_ptr<PrinterDc> dc_;
    int pages_ = 0;  // pages started
    bool docStarted_ = false;
    bool aborted_ = false;
};

std::unique_ptr<PrintDevice> CreateJob(const PrintTarget& target, const PageSetup& first, FileOutput* out) {
    auto device = std::make_unique<QtPrintDevice>(target, out);
    if (!device->Open(first)) return nullptr;
    return device;
}

}  // namespace

}  // namespace qrx

QRX_FACILITY_ENTRY const void* QrxFacility_print() {
    static const qrx::PrintFacility table{qrx::Names, qrx::DefaultName, qrx::Papers, qrx::CreateJob};
    return &table;
}
