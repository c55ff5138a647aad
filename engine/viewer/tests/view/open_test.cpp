// Opening the file the host hands over: packages (the samples, damaged
// ones), paths without an extension, tagged text documents, add-in files,
// the list of titles within the caller's buffer, and a second open into a
// view that shows the first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/common/env/host_callbacks.h"
#include "engine/document/package/attachments.h"
#include "engine/document/package/package.h"
#include "engine/document/seals/seals.h"
#include "engine/viewer/tests/view/view_fixture.h"
#include "engine/viewer/view/page_view.h"
#include "platform/files.h"

namespace {

using namespace view_test;

// The NUL-separated titles of a list up to its empty entry.
std::vector<std::string> Titles(const char* buf, size_t size) {
    std::vector<std::string> out;
    size_t p = 0;
    while (p < size && buf[p]) {
        std::string t(buf + p);
        p += t.size() + 1;
        out.push_back(t);
    }
    return out;
}

class OpenDocument : public ViewTest {};

TEST_F(OpenDocument, SamplesOpenWithTheirTitles) {
    struct Case {
        const char* sample;
        int count;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {"sample1.wqd", 2, {qrx::SJ("見本書類（工事日報）"), qrx::SJ("作業メモ")}},
        {"sample2.wqd", 2, {qrx::SJ("書類Ａ（写真付き）"), qrx::SJ("書類Ｂ")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample);
        WriteFile("C:\\IN\\s.wqd", engine_test::SampleBytes(c.sample));
        char buf[10000];
        std::memset(buf, 'x', sizeof buf);
        ASSERT_EQ(OpenDocumentFile(0, "C:\\IN\\s.wqd", buf, sizeof buf), 0);
        EXPECT_EQ(OpenDocCount, c.count);
        EXPECT_EQ(OpenDocKind, -1);
        EXPECT_EQ(Titles(buf, sizeof buf), c.titles);
        EXPECT_STREQ(CurrentPackagePath(), "C:\\IN\\s.wqd");
    }
    EXPECT_TRUE(ViewerBoxes().empty()) << BoxTexts();
}

TEST_F(OpenDocument, APathWithoutADotGetsTheExtension) {
    WriteFile("C:\\IN\\PLAIN.WQD", engine_test::SampleBytes("sample1.wqd"));
    EXPECT_EQ(OpenDocumentFile(0, "C:\\IN\\PLAIN", dbuf, sizeof dbuf), 0);
    // The later reads of the set use the file that was opened.
    EXPECT_STREQ(CurrentPackagePath(), "C:\\IN\\PLAIN.WQD");

    // A dot in a folder name counts: nothing is appended.
    qrx::testing::MakeFolders("C:\\IN.D");
    WriteFile("C:\\IN.D\\PLAIN.WQD", engine_test::SampleBytes("sample1.wqd"));
    EXPECT_EQ(OpenDocumentFile(0, "C:\\IN.D\\PLAIN", dbuf, sizeof dbuf), -1);
    ASSERT_EQ(ViewerBoxes().size(), 1u) << BoxTexts();
    EXPECT_EQ(ViewerBoxes()[0].text, qrx::SJ("指定ファイルは形式が異常です\n\nC:\\IN.D\\PLAIN"));
}

TEST_F(OpenDocument, AFileThatIsNoPackageIsRefusedInOneMessageNamingIt) {
    const std::string good = engine_test::SampleBytes("sample1.wqd");
    WriteFile("C:\\IN\\good.wqd", engine_test::SampleBytes("sample2.wqd"));
    ASSERT_EQ(OpenDocumentFile(0, "C:\\IN\\good.wqd", dbuf, sizeof dbuf), 0);
    const std::vector<std::string> titles = {qrx::SJ("書類Ａ（写真付き）"), qrx::SJ("書類Ｂ")};
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"text", "hello"},
        {"empty", ""},
        {"wrong magic", std::string("\x01\x02\x01\x00", 4) + good.substr(4)},
        {"cut in its first record", good.substr(0, 40)},
        {"a record longer than the file", good.substr(0, good.size() / 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qrx::testing::MessageBoxRecorder rec;
        WriteFile("C:\\IN\\bad.wqd", c.bytes);
        EXPECT_EQ(OpenDocumentFile(0, "C:\\IN\\bad.wqd", dbuf, sizeof dbuf), -1);
        EXPECT_EQ(dbuf[0], '\0');
        // The set opened before is still the open one.
        EXPECT_EQ(OpenDocCount, 2);
        EXPECT_STREQ(CurrentPackagePath(), "C:\\IN\\good.wqd");
        char list[200];
        WriteDocList(list, sizeof list);
        EXPECT_EQ(Titles(list, sizeof list), titles);
        const auto calls = ViewerBoxes(rec);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].text, qrx::SJ("指定ファイルは形式が異常です\n\nC:\\IN\\bad.wqd"));
        EXPECT_EQ(calls[0].caption, "QrxView");
        EXPECT_EQ(calls[0].style & 0xF0, unsigned(qrx::MB_ICONERROR));
    }
    // A missing file and an empty path.
    qrx::testing::MessageBoxRecorder rec;
    EXPECT_EQ(OpenDocumentFile(0, "C:\\IN\\none.wqd", dbuf, sizeof dbuf), -1);
    ASSERT_EQ(ViewerBoxes(rec).size(), 1u);
    EXPECT_EQ(ViewerBoxes(rec)[0].text, qrx::SJ("指定ファイルは形式が異常です\n\nC:\\IN\\none.wqd"));
    EXPECT_EQ(OpenDocumentFile(0, "", dbuf, sizeof dbuf), -1);
    EXPECT_EQ(ViewerBoxes(rec).size(), 1u);
}

