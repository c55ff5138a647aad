/*
 * Drives an external seal program through one automation object shared by the whole process.
 * SelectStamp creates and binds it on first use and lets the user pick a seal; GetStampRecord then
 * reads the object's members into a text of key=value pairs joined by "&". The object stays bound
 * between calls until ReleaseStamp ends it, so GetStampRecord has nothing to read before a
 * successful bind.
 */
#include "engine/viewer/seal/stamp.h"

#include <cstdio>

#include "engine/viewer/view/page_view.h"
#include "platform/clock.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"

namespace {

// Returned by reference so that SelectStamp can fill the holder and ReleaseStamp can empty it.
std::unique_ptr<TStamp>& Proxy() {
    static std::unique_ptr<TStamp> proxy;
    return proxy;
}

// The unsigned cast gives negative values their two's complement digits: -1 becomes FFFFFFFF, and
// 26 becomes 0000001A.
std::string Hex8(int32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", uint32_t(v));
    return buf;
}

}  // namespace

bool TStamp::Bind(std::string& error) {
    object_ = qrx::AutomationObject::Create(kStampProgId, error);
    return object_ != nullptr;
}

bool TStamp::Call(std::string_view member, const std::vector<qrx::AutoValue>& args, qrx::AutoValue& out,
                  std::string& error) {
    if (!object_) {
        error = "not bound";
        return false;
    }
    return object_->Invoke(member, args, out, error);
}

// The output is written only on success, as in CallInt and CallText; GetStampRecord relies on this
// to keep its initial 0 or empty text when a member fails.
bool TStamp::CallBool(std::string_view member, bool& out, std::string& error) {
    qrx::AutoValue v;
    if (!Call(member, {}, v, error)) return false;
    out = v.number != 0;
    return true;
}

bool TStamp::CallInt(std::string_view member, int32_t& out, std::string& error) {
    qrx::AutoValue v;
    if (!Call(member, {}, v, error)) return false;
    out = v.number;
    return true;
}

bool TStamp::CallText(std::string_view member, std::string& out, std::string& error) {
    qrx::AutoValue v;
    if (!Call(member, {}, v, error)) return false;
    // An answer of another kind counts as success with an empty text.
    out = v.kind == qrx::AutoValue::Text ? v.text : std::string();
    return true;
}

bool TStamp::CallVoid(std::string_view member, const std::vector<qrx::AutoValue>& args, std::string& error) {
    qrx::AutoValue v;
    return Call(member, args, v, error);
}

TStamp* SealProxy() { return Proxy().get(); }

int SelectStamp(TGWinMain& view) {
    std::string error;
    if (!Proxy()) {
        // Nothing registered under the ProgID: the product is not installed,
        // and the next try looks again.
        if (qrx::FindAutomationLibrary(kStampProgId).empty()) {
            qrx::ShowMessageBox(0, qrx::SJ("パソコン決済４が導入されていません"), qrx::SJ("押印"), qrx::MB_OK);
            return -1;
        }
        // Held locally until Bind succeeds, so a failed bind leaves the shared holder empty and
        // the next call starts over.
        auto proxy = std::make_unique<TStamp>();
        if (!proxy->Bind(error)) {
            qrx::ShowMessageBox(view.Handle(), error, qrx::SJ("パソコン決済４"), qrx::MB_OK);
            return -1;
        }
        Proxy() = std::move(proxy);
    }
    bool user = false, face = false;
    // The face dialog is asked for only after the user dialog answered true. A failed call shows
    // its error, while a dialog answered false returns -1 without a message; the object stays
    // bound either way.
    if (!Proxy()->CallBool("UserDialog", user, error) || (user && !Proxy()->CallBool("StampFaceDialog", face, error))) {
        qrx::ShowMessageBox(view.Handle(), error, qrx::SJ("パソコン決済４"), qrx::MB_OK);
        return -1;
    }
    if (!user || !face) return -1;
    if (view.IsCreated()) view.SetFocus();
    return 0;
}

// The limit covers the whole pair, separator and key included, and only the value is cut:
// "&UserName=" takes 10 bytes, leaving kStampPairMax - 10. The size test keeps the unsigned
// subtraction from wrapping when the key alone fills the limit.
std::string StampRecordPair(std::string_view key, std::string_view value, bool first) {
    std::string pair = (first ? "" : "&") + std::string(key) + "=";
    const size_t room = pair.size() < kStampPairMax ? kStampPairMax - pair.size() : 0;
    pair.append(value.substr(0, qrx::SafeCutLength(value, room)));
    return pair;
}

// Both outputs are cleared first, so the -1 for an unbound object comes with an empty record and
// id 0. Once there is an object the result is 0, even if members fail.
int GetStampRecord(uint32_t& impressId, std::string& record) {
    record.clear();
    impressId = 0;
    TStamp* proxy = SealProxy();
    if (!proxy) return -1;
    std::string error;
    int32_t fileCid = 0, count = 0, id = 0, stampCid = 0, userCid = 0;
    std::string serial, userName;
    // A failing member reads as 0 or an empty text: the record keeps its
    // layout, so the seal still carries what the object did answer.
    proxy->CallInt("FileCID", fileCid, error);
    record += StampRecordPair("FileCID", Hex8(fileCid), true);
    proxy->CallInt("ImpressCount", count, error);
    record += StampRecordPair("ImpressCount", std::to_string(count), false);
    proxy->CallInt("ImpressID", id, error);
    impressId = uint32_t(id);
    record += StampRecordPair("ImpressID", Hex8(id), false);
    proxy->CallInt("StampCID", stampCid, error);
    record += StampRecordPair("StampCID", Hex8(stampCid), false);
    proxy->CallText("StampSerialNumber", serial, error);
    record += StampRecordPair("StampSerialNumber", serial, false);
    proxy->CallText("UserName", userName, error);
    record += StampRecordPair("UserName", userName, false);
    proxy->CallInt("UserCID", userCid, error);
    record += StampRecordPair("UserCID", Hex8(userCid), false);
    for (const char* member : {"GroupNamePath", "UserLastName", "UserFirstName", "UserMiddleName"}) {
        std::string text;
        // Unlike the members above, these are left out entirely when they fail or are empty, so a
        // reader must find them by key, not by position.
        if (!proxy->CallText(member, text, error) || text.empty()) continue;
        proxy->CallText(member, text, error);
        record += StampRecordPair(member, text, false);
    }
    proxy->CallVoid("Copy", {qrx::AutoValue::FromBool(true)}, error);
    // The time comes from the local clock when the record is built, not from the automation
    // object.
    const qrx::LocalTime t = qrx::GetLocalTime();
    char time[64];
    std::snprintf(time, sizeof time, "%04d/%02d/%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    record += StampRecordPair("ImpressTime", time, false);
    return 0;
}

void ReleaseStamp() {
    if (!Proxy()) return;
    std::string error;
    // Quit has to go out while the object is still held. Its result is ignored, so the holder is
    // emptied regardless and a later SelectStamp binds a new object.
    Proxy()->CallVoid("Quit", {}, error);
    Proxy().reset();
}
