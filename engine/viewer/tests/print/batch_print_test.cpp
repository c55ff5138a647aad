// Batch printing: the work list of the batch-print form, the checks on
// each address, downloads from the test document server through the
// host's download call-back, printing by kind and the final message.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/common/env/host_callbacks.h"
#include "engine/viewer/print/print_view.h"
#include "engine/viewer/print/printer_x.h"
#include "engine/viewer/tests/view/view_fixture.h"
#include "platform/files.h"
#include "platform/winpath.h"
#include "testing/docserver/doc_server.h"

namespace {

using view_test::DocSpec;
using view_test::ViewTest;

// A plain GET of an http://127.0.0.1:port/path address into a Windows
// path: 0 for a 200 reply (the file written), -1 otherwise (none written).
int HttpGet(const std::string& url, const std::string& winPath) {
    const std::string prefix = "http://127.0.0.1:";
    if (url.rfind(prefix, 0) != 0) return -1;
    const size_t slash = url.find('/', prefix.size());
    const int port = std::atoi(url.substr(prefix.size(), slash - prefix.size()).c_str());
    const std::string path = slash == std::string::npos ? "/" : url.substr(slash);
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    // With HTTP/1.0 the server closes the connection after its reply, and that end of the stream
    // is what stops the read loop below.
    const std::string rq = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    if (write(fd, rq.data(), rq.size()) != ssize_t(rq.size())) {
        close(fd);
        return -1;
    }
    std::string reply;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) reply.append(buf, size_t(n));
    close(fd);
    const size_t body = reply.find("\r\n\r\n");
    // The " 200 " must stand before the first line end, that is in the status line, so a 404 whose
    // body contains " 200 " still fails. When it is missing altogether, npos compares greater than
    // the line end and fails too.
    if (body == std::string::npos || reply.find(" 200 ") > reply.find("\r\n")) return -1;
    std::ofstream out(qrx::ToLinuxPath(winPath), std::ios::binary);
    out << reply.substr(body + 4);
    return out ? 0 : -1;
}

// The fakes are plain functions with no fixture to reach, so what they saw is kept in
// function-local statics. These outlive a single test, which is why SetUp clears them.
std::vector<std::string>& Downloads() {
    static std::vector<std::string> v;
    return v;
}
std::vector<std::string>& Printed() {
    static std::vector<std::string> v;
    return v;
}

// The path is recorded before the transfer, so a download that fails is counted as well.
int FakeGetFile(const char* address, const char* local) {
    Downloads().push_back(local);
    return HttpGet(address, local);
}
// The answer depends on the file being there at the moment of the call. The batch removes its
// downloads, so looking for the file afterwards could not show that it was printable.
int FakePrtRun(const char* path) {
    Printed().push_back(path);
    return qrx::FileExists(path) ? 0 : -1;
}

std::string Sj(const char* s) { return qrx::SJ(s); }

// Editable packages that need no unit program.
constexpr const char* kInfo = "*LMTTIME=2099/12/31 23:59:59\nUID=u1\n";

class BatchPrintTest : public ViewTest {
protected:
    void SetUp() override {
        // A fatal failure inside the base SetUp returns from that function alone; the macro makes
        // this one stop too instead of going on with a half-built view.
        ASSERT_NO_FATAL_FAILURE(ViewTest::SetUp());
        Downloads().clear();
        Printed().clear();
        ASSERT_TRUE(server.Start());
        // The call-back table is shared with the viewer code, so the fakes have to be in place
        // before a test starts a batch.
        GetHostCallbacks().getFile = FakeGetFile;
        GetHostCallbacks().prtrun = FakePrtRun;
        qrx::testing::MakeFolders("C:\\OUT");
    }
    void TearDown() override {
        server.Stop();
        ViewTest::TearDown();
    }
    // The batch form with its list (address, description) and a memo item.
    TGWinMain* OpenForm(const std::vector<std::vector<std::string>>& rows) {
        DocSpec d;
        d.title = Sj("一括印刷用書式");
        // The description column comes first here, while WorkListStopsAtTheFirstEmptyAddress puts
        // the address first. Both forms work because the columns are found by their headings, not
        // by their position.
        d.items.push_back(view_test::TableItem(Sj("一括印刷リスト"), {Sj("説明"), Sj("ＵＲＬ")}, rows));
        d.items.push_back(view_test::TextItem("MEMO", "as stored"));
        TGWinMain* v = Create();
        WritePackage("C:\\FORM.WQD", MakePackage({d}, kInfo));
        EXPECT_EQ(Open("C:\\FORM.WQD"), 0);
        // Pages printed from a package go into this PDF file, so they can be checked without a
        // device.
        v->Printer->SetPrinter("", "PDF", "C:\\OUT\\BATCH.PDF");
        return v;
    }
    std::string Url(const std::string& name) const { return server.BaseUrl() + "/files/" + name; }
    // Reads the document that is open at the time of the call, so after a batch it shows whether
    // the form came back with its typed text.
    std::string MemoText() const {
        for (const Tkdat& k : DocumentItems()->items)
            if (k.name == "MEMO") return k.content;
        return "";
    }