TEST_F(OpenDocument, TaggedTextDocumentIsOneDocumentOfKindTwo) {
    WriteFile("C:\\IN\\t.txt", "<WQD>\r\n*genba,Site\r\n/=Title,Name\r\n");
    std::memset(dbuf, 'x', sizeof dbuf);
    ASSERT_EQ(OpenDocumentFile(0, "C:\\IN\\t.txt", dbuf, sizeof dbuf), 0);
    EXPECT_EQ(OpenDocCount, 1);
    EXPECT_EQ(OpenDocKind, 2);
    EXPECT_EQ(std::string(dbuf, 7), std::string("Title\0\0", 7));

    // A header without its name fails quietly, and the document stays open.
    WriteFile("C:\\IN\\t2.txt", "<WQD>\r\n/=Other\r\n");
    EXPECT_EQ(OpenDocumentFile(0, "C:\\IN\\t2.txt", dbuf, sizeof dbuf), -1);
    EXPECT_EQ(OpenDocCount, 1);
    EXPECT_EQ(OpenDocKind, 2);
    EXPECT_EQ(Package().CurrentDocTitle, "Title");
    EXPECT_TRUE(ViewerBoxes().empty()) << BoxTexts();
}

// The host's view: records the messages it gets.
class RecordingView : public qrx::Window {
public:
    using qrx::Window::Window;
    std::vector<unsigned> messages;

protected:
    qrx::LResult WindowProc(qrx::Msg& m) override {
        if (m.message >= 0x2000 && m.message < 0x2100) messages.push_back(m.message);
        return qrx::Window::WindowProc(m);
    }
};

TEST_F(OpenDocument, AnAddinFileIsHandedOffAndTheHostTold) {
    RecordingView view(static_cast<qrx::Window*>(nullptr), "VIEW");
    view.Attr().style = qrx::WS_OVERLAPPEDWINDOW;
    ASSERT_TRUE(view.Create());
    GetEngineState().hostView = view.Handle();
    WriteFile("C:\\IN\\a.wqd", "<WQD:CALC>\r\nsome work\r\n");
    EXPECT_EQ(OpenDocumentFile(0, "C:\\IN\\a.wqd", dbuf, sizeof dbuf), -1);
    EXPECT_EQ(AddinHandedOff, 1);
    EXPECT_EQ(view.messages, std::vector<unsigned>{0x2009});
    EXPECT_TRUE(ViewerBoxes().empty()) << BoxTexts();
    view.Destroy();
}

