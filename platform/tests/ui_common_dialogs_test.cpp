// The common dialogs as a person meets them: the real Qt dialogs, typed
// into and clicked, over an owner that is disabled meanwhile.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "platform/app.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"
#include "platform/winpath.h"
#include "testing/modal_hand.h"
#include "testing/qrx_test.h"

namespace qrx {
namespace {

// Fixture with a visible owner window and a folder that holds one file, "old.wqd". The dialog
// calls block until their dialog closes, so a test makes a ModalHand first and then calls; the
// hand's function runs inside that call and leaves what it saw in the fixture's flags or in
// locals, which the test checks once the call has returned.
class CommonDialogTest : public testing::QrxTest {
protected:
    // A failed ASSERT in a called function ends only that function, so each step that can fail is
    // wrapped to stop SetUp too. The base class goes first, since the folder below is placed under
    // Root().
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        // With no responder set, the dialog calls put up the real dialogs that the hands act on.
        SetCommonDialogResponder(nullptr);
        ASSERT_NO_FATAL_FAILURE(MakeOwner());
        folder_ = Root() + "/docs";
        std::filesystem::create_directories(folder_);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a dialog looks for it.
        std::ofstream(folder_ + "/old.wqd") << "x";
    }
    void TearDown() override {
        // The owner is destroyed while the base class's set-up still stands, the reverse of the
        // order in SetUp.
        owner_.reset();
        QrxTest::TearDown();
    }
    // Assigning to owner_ destroys the window made before, so this can be called again in the
    // middle of a test, as the ending signal test does. It returns void because ASSERT_TRUE needs
    // that; callers wrap the call to notice a failure.
    void MakeOwner() {
        owner_ = std::make_unique<Window>(nullptr, "owner");
        owner_->Attr().style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
        owner_->Attr().w = 400;
        owner_->Attr().h = 300;
        ASSERT_TRUE(owner_->Create());
        PumpMessages();
    }
    // What a person sees when the dialog is up: is it usable, and is its
    // owner held back meanwhile.
    void NoteState(QWidget& modal) {
        // Both values hold only while the dialog is up: the owner is enabled again once the call
        // returns. This must therefore be called from inside a hand.
        dialogEnabled_ = modal.isEnabled();
        ownerEnabled_ = IsWindowEnabled(owner_->Handle());
    }
    // Finds the field by the object name Qt's own file dialog gives it. The result is null for a
    // dialog without such a field.
    static QLineEdit* NameEdit(QWidget& modal) { return modal.findChild<QLineEdit*>("fileNameEdit"); }
    static QPushButton* OkButton(QWidget& modal) {
        auto* box = modal.findChild<QDialogButtonBox*>("buttonBox");
        if (!box) return nullptr;
        // The accepting button is a different standard button from dialog to dialog, and button()
        // gives null for one the box does not have, so the first that is found is taken.
        for (auto role : {QDialogButtonBox::Save, QDialogButtonBox::Open, QDialogButtonBox::Ok})
            if (QPushButton* b = box->button(role)) return b;
        return nullptr;
    }
    static QPushButton* CancelButton(QWidget& modal) {
        auto* box = modal.findChild<QDialogButtonBox*>("buttonBox");
        // Null also when the button box has no such object name, as with the colour dialog; the
        // cancel test then looks for a box by type alone.
        return box ? box->button(QDialogButtonBox::Cancel) : nullptr;
    }
    // An ASSERT can stand only in a function that returns void, so a failed typing is not returned
    // but recorded; callers wrap the call in ASSERT_NO_FATAL_FAILURE.
    static void TypeName(QWidget& modal, const QString& name) { ASSERT_TRUE(testing::TypeFileName(modal, name)); }
    // A full save request with its texts in Shift-JIS bytes, as the dialog functions take them.
    // The filter is made of description and pattern pairs split by '|', and defExt is written
    // without its dot.
    FileDialogRequest SaveRequest() {
        FileDialogRequest req;
        req.owner = owner_->Handle();
        req.title = SJ("ｺﾋﾟｰを名前を付けて保存");
        req.filter = SJ("ポルナﾒｰﾙﾌｧｲﾙ (*.WQD)|*.wqd|すべてのﾌｧｲﾙ (*.*)|*.*||");
        req.defExt = "wqd";
        req.initialDir = ToWindowsPath(folder_);
        // The extension is plain ASCII, which has the same bytes in Shift-JIS, so it can be added
        // after the conversion.
        req.fileName = SJ("工事写真") + ".wqd";
        req.flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
        return req;
    }

