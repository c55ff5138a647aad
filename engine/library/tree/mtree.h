#pragma once
// The library tree: books (kind 0) hold books and notes, a note (kind 1)
// stands for one form of a sheet library with the state of its records.
//
// A node owns its children: deleting a node deletes its subtree. Children
// are deleted through MTree pointers, so the destructor is virtual and a
// note's own texts go with it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum : int32_t {
    MTREE_BOOK = 0,
    MTREE_NOTE = 1,
    MTREE_KIND_MASK = 0x3,
    MTREE_MARK = 0x80,
};

// State flags of a node.
enum : int32_t {
    MNOTE_HAS_DESCRIPTION = 0x1,
    MNOTE_OPTION_V = 0x2,
    MNOTE_OPTION_SMALL_V = 0x4,
    MNOTE_READ_ONLY = 0x8,
    MNOTE_LIBRARY_READ_ONLY = 0x400,
    MNOTE_MEMO_CHANGED = 0x800,
    MNOTE_WRITE_PROTECTED = 0x2000,
};

class MTree {
public:
    MTree(int kind, const char* name, const char* title, bool mark);
    virtual ~MTree();
    MTree(const MTree&) = delete;
    MTree& operator=(const MTree&) = delete;

    void SetName(std::string_view text) { name_ = text; }
    const char* GetName() const { return name_.c_str(); }
    void SetTitle(std::string_view text) { title_ = text; }
    const char* GetTitle() const { return title_.c_str(); }
    void SetOptions(std::string_view text) { options_ = text; }
    const char* GetOptions() const { return options_.c_str(); }
    // Recomputes the state flags from the option words.
    void ParseOptions();

    void SetMark(bool on);
    bool IsMarked() const { return (kind_ & MTREE_MARK) != 0; }
    int GetKind() const { return kind_ & MTREE_KIND_MASK; }
    // 1 for a note; a book: 0 when it holds a book, else 2.
    int GetContentKind() const;

    // Inserts after the insertion point (at the front without one); the
    // child becomes the insertion point. Takes ownership.
    void AppendChild(MTree* child);
    // Takes the node out of its parent's children; its own children stay.
    void Unlink();
    void DeleteChildren();
    void SetInsertionPoint(MTree* child) { insertion_ = child; }

    MTree* GetChild(int n) const;
    int GetChildCount() const;
    int GetIndex() const;
    int GetSiblingIndex(const MTree* node) const;
    int GetDepth() const;
    MTree* GetPathNode(int n);
    MTree* FindByName(std::string_view name);

    MTree* Next() const { return next_; }
    MTree* Parent() const { return parent_; }
    MTree* FirstChild() const { return first_; }
    MTree* InsertionPoint() const { return insertion_; }
    int Level() const { return level_; }

    // One line of debug output for the node.
    virtual void Print() const = 0;
    // Debug dump of a subtree, four blanks per indent level.
    static void PrintTree(const MTree* node, int indent);

    int32_t state = 0;

private:
    MTree* next_ = nullptr;
    MTree* parent_ = nullptr;
    MTree* first_ = nullptr;
    MTree* insertion_ = nullptr;
    int level_ = 0;
    int32_t kind_ = 0;
    std::string name_;
    std::string title_;
    std::string options_;
};

class MBook : public MTree {
public:
    MBook(const char* name = nullptr, const char* title = nullptr) : MTree(MTREE_BOOK, name, title, false) {}
    void Print() const override;
};

class MNote : public MTree {
public:
    MNote(const char* name = nullptr, const char* title = nullptr) : MTree(MTREE_NOTE, name, title, false) {}
    void Print() const override;

    void SetArchivePath(std::string_view text) { archivePath_ = text; }
    const char* GetArchivePath() const { return archivePath_.c_str(); }

    // Indexes of the sheet's named value records; the first commonCount
    // are used. Grows with the sheet: a sheet may name any number.
    std::vector<int> commonList;
    int commonCount = 0;
    int updateYear = 0;
    uint8_t updateMonth = 0;
    uint8_t updateDay = 0;
    int importCount = 0;
    int recordIndex = -1;  // -1 the note's own record, 0.. an imported one
    int keptCount = 0;
    int fixedCount = 0;
    int pageCount = 0;
    int listForm = 0;  // nonzero: pages repeat for the rows of list tables
    std::string memo;  // line breaks as 0x1F

    // The common-record entry i (0 past the list).
    int CommonRecord(int i) const { return i >= 0 && size_t(i) < commonList.size() ? commonList[size_t(i)] : 0; }
    // Sets the list to 0, 1, ... count-1.
    void SetCommonRecords(int count);

private:
    std::string archivePath_;
};
