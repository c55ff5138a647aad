// The document mail: its items from the package, the subject and text, and
// what the user's mail program is handed.
#include "engine/document/mail/document_mail.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/document/mail/confirmation.h"
#include "engine/document/package/package.h"
#include "platform/cp932.h"
#include "platform/mail.h"
#include "platform/ui/message_loop.h"
#include "platform/winpath.h"
#include "testing/qrx_test.h"

namespace {

// Drives the mail hand-over from the package state to the command line of the mail program.
// Package() is state shared by the whole process, so it is reset before and after each test.
// Entries() fills it, BuildMailItems turns it into key and value items, ComposeMailTexts makes the
// subject and body, and the launcher receives the finished argv. The fixture's launcher only
// records that argv in started, so tests read what would have been run. The last two tests put in
// launchers of their own, or the real one, to see how failures are told.
class DocumentMail : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        ResetPackageState();
        // The lambda holds this fixture's pointer, so TearDown must take it out before the fixture
        // goes away. Returning true reports a successful start, so no failure box is raised.
        qrx::SetMailLauncherForTest([this](const std::vector<std::string>& argv) {
            started.push_back(argv);
            return true;
        });
    }
    void TearDown() override {
        qrx::SetMailLauncherForTest(nullptr);
        ResetPackageState();
        QrxTest::TearDown();
    }
    // A package of n entries in its display order, the first titled "T0".
    static void Entries(int n) {
        PackageState& p = Package();
        for (int i = 0; i < n; ++i) {
            KDoc d;
            d.title = "T" + std::to_string(i);
            p.KDocAry.push_back(d);
            // The order starts as the identity, entry i at place i. Both lists are appended to, so
            // a second call without ResetPackageState would add to the first package.
            p.AttachmentOrder.push_back(uint16_t(i));
        }
    }
    static std::string After(const std::vector<std::string>& argv, const std::string& option) {
        for (size_t i = 0; i + 1 < argv.size(); ++i)
            if (argv[i] == option) return argv[i + 1];
        return "<none>";
    }
    std::vector<std::vector<std::string>> started;
};

TEST_F(DocumentMail, ItemsNameTheShownDocumentThePackageAndTheSite) {
    struct Case {
        int entries;
        const char* document;
    } cases[] = {{1, "T0"}, {2, "T0 (添付-1)"}, {3, "T0 (添付-2)"}, {0, ""}};
    // The number in the title is the entry count minus one: 3 entries give "T0 (添付-2)", a single
    // entry gets no suffix, and an empty package gives an empty title but still three items.
    for (const Case& c : cases) {
        ResetPackageState();
        Entries(c.entries);
        Package().SiteName = qrx::SJ("駅前工事");
        TDicAry items;
        BuildMailItems(items, "C:\\TEMP\\ZU_DOC.WQD");
        ASSERT_EQ(items.size(), 3u);
        EXPECT_EQ(items[0].key, qrx::SJ("書類"));
        EXPECT_EQ(items[0].value, qrx::SJ(c.document)) << c.entries;
        EXPECT_EQ(items[1].key, "WQD");
        EXPECT_EQ(items[1].value, "C:\\TEMP\\ZU_DOC.WQD");
        EXPECT_EQ(items[2].key, qrx::SJ("工事名"));
        EXPECT_EQ(items[2].value, qrx::SJ("駅前工事"));
    }
    // The display order decides which title is the shown document's.
    ResetPackageState();
    Entries(2);
    // Place 0 now points to entry 1, so the title is T1, while the suffix still counts one
    // attachment.
    Package().AttachmentOrder = {1, 0};
    TDicAry items;
    BuildMailItems(items, "x");
    EXPECT_EQ(items[0].value, qrx::SJ("T1 (添付-1)"));
}

