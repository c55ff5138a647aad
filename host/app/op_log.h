#pragma once
// The host's operation log: one line per command, start and end, and two
// copies of the package (as opened and as uploaded), when switched on.
#include <string>
#include <string_view>

// Reads "OPTION"/"OpeLog_Flag" and "OpeLog_Path" of UserIniPath and
// prepares the daily file and the copy names. Until it ran with the flag on,
// every other call does nothing.
void StartOpeLog();
void AppendOpeLog(std::string_view text);
// The package copied into the log's folder under the copy's name. A name
// another process's copy holds (one started in the same second) is left
// as it is: the copy takes the same name with "_2", "_3", ... before the
// extension, and the log line names the file written. A copy this process
// wrote is replaced (the uploaded copy at each upload).
void CopyOpeLogBefore(const std::string& packagePath);
void CopyOpeLogAfter(const std::string& packagePath);
// One "NAME=value" line per server-information entry; session and user
// identifiers are written masked.
void AppendOpeLogServerInfo(std::string_view serverInfo);

bool OpeLogOn();
std::string OpeLogFolder();    // with a trailing backslash
std::string OpeLogFilePath();  // the daily file
// Back to the state of a new process (tests).
void ResetOpeLog();
