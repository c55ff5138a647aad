/*
 * Keeps the library tree as singly linked lists of children, each node pointing to its first
 * child, its next sibling and its parent. New children go in behind a movable insertion point,
 * which inserting, unlinking and deleting keep in step with the list. Position, depth and path
 * lookups walk these links on each call, so no index has to be updated when the tree changes.
 */
#include "engine/library/tree/mtree.h"

#include <cstdio>

MTree::MTree(int kind, const char* name, const char* title, bool mark)
    : kind_((kind & MTREE_KIND_MASK) | (mark ? MTREE_MARK : 0)) {
    if (name) name_ = name;
    if (title) title_ = title;
}

MTree::~MTree() { DeleteChildren(); }

// Only the first letter of each blank-separated word counts: "Vx v" sets both option flags. All
// other state bits are cleared too, so call this before setting them.
void MTree::ParseOptions() {
    state = 0;
    size_t i = 0;
    while (i < options_.size()) {
        while (i < options_.size() && options_[i] == ' ') ++i;
        if (i >= options_.size()) break;
        if (options_[i] == 'V')
            state |= MNOTE_OPTION_V;
        else if (options_[i] == 'v')
            state |= MNOTE_OPTION_SMALL_V;
        while (i < options_.size() && options_[i] != ' ') ++i;
    }
}

void MTree::SetMark(bool on) {
    if (on)
        kind_ |= MTREE_MARK;
    else
        kind_ &= ~MTREE_MARK;
}

int MTree::GetContentKind() const {
    if (GetKind() == MTREE_NOTE) return 1;
    for (MTree* c = first_; c; c = c->next_)
        if (c->GetKind() == MTREE_BOOK) return 0;
    return 2;
}

// Appending A and then B gives A, B, because A became the insertion point. The child's own next
// link is overwritten, so unlink it from its old parent first. Only the child's level is set, not
// those of its descendants.
void MTree::AppendChild(MTree* child) {
    if (!child) return;
    if (insertion_) {
        child->next_ = insertion_->next_;
        insertion_->next_ = child;
    } else {
        child->next_ = first_;
        first_ = child;
    }
    child->parent_ = this;
    child->level_ = level_ + 1;
    insertion_ = child;
}

// The insertion point moves back to the previous sibling, so the next append lands where this node
// was. The caller owns the node afterwards.
void MTree::Unlink() {
    MTree* p = parent_;
    if (!p) return;
    if (p->first_ == this) {
        p->first_ = next_;
        if (p->insertion_ == this) p->insertion_ = nullptr;
    } else {
        MTree* prev = p->first_;
        while (prev && prev->next_ != this) prev = prev->next_;
        if (!prev) return;
        prev->next_ = next_;
        if (p->insertion_ == this) p->insertion_ = prev;
    }
    next_ = nullptr;
    parent_ = nullptr;
}

void MTree::DeleteChildren() {
    MTree* c = first_;
    first_ = nullptr;
    insertion_ = nullptr;
    while (c) {
        // Read before the delete, which frees the node along with its subtree.
        MTree* next = c->next_;
        c->parent_ = nullptr;
        delete c;
        c = next;
    }
}

MTree* MTree::GetChild(int n) const {
    MTree* c = first_;
    for (int i = 0; c && i < n; ++i) c = c->next_;
    return c;
}

int MTree::GetChildCount() const {
    int n = 0;
    for (MTree* c = first_; c; c = c->next_) ++n;
    return n;
}

namespace {
int PositionAmong(const MTree* parent, const MTree* node) {
    if (!parent) return -1;
    int i = 0;
    for (MTree* c = parent->FirstChild(); c; c = c->Next(), ++i)
        if (c == node) return i;
    return -1;
}
}  // namespace

int MTree::GetIndex() const { return PositionAmong(parent_, this); }

int MTree::GetSiblingIndex(const MTree* node) const { return PositionAmong(parent_, node); }

int MTree::GetDepth() const {
    int d = 1;
    for (MTree* p = parent_; p; p = p->parent_) ++d;
    return d;
}

// Position 0 is the root and depth - 1 this node; higher numbers continue into its children. At
// depth 3, n = 0 climbs two parents, n = 2 stays here and n = 3 gives the first child.
MTree* MTree::GetPathNode(int n) {
    const int d = GetDepth();
    if (n >= d) return GetChild(n - d);
    if (n < 0) return nullptr;
    MTree* node = this;
    for (int up = d - 1 - n; up > 0 && node; --up) node = node->parent_;
    return node;
}

MTree* MTree::FindByName(std::string_view name) {
    if (name_ == name) return this;
    for (MTree* c = first_; c; c = c->next_)
        if (MTree* found = c->FindByName(name)) return found;
    return nullptr;
}

void MTree::PrintTree(const MTree* node, int indent) {
    if (!node) return;
    for (int i = 0; i < indent; ++i) std::fputs("    ", stdout);
    node->Print();
    if (node->first_) {
        std::fputs(" {\n", stdout);
        for (MTree* c = node->first_; c; c = c->next_) PrintTree(c, indent + 1);
        for (int i = 0; i < indent; ++i) std::fputs("    ", stdout);
        std::fputs("}\n", stdout);
    } else {
        std::fputs("\n", stdout);
    }
}

void MBook::Print() const { std::printf("<%s>%s", GetName(), GetTitle()); }

void MNote::Print() const {
    std::printf("[TEXT] %s %s", GetName(), GetTitle());
    if (commonCount > 0) {
        std::fputs("\nVnum = ", stdout);
        for (int i = 0; i < commonCount; ++i) std::printf("%d ", CommonRecord(i));
    }
}

void MNote::SetCommonRecords(int count) {
    commonCount = count < 0 ? 0 : count;
    commonList.resize(size_t(commonCount));
    for (int i = 0; i < commonCount; ++i) commonList[size_t(i)] = i;
}
