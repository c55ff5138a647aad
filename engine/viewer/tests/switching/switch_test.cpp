// Switching the shown document: the next one and wrapping, attached files
// (opened with their program, or shown as an icon), list forms keeping
// their entry pages, damaged documents, the caption on the host's view,
// and edits that survive a switch away and back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/common/env/desktop_open.h"
#include "engine/common/env/host_callbacks.h"
#include "engine/document/package/package.h"
#include "engine/viewer/paint/paint_state.h"
#include "engine/viewer/switching/document_switch.h"
#include "engine/viewer/tests/view/view_fixture.h"
#include "platform/ui/message_loop.h"

namespace {

using namespace view_test;
using package_test::Field;
using package_test::U32;

// The one path used for the packages here. Show writes it before opening, and the damaged-document
// test later empties it and expects it in the box text.
constexpr const char* kPath = "C:\\IN\\set.wqd";

// Fixture that swaps the desktop opener for a recorder: an attachment that would start a program
// adds its path to opened instead, so tests tell an opened file from a refused one by the count.
class Switching : public ViewTest {
protected:
    void SetUp() override {
        // A fatal failure in the base setup returns here, before the opener is replaced. The
        // opener reports success, so the switching code goes on as if the program had started.
        ASSERT_NO_FATAL_FAILURE(ViewTest::SetUp());
        SetDesktopOpenerForTest([this](const std::string& path) {
            opened.push_back(path);
            return true;
        });
    }
    void TearDown() override {
        // The installed lambda holds this, so it has to go before the fixture does.
        SetDesktopOpenerForTest(nullptr);
        ViewTest::TearDown();
    }
    // Two items but an input for A only, which is why a shown document has exactly one field link.
    // The value goes into A; B is the same everywhere.
    static DocSpec Doc(const char* name, const char* title, const char* value) {
        DocSpec d;
        d.name = name;
        d.title = title;
        d.items = {TextItem("A", value), TextItem("B", "b")};
        d.form = [](GGG_LIST& l) { l.Append(Input("A")); };
        return d;
    }
    // Opens the package in a new engine window; the page view.
    TGWinMain* Show(const PackageBytes& p) {
        // The file must exist before Open. The checks below are EXPECT because gtest's fatal
        // assertions need a function returning void; a failed open is recorded and the test
        // carries on.
        WritePackage(kPath, p);
        TGWinMain* view = Create();
        EXPECT_NE(view, nullptr);
        EXPECT_EQ(Open(kPath), 0);
        return view;
    }
    // Reads the item list of the current document, not the fields on the page. The marker for a
    // missing item keeps it apart from an item with empty content.
    std::string Value(const char* item) {
        for (const Tkdat& k : DocumentItems()->items)
            if (k.name == item) return k.content;
        return "<none>";
    }
    std::string HostCaption() { return qrx::GetWindowText(host->view->Handle()); }

    std::vector<std::string> opened;
};

TEST_F(Switching, NextDocumentWrapsAndTheCaptionFollows) {
    PackageBytes p = MakePackage({Doc("d0", "T0", "zero"), Doc("d1", "T1", "one"), Doc("d2", "T2", "two")});
    // The 256-byte field supplies "Site" in the caption. Tests without this record expect nothing
    // in its place, leaving three spaces: "QRXVIEW   [T0]".
    p.Record(0x0301, 0, Field("", 32) + Field("Site", 256) + U32(0));
    TGWinMain* view = Show(p);
    EXPECT_EQ(view->CurrentDocument, 0);
    EXPECT_EQ(Value("A"), "zero");
    EXPECT_EQ(HostCaption(), "QRXVIEW Site  [T0]");
    struct Step {
        int n;
        int result;
        int current;
        const char* value;
        const char* caption;
    };
    // The steps share one view, so each starts where the last one ended: 0 to 2, then -1 (the next
    // document) wraps to 0, then 1, and 3 is refused and leaves 1.
    const Step steps[] = {
        {2, 1, 2, "two", "QRXVIEW Site  [T2]"},
        {-1, 1, 0, "zero", "QRXVIEW Site  [T0]"},  // from the last back to the first
        {-1, 1, 1, "one", "QRXVIEW Site  [T1]"},
        {3, 0, 1, "one", "QRXVIEW Site  [T1]"},  // not in the set: refused, nothing changes
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.n);
        EXPECT_EQ(view->ChangeDocument(s.n), s.result);
        EXPECT_EQ(view->CurrentDocument, s.current);
        EXPECT_EQ(view->ShownKind, 0);
        EXPECT_EQ(Value("A"), s.value);
        EXPECT_EQ(HostCaption(), s.caption);
        // Fatal, because the next line indexes the list. The link must carry the new document's
        // value, not one left from the document before.
        ASSERT_EQ(view->FieldLinks.size(), 1u);
        EXPECT_EQ(view->FieldLinks[0]->value, s.value);
        EXPECT_EQ(view->ActiveDoc, view->DataDoc);
    }
    // The refused number 3 must stay silent too.
    EXPECT_TRUE(ViewerBoxes().empty()) << BoxTexts();
}

