#include "engine/extdata/calc/calc_trust.h"

#include <cstdio>

#include "engine/common/env/applog.h"
#include "engine/common/env/sysenv.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/trusted_start.h"
#include "platform/winpath.h"

namespace {
const char* kSection = "CalcPrograms";
}

std::string CalcProgramVersion(const std::string& programPath) {
    FILE* f = qrx::StreamOpen(programPath, "rb");
    if (!f) return std::string();
    // FNV-1a over the whole file: a changed download is a new version.
    uint64_t h = 1469598103934665603ULL;
    uint64_t size = 0;
    unsigned char buf[8192];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        for (size_t i = 0; i < n; ++i) h = (h ^ buf[i]) * 1099511628211ULL;
        size += n;
    }
    std::fclose(f);
    char out[64];
    std::snprintf(out, sizeof out, "%llu:%016llx", static_cast<unsigned long long>(size),
                  static_cast<unsigned long long>(h));
    return out;
}

bool ConfirmCalcProgram(qrx::Hwnd window, const std::string& programPath) {
    const std::string version = CalcProgramVersion(programPath);
    if (version.empty()) return false;
    const qrx::SplitPathResult parts = qrx::SplitPath(programPath);
    const std::string key = qrx::UpperAscii(parts.fname + parts.ext);
    const char* ini = ViewerIniPath();
    // A consent counts only from a settings file nobody but the user or
    // the system can change: in a data root a group shares, another member
    // could have written it.
    std::string why;
    const bool own = qrx::OnlyOwnCanChange(qrx::ToLinuxPath(qrx::ResolveProfilePath(ini)), why);
    if (own && qrx::GetProfileStr(kSection, key.c_str(), "", ini) == version) return true;
    char text[400];
    std::snprintf(
        text, sizeof text,
        qrx::SJ("計算プログラム %s を実行します。\nサーバから届いたプログラムです。実行してよろしいですか？").c_str(),
        key.c_str());
    if (AppMessageBox(window, text, qrx::SJ("計算").c_str(), qrx::MB_YESNO | qrx::MB_ICONQUESTION) != qrx::IDYES)
        return false;
    // The settings file lies in the Windows folder unless it names a folder.
    const std::string iniPath = ini ? ini : "";
    const std::string folder = iniPath.find('\\') == std::string::npos
                                   ? qrx::WindowsFolder()
                                   : qrx::SplitPath(iniPath).drive + qrx::SplitPath(iniPath).dir;
    if (!folder.empty() && !qrx::DirectoryExists(folder)) qrx::CreateFolder(folder);
    if (!qrx::WriteProfileString(kSection, key.c_str(), version.c_str(), ini))
        WriteDbgLog("calc: consent not remembered");
    return true;
}
