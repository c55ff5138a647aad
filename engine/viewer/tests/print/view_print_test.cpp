// Printing the page view's document into PDF files through the same path a
// printer takes, checked with poppler's tools where they are installed;
// the print and option dialogs; a printer that cannot be reached.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/common/ui/ui_settings.h"
#include "engine/document/figures/fig_env.h"
#include "engine/document/figures/macro_hook.h"
#include "engine/document/package/package.h"
#include "engine/extdata/calc/calc_exchange.h"
#include "engine/viewer/engine/kept_texts.h"
#include "engine/viewer/print/print_view.h"
#include "engine/viewer/print/printer_x.h"
#include "engine/viewer/print/printout.h"
#include "engine/viewer/tests/view/view_fixture.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/print/printer.h"
#include "platform/tests/print_cups_env.h"
#include "platform/ui/controls.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window_p.h"
#include "platform/winpath.h"
#include "testing/dialog_driver.h"
#include "testing/modal_hand.h"

namespace {

using view_test::DocSpec;
using view_test::ViewTest;

// A tool's output, or none when it is not installed.
bool RunTool(const char* tool, const QStringList& args, std::string& out) {
    if (QStandardPaths::findExecutable(tool).isEmpty()) return false;
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(30000)) return false;
    out = p.readAllStandardOutput().toStdString();
    return p.exitCode() == 0;
}

const qrx::testing::DialogRecord* RecordOf(const qrx::testing::DialogDriver& d, int id) {
    for (const auto& r : d.Records())
        if (r.templateId == id) return &r;
    return nullptr;
}

class ViewPrintTest : public ViewTest {
protected:
    TGWinMain* OpenSample() {
        TGWinMain* v = Create();
        WriteFile("C:\\S.WQD", engine_test::SampleBytes("sample1.wqd"));
        EXPECT_EQ(Open("C:\\S.WQD"), 0);
        EXPECT_EQ(v->ShownKind, 0);
        qrx::testing::MakeFolders("C:\\OUT");
        return v;
    }
    TGWinMain* OpenMade(const DocSpec& d) {
        TGWinMain* v = Create();
        WritePackage("C:\\M.WQD", MakePackage({d}));
        EXPECT_EQ(Open("C:\\M.WQD"), 0);
        qrx::testing::MakeFolders("C:\\OUT");
        return v;
    }
    // Pages and the first page's size line of a PDF; false without pdfinfo.
    static bool PdfInfo(const char* winPath, int& pages, std::string& size) {
        std::string out;
        if (!RunTool("pdfinfo", {QString::fromStdString(qrx::ToLinuxPath(winPath))}, out)) return false;
        auto value = [&](const std::string& key) {
            size_t at = out.find(key);
            if (at == std::string::npos) return std::string();
            size_t end = out.find('\n', at);
            std::string v = out.substr(at + key.size(), end - at - key.size());
            return v.substr(v.find_first_not_of(' '));
        };
        pages = std::atoi(value("Pages:").c_str());
        size = value("Page size:");
        return true;
    }
};

TEST_F(ViewPrintTest, DirectPrintToAPdfFileMakesEveryPage) {
    TGWinMain* v = OpenSample();
    const int pages = std::max({v->DataDoc->GetUsedPageCount(), CountListPrintPages(*v), 1});
    v->PrintDirect(false, "PDF", "", "C:\\OUT\\DIRECT.PDF");
    EXPECT_EQ(v->Printing, 0);
    EXPECT_EQ(PrintingFlag, 0);
    const std::string bytes = ReadFile("C:\\OUT\\DIRECT.PDF");
    ASSERT_GE(bytes.size(), 5u);
    EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
    EXPECT_TRUE(ViewerBoxes().empty()) << BoxTexts();
    int n = 0;
    std::string size;
    if (!PdfInfo("C:\\OUT\\DIRECT.PDF", n, size)) GTEST_SKIP() << "pdfinfo is not installed";
    EXPECT_EQ(n, pages);
    EXPECT_NE(size.find("pts"), std::string::npos) << size;
    std::string text;
    ASSERT_TRUE(RunTool("pdftotext", {QString::fromStdString(qrx::ToLinuxPath("C:\\OUT\\DIRECT.PDF")), "-"}, text));
    // The sample's texts are on the paper (pdftotext answers UTF-8).
    EXPECT_NE(text.find("工事名"), std::string::npos) << text;
    EXPECT_NE(text.find("見本工事"), std::string::npos) << text;
}

