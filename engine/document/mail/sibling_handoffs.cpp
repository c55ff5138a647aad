#include "engine/document/mail/sibling_handoffs.h"

#include <cstring>

#include "engine/common/env/applog.h"
#include "engine/common/env/sysenv.h"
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
        if (lib_) boxIn_ = reinterpret_cast<BoxInFn>(qrx::GetProcAddressByName(lib_, "BoxIn"));
    }
    ~BoxLibrary() {
        if (lib_) qrx::FreeLibraryHandle(lib_);
    }
    BoxLibrary(const BoxLibrary&) = delete;
    BoxLibrary& operator=(const BoxLibrary&) = delete;
    BoxInFn BoxIn() const { return boxIn_; }

private:
    qrx::LibraryHandle lib_ = nullptr;
    BoxInFn boxIn_ = nullptr;
};

std::string Field(const std::string& s, size_t size) { return s.substr(0, qrx::SafeCutLength(s, size - 1)); }

}  // namespace

int StoreInBox(qrx::Hwnd window, const char* packagePath) {
    if (AppMessageBox(window, qrx::SJ("現在表示中の書類をポルナボックスに保管します").c_str(), "QrxView",
                      qrx::MB_OKCANCEL) != qrx::IDOK)
        return -1;
    BoxLibrary library;
    if (!library.BoxIn()) return 0;

    const PackageState& p = Package();
    // The texts stay alive for the call; the name fields keep their sizes.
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
    char buffer1[256] = {}, buffer2[256] = {};
    library.BoxIn()(window, &record, buffer1, buffer2);
    return 0;
}

std::string FindTrayProgram() {
    std::string path = GetProgramDir();
    if (!path.empty()) {
        AppendBackslashStr(path);
        path += "Solvat.exe";
        if (qrx::FileExists(path)) return path;
    }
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
