/*
 * Maps a command number to a fixed row and turns that row into button state. A frame looks the row
 * up by number, checks its frame mask, then either dispatches on the action or hands the row to
 * the enabler routine. The state comes from the engine's bits for a button code, from the host's
 * upload and sibling flags, or from the document names in the option buffer. The rows themselves
 * never change; what varies between calls is the engine's answer and those shared host values.
 */
#include "host/frames/command_table.h"

#include "host/app/host_state.h"
#include "host/app/qelto_api.h"
#include "host/doc/save_to_server.h"
#include "host/doc/zerivo_doc.h"
#include "platform/cp932.h"
#include "platform/ui/window.h"

namespace {

using A = CommandAction;
using E = EnablerKind;

// ポルナからの流込み: its state is that of a fill into the values.
constexpr int kLibraryFillCode = 32;

// Columns follow HostCommand's field order, so a value put in the wrong place can still compile.
// The action code and the enabler code are separate: 1018 runs no button code (0) but takes its
// state from code 9. Rows that leave out the last column get 0 minutes.
std::vector<HostCommand> MakeTable() {
    // A row marked ip is refused by the stand-alone frame, which also greys its button.
    const unsigned both = kBothFrames, ip = kInPlaceFrame;
    return {
        {1000, "OnPrint", "OnPrint 印刷", A::RunBtn, 1, E::Code, 1, both},
        {1003, "OnPgup", "OnPgup 前ページ", A::RunBtn, 2, E::Code, 2, both},
        {1004, "OnPgdown", "OnPgdown 次ページ", A::RunBtn, 3, E::Code, 3, both},
        {1005, "OnDspsame", "OnDspsame 書類等倍表示", A::RunBtn, 4, E::Code, 4, both},
        {1006, "OnDspfull", "OnDspfull 書類全体表示", A::RunBtn, 5, E::Code, 5, both},
        {1007, "OnZoomin", "OnZoomin 拡大表示", A::RunBtn, 6, E::Code, 6, both},
        {32777, "OnZoomout", "OnZoomout 縮小表示", A::RunBtn, 7, E::Code, 7, both},
        {1009, "OnColOn", "OnColOn 記入欄強調表示", A::ColOn, 8, E::Code, 8, both},
        {1010, "OnJovput", "OnJovput ポルナへの保存", A::RunBtn, 9, E::Code, 9, both},
        {1017, "OnJovget", "OnJovget ポルナからの流込み", A::RunBtn, 32, E::Code, 32, both},
        {1018, "OnJovapp", "OnJovapp ポルナボタン(ポップアップメニュー)", A::ProductPopup, 0, E::Code, 9, both},
        {1011, "OnApDoc", "OnApDoc 添付ボタン？（未使用？）", A::AttachDoc, 0, E::DocList, 0, both},
        {1001, "OnChgDoc", "OnChgDoc ドキュメント変更", A::ChangeDoc, 0, E::None, 0, both},
        {1012, "OnHelpindex", "OnHelpindex ヘルプ-インデックス", A::RunBtn, 10, E::Code, 10, both},
        {1013, "OnStamp", "OnStamp 押印", A::Stamp, 27, E::Stamp, 27, both},
        {1014, "OnBoxIn", "OnBoxIn Fenra への登録", A::RunBtn, 29, E::Sibling, 0, both},
        {1015, "OnBoxProg", "OnBoxProg Fenra の呼び出し", A::RunBtn, 30, E::Sibling, 0, both},
        {1016, "OnAckProg", "OnAckProg 認 ボタン", A::RunBtn, 31, E::Code, 31, both},
        {32815, "OnPgapp", "OnPgapp ページ移動ポップアップメニュー", A::PagePopup, 0, E::Always, 0, both},
        {32816, "OnPgmov", "OnPgmov ページ移動ダイアログ", A::RunBtn, 34, E::Code, 34, both},
        {57634, "OnEditCopy", "OnEditCopy コピー", A::RunBtn, 14, E::Bit0, 14, both},
        {57635, "OnEditCut", "OnEditCut 切り取り", A::RunBtn, 13, E::Bit0, 13, both},
        {57637, "OnEditPaste", "OnEditPaste 貼り付け", A::RunBtn, 12, E::Bit0, 12, both},
        {32789, "OnAmode", "OnAmode 選択モード", A::RunBtn, 15, E::Code, 15, both},
        {32792, "OnWmode", "OnWmode 拡大縮小モード？", A::RunBtn, 16, E::Code, 16, both},
        {32790, "OnLmode", "OnLmode 線入力モード", A::RunBtn, 17, E::Code, 17, both},
        {32791, "OnFmode", "OnFmode 矩形入力モード", A::RunBtn, 18, E::Code, 18, both},
        {32793, "OnTmode", "OnTmode テキスト入力モード", A::RunBtn, 19, E::Code, 19, both},
        {32796, "OnSetlin", "OnSetlin 線設定", A::RunBtn, 20, E::Code, 20, both},
        {32797, "OnSetfas", "OnSetfas 面設定", A::RunBtn, 21, E::Code, 21, both},
        {32798, "OnSettxt", "OnSettxt 文字設定", A::RunBtn, 22, E::Code, 22, both},
        {32799, "OnSetcmd", "OnSetcmd 入力項目設定", A::RunBtn, 23, E::Code, 23, both},
        {32800, "OnSetgcmd", "OnSetgcmd 図形入力項目設定", A::RunBtn, 24, E::Code, 24, both},
        {32802, "OnOmode", "OnOmode 円入力モード", A::RunBtn, 25, E::Code, 25, both},
        {32794, "OnSoushin", "OnSoushin メール送信", A::RunBtn, 26, E::Code, 26, both},
        {32814, "OnSetstmp", "OnSetstmp 押印関連？", A::RunBtn, 28, E::Code, 28, both},
        {32819, "OnDateinp", "OnDateinp 日付入力", A::RunBtn, 35, E::Code, 35, both},
        {32826, "OnRvdisp", "OnRvdisp 項目記入画面", A::RunBtn, 39, E::Bit0, 39, both},
        // On the stand-alone tool bar without a handler: the button shows disabled.
        {32828, "OnDBSelect", "OnDBSelect DB選択画面", A::RunBtn, 40, E::Bit0, 40, ip},
        {32778, "OnInetup", "OnInetup 更新 ボタン", A::InetUp, 0, E::Upload, 33, both},
        {32827, "OnInetret", "OnInetret 更新中断 ボタン", A::InetRet, 0, E::Upload, 33, ip},
        {32804, "OnSavemem", "OnSavemem 一時保存", A::TempSave, 0, E::Bit0, 11, both},
        {32806, "OnLoadmem", "OnLoadmem 一時保存からの読み込み", A::TempLoad, 0, E::LocalLoad, 11, both},
        {32822, "OnAutoSaveOff", "OnAutoSaveOff 自動保存OFF", A::AutoSaveInterval, 0, E::Bit0, 11, both, 0},
        {32823, "OnAutoSave10M", "OnAutoSave10M 自動保存10分", A::AutoSaveInterval, 0, E::Bit0, 11, both, 10},
        {32824, "OnAutoSave30M", "OnAutoSave30M 自動保存30分", A::AutoSaveInterval, 0, E::Bit0, 11, both, 30},
        {32825, "OnAutoSave60M", "OnAutoSave60M 自動保存60分", A::AutoSaveInterval, 0, E::Bit0, 11, both, 60},
        {32829, "OnEnvSet", "OnEnvSet 環境設定", A::EnvSet, 0, E::Bit0, 11, ip},
        {2000, "OnRelayInetup", "", A::RelayUpdate, 0, E::Always, 0, ip},
        {2001, "OnCheckVersion", "", A::CheckVersion, 0, E::Always, 0, ip},
    };
}

}  // namespace