TEST_F(ViewPrintTest, PagesKeepTheirPaperAndOrientation) {
    DocSpec d;
    d.formPages = 1;
    TGWinMain* v = OpenMade(d);
    ASSERT_NE(v->FormDoc, nullptr);
    GPageSize ps;
    v->FormDoc->GetPageSize(ps);
    ps.paper = 8;  // A3 landscape printed on A3
    ps.orientation = 2;
    ps.width = 23811;
    ps.height = 16838;
    v->FormDoc->SetPageSize(ps);
    v->PrintDirect(false, "PDF", "", "C:\\OUT\\A3.PDF");
    int n = 0;
    std::string size;
    if (!PdfInfo("C:\\OUT\\A3.PDF", n, size)) GTEST_SKIP() << "pdfinfo is not installed";
    EXPECT_EQ(n, 1);
    // 420 x 297 mm in points, landscape.
    EXPECT_EQ(size.rfind("1191 x 842 pts", 0), 0u) << size;
}

TEST_F(ViewPrintTest, PageLimitAndDialogRangePrintTheChosenPages) {
    DocSpec d;
    d.formPages = 3;
    d.entryPages = 3;
    d.items.push_back(view_test::TextItem("PRINT_MAXPAGE", "2"));
    TGWinMain* v = OpenMade(d);
    ASSERT_NE(v->DataDoc, nullptr);
    v->Printer->SetPrinter("", "PDF", "C:\\OUT\\RANGE.PDF");
    qrx::testing::DialogDriver driver;
    driver.When(IDD_PRINT).Press(qrx::IDOK);
    v->Print();
    const qrx::testing::DialogRecord* dialog = RecordOf(driver, IDD_PRINT);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->caption, std::string("QrxView") + qrx::SJ(" : 印刷"));
    // The limit is the range's end; the current page is offered.
    EXPECT_EQ(v->Printer->GetData().MaxPage, 2);
    EXPECT_EQ(dialog->texts.at(1152), "1");
    EXPECT_FALSE(dialog->enabled.at(1057));  // never a selection
    // The progress dialog showed the job.
    const qrx::testing::DialogRecord* progress = RecordOf(driver, IDD_PRINT_ABORT);
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(v->Printer->FromPage, 1);
    EXPECT_EQ(v->Printer->ToPage, 2);
    EXPECT_EQ(v->DataDoc->GetCurrentPage(), 0);  // back on the page shown
    EXPECT_EQ(v->Printing, 0);
    int n = 0;
    std::string size;
    if (!PdfInfo("C:\\OUT\\RANGE.PDF", n, size)) GTEST_SKIP() << "pdfinfo is not installed";
    EXPECT_EQ(n, 2);
}

TEST_F(ViewPrintTest, DialogPageRangeIsChecked) {
    DocSpec d;
    d.formPages = 3;
    d.entryPages = 3;
    TGWinMain* v = OpenMade(d);
    v->Printer->SetPrinter("", "PDF", "C:\\OUT\\TWO.PDF");
    qrx::testing::DialogDriver driver;
    driver.When(IDD_PRINT)
        .Check(1058, qrx::BST_CHECKED)
        .Type(1152, "2")
        .Type(1153, "9")
        .Press(qrx::IDOK)
        .Type(1153, "3")
        .Press(qrx::IDOK);
    v->Print();
    ASSERT_NE(RecordOf(driver, IDD_PRINT), nullptr);
    EXPECT_EQ(v->Printer->FromPage, 2);
    EXPECT_EQ(v->Printer->ToPage, 3);
    int n = 0;
    std::string size;
    if (!PdfInfo("C:\\OUT\\TWO.PDF", n, size)) GTEST_SKIP() << "pdfinfo is not installed";
    EXPECT_EQ(n, 2);
}

