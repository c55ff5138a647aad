// The print library: printers, papers and jobs through the toolkit's print
// support (CUPS printers and PDF output).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include "platform/facility.h"
#include "platform/gdi/painter_dc.h"
#include "platform/print/paper_codes_p.h"
#include "platform/print/printer.h"

namespace qrx {

namespace {

QPageLayout LayoutOf(const PageSetup& page) {
    QPageSize size;
    QPageSize::PageSizeId id = PageSizeIdOf(page.paper);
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

class QtPrintDevice final : public PrintDevice {
public:
    explicit QtPrintDevice(const PrintTarget& target) : target_(target), printer_(QPrinter::HighResolution) {}
    ~QtPrintDevice() override {
        // A job not ended properly reaches no printer.
        if (docStarted_ && !aborted_) Abort();
    }

    // False when the target cannot be printed on.
    bool Open(const PageSetup& first) {
        QPrinter& p = printer_;
        if (!target_.outputFile.empty()) {
            QFileInfo fi(QString::fromStdString(target_.outputFile));
            if (!fi.absoluteDir().exists()) return false;
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(fi.absoluteFilePath());
            p.setResolution(600);
        } else {
            std::string name = target_.printer.empty() ? DefaultName() : target_.printer;
            if (name.empty() || QPrinterInfo::printerInfo(QString::fromStdString(name)).isNull()) return false;
            p.setOutputFormat(QPrinter::NativeFormat);
            p.setPrinterName(QString::fromStdString(name));
            if (!p.isValid()) return false;
        }
        p.setFullPage(true);
        p.setPageLayout(LayoutOf(first));
        p.setCopyCount(std::max(1, target_.copies));
        p.setCollateCopies(target_.collate);
        dc_ = std::make_unique<PrinterDc>(&p);
        return true;
    }

    int CopiesPerPass() const override {
        const int copies = std::max(1, target_.copies);
        if (target_.collate || !target_.outputFile.empty()) return 1;
        return printer_.supportsMultipleCopies() ? copies : 1;
    }

    void ResetPage(const PageSetup& page) override {
        printer_.setPageLayout(LayoutOf(page));
        dc_->Refresh();
    }

    int StartDoc(const std::string& docName) override {
        if (docStarted_) return SP_ERROR;
        printer_.setDocName(QString::fromStdString(docName));
        // Copies the device does not make are passes of the caller.
        if (CopiesPerPass() == 1) printer_.setCopyCount(1);
        docStarted_ = true;
        return 1;
    }

    int StartPage() override {
        if (!docStarted_ || aborted_) return SP_ERROR;
        if (pages_ == 0) {
            if (!dc_->BeginPainting()) return SP_ERROR;
        } else if (!printer_.newPage()) {
            return SP_ERROR;
        }
        dc_->Refresh();
        ++pages_;
        return 1;
    }

    int EndPage() override {
        if (aborted_) return SP_APPABORT;
        if (printer_.printerState() == QPrinter::Error) return SP_ERROR;
        return 1;
    }

    int EndDoc() override {
        if (!docStarted_ || aborted_) return SP_ERROR;
        if (pages_ == 0) {
            // A document without pages still makes its (empty) output.
            if (!dc_->BeginPainting()) return SP_ERROR;
        }
        dc_->EndPainting();
        docStarted_ = false;
        return printer_.printerState() == QPrinter::Error ? SP_ERROR : 1;
    }

    void Abort() override {
        if (aborted_) return;
        aborted_ = true;
        if (pages_ > 0) printer_.abort();
        dc_->EndPainting();
        if (!target_.outputFile.empty()) QFile::remove(QString::fromStdString(target_.outputFile));
    }

    Dc& dc() override { return *dc_; }

    Size PhysicalPageSize() const override { return Size{dc_->Device().width, dc_->Device().height}; }

    std::string DeviceName() const override {
        if (!target_.outputFile.empty()) return "PDF";
        return printer_.printerName().toStdString();
    }

    std::string OutputName() const override {
        if (!target_.outputFile.empty()) return target_.outputFile;
        return printer_.printerName().toStdString();
    }

private:
    PrintTarget target_;
    QPrinter printer_;
    std::unique_ptr<PrinterDc> dc_;
    int pages_ = 0;  // pages started
    bool docStarted_ = false;
    bool aborted_ = false;
};

std::unique_ptr<PrintDevice> CreateJob(const PrintTarget& target, const PageSetup& first) {
    auto device = std::make_unique<QtPrintDevice>(target);
    if (!device->Open(first)) return nullptr;
    return device;
}

}  // namespace

}  // namespace qrx

QRX_FACILITY_ENTRY const void* QrxFacility_print() {
    static const qrx::PrintFacility table{qrx::Names, qrx::DefaultName, qrx::Papers, qrx::CreateJob};
    return &table;
}
