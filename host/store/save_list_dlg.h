#pragma once
// The saved-data list dialog (template 139): the store's sites in one list,
// the chosen site's saves newest first in another; deletions are written to
// the store at once.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/types.h"

class CMemBox;

// What the dialog shows, kept apart from its widgets.
// Distinct sites in entry order (whole texts compared).
std::vector<std::string> StoreSites(const CMemBox& box);
struct SaveListRow {
    std::string document;
    std::size_t entry = 0;  // index in the store
    std::string dateText;   // "%04d/%02d/%02d %02d:%02d:%02d", local time
};
// The site's entries from the last to the first.
std::vector<SaveListRow> StoreRowsOfSite(const CMemBox& box, const std::string& site);
// Index into the sorted site list to select: the exact site, else the first
// beginning with it (case-insensitive), else 0; -1 for an empty list.
int PreselectSite(const std::vector<std::string>& sortedSites, const std::string& current);
// The row to select: the first (newest) with the current document; -1 none.
int PreselectRow(const std::vector<SaveListRow>& rows, const std::string& currentDocument);

class CSaveListDlg {
public:
    explicit CSaveListDlg(qrx::Hwnd parent = 0);
    void SetStore(CMemBox* box) { box_ = box; }  // not owned
    void SetCurrent(const std::string& site, const std::string& document) {
        site_ = site;
        document_ = document;
    }
    // Modal run: true on OK with ChosenIndex() set.
    bool Execute();
    int ChosenIndex() const { return chosen_; }
    bool Deleted() const { return deleted_; }

private:
    qrx::Hwnd parent_;
    CMemBox* box_ = nullptr;
    std::string site_, document_;
    int chosen_ = -1;
    bool deleted_ = false;
};
