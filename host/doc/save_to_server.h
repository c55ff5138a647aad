#pragma once
// The two ways an edit ends on the server: the update (the package goes to
// the receiving address) and the end without saving; then the browser goes
// on to the next page and the program closes.
#include <string>

#include "platform/types.h"

class CParamList;
namespace qrx {
class CommandEnabler;
}

// mode 0 update, 1 end without saving. 0 done (the next page is opening),
// -1 failed or refused (the document stays open).
int SaveToServer(qrx::Hwnd window, int mode);
// 0 when the reply begins with "SAVED" (parsed into list), else -1.
int SendWqdFile(const std::string& file, const std::string& url, CParamList& list, const std::string& sid);
// 0 when the reply begins with "CANCEL" (parsed into list), else -1.
int CancelWqdEdit(const std::string& url, CParamList& list, const std::string& sid);

// The address of the next page: target, then "WQDFNAME=" with the stored
// name, then the passed-on pairs (already encoded).
std::string NextPageAddress(const std::string& target, const std::string& storedName, const std::string& query);

// Engine command state as a command's state: bit 0 disables, bit 1
// checks, bit 2 unchecks. Answers the bits.
int UpdateCmdUIFromEngine(qrx::CommandEnabler& ce, int code);

extern "C" int CallbackRetOnly();
