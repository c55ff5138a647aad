// Print jobs: pages of their own paper and orientation in one job, text
// on the paper, a PDF file that appears only whole, targets that cannot be
// printed on, and printing through a CUPS queue of the PDF printer driver.
// PDFs are checked with poppler's tools.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/cp932.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/gdi/dc.h"
#include "platform/print/printer.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/tests/print_cups_env.h"
#include "platform/winpath.h"
#include "platform/write_operation.h"
#include "testing/file_faults.h"
#include "testing/qrx_test.h"

namespace {

using qrx::PageSetup;
using qrx::PrintJob;
using qrx::PrintTarget;

bool Tool(const char* tool, const QStringList& args, std::string& out) {
    if (QStandardPaths::findExecutable(tool).isEmpty()) return false;
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(30000)) return false;
    out = p.readAllStandardOutput().toStdString();
    return p.exitCode() == 0;
}

// "Page    n size: w x h pts" lines of pdfinfo, as "w x h".
std::vector<std::string> PageSizes(const std::string& pdf, int pages) {
    std::string out;
    std::vector<std::string> sizes;
    if (!Tool("pdfinfo", {"-f", "1", "-l", QString::number(pages), QString::fromStdString(pdf)}, out)) return sizes;
    size_t pos = 0;
    while (pos < out.size()) {
        size_t end = out.find('\n', pos);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(pos, end - pos);
        pos = end + 1;
        const size_t at = line.find(" size:");
        if (line.rfind("Page ", 0) != 0 || at == std::string::npos) continue;
        std::string s = line.substr(at + 6, line.find(" pts") - at - 6);
        sizes.push_back(s.substr(s.find_first_not_of(' ')));
    }
    return sizes;
}

// Draws a line of text and a frame on the page.
void DrawPage(qrx::Dc& dc, const char* text) {
    dc.SetMapMode(qrx::MM_ANISOTROPIC);
    dc.SetWindowExt(1440, 1440);
    dc.SetViewportExt(dc.Device().dpiX, dc.Device().dpiY);
    dc.Rectangle(720, 720, 4320, 2160);
    dc.TextOut(1000, 1000, text);
}

class PrintJobTest : public qrx::testing::QrxTest {
protected:
    // A job to the PDF file with one page drawn and still open.
    static void JobWithAPage(const std::string& pdf, const char* text, std::unique_ptr<PrintJob>& job) {
        PrintTarget t;
        t.outputFile = pdf;
        job = PrintJob::Create(t, PageSetup{});
        ASSERT_TRUE(job);
        ASSERT_GT(job->StartDoc(text), 0);
        ASSERT_GT(job->StartPage(), 0);
        DrawPage(job->dc(), text);
    }
};

// Through the print system: a queue of the PDF printer driver.
TEST_F(PrintJobTest, PrintsThroughACupsQueue) {
    print_test::CupsQueue cups;
    if (!cups.Ready()) GTEST_SKIP() << cups.Reason();
    // The print system answers from the first question on: a process
    // that asked before the daemon was there does not see it.
    const auto names = qrx::PrinterNames();
    if (std::find(names.begin(), names.end(), print_test::CupsQueue::kQueue) == names.end())
        GTEST_SKIP() << "the print system was asked before the test's daemon started";
    EXPECT_EQ(qrx::DefaultPrinterName(), print_test::CupsQueue::kQueue);
    bool hasA4 = false;
    for (const qrx::PaperInfo& p : qrx::PrinterPapers(print_test::CupsQueue::kQueue))
        if (p.code == qrx::DMPAPER_A4 && p.width == 2100 && p.length == 2970) hasA4 = true;
    EXPECT_TRUE(hasA4);

    // The queue makes copies itself unless they are to be collated.
    for (bool collate : {false, true}) {
        PrintTarget copies;
        copies.copies = 3;
        copies.collate = collate;
        auto c = PrintJob::Create(copies, PageSetup{});
        ASSERT_TRUE(c);
        EXPECT_EQ(c->CopiesPerPass(), collate ? 1 : 3);
    }

    const std::string title = "qrxtest-" + std::to_string(::getpid());
    PrintTarget t;  // the default printer
    auto job = PrintJob::Create(t, PageSetup{});
    ASSERT_TRUE(job);
    EXPECT_EQ(job->DeviceName(), print_test::CupsQueue::kQueue);
    ASSERT_GT(job->StartDoc(title), 0);
    for (const char* text : {"CUPS PAGE ONE", "CUPS PAGE TWO"}) {
        job->ResetPage(PageSetup{});
        ASSERT_GT(job->StartPage(), 0);
        DrawPage(job->dc(), text);
        ASSERT_GT(job->EndPage(), 0);
    }
    ASSERT_GT(job->EndDoc(), 0);
    job.reset();

    const std::string out = print_test::CupsQueue::WaitForOutput(title, 30000);
    ASSERT_FALSE(out.empty()) << "the driver wrote nothing";
    std::string info, text;
    const bool tools = Tool("pdfinfo", {QString::fromStdString(out)}, info) &&
                       Tool("pdftotext", {QString::fromStdString(out), "-"}, text);
    QFile::remove(QString::fromStdString(out));
    if (!tools) GTEST_SKIP() << "poppler-utils are not installed";
    EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;
    EXPECT_NE(info.find("595 x 842"), std::string::npos) << info;
    // The driver sets the text in fonts of its own: each page holds some.
    const size_t feed = text.find('\f');
    ASSERT_NE(feed, std::string::npos);
    EXPECT_NE(text.substr(0, feed).find_first_not_of(" \n"), std::string::npos);
    EXPECT_NE(text.substr(feed + 1).find_first_not_of(" \n\f"), std::string::npos);
}

