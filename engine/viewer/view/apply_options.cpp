// The document options applied to the page view after an open, the user-type
// lock of the items and the display picture.
#include <algorithm>
#include <string>

#include "engine/common/env/applog.h"
#include "engine/common/env/engine_state.h"
#include "engine/common/env/fio.h"
#include "engine/common/env/workdir.h"
#include "engine/common/items/attr_strings.h"
#include "engine/common/items/items.h"
#include "engine/common/ui/ui_settings.h"
#include "engine/document/figures/macro_hook.h"
#include "engine/document/package/edit_lock.h"
#include "engine/document/package/package.h"
#include "engine/viewer/engine/kept_texts.h"
#include "engine/viewer/view/doc_options.h"
#include "engine/viewer/view/page_view.h"
#include "platform/cp932.h"

namespace {

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7u;
constexpr int64_t kPlaceableHeaderSize = 22;
// No display picture is larger than this; a larger file is not one.
constexpr int64_t kDisplayPictureMax = 64ll << 20;

bool HasUserTypeEntry(std::string_view attr, const std::string& userType) {
    std::string entry;
    if (GetAttrEntry(attr, entry, 'B', 'B', nullptr) != 0) return false;
    return entry.find(userType, 1) != std::string::npos;
}

}  // namespace

void LockItemsForUserType(Tkdats& items) {
    const std::string& userType = Package().PackageUserType;
    // Without a user type nothing is locked: every marked item would
    // otherwise be refused to every user.
    if (userType.empty()) return;
    for (Tkdat& k : items.items) {
        if (k.flags & (ITEM_NOT_ENTRY | ITEM_HIDDEN)) continue;
        if (HasUserTypeEntry(k.attr, userType)) k.flags |= ITEM_PROTECTED;
        if (!(k.flags & ITEM_TABLE)) continue;
        for (int c = 0; c < k.table.ColumnCount(); ++c)
            if (HasUserTypeEntry(k.table.GetAttr(c, false), userType)) k.table.SetFlags(c, COL_RESETS, true, false);
    }
}

void LoadDisplayPicture() {
    DisplayPicture.clear();
    DisplayPicture.shrink_to_fit();
    const std::string path = std::string(GetSessionTempFolder()) + "\\DSPWMF.WMF";
    const int h = FioOpenRead(path.c_str());
    if (h < 0) return;
    unsigned char head[kPlaceableHeaderSize];
    const int64_t size = FioFileSize(h);
    const bool headerRead = FioRead(h, head, sizeof head) == long(sizeof head);
    const uint32_t key = uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 | uint32_t(head[3]) << 24;
    if (headerRead && key == kPlaceableKey && size > kPlaceableHeaderSize && size <= kDisplayPictureMax) {
        std::vector<uint8_t> bits(size_t(size - kPlaceableHeaderSize));
        if (FioRead(h, bits.data(), bits.size()) == long(bits.size())) DisplayPicture = std::move(bits);
    }
    FioClose(h);
}

void TGWinMain::ApplyDocumentOptions(bool directPrint) {
    DocumentCount = OpenDocCount;
    ShownKind = OpenDocKind;
    ChangeDocument(0);

    if (ReadFullPageOption()) SetZoom(0);

    // Start-up macros run through the replaceable macro hook, in item order;
    // a macro may change the items, so each is looked up afresh.
    Tkdats* items = DocumentItems();
    for (size_t i = 0; items && i < items->items.size(); ++i) {
        const Tkdat& k = items->items[i];
        if ((k.flags & ITEM_NOT_ENTRY) || k.name != "EVT_ONLOAD") continue;
        const std::string macro = k.content;
        WriteOpeLog(qrx::SJ("起動時マクロ 実行").c_str());
        RunMacro(Handle(), macro.c_str());
        if (GetEngineState().displayMode == 2) LoadDisplayPicture();
    }

    GetSvrInfoValue("WQDCLIP_OPT=", ClipOptionText);
    GetSvrInfoValue("TRANS_MACRO=", TransMacroText);
    if (!TransMacroText.empty()) DropMode = 3;

    SetPrintBackgroundFlag(ReadBackgroundOption() ? 1 : 0);

    if (directPrint && ReadPrintOption()) {
        // printing: the batch-print form prints its list at the next size
        // event; any other document is printed at once.
        if (Package().CurrentDocTitle == qrx::SJ("一括印刷用書式"))
            BatchPrintPending = 1;
        else
            PrintDirect(false, nullptr, nullptr, nullptr);
    }

    if (ReadSwitchOption() && DocumentCount > 1) {
        SwitchCountdown = 5;
        SetTimer(kSwitchTimerId, kSwitchTimerMs);
    }

    SealLockMode = ReadSealOptions();
}
