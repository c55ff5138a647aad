#pragma once
// [DB_LOAD] ONLINE, the switch between downloading the database tables from
// the server and using the local copies. One file holds it (the viewer
// settings file "\JOV\QRXWEB.INI" of the system drive) and this one reader
// reads it, so what the settings dialog writes is what the download obeys.
// Header only: the download library links nothing of the host.
#include <string>

#include "platform/process.h"
#include "platform/profile.h"
#include "platform/winpath.h"

// The viewer settings file (the host's UserIniPath).
inline std::string OnlineSwitchIniPath() {
    return qrx::SplitPath(qrx::SystemFolder()).drive + "\\JOV\\QRXWEB.INI";
}

// Not set in the viewer file (99): the fallback file "xxxQRXWEB.INI" of the
// Windows folder; set in neither: online. 0 is offline, any other number online.
inline bool ReadOnlineSwitch() {
    int v = qrx::GetProfileInt("DB_LOAD", "ONLINE", 99, OnlineSwitchIniPath());
    if (v == 99) v = qrx::GetProfileInt("DB_LOAD", "ONLINE", 99, "xxxQRXWEB.INI");
    return v != 0;
}

// The key as written, for a caller that writes it with other settings of
// the file in one rewrite.
inline qrx::ProfileEntry OnlineSwitchEntry(bool online) { return {"DB_LOAD", "ONLINE", online ? "1" : "0"}; }

inline bool WriteOnlineSwitch(bool online) {
    const qrx::ProfileEntry e = OnlineSwitchEntry(online);
    return qrx::WriteProfileString(e.section.c_str(), e.key.c_str(), e.value.c_str(), OnlineSwitchIniPath());
}