    std::unique_ptr<Window> owner_;
    std::string folder_;
    // Both start as the opposite of what the tests expect, so a hand that never reached NoteState
    // fails the checks instead of passing by chance.
    bool dialogEnabled_ = false, ownerEnabled_ = true;
};

TEST_F(CommonDialogTest, SaveDialogTakesATypedNameWhileItsOwnerWaits) {
    FileDialogRequest req = SaveRequest();
    QStringList filters;
    QString proposed, cancelText;
    testing::ModalHand hand([&](QWidget& modal) {
        NoteState(modal);
        // The cast is unchecked and relies on the save call showing a QFileDialog.
        filters = static_cast<QFileDialog&>(modal).nameFilters();
        // Read before TypeName below puts another name in the field.
        if (QLineEdit* e = NameEdit(modal)) proposed = e->text();
        if (QPushButton* cancel = CancelButton(modal)) cancelText = cancel->text();
        ASSERT_NO_FATAL_FAILURE(TypeName(modal, "copy1"));
        QPushButton* ok = OkButton(modal);
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    // The hand's function runs during this call; the locals it filled are read only afterwards.
    ASSERT_TRUE(RunSaveFileDialog(req));
    EXPECT_TRUE(hand.Acted());
    EXPECT_TRUE(dialogEnabled_);
    EXPECT_FALSE(ownerEnabled_);
    // The owner was disabled only for as long as the dialog was up.
    EXPECT_TRUE(IsWindowEnabled(owner_->Handle()));
    // "copy1" was typed without an extension, so defExt "wqd" is added and the start folder put in
    // front: the answer is a full Windows path ending in "copy1.wqd".
    EXPECT_EQ(req.fileName, ToWindowsPath(folder_ + "/copy1.wqd"));
    // The index counts from 1, so the first of the two filter entries is 1, not 0.
    EXPECT_EQ(req.filterIndex, 1);
    // The filter's texts read as written, the "all files" entry kept.
    ASSERT_EQ(filters.size(), 2);
    // Only the start is compared, which leaves open what may follow the description in Qt's filter
    // text.
    EXPECT_TRUE(filters[0].startsWith(QString::fromUtf8("ポルナﾒｰﾙﾌｧｲﾙ (*.WQD)"))) << filters[0].toStdString();
    EXPECT_TRUE(filters[1].startsWith(QString::fromUtf8("すべてのﾌｧｲﾙ (*.*)"))) << filters[1].toStdString();
    EXPECT_EQ(proposed, QString::fromUtf8("工事写真.wqd"));
    // The toolkit's own buttons speak Japanese too.
    EXPECT_TRUE(cancelText.contains(QString::fromUtf8("キャンセル"))) << cancelText.toStdString();
}

// Leaves each of the four dialogs once by its cancel button and once by Escape. The call must
// answer false, and where a name, folder or colour was handed in, it must come back unchanged.
TEST_F(CommonDialogTest, CancelAndEscapeLeaveEveryDialogWithNothingChosen) {
    struct Case {
        const char* name;
        bool byEscape;
    };
    for (const Case& c : {Case{"cancel button", false}, Case{"escape", true}}) {
        SCOPED_TRACE(c.name);
        // One function serves all four dialogs. It holds the loop's case by reference, which is
        // sound because every hand using it ends within the same turn of the loop.
        auto leave = [&](QWidget& modal) {
            NoteState(modal);
            if (c.byEscape) {
                // The key goes to the dialog itself, where QDialog takes Escape as a rejection.
                QTest::keyClick(&modal, Qt::Key_Escape);
            } else if (QPushButton* b = CancelButton(modal)) {
                QTest::mouseClick(b, Qt::LeftButton);
            } else {
                // The colour dialog's own buttons carry no object name.
                auto* box = modal.findChild<QDialogButtonBox*>();
                ASSERT_NE(box, nullptr);
                QTest::mouseClick(box->button(QDialogButtonBox::Cancel), Qt::LeftButton);
            }
        };
        {
            // Each dialog has a block of its own, so its hand is destroyed before the next one is
            // made.
            FileDialogRequest req = SaveRequest();
            std::string before = req.fileName;
            testing::ModalHand hand(leave);
            EXPECT_FALSE(RunSaveFileDialog(req));
            EXPECT_TRUE(hand.Acted());
            EXPECT_FALSE(hand.TimedOut());
            EXPECT_TRUE(dialogEnabled_);
            EXPECT_EQ(req.fileName, before);
        }
        {
            FileDialogRequest req;
            req.owner = owner_->Handle();
            req.initialDir = ToWindowsPath(folder_);
            testing::ModalHand hand(leave);
            EXPECT_FALSE(RunOpenFileDialog(req));
            EXPECT_TRUE(hand.Acted());
            EXPECT_FALSE(hand.TimedOut());
        }
        {
            // The folder goes in as the starting place and comes out as the answer through the
            // same variable, so a cancelled dialog must not write to it.
            std::string folder = ToWindowsPath(folder_);
            testing::ModalHand hand(leave);
            EXPECT_FALSE(ChooseFolder(owner_->Handle(), SJ("フォルダの選択"), folder));
            EXPECT_TRUE(hand.Acted());
            EXPECT_FALSE(hand.TimedOut());
            EXPECT_TRUE(dialogEnabled_);
            EXPECT_EQ(folder, ToWindowsPath(folder_));
        }
        {
            // A colour other than black, so that one reset to zero would be noticed.
            ColorRef color = Rgb(1, 2, 3);
            std::array<ColorRef, 16> custom{};
            testing::ModalHand hand(leave);
            EXPECT_FALSE(ChooseColor(owner_->Handle(), color, custom));
            EXPECT_TRUE(hand.Acted());
            EXPECT_FALSE(hand.TimedOut());
            EXPECT_TRUE(dialogEnabled_);
            EXPECT_EQ(color, Rgb(1, 2, 3));
        }
        EXPECT_TRUE(IsWindowEnabled(owner_->Handle()));
    }
}

// The counterpart of the cancel test: each dialog is answered by typing, and the choice must come
// back through the variable or request handed in.
TEST_F(CommonDialogTest, OpenFolderAndColourDialogsAnswerWhatWasChosen) {
    FileDialogRequest open;
    open.owner = owner_->Handle();
    open.filter = SJ("すべての ﾌｧｲﾙ(*.*)|*.*|");
    open.initialDir = ToWindowsPath(folder_);
    // The file must exist, and "old.wqd" from SetUp does, so Enter closes the dialog without a
    // question.
    open.flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    testing::ModalHand typeAndEnter([&](QWidget& modal) {
        NoteState(modal);
        ASSERT_NO_FATAL_FAILURE(TypeName(modal, "old.wqd"));
        QTest::keyClick(NameEdit(modal), Qt::Key_Return);
    });
    ASSERT_TRUE(RunOpenFileDialog(open));
    EXPECT_TRUE(dialogEnabled_);
    EXPECT_EQ(open.fileName, ToWindowsPath(folder_ + "/old.wqd"));

    // Made before the dialog opens. "out" is typed without a path and is taken relative to the
    // start folder, which gives folder_ + "/out".
    std::filesystem::create_directories(folder_ + "/out");
    std::string folder = ToWindowsPath(folder_);
    testing::ModalHand chooseFolder([&](QWidget& modal) {
        NoteState(modal);
        ASSERT_NO_FATAL_FAILURE(TypeName(modal, "out"));
        QTest::mouseClick(OkButton(modal), Qt::LeftButton);
    });
    ASSERT_TRUE(ChooseFolder(owner_->Handle(), SJ("フォルダの選択"), folder));
    EXPECT_TRUE(dialogEnabled_);
    EXPECT_EQ(folder, ToWindowsPath(folder_ + "/out"));

    ColorRef color = 0;
    std::array<ColorRef, 16> custom{};
    testing::ModalHand pickColour([&](QWidget& modal) {
        NoteState(modal);
        // The colour's HTML name, typed into its field, then Enter.
        QLineEdit* html = nullptr;
        // The field is recognised by its content, a text that begins with '#'. Should several
        // match, the last one is used.
        for (QLineEdit* e : modal.findChildren<QLineEdit*>())
            if (e->text().startsWith('#')) html = e;
        ASSERT_NE(html, nullptr);
        html->setFocus();
        // With everything selected, the typed text replaces the old colour name instead of being
        // added to it.
        html->selectAll();
        QTest::keyClicks(html, "#102030");
        QTest::keyClick(html, Qt::Key_Return);
    });
    ASSERT_TRUE(ChooseColor(owner_->Handle(), color, custom));
    EXPECT_TRUE(dialogEnabled_);
    // "#102030" is read in pairs of hex digits: red 0x10, green 0x20, blue 0x30. Three different
    // values also show a swapped order of the channels.
    EXPECT_EQ(color, Rgb(0x10, 0x20, 0x30));
}

// A name typed and Enter pressed: the questions the file dialogs ask then
// (a name that exists, a file or folder that is missing) are the
// program's own boxes, in its words, over the dialog; what they answer
// decides whether the dialog takes the name or stays up.
TEST_F(CommonDialogTest, TheFileDialogsOwnQuestionsAreTheProgramsBoxes) {
    // One folder with a plain name, then a folder and a file whose name has an accented letter,
    // written as its two UTF-8 bytes. Shift-JIS has no code for that letter, though the file
    // system holds it without trouble.
    std::filesystem::create_directories(folder_ + "/sub");
    std::filesystem::create_directories(folder_ + "/Jos\xC3\xA9");
    std::ofstream(folder_ + "/Jos\xC3\xA9.wqd") << "x";
    // The target "none.wqd" is not created, which create_symlink allows, so the entry exists while
    // opening it leads to nothing.
    std::filesystem::create_symlink(folder_ + "/none.wqd", folder_ + "/dangling.wqd");
    enum class Kind { Save, Open, Folder };
    struct Case {
        const char* what;
        Kind kind;
        unsigned flags;
        const char* typed;
        int answer;         // of the question, when one is asked
        const char* asked;  // the question's text; null: none is asked
        unsigned style;
        bool taken;  // the dialog took the name and closed
    };
    const unsigned save = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
    // The second button is the default, so a bare Enter in the question means No and keeps the
    // existing file.
    const unsigned replace = MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2;
    const unsigned tell = MB_OK | MB_ICONEXCLAMATION;
    // Each row is one name typed and Enter pressed. Where no question is expected, the answer
    // still matters if one came: IDNO for "new.wqd" would keep up a dialog that has to close. Rows
    // with taken false need the dialog to remain, whether after a question or because a folder was
    // entered.
    const Case cases[] = {
        {"an existing name, replaced", Kind::Save, save, "old.wqd", IDYES, "old.wqd は既にあります。\n置き換えますか?",
         replace, true},
        {"an existing name, kept", Kind::Save, save, "old.wqd", IDNO, "old.wqd は既にあります。\n置き換えますか?",
         replace, false},
        {"an existing name where no question is wanted", Kind::Save, OFN_HIDEREADONLY, "old.wqd", IDNO, nullptr, 0,
         true},
        {"a new name", Kind::Save, save, "new.wqd", IDNO, nullptr, 0, true},
        {"a folder's name opens the folder", Kind::Save, save, "sub", IDYES, nullptr, 0, false},
        {"a missing file", Kind::Open, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST, "gone.wqd", IDOK,
         "gone.wqd\nファイルが見つかりません。\nファイル名を確かめてください。", tell, false},
        {"an existing file", Kind::Open, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST, "old.wqd", IDOK, nullptr, 0, true},
        // Not missing: said by what stands there.
        {"a link that leads nowhere", Kind::Open, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST, "dangling.wqd", IDOK,
         "ファイルを開けません。\n\ndangling.wqd（リンク先のないリンクです）", tell, false},
        {"a missing folder", Kind::Folder, 0, "gone", IDOK,
         "gone\nフォルダが見つかりません。\nフォルダ名を確かめてください。", tell, false},
        // A name the code page cannot hold would be kept as another ("?").
        {"a new name the code page cannot hold", Kind::Save, save, "Ren\xC3\xA9.wqd", IDOK,
         "ファイルを保存できません。\n\nRen?.wqd（名前にシフトJISで表せない文字があります）", tell, false},
        {"an existing name the code page cannot hold", Kind::Save, save, "Jos\xC3\xA9.wqd", IDOK,
         "ファイルを保存できません。\n\nJos?.wqd（名前にシフトJISで表せない文字があります）", tell, false},
        {"an existing file the code page cannot name", Kind::Open, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST,
         "Jos\xC3\xA9.wqd", IDOK, "ファイルを開けません。\n\nJos?.wqd（名前にシフトJISで表せない文字があります）", tell,
         false},
        {"a folder the code page cannot name", Kind::Folder, 0, "Jos\xC3\xA9", IDOK,
         "フォルダを使えません。\n\nJos?（名前にシフトJISで表せない文字があります）", tell, false},
        {"a folder of such a name opens in a save", Kind::Save, save, "Jos\xC3\xA9", IDYES, nullptr, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new recorder for each row, so the count of one further down covers this row alone. The
        // answer is set in advance because the question comes up in the middle of the key press.
        testing::MessageBoxRecorder boxes;
        boxes.Answer(c.answer);
        bool stayed = false;
        // Two hands wait during the same dialog call, and the class name given to each tells them
        // apart.
        testing::ModalHand hand(
            [&](QWidget& modal) {
                ASSERT_NO_FATAL_FAILURE(TypeName(modal, QString::fromUtf8(c.typed)));
                // The key press is handled in full before it returns, including a question and its
                // recorded answer, so the next line sees the outcome.
                QTest::keyClick(NameEdit(modal), Qt::Key_Return);
                // A dialog that took the name is hidden by now. One that is still visible has to
                // be rejected here, or the dialog call would go on waiting and the test with it.
                stayed = modal.isVisible();
                if (stayed) static_cast<QDialog&>(modal).reject();
            },
            5000, "QFileDialog");
        // A question of the toolkit's own would wait for an answer here.
        bool toolkitAsked = false;
        testing::ModalHand toolkitBox(
            [&](QWidget& modal) {
                toolkitAsked = true;
                static_cast<QDialog&>(modal).reject();
            },
            5000, "QMessageBox");
        const std::string title = SJ("ファイルの選択");
        bool chosen = false;
        std::string answer;
        if (c.kind == Kind::Folder) {
            answer = ToWindowsPath(folder_);
            chosen = ChooseFolder(owner_->Handle(), title, answer);
        } else {
            FileDialogRequest req;
            req.owner = owner_->Handle();
            req.title = title;
            req.initialDir = ToWindowsPath(folder_);
            req.flags = c.flags;
            chosen = c.kind == Kind::Save ? RunSaveFileDialog(req) : RunOpenFileDialog(req);
            // For a file dialog the answer comes back in the request; for a folder it is in the
            // variable that was passed in.
            answer = req.fileName;
        }
        EXPECT_TRUE(hand.Acted());
        EXPECT_FALSE(toolkitAsked);
        EXPECT_EQ(chosen, c.taken);
        // Follows from the hand: a dialog that stayed up was rejected, so its call answers false,
        // and one that closed by itself had taken the name.
        EXPECT_EQ(stayed, !c.taken);
        // The answer is compared only for a name that was taken; those rows have plain ASCII
        // names, which read the same in UTF-8 and Shift-JIS.
        if (c.taken) {
            EXPECT_EQ(answer, ToWindowsPath(folder_ + "/" + c.typed));
        }
        if (!c.asked) {
            // The text after << is evaluated only when the check fails, and then there is at least
            // one call to show.
            EXPECT_TRUE(boxes.Calls().empty()) << boxes.Calls()[0].text;
            continue;
        }
        // Stops here unless there is exactly one call, so the lines below may read element 0.
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Calls()[0].text, SJ(c.asked));
        // The box carries the title given to the dialog as its caption.
        EXPECT_EQ(boxes.Calls()[0].caption, title);
        EXPECT_EQ(boxes.Calls()[0].style, c.style);
        EXPECT_EQ(boxes.Calls()[0].owner, owner_->Handle());
    }
}

// The toolkit's dialogs write their state into its own settings file as
// they go. Once an ending signal has come nothing is written, that file
// included: a dialog up when the signal comes leaves it as it was, while
// one cancelled in everyday use still keeps its state there.
TEST_F(CommonDialogTest, ADialogUpAtAnEndingSignalWritesNoToolkitSettings) {
    struct Case {
        const char* what;
        std::function<bool()> run;
    };
    // The functions read owner_ when they are called, not when the table is built, so they see the
    // new window after MakeOwner has replaced it.
    const Case cases[] = {
        {"save file",
         [&] {
             FileDialogRequest req = SaveRequest();
             return RunSaveFileDialog(req);
         }},
        {"open file",
         [&] {
             FileDialogRequest req;
             req.owner = owner_->Handle();
             req.initialDir = ToWindowsPath(folder_);
             return RunOpenFileDialog(req);
         }},
        {"folder",
         [&] {
             std::string folder = ToWindowsPath(folder_);
             return ChooseFolder(owner_->Handle(), SJ("フォルダの選択"), folder);
         }},
        {"colour",
         [&] {
             ColorRef color = Rgb(1, 2, 3);
             std::array<ColorRef, 16> custom{};
             return ChooseColor(owner_->Handle(), color, custom);
         }},
    };
    const std::string settings = Root() + "/config/QtProject.conf";
    // The plain cancel comes first and shows that this dialog does write the settings file;
    // without that, a missing file after the signal would prove nothing.
    for (const Case& c : cases)
        for (bool ending : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (ending ? ", ending signal" : ", cancelled"));
            // Removing a file that is not there is no error. Starting each run without it means
            // that a file found afterwards was written by this dialog.
            std::filesystem::remove(settings);
            testing::ModalHand hand([&](QWidget& modal) {
                if (ending)
                    TakeEndingSignalForTest(SIGTERM);
                else
                    static_cast<QDialog&>(modal).reject();
            });
            // False in both runs: neither a cancelled dialog nor one ended by the signal has
            // chosen anything.
            EXPECT_FALSE(c.run());
            EXPECT_TRUE(hand.Acted());
            EXPECT_FALSE(hand.TimedOut());
            // The windows the signal ends go once the loop runs again.
            PumpMessages();
            // The file must be there after a cancel and absent after the signal.
            EXPECT_EQ(std::filesystem::exists(settings), !ending);
            if (!ending) continue;
            // The signal state is set back and the kept dialogs are released before a new owner is
            // made, as the signal ended the old one and the next dialog needs a live window.
            TakeEndingSignalForTest(0);
            ReleaseKeptDialogsForTest();
            ASSERT_NO_FATAL_FAILURE(MakeOwner());
        }
}

TEST_F(CommonDialogTest, FilterTextsSplitOnlyBetweenCharacters) {
    // "ポ" is 0x83 0x7C: its second byte is '|' and must not split.
    struct Case {
        const char* filter;
        std::vector<std::string> descriptions;
    };
    // "ポ|*.a|" begins with the bytes 83 7C 7C: the first 7C belongs to the character and only the
    // second divides. The second byte of both characters in "表ソ" is 5C, a backslash, and must stay
    // as well.
    const Case cases[] = {
        {"ポルナﾒｰﾙﾌｧｲﾙ (*.WQD)|*.wqd|すべてのﾌｧｲﾙ (*.*)|*.*||", {"ポルナﾒｰﾙﾌｧｲﾙ (*.WQD)", "すべてのﾌｧｲﾙ (*.*)"}},
        {"ポ|*.a|ボ|*.b|", {"ポ", "ボ"}},
        {"表ソ|*.c|", {"表ソ"}},
    };
    for (const Case& c : cases) {
        auto parts = ParseFileFilter(SJ(c.filter));
        // The first text ends in two bars and the others in one; neither ending may add an empty
        // entry.
        ASSERT_EQ(parts.size(), c.descriptions.size()) << c.filter;
        for (size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].description, SJ(c.descriptions[i].c_str())) << c.filter;
            EXPECT_EQ(parts[i].patterns.size(), 1u) << c.filter;
        }
    }
}