// A job for a printer is written whole into its spool file before the
// print system gets it: one the temporary folder has no room for fails,
// says that folder and why, reaches no printer and leaves nothing there.
TEST_F(PrintJobTest, ASpoolFileWithoutRoomReachesNoPrinter) {
    print_test::CupsQueue cups;
    if (!cups.Ready()) GTEST_SKIP() << cups.Reason();
    const auto names = qrx::PrinterNames();
    if (std::find(names.begin(), names.end(), print_test::CupsQueue::kQueue) == names.end())
        GTEST_SKIP() << "the print system was asked before the test's daemon started";
    const int jobs = qrx::CompletedPrintJobs();
    PrintTarget t;
    t.printer = print_test::CupsQueue::kQueue;
    auto job = PrintJob::Create(t, PageSetup{});
    ASSERT_TRUE(job);
    ASSERT_GT(job->StartDoc("qrxtest-full-" + std::to_string(::getpid())), 0);
    int r;
    {
        // Every file of the process stops growing here, as on a full disk.
        qrx::testing::FileSizeLimit full(2048);
        ASSERT_GT(job->StartPage(), 0);
        DrawPage(job->dc(), "NO ROOM");
        r = job->EndPage();
        if (r > 0) r = job->EndDoc();
    }
    job.reset();
    EXPECT_EQ(r, qrx::SP_OUTOFDISK);
    EXPECT_EQ(qrx::CompletedPrintJobs(), jobs);
    const qrx::Failure why = qrx::LastPrintFailure();
    EXPECT_EQ(why.cause, qrx::Cause::NoSpace);
    std::string temp = qrx::TempFolder();
    temp.pop_back();
    EXPECT_EQ(why.file, temp);
    EXPECT_EQ(QDir(QString::fromStdString(qrx::ToLinuxPath(temp))).entryList({"~WQPRN*"}, QDir::Files).join(" "), "");
}