    qrx::testing::DocServer server;
};

TEST(BatchList, WorkListStopsAtTheFirstEmptyAddress) {
    Tkdats items(5, 0, 5);
    // The second row has no address, so the list ends there: the work holds the "A" row, and the
    // "C" row is not reached although its address is good.
    items.items.push_back(view_test::TableItem(Sj("一括印刷リスト"), {Sj("ＵＲＬ"), Sj("説明")},
                                               {{"http://h/a.pdf", "A"}, {"", "gap"}, {"http://h/c.pdf", "C"}}));
    std::vector<BatchEntry> work;
    ASSERT_TRUE(ReadBatchList(items, work));
    ASSERT_EQ(work.size(), 1u);
    EXPECT_EQ(work[0].address, "http://h/a.pdf");
    EXPECT_EQ(work[0].description, "A");

    // Both headings are required: a list with the address column but no description column is
    // refused, as is a document with no list item.
    Tkdats noColumn(5, 0, 5);
    noColumn.items.push_back(view_test::TableItem(Sj("一括印刷リスト"), {Sj("ＵＲＬ")}, {{"http://h/a.pdf"}}));
    EXPECT_FALSE(ReadBatchList(noColumn, work));
    Tkdats none(5, 0, 5);
    EXPECT_FALSE(ReadBatchList(none, work));
}