TEST_F(DocumentMail, SubjectAndTextOfTheMail) {
    TDicAry items;
    Entries(1);
    Package().SiteName = "Site";
    BuildMailItems(items, "p");
    std::string subject, text;
    ASSERT_TRUE(ComposeMailTexts(items, subject, text));
    EXPECT_EQ(subject, qrx::SJ("[ポルナメール]T0"));
    // Only the third item, the site, shows in the body. The title went into the subject, and the
    // path "p" appears in neither.
    EXPECT_EQ(text, " \n" + qrx::SJ("工事名:") + "Site\n\n\n:" + std::string(55, '-') + "\n\n");
    // Further items become lines of the text.
    TDic extra;
    extra.key = "K";
    extra.value = "V";
    items.push_back(extra);
    ASSERT_TRUE(ComposeMailTexts(items, subject, text));
    // With three items two blank lines stand before the divider. The fourth item goes between them
    // as its own line.
    EXPECT_NE(text.find("\n\nK:V\n\n:---"), std::string::npos);
    // Fewer than three items: no mail.
    items.resize(2);
    EXPECT_FALSE(ComposeMailTexts(items, subject, text));
    // The same two items stop the send before the launcher is reached, which the empty started
    // list proves.
    ComposeAndSendMail(0, items, "a@b.jp");
    EXPECT_TRUE(started.empty());
}

TEST_F(DocumentMail, TheMailProgramGetsThePackageAsZuDocAndTheRecipient) {
    Entries(1);
    WriteFile("C:\\WORK\\copy of set.wqd", "BYTES");
    SendDocumentMail(0, "C:\\WORK\\copy of set.wqd", "boss@example.jp");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].front(), "xdg-email");
    EXPECT_EQ(started[0].back(), "boss@example.jp");
    // Compared with the plain UTF-8 literal, not through qrx::SJ as in the compose test: the
    // command line carries UTF-8, while the composed subject is CP932.
    EXPECT_EQ(After(started[0], "--subject"), "[ポルナメール]T0");
    const std::filesystem::path attached = After(started[0], "--attach");
    // The attachment goes out under the fixed mail name, whatever the package file was called.
    EXPECT_EQ(attached.filename(), kMailFileName);

    // Without a recipient the user types one in the compose window.
    SendDocumentMail(0, "C:\\WORK\\copy of set.wqd", "");
    ASSERT_EQ(started.size(), 2u);
    // With no recipient the attachment path is the last argument, so no empty address trails
    // behind it. A null recipient must behave the same as an empty one.
    EXPECT_EQ(std::filesystem::path(started[1].back()).filename(), kMailFileName);
    SendDocumentMail(0, "C:\\WORK\\copy of set.wqd", nullptr);
    ASSERT_EQ(started.size(), 3u);
    EXPECT_EQ(std::filesystem::path(started[2].back()).filename(), kMailFileName);
}

TEST_F(DocumentMail, MailToSenderAddressesTheMailHeadersSender) {
    Entries(1);
    WriteFile("C:\\WORK\\a.wqd", "BYTES");
    Package().MailHeader.sender = "sender@example.jp";
    MailToSender(0, "C:\\WORK\\a.wqd");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].back(), "sender@example.jp");
    // A sender that is no plain address never reaches the program's
    // command line: the user fills the address in.
    Package().MailHeader.sender = "--help";
    MailToSender(0, "C:\\WORK\\a.wqd");
    ASSERT_EQ(started.size(), 2u);
    // Every argument is checked, since the mail program could take "--help" as an option wherever
    // it stood.
    for (const std::string& a : started[1]) EXPECT_NE(a, "--help");
}

TEST_F(DocumentMail, UnusedSubjectBuilderDropsTheBracketedPrefix) {
    struct Case {
        const char* comment;
        const char* subject;
    } cases[] = {
        {"[req] check", " Doc  check"},
        {"plain", " Doc plain"},
        {"[no close", " Doc "},
        {"", " Doc "},
    };
    // The name and comment are joined by a space, and the text after "]" keeps its own, so "[req]
    // check" gives two spaces. A bracket that never closes drops the whole comment.
    for (const Case& c : cases) {
        Package().MailHeader.docName = "Doc";
        Package().MailHeader.docCmnt = c.comment;
        std::string out;
        BuildMailSubject(out);
        EXPECT_EQ(out, c.subject) << c.comment;
    }
}

}  // namespace

