#pragma once
// The host's answers to the engine's requests: program and file
// downloads, server calls, the date dialog, printing through the desktop
// and navigation. Texts are CP932; results as the engine expects them.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

extern "C" {
int CallbackCProg(const char* name, const char* localPath, int localSize, const char* localTime);
int CallbackCallSProg(const char* data, const char* extra, char* replyBuf, std::size_t replySize,
                      const char* uploadFile, const char* downloadFile);
int CallbackGetFile(const char* url, const char* file);
int CallbackDateDlg(const char* title, char* dateText);
int CallbackPrtRun(const char* file);
int CallbackCallInet(const char* targetFrame, const char* url);
}

struct HostCallbackSet;
// Every call-back the program hands the engine.
HostCallbackSet ProgramCallbacks();

// Sets a file's last-write time from "YYYYMMDDhhmmss" (local time).
bool SetFileTimeFromText(const std::string& path, const std::string& text);

// Folder that programs downloaded for the engine must lie in (Windows
// path with a trailing backslash): "download\" in the program folder.
std::string ProgramDownloadFolder();
void SetProgramDownloadFolderForTest(const std::string& folder);  // empty restores

// Asked before a newly arrived program version is put in place; true
// allows it. The default asks the user.
using NewProgramConfirm = std::function<bool(const std::string& name)>;
void SetNewProgramConfirm(NewProgramConfirm confirm);  // null restores

// Prints a file through the desktop: the program and its arguments. The
// default is "lp FILE". Tests replace it.
using PrintCommand = std::function<std::vector<std::string>(const std::string& linuxPath)>;
void SetPrintCommand(PrintCommand command);  // null restores

// The download target is a file inside the temporary folder (where the
// working folders lie); other places are refused.
bool IsAllowedDownloadTarget(const std::string& winPath);
