// Adapter from the document's item list to what the evaluator reads.
#include "engine/common/formula/formula_tkdats.h"

#include "engine/common/formula/formula.h"
#include "engine/common/items/items.h"

namespace {

// Columns are display positions (the by-display switch set).
class TkdatsSource : public FormulaItemSource {
public:
    // Borrowed from the document. While null, ItemCount reports 0, and the other readers must not
    // be called.
    const Tkdats* items = nullptr;

    int ItemCount() const override { return items ? items->Count() : 0; }
    int ItemFlags(int i) const override { return Item(i).flags; }
    const std::string& ItemName(int i) const override { return Item(i).name; }
    const std::string& ItemContent(int i) const override { return Item(i).content; }
    int DisplayedColumnCount(int i) const override { return Item(i).table.DisplayCount(); }
    const std::string& ColumnName(int i, int c) const override { return Item(i).table.GetName(c, true); }
    const std::string& Cell(int i, int c, int row) const override { return Item(i).table.GetCell(c, row, true); }
    int CellCount(int i, int c) const override { return Item(i).table.GetRowCount(c, true); }
    int UsedRowCountCountingFormulas(int i, int c) const override {
        // The switch is on only while the column is measured.
        struct Counting {
            // Initialized before the constructor body runs, so it holds the caller's setting. The
            // destructor restores that after the return expression has been evaluated, which also
            // keeps nested measuring correct.
            bool before = FormulaCountingSwitch();
            Counting() { SetFormulaCountingSwitch(true); }
            ~Counting() { SetFormulaCountingSwitch(before); }
        } counting;
        return Item(i).table.UsedRowCountNoEq(c, true);
    }

private:
    // No null or range check: i must be from 0 to below ItemCount(). The references handed out
    // point into the document's own items.
    const Tkdat& Item(int i) const { return items->items[size_t(i)]; }
};

TkdatsSource& Source() {
    static TkdatsSource source;
    return source;
}

}  // namespace

// The pointer is stored before the source is registered, so a registered source has items to read.
// Null unregisters the source as well as dropping the pointer.
void SetFormulaDocumentItems(const Tkdats* items) {
    Source().items = items;
    SetFormulaItemSource(items ? &Source() : nullptr);
}

const Tkdats* GetFormulaDocumentItems() { return Source().items; }
