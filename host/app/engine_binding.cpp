/*
 * Loads the engine library, resolves its exports by name into one shared table of function
 * pointers, and passes the host's call-backs to it. LoadEngine fills the table that Qelto()
 * exposes to the rest of the host, and UnloadEngine empties it again. The library handle marks
 * whether something is loaded, even when binding failed halfway, so a later load or unload can
 * still release it.
 */
#include "host/app/engine_binding.h"

#include "host/app/host_state.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/winpath.h"

namespace {

QeltoApi g_api;
qrx::LibraryHandle g_lib = nullptr;
std::string g_lastError;

template <typename Fn>
bool Bind(Fn& fn, const char* name) {
    // A name that isn't found overwrites the slot with null, so no pointer from an earlier library
    // survives.
    fn = reinterpret_cast<Fn>(qrx::GetProcAddressByName(g_lib, name));
    return fn != nullptr;
}

// Looks every name up, in the order of the entry-point table, even after one
// is missing, so that QeltoEnd is still known for the exit.
bool BindAll() {
    QeltoApi& a = g_api;
    bool ok = true;
    ok &= Bind(a.Start, "QeltoStart");
    ok &= Bind(a.End, "QeltoEnd");
    ok &= Bind(a.OpenDoc, "QeltoOpenDoc");
    ok &= Bind(a.GetDocList, "QeltoGetDocList");
    ok &= Bind(a.Create, "QeltoCreate");
    ok &= Bind(a.Delete, "QeltoDelete");
    ok &= Bind(a.ReSize, "QeltoReSize");
    ok &= Bind(a.ChgDoc, "QeltoChgDoc");
    ok &= Bind(a.ChkBtn, "QeltoChkBtn");
    ok &= Bind(a.RunBtn, "QeltoRunBtn");
    ok &= Bind(a.DrawPage, "QeltoDrawPage");
    ok &= Bind(a.GetPGSize, "QeltoGetPGSize");
    ok &= Bind(a.MakeFile, "QeltoMakeFile");
    ok &= Bind(a.GetSvrInfo, "QeltoGetSvrInfo");
    ok &= Bind(a.IdleAction, "QeltoIdleAction");
    ok &= Bind(a.PPMsg, "QeltoPPMsg");
    ok &= Bind(a.PrintDirect, "QeltoPrintDirect");
    ok &= Bind(a.GetGDInfo, "QeltoGetGDInfo");
    ok &= Bind(a.SaveMem, "QeltoSaveMem");
    ok &= Bind(a.LoadMem, "QeltoLoadMem");
    ok &= Bind(a.SaveFile, "QeltoSaveFile");
    ok &= Bind(a.SetAdrCPROG, "QeltoSetAdrCPROG");
    ok &= Bind(a.SetAdrCallSPROG, "QeltoSetAdrCallSPROG");
    ok &= Bind(a.SetAdrGetFile, "QeltoSetAdrGetFile");
    ok &= Bind(a.SetAdrDateDlg, "QeltoSetAdrDateDlg");
    ok &= Bind(a.OpeLock, "QeltoOpeLock");
    ok &= Bind(a.SetAdrPRTRUN, "QeltoSetAdrPRTRUN");
    ok &= Bind(a.SetAdrMultiUp, "QeltoSetAdrMultiUp");
    ok &= Bind(a.SetAdrRetOnly, "QeltoSetAdrRetOnly");
    ok &= Bind(a.CommandCall, "QeltoCommandCall");
    ok &= Bind(a.SetAdrCallInet, "QeltoSetAdrCallInet");
    // Not one of the 31: an engine without it still loads.
    Bind(a.DigestMem, kQeltoDigestMemName);
    return ok;
}

// Returns false in every case, so that LoadEngine can report and leave in one statement.
bool Fail(const char* text) {
    g_lastError = qrx::SJ(text);
    qrx::ShowMessageBox(0, g_lastError, AppTitle(), qrx::MB_OK | qrx::MB_ICONHAND);
    return false;
}

}  // namespace

// The reference stays valid across a reload, but a function pointer copied out of the table does
// not.
QeltoApi& Qelto() { return g_api; }
const std::string& LastEngineError() { return g_lastError; }

bool LoadEngine(const std::string& folder, const HostCallbackSet& cb) {
    g_lastError.clear();
    // The old engine must end before its handle and table are overwritten.
    if (g_lib) UnloadEngine();
    g_lib = folder.empty() ? qrx::LoadLibraryByName("QRXWIN.DLL")
                           : qrx::LoadLibraryFrom(qrx::ToLinuxPath(folder), "QRXWIN.DLL");
    if (!g_lib) return Fail("[QRXWIN.DLL] がロード出来ません。");
    if (!BindAll()) return Fail("[QRXWIN.DLL] が正しくロード出来ませんでした。");
    // From here the required entries are known to be bound, so they are called without null
    // checks.
    g_api.Start();
    g_api.SetAdrCPROG(cb.cprog);
    g_api.SetAdrCallSPROG(cb.callSprog);
    g_api.SetAdrDateDlg(cb.dateDlg);
    g_api.SetAdrGetFile(cb.getFile);
    g_api.SetAdrPRTRUN(cb.prtrun);
    g_api.SetAdrMultiUp(cb.multiUp);
    g_api.SetAdrRetOnly(cb.retOnly);
    g_api.SetAdrCallInet(cb.callInet);
    return true;
}

void UnloadEngine() {
    if (!g_lib) return;
    // End is null if binding did not find it. It runs before the library is freed because its code
    // lives there.
    if (g_api.End) g_api.End();
    qrx::FreeLibraryHandle(g_lib);
    g_lib = nullptr;
    // Leaves null instead of addresses in an unloaded library.
    g_api = QeltoApi{};
}
