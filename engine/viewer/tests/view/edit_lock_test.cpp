// The writers of the document model under each lock of the open document:
// the values of its entry items, the figures of its layers and its attached
// files are refused while a seal locks it or its package allows no editing,
// whatever calls the writer, and the same writer goes on writing into a set
// or a figure document that is not the open document's.
#include "engine/document/package/edit_lock.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/common/items/items.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/figures/fig_line.h"
#include "engine/document/figures/fig_list.h"
#include "engine/document/package/adtext.h"
#include "engine/document/package/attachments.h"
#include "engine/document/package/library_services.h"
#include "engine/document/package/package.h"
#include "engine/document/seals/seals.h"
#include "engine/entry/check/entry_check.h"
#include "engine/extdata/calc/calc_exchange.h"
#include "engine/extdata/itemfile/item_csv.h"
#include "engine/viewer/tests/frame/frame_fixture.h"
#include "engine/viewer/view/page_view.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/winpath.h"

namespace {

// SetUp opens a frame with one blank page, fills the item set and puts on the lock of the current
// case. Run then carries out one writer picked by its text, and Snapshot texts from before and
// after tell whether the document changed, which LockCase says it should or should not. Two
// further tests use the same locks to show that sets and drawings outside the open document still
// take writes, and that an EditLockExempt object lets writes through while it lives. The last test
// checks the message for each lock reason.
enum class Lock { None, SealLocksAll, SealLocksValues, NoEditing };

// One row of expectations. The text in what also becomes part of the test's name, so it may hold
// only letters, digits and underscores.
struct LockCase {
    const char* what;
    Lock lock;
    bool valuesChange;
    bool figuresChange;
};

// A writer and what of the document it reaches.
enum class Reaches { Values, Figures, Attachments };
struct Writer {
    const char* what;
    Reaches reaches;
};

class EditLockTest : public frame_test::FrameFixture, public ::testing::WithParamInterface<LockCase> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        ResetPackageAndSeals();
        qrx::testing::MakeFolders("C:\\TEMP");
        ASSERT_NO_FATAL_FAILURE(OpenFrame(600, 400));
        ShowBlankPage(1, 1);
        FreshValues();
        // The lock goes on last, over a page and values already in place, so the setup itself does
        // not depend on which lock is tested.
        Apply(GetParam().lock);
    }
    // A value as loaded and one entered with full-width digits, which the
    // entry check of a number item makes half-width.
    static void FreshValues() {
        Tkdats& items = *DocumentItems();
        // The set is filled directly and not through one of the tested writers, so this works
        // under a lock too; the writer loop calls it again while the lock is on.
        items = Tkdats(5, 0, 5);
        items.items.push_back(Item("A", "a0", "IN", ITEM_AS_LOADED));
        items.items.push_back(Item("B", qrx::SJ("１２"), "IN", 0));
    }
    // The item set, the package and the seals are reached through free functions and outlive the
    // fixture object, so they are put back here or the next test would start with this one's lock.
    void TearDown() override {
        *DocumentItems() = Tkdats(5, 0, 5);
        ResetPackageAndSeals();
        CloseFrame();
        QrxTest::TearDown();
    }
    static Tkdat Item(const char* name, std::string value, const char* attr, int32_t flags) {
        Tkdat k;
        k.name = name;
        k.content = std::move(value);
        k.attr = attr;
        k.flags = flags;
        return k;
    }
    // A seal lock needs two things: an approval seal in the document's list and a SealLockMode, -1
    // to lock values and figures, 1 to lock the values but leave the figures free. Lock::None sets
    // nothing.
    static void Apply(Lock lock) {
        if (lock == Lock::NoEditing) Package().EditingAllowed = 0;
        if (lock == Lock::SealLocksAll || lock == Lock::SealLocksValues) {
            XHan e;
            e.HKIND = SEAL_APPROVAL;
            e.UID = "u9";
            GetDocumentSealList().entries.push_back(e);
            SealLockMode = lock == Lock::SealLocksAll ? -1 : 1;
        }
    }
    // Everything a write could change, in one text.
    std::string Snapshot() const {
        // The flags go into the text beside the contents, so a writer that touches only flags
        // still shows. Figures and attachments are compared by count alone.
        std::string s;
        for (const Tkdat& k : DocumentItems()->items)
            s += k.name + "=" + k.content + ":" + std::to_string(k.flags) + ";";
        s += " data " + std::to_string(view->DataDoc->List1()->Count());
        s += " form " + std::to_string(view->FormDoc->List1()->Count());
        s += " attached " + std::to_string(Package().AttachmentOrder.size());
        return s;
    }
    static std::unique_ptr<GLIN_DATA> Line() {
        auto line = std::make_unique<GLIN_DATA>();
        line->SetEnds({100, 100}, {400, 100});
        return line;
    }
    std::string WriteTempFile(const char* name, const std::string& bytes) {
        const std::string path = std::string("C:\\TEMP\\") + name;
        // The stream is a temporary, closed at the end of the statement, so the bytes are on disk
        // before the path is handed on.
        std::ofstream(qrx::ToLinuxPath(path), std::ios::binary) << bytes;
        return path;
    }
    // Runs the writer on the open document.
    void Run(const std::string& what) {
        Tkdats& items = *DocumentItems();
        if (what == "reset of the values") {
            // With these arguments the contents are emptied: A goes from "a0" to "", as the test
            // on another set checks directly.
            ResetItemValues(items, 0, -1, 0);
        } else if (what == "values of a working-state image") {
            TADTXT t;
            // Name and value are each closed by the byte 1, so this image gives item A the value
            // "image".
            t.text =
                "A\x01"
                "image\x01";
            ApplyAdTxtValues({t}, items, true);
        } else if (what == "mark of every item changed") {
            MarkItemsChanged(items);
        } else if (what == "item-value file") {
            Tkdats file(5, 0, 5);
            file.items.push_back(Item("A", "from the file", "", 0));
            // A fatal failure here only leaves Run, which is why callers wrap it in
            // ASSERT_NO_FATAL_FAILURE to stop the test as well.
            ASSERT_EQ(WriteItemsCsv("C:\\TEMP\\values.csv", file.items.data(), file.Count()), 0);
            ReadItemsCsv("C:\\TEMP\\values.csv", items.items.data(), items.Count());
        } else if (what == "calculation answer") {
            // The answer is put where ReadCalcOutput looks for it, and the file is closed before
            // the read begins.
            std::ofstream(qrx::ToLinuxPath(CalcExchangePath("ZUCULC.OUT")), std::ios::binary)
                << ":CULC:\r\nK-A:calculated\r\n";
            std::string back;
            ReadCalcOutput(items, back);
        } else if (what == "page's text bar value") {
            view->StoreItemValue("A", "", 0, "typed");
        } else if (what == "entry check before the upload") {
            // Full-width digits are made half-width by the check of a number item.
            CheckEntryItems(true, 0, items);
        } else if (what == "figure added to the entry layer") {
            view->DataDoc->List1()->Append(Line());
        } else if (what == "figure added to the form") {
            view->FormDoc->List1()->Append(Line());
        } else if (what == "attached file") {
            AttachFile(view->Handle(), WriteTempFile("memo.txt", "memo").c_str(), "memo");
        }
    }
};

