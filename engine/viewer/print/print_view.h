#pragma once
// What the page view's printing offers the rest of the viewer beside its
// member functions: the page count of a list form and batch printing's
// pieces.
#include <string>
#include <utility>
#include <vector>

class TGWinMain;
class Tkdats;

// Pages of the open document for printing: the form's pages, or for a list
// form the most pages any shown table's rows need.
int CountListPrintPages(const TGWinMain& view);

// ---- batch printing
struct BatchEntry {
    std::string address;
    std::string description;
};
// The work list of the batch-print list of the items; false when the items
// are no batch-print form (no such item, or a column missing).
bool ReadBatchList(const Tkdats& items, std::vector<BatchEntry>& out);
// The kind a downloaded file is printed as.
enum class BatchKind { Package, Pdf, Image, Text, Refused };
BatchKind BatchKindOf(const std::string& extension);
// The address's last "/" and "." both present: the file name after the
// last "/" made a safe base name (empty when nothing usable is left), and
// the extension after the last ".". False when one of them is missing.
bool SplitBatchAddress(const std::string& address, std::string& baseName, std::string& extension);
// The final message of the errors (key, text), in order.
std::string BatchErrorText(const std::vector<std::pair<std::string, std::string>>& errors);
// A PDF file printed through the host's print call-back; true when it
// answers 0. No question is asked.
bool ConfirmPdfPrint(TGWinMain& view, const char* path);
