// The package operations the host calls: the file written for upload and
// for keeping (rewritten or copied as the package allows), edits of other
// documents of the set that are kept in memory, the two names of a
// temporary save, and the working-state image saved and read back.
#include "engine/viewer/engine/package_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/common/items/items.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/package/package.h"
#include "engine/viewer/exports/qrxwin_api.h"
#include "engine/viewer/switching/document_switch.h"
#include "engine/viewer/tests/engine/host_window.h"
#include "engine/viewer/tests/view/view_fixture.h"
#include "platform/cp932.h"
#include "platform/files.h"

namespace {

using namespace view_test;
using package_test::Field;
using package_test::U32;

constexpr const char* kPath = "C:\\IN\\set.wqd";
constexpr const char* kOut = "C:\\OUT\\made.wqd";
// Server information whose editing deadline lies ahead.
constexpr const char* kServerInfo = "*LMTTIME=9999/12/31 23:59:59\n";

class PackageOps : public ViewTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ViewTest::SetUp());
        qrx::testing::MakeFolders("C:\\OUT");
    }
    static DocSpec Doc(const char* title, const char* item, const char* value, int entryPages = 1) {
        DocSpec d;
        d.name = std::string("d") + title;
        d.title = title;
        d.items = {TextItem(item, value)};
        d.form = [item](GGG_LIST& l) { l.Append(Input(item)); };
        d.entryPages = entryPages;
        return d;
    }
    // A set of two documents with their own items, under a site name.
    PackageBytes TwoDocuments(bool editable) {
        PackageBytes p;
        p.Text(0x1001, editable ? 1 : 0, kServerInfo);
        p.Record(0x0301, 0, Field("", 32) + Field("Site", 256) + U32(0));
        for (const DocSpec& d : {Doc("T0", "A", "a0"), Doc("T1", "C", "c0")}) p.Doc(0, d.name, d.title, DocBody(d));
        return p;
    }
    TGWinMain* Show(const PackageBytes& p) {
        WritePackage(kPath, p);
        TGWinMain* view = Create();
        EXPECT_NE(view, nullptr);
        EXPECT_EQ(Open(kPath), 0) << BoxTexts();
        return view;
    }
    // Writes the open package by every road that rewrites it (upload, whole
    // document, save under a name, the working-state image), in that order,
    // and gives the files written.
    static void WriteByEveryRoad(std::vector<std::string>& written) {
        char upload[] = "C:\\OUT\\up.wqd", whole[] = "C:\\OUT\\whole.wqd", saved[] = "C:\\OUT\\saved.wqd";
        ASSERT_EQ(EngineMakeFile(upload, 0), 0);
        ASSERT_EQ(EngineMakeFile(whole, 1), 0);
        ASSERT_EQ(EngineSaveFile(saved), 0);
        char image[256] = {};
        ASSERT_EQ(EngineSaveMem(image), 0);
        written = {upload, whole, saved, image};
    }
    // The edit a person makes in an input item.
    static void SetValue(const char* item, const char* value) {
        for (Tkdat& k : DocumentItems()->items)
            if (k.name == item) {
                k.content = value;
                k.flags = (k.flags | ITEM_CHANGED) & ~ITEM_AS_LOADED;
            }
    }
    static std::string Value(const char* item) {
        for (const Tkdat& k : DocumentItems()->items)
            if (k.name == item) return k.content;
        return "<none>";
    }
    // Every value of the shown document, item for item: a plain item's
    // value, a table's cells column by column.
    static std::vector<std::string> AllValues() {
        std::vector<std::string> out;
        for (const Tkdat& k : DocumentItems()->items) {
            if (!(k.flags & ITEM_TABLE)) {
                out.push_back(k.name + "=" + k.content);
                continue;
            }
            for (const Tarry& c : k.table.columns) {
                std::string line = k.name + "/" + c.name + ":";
                for (const Tstr& cell : c.cells) line += cell + "|";
                out.push_back(line);
            }
        }
        return out;
    }
    // A rectangle drawn with the mouse, as a person draws it.
    static void DrawRectangle(TGWinMain* view) {
        view->ToolMode = 3;
        auto send = [view](unsigned msg, int x, int y, unsigned keys) {
            view->SendMessage(msg, keys, qrx::MakeLParam(x, y));
        };
        send(qrx::WM_LBUTTONDOWN, 100, 100, qrx::MK_LBUTTON);
        send(qrx::WM_MOUSEMOVE, 105, 105, qrx::MK_LBUTTON);
        send(qrx::WM_MOUSEMOVE, 160, 160, qrx::MK_LBUTTON);
        send(qrx::WM_LBUTTONUP, 160, 160, 0);
    }
    static int32_t Flags(const char* item) {
        for (const Tkdat& k : DocumentItems()->items)
            if (k.name == item) return k.flags;
        return 0;
    }
};

