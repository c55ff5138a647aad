#pragma once
// Where the ID lookup's settings lie: "\JOV\Xwidchk.ini" on the drive of the
// system folder. The library and its set-up program both use this.
#include <string>

#include "platform/cp932.h"
#include "platform/process.h"
#include "platform/winpath.h"

inline constexpr const char* kXwidchkSection = "Config";
inline constexpr const char* kXwidchkPathKey = "MdbPath";
// Longest list path kept in the settings (bytes of CP932 text).
inline constexpr size_t kXwidchkPathMax = 255;

// Where a path over the limit stands, as a failure's "where" says it.
inline std::string XwidchkPathLimitText() {
    return std::string("[") + kXwidchkSection + "] " + kXwidchkPathKey + qrx::SJ("、") +
           std::to_string(kXwidchkPathMax) + qrx::SJ("バイトまで");
}

inline std::string XwidchkSettingsPath() { return qrx::SplitPath(qrx::SystemFolder()).drive + "\\JOV\\Xwidchk.ini"; }
