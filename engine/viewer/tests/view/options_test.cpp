// The document options of the server information, applied after an open:
// the option readers by table, drop modes with and without a transfer
// macro, the batch-print mark, start-up macros, the timed switch to the
// second document, the user-type lock and the display picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/common/env/workdir.h"
#include "engine/common/ui/ui_settings.h"
#include "engine/document/figures/macro_hook.h"
#include "engine/document/package/edit_lock.h"
#include "engine/document/package/package.h"
#include "engine/viewer/engine/kept_texts.h"
#include "engine/viewer/tests/view/view_fixture.h"
#include "engine/viewer/view/doc_options.h"
#include "platform/files.h"
#include "platform/ui/message_loop.h"

namespace {

using namespace view_test;

// Each test needs the option globals at their defaults, because the readers write to shared
// variables such as DropMode and SwitchCountdown that outlive a view. The fixture therefore resets
// them on both sides of a test.
class Options : public ViewTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ViewTest::SetUp());
        ResetDocumentOptionValues();
    }
    void TearDown() override {
        // The runner may be a lambda that captures a test's local vector by reference. It has to
        // be dropped here, since by now that vector is gone and a later open could still call it.
        SetMacroRunner(nullptr);
        ResetDocumentOptionValues();
        ViewTest::TearDown();
    }
    // Puts the option line between two unrelated keys, so a reader has to find WQDOPTION in the
    // middle of the text and stop at the end of its line.
    static void SetOptions(const std::string& value) {
        ::Package().ServerInfoText = "A=1\nWQDOPTION=" + value + "\nB=2\n";
    }
    static DocSpec Doc(const std::string& title, std::vector<Tkdat> items = {}) {
        DocSpec d;
        d.title = title;
        d.items = std::move(items);
        return d;
    }
    // Builds a package, then opens it into a newly created window. The window must exist before
    // the open: an open that finds no window shows the document but leaves its options unapplied.
    // Call it again for another package and use the pointer it returns, not the earlier one.
    TGWinMain* Show(const std::vector<DocSpec>& docs, const std::string& info) {
        WritePackage("C:\\IN\\o.wqd", MakePackage(docs, info));
        EngineDelete();  // one engine window at a time
        TGWinMain* view = Create();
        // EXPECT rather than ASSERT, because a gtest ASSERT can only be used in a function that
        // returns void.
        EXPECT_EQ(Open("C:\\IN\\o.wqd"), 0);
        return view;
    }
};