TEST_F(PackageOps, MakeFileRewritesOrCopiesAsThePackageAllows) {
    struct Case {
        bool editable;
        int mode;
        bool rewritten;  // else a copy of the package as it came
    } cases[] = {
        {true, 0, true},
        {true, 1, true},
        {false, 0, true},  // the upload form is written whatever the permission
        {false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "editable " << c.editable << " mode " << c.mode);
        TGWinMain* view = Show(TwoDocuments(c.editable));
        ASSERT_NE(view, nullptr);
        SetValue("A", "typed");
        qrx::DeleteFileAt(kOut);
        char out[] = "C:\\OUT\\made.wqd";
        ASSERT_EQ(EngineMakeFile(out, c.mode), 0);
        if (!c.rewritten) {
            EXPECT_EQ(ReadFile(kOut), ReadFile(kPath));
        }

        // The written package opens with the value typed, or as it came.
        ASSERT_EQ(Open(kOut), 0) << BoxTexts();
        EXPECT_EQ(Value("A"), c.rewritten ? "typed" : "a0");
        EngineDelete();
    }
}

TEST_F(PackageOps, EditsOfDocumentsSwitchedAwayFromAreInTheWrittenPackage) {
    TGWinMain* view = Show(TwoDocuments(true));
    ASSERT_NE(view, nullptr);
    SetValue("A", "first");
    ASSERT_EQ(view->ChangeDocument(1), 1);
    ASSERT_EQ(CachedDocumentCount(), 1);
    SetValue("C", "second");

    std::vector<std::string> roads;
    ASSERT_NO_FATAL_FAILURE(WriteByEveryRoad(roads));
    // Nothing of the shown document moved.
    EXPECT_EQ(view->CurrentDocument, 1);
    EXPECT_EQ(Value("C"), "second");

    for (const std::string& written : roads) {
        SCOPED_TRACE(written);
        ASSERT_EQ(Open(written.c_str()), 0) << BoxTexts();
        EXPECT_EQ(Value("A"), "first");
        ASSERT_EQ(EnginePageView()->ChangeDocument(1), 1);
        EXPECT_EQ(Value("C"), "second");
    }
}

