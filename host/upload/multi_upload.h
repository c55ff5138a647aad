#pragma once
// Multi-file upload: files and folder trees dropped on a document go into a
// folder of the site's file store on the server (dialog 1003).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

extern "C" int CallbackMultiUp(const char* paths);

// Fixed limits of one upload.
inline constexpr int kUploadMaxFolders = 1000;
inline constexpr int kUploadMaxFiles = 10000;
inline constexpr double kUploadMaxBytes = 1073741824.0;

// The NUL-separated list ended by an empty path.
std::vector<std::string> SplitPathList(const char* paths);
// Splits at the last single-byte backslash; -1 (both empty) without one.
int SplitFolderAndName(const std::string& path, std::string& folder, std::string& name);
// Names that the pattern finds except those beginning with "."; answers
// the sum of their sizes. Symbolic links are not followed.
double ListFolderFiles(const std::string& pattern, std::vector<std::string>& names);
std::string FormatByteSize(double bytes);

// Measuring state of one dialog run.
struct UploadScan {
    int files = 0;
    int folders = 0;
    double bytes = 0;
    int lvlMax = 7;
    bool depthExceeded = false;
};
// The deepest depth reached, or -2 when a limit is passed.
int ScanUploadTree(const std::string& folder, const std::string& name, int depth, UploadScan& scan, int level);

struct UploadServerInfo {
    std::string rcv, sid, gid, uid;
};

class CFileUploadDlg {
public:
    CFileUploadDlg(qrx::Hwnd parent, const UploadServerInfo& server, const std::string& targetId,
                   std::vector<std::string> paths);
    ~CFileUploadDlg();
    // Modal run: true when every file went up (OK); false on cancel, on an
    // abort and on a failed transfer.
    bool Execute();

    // Server requests; public for the tests.
    int GetDirLevel(const std::string& id, std::string& writeAttr);
    int MakeServerDir(const std::string& parentId, const std::string& folder, const std::string& name);
    int MakeServerFile(const std::string& id, const std::string& folder, const std::string& name);
    // 0 done, -1 aborted, -2 failed.
    int UploadTree(const std::string& id, const std::string& folder, const std::string& name, int& count,
                   double& bytes, int level);
    const UploadScan& Scan() const { return scan_; }
    bool ErrorShown() const { return error_; }
    void Abort() { abort_ = true; }

private:
    class Window;
    friend class Window;
    qrx::Hwnd parent_;
    UploadServerInfo server_;
    std::string targetId_;
    std::vector<std::string> paths_;
    UploadScan scan_;
    std::string writeAttr_;
    int level_ = -1;
    bool error_ = false;
    bool abort_ = false;
    bool failed_ = false;
    bool bigRange_ = false;
    Window* window_ = nullptr;
};
