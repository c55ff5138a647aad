#pragma once
// Automation objects of outside products, found by their ProgID through the
// registry and called by member name (late binding). An object lives in a
// shared library with the plain C interface of automation_abi.h.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qrx {

struct AutoValue {
    enum Kind { Empty, Bool, Int, Text } kind = Empty;
    int32_t number = 0;  // Bool: 0 or -1
    std::string text;    // CP932

    static AutoValue FromBool(bool b) { return {Bool, b ? -1 : 0, {}}; }
    static AutoValue FromInt(int32_t n) { return {Int, n, {}}; }
    static AutoValue FromText(std::string t) { return {Text, 0, std::move(t)}; }
};

// Where a ProgID's library is registered.
std::string AutomationLibraryKey(std::string_view progId);
// The registered library (Windows path); empty when the ProgID has none.
std::string FindAutomationLibrary(std::string_view progId);
// Registers a library for a ProgID (set-up programs, tests).
bool RegisterAutomationLibrary(std::string_view progId, std::string_view libraryWinPath);

class AutomationObject {
public:
    ~AutomationObject();
    AutomationObject(const AutomationObject&) = delete;
    AutomationObject& operator=(const AutomationObject&) = delete;

    // A new instance of the object; null with the reason in error (CP932)
    // when the library does not load, lacks an entry point or makes none.
    static std::unique_ptr<AutomationObject> Create(std::string_view progId, std::string& error);

    // Calls a member; false with the error text (CP932) when the member is
    // unknown or the call fails. Texts cross as CP932 here.
    bool Invoke(std::string_view member, const std::vector<AutoValue>& args, AutoValue& result, std::string& error);

private:
    AutomationObject() = default;
    void* library_ = nullptr;
    void* object_ = nullptr;
    void* release_ = nullptr;
    void* invoke_ = nullptr;
};

}  // namespace qrx
