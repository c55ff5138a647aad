#pragma once
// The engine library, loaded by name and bound entry point by entry point.
#include <string>

#include "engine/viewer/exports/qrxwin_api.h"
#include "platform/dynlib.h"

// The 31 entry points, named like the exports without their prefix
// (Qelto().MakeFile(...)). A missing one stays null.
struct QeltoApi {
    QeltoStartFn Start = nullptr;
    QeltoEndFn End = nullptr;
    QeltoOpenDocFn OpenDoc = nullptr;
    QeltoGetDocListFn GetDocList = nullptr;
    QeltoCreateFn Create = nullptr;
    QeltoDeleteFn Delete = nullptr;
    QeltoReSizeFn ReSize = nullptr;
    QeltoChgDocFn ChgDoc = nullptr;
    QeltoChkBtnFn ChkBtn = nullptr;
    QeltoRunBtnFn RunBtn = nullptr;
    QeltoDrawPageFn DrawPage = nullptr;
    QeltoGetPGSizeFn GetPGSize = nullptr;
    QeltoMakeFileFn MakeFile = nullptr;
    QeltoGetSvrInfoFn GetSvrInfo = nullptr;
    QeltoIdleActionFn IdleAction = nullptr;
    QeltoPPMsgFn PPMsg = nullptr;
    QeltoPrintDirectFn PrintDirect = nullptr;
    QeltoGetGDInfoFn GetGDInfo = nullptr;
    QeltoSaveMemFn SaveMem = nullptr;
    QeltoLoadMemFn LoadMem = nullptr;
    QeltoSaveFileFn SaveFile = nullptr;
    QeltoSetAdrCPROGFn SetAdrCPROG = nullptr;
    QeltoSetAdrCallSPROGFn SetAdrCallSPROG = nullptr;
    QeltoSetAdrGetFileFn SetAdrGetFile = nullptr;
    QeltoSetAdrDateDlgFn SetAdrDateDlg = nullptr;
    QeltoOpeLockFn OpeLock = nullptr;
    QeltoSetAdrPRTRUNFn SetAdrPRTRUN = nullptr;
    QeltoSetAdrMultiUpFn SetAdrMultiUp = nullptr;
    QeltoSetAdrRetOnlyFn SetAdrRetOnly = nullptr;
    QeltoCommandCallFn CommandCall = nullptr;
    QeltoSetAdrCallInetFn SetAdrCallInet = nullptr;
    // Beside the 31: bound when the engine has it, null otherwise.
    QeltoDigestMemFn DigestMem = nullptr;
};

// The bound entry points of the loaded engine (all null before LoadEngine).
QeltoApi& Qelto();

// The host's eight call-backs, handed to the engine after QeltoStart.
struct HostCallbackSet {
    HostCprogFn cprog = nullptr;
    HostCallSprogFn callSprog = nullptr;
    HostDateDlgFn dateDlg = nullptr;
    HostGetFileFn getFile = nullptr;
    HostPrtrunFn prtrun = nullptr;
    HostMultiUpFn multiUp = nullptr;
    HostRetOnlyFn retOnly = nullptr;
    HostCallInetFn callInet = nullptr;
};

// Loads "QRXWIN.DLL" from the folder (Windows path with trailing backslash;
// empty: the program's own folder), binds the 31 names in the table's
// order, starts the engine and registers the call-backs. On failure shows
// the message and answers false; a library whose names are incomplete stays
// loaded until UnloadEngine.
bool LoadEngine(const std::string& folder, const HostCallbackSet& callbacks);
// QeltoEnd (when bound), then unloads the library. Harmless when nothing is loaded.
void UnloadEngine();
// The message LoadEngine showed last (CP932), for the tests.
const std::string& LastEngineError();