TEST_F(Options, ReadersByTable) {
    struct Case {
        const char* value;
        bool print;
        // 0 without an option, 1 for /F, 2 for /FD. With both given, as in "/E /F /FD", the result
        // is 2.
        int dropMode;
        int printForbidden;
        bool opcdd;
        bool full, background, switching;
        // 1 only for the row where /TR is the first option: "/E /TR" still asks for the switch but
        // leaves this at 0.
        int switchOnEdit;
        // seal is what ReadSealOptions returns: -1 without an option, 1 for /S1, 0 for /S2. The
        // first of the two wins, so "/S1 /S2" gives 1. The others are the SealOption globals it
        // fills on the way.
        int seal, sb, sz, sr, sd, x;
    };
    // The rows also fix how options are told apart. "/E/T" has no blank before /T and does not
    // switch, "/OPCX" does not count as /OPCDD, and /NOP sets its own flag without cancelling /P.
    // For numbered options the first number stays: "/SB3 /SB" gives 3 and "/SZ2 /SZ1" gives 2.
    const Case cases[] = {
        {"", false, 0, 0, false, false, false, false, 0, -1, 0, 0, 0, 0, 0},
        {"/P", true, 0, 0, false, false, false, false, 0, -1, 0, 0, 0, 0, 0},
        {"/E /P /NOP", true, 0, 1, false, false, false, false, 0, -1, 0, 0, 0, 0, 0},
        {"/F", false, 1, 0, false, false, false, false, 0, -1, 0, 0, 0, 0, 0},
        {"/FD", false, 2, 0, false, false, false, false, 0, -1, 0, 0, 0, 0, 0},
        {"/E /F /FD", false, 2, 0, false, false, false, false, 0, -1, 0, 0, 0, 0, 0},
        {"/OPCDD /P", true, 0, 0, true, false, false, false, 0, -1, 0, 0, 0, 0, 0},
        {"/OPCX /P", true, 0, 0, false, false, false, false, 0, -1, 0, 0, 0, 0, 0},
        {"/DSPFULL /U", false, 0, 0, false, true, true, false, 0, -1, 0, 0, 0, 0, 0},
        {"/TR", false, 0, 0, false, false, false, true, 1, -1, 0, 0, 0, 0, 0},
        {"/T", false, 0, 0, false, false, false, true, 0, -1, 0, 0, 0, 0, 0},
        {"/E /TR", false, 0, 0, false, false, false, true, 0, -1, 0, 0, 0, 0, 0},
        {"/E/T", false, 0, 0, false, false, false, false, 0, -1, 0, 0, 0, 0, 0},
        {"/S1 /S2", false, 0, 0, false, false, false, false, 0, 1, 0, 0, 0, 0, 0},
        {"/S2 /SR /SD", false, 0, 0, false, false, false, false, 0, 0, 0, 0, 1, 1, 0},
        {"/SB3 /SB", false, 0, 0, false, false, false, false, 0, -1, 3, 0, 0, 0, 0},
        {"/SB /SB2", false, 0, 0, false, false, false, false, 0, -1, 2, 0, 0, 0, 0},
        {"/SZ2 /SZ1", false, 0, 0, false, false, false, false, 0, -1, 0, 2, 0, 0, 0},
        {"/E X /S1", false, 0, 0, false, false, false, false, 0, 1, 0, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Without this a row would see the globals the row before it left, for example DropMode 2
        // from /FD in a row that expects 0.
        ResetDocumentOptionValues();
        SetDocOptionText("");
        SetOptions(c.value);
        // This call does more than return the print option: it also sets DropMode and
        // PrintForbidden and adds the OPCDD line to the option text, so those are checked only
        // after it.
        EXPECT_EQ(ReadPrintOption(), c.print);
        EXPECT_EQ(DropMode, c.dropMode);
        EXPECT_EQ(PrintForbidden, c.printForbidden);
        EXPECT_EQ(DocOptionText(), c.opcdd ? "OPCDD\n" : "");
        EXPECT_EQ(ReadFullPageOption(), c.full);
        EXPECT_EQ(ReadBackgroundOption(), c.background);
        EXPECT_EQ(ReadSwitchOption(), c.switching);
        EXPECT_EQ(SwitchOnEdit, c.switchOnEdit);
        EXPECT_EQ(ReadSealOptions(), c.seal);
        EXPECT_EQ(SealOptionSB, c.sb);
        EXPECT_EQ(SealOptionSZ, c.sz);
        EXPECT_EQ(SealOptionSR, c.sr);
        EXPECT_EQ(SealOptionSD, c.sd);
        EXPECT_EQ(SealOptionX, c.x);
    }
}

TEST_F(Options, WithoutTheKeyNothingChanges) {
    ::Package().ServerInfoText = "A=1\nOTHER=/P /F /S1\n";
    // 7 and 9 are values no option in the table yields. If they survive the calls below, the
    // readers left the globals alone instead of writing a default over them.
    DropMode = 7;
    SealOptionSB = 9;
    SetDocOptionText("");
    EXPECT_FALSE(ReadPrintOption());
    EXPECT_FALSE(ReadSwitchOption());
    EXPECT_EQ(ReadSealOptions(), -1);
    EXPECT_EQ(DropMode, 7);
    EXPECT_EQ(SealOptionSB, 9);
    EXPECT_EQ(DocOptionText(), "");
}

// With the direct flag, /F or /FD decides the mode and a transfer macro gives 3 only when neither
// is present. Without the flag /F and /FD are ignored: "/FD" with a macro gives 3, and alone gives
// 0.
TEST_F(Options, DropModesWithTheDirectPrintFlagAndATransferMacro) {
    struct Case {
        const char* info;
        bool direct;
        int dropMode;
    };
    const Case cases[] = {
        {"WQDOPTION=/FD\nTRANS_MACRO=CALC\n", true, 2},
        {"WQDOPTION=/F\nTRANS_MACRO=CALC\n", true, 1},
        {"WQDOPTION=/F\n", true, 1},
        {"WQDOPTION=/E\nTRANS_MACRO=CALC\n", true, 3},
        {"WQDOPTION=/FD\nTRANS_MACRO=CALC\n", false, 3},
        {"WQDOPTION=/FD\n", false, 0},
    };
    TGWinMain* view = Show({Doc("T")}, "WQDOPTION=/E\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.info);
        ResetDocumentOptionValues();
        ::Package().ServerInfoText = c.info;
        // The options are read from the server information at each call, so replacing the text is
        // enough and the package need not be opened again.
        view->ApplyDocumentOptions(c.direct);
        EXPECT_EQ(DropMode, c.dropMode);
        // The macro's text is kept even when it does not decide the mode: the first row ends with
        // mode 2 and still has CALC.
        EXPECT_EQ(TransMacroText,
                  DropMode == 3 || std::string(c.info).find("TRANS") != std::string::npos ? "CALC" : "");
    }
}

TEST_F(Options, BatchPrintFormIsMarkedOnlyWithTheDirectPrintFlag) {
    TGWinMain* view = Show({Doc(qrx::SJ("一括印刷用書式"))}, "WQDOPTION=/P /S1\nWQDCLIP_OPT=CLIP\n");
    EXPECT_EQ(BatchPrintPending, 1);
    EXPECT_EQ(SealLockMode, 1);
    EXPECT_EQ(ClipOptionText, "CLIP");
    // Clears the mark the open set, so the 0 below shows that applying the options without the
    // flag does not set it again.
    ResetDocumentOptionValues();
    view->ApplyDocumentOptions(false);
    EXPECT_EQ(BatchPrintPending, 0);
}

TEST_F(Options, BackgroundOptionSetsThePrintFlag) {
    Show({Doc("T")}, "WQDOPTION=/E /U\n");
    EXPECT_EQ(GetPrintBackgroundFlag(), 1);
    // No reset stands between the two opens, so this shows that a package without /U turns the
    // flag back off.
    Show({Doc("T")}, "WQDOPTION=/E\n");
    EXPECT_EQ(GetPrintBackgroundFlag(), 0);
}

TEST_F(Options, StartupMacrosRunInItemOrderExceptHiddenOnes) {
    std::vector<std::string> ran;
    // Installed before the open, because the start-up macros run during it. The item name must
    // match exactly, so evt_onload is passed over.
    SetMacroRunner([&](qrx::Hwnd, const char* text) {
        ran.push_back(text);
        return 0;
    });
    Show({Doc("T",
              {TextItem("EVT_ONLOAD", "first"), TextItem("X", "x"), TextItem("EVT_ONLOAD", "hidden", ITEM_NOT_ENTRY),
               TextItem("EVT_ONLOAD", "second"), TextItem("evt_onload", "other case")})},
         "WQDOPTION=/E\n");
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
}

TEST_F(Options, TimedSwitchToTheSecondDocument) {
    // One document: no timer.
    TGWinMain* view = Show({Doc("T0")}, "WQDOPTION=/T\n");
    EXPECT_EQ(SwitchCountdown, -1);
    // Neither the command nor EngineChgDoc may move a one-document view or start a countdown.
    qrx::SendCommand(view->Handle(), CM_SWITCH_TO_DOC1);  // a second document that is not there
    EXPECT_EQ(view->CurrentDocument, 0);
    EXPECT_EQ(EngineChgDoc(-1), 0);
    EXPECT_EQ(SwitchCountdown, -1);

    // Two documents: the timer switches once.
    view = Show({Doc("T0"), Doc("T1")}, "WQDOPTION=/TR\n");
    EXPECT_EQ(SwitchCountdown, 5);
    EXPECT_EQ(SwitchOnEdit, 1);
    // Called directly instead of waiting for the timer. The switch sets the countdown to -1, which
    // is why the second call below, made after going back to document 0, does nothing.
    view->EvTimer(kSwitchTimerId);
    EXPECT_EQ(SwitchCountdown, -1);
    EXPECT_EQ(view->CurrentDocument, 1);
    view->ChangeDocument(0);
    view->EvTimer(kSwitchTimerId);
    EXPECT_EQ(view->CurrentDocument, 0);

    // Or at the sixth focus arrival before the timer.
    view = Show({Doc("T0"), Doc("T1")}, "WQDOPTION=/E /T\n");
    ASSERT_EQ(SwitchCountdown, 5);
    view->KillTimer(kSwitchTimerId);  // only the focus arrivals count here, however slow the run
    // The countdown starts at 5 and the switch leaves it at -1, so five arrivals must not switch
    // and the sixth must.
    for (int i = 0; i < 5; ++i) {
        qrx::SendMessage(view->Handle(), qrx::WM_SETFOCUS, 0, 0);
        qrx::PumpMessages();
        EXPECT_EQ(view->CurrentDocument, 0) << i;
    }
    qrx::SendMessage(view->Handle(), qrx::WM_SETFOCUS, 0, 0);
    qrx::PumpMessages();
    EXPECT_EQ(view->CurrentDocument, 1);
    EXPECT_EQ(SwitchCountdown, -1);
    view->EvTimer(kSwitchTimerId);  // the timer that follows finds nothing to do
    EXPECT_EQ(view->CurrentDocument, 1);
}

// The B word of an attribute lists the user types it locks, separated by commas, and may follow
// other words, as in "I3 BSHASHIN". Items c and d name KOUJI too but stay unlocked, being not for
// entry or hidden. A table column is locked through COL_RESETS instead of ITEM_PROTECTED.
TEST_F(Options, UserTypeLocksMarkedItemsAndColumns) {
    auto items = [] {
        Tkdats k(5, 0, 5);
        k.items.push_back(TextItem("a", ""));
        k.items.back().attr = "BKOUJI,SEKKEI";
        k.items.push_back(TextItem("b", ""));
        k.items.back().attr = "I3 BSHASHIN";
        k.items.push_back(TextItem("c", "", ITEM_AS_LOADED | ITEM_NOT_ENTRY));
        k.items.back().attr = "BKOUJI";
        k.items.push_back(TextItem("d", "", ITEM_AS_LOADED | ITEM_HIDDEN));
        k.items.back().attr = "BKOUJI";
        k.items.push_back(TableItem("t", {"x", "y"}, {{"1", "2"}}));
        k.items.back().table.columns[1].attr = "BKOUJI";
        return k;
    };
    struct Case {
        const char* userType;
        std::vector<bool> locked;  // a, b, c, d, column x, column y
    };
    const Case cases[] = {
        {"KOUJI", {true, false, false, false, false, true}},
        {"SHASHIN", {false, true, false, false, false, false}},
        {"", {false, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.userType);
        ::Package().PackageUserType = c.userType;
        // Locking changes the flags in place, so each user type starts from a newly built set.
        Tkdats k = items();
        LockItemsForUserType(k);
        std::vector<bool> got;
        for (int i = 0; i < 4; ++i) got.push_back((k.items[size_t(i)].flags & ITEM_PROTECTED) != 0);
        for (int col = 0; col < 2; ++col) got.push_back((k.items[4].table.GetFlags(col, false) & COL_RESETS) != 0);
        EXPECT_EQ(got, c.locked);
    }
}

TEST_F(Options, DisplayPictureNeedsAPlaceableHeader) {
    CreateSessionTempFolder();
    const std::string path = std::string(GetSessionTempFolder()) + "\\DSPWMF.WMF";
    const std::string key("\xD7\xCD\xC6\x9A", 4);
    struct Case {
        const char* what;
        std::string bytes;
        size_t size;
    };
    // The header is the 4 key bytes plus 18 more, 22 in all, and only what follows it is kept:
    // "METAFILE" leaves 8 bytes. In every other case the picture must end up empty, not keep the
    // five bytes set before the load.
    const Case cases[] = {
        {"placeable", key + std::string(18, '\0') + "METAFILE", 8},
        {"header only", key + std::string(18, '\0'), 0},
        {"other key", std::string("\x01\x00\x09\x00", 4) + std::string(18, '\0') + "METAFILE", 0},
        {"shorter than a header", key + "abc", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DisplayPicture.assign(5, 1);  // what an earlier picture left
        WriteFile(path, c.bytes);
        LoadDisplayPicture();
        EXPECT_EQ(DisplayPicture.size(), c.size);
        if (c.size) {
            EXPECT_EQ(std::string(DisplayPicture.begin(), DisplayPicture.end()), "METAFILE");
        }
    }
    // A missing file must also clear the earlier picture.
    qrx::DeleteFileAt(path);
    DisplayPicture.assign(5, 1);
    LoadDisplayPicture();
    EXPECT_TRUE(DisplayPicture.empty());
}

}  // namespace

namespace {

using namespace view_test;

class OpenOrder : public ViewTest {};

TEST_F(OpenOrder, AnOpenBeforeTheWindowShowsDocumentZeroWithoutTheOptions) {
    DocSpec a, b;
    a.title = "T0";
    b.title = "T1";
    // Both options leave a visible trace if applied, a countdown of 5 and drop mode 2, so -1 and 0
    // after the first open show that they were not.
    WritePackage("C:\\IN\\o.wqd", MakePackage({a, b}, "WQDOPTION=/T /FD\n"));
    ASSERT_EQ(Open("C:\\IN\\o.wqd"), 0);
    TGWinMain* view = Create();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->ShownKind, 0);
    EXPECT_EQ(view->CurrentDocument, 0);
    EXPECT_EQ(view->DocumentCount, 2);
    ASSERT_NE(view->DataDoc, nullptr);
    EXPECT_EQ(SwitchCountdown, -1);
    EXPECT_EQ(DropMode, 0);

    // An open that finds the window applies them.
    ASSERT_EQ(Open("C:\\IN\\o.wqd"), 0);
    EXPECT_EQ(SwitchCountdown, 5);
    EXPECT_EQ(DropMode, 2);
    EXPECT_EQ(view->CurrentDocument, 0);
    EXPECT_EQ(view->ShownKind, 0);
}

}  // namespace