TEST_F(ViewPrintTest, DialogTakesCopiesAndCollation) {
    TGWinMain* v = OpenSample();
    v->Printer->SetPrinter("", "PDF", "C:\\OUT\\COPIES.PDF");
    qrx::testing::DialogDriver driver;
    // No copies at all is refused with a word; three, not collated, are taken.
    driver.When(IDD_PRINT)
        .Type(1154, "0")
        .Press(qrx::IDOK)
        .Type(1154, "3")
        .Check(1041, qrx::BST_UNCHECKED)
        .Press(qrx::IDOK);
    v->Print();
    ASSERT_NE(RecordOf(driver, IDD_PRINT), nullptr);
    EXPECT_EQ(RecordOf(driver, IDD_PRINT)->checks.at(1041), qrx::BST_CHECKED);  // collated at first
    int copyBoxes = 0;
    for (const auto& c : boxes->Calls())
        if (c.text == qrx::SJ("部数は 1 から 9999 の間で指定してください。")) ++copyBoxes;
    EXPECT_EQ(copyBoxes, 1) << BoxTexts();
    const TPrintDialogX::TData& data = v->Printer->GetData();
    EXPECT_EQ(data.Copies, 3);
    EXPECT_EQ(data.Flags & PD_COLLATE, 0u);
    // A file holds one copy: one pass.
    EXPECT_EQ(v->Printer->PassesRun, 1);
    EXPECT_EQ(ReadFile("C:\\OUT\\COPIES.PDF").substr(0, 5), "%PDF-");
    // A direct print makes one copy whatever the dialog kept.
    v->PrintDirect(false, nullptr, nullptr, nullptr);
    EXPECT_EQ(v->Printer->GetData().Copies, 1);
}

