/*
 * Keeps one shared set of font descriptions, all derived from a single base, and sets the UI line
 * height from the normal font as measured. Until CreateUiFonts has run, ApplyUiFont finds an empty
 * face name and leaves the window alone.
 */
#include "engine/common/ui/ui_fonts.h"

#include "engine/common/ui/ui_settings.h"
#include "platform/cp932.h"
#include "platform/gdi/image_dc.h"
#include "platform/ui/fonts.h"

namespace {

struct UiFonts {
    qrx::LogFont description;
    qrx::LogFont normal;
    qrx::LogFont bold;
};

UiFonts& Fonts() {
    static UiFonts fonts;
    return fonts;
}

}  // namespace

void CreateUiFonts() {
    qrx::LogFont desc;
    desc.height = 16;
    desc.faceName = qrx::SJ("ＭＳ ゴシック");
    desc.charSet = 1;  // the default character set

    // The set is refilled in place, so references handed out earlier by the getters show the new
    // values.
    UiFonts& f = Fonts();
    f.description = desc;
    f.normal = desc;
    f.normal.weight = qrx::FW_NORMAL;
    f.bold = desc;
    f.bold.weight = qrx::FW_BOLD;

    // A one-pixel image at screen resolution measures as the screen does.
    qrx::ImageDc screen(1, 1);
    screen.SelectFont(f.normal);
    SetUiLineHeight(screen.GetTextMetrics().height + 6);
}

const qrx::LogFont& GetUiFont() { return Fonts().normal; }
const qrx::LogFont& GetUiBoldFont() { return Fonts().bold; }
const qrx::LogFont& GetUiFontDescription() { return Fonts().description; }

void ApplyUiFont(qrx::Hwnd h) {
    const qrx::LogFont& f = GetUiFont();
    if (f.faceName.empty()) return;
    qrx::SetWindowFont(h, f);
}
