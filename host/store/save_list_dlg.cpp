/*
 * Lets the user pick or delete stored entries in a modal dialog with two lists, sites on one side
 * and the selected site's entries on the other. The free functions turn the store's array into
 * sites, rows and preselected positions, and the window class puts these into its controls. A
 * change of site refills the second list, and its selection in turn decides which buttons are
 * enabled. Each row carries its entry's index in the store as item data; a Save that removes
 * entries shifts those indices, so the rows are built again after every deletion.
 */
#include "host/store/save_list_dlg.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "host/app/host_state.h"
#include "host/store/mem_box.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/messages.h"

namespace {

enum : int { kSiteList = 1005, kDocList = 1006, kDelete = 1009, kDeleteSite = 1010, kDateHeading = 1011 };

// Gives an empty text when the time cannot be converted, so such a row still appears, without a
// date.
std::string DateText(int32_t t) {
    time_t tt = t;
    struct tm tm {};
    if (!localtime_r(&tt, &tm)) return {};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

}  // namespace

std::vector<std::string> StoreSites(const CMemBox& box) {
    std::vector<std::string> sites;
    for (std::size_t i = 0; i < box.GetCount(); ++i) {
        const std::string& s = box.GetAt(i).site;
        bool seen = false;
        for (const std::string& k : sites) seen = seen || k == s;
        if (!seen) sites.push_back(s);
    }
    return sites;
}

// The loop tests i before lowering it, which keeps the unsigned index from wrapping: a count of 3
// visits 2, 1, 0 and a count of 0 visits nothing.
std::vector<SaveListRow> StoreRowsOfSite(const CMemBox& box, const std::string& site) {
    std::vector<SaveListRow> rows;
    for (std::size_t i = box.GetCount(); i-- > 0;) {
        const CMemBoxEntry& e = box.GetAt(i);
        if (e.site == site) rows.push_back({e.document, i, DateText(e.time)});
    }
    return rows;
}

// The exact pass runs over the whole list before any prefix is tried. With "Ab1", "ab" and current
// "ab" the answer is 1; a single mixed pass would stop at "Ab1" and answer 0.
int PreselectSite(const std::vector<std::string>& sortedSites, const std::string& current) {
    if (sortedSites.empty()) return -1;
    for (std::size_t i = 0; i < sortedSites.size(); ++i)
        if (sortedSites[i] == current) return static_cast<int>(i);
    for (std::size_t i = 0; i < sortedSites.size(); ++i) {
        const std::string& s = sortedSites[i];
        if (s.size() >= current.size() && qrx::CompareNoCase(s.substr(0, current.size()), current) == 0)
            return static_cast<int>(i);
    }
    return 0;
}

int PreselectRow(const std::vector<SaveListRow>& rows, const std::string& currentDocument) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].document == currentDocument) return static_cast<int>(i);
    return -1;
}

namespace {

class SaveListWindow : public qrx::Dialog {
public:
    SaveListWindow(qrx::Hwnd parent, CMemBox& box, const std::string& site, const std::string& document)
        : Dialog(parent, 139, "qrxweb"), box_(box), site_(site), document_(document) {}
    // Index in the store, not a list position; it counts entries as they stand after any deletions
    // made in this run.
    int chosen = -1;
    bool deleted = false;

protected:
    // FillSites only selects a site; SiteChanged then fills the second list from that selection,
    // so it has to come after.
    void SetupWindow() override {
        Dialog::SetupWindow();
        PlaceDateColumn();
        CheckButton(1007, 1);
        CheckButton(1008, 1);
        FillSites();
        SiteChanged();
    }
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override {
        if (id == kSiteList && notify == qrx::LBN_SELCHANGE) {
            SiteChanged();
            return true;
        }
        if (id == kDocList && notify == qrx::LBN_SELCHANGE) {
            UpdateButtons();
            return true;
        }
        // OK without a selected row is swallowed here, so the dialog stays open instead of ending
        // with nothing chosen.
        if (id == 1) {
            int row = Docs()->GetSelIndex();
            if (row >= 0) {
                std::intptr_t entry = Docs()->GetItemData(row);
                if (entry >= 0) {
                    chosen = static_cast<int>(entry);
                    EndDialog(1);
                }
            }
            return true;
        }
        if (id == kDelete) {
            DeleteRow();
            return true;
        }
        if (id == kDeleteSite) {
            DeleteSite();
            return true;
        }
        return Dialog::OnCommand(id, notify, ctl);
    }

private:
    qrx::ListBoxControl* Sites() const { return ItemAs<qrx::ListBoxControl>(kSiteList); }
    qrx::ListBoxControl* Docs() const { return ItemAs<qrx::ListBoxControl>(kDocList); }

