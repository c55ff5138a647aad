#include "engine/viewer/engine_start.h"

#include "engine/common/env/applog.h"
#include "engine/common/env/engine_state.h"
#include "engine/common/env/sysenv.h"
#include "engine/document/figures/fig_attr.h"
#include "engine/document/figures/fig_env.h"
#include "engine/document/pictures/fig_picframe.h"
#include "engine/document/pictures/ole_binding.h"
#include "engine/document/seals/seal_login.h"
#include "engine/document/seals/seals.h"
#include "engine/viewer/engine/kept_texts.h"
#include "engine/viewer/seal/stamp.h"
#include "engine/viewer/view/macro_wiring.h"  // macro interpreter
#include "engine/viewer/view/page_view.h"
#include "platform/failure.h"
#include "platform/ui/window.h"

int EngineStart() {
    // The debug-log switch comes first, so it is always read from the
    // settings file at its initial place.
    ReadDbgLogSetting();
    WriteDbgLog("QeltoStart() Start");
    // What a drawing or a print goes on without is written to the debug log.
    qrx::SetLeftOutLog([](const std::string& line) { WriteDbgLog(line.c_str()); });
    LoadOleLibrary();  // goes on whether or not it was found
    InstallPictureDocHooks();
    // A figure that changes (a committed value, a selection) marks its area
    // of the page view for repainting; without this the page keeps showing
    // the old picture until something else repaints it.
    SetWindowInvalidator([](qrx::Hwnd h, const qrx::Rect& r, bool erase) {
        if (qrx::Window* w = qrx::WindowFromHandle(h)) w->InvalidateRect(r, erase);
    });
    GetDocumentSealList() = XHanAry();
    GetEditingSealList() = XHanAry();
    EngineState& st = GetEngineState();
    SysSettings* s = GetSysSettings();
    st.viewColors = s;
    s->viewColors[0] = 0xff0000;
    s->viewColors[1] = 0xffffce;
    s->viewColors[2] = 0x0000ff;
    s->viewColors[3] = 0xffe0ff;
    // Macro interpreter and calculation exchange.
    InstallMacroSupport();
    st.started = true;
    WriteDbgLog("QeltoStart() End");
    return 0;
}

int EngineEnd() {
    WriteDbgLog("QeltoEnd() Start");
    // The default drawing attributes go back to the settings before they are freed.
    SaveAttrDefaultsToSettings();
    FreeAttrDefaults();
    FreeBackgroundPicture();
    GetDocumentSealList() = XHanAry();
    GetEditingSealList() = XHanAry();
    EngineState& st = GetEngineState();
    if (st.electronicSeal) ReleaseStamp();
    // The library stays mapped after the host frees it, so a later start
    // would find the last package, its modes and the last seal login; a
    // window still up keeps what it shows.
    if (!st.engineFrame) ForgetOpenDocuments();
    ResetSealLoginState();
    st.directPrintMode = 0;
    st.electronicSeal = 0;
    FreeOleLibrary();
    SetWindowInvalidator(nullptr);
    qrx::SetLeftOutLog(nullptr);
    st.started = false;
    WriteDbgLog("QeltoEnd() End");
    return 0;
}
