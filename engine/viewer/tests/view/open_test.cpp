// Opening the file the host hands over: packages (the samples, damaged
// ones), paths without an extension, tagged text documents, add-in files,
// the list of titles within the caller's buffer, and a second open into a
// view that shows the first.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/common/env/host_callbacks.h"
#include "engine/document/package/attachments.h"
#include "engine/document/package/package.h"
#include "engine/document/seals/seals.h"
#include "engine/viewer/tests/view/view_fixture.h"
#include "engine/viewer/view/page_view.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/winpath.h"
#include "platform/write_operation.h"
#include "testing/as_user.h"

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
    EXPECT_EQ(qrx::Cp932ToUtf8(ViewerBoxes()[0].text),
              "書類ファイルを開けません。\n\nC:\\IN.D\\PLAIN（ファイルがありません）");
}

// A name without any dot was looked for with the extension; where nothing
// stands there, what stands at the name as given is why, and a file there
// has the name looked for said; the user's name for it stays. A path
// longer than the engine keeps is said so, never cut to another name.
TEST_F(OpenDocument, ANameWithoutTheExtensionIsSaidByWhatStandsAtIt) {
    qrx::testing::MakeFolders("C:\\IN\\DOCS");
    WriteFile("C:\\IN\\PLAIN", engine_test::SampleBytes("sample1.wqd"));
    ASSERT_EQ(::symlink("gone", qrx::ToLinuxPath("C:\\IN\\LOST").c_str()), 0);
    const std::string longPath = "C:\\IN\\" + std::string(251, 'a') + ".wqd";
    struct Case {
        const char* what;
        std::string file;
        std::string shown;  // the host's name for it, or none
        std::string said;
    } cases[] = {
        {"a folder", "C:\\IN\\DOCS", "", "C:\\IN\\DOCS（フォルダです）"},
        {"a folder, named by the host", "C:\\IN\\DOCS", "docs", "docs（フォルダです）"},
        {"a link that leads nowhere", "C:\\IN\\LOST", "lost", "lost（リンク先のないリンクです）"},
        {"a file, none with the extension", "C:\\IN\\PLAIN", "", "C:\\IN\\PLAIN.WQD（ファイルがありません）"},
        {"a file, none with the extension, named by the host", "C:\\IN\\PLAIN", "plain",
         "plain.WQD（ファイルがありません）"},
        {"nothing at either name", "C:\\IN\\NONE", "none", "none（ファイルがありません）"},
        {"a path longer than the engine keeps", longPath, "", longPath + "（名前が長すぎます）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qrx::testing::MessageBoxRecorder rec;
        if (!c.shown.empty()) SetShownNameOfNextOpen(c.shown);
        EXPECT_EQ(OpenDocumentFile(0, c.file.c_str(), dbuf, sizeof dbuf), -1);
        const auto calls = ViewerBoxes(rec);
        ASSERT_EQ(calls.size(), 1u) << BoxTexts();
        EXPECT_EQ(qrx::Cp932ToUtf8(calls[0].text), "書類ファイルを開けません。\n\n" + c.said);
    }
}

TEST_F(OpenDocument, AFileThatIsNoPackageIsRefusedInOneMessageNamingIt) {
    const std::string good = engine_test::SampleBytes("sample1.wqd");
    WriteFile("C:\\IN\\good.wqd", engine_test::SampleBytes("sample2.wqd"));
    ASSERT_EQ(OpenDocumentFile(0, "C:\\IN\\good.wqd", dbuf, sizeof dbuf), 0);
    const std::vector<std::string> titles = {qrx::SJ("書類Ａ（写真付き）"), qrx::SJ("書類Ｂ")};
    // The specified text for a file that is there and damaged, with what
    // the reader found wrong and where.
    struct Case {
        const char* what;
        std::string bytes;
        const char* cause;
    };
    const Case cases[] = {
        {"text", "hello", "（内容が壊れています：書類パッケージの形式ではありません）"},
        {"empty", "", "（空のファイルです）"},
        {"wrong magic", std::string("\x01\x02\x01\x00", 4) + good.substr(4),
         "（内容が壊れています：書類パッケージの形式ではありません）"},
        {"cut in its first record", good.substr(0, 40), "（途中で切れています：位置 4 の印のレコード）"},
        {"a record longer than the file", good.substr(0, good.size() / 2),
         "（途中で切れています：位置 1129 の書類のレコード）"},
        {"a record that does not read", good.substr(0, 4) + std::string("\x01\x04\x00\x00\x04\x00\x00\x00xxxx", 12),
         "（内容が壊れています：位置 4 の書類のレコード）"},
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
        EXPECT_EQ(qrx::Cp932ToUtf8(calls[0].text),
                  std::string("指定ファイルは形式が異常です\n\nC:\\IN\\bad.wqd") + c.cause);
        EXPECT_EQ(calls[0].caption, "QrxView");
        EXPECT_EQ(calls[0].style & 0xF0, unsigned(qrx::MB_ICONERROR));
    }
    // A file that is not there, or no file, is said so: not damaged.
    qrx::testing::MakeFolders("C:\\IN\\folder.wqd");
    struct Unusable {
        const char* path;
        std::string said;
    } unusable[] = {
        {"C:\\IN\\none.wqd", "C:\\IN\\none.wqd（ファイルがありません）"},
        {"C:\\NOIN\\none.wqd", "C:\\NOIN\\none.wqd（フォルダがありません：" + Root() + "/drive_c/NOIN）"},
        {"C:\\IN\\folder.wqd", "C:\\IN\\folder.wqd（フォルダです）"},
    };
    for (const Unusable& u : unusable) {
        SCOPED_TRACE(u.path);
        qrx::testing::MessageBoxRecorder rec;
        EXPECT_EQ(OpenDocumentFile(0, u.path, dbuf, sizeof dbuf), -1);
        ASSERT_EQ(ViewerBoxes(rec).size(), 1u);
        EXPECT_EQ(qrx::Cp932ToUtf8(ViewerBoxes(rec)[0].text), "書類ファイルを開けません。\n\n" + u.said);
        EXPECT_STREQ(CurrentPackagePath(), "C:\\IN\\good.wqd");
    }
    qrx::testing::MessageBoxRecorder rec;
    EXPECT_EQ(OpenDocumentFile(0, "", dbuf, sizeof dbuf), -1);
    EXPECT_TRUE(ViewerBoxes(rec).empty());
}

// Run as another user (tests run as root, whom no mode keeps from reading):
// a package the user may not read, or behind a folder closed to them, is
// said by that cause.
TEST_F(OpenDocument, APackageTheUserMayNotReadIsSaidSo) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run a step as another user";
    const std::string c = Root() + "/drive_c";
    ASSERT_EQ(::chmod(Root().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(c.c_str(), 0711), 0);
    qrx::testing::MakeFolders("C:\\IN\\SHUT");
    WriteFile("C:\\IN\\locked.wqd", engine_test::SampleBytes("sample1.wqd"));
    WriteFile("C:\\IN\\SHUT\\inside.wqd", engine_test::SampleBytes("sample1.wqd"));
    ASSERT_EQ(::chmod((c + "/IN").c_str(), 0755), 0);
    ASSERT_EQ(::chmod((c + "/IN/locked.wqd").c_str(), 0000), 0);
    ASSERT_EQ(::chmod((c + "/IN/SHUT").c_str(), 0000), 0);
    struct Case {
        const char* path;
        std::string said;
    } cases[] = {
        {"C:\\IN\\locked.wqd", "C:\\IN\\locked.wqd（読み取りが許可されていません）"},
        {"C:\\IN\\SHUT\\inside.wqd",
         "C:\\IN\\SHUT\\inside.wqd（フォルダの読み取りが許可されていません：" + c + "/IN/SHUT）"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        std::string said;
        ASSERT_TRUE(qrx::testing::RunAsUser(
            qrx::testing::kNobody, qrx::testing::kNobody,
            [&] {
                qrx::testing::MessageBoxRecorder rec;
                if (OpenDocumentFile(0, k.path, dbuf, sizeof dbuf) == 0) return std::string("opened");
                const auto calls = ViewerBoxes(rec);
                return calls.size() == 1 ? qrx::Cp932ToUtf8(calls[0].text) : std::string("boxes: ") + BoxTexts();
            },
            said))
            << said;
        EXPECT_EQ(said, "書類ファイルを開けません。\n\n" + k.said);
    }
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
    const std::string c = Root() + "/drive_c";
    // The sheet library that holds the form is not part of this build. With
    // no unit settings the library is looked for in the program's folder:
    // the settings files are what is missing.
    struct Case {
        const char* what;
        const char* settings;  // C:\JOV\RENDAK.INI, or none
        std::string said;
    } cases[] = {
        {"no unit settings", nullptr,
         "「ポルナライブラリ」の場所が分かりません。\n\nC:\\JOV\\RENDAK.INI（フォルダがありません：" + c +
             "/JOV）\nC:\\WINDOWS\\xxxRENDAK.INI（フォルダがありません：" + c + "/WINDOWS）"},
        {"settings without the folder", "[Rendak]\r\nGL_root_dir=C:\\QRXLIB\\\r\n",
         "「ポルナライブラリ」の場所が分かりません。\n\nC:\\JOV\\RENDAK.INI（設定がありません：[Install] MenuPath, "
         "[Rendak] GL_sys_dir）\nC:\\WINDOWS\\xxxRENDAK.INI（フォルダがありません：" +
             c + "/WINDOWS）"},
        {"settings cut in a name", "[Rendak]\r\nGL_root_dir=C:\\QRXLIB\\\r\nGL_sy",
         "「ポルナライブラリ」の場所が分かりません。\n\nC:\\JOV\\RENDAK."
         "INI（途中で切れています：最後の行が項目の途中で終わっ"
         "ています）\nC:\\WINDOWS\\xxxRENDAK.INI（フォルダがありません：" +
             c + "/WINDOWS）"},
        {"bytes of no settings file", "\x8f\x01\xa9zz\r\n\x13\x7f\x02q",
         "「ポルナライブラリ」の場所が分かりません。\n\nC:\\JOV\\RENDAK."
         "INI（内容が壊れています：設定ファイルの形式ではあり"
         "ません）\nC:\\WINDOWS\\xxxRENDAK.INI（フォルダがありません：" +
             c + "/WINDOWS）"},
        {"the folder named", "[Install]\r\nMenuPath=C:\\IN\\\r\n",
         "指定の書式が「ポルナライブラリ」にありません\n\nC:\\IN\\Name.SSD（ファイルがありません）"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        if (k.settings) {
            qrx::testing::MakeFolders("C:\\JOV");
            WriteFile("C:\\JOV\\RENDAK.INI", k.settings);
        }
        qrx::testing::MessageBoxRecorder rec;
        ASSERT_EQ(Open("C:\\IN\\t.txt"), 0);
        const auto calls = ViewerBoxes(rec);
        ASSERT_EQ(calls.size(), 1u) << BoxTexts();
        EXPECT_EQ(qrx::Cp932ToUtf8(calls[0].text), k.said);
        EXPECT_EQ(calls[0].caption, "NORVEL");
        EXPECT_EQ(view->ShownKind, -1);
        EXPECT_EQ(view->FormDoc, nullptr);
        EXPECT_EQ(qrx::GetWindowText(host->view->Handle()), "QRXVIEW Site  [Title]");
        // The settings files said here are not said again.
        EXPECT_EQ(qrx::Cp932ToUtf8(qrx::TakeSettingsNotReadText()), "");
    }
}

}  // namespace