    // A row's date stands under its heading 記録日付, which moves left when
    // a whole date would not show beside a scroll bar there.
    void PlaceDateColumn() {
        qrx::Window* heading = Item(kDateHeading);
        qrx::ListBoxControl* list = Docs();
        if (!heading || !list) return;
        const qrx::Rect listRect = list->GetWindowRect(), headingRect = heading->GetWindowRect();
        // The smaller offset wins, so the heading moves left or stays. With the list at 100, the
        // heading at 300 and a last column stop of 180, min(200, 180) puts the stop at 180 and the
        // heading at 280; a last stop of 220 would leave both at 200.
        const int stop = std::min(headingRect.left - listRect.left, list->LastColumnStop("9999/99/99 99:99:99"));
        list->SetTabStops({stop});
        const qrx::Point at = ScreenToClient(qrx::Point{listRect.left + stop, headingRect.top});
        heading->SetPosition(at.x, at.y);
    }
    void FillSites() {
        qrx::ListBoxControl* list = Sites();
        list->ClearList();
        for (const std::string& s : StoreSites(box_)) list->AddString(s);
        std::vector<std::string> sorted;
        // Read back from the control because its order may differ from the order of adding, and
        // PreselectSite's answer must be a position in the control.
        for (int i = 0; i < list->GetCount(); ++i) sorted.push_back(list->GetString(i));
        list->SetSelIndex(PreselectSite(sorted, site_));
    }
    void SiteChanged() {
        qrx::EnableWindow(ItemHandle(kDeleteSite), Sites()->GetSelIndex() >= 0);
        FillDocs();
        UpdateButtons();
    }
    void FillDocs() {
        qrx::ListBoxControl* list = Docs();
        list->ClearList();
        int sel = Sites()->GetSelIndex();
        if (sel < 0) return;
        std::vector<SaveListRow> rows = StoreRowsOfSite(box_, Sites()->GetString(sel));
        for (const SaveListRow& r : rows) {
            int at = list->AddString(r.document + "\t" + r.dateText);
            list->SetItemData(at, static_cast<std::intptr_t>(r.entry));
        }
        // The position in rows is used as a list position, which holds only while the list keeps
        // the rows in the order they were added.
        int pre = PreselectRow(rows, document_);
        if (pre >= 0) list->SetSelIndex(pre);
    }
    void UpdateButtons() {
        bool row = Docs()->GetSelIndex() >= 0;
        qrx::EnableWindow(ItemHandle(1), row);
        qrx::EnableWindow(ItemHandle(kDelete), row);
    }
    // The second button, Cancel, is the default, so pressing Enter at once deletes nothing.
    bool Ask(const char* text) {
        return qrx::ShowMessageBox(Handle(), qrx::SJ(text), AppTitle(),
                                   qrx::MB_OKCANCEL | qrx::MB_ICONQUESTION | qrx::MB_DEFBUTTON2) == qrx::IDOK;
    }
    void DeleteRow() {
        if (!Ask("選択されている書類を削除します")) return;
        int row = Docs()->GetSelIndex();
        if (row < 0) return;
        // Counted before the deletion: 1 means the site is losing its last row, so the site list
        // is rebuilt too. Otherwise it is left alone and the user's site stays selected.
        int shown = Docs()->GetCount();
        std::intptr_t entry = Docs()->GetItemData(row);
        if (entry < 0) return;
        box_.MarkForDelete(static_cast<std::size_t>(entry));
        // A failed save shows nothing; the lists show the array as it is.
        box_.Save();
        deleted = true;
        if (shown <= 1) FillSites();
        qrx::EnableWindow(ItemHandle(kDeleteSite), Sites()->GetSelIndex() >= 0);
        FillDocs();
        UpdateButtons();
    }
    // All the site's entries are marked first and saved once; a Save inside the loop would shift
    // the indices it is walking over.
    void DeleteSite() {
        int sel = Sites()->GetSelIndex();
        if (sel < 0) return;
        if (!Ask("選択されている現場の書類を削除します")) return;
        std::string site = Sites()->GetString(sel);
        int marked = 0;
        for (std::size_t i = 0; i < box_.GetCount(); ++i) {
            if (box_.GetAt(i).site == site) {
                box_.MarkForDelete(i);
                ++marked;
            }
        }
        if (marked > 0) {
            box_.Save();
            deleted = true;
        }
        Sites()->DeleteString(sel);
        // With no site selected, SiteChanged empties the second list and disables the buttons that
        // need a selection.
        Sites()->SetSelIndex(-1);
        SiteChanged();
    }

    CMemBox& box_;
    // The caller's current site and document, used only for preselection; they do not follow what
    // the user selects.
    std::string site_, document_;
};

}  // namespace

CSaveListDlg::CSaveListDlg(qrx::Hwnd parent) : parent_(parent) {}

// The chosen index is reset for each run, while the deleted flag adds up over all runs of this
// object.
bool CSaveListDlg::Execute() {
    chosen_ = -1;
    if (!box_) return false;
    SaveListWindow w(parent_, *box_, site_, document_);
    int r = w.Execute();
    // Taken over before the result is tested, because deletions have already gone to the store
    // even when the user then cancels.
    deleted_ = deleted_ || w.deleted;
    if (r != 1) return false;
    chosen_ = w.chosen;
    return chosen_ >= 0;
}
