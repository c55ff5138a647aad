#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "idlookup/xwidcnfg/xwidcnfg_dlg.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "platform/winpath.h"
#include "platform/write_operation.h"
#include "testing/as_user.h"
#include "testing/killed_writer.h"
#include "testing/qrx_test.h"

namespace {

using qrx::SJ;

class FakeView : public XwidcnfgDialogView {
public:
    qrx::Hwnd Handle() const override { return 77; }
    std::string PathText() const override { return text; }
    void SetPathText(const std::string& t) override { text = t; }
    bool ChooseFile(const std::string& filter, const std::string& initialName, std::string& chosen) override {
        filters.push_back(filter);
        initialNames.push_back(initialName);
        if (answer.empty()) return false;
        chosen = answer;
        return true;
    }
    void EndDialog(int r) override { ended = r; }

    std::string text;
    std::string answer;  // empty: the user cancels the file dialog
    std::vector<std::string> filters, initialNames;
    int ended = 0;
};

class XwidcnfgTest : public qrx::testing::QrxTest {
protected:
    static constexpr const char* kIni = "C:\\JOV\\Xwidchk.ini";

    // Read whole, so a value past the limit shows as it stands.
    std::string Stored() { return qrx::GetProfileStr("Config", "MdbPath", "<none>", kIni, 65536); }