// A job the print system's client does not take is no print: said with
// the printer and why (its own words, or that it is not there), the spool
// file gone.
TEST_F(PrintJobTest, AJobThePrintSystemDoesNotTakeIsSaidWithWhy) {
    print_test::CupsQueue cups;
    if (!cups.Ready()) GTEST_SKIP() << cups.Reason();
    const auto names = qrx::PrinterNames();
    if (std::find(names.begin(), names.end(), print_test::CupsQueue::kQueue) == names.end())
        GTEST_SKIP() << "the print system was asked before the test's daemon started";
    const QString reject = QStandardPaths::findExecutable("cupsreject");
    if (reject.isEmpty()) GTEST_SKIP() << "cupsreject is not installed";
    const std::string noPrograms = Root() + "/no-programs";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(noPrograms)));
    struct Case {
        const char* name;
        std::function<void()> before, after;
        std::string wordsStart;  // what the cause's words begin with
        bool more;               // followed by the client's own
    };
    const std::string path = ::getenv("PATH") ? ::getenv("PATH") : "";
    const auto run = [](const QString& program, const char* arg) {
        QProcess p;
        p.start(program, {arg});
        return p.waitForFinished(20000) && p.exitCode() == 0;
    };
    const Case cases[] = {
        {"the queue refuses jobs",
         [&] { ASSERT_TRUE(run(reject, print_test::CupsQueue::kQueue)); },
         [&] { run(QStandardPaths::findExecutable("cupsaccept"), print_test::CupsQueue::kQueue); },
         qrx::SJ("lp の終了コード 1：lp"), true},
        {"no client on the way",
         [&] { ::setenv("PATH", noPrograms.c_str(), 1); }, [&] { ::setenv("PATH", path.c_str(), 1); },
         qrx::SJ("lp がありません"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int jobs = qrx::CompletedPrintJobs();
        PrintTarget t;
        t.printer = print_test::CupsQueue::kQueue;
        auto job = PrintJob::Create(t, PageSetup{});
        ASSERT_TRUE(job);
        ASSERT_GT(job->StartDoc("qrxtest-refused-" + std::to_string(::getpid())), 0);
        ASSERT_GT(job->StartPage(), 0);
        DrawPage(job->dc(), "REFUSED");
        ASSERT_GT(job->EndPage(), 0);
        c.before();
        const int r = job->EndDoc();
        c.after();
        job.reset();
        EXPECT_EQ(r, qrx::SP_ERROR);
        EXPECT_EQ(qrx::CompletedPrintJobs(), jobs);
        const qrx::Failure why = qrx::LastPrintFailure();
        EXPECT_EQ(why.cause, qrx::Cause::NotSpooled);
        EXPECT_EQ(why.file, print_test::CupsQueue::kQueue);
        EXPECT_EQ(why.where.substr(0, c.wordsStart.size()), c.wordsStart) << qrx::Cp932ToUtf8(why.where);
        EXPECT_EQ(why.where.size() > c.wordsStart.size(), c.more) << qrx::Cp932ToUtf8(why.where);
        EXPECT_NE(qrx::Cp932ToUtf8(qrx::FileWithCause(why)).find("印刷システムが受け付けませんでした"),
                  std::string::npos);
        std::string temp = qrx::TempFolder();
        temp.pop_back();
        EXPECT_EQ(QDir(QString::fromStdString(qrx::ToLinuxPath(temp))).entryList({"~WQPRN*"}, QDir::Files).join(" "),
                  "");
    }
}

TEST_F(PrintJobTest, EveryPageHasItsOwnPaper) {
    const std::string pdf = Root() + "/mixed.pdf";
    PrintTarget t;
    t.outputFile = pdf;
    const PageSetup pages[] = {
        {qrx::DMPAPER_A4, qrx::DMORIENT_PORTRAIT, 0, 0},
        {qrx::DMPAPER_A3, qrx::DMORIENT_LANDSCAPE, 0, 0},
        {qrx::DMPAPER_B5, qrx::DMORIENT_PORTRAIT, 0, 0},
        {qrx::DMPAPER_USER, qrx::DMORIENT_PORTRAIT, 1000, 1500},
    };
    auto job = PrintJob::Create(t, pages[0]);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->CopiesPerPass(), 1);
    ASSERT_GT(job->StartDoc("mixed"), 0);
    for (const PageSetup& p : pages) {
        job->ResetPage(p);
        ASSERT_GT(job->StartPage(), 0);
        const qrx::Size phys = job->PhysicalPageSize();
        // The device context's size follows the paper.
        EXPECT_EQ(job->dc().Device().width, phys.cx);
        if (p.orientation == qrx::DMORIENT_LANDSCAPE)
            EXPECT_GT(phys.cx, phys.cy);
        else
            EXPECT_LT(phys.cx, phys.cy);
        DrawPage(job->dc(), "QRX PRINT PAGE");
        ASSERT_GT(job->EndPage(), 0);
    }
    ASSERT_GT(job->EndDoc(), 0);
    job.reset();

    QFile f(QString::fromStdString(pdf));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.read(5), "%PDF-");
    const std::vector<std::string> sizes = PageSizes(pdf, 4);
    if (sizes.empty()) GTEST_SKIP() << "pdfinfo is not installed";
    std::string all;
    for (const std::string& z : sizes) all += z + "; ";
    ASSERT_EQ(sizes.size(), 4u) << all;
    EXPECT_EQ(sizes[0], "595 x 842");   // A4
    EXPECT_EQ(sizes[1], "1191 x 842");  // A3 landscape
    EXPECT_EQ(sizes[2], "516 x 729");   // JIS B5
    EXPECT_EQ(sizes[3], "283 x 425");   // 100 x 150 mm
    std::string text;
    ASSERT_TRUE(Tool("pdftotext", {QString::fromStdString(pdf), "-"}, text));
    EXPECT_NE(text.find("QRX PRINT PAGE"), std::string::npos) << text;
}

