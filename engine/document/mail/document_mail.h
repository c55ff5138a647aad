#pragma once
// The document mail: the package file goes to the user's mail program with
// a subject, a short text naming the site and the package attached, and
// the user sends it from the program's own compose window (which is where
// the recipient is seen and confirmed).
#include <functional>
#include <string>
#include <vector>

#include "engine/common/items/items.h"
#include "platform/failure.h"
#include "platform/types.h"

// The display name the package carries in every mail.
inline constexpr const char* kMailFileName = "ZU_DOC.WQD";

// ("書類", document text), ("WQD", path), ("工事名", site name). The document
// text is the shown document's title, with the count of further entries
// of the display order when there are any.
void BuildMailItems(TDicAry& items, const std::string& packagePath);

// Subject and text of a mail from its items (false with fewer than three).
bool ComposeMailTexts(const TDicAry& items, std::string& subject, std::string& text);

// Composes and hands over the mail; nothing with fewer than three items.
// recipient may be null.
void ComposeAndSendMail(qrx::Hwnd window, const TDicAry& items, const char* recipient);

// One mail to send.
class RvSendMailInfo {
public:
    // -1 without files, else the mail layer's result (0 handed over); the
    // cause of a -2 in `why`, and a hand-over that fails later told to
    // `notHandedOver` (ComposeMail).
    int Send(qrx::Hwnd window, const std::string& subject, const std::string& recipient,
             const std::vector<std::string>& files, const std::string& text, qrx::Failure* why = nullptr,
             std::function<void(int code)> notHandedOver = {});
};

void SendDocumentMail(qrx::Hwnd window, const char* packagePath, const char* recipient);