// A new writer needs a row here and a branch in Run with exactly the same text. With a text Run
// does not know nothing is written, and the locked cases would pass without testing anything.
const Writer kWriters[] = {
    {"reset of the values", Reaches::Values},
    {"values of a working-state image", Reaches::Values},
    {"mark of every item changed", Reaches::Values},
    {"item-value file", Reaches::Values},
    {"calculation answer", Reaches::Values},
    {"page's text bar value", Reaches::Values},
    {"entry check before the upload", Reaches::Values},
    {"figure added to the entry layer", Reaches::Figures},
    {"figure added to the form", Reaches::Figures},
    {"attached file", Reaches::Attachments},
};

TEST_P(EditLockTest, EachWriterOfTheOpenDocumentKeepsTheLock) {
    const LockCase& c = GetParam();
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.what);
        // Values start afresh for each writer, so a change left by an earlier one cannot hide what
        // the next one does.
        FreshValues();
        // Taken anew each time because figures and attachments pile up over the loop: when
        // unlocked, the entry layer already holds one line when the form gets its own.
        const std::string before = Snapshot();
        ASSERT_NO_FATAL_FAILURE(Run(w.what));
        // Attachments follow the values. Under the seal that locks only the values, both figure
        // writers must change the document and the attached file must be refused.
        const bool changes = w.reaches == Reaches::Figures ? c.figuresChange : c.valuesChange;
        if (changes)
            EXPECT_NE(Snapshot(), before) << "the writer changed nothing where it may write";
        else
            EXPECT_EQ(Snapshot(), before) << "the locked document changed";
    }
}

