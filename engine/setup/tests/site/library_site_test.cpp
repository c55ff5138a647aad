// The site choice of the library save and fill as a person uses it: the
// site found by name or not, a new site made, each refusal, the lock of
// the new site released on every way out, and the records offered.
#include "engine/setup/site/library_site.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QTest>
#include <functional>
#include <string>

#include "engine/common/env/sysenv.h"
#include "engine/common/tests/ui/dlg_fixture.h"
#include "engine/setup/site/site_lock.h"
#include "engine/setup/tests/site/lock_peer.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/ui/user_input.h"
#include "platform/ui/window_p.h"
#include "testing/dialog_driver.h"
#include "testing/text_ink.h"

namespace {

using qrx::SJ;
using qrx::testing::DialogDriver;
using qrx::testing::DialogScript;
using qrx::testing::MessageBoxRecorder;

// Dialog numbers for driver.When: the save, the fill, and the choice of a site that button 201
// opens from either of them.
constexpr int kSave = 2041, kFill = 2044, kSelect = 2000;
// Ends in a separator, so folder names are appended to it directly and it compares equal to the
// rootDir handed back.
const char* const kRoot = "C:\\SITES\\";

// Serves both ways: it sets up existing sites and is the exact content expected in the file of a
// newly made one.
std::string SiteFile(const std::string& name) { return SJ(":GENBA:工事名") + "\r\n" + SJ("K-工事名:") + name + "\r\n"; }

// Refusal when the site was not found by name and none has been picked.
const std::string& NotChosen() {
    static const std::string t = SJ("現場が選択されていません。\n現場を選択してから実行して下さい。");
    return t;
}
// Refusal when a new site is asked for under a name that a site in the root already has.
const std::string& AlreadyMade() {
    static const std::string t = SJ("指定の現場は既に作成されています。\n現場選択をしてから実行して下さい。");
    return t;
}
// Question asked before an update, mode 2; Cancel returns to the dialog.
const std::string& Overwrite() {
    static const std::string t = SJ("既に登録されている書類の内容は共通項目を含め上書きされます。\nよろしいですか？");
    return t;
}

// Holds a filled-in record that the tests complete with site, mode and comment. Tests that loop
// over cases work on a copy, so one case cannot change the next.
class LibrarySiteTest : public DlgTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DlgTest::SetUp());
        qrx::testing::MakeFolders(kRoot);
        rec.libName = "LIB1";
        rec.libTitle = SJ("工事書類");
        rec.formName = SJ("日報");
        rec.rootDir = kRoot;
    }
    void TearDown() override {
        // Goes over all slots, so a lock that a failed test left behind does not reach the next
        // test.
        for (int s = 0; s < kSiteLockSlots; ++s) ReleaseSiteLock(s);
        ResetSysEnvForTest();
        DlgTest::TearDown();
    }
    // A site is a folder under the root with this file in it; the name inside the file, not the
    // folder's, is what the dialogs search for.
    void Site(const std::string& dir, const std::string& name) {
        WriteFile(std::string(kRoot) + dir + "\\GENBA.KYX", SiteFile(name));
    }
    // Another process takes the lock of the folder at once: nothing of
    // ours still holds it.
    void ExpectFree(const std::string& folder) {
        // -1 means this process holds no handle in the slot. The peer then shows the same from
        // outside: it must report ready before it is told to go, and exit code 0 means it got the
        // lock.
        EXPECT_EQ(SiteLockSlot(1).ownHandle, -1);
        LockPeer peer("lock", folder, Root());
        EXPECT_TRUE(peer.Ready());
        peer.Go();
        EXPECT_TRUE(peer.Ended());
        EXPECT_EQ(peer.ExitCode(), 0);
    }
    // Keeps the order of the boxes, so one comparison checks which messages came, how many and in
    // what sequence.
    std::vector<std::string> Texts(const MessageBoxRecorder& boxes) {
        std::vector<std::string> out;
        for (const auto& c : boxes.Calls()) out.push_back(c.text);
        return out;
    }
    TrnsGnbAttr rec;
};

