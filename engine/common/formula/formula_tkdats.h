#pragma once
// The open document's entry items as the formula evaluator reads them.
class Tkdats;

// The process-wide reference to the open document's entry items, set by
// the document open; null (the default) names no items. The items are
// borrowed and must outlive the reference.
void SetFormulaDocumentItems(const Tkdats* items);
const Tkdats* GetFormulaDocumentItems();
