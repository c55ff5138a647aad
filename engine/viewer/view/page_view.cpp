#include "engine/viewer/view/page_view.h"

#include "engine/common/items/items.h"
#include "engine/document/figdoc/gfile.h"

int OpenDocCount = 0;
int OpenDocKind = -1;
uint8_t PrintForbidden = 0;
int DropMode = 0;
std::string TransMacroText;
std::string ClipOptionText;
std::vector<uint8_t> DisplayPicture;
int SealLockMode = -1;
int SealOptionX = 0, SealOptionSR = 0, SealOptionSB = 0, SealOptionSD = 0, SealOptionSZ = 0;
int BatchPrintPending = 0;
int SwitchCountdown = -1;
uint8_t SwitchOnEdit = 0;
uint8_t AddinHandedOff = 0;

TGWinMain::TGWinMain(TGWin* frame)
    : TWindowX(static_cast<qrx::Window*>(nullptr)), Frame(frame), DocumentCount(OpenDocCount), ShownKind(OpenDocKind) {
    SetClassName("TGWinMain");
    Attr().style = qrx::WS_CHILD | qrx::WS_VISIBLE | qrx::WS_HSCROLL | qrx::WS_VSCROLL;
}

TGWinMain::~TGWinMain() {
    FieldLinks.clear();
    delete FormDoc;
    delete DataDoc;
}

void TGWinMain::SetupWindow() { TWindowX::SetupWindow(); }
void TGWinMain::CleanupWindow() { TWindowX::CleanupWindow(); }
void TGWinMain::OnSetFocus(qrx::Hwnd lost) { TWindowX::OnSetFocus(lost); }
void TGWinMain::OnTimer(unsigned id) { EvTimer(id); }
bool TGWinMain::OnCommand(int id, unsigned notify, qrx::Hwnd ctl) { return TWindowX::OnCommand(id, notify, ctl); }
