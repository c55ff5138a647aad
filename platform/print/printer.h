#pragma once
// Printing: the printers the print system (CUPS) offers, the default one,
// the papers of a printer, and a print job whose pages each carry their own
// paper and orientation. A job goes to a printer named for that job only
// (the user's default is never changed) or into a PDF file.
//
// Sizes are in tenths of a millimetre, as the engine's print data keeps
// them; paper codes are the system's (8 A3, 9 A4, 12 JIS B4, 13 JIS B5,
// 256 a size of the page's own). Names are UTF-8 as the print system has
// them.
#include <memory>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/gdi/dc.h"

namespace qrx {

// Spooler results of a job (positive: all is well).
enum : int {
    SP_ERROR = -1,
    SP_APPABORT = -2,
    SP_USERABORT = -3,
    SP_OUTOFDISK = -4,
    SP_OUTOFMEMORY = -5,
    SP_NOTREPORTED = 0x4000,
};

// Paper codes with a size of their own.
enum : int {
    DMPAPER_A3 = 8,
    DMPAPER_A4 = 9,
    DMPAPER_B4 = 12,
    DMPAPER_B5 = 13,
    DMPAPER_USER = 256,
};
enum : int { DMORIENT_PORTRAIT = 1, DMORIENT_LANDSCAPE = 2 };

std::vector<std::string> PrinterNames();
// Empty when the print system has no default printer.
std::string DefaultPrinterName();

struct PaperInfo {
    int code = 0;  // a paper code above, or 0 for a paper without one
    std::string name;
    int width = 0;  // portrait, tenths of a millimetre
    int length = 0;
};
// The papers a printer offers; none for an unknown printer.
std::vector<PaperInfo> PrinterPapers(const std::string& printer);
// Portrait size of a paper code; false for a code without a size.
bool PaperCodeSize(int code, int& width, int& length);

// Hands a file the print system reads itself (PDF, PostScript, images,
// text) to it for the printer (empty: the default), with an argument
// vector; false when the spooler cannot be started.
bool PrintFileOnPrinter(const std::string& linuxPath, const std::string& printer);

// Paper and orientation of one page. Paper DMPAPER_USER takes width and
// length (portrait, tenths of a millimetre).
struct PageSetup {
    int paper = DMPAPER_A4;
    int orientation = DMORIENT_PORTRAIT;
    int width = 0;
    int length = 0;
};

// Jobs of this process handed whole to the printer or written whole into
// their file (renamed into place), so far: a caller that must know whether anything was printed
// compares it before and after.
int CompletedPrintJobs();
// Of those, the jobs whose file the job itself put in place, whole, in the
// folder it began in (wherever that folder has gone since): a caller that
// printed into a file knows so without looking at any name again.
int CompletedPrintFiles();

// Why the last job of this process failed at its output, when it did: the
// PDF file (its Windows form) or the temporary folder its spool file is
// written in (the printer's name for a printer the print system does not
// know), and the cause (a full disk, a read-only file system, a name too
// long, a name the code page cannot hold). None for a job that failed
// otherwise or has not failed; each new job starts with None.
Failure LastPrintFailure();

// Where a job goes: a PDF file when outputFile (a Linux path) is set, else
// the named printer, the default printer when the name is empty.
struct PrintTarget {
    std::string printer;
    std::string outputFile;
    int copies = 1;  // asked of the device; see CopiesPerPass
    bool collate = true;
};

// One print job: a device context over the printer's paper, the paper
// corner at device (0, 0). Pages are started with their own setup.
// A print that must show all its document holds (a direct print from the
// command line): a job that meets a read another's link refused, its data
// left out of the paper, is thrown away at its end rather than made. Settings
// read so, taken with their defaults, stop nothing.
void SetPrintsNeedEveryRead(bool need);

// Test seam: called as a job ends, its pages drawn and before its file is
// put in place (what a member does meanwhile); null: nothing.
void SetPrintEndHookForTest(void (*hook)());

class PrintJob {
public:
    // None when the target cannot be printed on (no such printer, no
    // default printer, a file that cannot be made, a read-only file, a
    // name the code page cannot hold or longer than the file system
    // takes); why then, when asked: the printer (its name, CP932) or the
    // file (its Windows form) and the cause.
    // A job is drawn as a PDF whose every write is checked: the PDF file's
    // work file, or for a printer a spool file in the temporary folder,
    // handed whole to the print system (its client "lp") at the end.
    static std::unique_ptr<PrintJob> Create(const PrintTarget& target, const PageSetup& first, Failure* why = nullptr);
    ~PrintJob();
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

    // Copies the device makes in one pass: the target's copies when the
    // device makes copies itself and collating is not asked, else 1.
    int CopiesPerPass() const;
    // Sets the paper and orientation of the page about to start (only
    // between pages); the device context takes the new size.
    void ResetPage(const PageSetup& page);
    // Begins the document (the spooler's name for it); then the pages.
    int StartDoc(const std::string& docName);
    int StartPage();
    int EndPage();
    // Ends the document; SP_ERROR (nothing printed, the job thrown away)
    // when it met a refused read and prints need every read, when its
    // output could not be written whole (SP_OUTOFDISK for a full disk;
    // LastPrintFailure says why) or the print system did not take it.
    // EndPage fails the same way once a write failed.
    int EndDoc();
    // Throws the job away; nothing reaches the printer.
    void Abort();
    Dc& dc();
    // Paper size in device pixels; the printable area starts at the corner.
    Size PhysicalPageSize() const;
    Point PrintingOffset() const { return {0, 0}; }
    // The device name and output shown while the job runs.
    std::string DeviceName() const;
    std::string OutputName() const;

private:
    struct Impl;
    explicit PrintJob(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d_;
};

}  // namespace qrx
