#pragma once
// Where the ID lookup's settings lie: "\JOV\Xwidchk.ini" on the drive of the
// system folder. The library and its set-up program both use this.
#include <string>

#include "platform/process.h"
#include "platform/winpath.h"

inline constexpr const char* kXwidchkSection = "Config";
inline constexpr const char* kXwidchkPathKey = "MdbPath";
// Longest list path kept in the settings (characters of CP932 text).
inline constexpr size_t kXwidchkPathMax = 255;

inline std::string XwidchkSettingsPath() { return qrx::SplitPath(qrx::SystemFolder()).drive + "\\JOV\\Xwidchk.ini"; }