const std::vector<HostCommand>& HostCommandTable() {
    // Built on the first call and kept until the process ends, so the row pointers FindHostCommand
    // gives out stay valid.
    static const std::vector<HostCommand> table = MakeTable();
    return table;
}

const HostCommand* FindHostCommand(int id) {
    // A linear scan where the first match wins; a second row with the same number would never be
    // reached.
    for (const HostCommand& c : HostCommandTable())
        if (c.id == id) return &c;
    return nullptr;
}

// The text is dereferenced to test for emptiness, so a row without a log line needs "" and not a
// null pointer.
std::string CommandLogText(const HostCommand& cmd) { return *cmd.logText ? qrx::SJ(cmd.logText) : std::string(); }

int EngineButtonState(int code) {
    // Without an engine every command is off, as the engine answers without its window.
    return Qelto().ChkBtn ? Qelto().ChkBtn(code) : 1;
}

void RunEngineButton(int code) {
    // The entry is tested on each call because the engine may be absent; the command then does
    // nothing.
    if (Qelto().RunBtn) Qelto().RunBtn(code);
}

// The returned bits matter beyond this call: for a Stamp row the frame passes them on to the
// dialog bar's stamp button.
int ApplyCommandEnabler(const HostCommand& cmd, bool inPlace, qrx::CommandEnabler& ce) {
    auto byCode = [&](int code) { return UpdateCmdUIFromEngine(ce, code); };
    switch (cmd.enabler) {
    case EnablerKind::Code:
    case EnablerKind::Stamp:
        return byCode(cmd.enablerCode);
    case EnablerKind::Bit0: {
        int bits = EngineButtonState(cmd.enablerCode);
        // Bits of 2 enable the command without a check mark, and 3 disables it; bit 1 is ignored
        // here.
        ce.Enable((bits & 1) == 0);
        return bits;
    }
    case EnablerKind::LocalLoad: {
        // The library fill's code says whether the document takes values.
        const int bits = EngineButtonState(cmd.enablerCode);
        // Both codes must have bit 0 clear. With 0 for code 11 and 1 for code 32 the command is
        // off, yet the answer is still 0, as only code 11's bits are returned.
        ce.Enable((bits & 1) == 0 && (EngineButtonState(kLibraryFillCode) & 1) == 0);
        return bits;
    }
    case EnablerKind::Sibling:
        // Stand-alone leaves the enabler untouched, and the frame's own handling then stops at
        // this kind, so the button keeps its state.
        if (inPlace) ce.Enable(SiblingButtonsShown);
        return 0;
    case EnablerKind::Upload:
        // Tested before the engine is asked, so a running upload keeps the update and end-edit
        // commands off whatever code 33 says.
        if (UploadBusy) {
            ce.Enable(false);
            return 0;
        }
        return byCode(cmd.enablerCode);
    case EnablerKind::Always:
        ce.Enable(true);
        return 0;
    case EnablerKind::DocList:
        // Counts the names now in the option buffer without asking the engine for a new list. One
        // name leaves the command off, the same limit the dialog bar uses for its attach button.
        ce.Enable(DocumentTitles(OptionBuffer, sizeof OptionBuffer).size() >= 2);
        return 0;
    case EnablerKind::None:
        return 0;
    }
    // Reached only by a value outside the enumeration, since each case above returns.
    return 0;
}