TEST_F(ViewPrintTest, DirectPrintKeepsTheRangeOfAnEarlierDialog) {
    DocSpec d;
    d.formPages = 3;
    d.entryPages = 3;
    TGWinMain* v = OpenMade(d);
    TPrinterX& printer = *v->Printer;
    printer.SetPrinter("", "PDF", "C:\\OUT\\KEPT.PDF");
    struct Case {
        const char* what;
        uint32_t flags;
        int from, to, pages;
        int wantFrom, wantTo;
    };
    const Case cases[] = {
        {"no earlier range: all pages", PD_COLLATE, -1, -1, 3, 1, 3},
        {"earlier range kept", PD_PAGENUMS, 2, 3, 3, 2, 3},
        {"earlier range fitted to fewer pages", PD_PAGENUMS, 2, 5, 2, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        printer.GetData().Flags = c.flags;
        printer.GetData().FromPage = c.from;
        printer.GetData().ToPage = c.to;
        printer.GetData().Copies = 4;
        TPrintoutX printout(v, c.pages, 0, false);
        ASSERT_TRUE(printer.SetupPageRange(v, printout, false));
        EXPECT_EQ(printer.FromPage, c.wantFrom);
        EXPECT_EQ(printer.ToPage, c.wantTo);
        EXPECT_EQ(printer.GetData().Copies, 1);
        EXPECT_TRUE(printer.GetData().Flags & PD_NOSELECTION);
    }
    // Without pages the range is open: the printout's own count ends it.
    TPrintoutX none(v, 0, 0, false);
    printer.GetData().Flags = 0;
    ASSERT_TRUE(printer.SetupPageRange(v, none, false));
    EXPECT_EQ(printer.FromPage, 1);
    EXPECT_EQ(printer.ToPage, INT_MAX);
    EXPECT_TRUE(printer.GetData().Flags & PD_NOPAGENUMS);
}

TEST_F(ViewPrintTest, NoPrinterObjectEndsTheJobQuietly) {
    TGWinMain* v = OpenSample();
    TPrinterX* kept = v->Printer;
    v->Printer = nullptr;
    v->Print();
    EXPECT_EQ(v->Printing, 0);
    v->PrintDirect(false, nullptr, nullptr, nullptr);
    EXPECT_EQ(v->Printing, 0);
    v->Printer = kept;
    // A print request while a job runs does nothing.
    v->Printing = 1;
    v->PrintDirect(false, "PDF", "", "C:\\OUT\\BUSY.PDF");
    EXPECT_EQ(v->Printer, kept);
    EXPECT_FALSE(qrx::FileExists("C:\\OUT\\BUSY.PDF"));
    v->Printing = 0;
}

TEST_F(ViewPrintTest, PrinterErrorClearsEverythingTheJobSet) {
    TGWinMain* v = OpenSample();
    // A printer that does not exist: no device context can be made.
    v->PrintDirect(false, "NO-SUCH-PRINTER-Q", "", "");
    EXPECT_EQ(v->Printing, 0);
    EXPECT_EQ(PrintingFlag, 0);
    EXPECT_TRUE(v->IsEnabled());
    ASSERT_FALSE(boxes->Calls().empty());
    // The printer error, and the printer named with why.
    EXPECT_EQ(boxes->Calls().back().text,
              qrx::SJ("ﾌﾟﾘﾝﾀｴﾗｰ\nNO-SUCH-PRINTER-Q（そのような名前のプリンタはありません）"));
    // A second job is not refused afterwards.
    v->PrintDirect(false, "PDF", "", "C:\\OUT\\AFTER.PDF");
    EXPECT_EQ(ReadFile("C:\\OUT\\AFTER.PDF").substr(0, 5), "%PDF-");
}

// A PDF file whose folder is missing: the printer error says which folder,
// as the user knows it (its Linux form), and nothing is made.
TEST_F(ViewPrintTest, AMissingFolderOfThePdfFileIsNamed) {
    TGWinMain* v = OpenSample();
    for (const char* folder : {"C:\\NODIR", "C:\\OUT\\A\\B"}) {
        SCOPED_TRACE(folder);
        v->PrintDirect(false, "PDF", "", (std::string(folder) + "\\X.PDF").c_str());
        EXPECT_EQ(v->Printing, 0);
        ASSERT_FALSE(boxes->Calls().empty());
        EXPECT_EQ(boxes->Calls().back().text,
                  qrx::SJ("ﾌﾟﾘﾝﾀｴﾗｰ\n出力先のフォルダがありません: ") + qrx::Utf8ToCp932(qrx::ToLinuxPath(folder)));
        EXPECT_FALSE(qrx::FileExists(folder));
    }
}

TEST_F(ViewPrintTest, CancelledDialogPrintsNothing) {
    TGWinMain* v = OpenSample();
    v->Printer->SetPrinter("", "PDF", "C:\\OUT\\NONE.PDF");
    qrx::testing::DialogDriver driver;
    driver.When(IDD_PRINT).Press(qrx::IDCANCEL);
    v->Print();
    EXPECT_EQ(ReadFile("C:\\OUT\\NONE.PDF"), "");
    EXPECT_EQ(v->Printing, 0);
}

TEST_F(ViewPrintTest, PrintMacroThatRefusesStopsTheDialogPrint) {
    DocSpec d;
    d.items.push_back(view_test::TextItem("EVT_ONPRINT", "print"));
    TGWinMain* v = OpenMade(d);
    Package().EditingAllowed = 1;
    std::vector<std::string> ran;
    bool refuse = true;
    // A run refuses the way a calculation does: it leaves a return word.
    const MacroRunner kept = SetMacroRunner([&](qrx::Hwnd, const char* text) {
        ran.push_back(text);
        if (refuse) CalcReturnWord() = "/E";
        return 0;
    });
    v->Printer->SetPrinter("", "PDF", "C:\\OUT\\MACRO.PDF");
    qrx::testing::DialogDriver driver;
    driver.When(IDD_PRINT).Press(qrx::IDOK);
    v->Print();
    EXPECT_EQ(ran, std::vector<std::string>{"print"});
    EXPECT_EQ(RecordOf(driver, IDD_PRINT), nullptr) << "no dialog after a refusal";
    EXPECT_EQ(ReadFile("C:\\OUT\\MACRO.PDF"), "");
    EXPECT_EQ(v->Printing, 0);

    refuse = false;
    v->Print();
    EXPECT_EQ(ran.size(), 2u);
    EXPECT_NE(RecordOf(driver, IDD_PRINT), nullptr);
    EXPECT_EQ(ReadFile("C:\\OUT\\MACRO.PDF").substr(0, 5), "%PDF-");

    // A direct print never asks the macro.
    refuse = true;
    ran.clear();
    v->PrintDirect(false, "PDF", "", "C:\\OUT\\DIRECT.PDF");
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(ReadFile("C:\\OUT\\DIRECT.PDF").substr(0, 5), "%PDF-");
    SetMacroRunner(kept);
}

TEST_F(ViewPrintTest, PrintSortOrderSkipsPagesTheDocumentLacks) {
    DocSpec d;
    d.formPages = 3;
    d.entryPages = 3;
    d.items.push_back(view_test::TableItem("PRINT_SORT", {"P"}, {{"2"}, {"0"}, {"1"}, {"-1"}, {"7"}, {"abc"}}));
    TGWinMain* v = OpenMade(d);
    ASSERT_NE(v->DataDoc, nullptr);
    v->ReadPrintItems();
    EXPECT_EQ(v->PrintSorted, 1);
    struct Case {
        int position;
        bool printed;
        int dataPage;
    };
    const Case cases[] = {{0, true, 2},   {1, true, 0},   {2, true, 1},
                          {3, false, -1}, {4, false, -1}, {5, true, 0},  // not a number reads as 0
                          {6, true, 0}};                                 // past the rows: "" reads as 0
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(v->PrintPageInfo(c.position), c.printed);
        if (c.printed) {
            EXPECT_EQ(v->DataDoc->GetCurrentPage(), c.dataPage);
        }
    }
}

