#pragma once
// The host's eight call-backs and the wrappers the engine calls them
// through. A wrapper answers -1 while its slot is empty.
#include <cstddef>
#include <string>
#include <string_view>

extern "C" {
typedef int (*HostCprogFn)(const char* program, const char* localPath, int localSize, const char* localTime);
// reply is an area of replySize bytes; the host writes at most replySize - 1
// bytes and a NUL, and answers -1 when its reply does not fit.
typedef int (*HostCallSprogFn)(const char* program, const char* params, char* reply, std::size_t replySize,
                               const char* upload, const char* download);
typedef int (*HostPrtrunFn)(const char* path);
typedef int (*HostMultiUpFn)(const char* paths);
typedef int (*HostCallInetFn)(const char* frame, const char* address);
typedef int (*HostRetOnlyFn)();
typedef int (*HostDateDlgFn)(const char* title, char* value);
typedef int (*HostGetFileFn)(const char* address, const char* localFile);
}

struct HostCallbacks {
    HostCprogFn cprog = nullptr;
    HostCallSprogFn callSprog = nullptr;
    HostPrtrunFn prtrun = nullptr;
    HostMultiUpFn multiUp = nullptr;
    HostCallInetFn callInet = nullptr;
    HostRetOnlyFn retOnly = nullptr;
    HostDateDlgFn dateDlg = nullptr;
    HostGetFileFn getFile = nullptr;
    int lockBlockCount = 0;
};

HostCallbacks& GetHostCallbacks();

// Size of the reply area the host's server call may fill.
inline constexpr std::size_t kHostReplyArea = 32768;

int HostCPROG(const char* program, const char* localPath, int localSize, const char* localTime);
// The reply reaches the caller's buffer cut to replySize - 1 bytes (never
// half a character), whatever the host wrote into its own area.
int HostCallSPROG(const char* program, const char* params, char* reply, std::size_t replySize, const char* upload,
                  const char* download);
int HostPRTRUN(const char* path);
int HostMultiUp(const char* paths);
int HostCallInet(const char* frame, const char* address);
int HostRetOnly();
// The host's date dialog works on a 4000-byte area: the value goes in cut
// to fit it, and comes back cut to valueSize - 1 bytes (whole characters).
inline constexpr std::size_t kDateDlgArea = 4000;
int HostDateDlg(const char* title, char* value, std::size_t valueSize);
int HostGetFile(const char* address, const char* localFile);

// Path of the open package (a 260-byte area in the engine).
inline constexpr std::size_t kPackagePathSize = 260;
const char* CurrentPackagePath();
// Setting the path forgets the name below.
void SetCurrentPackagePath(const char* path);
// The open package as the user knows it, when the host opened a copy of it
// under the path above (empty: the path is the user's own file).
const std::string& CurrentPackageShownName();
void SetCurrentPackageShownName(std::string_view name);
// A file as the user knows it: the open package's shown name for its path,
// any other file as it is.
std::string FileAsShown(std::string_view path);
// Back to the path of a start without any open package.
void ForgetCurrentPackagePath();
