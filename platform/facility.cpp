/*
 * Loads a facility library the first time it is asked for and hands out the table of function
 * pointers that its one entry returns. The accessors at the end pass the facility's name and its
 * wording for the user to Load, which looks in the override folder if one is set, else beside this
 * platform library, and keeps the outcome per name. A failure is kept too, so its message box
 * comes once until the test seam clears the record.
 */
#include "platform/facility.h"

#include <dlfcn.h>

#include <map>

#include "platform/cp932.h"
#include "platform/dynlib.h"
#include "platform/msgbox.h"

namespace qrx {

namespace {

struct Loaded {
    const void* table = nullptr;
    // True with a null table means the load failed; it is not tried again.
    bool tried = false;
};

std::string& FolderOverride() {
    static std::string folder;
    return folder;
}

std::map<std::string, Loaded>& LoadedFacilities() {
    static std::map<std::string, Loaded> loaded;
    return loaded;
}

// The folder this platform library was loaded from: the facilities are
// built and installed beside it, wherever the program itself lies.
std::string PlatformFolder() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&PlatformFolder), &info) == 0 || !info.dli_fname) return ".";
    std::string file = info.dli_fname;
    const size_t sep = file.rfind('/');
    return sep == std::string::npos ? "." : file.substr(0, sep);
}

// what: the facility as the person knows it (UTF-8).
const void* Load(const char* name, const char* what) {
    Loaded& l = LoadedFacilities()[name];
    if (l.tried) return l.table;
    // Set before the work, so a call that comes in while the message box is up returns null and
    // shows no second box.
    l.tried = true;
    const std::string folder = FolderOverride().empty() ? PlatformFolder() : FolderOverride();
    const std::string dllName = std::string("QRXPLATFORM_") + name;
    std::string reason;
    // The handle is neither kept nor freed: the table belongs to the library, which must stay
    // loaded.
    if (LibraryHandle lib = LoadLibraryFrom(folder, dllName)) {
        using Entry = const void* (*)();
        const std::string entryName = std::string("QrxFacility_") + name;
        if (auto entry = reinterpret_cast<Entry>(GetProcAddressByName(lib, entryName.c_str()))) l.table = entry();
        if (!l.table) reason = "no " + entryName;
    } else {
        // dlerror is null when no dl call has failed since it was last asked; the path looked for
        // is then the reason.
        const char* err = ::dlerror();
        reason = err ? err : LibraryFileIn(folder, dllName);
    }
    if (!l.table) {
        const std::string text = SJ(what) + SJ("の機能を読み込めません。") + "\n" + Utf8ToCp932(reason);
        ShowMessageBox(0, text, SJ("エラー"), MB_OK | MB_ICONSTOP);
    }
    return l.table;
}

}  // namespace

// The cast is unchecked here and below: the name must be that of the library whose entry returns
// this struct.
const HttpFacility* HttpLibrary() { return static_cast<const HttpFacility*>(Load("http", "インターネット通信")); }

const MdbFacility* MdbLibrary() { return static_cast<const MdbFacility*>(Load("mdb", "データベースの読み込み")); }

const CabinetFacility* CabinetLibrary() {
    return static_cast<const CabinetFacility*>(Load("cabinet", "CAB ファイルの展開"));
}

const SecretFacility* SecretLibrary() { return static_cast<const SecretFacility*>(Load("secret", "パスワードの保管")); }

const DigestFacility* DigestLibrary() { return static_cast<const DigestFacility*>(Load("digest", "ファイルの照合")); }

const PrintFacility* PrintLibrary() { return static_cast<const PrintFacility*>(Load("print", "印刷")); }

void SetFacilityFolderForTest(const std::string& linuxFolder) {
    FolderOverride() = linuxFolder;
    // Tables handed out earlier stay usable, as their libraries are not unloaded.
    LoadedFacilities().clear();
}

}  // namespace qrx
