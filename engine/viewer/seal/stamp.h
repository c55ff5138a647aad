#pragma once
// The electronic-seal product's object: the user and the stamp face are
// chosen in the product's own dialogs when the sealing mode starts, and
// each seal placed takes its record text from the object, whose "Copy"
// leaves the impression on the clipboard for the page view to paste.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/automation.h"

class TGWinMain;

inline constexpr const char* kStampProgId = "DStmp.StampObject.4";
// Longest formatted pair of the record text (bytes).
inline constexpr size_t kStampPairMax = 255;

// Late-bound proxy of the product's object.
class TStamp {
public:
    // Binds a new instance of the object; false with the reason in error.
    bool Bind(std::string& error);
    bool IsBound() const { return object_ != nullptr; }

    bool CallBool(std::string_view member, bool& out, std::string& error);
    bool CallInt(std::string_view member, int32_t& out, std::string& error);
    bool CallText(std::string_view member, std::string& out, std::string& error);
    // A method whose result is not used.
    bool CallVoid(std::string_view member, const std::vector<qrx::AutoValue>& args, std::string& error);

private:
    bool Call(std::string_view member, const std::vector<qrx::AutoValue>& args, qrx::AutoValue& out,
              std::string& error);
    std::unique_ptr<qrx::AutomationObject> object_;
};

// The process's proxy (none until the first SelectStamp).
TStamp* SealProxy();

// 0 when a user and a stamp face were chosen; -1 when the product is
// missing, a dialog was cancelled or a call failed (shown to the user).
int SelectStamp(TGWinMain& view);
// The record text of the seal being placed, with its impression id; -1
// with an empty record when there is no proxy.
int GetStampRecord(uint32_t& impressId, std::string& record);
// Quits and releases the object; nothing without one.
void ReleaseStamp();

// One "key=value" pair of the record ("&" in front unless first), cut to
// kStampPairMax bytes at a character boundary.
std::string StampRecordPair(std::string_view key, std::string_view value, bool first);