namespace {

TEST_F(DocumentMail, AMailThatCannotBeHandedOverIsSaid) {
    Entries(1);
    struct Case {
        const char* what;
        bool installed;
        bool starts;
        bool packageThere;
        const char* says;  // nullptr: no box
    } cases[] = {
        {"handed over", true, true, true, nullptr},
        {"no mail program on the desktop", false, true, true, "メールソフトが設定されていません。"},
        {"the mail program does not start", true, false, true, "メールソフトを起動できませんでした。"},
        // The package to attach is gone: said with its cause, not as a mail
        // program that did not start.
        {"the package cannot be read", true, true, false,
         "メールに添付するファイルを用意できませんでした。\n\nC:\\TEMP\\ZU_DOC.WQD（ファイルがありません）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each pass sets the file up again, because the last case needs it gone and the others
        // need it present.
        if (c.packageThere)
            WriteFile("C:\\TEMP\\ZU_DOC.WQD", "PACKAGE");
        else
            std::filesystem::remove(qrx::ToLinuxPath("C:\\TEMP\\ZU_DOC.WQD"));
        qrx::SetMailProgramCheckForTest([&] { return c.installed; });
        qrx::SetMailLauncherForTest([&](const std::vector<std::string>&) { return c.starts; });
        qrx::testing::MessageBoxRecorder boxes;
        SendDocumentMail(0, "C:\\TEMP\\ZU_DOC.WQD", "");
        if (!c.says) {
            EXPECT_TRUE(boxes.Calls().empty());
            continue;
        }
        ASSERT_EQ(boxes.Calls().size(), 1u);
        // rfind from position 0 is a prefix test, so the box may add further detail after the
        // expected words.
        EXPECT_EQ(boxes.Calls()[0].text.rfind(qrx::SJ(c.says), 0), 0u) << qrx::Cp932ToUtf8(boxes.Calls()[0].text);
    }
    // TearDown resets only the launcher. The check refers to this test's locals and must be
    // removed here.
    qrx::SetMailProgramCheckForTest(nullptr);
}

// The hand-over program started, and ended later saying it could not pass
// the mail on (no tool for the desktop): the box says so then, with its
// code, from the message loop.
TEST_F(DocumentMail, AHandOverThatFailsLaterIsSaidWhenItEnds) {
    Entries(1);
    WriteFile("C:\\TEMP\\ZU_DOC.WQD", "PACKAGE");
    const std::string bin = Root() + "/bin";
    std::filesystem::create_directories(bin);
    // The temporary stream closes at the end of this statement, so the script is complete before
    // it is made executable and run.
    std::ofstream(bin + "/xdg-email") << "#!/bin/sh\nexit 3\n";
    std::filesystem::permissions(bin + "/xdg-email", std::filesystem::perms::owner_all);
    const char* oldPath = std::getenv("PATH");
    // Copied into a string because the setenv below may invalidate the pointer from getenv.
    const std::string keep = oldPath ? oldPath : "";
    ::setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
    // Drops the recorder so that the script found through PATH is really started.
    qrx::SetMailLauncherForTest(nullptr);
    qrx::SetMailProgramCheckForTest([] { return true; });
    qrx::testing::MessageBoxRecorder boxes;
    SendDocumentMail(0, "C:\\TEMP\\ZU_DOC.WQD", "");
    EXPECT_TRUE(boxes.Calls().empty()) << "said before the hand-over ended";
    // The exit is noticed only while messages are pumped, so the loop pumps until the box arrives.
    while (boxes.Calls().empty()) {
        qrx::PumpMessages();
        ::usleep(10000);
    }
    ASSERT_EQ(boxes.Calls().size(), 1u);
    // The 3 in the text is the script's exit code, carried through to the user.
    EXPECT_EQ(boxes.Calls()[0].text,
              qrx::SJ("メールソフトを起動できませんでした。\n（メールの受け渡しが終了コード 3 で失敗しました）"));
    EXPECT_EQ(boxes.Calls()[0].caption, qrx::SJ("メール送信"));
    qrx::SetMailProgramCheckForTest(nullptr);
    ::setenv("PATH", keep.c_str(), 1);
}

}  // namespace
