/*
 * Keeps the dialog bar's state and works out bar layout and menu marks from plain values, without
 * touching a window. The frame registers its bar here and fetches the engine's bits itself, then
 * passes them in.
 */
#include "host/frames/frame_bars.h"

#include "host/doc/zerivo_doc.h"
#include "platform/ui/resources.h"
#include "platform/ui/window.h"

namespace {

CDocDialogBar*& LastBar() {
    // Does not own the bar; a frame's destructor clears the slot only while it still points to
    // that frame's bar.
    static CDocDialogBar* bar = nullptr;
    return bar;
}

}  // namespace

CDocDialogBar::CDocDialogBar() {
    auto t = qrx::ModuleResources("qrxweb").Dialog(130);
    for (int b : {1011, 1013, 1014, 1015, 1016}) {
        const qrx::ControlTemplate* c = t ? t->Control(b) : nullptr;
        // A missing template or control still makes the entry, with empty text.
        buttons[b].text = c ? c->text : std::string();
    }
}

void CDocDialogBar::FillDocumentNames(const char* list, std::size_t size) {
    names = DocumentTitles(list, size);
    selection = names.empty() ? -1 : 0;
    comboEnabled = !names.empty();
    Button& attach = At(1011);
    attach.text = AttachmentButtonText(names.size());
    attach.enabled = names.size() >= 2;
}

void CDocDialogBar::ApplyStampState(int bits) {
    Button& stamp = At(1013);
    // Bit 1 wins over bit 2, so 6 means checked. With neither set, the earlier check and picture
    // stay.
    if (bits & 2) {
        if (stamp.check != qrx::BST_CHECKED) {
            stamp.check = qrx::BST_CHECKED;
            stamp.picture = 142;
        }
    } else if (bits & 4) {
        if (stamp.check != qrx::BST_INDETERMINATE) {
            stamp.check = qrx::BST_INDETERMINATE;
            stamp.picture = 141;
        }
    }
}

CDocDialogBar* LastDialogBar() { return LastBar(); }
void SetLastDialogBar(CDocDialogBar* bar) { LastBar() = bar; }

UploadButtonsPlan PlanUploadButtons(bool viewOnly, int code33, int gdtmd) {
    UploadButtonsPlan p;
    if (viewOnly || (code33 & 1)) return p;
    p.add = true;
    p.endEdit = (gdtmd & 1) != 0;
    // With code33 0, gdtmd 3 gives both buttons and 185; gdtmd 2 gives 95.
    p.separatorWidth = p.endEdit ? 185 : 95;
    return p;
}

int AutoSaveMarkedCommand(bool inPlace, bool haveMainFrame, int minutes) {
    // Must come first: the caller passes 0 minutes when there is no main frame, which would
    // otherwise mark 32822.
    if (inPlace && !haveMainFrame) return 0;
    switch (minutes) {
    case 0: return 32822;
    case 10: return 32823;
    case 30: return 32824;
    case 60: return 32825;
    default: return inPlace ? 32829 : 0;
    }
}

std::optional<qrx::Rect> DialogBarDockHint(const qrx::Rect& frame, int screenWidth, bool inPlace) {
    if (screenWidth <= 800) return std::nullopt;
    qrx::Rect r = frame;
    r.left = frame.left + 30;
    // For a frame from 100 to 900, the bar spans 130 to 1130 in place and 130 to 1900 stand-alone.
    r.right = inPlace ? r.left + 1000 : frame.right + 1000;
    return r;
}
