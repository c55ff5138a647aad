#include "platform/print/printer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QPageSize>
#include <QSizeF>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

#include "platform/app.h"
#include "platform/cp932.h"
#include "platform/facility.h"
#include "platform/files.h"
#include "platform/folder_walk.h"
#include "platform/gdi/file_output.h"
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
    if (linuxPath.empty()) return false;
    // Handed over open: the print system's client reads the file opened
    // here, not whatever its name, in a folder others may share, leads to
    // by the time it starts.
    const int fd = FileOpen(ToWindowsPath(linuxPath), kOpenRead);
    if (fd < 0) return false;
    std::vector<std::string> args;
    if (!printer.empty()) args.insert(args.end(), {"-d", printer});
    args.insert(args.end(), {"-t", linuxPath.substr(linuxPath.rfind('/') + 1)});
    const bool started = StartDetachedOnInput("lp", args, fd);
    FileClose(fd);
    return started;
}

int CompletedPrintJobs() { return CompletedJobCount(); }
int CompletedPrintFiles() { return CompletedFileCount(); }

// A PDF file the user named appears only whole: the job writes a work file
// of this process beside it, on the list before it exists, and renames it
// into place once the document ended well and every write, the close and
// the sync of it succeeded. Any other end removes the work file and
// leaves the target as it was; a killed process leaves it to the next
// start's sweep. A job for a printer is written the same way into a spool
// file of the temporary folder, handed to the print system only when
// whole, and removed after.
namespace {
bool g_needEveryRead = false;
void (*g_endHook)() = nullptr;
Failure g_lastFailure;
// How long the print system may take to accept a job.
constexpr int kSpoolLimitMs = 60000;

// The temporary folder as the user knows it, without its last backslash.
std::string TempFolderShown() {
    std::string folder = TempFolderName();
    while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
    return folder;
}
}  // namespace

void SetPrintsNeedEveryRead(bool need) { g_needEveryRead = need; }
void SetPrintEndHookForTest(void (*hook)()) { g_endHook = hook; }
Failure LastPrintFailure() { return g_lastFailure; }

struct PrintJob::Impl {
    std::unique_ptr<PrintDevice> device;
    std::unique_ptr<FileOutput> out;  // what the device writes through
    ReadRefusalWatch reads;           // the reads of the job's drawing
    std::string target, work;         // Linux paths; target empty for a printer
    int workFd = -1;                  // the work file (or spool file) as it was made
    std::string docName;              // the job's title at the print system
    PageSetup first;                  // its paper there

