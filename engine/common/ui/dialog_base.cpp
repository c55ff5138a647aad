#include "engine/common/ui/dialog_base.h"

#include <string>

#include "engine/common/env/applog.h"

const char* const kEngineResModule = "qrxwin";

namespace {
const char* ModuleOr(const char* module) { return module && *module ? module : kEngineResModule; }
}  // namespace

bool CenterDialog(qrx::Hwnd window) {
    qrx::Window* w = qrx::WindowFromHandle(window);
    if (!w || !qrx::PlaceOverOwner(window, qrx::GetParent(window))) return false;
    // Placed again when it is placed for its showing and once shown, with
    // the frame it has by then.
    if (auto* d = dynamic_cast<T3DDialog*>(w); d && !d->IsVisible()) d->keepCentred_ = true;
    return true;
}

T3DDialog::T3DDialog(qrx::Window* parent, const qrx::ResId& resourceId, const char* module)
    : qrx::Dialog(parent, resourceId, ModuleOr(module)) {}

T3DDialog::T3DDialog(qrx::Hwnd parent, const qrx::ResId& resourceId, const char* module)
    : qrx::Dialog(parent, resourceId, ModuleOr(module)) {}

T3DDialog::~T3DDialog() = default;

int T3DDialog::MessageBox(const char* text, const char* subtitle, unsigned style) {
    return AppMessageBox(Handle(), text, subtitle, style);
}

void T3DDialog::SetCaption(std::string_view text) {
    std::string caption = GetAppName();
    caption += " : ";
    caption += text;
    SetText(caption);
}

void T3DDialog::OnShowWindow(bool show) {
    // A frame the window got only as it was shown.
    if (show && keepCentred_) {
        keepCentred_ = false;
        CenterDialog(Handle());
    }
}