// A PDF file appears only whole: while the job draws, the file's name
// still holds the earlier file, and a job that does not end well (thrown
// away, never ended, its new file not synced or not renamed into place)
// leaves that as it was, with no work file beside it or on the process's
// list. A job that ends well puts the whole new file in its place.
TEST_F(PrintJobTest, APdfFileAppearsOnlyWhole) {
    const std::string folder = Root() + "/out", pdf = folder + "/earlier.pdf";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    const std::string list = "C:\\TEMP\\QRXOWN\\QRXP" + std::to_string(::getpid()) + ".OWN";
    struct Case {
        const char* what;
        std::function<void(PrintJob&)> end;
        bool replaced;
    } cases[] = {
        {"thrown away",
         [](PrintJob& j) {
             j.Abort();
             EXPECT_LT(j.EndDoc(), 0);
         },
         false},
        {"never ended", [](PrintJob&) {}, false},
        {"not synced",
         [](PrintJob& j) {
             qrx::FailSyncAfterForTest(1);
             EXPECT_LT(j.EndDoc(), 0);
             qrx::FailSyncAfterForTest(0);
         },
         false},
        {"not renamed",
         [](PrintJob& j) {
             qrx::FailRenameAfterForTest(1);
             EXPECT_LT(j.EndDoc(), 0);
             qrx::FailRenameAfterForTest(0);
         },
         false},
        {"ended well", [](PrintJob& j) { EXPECT_GT(j.EndDoc(), 0); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(qrx::ToWindowsPath(pdf), "the earlier file");
        const int jobs = qrx::CompletedPrintJobs();
        std::unique_ptr<PrintJob> job;
        ASSERT_NO_FATAL_FAILURE(JobWithAPage(pdf, "WHOLE", job));
        EXPECT_EQ(job->OutputName(), pdf);
        ASSERT_GT(job->EndPage(), 0);
        EXPECT_EQ(ReadFile(qrx::ToWindowsPath(pdf)), "the earlier file");
        c.end(*job);
        job.reset();
        if (c.replaced) {
            QFile f(QString::fromStdString(pdf));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.read(5), "%PDF-");
            EXPECT_EQ(qrx::CompletedPrintJobs(), jobs + 1);
        } else {
            EXPECT_EQ(ReadFile(qrx::ToWindowsPath(pdf)), "the earlier file");
            EXPECT_EQ(qrx::CompletedPrintJobs(), jobs);
        }
        EXPECT_EQ(QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden).join(" ").toStdString(),
                  "earlier.pdf");
        EXPECT_EQ(ReadFile(list).find("earlier.pdf"), std::string::npos) << ReadFile(list);
    }
}