    ~Impl() {
        device.reset();  // a job not ended reaches no file
        DropWork();
    }
    // Closes the work file; false (errno) when the close reports a failed
    // write.
    bool CloseWork() {
        const int fd = std::exchange(workFd, -1);
        return fd < 0 || ::close(fd) == 0;
    }
    void DropWork() {
        CloseWork();
        out.reset();
        if (work.empty()) return;
        // Removed from the folder it was made in; one that cannot be
        // removed stays listed for the next start's sweep.
        DeleteWorkFileAt(work);
        work.clear();
    }
    // The output as the user knows it: the PDF file, or the temporary
    // folder the spool file is written in.
    std::string Shown() const { return target.empty() ? TempFolderShown() : ToWindowsPath(target); }
    // A write (a sync, a close) of the output failed with err: said so, the
    // work thrown away. A spooler's answer for a full disk, else an error.
    int Failed(int err) {
        g_lastFailure = FailureOf(Shown(), err, true);
        if (device) device->Abort();
        DropWork();
        return IsNoRoomError(err) ? SP_OUTOFDISK : SP_ERROR;
    }
    // Hands the whole spool file to the print system, as the document's
    // job for the device's printer: its client reads it from `input`, the
    // file as it was written, before it ends. When the client did not take
    // the job, why is kept (what it said, or that it is not there or did
    // not end); an ending signal is no failure to say.
    bool Spool(int input) {
        std::vector<std::string> args{"-d", device->DeviceName()};
        if (!docName.empty()) args.insert(args.end(), {"-t", docName});
        if (const int n = device->CopiesPerPass(); n > 1) args.insert(args.end(), {"-n", std::to_string(n)});
        args.insert(args.end(), {"-o", "media=" + PageSizeOf(first).key().toStdString()});
        const HelperEnd end = RunHelperOnInput("lp", args, input, kSpoolLimitMs);
        if (end.status == 0) return true;
        if (end.err == EINTR) return false;
        Failure f;
        f.file = Utf8ToCp932(device->DeviceName());
        f.cause = Cause::NotSpooled;
        f.err = end.err;
        if (end.status < 0 && end.err == ETIMEDOUT)
            f.where = SJ("lp が ") + std::to_string(kSpoolLimitMs / 1000) + SJ(" 秒待っても終わりません");
        else if (end.status < 0 && end.err == ENOENT)
            f.where = SJ("lp がありません");
        else if (end.status < 0)
            f.where = SJ("lp を起動できません（エラー番号 ") + std::to_string(end.err) + SJ("）");
        else
            f.where = ClientWords(end.status, end.said);
        g_lastFailure = std::move(f);
        return false;
    }
    // The client's first line of what it said, as the user reads it, after
    // its exit status.
    static std::string ClientWords(int status, const std::string& said) {
        std::string line;
        size_t from = 0;
        while (from < said.size() && line.empty()) {
            size_t end = said.find('\n', from);
            if (end == std::string::npos) end = said.size();
            line = said.substr(from, end - from);
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
            from = end + 1;
        }
        std::string words = SJ("lp の終了コード ") + std::to_string(status);
        if (line.empty()) return words;
        line = Utf8ToCp932(line);
        line.resize(SafeCutLength(line, 200));
        return words + SJ("：") + line;
    }
};

PrintJob::PrintJob(std::unique_ptr<Impl> impl) : d_(std::move(impl)) {}

PrintJob::~PrintJob() = default;

std::unique_ptr<PrintJob> PrintJob::Create(const PrintTarget& target, const PageSetup& first, Failure* why) {
    g_lastFailure = Failure();
    const PrintFacility* print = PrintLibrary();
    if (!print) return nullptr;
    Failure ignored;
    Failure& failure = why ? *why : ignored;
    failure = Failure();
    auto d = std::make_unique<Impl>();
    d->first = first;
    const auto fail = [&](Failure f, int err) {
        failure = f;
        g_lastFailure = std::move(f);
        d->DropWork();
        errno = err;
        return nullptr;
    };
    if (!target.outputFile.empty()) {
        d->target = target.outputFile;
        // A name the programs cannot keep is refused, as it is for a read:
        // its Windows form would name another file.
        if (!Cp932HoldsUtf8(target.outputFile)) return fail(NoCp932NameFailure(target.outputFile), EILSEQ);
        // A name longer than the file system takes is said before anything
        // is drawn: the work file beside it would take a cut name.
        const size_t slash = target.outputFile.rfind('/');
        const std::string base = slash == std::string::npos ? target.outputFile : target.outputFile.substr(slash + 1);
        if (base.size() > NAME_MAX)
            return fail(FailureOf(ToWindowsPath(target.outputFile), ENAMETOOLONG, true), ENAMETOOLONG);
        d->workFd = NewWorkFileAt(target.outputFile, ".NEW", d->work);
        if (d->workFd < 0) {
            const int err = errno;
            d->work.clear();
            return fail(FailureOf(ToWindowsPath(target.outputFile), err, true), err);
        }
        // A read-only file (or a folder) of that name is not replaced; a
        // link there is, never followed. Looked at in the folder the work
        // file was made in, where it will be put in place.
        std::string name;
        const int folder = WorkFileFolderAt(d->work, name);
        struct stat st;
        const bool refused = folder >= 0 && ::fstatat(folder, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                             (S_ISDIR(st.st_mode) || (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR)));
        if (folder >= 0) ::close(folder);
        if (refused)
            return fail(FailureOf(ToWindowsPath(target.outputFile), S_ISDIR(st.st_mode) ? EISDIR : EACCES, true),
                        EACCES);
    } else {
        // The spool file: the user's alone, listed while it lives.
        d->workFd = NewWorkFileAt(ToLinuxPath(TempFolder()) + "~WQPRN", ".pdf", d->work);
        if (d->workFd < 0) {
            const int err = errno;
            d->work.clear();
            return fail(FailureOf(TempFolderShown(), err, true), err);
        }
    }
    d->out = std::make_unique<FileOutput>(d->workFd);
    d->device = print->createJob(target, first, d->out.get());
    if (!d->device) {
        d->DropWork();
        // A printer the print system does not know is said by its name.
        const std::vector<std::string> names = print->printerNames();
        if (target.outputFile.empty() && !target.printer.empty() &&
            std::find(names.begin(), names.end(), target.printer) == names.end()) {
            failure.file = Utf8ToCp932(target.printer);
            failure.cause = Cause::NoSuchPrinter;
            g_lastFailure = failure;
        }
        return nullptr;
    }
    return std::unique_ptr<PrintJob>(new PrintJob(std::move(d)));
}