TEST_F(Switching, AMailHeaderAsksForAReplyInTheCaption) {
    EXPECT_EQ(MakeViewCaption("S", "T", false), "QRXVIEW S  [T]");
    // The opening bracket is half-width and the closing one full-width; the caption must match in
    // exactly this form.
    EXPECT_EQ(MakeViewCaption("S", "T", true), "QRXVIEW S  " + qrx::SJ("(要返信）") + "[T]");
    TGWinMain* view = Show(MakePackage({Doc("d0", "T0", "zero")}));
    ::Package().MailHeaderPresent = 1;
    ConfirmationNoticePending = 0;
    ASSERT_EQ(view->ChangeDocument(0), 1);  // the same document: kept as shown
    // The package was opened before the mail header was set, so the caption needs a real switch to
    // pick it up. With one document, the next after 0 is 0 again.
    view->ChangeDocument(-1);
    EXPECT_EQ(HostCaption(), "QRXVIEW   " + qrx::SJ("(要返信）") + "[T0]");
}

TEST_F(Switching, AttachedFilesOpenWithTheirProgramOrShowAsAnIcon) {
    PackageBytes p = MakePackage({Doc("d0", "T0", "zero")});
    // The first argument decides the treatment: 1 is handed to its program, 3 is shown as an icon,
    // and 0, used for ordinary documents, has items and a form.
    p.Doc(1, "memo.txt", "Memo", "memo body");
    p.Doc(3, "plan.dat", "Plan", "plan body");
    TGWinMain* view = Show(p);
    ASSERT_EQ(view->DocumentCount, 3);

    // A plain attached file is opened; the view stays on its document.
    EXPECT_EQ(view->ChangeDocument(1), 0);
    // The result 0 is also what a refused number gives; only this count shows that the file was
    // opened.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(view->CurrentDocument, 0);
    EXPECT_EQ(view->ShownKind, 0);
    EXPECT_EQ(Value("A"), "zero");

    // Another odd kind shows as its icon.
    EXPECT_EQ(view->ChangeDocument(2), 1);
    EXPECT_EQ(view->CurrentDocument, 2);
    EXPECT_EQ(view->ShownKind, 1);
    // An icon has no form behind it, so the form and field links of the previous document must be
    // gone.
    EXPECT_EQ(view->FormDoc, nullptr);
    EXPECT_TRUE(view->FieldLinks.empty());
    EXPECT_EQ(HostCaption(), "QRXVIEW   [Plan]");

    // Command 8091 opens the shown file again; 8090 does nothing.
    qrx::SendCommand(view->Handle(), CM_ATTACHMENT_ICON_FEEDBACK);
    // Still 1 from memo.txt: neither showing the icon nor this command opened plan.dat.
    EXPECT_EQ(opened.size(), 1u);
    qrx::SendCommand(view->Handle(), CM_OPEN_SHOWN_ATTACHMENT);
    EXPECT_EQ(opened.size(), 2u);

    // Back to the document.
    EXPECT_EQ(view->ChangeDocument(0), 1);
    EXPECT_EQ(view->ShownKind, 0);
    EXPECT_EQ(Value("A"), "zero");
    // With an ordinary document shown there is no attachment to open, so the count stays at 2.
    qrx::SendCommand(view->Handle(), CM_OPEN_SHOWN_ATTACHMENT);
    EXPECT_EQ(opened.size(), 2u);
}

TEST_F(Switching, AListFormKeepsItsEntryPagesAnOrdinaryFormIsCut) {
    DocSpec list = Doc("list", "L", "l");
    list.listForm = 1;
    list.entryPages = 3;
    // Also three entry pages, so the list flag alone accounts for 3 pages there and 1 here.
    DocSpec plain = Doc("plain", "P", "p");
    plain.entryPages = 3;
    TGWinMain* view = Show(MakePackage({list, plain}));
    EXPECT_EQ(ListFormFlag, 1);
    EXPECT_EQ(view->DataDoc->GetPageCount(), 3);
    EXPECT_GE(view->ListPageCount, 3);
    ASSERT_EQ(view->ChangeDocument(1), 1);
    EXPECT_EQ(ListFormFlag, 0);
    EXPECT_EQ(view->DataDoc->GetPageCount(), 1);
}

