// The login as a person goes through it: the dialog up to four times, the
// remembered ID and password, server mode, direct sealing and the login
// without a dialog.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "engine/document/tests/seals/seal_login_fixture.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/ui/message_loop.h"
#include "platform/winpath.h"
#include "platform/write_operation.h"

namespace seal_login_test {
namespace {

using qrx::SJ;
using qrx::testing::DialogDriver;
using qrx::testing::MessageBoxRecorder;

const std::string& kUnknown() { return SJ("指定のＩＤは登録されていません"); }
const std::string& kWrongPassword() { return SJ("指定のＩＤのパスワードが正しくありません"); }

class SealLoginFlow : public SealLoginTest {
protected:
    void TearDown() override {
        qrx::PumpMessages();
        SealLoginTest::TearDown();
    }
};

TEST_F(SealLoginFlow, AttemptsByTable) {
    struct Try {
        const char* id;
        const char* password;
        bool ok;  // false: Cancel
    };
    struct Case {
        const char* what;
        std::vector<Try> tries;
        bool result;
        size_t dialogs;
        std::vector<std::string> messages;
    } cases[] = {
        {"first try", {{"yamada", "Pass1", true}}, true, 1, {}},
        {"cancel", {{"yamada", "Pass1", false}}, false, 1, {}},
        {"wrong password, then right",
         {{"yamada", "Pass2", true}, {"yamada", "Pass1", true}},
         true,
         2,
         {kWrongPassword()}},
        {"failure, then cancel", {{"nobody", "x", true}, {"yamada", "Pass1", false}}, false, 2, {kUnknown()}},
        {"fourth try succeeds",
         {{"a", "x", true}, {"b", "x", true}, {"c", "x", true}, {"yamada", "Pass1", true}},
         true,
         4,
         {kUnknown(), kUnknown(), kUnknown()}},
        {"four failures end it",
         {{"a", "x", true}, {"b", "x", true}, {"c", "x", true}, {"d", "x", true}, {"yamada", "Pass1", true}},
         false,
         4,
         {kUnknown(), kUnknown(), kUnknown(), kUnknown()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetAll();
        WriteFile(kViewerIni, "");
        list = XHanAry{};
        DialogDriver driver;
        MessageBoxRecorder boxes;
        for (const Try& t : c.tries) Attempt(driver, t.id, t.password).Press(t.ok ? qrx::IDOK : qrx::IDCANCEL);
        EXPECT_EQ(LoginSealUser(list, 0, 0), c.result);
        EXPECT_EQ(driver.Records().size(), c.dialogs);
        EXPECT_TRUE(driver.Errors().empty());
        ASSERT_EQ(boxes.Calls().size(), c.messages.size());
        for (size_t i = 0; i < c.messages.size(); ++i) EXPECT_EQ(boxes.Calls()[i].text, c.messages[i]);
        // Each dialog after the first shows what was typed in the one before.
        for (size_t i = 1; i < driver.Records().size(); ++i) {
            EXPECT_EQ(driver.Records()[i].texts.at(103), c.tries[i - 1].id);
            EXPECT_EQ(driver.Records()[i].texts.at(101), c.tries[i - 1].password);
        }
        EXPECT_EQ(list.userId, c.result ? "yamada" : "");
        EXPECT_EQ(GetSealLoginState().lastId, c.result ? "yamada" : "");
        EXPECT_EQ(Setting("LASTID"), c.result ? "yamada" : "<none>");
    }
}

TEST_F(SealLoginFlow, SuccessFillsTheUserFields) {
    qrx::Window owner(static_cast<qrx::Window*>(nullptr), "viewer");
    owner.Attr().style = qrx::WS_OVERLAPPEDWINDOW | qrx::WS_VISIBLE;
    ASSERT_TRUE(owner.Create());
    DialogDriver driver;
    MessageBoxRecorder boxes;
    // A failure first, to see whose the message is.
    Attempt(driver, "yamada", "bad").Press(1);
    Attempt(driver, "YAMADA", "Pass1").Check(102, 1).Check(107, 1).Press(1);
    EXPECT_TRUE(LoginSealUser(list, owner.Handle(), 0));
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].owner, owner.Handle());
    EXPECT_EQ(list.userId, "YAMADA");  // as typed
    EXPECT_EQ(list.userName, SJ("山田太郎"));
    EXPECT_EQ(list.userPix, "YA");
    EXPECT_EQ(list.userCmnt1, "Sales");
    EXPECT_EQ(list.userCmnt2, "Chief");
    EXPECT_EQ(list.userType, SEAL_SIZE_LARGE);
    EXPECT_EQ(list.userNoTime, 1);
    EXPECT_EQ(list.userKind, SEAL_CONFIRMATION);
    EXPECT_EQ(Setting("LASTID"), "YAMADA");
    EXPECT_TRUE(driver.Errors().empty());
}

TEST_F(SealLoginFlow, RememberedIdComesFromTheSettingsOnce) {
    struct Case {
        const char* what;
        const char* file;
    } cases[] = {
        {"viewer settings", "C:\\JOV\\QRXWEB.INI"},
        {"first fallback", "C:\\WINDOWS\\xxxQRXWEB.INI"},
        {"second fallback", "C:\\WINDOWS\\QRXVIEW.INI"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetAll();
        WriteFile(kViewerIni, "[RIVEV]\r\n");
        WriteFile("C:\\WINDOWS\\xxxQRXWEB.INI", "");
        WriteFile("C:\\WINDOWS\\QRXVIEW.INI", "[RIVEV]\r\nLASTID=from-third\r\n");
        WriteFile(c.file, "[RIVEV]\r\nLASTID=suzuki\r\n");
        DialogDriver driver;
        driver.When(kDialog).Press(qrx::IDCANCEL);
        EXPECT_FALSE(LoginSealUser(list, 0, 0));
        ASSERT_EQ(driver.Records().size(), 1u);
        EXPECT_EQ(driver.Records()[0].texts.at(103), "suzuki");
        EXPECT_EQ(driver.Records()[0].texts.at(101), "");
        EXPECT_EQ(driver.Records()[0].checks.at(801), qrx::BST_UNCHECKED);
        // An ID found in an older file is copied into the viewer's.
        EXPECT_EQ(Setting("LASTID"), "suzuki");
    }

    // A successful login writes it; later logins of the process do not
    // read the file again.
    DialogDriver driver;
    Attempt(driver, "yamada", "Pass1").Press(1);
    EXPECT_TRUE(LoginSealUser(list, 0, 0));
    EXPECT_EQ(Setting("LASTID"), "yamada");
    WriteFile(kViewerIni, "[RIVEV]\r\nLASTID=other\r\n");
    driver.When(kDialog).Press(qrx::IDCANCEL);
    LoginSealUser(list, 0, 0);
    EXPECT_EQ(driver.Records().back().texts.at(103), "yamada");
}

TEST_F(SealLoginFlow, PasswordLockKeepsThePasswordInTheSecretStoreOnly) {
    {
        DialogDriver driver;
        Attempt(driver, "yamada", "Pass1").Check(801, 1).Press(1);
        EXPECT_TRUE(LoginSealUser(list, 0, 0));
    }
    EXPECT_EQ(StoredPassword(), "Pass1");
    EXPECT_EQ(GetSealLoginState().lastPassword, "Pass1");
    EXPECT_EQ(Setting("LASTPW"), "<none>");
    EXPECT_EQ(ReadFile(kViewerIni).find("Pass1"), std::string::npos);

    // The next run of the program: shown with the lock ticked. Another
    // password typed with the lock on does not replace the remembered one.
    ResetSealLoginState();
    {
        DialogDriver driver;
        Attempt(driver, "suzuki", "Pw2").Press(1);
        EXPECT_TRUE(LoginSealUser(list, 0, 0));
        ASSERT_EQ(driver.Records().size(), 1u);
        EXPECT_EQ(driver.Records()[0].texts.at(103), "yamada");
        EXPECT_EQ(driver.Records()[0].texts.at(101), "Pass1");
        EXPECT_EQ(driver.Records()[0].checks.at(801), qrx::BST_CHECKED);
    }
    EXPECT_EQ(list.userId, "suzuki");
    EXPECT_EQ(GetSealLoginState().lastPassword, "Pass1");
    EXPECT_EQ(StoredPassword(), "Pass1");

    // Taking the tick off, even with Cancel, forgets it everywhere.
    {
        DialogDriver driver;
        driver.When(kDialog).Check(801, 0).Press(qrx::IDCANCEL);
        EXPECT_FALSE(LoginSealUser(list, 0, 0));
        EXPECT_EQ(driver.Records()[0].texts.at(101), "Pass1");
    }
    EXPECT_EQ(GetSealLoginState().lastPassword, "");
    EXPECT_EQ(StoredPassword(), "<none>");
    EXPECT_EQ(Setting("LASTPW"), "");
}

TEST_F(SealLoginFlow, APasswordLeftInASettingsFileMovesToTheSecretStore) {
    struct Case {
        const char* what;
        const char* file;
    } cases[] = {
        {"viewer settings", "C:\\JOV\\QRXWEB.INI"},
        {"older file", "C:\\WINDOWS\\xxxQRXWEB.INI"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetAll();
        secrets = std::make_shared<qrx::MemorySecretBackend>();
        qrx::SetSecretBackend(secrets);
        WriteFile(kViewerIni, "[RIVEV]\r\n");
        WriteFile(c.file, "[RIVEV]\r\nLASTID=yamada\r\nLASTPW=Pass1\r\n");
        DialogDriver driver;
        driver.When(kDialog).Press(1);
        EXPECT_TRUE(LoginSealUser(list, 0, 0));
        EXPECT_EQ(driver.Records()[0].texts.at(101), "Pass1");
        EXPECT_EQ(StoredPassword(), "Pass1");
        EXPECT_EQ(Setting("LASTID"), "yamada");
        EXPECT_NE(Setting("LASTPW"), "Pass1");
        EXPECT_EQ(ReadFile(kViewerIni).find("Pass1"), std::string::npos);
    }
}

// A desktop without a secret store.
class NoStore : public qrx::SecretBackend {
public:
    qrx::SecretResult Store(const qrx::SecretAttributes&, std::string_view, std::string_view) override {
        return qrx::SecretResult::kNotAvailable;
    }
    qrx::SecretResult Lookup(const qrx::SecretAttributes&, std::string&) override {
        return qrx::SecretResult::kNotAvailable;
    }
    qrx::SecretResult Clear(const qrx::SecretAttributes&) override { return qrx::SecretResult::kNotAvailable; }
};

TEST_F(SealLoginFlow, WithoutASecretStoreThePasswordLastsOneRun) {
    qrx::SetSecretBackend(std::make_shared<NoStore>());
    {
        DialogDriver driver;
        Attempt(driver, "yamada", "Pass1").Check(801, 1).Press(1);
        EXPECT_TRUE(LoginSealUser(list, 0, 0));
        driver.When(kDialog).Press(qrx::IDCANCEL);
        LoginSealUser(list, 0, 0);
        EXPECT_EQ(driver.Records().back().texts.at(101), "Pass1");
    }
    EXPECT_EQ(ReadFile(kViewerIni).find("Pass1"), std::string::npos);
    ResetSealLoginState();
    DialogDriver driver;
    driver.When(kDialog).Press(qrx::IDCANCEL);
    LoginSealUser(list, 0, 0);
    EXPECT_EQ(driver.Records()[0].texts.at(103), "yamada");
    EXPECT_EQ(driver.Records()[0].texts.at(101), "");
}

TEST_F(SealLoginFlow, ServerModeSendsTheServerCodeAndWritesNothing) {
    ServerUser("boss");
    FakeServer::Reply() = "STATUS=OK\nIDDATA=UID=boss,NAME=Boss,PIX=BO";
    DialogDriver driver;
    driver.When(kDialog).Press(1);
    EXPECT_TRUE(LoginSealUser(list, 0, 1));
    ASSERT_EQ(driver.Records().size(), 1u);
    const qrx::testing::DialogRecord& shown = driver.Records()[0];
    EXPECT_EQ(shown.texts.at(103), "boss");
    EXPECT_EQ(shown.texts.at(101), SealPasswordPlaceholder());
    EXPECT_EQ(SealPasswordPlaceholder().size(), 8u);
    EXPECT_EQ(shown.checks.at(801), qrx::BST_CHECKED);
    ASSERT_EQ(FakeServer::Calls().size(), 1u);
    EXPECT_EQ(SentParam(FakeServer::Calls()[0].params, "PSW"), "%FFsvrseal");
    EXPECT_EQ(list.userId, "boss");
    EXPECT_EQ(list.userPix, "BO");
    // Neither the settings nor the secret store hear of it.
    EXPECT_EQ(ReadFile(kViewerIni), "");
    EXPECT_TRUE(secrets->Entries().empty());

    // Another ID sends what was typed; the server's codes 2 bring the
    // dialog back, four times at most.
    FakeServer::Reset();
    FakeServer::Reply() = "STATUS=OK\nECODE=2\n";
    MessageBoxRecorder boxes;
    for (int i = 0; i < 5; ++i) Attempt(driver, "clerk", "pw").Press(1);
    EXPECT_FALSE(LoginSealUser(list, 0, 1));
    EXPECT_EQ(driver.Records().size(), 5u);
    ASSERT_EQ(boxes.Calls().size(), 4u);
    EXPECT_EQ(boxes.Calls()[3].text, kWrongPassword());
    ASSERT_EQ(FakeServer::Calls().size(), 4u);
    EXPECT_EQ(SentParam(FakeServer::Calls()[0].params, "PSW"), "pw");
    EXPECT_EQ(ReadFile(kViewerIni), "");
    EXPECT_EQ(list.userId, "boss");  // the last successful login's
}

TEST_F(SealLoginFlow, NegativeCodesEndTheLoginAtOnce) {
    MessageBoxRecorder boxes;
    DialogDriver driver;
    SetSealLookupLibraryForTest("NOSUCHLIB.DLL");
    Attempt(driver, "yamada", "Pass1").Press(1);
    Attempt(driver, "yamada", "Pass1").Press(1);
    EXPECT_FALSE(LoginSealUser(list, 0, 0));
    EXPECT_EQ(driver.Records().size(), 1u);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, SJ("ＩＤを取得するためのプログラムが正しくありません"));
}

TEST_F(SealLoginFlow, DirectSealingNeverShowsTheDialog) {
    CurrentSealOptions().directSealing = true;
    WriteFile(kViewerIni, "[RIVEV]\r\nLASTID=yamada\r\n");
    qrx::StoreSecret(SealPasswordSlot(), "x", "Pass1");
    {
        DialogDriver driver;
        EXPECT_TRUE(LoginSealUser(list, 0, 0));
        ASSERT_EQ(driver.Records().size(), 1u);
        EXPECT_FALSE(driver.Records()[0].visible.at(103));
        EXPECT_EQ(list.userId, "yamada");
        EXPECT_EQ(list.userType, SEAL_SIZE_MEDIUM);
        EXPECT_EQ(list.userKind, SEAL_CONFIRMATION);
    }
    // A failing lookup is shown, and the hidden dialog pressed again.
    ResetSealLoginState();
    qrx::ClearSecret(SealPasswordSlot());
    MessageBoxRecorder boxes;
    DialogDriver driver;
    list = XHanAry{};
    EXPECT_FALSE(LoginSealUser(list, 0, 0));
    EXPECT_EQ(driver.Records().size(), 4u);
    ASSERT_EQ(boxes.Calls().size(), 4u);
    EXPECT_EQ(boxes.Calls()[0].text, kWrongPassword());
    EXPECT_EQ(list.userId, "");
}

// The ID list behind a link another member put in a folder the group
// shares (2775) is no list missing from its place: the login says it was
// not read, with the link, and the login ends as for a list not opened.
TEST_F(SealLoginFlow, AnIdListBehindAnotherMembersLinkIsSaidAsNotRead) {
    const std::string shared = qrx::ToLinuxPath("C:\\SHARED"), mine = Root() + "/mine";
    std::filesystem::create_directories(shared);
    std::filesystem::create_directories(mine);
    ASSERT_EQ(::chmod(shared.c_str(), 02775), 0);
    std::filesystem::copy_file(qrx::ToLinuxPath("C:\\JOV\\ids.csv"), mine + "/ids.csv");
    std::filesystem::create_symlink(mine + "/ids.csv", shared + "/ids.csv");
    ASSERT_EQ(::lchown((shared + "/ids.csv").c_str(), 65534, 65534), 0);
    WriteFile("C:\\JOV\\Xwidchk.ini", "[Config]\r\nMdbPath=C:\\SHARED\\ids.csv\r\n");
    DialogDriver driver;
    MessageBoxRecorder boxes;
    Attempt(driver, "yamada", "Pass1").Press(qrx::IDOK);
    EXPECT_FALSE(LoginSealUser(list, 0, 0));
    EXPECT_EQ(driver.Records().size(), 1u);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(qrx::Cp932ToUtf8(boxes.Calls()[0].text),
              "次のファイルは読み込めませんでした。\nC:\\SHARED\\ids.csv（他のユーザが置いたリンクです：" + shared +
                  "/ids.csv）");
    EXPECT_EQ(list.userId, "");
}

// An ID list that cannot be used is named, with its true cause, under the
// specified text of the lookup's answer: not there, a folder, not an
// Access file, cut in its head, nothing in it.
TEST_F(SealLoginFlow, AnIdListThatCannotBeUsedIsNamedWithItsCause) {
    std::string jetHead(0x18, '\0');
    jetHead.replace(0, 4, std::string("\x00\x01\x00\x00", 4));
    jetHead.replace(4, 15, "Standard Jet DB");
    std::string unknownVersion = jetHead + std::string(3 * 4096 - jetHead.size(), '\0');
    unknownVersion[0x14] = 0x0E;
    qrx::testing::MakeFolders("C:\\JOV\\folder.mdb");
    WriteFile("C:\\JOV\\garbage.mdb", std::string(8192, 'x'));
    WriteFile("C:\\JOV\\empty.mdb", "");
    WriteFile("C:\\JOV\\cut.mdb", jetHead + std::string(100, '\0'));
    WriteFile("C:\\JOV\\version.mdb", unknownVersion);
    WriteFile("C:\\JOV\\empty.csv", "");
    const std::string notAccess = "（内容が壊れています：Access データベースの形式ではありません）";
    struct Case {
        const char* list;
        std::string cause;
    } cases[] = {
        {"C:\\JOV\\gone.mdb", "（ファイルがありません）"},
        {"C:\\NOJOV\\gone.mdb", "（フォルダがありません：" + Root() + "/drive_c/NOJOV）"},
        {"C:\\JOV\\folder.mdb", "（フォルダです）"},
        {"C:\\JOV\\garbage.mdb", notAccess},
        {"C:\\JOV\\version.mdb", notAccess},
        {"C:\\JOV\\cut.mdb", "（途中で切れています）"},
        {"C:\\JOV\\empty.mdb", "（空のファイルです）"},
        {"C:\\JOV\\empty.csv", "（空のファイルです）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        WriteFile("C:\\JOV\\Xwidchk.ini", std::string("[Config]\r\nMdbPath=") + c.list + "\r\n");
        ResetSealLoginState();
        list = XHanAry{};
        DialogDriver driver;
        MessageBoxRecorder boxes;
        Attempt(driver, "yamada", "Pass1").Press(qrx::IDOK);
        EXPECT_FALSE(LoginSealUser(list, 0, 0));
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(qrx::Cp932ToUtf8(boxes.Calls()[0].text),
                  "ＩＤ管理ファイルが指定の場所に正しくありません\n\n" + std::string(c.list) + c.cause);
    }
}

// A list the lookup cannot read whole answers for nobody (an entry from
// the rest of a long line, a password compared cut): the login says the
// list's contents are wrong, with where; a list path in the settings
// longer than the lookup reads is no list, said with the setting.
TEST_F(SealLoginFlow, AnIdListNotReadWholeLogsNobodyIn) {
    // Short values filling the reader's 31,999 bytes of a line, then what
    // would be read as an entry.
    std::string ghost = "x";
    while (ghost.size() < 31999) {
        ghost += ',';
        ghost.append(std::min<size_t>(99, 31999 - ghost.size()), 'y');
    }
    ghost += "ghost,pw,Ghost,gh\r\n";
    const std::string longPassword = "long," + std::string(5003, 'p') + ",Long,lo\r\n";
    const std::string longPath = "C:\\" + std::string(252, 'd') + ".csv";
    const std::string contents = "ＩＤ管理ファイルの内容が異常です\n\n";
    const std::string place = "ＩＤ管理ファイルが指定の場所に正しくありません\n\n";
    const std::string over = "（読み取れる上限を超えています：";
    struct Case {
        const char* what;
        std::string settings, list;
        const char* id;
        std::string password;
        std::string said;
    } cases[] = {
        {"an entry from the rest of a long line", "C:\\JOV\\ids.csv", "h\r\n" + ghost, "ghost", "pw",
         contents + "C:\\JOV\\ids.csv" + over + "2行目の1行、31999バイトまで）"},
        // Whoever is looked up: the list is not used.
        {"a password too long for the reader", "C:\\JOV\\ids.csv", "h\r\nyamada,Pass1,Y,YA\r\n" + longPassword,
         "yamada", "Pass1", contents + "C:\\JOV\\ids.csv" + over + "3行目の値、4999バイトまで）"},
        {"a list path over 255 bytes", longPath, "", "yamada", "Pass1",
         place + "C:\\JOV\\Xwidchk.ini" + over + "[Config] MdbPath、255バイトまで）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.list.empty()) WriteFile(c.settings, c.list);
        WriteFile("C:\\JOV\\Xwidchk.ini", "[Config]\r\nMdbPath=" + c.settings + "\r\n");
        ResetSealLoginState();
        list = XHanAry{};
        DialogDriver driver;
        MessageBoxRecorder boxes;
        Attempt(driver, c.id, c.password).Press(qrx::IDOK);
        EXPECT_FALSE(LoginSealUser(list, 0, 0));
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(qrx::Cp932ToUtf8(boxes.Calls()[0].text), c.said);
        EXPECT_EQ(list.userId, "");
    }
}

// The ID list the group's settings name behind another member's link (the
// settings' folder open to the root's group): the list is passed over, and
// its one message, naming the settings entry, the place and the link, is
// said in place of the box of a list not found where the default would be.
TEST_F(SealLoginFlow, AnIdListTheGroupsSettingsNameBehindAnotherMembersLinkIsSaidOnceAndTruly) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
    const std::string jov = qrx::ToLinuxPath("C:\\JOV"), shared = qrx::ToLinuxPath("C:\\SHARED");
    const std::string mine = Root() + "/mine";
    std::filesystem::create_directories(shared);
    std::filesystem::create_directories(mine);
    ASSERT_EQ(::chmod(shared.c_str(), 02775), 0);
    std::filesystem::copy_file(jov + "/ids.csv", mine + "/ids.csv");
    std::filesystem::create_directory_symlink(mine, shared + "/L");
    ASSERT_EQ(::lchown((shared + "/L").c_str(), 65534, 65534), 0);
    WriteFile("C:\\JOV\\Xwidchk.ini", "[Config]\r\nMdbPath=C:\\SHARED\\L\\ids.csv\r\n");
    ASSERT_EQ(::chown(jov.c_str(), ::geteuid(), 65534), 0);
    ASSERT_EQ(::chmod(jov.c_str(), 02775), 0);
    DialogDriver driver;
    MessageBoxRecorder boxes;
    Attempt(driver, "yamada", "Pass1").Press(qrx::IDOK);
    {
        qrx::WriteOperation op(0, "QrxView");
        EXPECT_FALSE(LoginSealUser(list, 0, 0));
    }
    EXPECT_EQ(driver.Records().size(), 1u);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(qrx::Cp932ToUtf8(boxes.Calls()[0].text),
              "C:\\JOV\\Xwidchk.ini の [Config] MdbPath に指定された次の場所は使いません。C:\\JOV "
              "にグループの他のユーザも書き込めるため、この設定はないものとして扱います。\n\nC:\\SHARED\\L\\ids.csv（"
              "他のユーザが置いたリンクです：" +
                  shared + "/L）");
    EXPECT_EQ(list.userId, "");
    ASSERT_EQ(::chmod(jov.c_str(), 0755), 0);
}

TEST_F(SealLoginFlow, HiddenDialogTickLogsInWithoutTheDialogLater) {
    DialogDriver driver;
    Attempt(driver, "yamada", "Pass1")
        .Check(801, 1)
        .Do([](qrx::Dialog& d) { d.CheckButton(106, qrx::BST_CHECKED); })
        .Check(108, 1)
        .Press(1);
    EXPECT_TRUE(LoginSealUser(list, 0, 0));
    EXPECT_EQ(GetSealLoginState().dialogDisabled, "DISABLE");
    const int32_t type = list.userType;
    EXPECT_EQ(type, SEAL_WITH_DATE);

    list.userKind = SEAL_APPROVAL;
    list.userPix.clear();
    EXPECT_TRUE(LoginSealUser(list, 0, 0));
    EXPECT_EQ(driver.Records().size(), 1u);
    EXPECT_EQ(list.userPix, "YA");
    EXPECT_EQ(list.userKind, SEAL_CONFIRMATION);
    EXPECT_EQ(list.userType, type);

    // A failed lookup without the dialog shows why and fails.
    WriteFile("C:\\JOV\\Xwidchk.ini", "[Config]\r\nMdbPath=C:\\JOV\\gone.csv\r\n");
    MessageBoxRecorder boxes;
    EXPECT_FALSE(LoginSealUser(list, 0, 0));
    EXPECT_EQ(driver.Records().size(), 1u);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(qrx::Cp932ToUtf8(boxes.Calls()[0].text),
              "ＩＤ管理ファイルが指定の場所に正しくありません\n\nC:\\JOV\\gone.csv（ファイルがありません）");
}

}  // namespace
}  // namespace seal_login_test