int PrintJob::CopiesPerPass() const { return d_->device->CopiesPerPass(); }
void PrintJob::ResetPage(const PageSetup& page) { d_->device->ResetPage(page); }
int PrintJob::StartDoc(const std::string& docName) {
    d_->docName = docName;
    return d_->device->StartDoc(docName);
}
int PrintJob::StartPage() {
    if (d_->work.empty()) return SP_ERROR;  // failed already
    return d_->device->StartPage();
}
int PrintJob::EndPage() {
    if (d_->work.empty()) return SP_ERROR;
    const int r = d_->device->EndPage();
    // A write that failed cuts the file from there: no page after it is
    // drawn for nothing.
    if (r > 0 && d_->out->Error() != 0) return d_->Failed(d_->out->Error());
    return r;
}
int PrintJob::EndDoc() {
    if (g_endHook) g_endHook();
    if (d_->work.empty()) return SP_ERROR;
    // Checked before anything reaches the printer or the file.
    if (g_needEveryRead && d_->reads.Met(false)) {
        Abort();
        return SP_ERROR;
    }
    const int r = d_->device->EndDoc();
    if (r <= 0) {
        d_->DropWork();
        return r;
    }
    // An ending signal came: the program ends without saving, its PDF too.
    if (EndingSignal()) {
        d_->DropWork();
        return SP_APPABORT;
    }
    // Every byte written, and the close said nothing of a write that
    // failed late (a file system that writes back on its close); a PDF
    // file is synced as it is put in place.
    if (!d_->out->Flush()) return d_->Failed(d_->out->Error());
    if (d_->target.empty()) {
        // The spool file goes to the print system by the descriptor it was
        // made with, read from its start: its name lies in a folder others
        // may share.
        const int input = ::fcntl(d_->workFd, F_DUPFD_CLOEXEC, 3);
        if (input < 0) return d_->Failed(errno);
        if (!d_->CloseWork() || ::lseek(input, 0, SEEK_SET) != 0) {
            const int err = errno;
            ::close(input);
            return d_->Failed(err);
        }
        const bool spooled = d_->Spool(input);
        ::close(input);
        d_->DropWork();
        if (!spooled) return EndingSignal() ? SP_APPABORT : SP_ERROR;
    } else {
        if (!d_->CloseWork()) return d_->Failed(errno);
        if (!ReplaceFileWithAt(d_->work, d_->target)) return d_->Failed(errno);
        d_->work.clear();
        ++CompletedFileCount();
    }
    d_->DropWork();
    ++CompletedJobCount();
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
