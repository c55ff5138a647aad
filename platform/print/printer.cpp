#include "platform/print/printer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QPageSize>
#include <QSizeF>
#include <algorithm>
#include <cerrno>

#include "platform/app.h"
#include "platform/cp932.h"
#include "platform/facility.h"
#include "platform/files.h"
#include "platform/folder_walk.h"
#include "platform/print/paper_codes_p.h"
#include "platform/process.h"
#include "platform/winpath.h"
#include "platform/work_files.h"
#include "platform/write_operation.h"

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

int& CompletedFileCount() {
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

int CompletedPrintJobs() { return CompletedJobCount(); }
int CompletedPrintFiles() { return CompletedFileCount(); }

// A PDF file the user named appears only whole: the job writes a work file
// of this process beside it, on the list before it exists, and renames it
// into place once the document ended well. Any other end removes the work
// file and leaves the target as it was; a killed process leaves it to the
// next start's sweep.
namespace {
bool g_needEveryRead = false;
void (*g_endHook)() = nullptr;
}  // namespace

void SetPrintsNeedEveryRead(bool need) { g_needEveryRead = need; }
void SetPrintEndHookForTest(void (*hook)()) { g_endHook = hook; }

struct PrintJob::Impl {
    std::unique_ptr<PrintDevice> device;
    ReadRefusalWatch reads;    // the reads of the job's drawing
    std::string target, work;  // Linux paths; empty for a printer
    int workFd = -1;           // the work file as it was made

    ~Impl() {
        device.reset();  // a job not ended reaches no file
        DropWork();
    }
    void CloseWork() {
        if (workFd >= 0) ::close(workFd);
        workFd = -1;
    }
    void DropWork() {
        CloseWork();
        if (work.empty()) return;
        // Removed from the folder it was made in; one that cannot be
        // removed stays listed for the next start's sweep.
        DeleteWorkFileAt(work);
        work.clear();
    }
};

PrintJob::PrintJob(std::unique_ptr<Impl> impl) : d_(std::move(impl)) {}

PrintJob::~PrintJob() = default;

std::unique_ptr<PrintJob> PrintJob::Create(const PrintTarget& target, const PageSetup& first, Failure* why) {
    const PrintFacility* print = PrintLibrary();
    if (!print) return nullptr;
    Failure ignored;
    Failure& failure = why ? *why : ignored;
    failure = Failure();
    auto d = std::make_unique<Impl>();
    PrintTarget into = target;
    if (!target.outputFile.empty()) {
        d->target = target.outputFile;
        d->workFd = NewWorkFileAt(target.outputFile, ".NEW", d->work);
        if (d->workFd < 0) {
            failure = Cp932HoldsUtf8(target.outputFile) ? FailureOf(ToWindowsPath(target.outputFile), errno, true)
                                                        : NoCp932NameFailure(target.outputFile);
            d->work.clear();
            return nullptr;
        }
        // A read-only file (or a folder) of that name is not replaced; a
        // link there is, never followed. Looked at in the folder the work
        // file was made in, where it will be put in place.
        std::string name;
        const int folder = WorkFileFolderAt(d->work, name);
        const size_t slash = target.outputFile.rfind('/');
        const std::string base = slash == std::string::npos ? target.outputFile : target.outputFile.substr(slash + 1);
        struct stat st;
        const bool refused = folder >= 0 && ::fstatat(folder, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                             (S_ISDIR(st.st_mode) || (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR)));
        if (folder >= 0) ::close(folder);
        if (refused) {
            d->DropWork();
            failure = FailureOf(ToWindowsPath(target.outputFile), S_ISDIR(st.st_mode) ? EISDIR : EACCES, true);
            errno = EACCES;
            return nullptr;
        }
        // The toolkit opens the output by its name: the name of the file
        // made here, whatever has taken its name in the folder meanwhile.
        const std::string made = "/proc/self/fd/" + std::to_string(d->workFd);
        into.outputFile = ::access(made.c_str(), F_OK) == 0 ? made : d->work;
    }
    d->device = print->createJob(into, first);
    if (!d->device) {
        // A printer the print system does not know is said by its name.
        const std::vector<std::string> names = print->printerNames();
        if (target.outputFile.empty() && !target.printer.empty() &&
            std::find(names.begin(), names.end(), target.printer) == names.end()) {
            failure.file = Utf8ToCp932(target.printer);
            failure.cause = Cause::NoSuchPrinter;
        }
        return nullptr;
    }
    return std::unique_ptr<PrintJob>(new PrintJob(std::move(d)));
}

int PrintJob::CopiesPerPass() const { return d_->device->CopiesPerPass(); }
void PrintJob::ResetPage(const PageSetup& page) { d_->device->ResetPage(page); }
int PrintJob::StartDoc(const std::string& docName) { return d_->device->StartDoc(docName); }
int PrintJob::StartPage() { return d_->device->StartPage(); }
int PrintJob::EndPage() { return d_->device->EndPage(); }
int PrintJob::EndDoc() {
    if (g_endHook) g_endHook();
    // Checked before anything reaches the printer or the file.
    if (g_needEveryRead && d_->reads.Met(false)) {
        Abort();
        return SP_ERROR;
    }
    const int r = d_->device->EndDoc();
    if (r > 0 && !d_->work.empty()) {
        // An ending signal came: the program ends without saving, its PDF too.
        if (EndingSignal()) {
            d_->DropWork();
            return SP_APPABORT;
        }
        d_->CloseWork();
        if (!ReplaceFileWithAt(d_->work, d_->target)) {
            d_->DropWork();
            return SP_ERROR;
        }
        d_->work.clear();
        ++CompletedFileCount();
    }
    d_->DropWork();
    if (r > 0) ++CompletedJobCount();
    return r;
}
void PrintJob::Abort() {
    d_->device->Abort();
    d_->DropWork();
}
Dc& PrintJob::dc() { return d_->device->dc(); }
Size PrintJob::PhysicalPageSize() const { return d_->device->PhysicalPageSize(); }
std::string PrintJob::DeviceName() const { return d_->device->DeviceName(); }
std::string PrintJob::OutputName() const { return d_->target.empty() ? d_->device->OutputName() : d_->target; }

}  // namespace qrx
