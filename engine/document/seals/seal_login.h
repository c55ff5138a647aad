#pragma once
// Seal-ID login: before seals are placed the user gives a seal ID and a
// password; the ID is looked up in the local ID list (through the ID
// lookup library) or, for a document from the server that names a user,
// on the server; the result fills the user fields of the editing seal list.
//
// Remembered values: the last ID in memory and in the viewer settings
// (section "RIVEV", key LASTID); the password only in memory and, with the
// lock ticked, in the desktop's secret store. A password is never written
// to a settings file or a log.
//
// Settings of section "RIVEV" (viewer settings file):
//   DATEFREE     "TRUE": the free date field is shown (fallback files too)
//   TypeRedOnly  "TRUE": approval seals only (fallback files too)
//   LASTID       the last seal ID
//   LASTPW       never holds a password here; it is emptied when found
//                set, and when the password lock is taken off
//   SVRCODE      the text sent to the server in place of the password
//                when the seal ID is the server's user (default: the
//                byte 0xFF and "svrseal")
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/secret/secret_store.h"
#include "platform/types.h"

class XHan;
class XHanAry;

// Results of a lookup (0 found; positive: try again; negative: give up).
enum : int {
    SEAL_ID_FOUND = 0,
    SEAL_ID_UNKNOWN = 1,
    SEAL_ID_WRONG_PASSWORD = 2,
    SEAL_ID_LIST_NOT_OPENED = -1,  // also a failed server call
    SEAL_ID_LIST_DAMAGED = -3,     // -2 too
    SEAL_ID_NO_LIBRARY = -10,      // the lookup library or its entry point is missing
    SEAL_ID_NO_DATA = -20,         // the server answered without IDDATA
    SEAL_ID_TOO_LONG = 1000,       // ID and password do not fit the request: typed again
};

inline constexpr const char* kSealLoginSection = "RIVEV";
inline constexpr const char* kSealServerCodeKey = "SVRCODE";
inline constexpr const char* kSealServerProgram = "BROVEK.DLL";
inline constexpr const char* kSealLookupLibrary = "XWIDCHK.DLL";
// Longest remembered ID and password (bytes).
inline constexpr size_t kSealLoginTextMax = 127;
// Reply buffer of a lookup, NUL included.
inline constexpr size_t kSealReplySize = 2000;

// The login state of the process.
struct SealLoginState {
    std::string lastId;
    std::string lastPassword;    // empty: none remembered
    std::string dialogDisabled;  // "DISABLE": log in without the dialog
    int dateFree = 0;            // renewed at each opening of the dialog
};
SealLoginState& GetSealLoginState();
// Forgets everything remembered in memory (tests, a new user).
void ResetSealLoginState();

// The login on the editing seal list; explanation mode 0-3. True when
// logged in, with the list's user fields set.
bool LoginSealUser(XHanAry& list, qrx::Hwnd parent, int explanationMode);

// The explanation mode for the open document's seal lock mode (1: the
// document is fixed after an approval seal, 0: it stays open, else: the
// plain fixing text).
int SealExplanationMode(int lockMode);

// Looks the entry's UID up and fills PIX, NAME, CMNT1 and CMNT2; on a
// failure shows why. 0 found, 1 try again, -1 give up.
int LoadSealInfo(qrx::Hwnd parent, XHan& entry, const std::string& password);
// Server lookup when the open document names a server user, else local.
int LookupSealId(std::string_view id, std::string_view password, std::string& reply);
// Lookup through the ID lookup library, loaded for this call only.
int LookupSealIdLocal(std::string_view id, std::string_view password, std::string& reply);

// The message shown for a lookup result.
const std::string& SealLookupMessage(int code);
// The "UID" of the open document's server information; empty outside
// server mode.
std::string ServerSealUser();
// What is sent in place of the password for the server's own user.
std::string SealServerCode();
// The eight hidden characters shown for the server's user.
const std::string& SealPasswordPlaceholder();
// Form parameters of the server lookup, each value in the exchange's own
// form encoding; at most kSealParamsMax bytes are sent.
std::string SealLoginParams(std::string_view id, std::string_view password);
inline constexpr size_t kSealParamsMax = 127;
// The value of a key of a reply (key=value lines), whole.
std::string ReplyValue(std::string_view reply, std::string_view key);

// A switch of section "RIVEV" (at most 9 characters): the viewer settings
// file, then "xxxQRXWEB.INI", then "QRXVIEW.INI", each only while the
// value is still empty.
std::string ReadSealViewerSetting(const char* key);

// Where the remembered password is kept in the secret store.
const qrx::SecretAttributes& SealPasswordSlot();

// The library the local lookup loads; null puts "XWIDCHK.DLL" back (tests).
void SetSealLookupLibraryForTest(const char* dllName);