// The calls match those in Run, but the set and drawing are local. The writes must succeed in all
// four cases, so a lock has to depend on which object is written, not only on the state of the
// open document.
TEST_P(EditLockTest, WritersOfAnotherSetOrDrawingAreNotKept) {
    // A record being built, a copy of the values, a figure document of its own.
    Tkdats other(5, 0, 5);
    other.items.push_back(Item("A", "a0", "", ITEM_AS_LOADED));
    ResetItemValues(other, 0, -1, 0);
    EXPECT_EQ(other.items[0].content, "");
    TADTXT t;
    t.text =
        "A\x01"
        "image\x01";
    ApplyAdTxtValues({t}, other, true);
    EXPECT_EQ(other.items[0].content, "image");

    // It shares the view's window but is neither its DataDoc nor its FormDoc, so its count goes
    // from 0 to 1 under each lock.
    GFILE_DATA drawing(view->Handle(), "", -1, nullptr, nullptr, false);
    drawing.GotoPage(0);
    ASSERT_NE(drawing.List1(), nullptr);
    drawing.List1()->Append(Line());
    EXPECT_EQ(drawing.List1()->Count(), 1);
}

TEST_P(EditLockTest, WritesWhileTheDocumentIsBuiltAreNoEdits) {
    const std::string before = Snapshot();
    {
        // The braces matter: the exemption ends with this object's scope, and the write after the
        // block must meet the lock again.
        EditLockExempt building;
        view->DataDoc->List1()->Append(Line());
        MarkItemsChanged(*DocumentItems());
    }
    EXPECT_NE(Snapshot(), before);
    // Once built, the lock holds again.
    const std::string built = Snapshot();
    ASSERT_NO_FATAL_FAILURE(Run("figure added to the entry layer"));
    // Compares two truth values: where figures are locked the text must equal built, and where
    // they may change it must differ.
    EXPECT_EQ(Snapshot() == built, !GetParam().figuresChange);
}

// The values-only seal is the one row whose two answers differ, so it alone shows that figures and
// values are locked separately.
INSTANTIATE_TEST_SUITE_P(Locks, EditLockTest,
                         ::testing::Values(LockCase{"Unlocked", Lock::None, true, true},
                                           LockCase{"ApprovalSealLocksAll", Lock::SealLocksAll, false, false},
                                           LockCase{"ApprovalSealLocksTheValues", Lock::SealLocksValues, false, true},
                                           LockCase{"PackageAllowsNoEditing", Lock::NoEditing, false, false}),
                         [](const ::testing::TestParamInfo<LockCase>& info) { return std::string(info.param.what); });

TEST(EditLockText, TheUserIsToldWhyInTheWordsOfTheTextBar) {
    const struct {
        EditLock lock;
        const char* text;
    } rows[] = {
        {EditLock::None, ""},
        {EditLock::Seal, "承認印が押されているため編集できません"},
        {EditLock::ReEditRefused, "ポルナ台帳がインストールされていないため編集できません"},
        {EditLock::DeadlinePassed, "編集期限が過ぎているため編集できません"},
        {EditLock::ReadOnlyDocument, "この書類は編集できません"},
    };
    // The expected texts pass through qrx::SJ to be compared in the engine's own encoding; with no
    // lock the text is empty.
    for (const auto& r : rows) EXPECT_EQ(EditLockText(r.lock), qrx::SJ(r.text));
}

}  // namespace