TEST_F(PackageOps, DrawingsOfDocumentsSwitchedAwayFromAreInTheWrittenPackage) {
    TGWinMain* view = Show(TwoDocuments(true));
    ASSERT_NE(view, nullptr);
    auto rects = [](TGWinMain* v) {
        int n = 0;
        GGG_LIST* l = v && v->DataDoc ? v->DataDoc->List1() : nullptr;
        for (int i = 0; l && i < l->Count(); ++i) n += l->At(i)->Kind() == FIG_RECT;
        return n;
    };
    // A rectangle drawn with the mouse on document 0.
    DrawRectangle(view);
    ASSERT_EQ(rects(view), 1);
    ASSERT_EQ(view->ChangeDocument(1), 1);
    ASSERT_EQ(CachedDocumentCount(), 1);
    EXPECT_EQ(rects(view), 0);

    std::vector<std::string> roads;
    ASSERT_NO_FATAL_FAILURE(WriteByEveryRoad(roads));
    // Written twice: the kept drawing is still there the second time.
    char again[] = "C:\\OUT\\again.wqd";
    ASSERT_EQ(EngineMakeFile(again, 0), 0);
    roads.push_back(again);

    for (const std::string& written : roads) {
        SCOPED_TRACE(written);
        ASSERT_EQ(Open(written.c_str()), 0) << BoxTexts();
        EXPECT_EQ(rects(EnginePageView()), 1);
        // The other document is as it was, and both still read whole.
        ASSERT_EQ(EnginePageView()->ChangeDocument(1), 1);
        EXPECT_EQ(rects(EnginePageView()), 0);
        EXPECT_EQ(Value("C"), "c0");
    }
}

// Writing reads the figure documents' current pages back: the figure the
// view tracks (the one just drawn) is found again in the list after each
// road, never left pointing at the figure the write freed.
TEST_F(PackageOps, TheTrackedFigureIsFoundAgainAfterEveryWrite) {
    TGWinMain* view = Show(TwoDocuments(true));
    ASSERT_NE(view, nullptr);
    DrawRectangle(view);
    GGG_LIST* list = view->DataDoc->List1();
    ASSERT_NE(view->TrackFigure, nullptr);
    const int at = list->IndexOf(view->TrackFigure);
    ASSERT_GE(at, 0);
    char upload[] = "C:\\OUT\\up.wqd", saved[] = "C:\\OUT\\saved.wqd";
    char image[256] = {};
    const std::vector<std::pair<const char*, std::function<int()>>> roads = {
        {"upload", [&] { return EngineMakeFile(upload, 0); }},
        {"save under a name", [&] { return EngineSaveFile(saved); }},
        {"working state", [&] { return EngineSaveMem(image); }},
    };
    for (const auto& [what, write] : roads) {
        SCOPED_TRACE(what);
        ASSERT_EQ(write(), 0);
        list = view->DataDoc->List1();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->IndexOf(view->TrackFigure), at);
        ASSERT_NE(view->TrackFigure, nullptr);
        EXPECT_EQ(view->TrackFigure->Kind(), FIG_RECT);
        // The idle update of the buttons reads it (the sanitizer build
        // sees a freed figure here).
        EngineChkBtn(35);
    }
}

TEST_F(PackageOps, DocumentInfoNamesTheSiteAndTheFirstDocument) {
    TGWinMain* view = Show(TwoDocuments(true));
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->ChangeDocument(1), 1);  // the first document's title, whichever is shown
    char site[256], title[256];
    EXPECT_EQ(EngineGetGDInfo(site, title), 0);
    EXPECT_STREQ(site, "Site");
    EXPECT_STREQ(title, "T0");

    // A site name longer than the buffer is cut, never half a character.
    Package().SiteName = std::string(254, 'x') + qrx::SJ("現");
    EXPECT_EQ(EngineGetGDInfo(site, title), 0);
    EXPECT_EQ(std::string(site), std::string(254, 'x'));
}

TEST_F(PackageOps, ANotEditableDocumentRefusesTheNamesAndTheWorkingState) {
    TGWinMain* view = Show(TwoDocuments(false));
    ASSERT_NE(view, nullptr);
    char site[256] = "old", title[256] = "old";
    EXPECT_EQ(EngineGetGDInfo(site, title), -1);
    EXPECT_STREQ(site, "");
    EXPECT_STREQ(title, "");

    char image[256] = "untouched";
    EXPECT_EQ(EngineSaveMem(image), -1);
    EXPECT_STREQ(image, "untouched");
    // Refused with one word to the user; the host then adds none of its own.
    const size_t boxesBefore = ViewerBoxes().size();
    EXPECT_EQ(EngineLoadMem(kPath), kQeltoLoadMemRefused);
    const std::vector<qrx::MessageBoxCall> shown = ViewerBoxes();
    ASSERT_EQ(shown.size(), boxesBefore + 1) << BoxTexts();
    EXPECT_EQ(shown.back().text, qrx::SJ("この書類は編集できません"));
    EXPECT_EQ(Value("A"), "a0");
}