TEST_F(ViewPrintTest, SortedJobLeavesOutPagesTheDocumentLacks) {
    DocSpec d;
    d.formPages = 3;
    d.entryPages = 3;
    d.items.push_back(view_test::TableItem("PRINT_SORT", {"P"}, {{"2"}, {"9"}, {"0"}}));
    TGWinMain* v = OpenMade(d);
    v->Printer->SetPrinter("", "PDF", "C:\\OUT\\SORTED.PDF");
    qrx::testing::DialogDriver driver;
    driver.When(IDD_PRINT).Press(qrx::IDOK);
    v->Print();
    EXPECT_EQ(v->Printer->Error, 1);
    EXPECT_EQ(v->DataDoc->GetCurrentPage(), 0);
    int n = 0;
    std::string size;
    if (!PdfInfo("C:\\OUT\\SORTED.PDF", n, size)) GTEST_SKIP() << "pdfinfo is not installed";
    EXPECT_EQ(n, 2);
}

TEST_F(ViewPrintTest, OptionsDialogTakesMagnificationFrom50To150) {
    struct Case {
        const char* text;
        bool accepted;
    };
    const Case cases[] = {{"49", false}, {"abc", false}, {"151", false}, {"", false}, {"50", true}, {"150", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PrintOptions o;
        o.magnification = 100;
        qrx::testing::DialogDriver driver;
        driver.When(IDD_PRINT_OPTIONS).Type(301, c.text).Pick(703, 0).Check(801, qrx::BST_CHECKED).Press(qrx::IDOK);
        TPrintOptionDialog dlg(static_cast<qrx::Window*>(nullptr), o);
        const int r = dlg.Execute();
        if (c.accepted) {
            EXPECT_EQ(r, qrx::IDOK);
            EXPECT_EQ(o.magnification, std::atoi(c.text));
            EXPECT_EQ(o.paperForA4, 8);  // the first entry is A3
            EXPECT_EQ(o.printBackground, 1);
        } else {
            EXPECT_EQ(r, qrx::testing::DialogDriver::kLeftOpen);
            EXPECT_EQ(o.magnification, 100);
        }
    }
}

TEST_F(ViewPrintTest, OptionsDialogShowsTheStoredOptions) {
    PrintOptions o;
    o.paperForA3 = 9;
    o.paperForB4 = 7;  // no such entry: nothing chosen, -1 on OK
    o.magnification = 80;
    qrx::testing::DialogDriver driver;
    driver.When(IDD_PRINT_OPTIONS).Press(qrx::IDOK);
    TPrintOptionDialog dlg(static_cast<qrx::Window*>(nullptr), o);
    EXPECT_EQ(dlg.Execute(), qrx::IDOK);
    ASSERT_EQ(driver.Records().size(), 1u);
    const auto& rec = driver.Records()[0];
    EXPECT_EQ(rec.texts.at(301), "80");
    EXPECT_EQ(rec.items.at(701).size(), 4u);
    EXPECT_EQ(rec.selections.at(701), 2);
    EXPECT_EQ(o.paperForA3, 9);
    EXPECT_EQ(o.paperForB4, -1);
}

TEST_F(ViewPrintTest, ListFormPageCountFollowsTheTableRows) {
    DocSpec d;
    d.listForm = 1;
    d.formPages = 2;
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 23; ++i) rows.push_back({"r" + std::to_string(i)});
    Tkdat t = view_test::TableItem("T", {"A"}, rows);
    t.table.firstPageRows = 10;
    t.table.contRows = 20;
    t.table.rowCount = -1;
    d.items.push_back(t);
    TGWinMain* v = OpenMade(d);
    EXPECT_EQ(CountListPrintPages(*v), 2);
}

// A printer object whose user presses Cancel as soon as the job starts.
class CancellingPrinter : public TPrinterX {
public:
    std::unique_ptr<TPrinterXAbortDlg> CreateAbortWindow(qrx::Window* parent, TPrintoutX& printout) override {
        auto dlg = TPrinterX::CreateAbortWindow(parent, printout);
        if (dlg) dlg->SendItemMessage(qrx::IDCANCEL, qrx::BM_CLICK);
        return dlg;
    }
};