TEST_F(Switching, ADamagedDocumentLeavesTheShownOneInPlace) {
    PackageBytes p = MakePackage({Doc("d0", "T0", "zero")});
    // A document whose body ends inside its items.
    std::string body = U16(0) + U16(3);
    {
        RecordWriter w(body);
        TextItem("A", "x").WriteTo(w, RECORD_CONTENTS);
    }
    p.Doc(0, "cut", "Cut", body);
    // Opening works because the first document is whole; the cut body is reported on the switch to
    // document 1.
    TGWinMain* view = Show(p);
    ASSERT_EQ(view->ShownKind, 0);
    // Kept to compare identity: after a failed switch the view must hold this very object, not a
    // reloaded equal one.
    GFILE_DATA* shown = view->DataDoc;
    EXPECT_EQ(view->ChangeDocument(1), 0);
    const auto calls = ViewerBoxes();
    ASSERT_EQ(calls.size(), 1u);
    // The specified text, and which document of which file did not read.
    EXPECT_EQ(qrx::Cp932ToUtf8(calls[0].text),
              "指定ファイルは形式が異常です\n\nC:\\IN\\set.wqd（内容が壊れています：書類「Cut」）");
    EXPECT_EQ(calls[0].caption, "QrxView");
    EXPECT_EQ(view->ShownKind, 0);
    EXPECT_EQ(view->CurrentDocument, 0);
    EXPECT_EQ(view->DataDoc, shown);
    EXPECT_EQ(Value("A"), "zero");
    // Package state must agree with the view; a title already moved on to "Cut" would show here.
    EXPECT_EQ(::Package().CurrentDocTitle, "T0");
    EXPECT_EQ(HostCaption(), "QRXVIEW   [T0]");

    // A working copy that went away: the same.
    qrx::testing::MessageBoxRecorder rec;
    // Makes the next read fail. The recorder just created counts boxes from here on, so the
    // earlier one is not included.
    WriteFile(kPath, "");
    EXPECT_EQ(view->ChangeDocument(1), 0);
    EXPECT_EQ(ViewerBoxes(rec).size(), 1u);
    EXPECT_EQ(view->DataDoc, shown);
}

TEST_F(Switching, EditsSurviveASwitchAwayAndBack) {
    TGWinMain* view = Show(MakePackage({Doc("d0", "T0", "zero"), Doc("d1", "T1", "one")}));
    for (Tkdat& k : DocumentItems()->items)
        if (k.name == "A") {
            k.content = "edited";
            // This flag gets a document kept on a switch away; document 1, without it, is dropped.
            k.flags |= ITEM_CHANGED;
        }
    const Tkdats* items = DocumentItems();
    ASSERT_EQ(view->ChangeDocument(1), 1);
    EXPECT_EQ(Value("A"), "one");
    // Document 0, left with edits, is the one kept. Going back takes it out again, hence 0 below.
    EXPECT_EQ(CachedDocumentCount(), 1);
    ASSERT_EQ(view->ChangeDocument(0), 1);
    EXPECT_EQ(Value("A"), "edited");
    EXPECT_EQ(view->FieldLinks[0]->value, "edited");
    EXPECT_EQ(CachedDocumentCount(), 0);  // document 1 had no edits: read again next time
    // The item list the formula evaluator holds is still the one in use.
    EXPECT_EQ(DocumentItems(), items);

    // A new open forgets the kept edits.
    for (Tkdat& k : DocumentItems()->items) k.flags |= ITEM_CHANGED;
    // The flag alone is enough to keep the document, though no text was altered this time.
    ASSERT_EQ(view->ChangeDocument(1), 1);
    EXPECT_EQ(CachedDocumentCount(), 1);
    ASSERT_EQ(Open(kPath), 0);
    EXPECT_EQ(CachedDocumentCount(), 0);
    EXPECT_EQ(Value("A"), "zero");
}