// A PDF printed into a folder the group shares is the user's alone until it
// is whole: its new copy is open to nobody else while the job draws, and
// takes the mode of the file it replaces once it is in place (a private
// PDF stays private), or the umask's for a new one.
TEST_F(PrintJobTest, APdfIsTheUsersAloneUntilItIsWhole) {
    const std::string folder = Root() + "/shared", pdf = folder + "/print.pdf";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    ASSERT_EQ(::chmod(folder.c_str(), 02775), 0);
    struct UmaskBack {
        mode_t was;
        ~UmaskBack() { ::umask(was); }
    } back{::umask(002)};
    struct Case {
        mode_t earlier;  // 0: no file there
        mode_t expected;
    } cases[] = {{0600, 0600}, {0640, 0640}, {0, 0664}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.earlier);
        QFile::remove(QString::fromStdString(pdf));
        if (c.earlier) {
            WriteFile(qrx::ToWindowsPath(pdf), "the earlier file");
            ASSERT_EQ(::chmod(pdf.c_str(), c.earlier), 0);
        }
        std::unique_ptr<PrintJob> job;
        ASSERT_NO_FATAL_FAILURE(JobWithAPage(pdf, "PRIVATE", job));
        ASSERT_GT(job->EndPage(), 0);
        int drawing = 0;
        for (const QFileInfo& f : QDir(QString::fromStdString(folder)).entryInfoList(QDir::Files | QDir::Hidden)) {
            if (f.fileName() == "print.pdf") continue;
            ++drawing;
            struct stat st;
            ASSERT_EQ(::stat(f.filePath().toStdString().c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 077, 0u) << f.fileName().toStdString() << " is open to others while it is drawn";
        }
        EXPECT_EQ(drawing, 1);
        EXPECT_GT(job->EndDoc(), 0);
        job.reset();
        struct stat st;
        ASSERT_EQ(::stat(pdf.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.expected);
    }
}

// The output's folder is walked once for the whole job: the PDF is made,
// put in place and thrown away in the folder it was made in, wherever that
// folder has gone meanwhile and whatever has taken its name, so a folder
// renamed during the print keeps no work file, and a link exchanged for
// another member's in a folder the group shares leads the PDF nowhere else.
TEST_F(PrintJobTest, TheOutputsFolderIsTheOneTheJobBeganIn) {
    const std::string out = Root() + "/out", moved = Root() + "/moved", mine = Root() + "/mine",
                      other = Root() + "/other";
    const std::string list = "C:\\TEMP\\QRXOWN\\QRXP" + std::to_string(::getpid()) + ".OWN";
    const auto files = [](const std::string& folder) {
        return QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden).join(" ").toStdString();
    };
    struct Case {
        const char* what;
        bool exchange;  // else the folder is renamed and another made at its name
        bool ended;     // else thrown away
    } cases[] = {
        {"folder renamed, ended", false, true},
        {"folder renamed, thrown away", false, false},
        {"link exchanged, ended", true, true},
        {"link exchanged, thrown away", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& f : {out, moved, mine, other}) QDir(QString::fromStdString(f)).removeRecursively();
        std::string target, landed, elsewhere;
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(out)));
        if (c.exchange) {
            // A folder the group shares: the user's own link to a folder
            // of the user's, the member's to another folder of the user's.
            ASSERT_EQ(::chmod(out.c_str(), 02775), 0);
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(mine)));
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(other)));
            WriteFile(qrx::ToWindowsPath(other + "/s.pdf"), "the user's other file");
            ASSERT_EQ(::symlink(mine.c_str(), (out + "/mine").c_str()), 0);
            ASSERT_EQ(::symlink(other.c_str(), (out + "/evil").c_str()), 0);
            ASSERT_EQ(::lchown((out + "/evil").c_str(), 65534, 65534), 0);
            target = out + "/mine/s.pdf";
            landed = mine;
            elsewhere = other;
        } else {
            target = out + "/s.pdf";
            landed = moved;
            elsewhere = out;
        }
        std::unique_ptr<PrintJob> job;
        ASSERT_NO_FATAL_FAILURE(JobWithAPage(target, "MOVED", job));
        ASSERT_GT(job->EndPage(), 0);
        if (c.exchange) {
            ASSERT_EQ(
                ::renameat2(AT_FDCWD, (out + "/mine").c_str(), AT_FDCWD, (out + "/evil").c_str(), RENAME_EXCHANGE), 0);
        } else {
            ASSERT_EQ(::rename(out.c_str(), moved.c_str()), 0);
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(out)));
        }
        if (c.ended) {
            EXPECT_GT(job->EndDoc(), 0);
        } else {
            job->Abort();
        }
        job.reset();
        if (c.ended) {
            EXPECT_EQ(files(landed), "s.pdf");
            QFile f(QString::fromStdString(landed + "/s.pdf"));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.read(5), "%PDF-");
        } else {
            EXPECT_EQ(files(landed), "");
        }
        // Nothing where the name leads now, and nothing left listed.
        EXPECT_EQ(files(elsewhere), c.exchange ? "s.pdf" : "");
        if (c.exchange) {
            EXPECT_EQ(ReadFile(qrx::ToWindowsPath(other + "/s.pdf")), "the user's other file");
        }
        EXPECT_EQ(ReadFile(list).find("s.pdf"), std::string::npos) << ReadFile(list);
    }
}