TEST_F(ViewPrintTest, CancelStopsTheJobAndSaysSo) {
    TGWinMain* v = OpenSample();
    delete v->Printer;
    v->Printer = new CancellingPrinter;
    v->Printer->SetPrinter("", "PDF", "C:\\OUT\\CANCEL.PDF");
    qrx::testing::DialogDriver driver;
    v->PrintDirect(false, nullptr, nullptr, nullptr);
    EXPECT_EQ(UserAbort, 1);
    EXPECT_EQ(v->Printer->Error, qrx::SP_APPABORT);
    ASSERT_FALSE(boxes->Calls().empty());
    const auto& box = boxes->Calls().back();
    EXPECT_EQ(box.caption, qrx::SJ("印刷ｴﾗｰ"));
    std::string title;
    int count = 0;
    v->GetPrintPageCount(title, count);
    EXPECT_EQ(box.text, "'" + title + " P1" + qrx::SJ("' は印刷されません。\n印刷はｷｬﾝｾﾙされました。"));
    // Nothing of the job is left, and the view takes the next one.
    EXPECT_FALSE(qrx::FileExists("C:\\OUT\\CANCEL.PDF"));
    EXPECT_EQ(v->Printing, 0);
    EXPECT_TRUE(v->IsEnabled());
}

// A printer object whose windows are taken away from outside as its job
// starts: the program's window destroyed by another program, or ended by
// an ending signal, while the job still draws for it.
class WindowTakenAwayPrinter : public TPrinterX {
public:
    std::unique_ptr<TPrinterXAbortDlg> CreateAbortWindow(qrx::Window* parent, TPrintoutX& printout) override {
        auto dlg = TPrinterX::CreateAbortWindow(parent, printout);
        top = qrx::GetTopLevel(parent->Handle());
        qrx::NoteWindowLost(top);
        return dlg;
    }
    qrx::Hwnd top = 0;
};

TEST_F(ViewPrintTest, AWindowTakenAwayDuringAJobGoesOnlyOnceTheJobHasStopped) {
    // With the progress dialog and without it (the job's loop holds the
    // windows either way).
    for (const char* options : {"", "OPCDD"}) {
        SCOPED_TRACE(options);
        TGWinMain* v = OpenSample();
        SetDocOptionText(options);
        auto* printer = new WindowTakenAwayPrinter;
        delete v->Printer;
        v->Printer = printer;
        v->Printer->SetPrinter("", "PDF", "C:\\OUT\\GONE.PDF");
        WriteFile("C:\\OUT\\GONE.PDF", "the earlier PDF");
        const size_t boxesBefore = boxes->Calls().size();
        v->PrintDirect(false, nullptr, nullptr, nullptr);
        ASSERT_NE(printer->top, 0u);
        // The job stopped for it and the window is still there when the
        // job is over; nothing of the job was put in place, and nobody is
        // asked to read an error box about it.
        EXPECT_TRUE(qrx::IsWindow(printer->top));
        EXPECT_EQ(v->Printing, 0);
        EXPECT_LT(printer->Error, 0);
        const std::string kept = ReadFile("C:\\OUT\\GONE.PDF");
        EXPECT_TRUE(kept == "the earlier PDF") << "replaced by " << kept.size() << " bytes";
        EXPECT_EQ(boxes->Calls().size(), boxesBefore) << BoxTexts();
        // Then it goes.
        const qrx::Hwnd top = printer->top;
        EXPECT_TRUE(qrx::RunLoopUntil([top] { return !qrx::IsWindow(top); }, 10000));
        EngineDelete();
        host.reset();
    }
}