TEST_F(Switching, SiteNameItemIsUnlockedOnlyWithServerInformation) {
    for (const char* info : {"WQDOPTION=/E\n", ""}) {
        SCOPED_TRACE(info);
        DocSpec d = Doc("d0", "T0", "zero");
        d.items.push_back(TextItem(qrx::SJ("工事名"), "site", ITEM_PROTECTED));
        PackageBytes p;
        // The empty string stands for a package without server information, so no record is
        // written at all.
        if (*info) p.Text(0x1001, 1, info);
        p.Doc(0, d.name, d.title, DocBody(d));
        TGWinMain* view = Show(p);
        ASSERT_EQ(view->ShownKind, 0);
        // Starts as locked, so an item that is not found fails the run with server information,
        // which expects it unlocked.
        bool locked = true;
        for (const Tkdat& k : DocumentItems()->items)
            if (k.name == qrx::SJ("工事名")) locked = (k.flags & ITEM_PROTECTED) != 0;
        EXPECT_EQ(locked, *info == '\0');
        // Clears the engine so that Show can create a new window in the next pass.
        EngineDelete();
    }
}

// The host's view: keeps what message 0x200B points at when it arrives.
class WatchingView : public qrx::Window {
public:
    using qrx::Window::Window;
    std::vector<std::string> watched;

protected:
    qrx::LResult WindowProc(qrx::Msg& m) override {
        // Copies the text on arrival, so the later check does not depend on the sender's buffer
        // still being there.
        if (m.message == WM_QRX_ATTACHMENT_OPENED) watched.push_back(reinterpret_cast<const char*>(m.lParam));
        return qrx::Window::WindowProc(m);
    }
};

TEST_F(Switching, AnAttachmentOpenedForEditingIsWatchedUnderOptionTR) {
    WatchingView top(static_cast<qrx::Window*>(nullptr), "HOST");
    top.Attr().style = qrx::WS_OVERLAPPEDWINDOW;
    ASSERT_TRUE(top.Create());
    struct Case {
        const char* info;
        size_t watched;
    };
    // Cases one and two differ only in where /TR stands, one and three only in the time line; the
    // far-off 2099 keeps the package editable whenever the test runs.
    const Case cases[] = {
        {"WQDOPTION=/TR\n*LMTTIME=2099/12/31 23:59:59\n", 1},
        {"WQDOPTION=/X /TR\n*LMTTIME=2099/12/31 23:59:59\n", 0},  // /TR not at the start
        {"WQDOPTION=/TR\n", 0},                                   // read-only: nothing to watch
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.info);
        top.watched.clear();
        PackageBytes p = MakePackage({Doc("d0", "T0", "zero")}, c.info);
        p.Doc(1, "memo.txt", "Memo", "memo body");
        WritePackage(kPath, p);
        // Removes the engine of the case before, then builds one with top as its host, since the
        // fixture's own host would not record the message.
        EngineDelete();
        EngineCreate(top.Handle(), 0);
        TGWinMain* view = EnginePageView();
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(Open(kPath), 0);
        EXPECT_EQ(view->ChangeDocument(1), 0);
        // A posted message reaches top only when the queue runs, so this must come before the
        // count.
        qrx::PumpMessages();
        ASSERT_EQ(top.watched.size(), c.watched);
        if (c.watched) {
            EXPECT_EQ(top.watched[0], ::Package().LastOpenedAttachment);
        }
    }
    // The engine was created on top's handle and therefore goes before that window.
    EngineDelete();
    top.Destroy();
}

TEST_F(Switching, AProgramAttachmentOpensOnlyAfterTheQuestion) {
    PackageBytes p = MakePackage({Doc("d0", "T0", "zero")});
    // The same kind as memo.txt, which opened without a question; here the name and content are
    // those of a script.
    p.Doc(1, "setup.sh", "Setup", "#!/bin/sh\n");
    TGWinMain* view = Show(p);
    // The order matters: opened adds up over both passes, so it must be 0 after No and 1 after
    // Yes.
    for (int answer : {qrx::IDNO, qrx::IDYES}) {
        SCOPED_TRACE(answer);
        qrx::testing::MessageBoxRecorder rec;
        rec.Answer(answer);
        // Returns 0 for either answer, because the view stays on its document even when the file
        // is opened.
        EXPECT_EQ(view->ChangeDocument(1), 0);
        ASSERT_EQ(rec.Calls().size(), 1u);
        EXPECT_NE(rec.Calls()[0].style & qrx::MB_YESNO, 0u);
        EXPECT_EQ(opened.size(), answer == qrx::IDYES ? 1u : 0u);
        EXPECT_EQ(view->CurrentDocument, 0);
    }
}

}  // namespace
