// The library tree: order of children, the insertion point, paths, option
// words, and deletion of whole subtrees.
#include "engine/library/tree/mtree.h"

#include <gtest/gtest.h>

namespace {

// Counts the notes alive, so that deleting a book shows its notes gone.
int g_alive = 0;
class CountedNote : public MNote {
public:
    CountedNote(const char* name) : MNote(name, nullptr) {
        ++g_alive;
        memo = std::string(1000, 'm');  // a text of its own that must go with it
    }
    ~CountedNote() override { --g_alive; }
};

TEST(MTree, ChildrenKeepTheOrderAddedAndFollowTheInsertionPoint) {
    MBook book("B", "title");
    auto* a = new MNote("a");
    auto* b = new MNote("b");
    auto* c = new MNote("c");
    book.AppendChild(a);
    book.AppendChild(b);
    book.AppendChild(c);
    EXPECT_EQ(book.GetChild(0), a);
    EXPECT_EQ(book.GetChild(-3), a);
    EXPECT_EQ(book.GetChild(2), c);
    EXPECT_EQ(book.GetChild(3), nullptr);
    EXPECT_EQ(book.GetChildCount(), 3);
    EXPECT_EQ(c->Level(), 1);
    EXPECT_EQ(b->GetIndex(), 1);
    EXPECT_EQ(book.GetIndex(), -1);
    EXPECT_EQ(a->GetSiblingIndex(c), 2);
    EXPECT_EQ(a->GetSiblingIndex(&book), -1);

    // Unlinking the last added child: its predecessor becomes the insertion point.
    c->Unlink();
    EXPECT_EQ(book.InsertionPoint(), b);
    EXPECT_EQ(c->Parent(), nullptr);
    auto* d = new MNote("d");
    book.AppendChild(d);
    EXPECT_EQ(b->Next(), d);
    delete c;
    // Unlinking the first child while it is the insertion point empties it.
    book.SetInsertionPoint(a);
    a->Unlink();
    EXPECT_EQ(book.InsertionPoint(), nullptr);
    auto* e = new MNote("e");
    book.AppendChild(e);
    EXPECT_EQ(book.GetChild(0), e) << "without an insertion point a child goes to the front";
    delete a;
    MNote stray("x");
    stray.Unlink();  // no parent: nothing happens
    EXPECT_EQ(stray.Parent(), nullptr);
}

TEST(MTree, ContentKindDepthPathsAndSearch) {
    MBook root("root");
    EXPECT_EQ(root.GetContentKind(), 2);
    auto* sub = new MBook("sub");
    auto* note = new MNote("n1");
    root.AppendChild(note);
    EXPECT_EQ(root.GetContentKind(), 2) << "only notes";
    root.AppendChild(sub);
    EXPECT_EQ(root.GetContentKind(), 0);
    EXPECT_EQ(note->GetContentKind(), 1);
    auto* deep = new MBook("deep");
    sub->AppendChild(deep);
    auto* leaf = new MNote("leaf");
    deep->AppendChild(leaf);
    EXPECT_EQ(deep->GetDepth(), 3);
    EXPECT_EQ(deep->GetPathNode(0), &root);
    EXPECT_EQ(deep->GetPathNode(1), sub);
    EXPECT_EQ(deep->GetPathNode(2), deep);
    EXPECT_EQ(deep->GetPathNode(3), leaf);
    EXPECT_EQ(deep->GetPathNode(4), nullptr);
    EXPECT_EQ(root.FindByName("leaf"), leaf);
    EXPECT_EQ(root.FindByName("root"), &root);
    EXPECT_EQ(root.FindByName("nothing"), nullptr);
}

TEST(MTree, OptionWordsAndMark) {
    struct Case {
        const char* options;
        int32_t state;
    } cases[] = {{"Vx  vy z", 0x6}, {"xV", 0}, {"", 0}, {"   V", 0x2}, {"v", 0x4}};
    for (const Case& c : cases) {
        MNote n("n");
        n.state = 0x401;  // the whole word is recomputed
        n.SetOptions(c.options);
        n.ParseOptions();
        EXPECT_EQ(n.state, c.state) << c.options;
    }
    MTree* marked = new MBook("m");
    EXPECT_FALSE(marked->IsMarked());
    marked->SetMark(true);
    EXPECT_TRUE(marked->IsMarked());
    EXPECT_EQ(marked->GetKind(), MTREE_BOOK);
    marked->SetMark(false);
    EXPECT_FALSE(marked->IsMarked());
    delete marked;
    MNote fresh;
    EXPECT_EQ(fresh.recordIndex, -1);
    EXPECT_EQ(fresh.commonCount, 0);
    EXPECT_STREQ(fresh.GetName(), "");
}

TEST(MTree, DeletingABookDeletesItsNotes) {
    g_alive = 0;
    {
        MTree* book = new MBook("b");
        auto* inner = new MBook("inner");
        book->AppendChild(new CountedNote("1"));
        book->AppendChild(inner);
        inner->AppendChild(new CountedNote("2"));
        inner->AppendChild(new CountedNote("3"));
        EXPECT_EQ(g_alive, 3);
        delete book;  // through the base: every note's own destructor runs
    }
    EXPECT_EQ(g_alive, 0);
}

TEST(MTree, PrintTree) {
    MBook root("R", "top");
    auto* note = new MNote("N", "t");
    note->SetCommonRecords(2);
    root.AppendChild(note);
    root.AppendChild(new MBook("E", ""));
    testing::internal::CaptureStdout();
    MTree::PrintTree(&root, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "<R>top {\n    [TEXT] N t\nVnum = 0 1 \n    <E>\n}\n");
}

}  // namespace
