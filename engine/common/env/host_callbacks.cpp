/*
 * Passes engine calls on to functions the host puts into one shared table, and keeps the path and
 * shown name of the open package. Each wrapper looks up its slot at the time of the call, so a
 * slot may be filled or changed later. Calls that bring text back go through a local area first,
 * which is then copied within the caller's size. The package path must be set before its shown
 * name, because setting the path clears the name.
 */
#include "engine/common/env/host_callbacks.h"

#include <cstring>
#include <vector>

#include "engine/common/env/applog.h"
#include "platform/cp932.h"

namespace {
constexpr char kNoPackagePath[] = "C:\\ZU_RIVEV.WTT";
char g_packagePath[kPackagePathSize] = "C:\\ZU_RIVEV.WTT";
std::string g_packageShownName;

// A null src copies as empty text. One byte is kept for the NUL, so size 260 takes at most 259
// bytes, fewer where the cut would split a double-byte character.
void CopyBounded(char* dst, std::size_t size, const char* src) {
    if (!dst || size == 0) return;
    std::size_t n = qrx::SafeCutLength(src ? src : "", size - 1);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}
}  // namespace

HostCallbacks& GetHostCallbacks() {
    static HostCallbacks table;
    return table;
}

int HostCPROG(const char* program, const char* localPath, int localSize, const char* localTime) {
    auto fn = GetHostCallbacks().cprog;
    return fn ? fn(program, localPath, localSize, localTime) : -1;
}

int HostCallSPROG(const char* program, const char* params, char* reply, std::size_t replySize, const char* upload,
                  const char* download) {
    auto fn = GetHostCallbacks().callSprog;
    if (!fn) return -1;
    // The host fills an area of its own size; the caller's buffer may be smaller.
    std::vector<char> area(kHostReplyArea + 1, '\0');
    int rc = fn(program, params, area.data(), area.size(), upload, download);
    area[kHostReplyArea] = '\0';
    // A reply cut to the caller's buffer would lose its last values (a seal
    // without its picture): one that does not fit is refused whole.
    if (rc == 0 && std::strlen(area.data()) >= replySize) {
        WriteDbgLog("HostCallSPROG: reply longer than the caller's buffer");
        if (reply && replySize) reply[0] = '\0';
        return -1;
    }
    // An answer other than 0 skips the length check, so its text may arrive cut here.
    CopyBounded(reply, replySize, area.data());
    return rc;
}

int HostPRTRUN(const char* path) {
    auto fn = GetHostCallbacks().prtrun;
    return fn ? fn(path) : -1;
}
int HostMultiUp(const char* paths) {
    auto fn = GetHostCallbacks().multiUp;
    return fn ? fn(paths) : -1;
}
int HostCallInet(const char* frame, const char* address) {
    auto fn = GetHostCallbacks().callInet;
    return fn ? fn(frame, address) : -1;
}
int HostRetOnly() {
    auto fn = GetHostCallbacks().retOnly;
    return fn ? fn() : -1;
}
int HostDateDlg(const char* title, char* value, std::size_t valueSize) {
    WriteOpeLog(qrx::SJ("日付入力").c_str());
    auto fn = GetHostCallbacks().dateDlg;
    if (!fn) return -1;
    // The spare byte keeps the text terminated even if the dialog fills all 4000 bytes.
    std::vector<char> area(kDateDlgArea + 1, '\0');
    CopyBounded(area.data(), kDateDlgArea, value);
    int rc = fn(title, area.data());
    area[kDateDlgArea] = '\0';
    // The dialog leaves the area unchanged on cancel, so it always goes back.
    CopyBounded(value, valueSize, area.data());
    return rc;
}
int HostGetFile(const char* address, const char* localFile) {
    auto fn = GetHostCallbacks().getFile;
    return fn ? fn(address, localFile) : -1;
}

const char* CurrentPackagePath() { return g_packagePath; }
void SetCurrentPackagePath(const char* path) {
    CopyBounded(g_packagePath, sizeof g_packagePath, path);
    g_packageShownName.clear();
}
const std::string& CurrentPackageShownName() { return g_packageShownName; }
void SetCurrentPackageShownName(std::string_view name) { g_packageShownName = std::string(name); }
std::string FileAsShown(std::string_view path) {
    // The path compares without regard to case, against the stored path, which may have been cut
    // to 259 bytes.
    if (!g_packageShownName.empty() && qrx::EqualsNoCase(path, g_packagePath)) return g_packageShownName;
    return std::string(path);
}
void ForgetCurrentPackagePath() { SetCurrentPackagePath(kNoPackagePath); }