// A file dialog without a folder of the caller's (or with one that is
// gone) starts where the user keeps files, never in the folder the
// program happens to run in.
TEST_F(CommonDialogTest, FileDialogsStartInTheLastFolderOrTheDocumentsFolder) {
    // The documents folder is only named here. The loop creates or removes it for each case.
    const std::string home = Root() + "/home";
    const std::string docs = home + "/Bunsho";
    const std::string config = Root() + "/config";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(config);
    // The standard user folders file. With HOME set below, its $HOME/Bunsho comes to the same path
    // as docs.
    std::ofstream(config + "/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Bunsho\"\n";
    // Kept so that the end of the test can put both variables back for tests that run later in the
    // same process.
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QByteArray::fromStdString(home));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config));
    // The program runs in a folder of its own, which no dialog shows.
    const std::filesystem::path oldCwd = std::filesystem::current_path();
    // No case expects this folder, so a dialog that starts in the current directory fails the
    // comparison.
    std::filesystem::current_path(folder_);

    // The order of the cases matters: a chosen file's folder is remembered and then comes before
    // the documents folder, so the case that chooses one stands last.
    struct Case {
        const char* what;
        bool docsExist;
        std::string initialDir;  // Linux folder, empty: none given
        std::string chooseIn;    // a file is chosen here before (empty: none)
        std::string want;
    } cases[] = {
        {"no folder given: the documents folder", true, "", "", docs},
        {"no documents folder: home", false, "", "", home},
        {"the folder given is gone", true, Root() + "/gone", "", docs},
        {"the folder given is there", true, Root() + "/given", "", Root() + "/given"},
        {"after a file was chosen: its folder", true, "", Root() + "/picked", Root() + "/picked"},
    };
    // "/given" and "/picked" exist from here on, while "/gone" is never made.
    std::filesystem::create_directories(Root() + "/given");
    std::filesystem::create_directories(Root() + "/picked");
    // Drops a folder remembered from a file chosen earlier in this process, which would otherwise
    // be shown in the first case.
    ForgetLastFileFolderForTest();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.docsExist)
            std::filesystem::create_directories(docs);
        else
            std::filesystem::remove_all(docs);
        if (!c.chooseIn.empty()) {
            FileDialogRequest pick;
            // Accepts "chosen.csv" in the "/picked" folder. The requests that follow name no
            // folder, so they must start there.
            pick.owner = owner_->Handle();
            pick.initialDir = ToWindowsPath(c.chooseIn);
            testing::ModalHand hand([&](QWidget& modal) {
                ASSERT_NO_FATAL_FAILURE(TypeName(modal, "chosen.csv"));
                QTest::mouseClick(OkButton(modal), Qt::LeftButton);
            });
            ASSERT_TRUE(RunSaveFileDialog(pick));
        }
        for (bool save : {true, false}) {
            FileDialogRequest req;
            req.owner = owner_->Handle();
            req.filter = SJ("PDF ﾌｧｲﾙ (*.pdf)|*.pdf||");
            if (!c.initialDir.empty()) req.initialDir = ToWindowsPath(c.initialDir);
            QString seen;
            testing::ModalHand hand([&](QWidget& modal) {
                // The folder is read while the dialog is up. Rejecting it afterwards must not
                // count as a choice: the second case shows home, yet the third still expects the
                // documents folder.
                seen = static_cast<QFileDialog&>(modal).directory().absolutePath();
                static_cast<QFileDialog&>(modal).reject();
            });
            if (save)
                RunSaveFileDialog(req);
            else
                RunOpenFileDialog(req);
            EXPECT_TRUE(hand.Acted());
            EXPECT_EQ(seen.toStdString(), c.want) << (save ? "save" : "open");
        }
    }
    // The working directory and environment belong to the whole process, so they are put back for
    // the tests that follow.
    std::filesystem::current_path(oldCwd);
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);
}

}  // namespace
}  // namespace qrx