TEST_F(LibrarySiteTest, TheSiteIsFoundByNameOrLeftToChoose) {
    Site("S1", SJ("本町工事"));
    // mark is whether field 906 shows, which happens when the name and newSite do not fit
    // together: an old site that is not there, or a new one that is. Those are the two cases where
    // OK is refused.
    const struct {
        const char* what;
        uint8_t newSite;
        std::string name;
        std::string dirShown;
        bool mark;
        bool accepted;
        std::vector<std::string> messages;
    } cases[] = {
        {"found", 0, SJ("本町工事"), "S1", false, true, {}},
        {"not found", 0, SJ("駅前工事"), SJ("（未定）"), true, false, {NotChosen()}},
        {"new", 1, SJ("駅前工事"), SJ("（新規作成）"), false, true, {}},
        {"new but present", 1, SJ("本町工事"), SJ("（新規作成）"), true, false, {AlreadyMade()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The "new" case makes this folder. Taking it away gives each case the same start, with S1
        // as the only site.
        qrx::DeleteFileAt("C:\\SITES\\GD0001\\GENBA.KYX");
        qrx::RemoveFolder("C:\\SITES\\GD0001");
        TrnsGnbAttr r = rec;
        r.newSite = c.newSite;
        r.siteName = c.name;
        r.mode = 1;
        r.comment = "c";
        MessageBoxRecorder boxes;
        DialogDriver driver(DialogDriver::Mode::Strict);
        auto& s = driver.When(kSave).Snapshot().Press(qrx::IDOK);
        // A refused OK leaves the dialog open, so the script needs Cancel to end it.
        if (!c.accepted) s.Press(qrx::IDCANCEL);
        EXPECT_EQ(RunSaveToSiteDialog(Owner(), r), c.accepted);
        // Taken before OK is pressed: record 0 is the opening, record 1 the Snapshot. The fields
        // therefore show what was found from the name alone.
        const auto& shown = driver.Records().at(1);
        EXPECT_EQ(shown.caption, SJ("「ポルナ台帳」への保存"));
        EXPECT_EQ(shown.texts.at(901), SJ("日報"));
        EXPECT_EQ(shown.texts.at(902), SJ("工事書類（LIB1）"));
        EXPECT_EQ(shown.texts.at(903), c.name);
        EXPECT_EQ(shown.texts.at(904), kRoot);
        EXPECT_EQ(shown.texts.at(905), c.dirShown);
        EXPECT_EQ(shown.visible.at(906), c.mark);
        // Mode 1 belongs to button 602; 601 stands for 0 and 603 for 2.
        EXPECT_EQ(shown.checks.at(602), qrx::BST_CHECKED);
        EXPECT_EQ(Texts(boxes), c.messages);
        if (c.accepted) {
            EXPECT_EQ(r.rootDir, kRoot);
            // No numbered folder exists yet, so a new site gets GD0001. A site found by name keeps
            // the folder it has.
            EXPECT_EQ(r.siteDir, c.newSite ? "GD0001" : "S1");
            EXPECT_EQ(r.siteName, c.name);
            EXPECT_STREQ(GetSiteName(), c.name.c_str());
        }
        // Asks for the folder the case worked on, after refusal as well as acceptance, since
        // neither way out may keep a lock.
        ExpectFree(std::string(kRoot) + (c.newSite && c.accepted ? "GD0001\\" : "S1\\"));
    }
}

TEST_F(LibrarySiteTest, ANewSiteIsMadeWithItsSiteFileOnOneLine) {
    qrx::testing::MakeFolders("C:\\SITES\\GD0001\\");  // taken: the next number is used
    rec.newSite = 1;
    // The line break in the name would split the entry in the site file, so it is stored there as
    // the single character 0x1F.
    rec.siteName = SJ("駅前") + "\r\n" + SJ("再開発");
    rec.mode = 0;
    // No message box is expected here: mode 0 saves without the question that mode 2 asks.
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(kSave).Press(qrx::IDOK);
    ASSERT_TRUE(RunSaveToSiteDialog(Owner(), rec));
    EXPECT_EQ(ReadFile("C:\\SITES\\GD0002\\GENBA.KYX"), SiteFile(SJ("駅前") + "\x1F" + SJ("再開発")));
    EXPECT_EQ(rec.siteDir, "GD0002");
    EXPECT_EQ(rec.mode, 0);
    // Still 1, as the site was made in this run. It turns to 0 only when the user goes on to pick
    // an existing site.
    EXPECT_EQ(rec.newSite, 1);
    ExpectFree("C:\\SITES\\GD0002\\");
}

TEST_F(LibrarySiteTest, ASiteFolderThatCannotBeMadeIsSaid) {
    rec.rootDir = "C:\\NOROOT\\";  // no such folder: nothing can be made in it
    rec.newSite = 1;
    rec.siteName = SJ("駅前工事");
    MessageBoxRecorder boxes;
    DialogDriver driver(DialogDriver::Mode::Strict);
    // The failure is told and the dialog stays open, so Cancel has to follow.
    driver.When(kSave).Press(qrx::IDOK).Press(qrx::IDCANCEL);
    EXPECT_FALSE(RunSaveToSiteDialog(Owner(), rec));
    EXPECT_EQ(Texts(boxes), std::vector<std::string>{SJ("現場ﾃﾞｨﾚｸﾄﾘが作成できません。")});
    // The missing root must not be created along the way.
    EXPECT_FALSE(qrx::FileExists("C:\\NOROOT"));
    // Only our own slot is looked at, because there is no site folder for another process to lock.
    EXPECT_EQ(SiteLockSlot(1).ownHandle, -1);
}

TEST_F(LibrarySiteTest, AfterACancelledQuestionTheNewSiteMustBeChosen) {
    rec.newSite = 1;
    rec.siteName = SJ("駅前工事");
    rec.mode = 2;
    rec.comment = "kept";
    // Three questions in a row: the first OK makes GD0001 and is then cancelled, the second finds
    // that the name is already there, and the third follows the choice through button 201.
    MessageBoxRecorder boxes;
    boxes.Answer(qrx::IDCANCEL);  // the question after the site was made
    boxes.Answer(qrx::IDOK);      // "already made"
    boxes.Answer(qrx::IDOK);      // the question after the choice
    DialogDriver driver(DialogDriver::Mode::Strict);
    // The first Snapshot shows the dialog as it opened, the second after the site was chosen. The
    // opening of the choice dialog comes between them, so the second one is record 3.
    driver.When(kSave).Snapshot().Press(qrx::IDOK).Press(qrx::IDOK).Press(201).Snapshot().Press(qrx::IDOK);
    driver.When(kSelect).Press(qrx::IDOK);
    ASSERT_TRUE(RunSaveToSiteDialog(Owner(), rec));
    EXPECT_EQ(Texts(boxes), (std::vector<std::string>{Overwrite(), AlreadyMade(), Overwrite()}));
    EXPECT_EQ(boxes.Calls()[0].caption, SJ("ポルナへの取込"));
    EXPECT_FALSE(driver.Records().at(1).enabled.at(301));  // update information: no comment
    const auto& chosen = driver.Records().at(3);
    EXPECT_FALSE(chosen.visible.at(906));
    EXPECT_EQ(chosen.texts.at(905), "GD0001");
    // Choosing the folder made a moment ago turns the request from a new site into an existing
    // one, and GD0002 is never made.
    EXPECT_EQ(rec.newSite, 0);
    EXPECT_EQ(rec.siteDir, "GD0001");
    EXPECT_EQ(rec.mode, 2);
    // The comment field is disabled for an update, yet the text passed in must come back
    // unchanged.
    EXPECT_EQ(rec.comment, "kept");
    EXPECT_TRUE(qrx::FileExists("C:\\SITES\\GD0001\\GENBA.KYX"));
    EXPECT_FALSE(qrx::FileExists("C:\\SITES\\GD0002"));
    ExpectFree("C:\\SITES\\GD0001\\");
}

TEST_F(LibrarySiteTest, MethodAndCommentAreTakenAsChosen) {
    Site("S1", "A");
    // 126 bytes, then a double-byte character that would end past byte 127.
    const std::string longComment = std::string(126, 'c') + SJ("記録");
    // In the "update" case x is typed before button 603 is checked, and the old comment still
    // comes back: an update ignores the field. A mode outside 0 to 2, here 7, ends up as 2.
    const struct {
        const char* what;
        int modeIn;
        std::function<void(DialogScript&)> steps;
        int mode;
        std::string comment;
    } cases[] = {
        {"fixed", 1, [](DialogScript& s) { s.Check(601, qrx::BST_CHECKED).Type(301, SJ("一回目")); }, 0, SJ("一回目")},
        {"normal", 0, [](DialogScript& s) { s.Check(602, qrx::BST_CHECKED); }, 1, "old"},
        {"update", 0, [](DialogScript& s) { s.Type(301, "x").Check(603, qrx::BST_CHECKED); }, 2, "old"},
        {"long comment", 1, [&](DialogScript& s) { s.Type(301, longComment); }, 1, std::string(126, 'c')},
        {"other mode in", 7, [](DialogScript&) {}, 2, "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TrnsGnbAttr r = rec;
        r.siteName = "A";
        r.mode = c.modeIn;
        r.comment = "old";
        MessageBoxRecorder boxes;
        // Used only by the cases that end in mode 2; the count below makes sure the others ask
        // nothing.
        boxes.Answer(qrx::IDOK);
        DialogDriver driver(DialogDriver::Mode::Strict);
        auto& s = driver.When(kSave);
        // The case adds its own steps to the script first, and the OK that ends it goes after
        // them.
        c.steps(s);
        s.Press(qrx::IDOK);
        ASSERT_TRUE(RunSaveToSiteDialog(Owner(), r));
        EXPECT_EQ(r.mode, c.mode);
        EXPECT_EQ(r.comment, c.comment);
        EXPECT_EQ(boxes.Calls().size(), c.mode == 2 ? 1u : 0u);
    }
}

TEST_F(LibrarySiteTest, FillOffersTheNotesRecordsAndHandsBackTheChosenOne) {
    Site("S1", "A");
    Site("S2", "B");
    // The note is found by the comment, BASE. Its middle entry has no time and is the update
    // document, shown in row 0; the two timed entries are the records in rows 1 and 2. L2 is third
    // in the file but has index 1, because the update document is not counted.
    WriteFile("C:\\SITES\\S2\\BASE.KSX",
              ":BASE:\r\n:" + SJ("日報") + " 2024/03/05 14:07 L1\r\nK-a:2\r\n:" + SJ("日報") +
                  ":2024 03 05\r\nK-a:\x02\r\n:" + SJ("日報") + " 2024/03/06 09:00 L2\r\nK-a:1\r\n\x1a");
    // index is the picked row less one: row 2 gives 1, row 1 gives 0, and the update document in
    // row 0 gives -1, which is also the result when nothing is picked.
    const struct {
        const char* what;
        std::string site;
        std::function<void(DialogScript&)> steps;
        int index;
    } cases[] = {
        {"update document", "B", [](DialogScript& s) { s.Press(qrx::IDOK); }, -1},
        {"second record", "B", [](DialogScript& s) { s.Pick(403, 2).Press(qrx::IDOK); }, 1},
        {"chosen site", "none", [](DialogScript& s) { s.Press(201).Snapshot().Pick(403, 1).Press(qrx::IDOK); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TrnsGnbAttr r = rec;
        r.siteName = c.site;
        r.comment = "BASE";
        DialogDriver driver(DialogDriver::Mode::Strict);
        // Taken before the case's own steps, so record 1 is the dialog as it opened in all three
        // cases.
        auto& s = driver.When(kFill).Snapshot();
        c.steps(s);
        if (c.site == "none")
            driver.When(kSelect)
                .Do([](qrx::Dialog& d) {
                    // Finds the site by its shown name, so the test does not depend on the order
                    // of the list.
                    auto* lb = d.ItemAs<qrx::ListBoxControl>(401);
                    for (int i = 0; i < lb->GetCount(); ++i)
                        if (lb->GetString(i) == "B") qrx::sim::PickItem(lb->Handle(), i);
                })
                .Press(qrx::IDOK);
        ASSERT_TRUE(RunFillFromSiteDialog(Owner(), r));
        EXPECT_EQ(r.recordIndex, c.index);
        EXPECT_EQ(r.siteDir, "S2");
        // For the first two cases this is the Snapshot from the opening; for "chosen site" it is
        // the one after the choice, when the records of S2 have been loaded.
        const auto& list = driver.Records().back();
        EXPECT_EQ(driver.Records().at(1).caption, SJ("「ポルナ台帳」からの流し込み"));
        ASSERT_EQ(list.items.at(403).size(), 3u);
        EXPECT_EQ(list.items.at(403)[0], SJ("[更新書類 : 2024/03/05]"));
    }
    // A note without records still offers the update document.
    TrnsGnbAttr r = rec;
    r.siteName = "A";
    r.comment = "BASE";
    DialogDriver driver(DialogDriver::Mode::Strict);
    driver.When(kFill).Snapshot().Press(qrx::IDOK);
    ASSERT_TRUE(RunFillFromSiteDialog(Owner(), r));
    // S1 has no BASE file at all. The list still has its first row, marked as not registered, and
    // OK accepts it with index -1.
    EXPECT_EQ(driver.Records().at(1).items.at(403), (std::vector<std::string>{SJ("[更新書類 : 未登録]")}));
    EXPECT_EQ(r.recordIndex, -1);
}

// Dark pixels in the rectangle of the picture.
int InkPixels(const QImage& image, const QRect& r) {
    int n = 0;
    // Clips the rectangle to the picture, so a row partly outside it can be passed in and one
    // wholly outside counts 0. QRect's right and bottom belong to the rectangle, hence <= in both
    // loops.
    for (int y = std::max(0, r.top()); y <= std::min(image.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(image.width() - 1, r.right()); ++x)
            if (qGray(image.pixel(x, y)) < 128) ++n;
    return n;
}

// A record whose comment is longer than the list is wide shows its whole
// text in its row, on further lines, not cut at the list's edge: as much
// ink as the same text drawn where nothing cuts it. A run with no break
// point (a code, double-byte letters) breaks between characters; a row
// with break points still breaks at them first.
TEST_F(LibrarySiteTest, ARecordsLongCommentShowsWholeInItsRow) {
    Site("S2", "B");
    std::string code;
    // 125 characters taken round and round from 62, with no space or sign where a line could
    // break.
    for (int i = 0; i < 125; ++i) code += "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz"[i % 62];
    const struct {
        const char* what;
        std::string comment;
        // The first line ends after the text up to here (CP932); empty:
        // wherever the text breaks.
        std::string firstLineUpTo;
    } cases[] = {
        {"break points", SJ("ポルナメール(記入用の見本)：現場で記入した日報を後から見直すための記録です"), ""},
        {"letters and digits, no break point", code, ""},
        {"a double-byte run, no break point", SJ("ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩαβγδεζηθικλμνξοπρστυφχψωΑΒΓΔΕΖΗΘΙΚΛ"), ""},
        {"a word, then a run with no break point", "ab " + code.substr(0, 120), "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Row 0 is the update document even though the note has none, the long record is row 1,
        // and the short L2 below it shows whether the tall row pushes its neighbour down.
        WriteFile("C:\\SITES\\S2\\BASE.KSX", ":BASE:\r\n:" + SJ("日報") + " 2026/12/16 09:00 " + c.comment +
                                                 "\r\nK-a:1\r\n:" + SJ("日報") +
                                                 " 2026/12/17 09:00 L2\r\nK-a:2\r\n\x1a");
        TrnsGnbAttr r = rec;
        r.siteName = "B";
        r.comment = "BASE";
        // A failed ASSERT inside the lambda leaves only the lambda. The count, checked after the
        // dialog has closed, shows that the checks ran to their end.
        int checked = 0;
        DialogDriver driver(DialogDriver::Mode::Strict);
        driver.When(kFill)
            .Do([&](qrx::Dialog& d) {
                auto* list = qobject_cast<QListWidget*>(qrx::WidgetOf(d.ItemHandle(403)));
                ASSERT_NE(list, nullptr);
                ASSERT_EQ(list->count(), 3);
                QListWidgetItem* row = list->item(1);
                const QString comment = QString::fromStdString(qrx::Cp932ToUtf8(c.comment));
                // The item's own text must be complete, so that ink missing further down can only
                // come from the drawing.
                ASSERT_TRUE(row->text().endsWith(comment)) << row->text().toStdString();
                // A selected row has other colours, which would upset the count of dark pixels.
                ASSERT_FALSE(row->isSelected());
                const QFontMetrics fm(list->font());
                // Guards the test itself: a text that fits in one line would pass without any
                // wrapping.
                ASSERT_GT(fm.horizontalAdvance(row->text()), list->viewport()->width())
                    << "the row would fit unwrapped";
                // The text drawn in one line where nothing cuts it.
                QImage whole(fm.horizontalAdvance(row->text()) + 40, fm.height() + 40, QImage::Format_RGB32);
                // A new QImage has undefined pixels, which could count as ink.
                whole.fill(Qt::white);
                {
                    // The inner block ends the painter before the picture is read.
                    QPainter p(&whole);
                    p.setFont(list->font());
                    p.setPen(Qt::black);
                    p.drawText(20, 20 + fm.ascent(), row->text());
                }
                const int uncut = InkPixels(whole, whole.rect());
                ASSERT_GT(uncut, 0);
                // The list lays its rows out again once it knows its width.
                int shown = 0;
                QImage shot;
                // Tries for up to 5 seconds. Each try renews shot and shown, so the checks after
                // it work on the last picture taken.
                const bool allShown = QTest::qWaitFor(
                    [&] {
                        shot = list->viewport()->grab().toImage();
                        shown = InkPixels(shot, list->visualItemRect(row));
                        // Nine tenths of the ink is enough: with 1000 dark pixels uncut, 900 pass
                        // and 899 do not.
                        return shown * 10 >= uncut * 9;
                    },
                    5000);
                EXPECT_TRUE(allShown) << shown << " of " << uncut << " dark pixels shown";
                // Inside the list's width, the next row below it.
                const QRect rect = list->visualItemRect(row);
                EXPECT_LE(rect.right(), list->viewport()->width());
                // No higher than its lines.
                EXPECT_LT(rect.height(),
                          qrx::testing::InkRows(shot, rect.left(), rect.right() + 1, rect.top(), rect.bottom() + 1) +
                              fm.lineSpacing());
                EXPECT_GE(list->visualItemRect(list->item(2)).top(), rect.bottom());
                if (!c.firstLineUpTo.empty()) {
                    // The first line's ink: from the row's first dark pixel
                    // down half a line; it ends before the next character.
                    int top = rect.top();
                    // Stops at the first line of pixels with ink, which skips the space above the
                    // letters.
                    while (top <= rect.bottom() && InkPixels(shot, QRect(rect.left(), top, rect.width(), 1)) == 0)
                        ++top;
                    int right = rect.right();
                    // Half a line high, so ink of the second line cannot get into the measurement.
                    const QRect band(rect.left(), top, rect.width(), fm.lineSpacing() / 2);
                    // Moves in from the right edge to the last column with ink, which is where the
                    // first line ends.
                    while (right > rect.left() && InkPixels(shot, QRect(right, band.top(), 1, band.height())) == 0)
                        --right;
                    // Date and time, taken as the row's text without its comment, plus the part of
                    // the comment that belongs on the first line. The check allows one W more in
                    // width; a run begun on this line would reach well past that.
                    const QString upTo = row->text().left(row->text().size() - comment.size()) +
                                         QString::fromStdString(qrx::Cp932ToUtf8(c.firstLineUpTo));
                    EXPECT_LT(right, rect.left() + fm.horizontalAdvance(upTo + QChar('W')))
                        << "the first line goes on past its break point";
                }
                ++checked;
            })
            .Press(qrx::IDCANCEL);
        EXPECT_FALSE(RunFillFromSiteDialog(Owner(), r));
        EXPECT_EQ(checked, 1);
    }
}

// The read-only fields of both dialogs show their texts whole: as many
// rows of ink as the same text drawn where nothing cuts it.
TEST_F(LibrarySiteTest, TheFieldsShowTheirTextsWhole) {
    Site("S1", SJ("本町工事"));
    const struct {
        const char* what;
        int dialog;
        std::string site;
    } cases[] = {
        {"save, site found", kSave, SJ("本町工事")},
        {"save, site not found", kSave, SJ("駅前工事")},
        {"fill, site found", kFill, SJ("本町工事")},
        {"fill, site not found", kFill, SJ("駅前工事")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TrnsGnbAttr r = rec;
        // The g and y reach below the base line, so a field that is too low loses rows of ink at
        // the bottom.
        r.formName = SJ("工事日報gy");
        r.siteName = c.site;
        r.mode = 1;
        r.comment = "BASE";
        int checked = 0;
        DialogDriver driver(DialogDriver::Mode::Strict);
        driver.When(c.dialog)
            .Do([&](qrx::Dialog& d) {
                // Each of the four is measured in both dialogs. The label must hold text, or there
                // would be no ink to compare.
                for (int id : {901, 902, 904, 905}) {
                    SCOPED_TRACE(id);
                    auto* label = qobject_cast<QLabel*>(qrx::WidgetOf(d.ItemHandle(id)));
                    ASSERT_NE(label, nullptr);
                    ASSERT_FALSE(label->text().isEmpty());
                    const QImage shot = label->grab().toImage();
                    const QRect inside = label->contentsRect();
                    // Limits the measured columns to the text's own width, so nothing to the right
                    // of it in the field is counted.
                    const int textWidth = QFontMetrics(label->font()).horizontalAdvance(label->text());
                    const int whole = qrx::testing::UncutInkRows(label->font(), label->text());
                    ASSERT_GT(whole, 0);
                    // Counts pixel rows with ink, not pixels: a field cutting off even one row at
                    // top or bottom gives a smaller number than the uncut text.
                    EXPECT_EQ(
                        qrx::testing::InkRows(shot, inside.left(), std::min(inside.right(), inside.left() + textWidth),
                                              inside.top(), inside.bottom() + 1),
                        whole)
                        << "\"" << label->text().toStdString() << "\" in a field " << label->height() << " pixels high";
                    ++checked;
                }
            })
            .Press(qrx::IDCANCEL);
        MessageBoxRecorder boxes;
        if (c.dialog == kSave)
            EXPECT_FALSE(RunSaveToSiteDialog(Owner(), r));
        else
            EXPECT_FALSE(RunFillFromSiteDialog(Owner(), r));
        // An ASSERT that fails for one field ends the lambda early and leaves the count below 4.
        EXPECT_EQ(checked, 4);
    }
}

}  // namespace