TEST_F(PackageOps, TheWorkingStateComesBackAsSavedAndMarkedChanged) {
    TGWinMain* view = Show(TwoDocuments(true));
    ASSERT_NE(view, nullptr);
    SetValue("A", "kept");
    char image[256] = {};
    ASSERT_EQ(EngineSaveMem(image), 0);
    std::string path = image;
    ASSERT_FALSE(path.empty());
    EXPECT_NE(path.find("ZU_DOC"), std::string::npos);
    // The image is not the working copy or the package it came from.
    EXPECT_NE(path, CurrentPackagePath());

    SetValue("A", "later");
    ASSERT_EQ(EngineLoadMem(path.c_str()), 0);
    EXPECT_EQ(Value("A"), "kept");
    EXPECT_TRUE(Flags("A") & ITEM_CHANGED);
    EXPECT_FALSE(Flags("A") & ITEM_AS_LOADED);
    EXPECT_EQ(view->ActiveDoc, view->DataDoc);
    EXPECT_EQ(view->DataDoc->GetCurrentPage(), 0);
    EXPECT_FALSE(view->FieldLinks.empty());

    // A file that is not an image changes nothing and is no reload.
    WriteFile("C:\\IN\\junk.wqd", "not a package");
    SetValue("A", "typed again");
    EXPECT_EQ(EngineLoadMem("C:\\IN\\junk.wqd"), -1);
    EXPECT_EQ(EngineLoadMem("C:\\IN\\missing.wqd"), -1);
    EXPECT_EQ(Value("A"), "typed again");
}

// The fill-in sample with one value typed, kept as a working state and read
// back into the same document opened afresh by a new engine: every item
// comes back as it was, the untouched ones and the table's rows included,
// and the upload that follows sends them.
TEST_F(PackageOps, AWorkingStateOfTheFillInSampleComesBackWholeInAFreshEngine) {
    constexpr const char* kFillIn = "C:\\IN\\sample3.wqd";
    WriteFile(kFillIn, engine_test::SampleBytes("sample3.wqd"));
    ASSERT_NE(Create(), nullptr);
    ASSERT_NE(Open(kFillIn), -1) << BoxTexts();
    SetValue(qrx::SJ("人数").c_str(), "12");
    const std::vector<std::string> before = AllValues();
    // Values the package brought and nobody typed, which the image must carry.
    for (const char* v : {"安全確認=未", "立会=無", "進捗=未", "合格=1", "資材明細/品名:生コン|鉄筋|型枠|"})
        ASSERT_NE(std::find(before.begin(), before.end(), qrx::SJ(v)), before.end()) << v;
    char image[256] = {};
    ASSERT_EQ(EngineSaveMem(image), 0);
    WriteFile("C:\\IN\\kept.wqd", ReadFile(image));

    EngineDelete();
    host.reset();
    EngineEnd();
    EngineStart();
    ASSERT_NE(Create(), nullptr);
    ASSERT_NE(Open(kFillIn), -1) << BoxTexts();
    SetValue(qrx::SJ("安全確認").c_str(), qrx::SJ("済").c_str());  // typed after the open, undone by the load
    ASSERT_EQ(EngineLoadMem("C:\\IN\\kept.wqd"), 0);
    EXPECT_EQ(AllValues(), before);

    char upload[] = "C:\\OUT\\up.wqd";
    ASSERT_EQ(EngineMakeFile(upload, 0), 0);
    ASSERT_NE(Open(upload), -1) << BoxTexts();
    EXPECT_EQ(AllValues(), before);
}

}  // namespace
