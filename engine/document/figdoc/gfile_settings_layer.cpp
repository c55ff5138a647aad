// Figure document: the settings layer (list 2) of a two-list document,
// which records changes to the form layer's data figures. A settings
// figure belongs to the form figure of the same kind with an equal frame.
#include "engine/document/figures/fig_command.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/figdoc/gfile_hooks.h"

namespace {

bool IsDataFigureKind(int kind) { return kind == FIG_COMMAND || kind == FIG_PICTURE_FRAME; }

// The first figure of the list of that kind whose frame equals the figure's.
GGG_DATA* FindSettingsFigure(const GGG_LIST& list, const GGG_RECT& figure) {
    for (int i = 0; i < list.Count(); ++i) {
        GGG_DATA* s = list.At(i);
        if (s->Kind() != figure.Kind()) continue;
        const auto* frame = dynamic_cast<const GGG_RECT*>(s);
        if (frame && frame->Frame() == figure.Frame()) return s;
    }
    return nullptr;
}

}  // namespace

void GFILE_DATA::LoadDataFigureSettings(GGG_LIST& formList) {
    GGG_LIST* settings = List2();
    if (!settings) return;
    const FigureDocHooks& hooks = GetFigureDocHooks();
    for (int i = 0; i < formList.Count(); ++i) {
        GGG_DATA* f = formList.At(i);
        if (!IsDataFigureKind(f->Kind())) continue;
        auto* form = dynamic_cast<GGG_RECT*>(f);
        if (!form) continue;
        GGG_DATA* s = FindSettingsFigure(*settings, *form);
        if (!s) continue;
        if (f->Kind() == FIG_COMMAND) {
            auto* target = dynamic_cast<GCMD_DATA*>(f);
            auto* source = dynamic_cast<GCMD_DATA*>(s);
            if (target && source) target->AssignKeepLink(*source);
        } else if (hooks.copyFrameSettingsKeepLink) {
            hooks.copyFrameSettingsKeepLink(*f, *s);
        }
    }
}

void GFILE_DATA::StoreDataFigureSettings(GGG_LIST& formList) {
    GGG_LIST* settings = List2();
    if (!settings) return;
    const FigureDocHooks& hooks = GetFigureDocHooks();
    for (int i = 0; i < formList.Count(); ++i) {
        GGG_DATA* f = formList.At(i);
        if (!f->IsSelected() || !IsDataFigureKind(f->Kind())) continue;
        auto* form = dynamic_cast<GGG_RECT*>(f);
        if (!form) continue;
        const bool command = f->Kind() == FIG_COMMAND;
        // A picture frame is recorded only where the frame kind can copy itself.
        if (!command && !(hooks.copyFrameSettings && hooks.newPictureFrame)) continue;
        GGG_DATA* s = FindSettingsFigure(*settings, *form);
        if (!s) {
            std::unique_ptr<GGG_DATA> made;
            if (command)
                made = std::make_unique<GCMD_DATA>();
            else
                made = hooks.newPictureFrame(this);
            if (!made) continue;
            s = settings->Append(std::move(made));
        }
        if (command) {
            auto* target = dynamic_cast<GCMD_DATA*>(s);
            auto* source = dynamic_cast<GCMD_DATA*>(f);
            if (target && source) target->Assign(*source);
        } else {
            hooks.copyFrameSettings(*s, *f);
        }
        SetChanged(true);
    }
}
