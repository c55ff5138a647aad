// The page view's seal, confirmation, mail, box and tray commands and the
// document macros, on opened packages.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/common/env/host_callbacks.h"
#include "engine/common/ui/ed_win.h"
#include "engine/common/env/sysenv.h"
#include "engine/document/figures/macro_hook.h"
#include "engine/document/mail/confirmation.h"
#include "engine/document/package/edit_lock.h"
#include "engine/extdata/calc/calc_exchange.h"
#include "engine/document/package/package_writer.h"
#include "engine/document/pictures/fig_picture.h"
#include "engine/document/seals/seal_login.h"
#include "engine/document/seals/seals.h"
#include "engine/viewer/commands/button_table.h"
#include "engine/viewer/seal/box_settings.h"
#include "engine/viewer/frame/frame.h"
#include "engine/viewer/print/printer_x.h"
#include "engine/viewer/tests/seal/seal_fixture.h"
#include "engine/viewer/textbar/text_bar.h"
#include "engine/viewer/tools/view_edit_p.h"
#include "platform/files.h"
#include "platform/gdi/dib.h"
#include "platform/ole1/ole1_client.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/messages.h"
#include "testing/dialog_driver.h"

namespace {

using seal_test::SealTest;
using view_test::DocSpec;
using view_test::PackageBytes;
using view_test::TextItem;

constexpr const char* kPath = "C:\\IN\\set.wqd";
// Default server information for Package_. It ends in a newline because
// SealLoginDecidesTheSealingMode appends further lines straight to it.
constexpr const char* kServerInfo = "*LMTTIME=9999/12/31 23:59:59\n";

// Takes the place of the callSprog host callback in the login test. It ignores the request and
// writes the same successful reply each time, naming the user boss; snprintf cuts the reply to the
// caller's buffer, and 0 is returned in every case.
int AnswerBoss(const char*, const char*, char* reply, std::size_t size, const char*, const char*) {
    const std::string r = "STATUS=OK\nIDDATA=UID=boss,NAME=Boss,PIX=BO";
    std::snprintf(reply, size, "%s", r.c_str());
    return 0;
}

// Fixture for these tests. A test usually builds package bytes with Package_, opens them with
// Show, sets engine state by hand and presses a button by number; the effects are then read from
// the recorded message boxes, mails, program starts and files. The engine state touched here is
// global, so tests set and clear it explicitly.
class SealCommands : public SealTest {
protected:
    void SetUp() override {
        // Returns at once if the base set-up failed fatally, so nothing below runs in a half-built
        // environment.
        ASSERT_NO_FATAL_FAILURE(SealTest::SetUp());
        // MailFileByPackageFlags writes its comparison copy into this folder.
        qrx::testing::MakeFolders("C:\\OUT");
    }
    void TearDown() override {
        // The runner set by UpdateAndPrintMacros holds references to that test's local variables,
        // so it must be gone before anything can call it again. The settings below are globals as
        // well and would otherwise carry over into the next test.
        SetMacroRunner(nullptr);
        ResetSealLoginState();
        SealOptionSR = 0;
        SealLockMode = -1;
        SealTest::TearDown();
    }
    // Builds a package of one document, d0 with the title T0. The editable flag travels with the
    // server information in the 0x1001 record, and the sender record is added only on request. The
    // form has a single input bound to A, even when the caller passes further items.
    PackageBytes Package_(bool editable, bool mailHeader, const std::string& serverInfo = kServerInfo,
                          std::vector<Tkdat> items = {}) {
        DocSpec d;
        d.name = "d0";
        d.title = "T0";
        if (items.empty()) items = {TextItem("A", "a0")};
        d.items = items;
        d.form = [](GGG_LIST& l) { l.Append(view_test::Input("A")); };
        PackageBytes p;
        p.Text(0x1001, editable ? 1 : 0, serverInfo);
        // The literal is split on purpose: a hex escape takes as many hex digits as follow, so the
        // b of boss would be drawn into \x02 if the two parts were joined.
        if (mailHeader) p.Text(0x0601, 0, "SENDER\x02" "boss@example.jp");
        p.Doc(0, d.name, d.title, DocBody(d));
        return p;
    }
    // Writes the package to kPath, opens it and returns the page view of the engine. A function
    // that returns a value cannot use the ASSERT macros, so failures here are recorded without
    // stopping; callers must check the pointer before using it.
    TGWinMain* Show(const PackageBytes& p) {
        WritePackage(kPath, p);
        TGWinMain* view = Create();
        EXPECT_NE(view, nullptr);
        EXPECT_EQ(Open(kPath), 0) << BoxTexts();
        return EnginePageView();
    }
    // Changes the content of each item of this name and turns its flags from as-loaded to changed,
    // as an edit would leave them. A name that is not found changes nothing and reports nothing.
    static void SetValue(const char* item, const char* value) {
        for (Tkdat& k : DocumentItems()->items)
            if (k.name == item) {
                k.content = value;
                k.flags = (k.flags | ITEM_CHANGED) & ~ITEM_AS_LOADED;
            }
    }
    // Returns the content of the first item of that name. The marker for an absent item keeps it
    // apart from an item whose content is empty.
    static std::string Value(const char* item) {
        for (const Tkdat& k : DocumentItems()->items)
            if (k.name == item) return k.content;
        return "<none>";
    }
    static std::string WorkFile(const char* name) {
        std::string path;
        MakeSysPathStr(path, SP_DIR_TEMP, name, "WQD");
        return path;
    }
    // A recorder of its own for the boxes that follow (the old one goes
    // first: it takes the responder with it).
    void FreshBoxes() {
        // A plain assignment would build the new recorder before destroying the old one, whose
        // destructor would then remove the responder just installed. Answers queued on the old
        // recorder are lost, so call Answer after this.
        boxes.reset();
        boxes = std::make_unique<qrx::testing::MessageBoxRecorder>();
    }
    // Builds a confirmation seal. State 1 stands for a seal that came with the document, 0 for one
    // placed in this session.
    static XHan Seal(const char* uid, uint8_t state) {
        XHan e;
        e.UID = uid;
        e.state = state;
        e.HKIND = SEAL_CONFIRMATION;
        return e;
    }
    // Blank entries are shown by a marker instead of their UID, since a blank entry can carry one
    // too: the electronic seal click stores the impression number there.
    static std::vector<std::string> Uids(const XHanAry& list) {
        std::vector<std::string> out;
        for (const XHan& e : list.entries) out.push_back(e.IsBlank() ? "<blank>" : e.UID);
        return out;
    }
};

// The editable flag, the mail header and the electronic seal together choose which file is mailed.
// An editable package is rewritten with or without a header; a read-only one is rewritten only
// when it was mailed and the electronic seal is on.
TEST_F(SealCommands, MailFileByPackageFlags) {
    enum Kind { kWorkingCopy, kSealCopy, kRewritten };
    struct Case {
        const char* what;
        bool editable, header, eseal;
        Kind kind;
    } cases[] = {
        {"read-only, not mailed: the working copy as it is", false, false, false, kWorkingCopy},
        {"read-only, mailed: a copy with the seals placed", false, true, false, kSealCopy},
        {"read-only, mailed, electronic seal: rewritten", false, true, true, kRewritten},
        {"editable: rewritten", true, false, false, kRewritten},
        {"editable and mailed: rewritten", true, true, false, kRewritten},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mails.clear();
        TGWinMain* view = Show(Package_(c.editable, c.header));
        ASSERT_NE(view, nullptr);
        GetEngineState().electronicSeal = c.eseal ? 1 : 0;
        SetValue("A", "typed");
        bool workFileAtMail = false;
        // The command deletes its work file before RunButton returns, so whether it existed can
        // only be seen from inside the mail hook.
        onMail = [&](const std::vector<std::string>&) { workFileAtMail = qrx::FileExists(WorkFile("ZU_DOC")); };
        ASSERT_EQ(view->RunButton(26), 0);
        ASSERT_EQ(mails.size(), 1u);
        // Compares both ways: the sender's address is the last argument when the package has a
        // mail header, and must not be when it has none.
        EXPECT_EQ(mails[0].back() == "boss@example.jp", c.header);
        const std::string attached = qrx::ToWindowsPath(After(mails[0], "--attach"));
        // Read after the command has ended, so the attachment has to outlive the command's own
        // work file, which is already deleted by now.
        const std::string bytes = ReadFile(attached);
        EXPECT_EQ(workFileAtMail, c.kind != kWorkingCopy) << "the command's own file";
        EXPECT_FALSE(qrx::FileExists(WorkFile("ZU_DOC"))) << "deleted after the mail";
        switch (c.kind) {
            case kWorkingCopy:
                EXPECT_EQ(bytes, ReadFile(CurrentPackagePath()));
                break;
            case kSealCopy:
                // Makes the expected bytes with the engine's own copy function from the same
                // working package, so the comparison does not depend on how the seals are stored.
                ASSERT_EQ(CopyPackageWithStampList(CurrentPackagePath(), "C:\\OUT\\seals.wqd"), 1);
                EXPECT_EQ(bytes, ReadFile("C:\\OUT\\seals.wqd"));
                break;
            case kRewritten:
                // Different bytes alone would also be true of an empty or damaged file; opening
                // the attachment and reading A back shows that it is a usable package holding the
                // edited value.
                EXPECT_NE(bytes, ReadFile(CurrentPackagePath()));
                GetEngineState().electronicSeal = 0;
                ASSERT_EQ(Open(attached.c_str()), 0) << BoxTexts();
                // The current values go with it.
                EXPECT_EQ(Value("A"), "typed");
                break;
        }
        // Ends this engine so that the next case can create its own. The mail hook must go too, as
        // it refers to a variable of this loop pass.
        EngineDelete();
        onMail = nullptr;
    }
}

TEST_F(SealCommands, BoxGetsTheWrittenFileWhichIsDeletedAfterwards) {
    // The PATH entry names the folder from which the box library is loaded, here a stub that
    // writes what it was handed to the log named by the environment variable.
    WriteFile("C:\\JOV\\SOLVAT.INI",
              "[Install]\r\nPATH=" + qrx::ToWindowsPath(qrx::ProgramFolderLinux() + "/boxstub") + "\r\n");
    const std::string log = Root() + "/box.log";
    Env("QRX_TEST_BOX_LOG", log);
    TGWinMain* view = Show(Package_(true, false));
    ASSERT_NE(view, nullptr);
    // A leftover of the same name must not stop the command, and has to be gone afterwards like a
    // file the command made itself.
    WriteFile(WorkFile("ZU_BOXIN"), "stale");
    boxes->Answer(qrx::IDOK);
    ASSERT_EQ(view->RunButton(29), 0);
    const std::string handed = ReadFile(qrx::ToWindowsPath(log));
    // The line breaks on both sides make this match the whole path as one logged line, not part of
    // a longer one.
    EXPECT_NE(handed.find("\n" + WorkFile("ZU_BOXIN") + "\n"), std::string::npos) << handed;
    EXPECT_FALSE(qrx::FileExists(WorkFile("ZU_BOXIN")));

    // Declined: nothing reaches the box, nothing stays behind.
    WriteFile(qrx::ToWindowsPath(log), "");
    // The log was emptied just before, so anything found in it now could only come from this
    // second, declined press.
    boxes->Answer(qrx::IDCANCEL);
    ASSERT_EQ(view->RunButton(29), 0);
    EXPECT_EQ(ReadFile(qrx::ToWindowsPath(log)), "");
    EXPECT_FALSE(qrx::FileExists(WorkFile("ZU_BOXIN")));
}

TEST_F(SealCommands, BoxSettingsFileChoosesTheListEntryPoint) {
    // The library and its settings file in a folder the tray settings name.
    qrx::testing::MakeFolders("C:\\BOXES");
    // The settings file is looked for in the same folder as the library, so the library is copied
    // to a folder where the test can write and delete Rvbox.csv.
    std::filesystem::copy_file(qrx::ProgramFolderLinux() + "/boxstub/libfenrain.so",
                               qrx::ToLinuxPath("C:\\BOXES") + "/libfenrain.so");
    WriteFile("C:\\JOV\\SOLVAT.INI", "[Install]\r\nPATH=C:\\BOXES\r\n");
    const std::string log = Root() + "/box.log";
    Env("QRX_TEST_BOX_LOG", log);
    TGWinMain* view = Show(Package_(true, false, kServerInfo, {TextItem("A", "a0"), TextItem("B", "b0")}));
    ASSERT_NE(view, nullptr);
    SetValue("B", "typed");
    struct Case {
        const char* what;
        const char* file;  // nullptr: no settings file
        bool list;
        const char* expected;  // in the log
    };
    // The first row is a header even if it names the form, and a record belongs to the form whose
    // title is its first field. In the last case T1 is passed over and T0 matches: fields B and A
    // are logged with their values, typed and a0, the empty third field gives two empty lines, and
    // LIST selects the list call, which gets all items in document order.
    const std::vector<Case> cases = {
        {"no settings file", nullptr, false, "\n(null)\n" "C:\\"},
        {"only a header naming the form", "T0,x,A,B,,LIST\r\n", false, "\n(null)\n" "C:\\"},
        {"another form's record", "FORM,TEXT,I1,I2,I3,LIST\r\nT1,x,A,B,,LIST\r\n", false, "\n(null)\n" "C:\\"},
        {"the form's record without a list name", "FORM,TEXT\r\nT0,memo,B\r\n", false, "\nmemo\n"},
        {"the form's record with a list name", "FORM,TEXT\r\nT1,x\r\nT0,\"two\nlines\",B,A,,LIST\r\n", true,
         "\nB\ntyped\nA\na0\n\n\nlist LIST\nA=a0\nB=typed\nend\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.file)
            WriteFile("C:\\BOXES\\Rvbox.csv", c.file);
        else
            qrx::DeleteFileAt("C:\\BOXES\\Rvbox.csv");
        WriteFile(qrx::ToWindowsPath(log), "");
        FreshBoxes();
        boxes->Answer(qrx::IDOK);
        ASSERT_EQ(view->RunButton(29), 0);
        const std::string handed = ReadFile(qrx::ToWindowsPath(log));
        EXPECT_NE(handed.find(c.expected), std::string::npos) << handed;
        // The stub logs a line starting with list only when the list entry point is called, so
        // this tells which of the two was used.
        EXPECT_EQ(handed.find("\nlist ") != std::string::npos, c.list) << handed;
    }
    // A line break inside a field arrives as the engine's own mark.
    std::vector<std::string> fields;
    ASSERT_TRUE(ReadBoxSettingsFrom("C:\\BOXES\\Rvbox.csv", "T0", fields));
    // The quoted field counts as one despite its line break: T0, the two-line text, B, A, an empty
    // field and LIST make six.
    ASSERT_EQ(fields.size(), 6u);
    EXPECT_EQ(fields[1], "two\x1Flines");
    EXPECT_FALSE(ReadBoxSettingsFrom("C:\\BOXES\\NONE.csv", "T0", fields));
    EXPECT_FALSE(ReadBoxSettingsFrom("", "T0", fields));
}

// The box settings file lies in the folder the tray settings name: a
// folder outside the data root, named by tray settings the root's group may
// change, reads as none; named by the user's own, it is read as before.
TEST_F(SealCommands, BoxSettingsOutsideTheRootNamedByTheGroupAreNotRead) {
    const std::string outside = OutsideRoot();
    std::filesystem::create_directories(outside);
    qrx::testing::WriteLinuxFile(outside + "/Rvbox.csv", "FORM,TEXT\r\nT0,outside\r\n");
    qrx::testing::MakeFolders("C:\\BOXES");
    WriteFile("C:\\BOXES\\Rvbox.csv", "FORM,TEXT\r\nT0,inside\r\n");
    const std::string jov = qrx::ToLinuxPath("C:\\JOV");
    // Only the first case combines a folder outside the root with a group-writable settings
    // folder. Changing either one, as the other two cases do, makes the file readable again.
    struct Case {
        const char* what;
        std::string folder;
        mode_t jovMode;
        const char* read;  // nullptr: nothing
    } cases[] = {
        {"outside, the group's tray settings", qrx::ToWindowsPath(outside), 02775, nullptr},
        {"inside, the group's tray settings", "C:\\BOXES", 02775, "inside"},
        {"outside, the user's own tray settings", qrx::ToWindowsPath(outside), 0755, "outside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("C:\\JOV\\SOLVAT.INI", "[Install]\r\nPATH=" + c.folder + "\r\n");
        // Giving a folder to another group succeeds only for a privileged process or a member of
        // that group; otherwise the test stops here. Mode 02775 lets that group write to the
        // folder, 0755 only its owner.
        ASSERT_EQ(::chown(jov.c_str(), ::geteuid(), 65534), 0);
        ASSERT_EQ(::chmod(jov.c_str(), c.jovMode), 0);
        std::vector<std::string> fields;
        EXPECT_EQ(ReadBoxSettings(0, "T0", fields), c.read != nullptr);
        if (c.read) {
            // The two fields are the form title and the text, and the text tells which of the two
            // Rvbox.csv files was read.
            ASSERT_EQ(fields.size(), 2u);
            EXPECT_EQ(fields[1], c.read);
        }
    }
    ASSERT_EQ(::chmod(jov.c_str(), 0755), 0);
}

TEST_F(SealCommands, TrayProgramStartsOnlyWhereInstalled) {
    TGWinMain* view = Show(Package_(true, false));
    ASSERT_NE(view, nullptr);
    // No RENDAK.INI has been written yet, so there is no installation folder and the press must do
    // nothing. The second press finds both the folder entry and the program in it.
    view->RunButton(30);
    EXPECT_TRUE(starts.empty());
    WriteFile("C:\\JOV\\RENDAK.INI", "[Install]\r\nSystemPath=C:\\TALVEX\r\n");
    WriteFile("C:\\TALVEX\\Solvat.exe", "stub");
    view->RunButton(30);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_TRUE(qrx::SamePath(starts[0], "C:\\TALVEX\\Solvat.exe"));
}

TEST_F(SealCommands, MenuCommandsAndTheirEnablers) {
    TGWinMain* view = Show(Package_(true, false));
    ASSERT_NE(view, nullptr);
    // Asks for a command's state through the view's command routing. The check on Handled makes
    // sure some handler gave the answer, so that an enabler's initial value is not taken for one.
    auto enabled = [&](int id) {
        qrx::CommandEnabler ce(id);
        view->RouteCommandEnable(ce);
        EXPECT_TRUE(ce.Handled()) << id;
        return ce.Enabled();
    };
    struct Case {
        const char* what;
        bool mailHeader, sealList, secondListEntry;
        bool e5090, e5091, e3140;
    };
    // 5090 follows the mail header alone. 5091 needs the header and the received seal list, 3140
    // the header and at least one entry in the editing seal list; the first row shows that both of
    // these stay off without the header.
    const Case cases[] = {
        {"no mail header", false, true, true, false, false, false},
        {"a mail header", true, false, false, true, false, false},
        {"and the confirmation seal list", true, true, false, true, true, false},
        {"and a seal in the second list", true, true, true, true, true, true},
        {"a mail header and a seal only", true, false, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Package().MailHeaderPresent = c.mailHeader;
        Package().SealListReceived = c.sealList;
        GetEditingSealList().entries.clear();
        if (c.secondListEntry) GetEditingSealList().entries.push_back(Seal("U1", 1));
        EXPECT_EQ(enabled(5090), c.e5090);
        EXPECT_EQ(enabled(5091), c.e5091);
        EXPECT_EQ(enabled(3140), c.e3140);
    }
    GetEditingSealList().entries.clear();

    // The commands reach the same operations as the buttons.
    auto command = [&](int id) {
        FreshBoxes();
        boxes->Answer(qrx::IDCANCEL);
        view->SendMessage(qrx::WM_COMMAND, id, 0);
    };
    command(3140);
    // The editing seal list has just been emptied, so the command has nothing to work on and ends
    // without a question.
    EXPECT_TRUE(boxes->Calls().empty());
    command(13102);
    ASSERT_EQ(boxes->Calls().size(), 1u);
    EXPECT_EQ(boxes->Calls()[0].text, qrx::SJ("現在表示中の書類をポルナボックスに保管します"));
    Package().MailHeaderPresent = 1;
    Package().SealListReceived = 1;
    command(5091);
    ASSERT_EQ(boxes->Calls().size(), 1u);
    EXPECT_EQ(boxes->Calls()[0].text, qrx::SJ("確認情報の登録作業を行います。"));
    WriteFile("C:\\JOV\\RENDAK.INI", "[Install]\r\nSystemPath=C:\\TALVEX\r\n");
    WriteFile("C:\\TALVEX\\Solvat.exe", "stub");
    command(13103);
    EXPECT_EQ(starts.size(), 1u);
    // No seal product is installed in this test, so with the electronic seal on the command ends
    // in the same message that button 27 gives in ElectronicSealModeNeedsTheProduct.
    GetEngineState().electronicSeal = 1;
    command(5090);
    ASSERT_EQ(boxes->Calls().size(), 1u);
    EXPECT_EQ(boxes->Calls()[0].text, qrx::SJ("パソコン決済４が導入されていません"));
}

TEST_F(SealCommands, ElectronicSealModeNeedsTheProduct) {
    TGWinMain* view = Show(Package_(false, true));
    ASSERT_NE(view, nullptr);
    GetEngineState().electronicSeal = 1;
    FreshBoxes();
    view->RunButton(27);
    // ToolMode 8 is sealing mode and 0 is out of it.
    EXPECT_EQ(view->ToolMode, 0);
    ASSERT_EQ(boxes->Calls().size(), 1u);
    EXPECT_EQ(boxes->Calls()[0].text, qrx::SJ("パソコン決済４が導入されていません"));

    ASSERT_NO_FATAL_FAILURE(InstallSealProduct());
    view->RunButton(27);
    EXPECT_EQ(view->ToolMode, 8);
    // Entering the mode asks for the user first and the stamp face second; both must have been
    // asked, once each and in this order.
    EXPECT_EQ(StampCalls(), (std::vector<std::string>{"UserDialog", "StampFaceDialog"}));
    // Pressed again: out of sealing mode, nothing asked of the product.
    view->RunButton(27);
    EXPECT_EQ(view->ToolMode, 0);
    EXPECT_EQ(StampCalls().size(), 2u);

    // Makes the stub's user dialog report a cancel, which must leave the view out of sealing mode
    // although the product is installed.
    Env("QRX_TEST_STAMP_UserDialog", "0");
    view->RunButton(27);
    EXPECT_EQ(view->ToolMode, 0) << "cancelled";
}

TEST_F(SealCommands, SealLoginDecidesTheSealingMode) {
    TGWinMain* view = Show(Package_(false, true, std::string(kServerInfo) + "WQD_RCV=https://x/\nUID=boss\n"));
    ASSERT_NE(view, nullptr);
    GetHostCallbacks().callSprog = &AnswerBoss;
    // A user left over from earlier, so that the check below shows a cancelled login clearing the
    // id and not just leaving it empty.
    GetDocumentSealList().userId = "someone";
    {
        qrx::testing::DialogDriver driver;
        driver.When(2042).Press(qrx::IDCANCEL);
        view->RunButton(27);
        EXPECT_EQ(view->ToolMode, 0);
        // Nobody logged in: no deletion may take anyone's seals.
        EXPECT_EQ(GetDocumentSealList().userId, "");
    }
    {
        // A new driver replaces the cancelling one and starts with no records, so the count below
        // covers this login alone.
        qrx::testing::DialogDriver driver;
        driver.When(2042).Press(qrx::IDOK);
        view->RunButton(27);
        EXPECT_EQ(view->ToolMode, 8);
        // The login has to reach both lists: deletion of a single seal is tested against the user
        // of the editing list, bulk deletion against that of the document list.
        EXPECT_EQ(GetEditingSealList().userId, "boss");
        EXPECT_EQ(GetDocumentSealList().userId, "boss");
        EXPECT_EQ(driver.Records().size(), 1u);
        // The second press leaves the mode without a second login.
        view->RunButton(27);
        EXPECT_EQ(view->ToolMode, 0);
        EXPECT_EQ(driver.Records().size(), 1u);
    }
}

TEST_F(SealCommands, BulkDeletionTakesOnlyTheLoggedInUsersSeals) {
    struct Case {
        const char* what;
        bool editable, confirmation, sr;
        const char* user;
        int answer;
        bool asked;
        // What remains in the document's seal list and in the editing seal list, in that order.
        std::vector<std::string> left1, left2;
    } cases[] = {
        {"own seals leave both lists", true, false, false, "u1", qrx::IDOK, true, {"u2", "<blank>"}, {"u2", "<blank>"}},
        {"the own-seals question", true, false, true, "u1", qrx::IDOK, true, {"u2", "<blank>"}, {"u2", "<blank>"}},
        {"another user", true, false, false, "u2", qrx::IDOK, true, {"u1", "<blank>"}, {"u1", "<blank>"}},
        {"cancelled", true, false, false, "u1", qrx::IDCANCEL, true, {"u1", "u2", "<blank>"}, {"u1", "u2", "<blank>"}},
        {"a confirmation request may be unsealed", false, true, false, "u1", qrx::IDOK, true, {"u2", "<blank>"},
         {"u2", "<blank>"}},
        {"no right to seal", false, false, false, "u1", qrx::IDOK, false, {"u1", "u2", "<blank>"},
         {"u1", "u2", "<blank>"}},
        {"nobody logged in", true, false, false, "", qrx::IDOK, true, {"u1", "u2", "<blank>"},
         {"u1", "u2", "<blank>"}},
    };
    TGWinMain* view = Show(Package_(true, false));
    ASSERT_NE(view, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Package().EditingAllowed = c.editable ? 1 : 0;
        Package().ConfirmationWanted = c.confirmation ? 1 : 0;
        SealOptionSR = c.sr ? 1 : 0;
        XHanAry& fixed = GetDocumentSealList();
        XHanAry& placed = GetEditingSealList();
        fixed.entries = {Seal("u1", 1), Seal("u2", 1)};
        placed.entries = {Seal("u1", 0), Seal("u2", 0)};
        fixed.AddBlank(0x10, "FileCID=1");
        placed.AddBlank(0x11, "FileCID=2");
        fixed.userId = c.user;
        FreshBoxes();
        boxes->Answer(c.answer);
        // The button needs either the right to edit or a requested confirmation. RunButton is
        // called even when it is disabled, so the command has to hold to the same rule by itself.
        EXPECT_EQ(view->GetButtonState(28), c.editable || c.confirmation ? BCDX_ENABLE : BCDX_DISABLE);
        view->RunButton(28);
        ASSERT_EQ(boxes->Calls().size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(boxes->Calls()[0].text,
                      qrx::SJ(c.sr ? "帳票上のあなたの全押印を削除します" : "帳票上の全押印を削除します"));
            EXPECT_EQ(boxes->Calls()[0].caption, qrx::SJ("押印削除"));
            // The low four bits of a message box style hold its set of buttons; icon and default
            // button lie in higher bits and are left out.
            EXPECT_EQ(boxes->Calls()[0].style & 0xF, qrx::MB_OKCANCEL);
        }
        EXPECT_EQ(Uids(fixed), c.left1);
        EXPECT_EQ(Uids(placed), c.left2);
    }
    GetDocumentSealList().entries.clear();
    GetEditingSealList().entries.clear();
    GetDocumentSealList().userId.clear();
}

TEST_F(SealCommands, SealingModeDeletesOneSealByTheSealRules) {
    struct Case {
        const char* what;
        const char* uid;
        uint8_t state;  // 1: came with the document
        bool ownSealsOnly;
        bool deleted;
        const char* refusal;
    } cases[] = {
        {"own seal placed here", "u1", 0, false, true, nullptr},
        {"own seal placed here, own-seals option", "u1", 0, true, true, nullptr},
        {"another's seal placed here", "u2", 0, false, true, nullptr},
        {"another's seal, own-seals option", "u2", 0, true, false, "はんこのＩＤが違うものは削除できません"},
        {"a fixed seal", "u1", 1, false, false, "現在編集中のはんこ以外は削除できません"},
        {"own fixed seal, own-seals option", "u1", 1, true, true, nullptr},
    };
    TGWinMain* view = Show(Package_(true, false));
    ASSERT_NE(view, nullptr);
    // Set directly to reach sealing mode without a login; the user is put into the list by hand in
    // each case.
    view->ToolMode = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XHanAry& placed = GetEditingSealList();
        placed.userId = "u1";
        XHan seal = Seal(c.uid, c.state);
        // The point deleted at below, 1500/1500, is the middle of this square, so the hit is
        // certain and only the seal rules decide.
        seal.rect = qrx::Rect{1000, 1000, 2000, 2000};
        placed.entries = {seal};
        CurrentSealOptions().ownSealsOnly = c.ownSealsOnly;
        FreshBoxes();
        EXPECT_EQ(view->DeleteSealAt(qrx::Point{1500, 1500}), c.deleted);
        EXPECT_EQ(placed.Count(), c.deleted ? 0 : 1);
        // One box for a refusal and none otherwise: a single seal is deleted without a question.
        ASSERT_EQ(boxes->Calls().size(), c.refusal ? 1u : 0u);
        if (c.refusal) {
            EXPECT_EQ(boxes->Calls()[0].text, qrx::SJ(c.refusal));
        }
    }
    CurrentSealOptions().ownSealsOnly = false;
    GetEditingSealList().entries.clear();
    GetEditingSealList().userId.clear();
}

TEST_F(SealCommands, ConfirmationRegistrationOnlyForAReturnedConfirmation) {
    TGWinMain* view = Show(Package_(false, true));
    ASSERT_NE(view, nullptr);
    // Without a received seal list the command must return silently, even when it is called
    // directly and not through its button.
    Package().SealListReceived = 0;
    FreshBoxes();
    view->CmRegisterConfirmation();
    EXPECT_TRUE(boxes->Calls().empty());
    Package().SealListReceived = 1;
    boxes->Answer(qrx::IDOK);
    view->RunButton(31);
    // The package names no note of this machine's library.
    ASSERT_EQ(boxes->Calls().size(), 2u);
    EXPECT_EQ(boxes->Calls()[1].text, qrx::SJ("[登録不能] 指定の書類は存在しません。"));
}

TEST_F(SealCommands, UpdateAndPrintMacros) {
    std::vector<std::string> ran;
    int result = 0;
    // A run refuses the way a calculation does: it leaves a return word.
    SetMacroRunner([&](qrx::Hwnd, const char* text) {
        ran.push_back(text);
        if (result) CalcReturnWord() = "/E";
        return 0;
    });
    const std::vector<Tkdat> items{TextItem("A", "a0"), TextItem("EVT_ONUP", "up1"), TextItem("EVT_ONUP", "up2"),
                                   TextItem("EVT_ONPRINT", "print")};
    TGWinMain* view = Show(Package_(true, false, kServerInfo, items));
    ASSERT_NE(view, nullptr);
    // Drops whatever ran while the package was opened; only the calls made below count.
    ran.clear();

    EXPECT_TRUE(view->RunUpdateMacro());
    EXPECT_EQ(ran, std::vector<std::string>{"up1"}) << "only the first";
    result = 1;
    EXPECT_FALSE(view->RunUpdateMacro());
    EXPECT_EQ(view->GetButtonState(41), BCDX_DISABLE) << "the upload is refused";
    EXPECT_FALSE(view->RunPrintMacro());
    result = 0;
    // Only the runner's result was changed since the button was disabled, so its state must follow
    // the present outcome and not a remembered refusal.
    EXPECT_EQ(view->GetButtonState(41), BCDX_ENABLE);
    EXPECT_TRUE(view->RunPrintMacro());
    EXPECT_EQ(ran.back(), "print");

    // A divider row of that name is passed over.
    for (Tkdat& k : DocumentItems()->items)
        if (k.content == "up1") k.flags |= ITEM_NOT_ENTRY;
    ran.clear();
    EXPECT_TRUE(view->RunUpdateMacro());
    EXPECT_EQ(ran, std::vector<std::string>{"up2"});

    // A read-only document never runs its print macro.
    Package().EditingAllowed = 0;
    ran.clear();
    // With a refusing runner, a true result below can only mean that the macro was not run.
    result = 1;
    EXPECT_TRUE(view->RunPrintMacro());
    EXPECT_TRUE(ran.empty());
    // Without the item there is nothing to refuse.
    DocumentItems()->items.resize(1);
    Package().EditingAllowed = 1;
    EXPECT_TRUE(view->RunUpdateMacro());
    EXPECT_TRUE(view->RunPrintMacro());
    EXPECT_TRUE(ran.empty());
}

}  // namespace

namespace {

// A click in sealing mode with the electronic seal: the product's record
// and the impression it left on the clipboard become a bound picture and a
// blank entry of the editing seal list.
TEST_F(SealCommands, ElectronicSealClickPastesTheImpression) {
    TGWinMain* view = Show(Package_(true, false));
    ASSERT_NE(view, nullptr);
    GetEngineState().electronicSeal = 1;
    ASSERT_NO_FATAL_FAILURE(InstallSealProduct());
    // Decimal 255 is expected back in three forms: as the number 255 on the picture, and as eight
    // hex digits, 000000FF, in the entry's UID and in its comment text.
    Env("QRX_TEST_STAMP_ImpressID", "255");
    Env("QRX_TEST_STAMP_UserName", "Yamada");
    ASSERT_EQ(view->RunButton(27), 0);
    ASSERT_EQ(view->ToolMode, 8);
    GetEditingSealList().Clear();
    GGG_LIST* list = view->DataDoc->List1();
    const int before = list->Count();
    PreparedViewDc dc(*view);
    const qrx::Point at{3000, 4000};
    const qrx::Point device = dc.LPtoDP(at);
    // Converting to whole device units and back may shift the point a little, so the picture's
    // position is compared with this value and not with the 3000/4000 chosen above.
    const qrx::Point pressed = dc.DPtoLP(device);  // the press in page units
    auto click = [&] {
        view->SendMessage(qrx::WM_LBUTTONDOWN, qrx::MK_LBUTTON, qrx::MakeLParam(device.x, device.y));
        view->SendMessage(qrx::WM_LBUTTONUP, 0, qrx::MakeLParam(device.x, device.y));
    };

    // Nothing pasteable: the record was asked for, nothing is placed.
    qrx::ole1::SetClipboardForTest([]() -> std::optional<qrx::Dib> { return std::nullopt; }, nullptr);
    // Entering sealing mode has already made calls to the product; clearing them leaves only those
    // of the click.
    ClearStampCalls();
    click();
    EXPECT_EQ(list->Count(), before);
    EXPECT_EQ(GetEditingSealList().Count(), 0);
    const auto asked = StampCalls();
    EXPECT_NE(std::find(asked.begin(), asked.end(), "Copy -1"), asked.end());

    qrx::ole1::SetClipboardForTest([]() -> std::optional<qrx::Dib> { return qrx::Dib::Create(40, 20, 24); },
                                   nullptr);
    click();
    // Taken back before the assertions, since a failing ASSERT leaves the test at once and would
    // leave the test clipboard installed.
    qrx::ole1::SetClipboardForTest(nullptr, nullptr);
    ASSERT_EQ(list->Count(), before + 1);
    GGG_DATA* placed = list->At(list->Count() - 1);
    ASSERT_EQ(placed->Kind(), FIG_OLE);
    EXPECT_TRUE(placed->StoredFlags() & FIG_BOUND_PICTURE);
    EXPECT_EQ(static_cast<GOLE_DATA*>(placed)->Extra(), 255u);
    // Centred on the press point.
    const qrx::Rect frame = static_cast<GOLE_DATA*>(placed)->Frame();
    // Halving whole numbers can lose half a unit, hence the tolerance of 1.
    EXPECT_NEAR((frame.left + frame.right) / 2, pressed.x, 1);
    EXPECT_NEAR((frame.top + frame.bottom) / 2, pressed.y, 1);
    EXPECT_GT(frame.right - frame.left, 0);
    ASSERT_EQ(GetEditingSealList().Count(), 1);
    const XHan& entry = GetEditingSealList().entries[0];
    EXPECT_TRUE(entry.IsBlank());
    EXPECT_EQ(entry.UID, "000000FF");
    EXPECT_NE(entry.CMNT1.find("ImpressID=000000FF&"), std::string::npos) << entry.CMNT1;
    EXPECT_NE(entry.CMNT1.find("UserName=Yamada"), std::string::npos) << entry.CMNT1;

    // Without a bound product there is no record: nothing is placed.
    ReleaseStamp();
    qrx::ole1::SetClipboardForTest([]() -> std::optional<qrx::Dib> { return qrx::Dib::Create(40, 20, 24); },
                                   nullptr);
    click();
    qrx::ole1::SetClipboardForTest(nullptr, nullptr);
    EXPECT_EQ(list->Count(), before + 1);
    EXPECT_EQ(GetEditingSealList().Count(), 1);
    GetEditingSealList().Clear();
}

// Mail, box and print take in the value still being typed in the text bar
// and end its edit first.
TEST_F(SealCommands, MailBoxAndPrintCommitTheTypedValueFirst) {
    WriteFile("C:\\JOV\\SOLVAT.INI",
              "[Install]\r\nPATH=" + qrx::ToWindowsPath(qrx::ProgramFolderLinux() + "/boxstub") + "\r\n");
    Env("QRX_TEST_BOX_LOG", Root() + "/box.log");
    struct Case {
        const char* what;
        int button;
        bool editable;
    } cases[] = {
        {"mail, rewritten", 26, true},
        {"mail of the working copy", 26, false},
        {"box", 29, true},
        {"print", 1, true},
    };
    // Declines each common dialog, so that none waits for input during the test.
    qrx::SetCommonDialogResponder([](qrx::CommonDialogCall&) { return false; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TGWinMain* view = Show(Package_(c.editable, false));
        ASSERT_NE(view, nullptr);
        GGG_DATA* item = nullptr;
        // The form has one input figure; the loop finds it by its kind, and the assertion stops
        // the case if there is none.
        for (int i = 0; i < view->FormDoc->List1()->Count(); ++i)
            if (view->FormDoc->List1()->At(i)->Kind() == FIG_COMMAND) item = view->FormDoc->List1()->At(i);
        ASSERT_NE(item, nullptr);
        view->EditedFigure = item;
        view->BeginItemEdit(item);
        ASSERT_TRUE(view->Frame->TextBar->Editing());
        view->Frame->TextBarEditor()->SetText("typed");
        // The text is set by the program and not typed, so the editor is marked as modified
        // explicitly for the value to count as an edit.
        view->Frame->TextBarEditor()->SetModified(true);
        // Box and print are both cancelled, yet the checks below still expect the edit to have
        // ended: taking in the value may not depend on the command being carried out.
        if (c.button == 29) boxes->Answer(qrx::IDCANCEL);
        qrx::testing::DialogDriver driver;
        driver.When(IDD_PRINT).Press(qrx::IDCANCEL);
        view->RunButton(c.button);
        EXPECT_EQ(view->EditedFigure, nullptr);
        EXPECT_FALSE(view->Frame->TextBar->Editing());
        // (A package that may not be edited gives the bar read-only.)
        if (c.editable) {
            EXPECT_EQ(Value("A"), "typed");
        }
        EngineDelete();
    }
    qrx::SetCommonDialogResponder(nullptr);
}

}  // namespace