TEST_F(ViewPrintTest, OptionOpcddPrintsWithoutTheProgressDialog) {
    TGWinMain* v = OpenSample();
    struct Case {
        const char* options;
        bool progress;
    };
    const Case cases[] = {{"", true}, {"OPCDD", false}, {"X\nopcdd\n", false}, {"OPCDDX", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        SetDocOptionText(c.options);
        v->Printer->SetPrinter("", "PDF", "C:\\OUT\\Q.PDF");
        qrx::testing::DialogDriver driver;
        v->PrintDirect(false, nullptr, nullptr, nullptr);
        EXPECT_EQ(RecordOf(driver, IDD_PRINT_ABORT) != nullptr, c.progress);
        EXPECT_EQ(ReadFile("C:\\OUT\\Q.PDF").substr(0, 5), "%PDF-");
    }
}

// The printer list of the dialog as shown: the last entry asks for a PDF file.
int PdfAskEntry(const qrx::testing::DialogRecord& r) {
    const auto it = r.items.find(1139);
    if (it == r.items.end() || it->second.empty()) return -1;
    return it->second.back() == qrx::SJ("PDF ファイルに出力...") ? int(it->second.size()) - 1 : -1;
}

TEST_F(ViewPrintTest, DialogPrintsIntoAPdfFileItAsksFor) {
    TGWinMain* v = OpenSample();
    v->Printer->ClearDevice();
    qrx::testing::DialogDriver driver;
    // The question is cancelled first (the print dialog stays), then answered
    // with a name without its extension.
    driver.CancelNext();
    driver.AnswerFile("C:\\OUT\\ASKED");
    int askAt = -1;
    driver.When(IDD_PRINT)
        .Do([&](qrx::Dialog& d) { askAt = PdfAskEntry(qrx::testing::DialogDriver::Record(d)); })
        .Press(qrx::IDOK)
        .Snapshot()
        .Press(qrx::IDOK);
    v->Print();
    ASSERT_GE(askAt, 0);
    // Without a printer the PDF entry is the one chosen.
    EXPECT_EQ(RecordOf(driver, IDD_PRINT)->selections.at(1139), askAt);
    ASSERT_EQ(driver.CommonCalls().size(), 2u);
    EXPECT_EQ(driver.CommonCalls()[0].kind, qrx::CommonDialogCall::kSave);
    EXPECT_EQ(driver.CommonCalls()[0].title, qrx::SJ("PDF ファイルに出力"));
    EXPECT_EQ(driver.Records().size(), 3u);  // the dialog was still open after the cancelled question
    EXPECT_EQ(ReadFile("C:\\OUT\\ASKED.pdf").substr(0, 5), "%PDF-");
    // The next dialog offers that file again, chosen.
    qrx::testing::DialogDriver again;
    again.When(IDD_PRINT).Press(qrx::IDCANCEL);
    v->Print();
    const auto* r = RecordOf(again, IDD_PRINT);
    ASSERT_NE(r, nullptr);
    const int kept = r->selections.at(1139);
    EXPECT_EQ(r->items.at(1139).at(size_t(kept)), qrx::SJ("PDF ファイル: ") + "C:\\OUT\\ASKED.pdf");
}

TEST_F(ViewPrintTest, PdfFileNameTypedIntoTheRealFileDialog) {
    TGWinMain* v = OpenSample();
    // A file chosen before: the question starts in its folder.
    v->Printer->SetPrinter("", "PDF", "C:\\OUT\\BEFORE.PDF");
    qrx::testing::DialogDriver driver;
    driver.LeaveCommonDialogsToTheScreen();
    qrx::testing::ModalHand hand(
        [](QWidget& modal) {
            ASSERT_TRUE(qrx::testing::TypeFileName(modal, "typed"));
            ASSERT_TRUE(qrx::testing::PressFileDialogOk(modal));
        },
        5000, "QFileDialog");
    driver.When(IDD_PRINT)
        .Do([](qrx::Dialog& d) {
            const int ask = PdfAskEntry(qrx::testing::DialogDriver::Record(d));
            ASSERT_GE(ask, 0);
            d.ItemAs<qrx::ComboBoxControl>(1139)->SetSelIndex(ask);
        })
        .Press(qrx::IDOK);
    v->Print();
    EXPECT_TRUE(hand.Acted());
    EXPECT_FALSE(hand.TimedOut());
    EXPECT_EQ(ReadFile("C:\\OUT\\typed.pdf").substr(0, 5), "%PDF-");
    EXPECT_FALSE(qrx::FileExists("C:\\OUT\\BEFORE.PDF"));
}

// The dialog's PDF file takes the second sample's picture (rows of red,
// green and blue) as it is: not encoded again as a JPEG, whose halved
// colour would merge the rows into olive and khaki.
TEST_F(ViewPrintTest, DialogPdfFileCarriesAPictureAsItIs) {
    TGWinMain* v = Create();
    WriteFile("C:\\S2.WQD", engine_test::SampleBytes("sample2.wqd"));
    ASSERT_EQ(Open("C:\\S2.WQD"), 0);
    qrx::testing::MakeFolders("C:\\OUT");
    v->Printer->SetPrinter("", "PDF", "C:\\OUT\\PICTURE.PDF");
    qrx::testing::DialogDriver driver;
    driver.When(IDD_PRINT).Press(qrx::IDOK);
    v->Print();
    const std::string pdf = qrx::ToLinuxPath("C:\\OUT\\PICTURE.PDF");
    ASSERT_EQ(ReadFile("C:\\OUT\\PICTURE.PDF").substr(0, 5), "%PDF-");
    std::string list;
    if (!RunTool("pdfimages", {"-list", QString::fromStdString(pdf)}, list))
        GTEST_SKIP() << "pdfimages is not installed";
    EXPECT_EQ(list.find("jpeg"), std::string::npos) << list;
    std::string ignored;
    ASSERT_TRUE(RunTool(
        "pdfimages",
        {"-png", "-f", "1", "-l", "1", QString::fromStdString(pdf), QString::fromStdString(Root() + "/picture")},
        ignored));
    const QImage picture =
        QImage(QString::fromStdString(Root() + "/picture-000.png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(picture.isNull()) << list;
    ASSERT_EQ(picture.height(), 3) << list;
    const QRgb rows[] = {qRgb(254, 0, 2), qRgb(0, 255, 1), qRgb(0, 0, 254)};
    for (int y = 0; y < 3; ++y) {
        const QRgb p = picture.pixel(0, y);
        EXPECT_LE(std::max({std::abs(qRed(p) - qRed(rows[y])), std::abs(qGreen(p) - qGreen(rows[y])),
                            std::abs(qBlue(p) - qBlue(rows[y]))}),
                  8)
            << "row " << y << ": " << QColor(p).name().toStdString();
    }
}

TEST_F(ViewPrintTest, WithoutAnyPrinterTheMessageSaysWhy) {
    TGWinMain* v = OpenSample();
    v->Printer->ClearDevice();
    v->PrintDirect(false, nullptr, nullptr, nullptr);
    ASSERT_FALSE(boxes->Calls().empty());
    EXPECT_EQ(boxes->Calls().back().text, qrx::SJ("使用できるプリンタがありません。\n印刷ダイアログで「PDF "
                                                  "ファイルに出力...」を選ぶと、PDF ファイルに印刷できます。"));
    EXPECT_EQ(v->Printing, 0);
}

}  // namespace

namespace {

// The printer object on a queue of the print system: copies the queue makes
// itself take one pass, collated copies one pass each.
class CupsPrintTest : public ViewPrintTest {
protected:
    void SetUp() override {
        cups = std::make_unique<print_test::CupsQueue>();
        ViewPrintTest::SetUp();
    }
    void TearDown() override {
        ViewPrintTest::TearDown();
        cups.reset();
    }
    std::unique_ptr<print_test::CupsQueue> cups;
};

TEST_F(CupsPrintTest, CopiesAndCollationOnAQueue) {
    if (!cups->Ready()) GTEST_SKIP() << cups->Reason();
    const auto names = qrx::PrinterNames();
    if (std::find(names.begin(), names.end(), print_test::CupsQueue::kQueue) == names.end())
        GTEST_SKIP() << "the print system was asked before the test's daemon started";
    DocSpec d;
    d.name = "qrxcopies" + std::to_string(::getpid());
    d.formPages = 2;
    d.entryPages = 2;
    TGWinMain* v = OpenMade(d);
    ASSERT_EQ(v->Printer->GetData().Device, print_test::CupsQueue::kQueue);  // the default printer
    struct Case {
        bool collate;
        int passes;
    };
    for (const Case& c : {Case{false, 1}, Case{true, 3}}) {
        SCOPED_TRACE(c.collate);
        qrx::testing::DialogDriver driver;
        driver.When(IDD_PRINT)
            .Type(1154, "3")
            .Check(1041, c.collate ? qrx::BST_CHECKED : qrx::BST_UNCHECKED)
            .Press(qrx::IDOK);
        v->Print();
        EXPECT_EQ(v->Printer->Error, 1);
        EXPECT_EQ(v->Printer->PassesRun, c.passes);
        // Every pass is a job of its own that the driver turns into a file.
        for (int job = 0; job < c.passes; ++job) {
            const std::string out = print_test::CupsQueue::WaitForOutput(d.name, 30000);
            ASSERT_FALSE(out.empty()) << "job " << job;
            QFile::remove(QString::fromStdString(out));
        }
    }
}

}  // namespace
