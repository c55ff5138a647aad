/*
 * Lets the user reorder, rename and drop attachments through a registered dialog.
 * EditAttachmentList hands the dialog a copy of the current order and titles, and touches the
 * package only once the dialog has accepted and ValidOrder has passed the answer. It then updates
 * the titles, the order and the view's document counters in turn.
 */
#include "engine/viewer/view/attachment_list.h"

#include <utility>
#include <vector>

#include "engine/common/items/items.h"
#include "engine/document/package/edit_lock.h"
#include "engine/document/package/package.h"
#include "engine/viewer/view/page_view.h"

namespace {

AppendFileDialog& Dialog() {
    static AppendFileDialog dialog;
    return dialog;
}

// The dialog's answer names each attachment at most once and only those
// of the package.
bool ValidOrder(const TDicAry& list, size_t attachmentCount) {
    if (list.empty()) return false;
    std::vector<bool> seen(attachmentCount, false);
    for (const TDic& d : list) {
        // The negative test comes first, because the cast to size_t would turn -1 into a huge
        // index.
        if (d.number < 0 || size_t(d.number) >= attachmentCount || seen[size_t(d.number)]) return false;
        seen[size_t(d.number)] = true;
    }
    return true;
}

}  // namespace

AppendFileDialog SetAppendFileDialog(AppendFileDialog dialog) { return std::exchange(Dialog(), std::move(dialog)); }

bool ExecuteAppendFileDlg(qrx::Hwnd owner, TDicAry& list, bool appVersionMode) {
    return Dialog() ? Dialog()(owner, list, appVersionMode) : false;
}

int TGWinMain::EditAttachmentList(qrx::Hwnd owner) {
    if (TellEditLock(owner, ValuesLock())) return 0;
    PackageState& p = Package();
    TDicAry list;
    for (uint16_t index : p.AttachmentOrder) {
        if (index >= p.KDocAry.size()) continue;
        TDic d;
        d.number = index;
        d.key = p.KDocAry[index].name;
        d.value = p.KDocAry[index].title;
        list.push_back(std::move(d));
    }
    if (!ExecuteAppendFileDlg(owner, list, p.VersionCheckMode != 0)) return 0;
    if (!ValidOrder(list, p.KDocAry.size())) return 0;
    // Built aside, since the old order is still needed below to tell which attachment is shown.
    std::vector<uint16_t> order;
    for (const TDic& d : list) {
        order.push_back(uint16_t(d.number));
        p.KDocAry[size_t(d.number)].title = d.value;
    }
    // The shown document keeps its place in the view under its new position.
    const int shown = CurrentDocument >= 0 && size_t(CurrentDocument) < p.AttachmentOrder.size()
                          ? p.AttachmentOrder[size_t(CurrentDocument)]
                          : -1;
    p.AttachmentOrder = std::move(order);
    // With order 0, 1, 2 and position 2 shown, the answer 2, 0 moves CurrentDocument to 0.
    for (size_t i = 0; i < p.AttachmentOrder.size(); ++i)
        if (p.AttachmentOrder[i] == shown) CurrentDocument = int(i);
    OpenDocCount = DocumentCount = int(p.AttachmentOrder.size());
    // Takes effect when the shown attachment was dropped from the end: position 2 of a list now
    // two long becomes 1.
    if (CurrentDocument >= DocumentCount) CurrentDocument = DocumentCount - 1;
    return 1;
}