    CXwidcnfgApp app;
    FakeView view;
};

TEST_F(XwidcnfgTest, SettingsPathIsOnTheSystemDrive) { EXPECT_EQ(app.SettingsPath(), kIni); }

TEST_F(XwidcnfgTest, ShowsAndStoresThePath) {
    CXwidcnfgDlg dlg(app.SettingsPath());
    dlg.SetView(&view);
    // Nothing stored yet: an empty field.
    view.text = "junk";
    EXPECT_TRUE(dlg.OnInitDialog());
    EXPECT_EQ(view.text, "");

    // OK creates the settings folder and file.
    view.text = SJ("D:\\名簿\\ids.mdb");
    dlg.OnOK();
    EXPECT_EQ(view.ended, qrx::IDOK);
    EXPECT_EQ(Stored(), SJ("D:\\名簿\\ids.mdb"));
    EXPECT_NE(ReadFile(kIni).find("[Config]"), std::string::npos);

    CXwidcnfgDlg again(app.SettingsPath());
    again.SetView(&view);
    view.text.clear();
    again.OnInitDialog();
    EXPECT_EQ(view.text, SJ("D:\\名簿\\ids.mdb"));

    // An empty path is stored as an empty value (the library's default).
    view.text = "";
    again.OnOK();
    EXPECT_EQ(Stored(), "");

    // Cancel writes nothing.
    view.text = "C:\\other.csv";
    view.ended = 0;
    again.OnCancel();
    EXPECT_EQ(view.ended, qrx::IDCANCEL);
    EXPECT_EQ(Stored(), "");
}

// The lookup reads 255 bytes of the path: a longer one is refused with a
// message, the stored path and the dialog kept (cut, it would name another
// file, or none); one of 255 bytes is stored.
TEST_F(XwidcnfgTest, APathLongerThan255BytesIsRefused) {
    CXwidcnfgDlg dlg(app.SettingsPath());
    dlg.SetView(&view);
    view.text = "C:\\old.mdb";
    dlg.OnOK();
    ASSERT_EQ(Stored(), "C:\\old.mdb");
    qrx::testing::MessageBoxRecorder boxes;
    struct Case {
        const char* what;
        std::string path;
        bool stored;
    } cases[] = {
        {"256 bytes", "C:\\" + std::string(249, 'a') + ".mdb", false},
        {"its file name past the limit", "C:\\" + std::string(256, 'd') + "\\ids.csv", false},
        {"a double-byte character across the limit", "C:\\" + std::string(251, 'b') + SJ("表") + "x", false},
        {"255 bytes", "C:\\" + std::string(248, 'a') + ".mdb", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view.ended = 0;
        view.text = c.path;
        const size_t shown = boxes.Calls().size();
        dlg.OnOK();
        if (c.stored) {
            EXPECT_EQ(Stored(), c.path);
            EXPECT_EQ(view.ended, qrx::IDOK);
            EXPECT_EQ(boxes.Calls().size(), shown);
            continue;
        }
        EXPECT_EQ(Stored(), "C:\\old.mdb");
        EXPECT_EQ(view.ended, 0);
        EXPECT_EQ(view.text, c.path);
        ASSERT_EQ(boxes.Calls().size(), shown + 1);
        EXPECT_EQ(boxes.Calls().back().caption, SJ("Xwidchk 管理ﾌｧｲﾙ設定"));
        EXPECT_EQ(qrx::Cp932ToUtf8(boxes.Calls().back().text),
                  "ＩＤ管理ファイルのパスが長すぎるため設定出来ません。\n（255バイトまでです。指定のパスは" +
                      std::to_string(c.path.size()) + "バイトです）\n設定は変更していません。");
    }
    // The browse button's start reads as the edit control does: a
    // double-byte character across the limit is left out whole.
    EXPECT_EQ(CXwidcnfgDlg::CutToEditLimit(std::string(254, 'b') + SJ("表") + "x"), std::string(254, 'b'));
}

// A stored path longer than the lookup reads is shown whole and said at
// the start; an OK with the field as shown keeps it (never the cut form),
// another path entered replaces it, a changed long one is refused.
TEST_F(XwidcnfgTest, AStoredPathOverTheLimitIsSaidAndKeptUntilAnotherIsEntered) {
    const std::string stored = "C:\\" + std::string(300, 'd') + "\\ids.csv";
    const std::string ini = "[Config]\r\nMdbPath=" + stored + "\r\n";
    const std::string said =
        "設定されているＩＤ管理ファイルのパスは長すぎるため、ＩＤの照合に使えません。\n別のパスを指定するまで、設定は変"
        "更"
        "しません。\n\nC:\\JOV\\Xwidchk.ini（読み取れる上限を超えています：[Config] MdbPath、255バイトまで）";
    struct Case {
        const char* what;
        std::string typed;  // empty: the field as shown
        bool ends;
        std::string after;  // the stored path afterwards
    } cases[] = {
        {"OK as shown", "", true, stored},
        {"another path", "C:\\JOV\\ids.csv", true, "C:\\JOV\\ids.csv"},
        {"the long one changed", stored + "x", false, stored},
        {"an empty field", "-", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(kIni, ini);
        qrx::testing::MessageBoxRecorder boxes;
        CXwidcnfgDlg dlg(app.SettingsPath());
        dlg.SetView(&view);
        view.ended = 0;
        view.text = "junk";
        EXPECT_TRUE(dlg.OnInitDialog());
        EXPECT_EQ(view.text, stored);
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(qrx::Cp932ToUtf8(boxes.Calls()[0].text), said);
        if (!c.typed.empty()) view.text = c.typed == "-" ? std::string() : c.typed;
        dlg.OnOK();
        EXPECT_EQ(view.ended, c.ends ? qrx::IDOK : 0);
        EXPECT_EQ(Stored(), c.after);
        // The settings file is rewritten only for another path.
        if (c.after == stored) {
            EXPECT_EQ(ReadFile(kIni), ini);
        }
        EXPECT_EQ(boxes.Calls().size(), c.ends ? 1u : 2u);
    }
}

// A path typed the Linux way is stored in its Windows form, as the file
// dialog gives it (the lookup reads any text as a Windows path); any other
// text as typed. The limit holds for what is stored.
TEST_F(XwidcnfgTest, ALinuxPathIsStoredInItsWindowsForm) {
    const std::string drive = Root() + "/drive_d/lists/ids.csv";
    struct Case {
        const char* what;
        std::string typed;
        std::string stored;  // empty: refused
    } cases[] = {
        {"a Linux path", "/home/u/ids.mdb", "Z:\\home\\u\\ids.mdb"},
        {"a Linux path under a drive's folder", drive, "D:\\lists\\ids.csv"},
        {"a Japanese name", SJ("/home/u/名簿.csv"), SJ("Z:\\home\\u\\名簿.csv")},
        {"a Windows path", "C:\\JOV\\ids.csv", "C:\\JOV\\ids.csv"},
        {"a relative name", "lists/ids.csv", "lists/ids.csv"},
        {"253 bytes typed, 255 stored", "/" + std::string(252, 'a'), "Z:\\" + std::string(252, 'a')},
        {"254 bytes typed, 256 stored", "/" + std::string(253, 'a'), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(kIni, "[Config]\r\nMdbPath=C:\\old.mdb\r\n");
        qrx::testing::MessageBoxRecorder boxes;
        CXwidcnfgDlg dlg(app.SettingsPath());
        dlg.SetView(&view);
        view.ended = 0;
        view.text = c.typed;
        dlg.OnOK();
        if (c.stored.empty()) {
            EXPECT_EQ(view.ended, 0);
            EXPECT_EQ(Stored(), "C:\\old.mdb");
            ASSERT_EQ(boxes.Calls().size(), 1u);
            EXPECT_NE(qrx::Cp932ToUtf8(boxes.Calls()[0].text).find("指定のパスは256バイトです"), std::string::npos);
            continue;
        }
        EXPECT_EQ(view.ended, qrx::IDOK);
        EXPECT_EQ(Stored(), c.stored);
        EXPECT_TRUE(boxes.Calls().empty());
    }
    // The file dialog starts on a Linux path's file too.
    WriteFile("C:\\JOV\\ids.csv", "h\r\n");
    CXwidcnfgDlg dlg(app.SettingsPath());
    dlg.SetView(&view);
    view.text = qrx::ToLinuxPath("C:\\JOV\\ids.csv");
    view.answer.clear();
    dlg.OnBrowse();
    ASSERT_FALSE(view.initialNames.empty());
    EXPECT_EQ(view.initialNames.back(), "C:\\JOV\\ids.csv");
}

TEST_F(XwidcnfgTest, FailedWriteIsReportedAndKeepsTheDialog) {
    WriteFile("C:\\JOV", "a file where the settings folder belongs");
    qrx::testing::MessageBoxRecorder boxes;
    CXwidcnfgDlg dlg(app.SettingsPath());
    dlg.SetView(&view);
    view.text = "C:\\ids.csv";
    dlg.OnOK();
    EXPECT_EQ(view.ended, 0);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].caption, SJ("Xwidchk 管理ﾌｧｲﾙ設定"));
    EXPECT_EQ(boxes.Calls()[0].owner, 77u);
    // Named with why: no folder stands where the settings folder belongs.
    EXPECT_EQ(qrx::Cp932ToUtf8(boxes.Calls()[0].text),
              "設定ファイルに書き込めませんでした。\nC:\\JOV\\Xwidchk.ini（フォルダではありません：" +
                  qrx::ToLinuxPath("C:\\JOV") + "）");
}

// A settings file that is there but cannot be read: the dialog says so at
// once, with why, rather than showing an empty field as if nothing were
// set. Run as another user for the mode: it keeps nothing from root.
TEST_F(XwidcnfgTest, SettingsThatCannotBeReadAreSaidWithWhy) {
    const std::string ini = qrx::ToLinuxPath(kIni);
    struct Case {
        const char* what;
        bool folder;  // else a file the user may not read
        const char* cause;
    } cases[] = {
        {"a folder at its name", true, "（フォルダです）"},
        {"a file the user may not read", false, "（読み取りが許可されていません）"},
    };
    if (::geteuid() == 0) {
        ASSERT_EQ(::chmod(Root().c_str(), 0711), 0);
        ASSERT_EQ(::chmod((Root() + "/drive_c").c_str(), 0711), 0);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(ini);
        if (c.folder) {
            std::filesystem::create_directories(ini);
        } else {
            if (::geteuid() != 0) continue;
            WriteFile(kIni, "[Config]\r\nMdbPath=C:\\LISTS\\ids.mdb\r\n");
            ASSERT_EQ(::chmod(ini.c_str(), 0000), 0);
        }
        std::string said;
        const auto step = [&] {
            qrx::StartRunForTest();
            qrx::testing::MessageBoxRecorder boxes;
            CXwidcnfgDlg dlg(app.SettingsPath());
            dlg.SetView(&view);
            view.text = "junk";
            dlg.OnInitDialog();
            std::string out = view.text + "|";
            for (const qrx::MessageBoxCall& call : boxes.Calls()) out += qrx::Cp932ToUtf8(call.text) + "|";
            return out;
        };
        if (c.folder)
            said = step();
        else
            ASSERT_TRUE(qrx::testing::RunAsUser(qrx::testing::kNobody, qrx::testing::kNobody, step, said)) << said;
        EXPECT_EQ(said,
                  std::string("|次の設定ファイルを読み込めませんでした。既定の設定で続けます。\nC:\\JOV\\Xwidchk.ini") +
                      c.cause + "|");
    }
}

// The settings file behind a link another member put in the settings
// folder the group shares (2775): the dialog says at once that it was not
// read, with the link, rather than showing an empty field as if nothing
// were set; its OK writes nothing where the link leads and names the link.
TEST_F(XwidcnfgTest, SettingsBehindAnotherMembersLinkAreSaidAsNotRead) {
    const std::string jov = qrx::ToLinuxPath("C:\\JOV"), mine = Root() + "/mine";
    std::filesystem::create_directories(jov);
    std::filesystem::create_directories(mine);
    ASSERT_EQ(::chmod(jov.c_str(), 02775), 0);
    const std::string theirs = "[Config]\r\nMdbPath=C:\\LISTS\\ids.mdb\r\n";
    qrx::testing::WriteLinuxFile(mine + "/x.ini", theirs);
    std::filesystem::create_symlink(mine + "/x.ini", jov + "/Xwidchk.ini");
    ASSERT_EQ(::lchown((jov + "/Xwidchk.ini").c_str(), 65534, 65534), 0);
    qrx::testing::MessageBoxRecorder boxes;
    CXwidcnfgDlg dlg(app.SettingsPath());
    dlg.SetView(&view);
    EXPECT_TRUE(dlg.OnInitDialog());
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(qrx::Cp932ToUtf8(boxes.Calls()[0].text),
              "次のファイルは読み込めませんでした。\nC:\\JOV\\Xwidchk.ini（他のユーザが置いたリンクです：" + jov +
                  "/Xwidchk.ini）");
    EXPECT_EQ(boxes.Calls()[0].owner, 77u);
    view.text = "C:\\ids.csv";
    dlg.OnOK();
    EXPECT_EQ(view.ended, 0);
    ASSERT_EQ(boxes.Calls().size(), 2u);
    EXPECT_EQ(qrx::Cp932ToUtf8(boxes.Calls()[1].text),
              "設定ファイルに書き込めませんでした。\nC:\\JOV\\Xwidchk.ini（他のユーザが置いたリンクです）");
    EXPECT_EQ(qrx::testing::ReadLinuxFile(mine + "/x.ini"), theirs);
}

TEST_F(XwidcnfgTest, BrowseOffersTheCurrentKindFirst) {
    const std::string csvFirst = SJ("ｶﾝﾏ区切りのﾃｷｽﾄﾌｧｲﾙ (*.csv)|*.csv|MDB ﾌｧｲﾙ (*.mdb)|*.mdb||");
    const std::string mdbFirst = SJ("MDB ﾌｧｲﾙ (*.mdb)|*.mdb|ｶﾝﾏ区切りのﾃｷｽﾄﾌｧｲﾙ (*.csv)|*.csv||");
    struct Case {
        const char* path;
        const std::string& filter;
    };
    const Case cases[] = {
        {"C:\\JOV\\IDS.CSV", csvFirst},
        {"C:\\JOV\\ids.csv", csvFirst},
        {"x.Csv", csvFirst},
        {"C:\\JOV\\ids.mdb", mdbFirst},
        {"C:\\JOV\\ids.csv.bak", mdbFirst},
        {"", mdbFirst},
        {"cs", mdbFirst},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(CXwidcnfgDlg::BrowseFilter(c.path), c.filter);
    }
}

TEST_F(XwidcnfgTest, BrowsePresetsAnExistingFileOnly) {
    WriteFile("C:\\JOV\\ids.csv", "h\r\n");
    CXwidcnfgDlg dlg(app.SettingsPath());
    dlg.SetView(&view);

    view.text = "C:\\JOV\\ids.csv";
    view.answer = "C:\\LISTS\\new.mdb";
    dlg.OnBrowse();
    view.text = "C:\\JOV\\gone.csv";
    dlg.OnBrowse();
    view.text = "C:\\JOV";  // a folder is not a file
    view.answer.clear();
    dlg.OnBrowse();
    ASSERT_EQ(view.initialNames.size(), 3u);
    EXPECT_EQ(view.initialNames[0], "C:\\JOV\\ids.csv");
    EXPECT_EQ(view.initialNames[1], "");
    EXPECT_EQ(view.initialNames[2], "");
    // The choice replaces the text; a cancelled file dialog leaves it.
    EXPECT_EQ(view.text, "C:\\JOV");
    EXPECT_EQ(view.filters[0], CXwidcnfgDlg::BrowseFilter("csv"));
}

TEST_F(XwidcnfgTest, BrowseChoiceBecomesTheText) {
    CXwidcnfgDlg dlg(app.SettingsPath());
    dlg.SetView(&view);
    view.text = "old.mdb";
    view.answer = "C:\\LISTS\\new.csv";
    dlg.OnBrowse();
    EXPECT_EQ(view.text, "C:\\LISTS\\new.csv");
    dlg.OnOK();
    EXPECT_EQ(Stored(), "C:\\LISTS\\new.csv");
}

TEST_F(XwidcnfgTest, InitInstanceRunsTheDialogAndEnds) {
    int runs = 0;
    EXPECT_FALSE(app.InitInstance([&](CXwidcnfgDlg& dlg) {
        ++runs;
        dlg.SetView(&view);
        dlg.OnInitDialog();
        view.text = "C:\\a.csv";
        dlg.OnOK();
        return view.ended;
    }));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(Stored(), "C:\\a.csv");

    // Without the window layer's dialog the user is told, and nothing is written.
    qrx::testing::MessageBoxRecorder boxes;
    EXPECT_FALSE(app.InitInstance(XwidcnfgDialogRunner()));
    EXPECT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(Stored(), "C:\\a.csv");
}

// A writer of the settings file killed in the middle of its rewrite leaves
// its work file beside the file; the program's start takes it, with no
// document ever opened, and leaves the file as it was.
TEST_F(XwidcnfgTest, AStartTakesTheWorkFileOfAKilledSettingsWriter) {
    qrx::testing::MakeFolders("C:\\JOV");
    ASSERT_TRUE(qrx::WriteProfileString("Config", "MdbPath", "C:\\old.mdb", kIni));
    const std::string left = qrx::testing::KillAWriterInItsWorkFile(
        [] { qrx::WriteProfileString("Config", "MdbPath", "C:\\new.mdb", kIni); });
    ASSERT_FALSE(left.empty()) << "the writer never wrote into its work file";
    ASSERT_TRUE(std::filesystem::exists(left));
    app.InitInstance([&](CXwidcnfgDlg& dlg) {
        dlg.SetView(&view);
        dlg.OnInitDialog();
        dlg.OnCancel();
        return view.ended;
    });
    EXPECT_FALSE(std::filesystem::exists(left)) << left;
    EXPECT_TRUE(qrx::FindFiles("C:\\TEMP\\QRXOWN\\*.OWN").empty());
    EXPECT_EQ(Stored(), "C:\\old.mdb");
}

}  // namespace