// A PDF file that cannot be written whole (no room left for it, a name
// longer than the file system takes, a name the code page cannot hold) is
// never put in place: the job fails and says the file and why, the earlier
// file stays as it was, and no work file is left beside it or listed.
TEST_F(PrintJobTest, APdfThatCannotBeWrittenWholeLeavesTheEarlierFile) {
    const std::string folder = Root() + "/out";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    const std::string list = "C:\\TEMP\\QRXOWN\\QRXP" + std::to_string(::getpid()) + ".OWN";
    struct Case {
        const char* what;
        std::string name;
        rlim_t room;  // bytes a file may grow to; 0: no limit
        bool made;    // the job is made, and fails at its end
        qrx::Cause cause;
        std::string file;  // as said (CP932)
    } cases[] = {
        {"a full disk", "earlier.pdf", 1024, true, qrx::Cause::NoSpace, qrx::ToWindowsPath(folder + "/earlier.pdf")},
        {"a name too long", std::string(252, 'n') + ".pdf", 0, false, qrx::Cause::NameTooLong,
         qrx::ToWindowsPath(folder + "/" + std::string(252, 'n') + ".pdf")},
        {"a name the code page cannot hold", "Jos\xC3\xA9.pdf", 0, false, qrx::Cause::NoCp932Name,
         folder + "/Jos?.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string pdf = folder + "/" + c.name;
        const bool earlier = c.cause != qrx::Cause::NameTooLong;
        if (earlier) {
            QFile f(QString::fromStdString(pdf));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("the earlier file");
        }
        const int jobs = qrx::CompletedPrintJobs();
        PrintTarget t;
        t.outputFile = pdf;
        qrx::Failure why;
        std::unique_ptr<PrintJob> job;
        {
            std::optional<qrx::testing::FileSizeLimit> full;
            if (c.room) full.emplace(c.room);
            job = PrintJob::Create(t, PageSetup{}, &why);
            ASSERT_EQ(bool(job), c.made);
            if (job) {
                ASSERT_GT(job->StartDoc("FULL"), 0);
                ASSERT_GT(job->StartPage(), 0);
                DrawPage(job->dc(), "FULL");
                int r = job->EndPage();
                if (r > 0) r = job->EndDoc();
                EXPECT_EQ(r, qrx::SP_OUTOFDISK);
                why = qrx::LastPrintFailure();
            }
            job.reset();
        }
        EXPECT_EQ(why.cause, c.cause);
        EXPECT_EQ(qrx::Cp932ToUtf8(why.file), c.file);
        EXPECT_EQ(qrx::LastPrintFailure().cause, c.cause);
        EXPECT_EQ(qrx::CompletedPrintJobs(), jobs);
        QFile f(QString::fromStdString(pdf));
        if (earlier) {
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll().toStdString(), "the earlier file");
        } else {
            EXPECT_FALSE(f.exists());
        }
        EXPECT_EQ(QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden).size(), earlier ? 1 : 0);
        EXPECT_EQ(ReadFile(list).find("/out/"), std::string::npos) << ReadFile(list);
        if (earlier) f.remove();
    }
}

