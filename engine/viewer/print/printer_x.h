#pragma once
// The engine's printer object: the chosen printer and print settings, the
// print dialog, one print job per document with every page on its own
// paper, the abort dialog with its page counter, and the spooler's errors
// in the engine's texts.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/common/ui/dialog_base.h"
#include "engine/common/ui/ui_settings.h"

class TPrintoutX;
namespace qrx {
class PrintJob;
struct PaperInfo;
struct Failure;
}  // namespace qrx

// Print dialog flags kept in the print data.
enum : uint32_t {
    PD_SELECTION = 0x1,
    PD_PAGENUMS = 0x2,
    PD_NOSELECTION = 0x4,
    PD_NOPAGENUMS = 0x8,
    PD_COLLATE = 0x10,
    PD_PRINTSETUP = 0x40,
    PD_RETURNDC = 0x100,
    PD_RETURNDEFAULT = 0x400,
};
inline constexpr int PDERR_DEFAULTDIFFERENT = 4108;

// Resources of printing.
enum : int {
    IDS_PRINT_TEMPLATE = 32591,
    IDS_PRINT_OUTOFMEMORY = 32592,
    IDS_PRINT_OUTOFDISK = 32593,
    IDS_PRINT_APPABORT = 32594,
    IDS_PRINT_USERABORT = 32595,
    IDS_PRINT_ERROR = 32596,
    IDS_PRINT_CAPTION = 32597,
    IDS_PRINTER_ERROR = 32742,
    IDD_PRINT_ABORT = 32599,
    IDD_PRINT = 4005,
    IDD_PRINT_OPTIONS = 3040,
};

// Set by the abort dialog's Cancel; cleared when a job starts.
extern uint8_t UserAbort;

class TPrintDialogX : public T3DDialog {
public:
    // The print data: printer, flags, range and copies, kept between jobs.
    struct TData {
        uint32_t Flags = PD_COLLATE;
        int Error = 0;
        int FromPage = -1, ToPage = -1;
        int MinPage = -1, MaxPage = -1;
        int Copies = 1;
        // The device settings: paper, orientation, user size (tenths of a
        // millimetre), the form name of a matched paper.
        struct DevMode {
            int orientation = 1;
            int paperSize = 9;
            int paperLength = 0;
            int paperWidth = 0;
            uint32_t fields = 0;
            std::string formName;  // at most 31 bytes
        };
        std::unique_ptr<DevMode> devMode;  // none until a printer is known
        // Names: the device (the printer), its driver and its output. An
        // output naming a ".pdf" file writes the job into that file.
        std::string Driver, Device, Output;
        bool HasDevNames() const { return !Device.empty() || !Output.empty(); }
        void SetDevNames(const std::string& driver, const std::string& device, const std::string& output);
        void ClearDevice();
        // Paper and orientation of the next page; a user size is matched to
        // the device's papers within 0.5 mm.
        void SetPageSetup(int paper, int orientation, int width, int height);
        // The device's papers, asked each time (a test may install its own).
        std::vector<qrx::PaperInfo> DevicePapers() const;
    };

    TPrintDialogX(qrx::Window* parent, TData& data);
    ~TPrintDialogX() override;
    // IDOK or IDCANCEL; the data's Error tells why it was not OK.
    int DoExecute();

protected:
    void SetupWindow() override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void CmOk() override;
    void CmOptions();
    void CmHelp();

private:
    // Asks where the PDF file goes; false when the user cancels.
    bool AskPdfFile(std::string& file);
    TData& data_;
    std::vector<std::string> printers_;
    // Entries after the printers: the PDF file already chosen (when there
    // is one) and a new PDF file, asked for at OK; -1 when not shown.
    int pdfKeptIndex_ = -1, pdfAskIndex_ = -1;
};

// The print options dialog: paper mapping, magnification, background.
class TPrintOptionDialog : public T3DDialog {
public:
    TPrintOptionDialog(qrx::Window* parent, PrintOptions& options);
    ~TPrintOptionDialog() override;

protected:
    void SetupWindow() override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void CmOk() override;

private:
    PrintOptions& options_;
};

// The progress dialog of a running job: its Cancel sets UserAbort.
class TPrinterXAbortDlg : public T3DDialog {
public:
    TPrinterXAbortDlg(qrx::Window* parent, const std::string& title, const std::string& device,
                      const std::string& port);
    ~TPrinterXAbortDlg() override;
    // The page counter (WM_USER + 100); 0 or less hides it.
    void SetNumber(int n);
    void SetTitle(const std::string& title);

protected:
    void SetupWindow() override;
    void CmCancel() override;
    qrx::LResult WindowProc(qrx::Msg& m) override;

private:
    std::string title_, device_, port_;
    std::string numberFormat_, titleFormat_, deviceFormat_;
};

class TPrinterX {
public:
    // The printer error: no device context could be made.
    class TXPrinter : public std::runtime_error {
    public:
        TXPrinter();
        explicit TXPrinter(const std::string& text);
    };

    TPrinterX();
    virtual ~TPrinterX();
    TPrinterX(const TPrinterX&) = delete;
    TPrinterX& operator=(const TPrinterX&) = delete;

    virtual void ClearDevice();
    virtual bool SetupPageRange(qrx::Window* parent, TPrintoutX& printout, bool prompt);
    virtual bool Print(qrx::Window* parent, TPrintoutX& printout);
    virtual void ReportError(qrx::Window* parent, TPrintoutX& printout);
    virtual void SetPrinter(const char* driver, const char* device, const char* output);
    virtual void GetDefaultPrinter();
    virtual bool ExecPrintDialog(qrx::Window* parent);
    virtual std::unique_ptr<TPrinterXAbortDlg> CreateAbortWindow(qrx::Window* parent, TPrintoutX& printout);

    TPrintDialogX::TData& GetData() { return *Data; }

    int FromPage = -1, ToPage = -1;
    int Error = 0;
    std::unique_ptr<TPrintDialogX::TData> Data;
    qrx::Size PageSize;

    // What the last job did: pages printed per pass, for the curious.
    int PassesRun = 0;

private:
    std::unique_ptr<qrx::PrintJob> MakeJob(int copies, bool collate, qrx::Failure* why = nullptr);
};

// The paper of the list within 0.5 mm of a user size (portrait, tenths of a
// millimetre) that is nearer in both directions than any taken before it;
// null when none is that near.
const qrx::PaperInfo* MatchUserPaper(const std::vector<qrx::PaperInfo>& papers, int width, int height);
// Copies one pass makes: 1 when collating, else what the device takes on.
int CopiesPerPass(int copies, bool collate, int deviceCopies);
// The error text id for a spooler result; 0 for none.
int PrintErrorTextId(int error);
// The error message: the template filled with the page title and the error
// text, cut to 79 bytes at a character boundary.
std::string FormatPrintError(const std::string& templ, const std::string& title, const std::string& text);