TEST(BatchList, AddressesGiveSafeNamesAndTheirKind) {
    struct Case {
        const char* address;
        bool ok;
        const char* base;
        const char* extension;
    };
    // The name is what follows the last "/", "\" or ":", with "|" turned into "_", while the
    // extension is what follows the last "." of the whole address. A name made of dots alone comes
    // out empty, yet the split still succeeds.
    const Case cases[] = {
        {"http://h/d/a.pdf", true, "a.pdf", "pdf"},
        {"abc", false, "", ""},
        {"http://h.example/noext", true, "noext", "example/noext"},  // the last "." before the last "/"
        {"http://h/..", true, "", ""},
        {"http://h/x\\..\\..\\qrxwrk.wqd", true, "qrxwrk.wqd", "wqd"},
        {"http://h/C:evil.txt", true, "evil.txt", "txt"},
        {"http://h/a|b.pdf", true, "a_b.pdf", "pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        std::string base, ext;
        EXPECT_EQ(SplitBatchAddress(c.address, base, ext), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(base, c.base);
        EXPECT_EQ(ext, c.extension);
    }
    EXPECT_EQ(BatchKindOf("WQD"), BatchKind::Package);
    EXPECT_EQ(BatchKindOf("Pdf"), BatchKind::Pdf);
    EXPECT_EQ(BatchKindOf("jpeg"), BatchKind::Image);
    EXPECT_EQ(BatchKindOf("txt"), BatchKind::Text);
    EXPECT_EQ(BatchKindOf("exe"), BatchKind::Refused);
    // This is the shape of extension an address without one yields, when the last "." lies in the
    // host name; it matches no kind and is refused.
    EXPECT_EQ(BatchKindOf("h/noext"), BatchKind::Refused);
}

TEST(BatchList, NoAddressGivesANameOutsideTheFolder) {
    // Every byte value in every position of a short name after "/".
    uint32_t seed = 12345;
    for (int run = 0; run < 20000; ++run) {
        std::string address = "http://h/";
        // Lengths run from 1 to 7 bytes.
        const int n = 1 + run % 7;
        for (int i = 0; i < n; ++i) {
            // A fixed seed and unsigned arithmetic, which wraps by definition, repeat the same
            // addresses on each run, so a failure can be reproduced. The byte is taken from bit 16
            // upwards because the low bits of such a generator repeat after short periods.
            seed = seed * 1103515245u + 12345u;
            address += char(seed >> 16);
        }
        // The fixed ending guarantees a "." in the address, so the split has to succeed whatever
        // bytes came before it.
        address += ".pdf";
        std::string base, ext;
        ASSERT_TRUE(SplitBatchAddress(address, base, ext));
        EXPECT_EQ(base.find_first_of("/\\:"), std::string::npos) << address;
        // An empty name is an allowed result. Any other must hold something besides dots, or "."
        // and ".." could name a folder.
        if (!base.empty()) {
            EXPECT_NE(base.find_first_not_of('.'), std::string::npos) << address;
        }
    }
}

TEST(BatchList, ErrorMessageLayout) {
    EXPECT_EQ(BatchErrorText({{"one", "E1"}, {"two", "E2"}}), "one\n     E1\ntwo\n     E2\n");
}

TEST_F(BatchPrintTest, NoListSaysSoAndAnEmptyListSaysNothing) {
    TGWinMain* v = Create();
    DocSpec plain;
    WritePackage("C:\\P.WQD", MakePackage({plain}, kInfo));
    ASSERT_EQ(Open("C:\\P.WQD"), 0);
    v->BatchPrint();
    ASSERT_EQ(boxes->Calls().size(), 1u) << BoxTexts();
    EXPECT_EQ(boxes->Calls()[0].text, Sj("一括印刷用帳票ではありません"));

    // The list exists but its first address is empty, so there is no work: no box and no download.
    // The count is compared with the one before because the box from the first half is still
    // recorded.
    v = OpenForm({{"first", ""}});
    const size_t before = boxes->Calls().size();
    v->BatchPrint();
    EXPECT_EQ(boxes->Calls().size(), before);
    EXPECT_TRUE(Downloads().empty());
}

TEST_F(BatchPrintTest, EachEntryPrintsOrFailsAlone) {
    server.AddFile("a.pdf", "%PDF-1.4 a pdf");
    // The program is really on the server, so its failure comes from its kind and not from a
    // missing file.
    server.AddFile("x.exe", "MZ program");
    // The extension passes the check of the kind and the download succeeds; the failure comes when
    // the package is opened.
    server.AddFile("bad.wqd", "not a package at all");
    DocSpec inner;
    inner.name = "inner";
    inner.formPages = 2;
    inner.entryPages = 2;
    server.AddFile("pkg.wqd", MakePackage({inner}, kInfo).bytes());
    TGWinMain* v = OpenForm({
        {"PDF one", Url("a.pdf")},
        {"bad name", "abc"},
        {"missing", Url("missing.pdf")},
        {"package", Url("pkg.wqd")},
        {"program", Url("x.exe")},
        {"broken", Url("bad.wqd")},
    });
    // What was typed into the form before the batch is kept.
    for (Tkdat& k : DocumentItems()->items)
        if (k.name == "MEMO") {
            // Marks the text as changed by the user and no longer as loaded. The package entry
            // opens another document in between, so a form simply read again from its file would
            // show "as stored".
            k.content = "typed";
            k.flags = (k.flags | ITEM_CHANGED) & ~ITEM_AS_LOADED;
        }
    v->BatchPrint();

    // Failures appear in list order under their descriptions; the PDF and the package printed and
    // are left out.
    const std::string expected =
        "bad name\n     " + Sj("ファイル名が異常") + "\nmissing\n     " + Sj("帳票のﾀﾞｳﾝﾛｰﾄﾞに異常がありました") +
        "\nprogram\n     " + Sj("その種類の印刷ができません") + "\nbroken\n     " + Sj("帳票を開けませんでした") + "\n";
    ASSERT_FALSE(boxes->Calls().empty()) << BoxTexts();
    const auto& last = boxes->Calls().back();
    EXPECT_EQ(last.caption, Sj("一括印刷"));
    EXPECT_EQ(last.text, expected);
    // The mask keeps the icon bits of the message box style, so the buttons do not matter.
    EXPECT_EQ(last.style & 0xF0u, unsigned(qrx::MB_ICONWARNING));

    // The PDF went to the host's print call-back while it was there.
    ASSERT_EQ(Printed().size(), 1u);
    EXPECT_NE(Printed()[0].find("a.pdf"), std::string::npos);
    // Only the downloads with a good name were fetched, each into the
    // temporary folder, and none is left behind.
    ASSERT_EQ(Downloads().size(), 4u);
    // The four are a.pdf, missing.pdf, pkg.wqd and bad.wqd. "abc" failed at the name and x.exe at
    // its kind, both before any download.
    for (const std::string& d : Downloads()) {
        EXPECT_EQ(d.rfind("C:\\TEMP\\", 0), 0u) << d;
        EXPECT_FALSE(qrx::FileExists(d)) << d;
    }
    // The package's pages were printed.
    EXPECT_EQ(ReadFile("C:\\OUT\\BATCH.PDF").substr(0, 5), "%PDF-");
    // The form is back, with its entries.
    EXPECT_EQ(v->ShownKind, 0);
    EXPECT_EQ(Package().CurrentDocTitle, Sj("一括印刷用書式"));
    EXPECT_EQ(MemoText(), "typed");
}

TEST_F(BatchPrintTest, AllPrintedSaysToWaitForThePrinters) {
    server.AddFile("a.pdf", "%PDF-1.4 a pdf");
    TGWinMain* v = OpenForm({{"PDF one", Url("a.pdf")}});
    v->BatchPrint();
    ASSERT_FALSE(boxes->Calls().empty());
    EXPECT_EQ(boxes->Calls().back().text, Sj("全印刷完了(全ての印刷が完了してから押してください）"));
    EXPECT_EQ(boxes->Calls().back().caption, Sj("一括印刷"));
}

TEST_F(BatchPrintTest, ButtonCodeAndDirectPrintOpenRunTheBatch) {
    server.AddFile("a.pdf", "%PDF-1.4 a pdf");
    TGWinMain* v = OpenForm({{"PDF one", Url("a.pdf")}});
    v->RunButton(50);
    EXPECT_EQ(Printed().size(), 1u);
    // The pending flag makes the next size event run the batch, and the run leaves it at 0.
    BatchPrintPending = 1;
    v->EvSize(0, {400, 300});
    EXPECT_EQ(BatchPrintPending, 0);
    // The record adds up over the test: one print from the button and one from the size event.
    EXPECT_EQ(Printed().size(), 2u);
}

}  // namespace