// A print that must show all its document holds (a direct print) is
// thrown away at its end when its drawing met a file another member's link
// kept from being read: the earlier PDF stays. A settings file read so
// (taken with its defaults) stops nothing, nor does any refused read when
// prints need not show everything.
TEST_F(PrintJobTest, AJobThatNeedsEveryReadIsNotMadeWhenADrawingsReadIsRefused) {
    const std::string shared = Root() + "/shared", pdf = Root() + "/out.pdf";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Root() + "/elsewhere")));
    WriteFile(qrx::ToWindowsPath(Root() + "/elsewhere/picture.jpg"), "a picture");
    WriteFile(qrx::ToWindowsPath(Root() + "/elsewhere/QRXWEB.INI"), "[OPTION]\r\nA=1\r\n");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(shared)));
    ASSERT_EQ(::chmod(shared.c_str(), 02775), 0);
    ASSERT_EQ(::symlink((Root() + "/elsewhere").c_str(), (shared + "/member").c_str()), 0);
    ASSERT_EQ(::lchown((shared + "/member").c_str(), 65534, 65534), 0);
    const std::string behind = qrx::ToWindowsPath(shared + "/member");
    struct Case {
        const char* what;
        bool need;
        std::function<void()> read;  // done while the page is drawn
        bool made;
    } cases[] = {
        {"a picture refused", true, [&] { EXPECT_LT(qrx::FileOpen(behind + "\\picture.jpg", qrx::kOpenRead), 0); },
         false},
        {"settings refused", true,
         [&] {
             EXPECT_EQ(qrx::GetProfileInt("OPTION", "A", 7, behind + "\\QRXWEB.INI"), 7);
             EXPECT_TRUE(qrx::ReadRefusalWatch::OfRun().Met());
         },
         true},
        {"nothing refused", true, [] {}, true},
        {"a picture refused, prints need not show everything", false,
         [&] { EXPECT_LT(qrx::FileOpen(behind + "\\picture.jpg", qrx::kOpenRead), 0); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qrx::StartRunForTest();
        WriteFile(qrx::ToWindowsPath(pdf), "the earlier file");
        qrx::SetPrintsNeedEveryRead(c.need);
        std::unique_ptr<PrintJob> job;
        ASSERT_NO_FATAL_FAILURE(JobWithAPage(pdf, "READS", job));
        c.read();
        ASSERT_GT(job->EndPage(), 0);
        EXPECT_EQ(job->EndDoc() > 0, c.made);
        job.reset();
        qrx::SetPrintsNeedEveryRead(false);
        EXPECT_EQ(ReadFile(qrx::ToWindowsPath(pdf)).substr(0, 5), c.made ? "%PDF-" : "the e");
        EXPECT_EQ(QDir(QString::fromStdString(Root())).entryList(QDir::Files | QDir::Hidden).join(" ").toStdString(),
                  "out.pdf");
    }
}

TEST_F(PrintJobTest, TargetsThatCannotBePrintedOn) {
    PrintTarget noFolder;
    noFolder.outputFile = Root() + "/no/such/folder/x.pdf";
    EXPECT_FALSE(PrintJob::Create(noFolder, PageSetup{}));
    PrintTarget readOnly;
    readOnly.outputFile = Root() + "/read-only.pdf";
    WriteFile(qrx::ToWindowsPath(readOnly.outputFile), "kept");
    ASSERT_TRUE(qrx::SetFileReadOnly(qrx::ToWindowsPath(readOnly.outputFile), true));
    EXPECT_FALSE(PrintJob::Create(readOnly, PageSetup{}));
    EXPECT_EQ(ReadFile(qrx::ToWindowsPath(readOnly.outputFile)), "kept");
    PrintTarget noPrinter;
    noPrinter.printer = "no-such-printer-of-the-test";
    EXPECT_FALSE(PrintJob::Create(noPrinter, PageSetup{}));
    EXPECT_TRUE(qrx::PrinterPapers("no-such-printer-of-the-test").empty());
    EXPECT_FALSE(qrx::PrintFileOnPrinter(Root() + "/missing.pdf", ""));
}

TEST(PrintPapers, SizesOfThePaperCodes) {
    struct Case {
        int code, width, length;
    };
    const Case cases[] = {{8, 2970, 4200}, {9, 2100, 2970}, {12, 2570, 3640}, {13, 1820, 2570}};
    for (const Case& c : cases) {
        int w = 0, l = 0;
        ASSERT_TRUE(qrx::PaperCodeSize(c.code, w, l)) << c.code;
        EXPECT_EQ(w, c.width) << c.code;
        EXPECT_EQ(l, c.length) << c.code;
    }
    int w = 0, l = 0;
    EXPECT_FALSE(qrx::PaperCodeSize(256, w, l));
    EXPECT_FALSE(qrx::PaperCodeSize(0, w, l));
}

}  // namespace
