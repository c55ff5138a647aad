#include "engine/document/mail/sibling_handoffs.h"

#include <cstring>

#include "engine/common/env/applog.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/items/items.h"
#include "engine/document/package/package.h"
#include "engine/document/package/program_start.h"
#include "platform/cp932.h"
#include "platform/dynlib.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/winpath.h"

namespace {

// The library for one call, freed after it.
class BoxLibrary {
public:
    BoxLibrary() {
        lib_ = qrx::LoadLibraryByName(kBoxLibraryName);
        if (!lib_) {
            const std::string folder =
                ReadIniWithFallback(TrayIniPath(), kTrayIniFallback, "Install", "PATH", "", 261);
            if (!folder.empty()) lib_ = qrx::LoadLibraryFrom(qrx::ToLinuxPath(folder), kBoxLibraryName);
        }
        if (!lib_) return;
        boxIn_ = reinterpret_cast<BoxInFn>(qrx::GetProcAddressByName(lib_, "BoxIn"));
        boxIn2_ = reinterpret_cast<BoxIn2Fn>(qrx::GetProcAddressByName(lib_, "BoxIn2"));
    }
    ~BoxLibrary() {
        if (lib_) qrx::FreeLibraryHandle(lib_);
    }
    BoxLibrary(const BoxLibrary&) = delete;
    BoxLibrary& operator=(const BoxLibrary&) = delete;
    BoxInFn BoxIn() const { return boxIn_; }
    // Only with BoxIn: a library without it is not used at all.
    BoxIn2Fn BoxIn2() const { return boxIn_ ? boxIn2_ : nullptr; }

private:
    qrx::LibraryHandle lib_ = nullptr;
    BoxInFn boxIn_ = nullptr;
    BoxIn2Fn boxIn2_ = nullptr;
};

bool IsEntryItem(const Tkdat& k) { return (k.flags & (ITEM_NOT_ENTRY | ITEM_TABLE)) == 0; }

std::string Field(const std::string& s, size_t size) { return s.substr(0, qrx::SafeCutLength(s, size - 1)); }

}  // namespace

std::string FindSiblingFile(const char* base, const char* ext) {
    const std::string name = std::string(base) + "." + ext;
    std::string path = GetProgramDir();
    if (!path.empty()) {
        AppendBackslashStr(path);
        path += name;
        if (qrx::FileExists(path)) return path;
    }
    path = ReadIniWithFallback(TrayIniPath(), kTrayIniFallback, "Install", "PATH", "", 261);
    // No folder named: nothing, rather than a file at the drive's root.
    if (path.empty()) return {};
    AppendBackslashStr(path);
    return path + name;
}

std::string GetItemValueByName(const Tkdats* items, const std::string& name) {
    if (!items) return {};
    for (const Tkdat& k : items->items)
        if (IsEntryItem(k) && k.name == name) return k.content;
    return {};
}

std::vector<BoxInItem> ListItemValues(const Tkdats* items, size_t max) {
    std::vector<BoxInItem> out;
    if (items)
        for (const Tkdat& k : items->items) {
            if (out.size() >= max) break;
            if (IsEntryItem(k)) out.push_back({k.name.c_str(), k.content.c_str()});
        }
    out.push_back({nullptr, nullptr});
    return out;
}

int StoreInBox(qrx::Hwnd window, const char* packagePath, const Tkdats* items, const BoxSettingsReader& readSettings) {
    if (AppMessageBox(window, qrx::SJ("現在表示中の書類をポルナボックスに保管します").c_str(), "QrxView",
                      qrx::MB_OKCANCEL) != qrx::IDOK)
        return -1;
    const PackageState& p = Package();
    // A missing settings file or form record only leaves the fields null.
    std::vector<std::string> settings;
    if (!readSettings || !readSettings(window, p.CurrentDocTitle, settings)) settings.clear();
    const size_t n = settings.size();
    // The texts stay alive for the call; the name fields keep their sizes.
    std::string values[5];
    for (size_t k = 2; k <= 4 && k < n; ++k) values[k] = GetItemValueByName(items, settings[k]);
    const std::string sendName = Field(p.SendName, 32), sendText = Field(p.SendText, 256);
    const std::string send2Name = Field(p.Send2Name, 32), send2Text = Field(p.Send2Text, 256);
    BoxInRecord record{};
    record.sendName = sendName.c_str();
    record.sendStamp = p.SendStamp.data();
    record.sendText = sendText.c_str();
    record.send2Name = send2Name.c_str();
    record.send2Stamp = p.Send2Stamp.data();
    record.send2Text = send2Text.c_str();
    record.siteName = p.SiteName.c_str();
    record.docTitle = p.CurrentDocTitle.c_str();
    record.docName = p.CurrentDocName.c_str();
    record.packagePath = packagePath ? packagePath : "";
    if (n > 1) record.setting1 = settings[1].c_str();
    if (n > 2) record.setting2 = settings[2].c_str(), record.value2 = values[2].c_str();
    if (n > 3) record.setting3 = settings[3].c_str(), record.value3 = values[3].c_str();
    if (n > 4) record.setting4 = settings[4].c_str(), record.value4 = values[4].c_str();
    const char* listName = (n >= 6 && !settings[5].empty()) ? settings[5].c_str() : nullptr;

    BoxLibrary library;
    if (!library.BoxIn()) return 0;
    char buffer1[256] = {}, buffer2[256] = {};
    // A library without BoxIn2 still gets the document through BoxIn.
    if (listName && library.BoxIn2()) {
        std::vector<BoxInItem> list = ListItemValues(items, kBoxInItemMax);
        library.BoxIn2()(window, &record, buffer1, buffer2, listName, list.data());
    } else {
        library.BoxIn()(window, &record, buffer1, buffer2);
    }
    return 0;
}

std::string FindTrayProgram() {
    std::string path = FindSiblingFile("Solvat", "exe");
    if (!path.empty() && qrx::FileExists(path)) return path;
    path = ReadIniWithFallback(UnitIniPath(), kUnitIniFallback, "Install", "SystemPath", "", 256);
    if (path.empty()) return {};
    AppendBackslashStr(path);
    path += "Solvat.exe";
    return qrx::FileExists(path) ? path : std::string();
}

int StartTrayProgram(qrx::Hwnd) {
    const std::string program = FindTrayProgram();
    if (program.empty()) return -1;
    return StartProgram(program, {}) ? 0 : -1;
}