TEST_F(OpenDocument, TheTitleListStaysInsideTheCallersBuffer) {
    WriteFile("C:\\IN\\s.wqd", engine_test::SampleBytes("sample2.wqd"));
    ASSERT_EQ(OpenDocumentFile(0, "C:\\IN\\s.wqd", dbuf, sizeof dbuf), 0);
    const std::string a = qrx::SJ("書類Ａ（写真付き）"), b = qrx::SJ("書類Ｂ");
    struct Case {
        size_t size;
        std::vector<std::string> titles;
    };
    // Room for a title needs its NUL and the list's final NUL as well.
    const Case cases[] = {
        {1, {}},
        {a.size() + 1, {}},
        {a.size() + 2, {a}},
        {a.size() + b.size() + 2, {a}},
        {a.size() + b.size() + 3, {a, b}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::vector<char> buf(c.size + 8, 'x');
        WriteDocList(buf.data(), c.size);
        EXPECT_EQ(Titles(buf.data(), c.size), c.titles);
        for (size_t i = c.size; i < buf.size(); ++i) ASSERT_EQ(buf[i], 'x') << "written past the buffer at " << i;
        // Every byte the list uses ends in the double NUL.
        size_t used = 0;
        for (const std::string& t : c.titles) used += t.size() + 1;
        EXPECT_EQ(buf[used], '\0');
    }
}

TEST_F(OpenDocument, ASecondOpenIntoTheWindowReplacesTheShownDocument) {
    TGWinMain* view = Create();
    ASSERT_NE(view, nullptr);
    WriteFile("C:\\IN\\s1.wqd", engine_test::SampleBytes("sample1.wqd"));
    WriteFile("C:\\IN\\s2.wqd", engine_test::SampleBytes("sample2.wqd"));
    ASSERT_GE(Open("C:\\IN\\s2.wqd"), 0);
    ASSERT_EQ(view->ShownKind, 0);
    GFILE_DATA* first = view->DataDoc;
    ASSERT_NE(first, nullptr);
    ASSERT_GE(Open("C:\\IN\\s1.wqd"), 0);
    EXPECT_EQ(view->ShownKind, 0);
    EXPECT_EQ(view->CurrentDocument, 0);
    EXPECT_EQ(view->DocumentCount, 2);
    ASSERT_NE(view->FormDoc, nullptr);
    EXPECT_EQ(view->ActiveDoc, view->DataDoc);
    EXPECT_EQ(Package().CurrentDocTitle, qrx::SJ("見本書類（工事日報）"));
    // A failed open leaves the shown set on show, as it was.
    GFILE_DATA* shown = view->DataDoc;
    const size_t links = view->FieldLinks.size();
    ASSERT_GT(links, 0u);
    WriteFile("C:\\IN\\bad.wqd", "junk");
    EXPECT_EQ(Open("C:\\IN\\bad.wqd"), -1);
    EXPECT_EQ(view->DataDoc, shown);
    EXPECT_EQ(view->ShownKind, 0);
    EXPECT_EQ(view->FieldLinks.size(), links);
    EXPECT_STREQ(CurrentPackagePath(), "C:\\IN\\s1.wqd");
    EXPECT_EQ(Package().CurrentDocTitle, qrx::SJ("見本書類（工事日報）"));
    EXPECT_EQ(view->ChangeDocument(0), 1);
}

// What the shown document holds of its attached file since a seal locked
// it is still what a save writes after another file failed to open; a
// package opened in its place holds its own.
TEST_F(OpenDocument, AFailedOpenLeavesTheShownDocumentItsHeldFiles) {
    TGWinMain* view = Create();
    ASSERT_NE(view, nullptr);
    WriteFile("C:\\IN\\s3.wqd", engine_test::SampleBytes("sample3.wqd"));
    ASSERT_GE(Open("C:\\IN\\s3.wqd"), 0);
    ASSERT_EQ(Package().KDocAry.size(), 2u);
    auto editTheMemo = [this](const std::string& bytes) {
        const std::string copy = TempPathOf(Package().KDocAry[1].tempName);
        WriteFile(copy + ".new", bytes);
        ASSERT_TRUE(qrx::ReplaceFileWith(copy + ".new", copy));
    };
    auto memoSaved = [&] {
        qrx::testing::MakeFolders("C:\\OUT");
        EXPECT_EQ(view->MakeFile("C:\\OUT\\saved.wqd", 0), 0);
        const std::string bytes = ReadFile("C:\\OUT\\saved.wqd");
        const std::string name = std::string("memo.txt") + std::string(24, '\0');
        const size_t at = bytes.find(name);
        return at == std::string::npos ? std::string() : bytes.substr(at + 96, bytes.find("APPVER", at) - at - 96);
    };
    ASSERT_NO_FATAL_FAILURE(editTheMemo("memo when sealed"));
    XHanAry& editing = GetEditingSealList();
    editing.userId = "u";
    editing.userKind = SEAL_APPROVAL;
    ASSERT_GE(editing.PlaceSeal(0, 100, 100), 0);
    ASSERT_NO_FATAL_FAILURE(editTheMemo("memo after the seal"));
    ASSERT_EQ(memoSaved(), "memo when sealed");

    WriteFile("C:\\IN\\bad.wqd", "junk");
    EXPECT_EQ(Open("C:\\IN\\bad.wqd"), -1);
    EXPECT_EQ(memoSaved(), "memo when sealed");

    // Opened in its place, the same package holds the memo as it brings it.
    ASSERT_GE(Open("C:\\IN\\s3.wqd"), 0);
    EXPECT_EQ(memoSaved(), qrx::SJ("記入用見本の添付ファイルです。\r\n"));
    editing = XHanAry();
}

TEST_F(OpenDocument, ATaggedTextDocumentInTheWindowNamesItsMissingForm) {
    TGWinMain* view = Create();
    WriteFile("C:\\IN\\t.txt", "<WQD>\r\n*genba,Site\r\n/=Title,Name\r\n");
    ASSERT_EQ(Open("C:\\IN\\t.txt"), 0);
    // The sheet library that holds the form is not part of this build.
    const auto calls = ViewerBoxes();
    ASSERT_EQ(calls.size(), 1u) << BoxTexts();
    EXPECT_EQ(calls[0].text, qrx::SJ("指定の書式が「ポルナライブラリ」にありません"));
    EXPECT_EQ(calls[0].caption, "NORVEL");
    EXPECT_EQ(view->ShownKind, -1);
    EXPECT_EQ(view->FormDoc, nullptr);
    EXPECT_EQ(qrx::GetWindowText(host->view->Handle()), "QRXVIEW Site  [Title]");
}

}  // namespace
