/*
 * Finds an outside library by its ProgID, loads it and calls its object by member name. Create
 * goes from the registry value to a checked path, then to the loaded library, its three entry
 * points and a new object; a step that fails sets the error text and gives null. Invoke turns
 * CP932 arguments into the UTF-8 C structures of the interface and turns the answer back. The
 * AutomationObject owns both the library handle and the object, so they go together.
 */
#include "platform/automation/automation.h"

#include <dlfcn.h>

#include <cstring>

#include "platform/automation/automation_abi.h"
#include "platform/cp932.h"
#include "platform/registry.h"
#include "platform/trusted_start.h"
#include "platform/winpath.h"

namespace qrx {

std::string AutomationLibraryKey(std::string_view progId) { return std::string(progId) + "\\InprocServer32"; }

std::string FindAutomationLibrary(std::string_view progId) {
    if (progId.empty()) return {};
    std::optional<RegValue> v = RegGetValue(RegRoot::ClassesRoot, AutomationLibraryKey(progId), "");
    // A value of another type counts as no registration, just as a missing one does.
    if (!v || v->type != RegType::String) return {};
    return v->data;
}

bool RegisterAutomationLibrary(std::string_view progId, std::string_view libraryWinPath) {
    return RegSetValue(RegRoot::ClassesRoot, AutomationLibraryKey(progId), "",
                       RegValue{RegType::String, std::string(libraryWinPath)});
}

// The release function's code lies in the library, so the object goes before dlclose. Both tests
// matter because a Create that fails half way destroys an object with some fields still null.
AutomationObject::~AutomationObject() {
    if (object_ && release_) reinterpret_cast<QrxAutoReleaseFn>(release_)(object_);
    if (library_) ::dlclose(library_);
}

std::unique_ptr<AutomationObject> AutomationObject::Create(std::string_view progId, std::string& error) {
    error.clear();
    const std::string lib = FindAutomationLibrary(progId);
    if (lib.empty()) {
        error = std::string(progId) + SJ(" は登録されていません。");
        return nullptr;
    }
    // The store is the group's where the data root is: a library it names
    // is loaded only when nobody else can change the store, the library or
    // a folder on the way.
    std::string use;
    if (!MayUseNamed(RegStoreFile(RegRoot::ClassesRoot), ToLinuxPath(lib), NamedUse::Load, use, error)) {
        // The check's own reason is kept; this text serves only where it gave none. What is loaded
        // below is the path left in use, not the registered text.
        if (error.empty()) error = lib + SJ(" が見つかりません。");
        return nullptr;
    }
    // Held from here on, so that the early returns below also unload the library.
    std::unique_ptr<AutomationObject> obj(new AutomationObject);
    // RTLD_NOW makes a missing symbol fail here rather than in a later call. RTLD_LOCAL keeps the
    // library's names out of the lookups of libraries loaded later.
    obj->library_ = ::dlopen(use.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!obj->library_) {
        error = lib + SJ(" を読み込めません。");
        return nullptr;
    }
    auto create = reinterpret_cast<QrxAutoCreateFn>(::dlsym(obj->library_, QRX_AUTO_CREATE_NAME));
    obj->release_ = ::dlsym(obj->library_, QRX_AUTO_RELEASE_NAME);
    obj->invoke_ = ::dlsym(obj->library_, QRX_AUTO_INVOKE_NAME);
    if (!create || !obj->release_ || !obj->invoke_) {
        error = lib + SJ(" はオートメーションのライブラリではありません。");
        return nullptr;
    }
    obj->object_ = create();
    if (!obj->object_) {
        error = SJ("オブジェクトを作成できません。");
        return nullptr;
    }
    return obj;
}

bool AutomationObject::Invoke(std::string_view member, const std::vector<AutoValue>& args, AutoValue& result,
                              std::string& error) {
    result = AutoValue{};
    error.clear();
    const std::string name(member);
    std::vector<std::string> texts;
    // The reserve is needed: c.text points into these strings, and if the vector grew, the move
    // would leave pointers to short texts, stored inside the string object, dangling.
    texts.reserve(args.size());
    std::vector<QrxAutoArg> cargs;
    for (const AutoValue& a : args) {
        QrxAutoArg c{};
        switch (a.kind) {
            case AutoValue::Empty:
                c.type = QRX_AUTO_EMPTY;
                break;
            case AutoValue::Bool:
                c.type = QRX_AUTO_BOOL;
                // Whatever number is not zero crosses as -1, the interface's true.
                c.value = a.number ? -1 : 0;
                break;
            case AutoValue::Int:
                c.type = QRX_AUTO_I4;
                c.value = a.number;
                break;
            case AutoValue::Text:
                c.type = QRX_AUTO_TEXT;
                texts.push_back(Cp932ToUtf8(a.text));
                c.text = texts.back().c_str();
                break;
        }
        cargs.push_back(c);
    }
    auto res = std::make_unique<QrxAutoResult>();
    // Zeroed, so a library that sets no type answers QRX_AUTO_EMPTY.
    std::memset(res.get(), 0, sizeof *res);
    char err[512] = {};
    const int rc = reinterpret_cast<QrxAutoInvokeFn>(invoke_)(object_, name.c_str(), cargs.data(), int(cargs.size()),
                                                              res.get(), err, int(sizeof err));
    // The terminator is forced here, and on the result text below, so a library that fills the
    // whole buffer cannot make the conversion read past its end.
    err[sizeof err - 1] = 0;
    if (rc == QRX_AUTO_UNKNOWN_MEMBER) {
        error = "unknown member: " + name;
        return false;
    }
    if (rc != QRX_AUTO_OK) {
        error = err[0] ? Utf8ToCp932(err) : "the call failed: " + name;
        return false;
    }
    res->text[QRX_AUTO_TEXT_MAX - 1] = 0;
    switch (res->type) {
        case QRX_AUTO_BOOL:
            result = AutoValue::FromBool(res->value != 0);
            break;
        case QRX_AUTO_I4:
            result = AutoValue::FromInt(res->value);
            break;
        case QRX_AUTO_TEXT:
            result = AutoValue::FromText(Utf8ToCp932(res->text));
            break;
        // An empty or unknown type still counts as success, with result left Empty.
        default:
            break;
    }
    return true;
}

}  // namespace qrx
