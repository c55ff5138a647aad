#pragma once
// Multi-file upload: files and folder trees dropped on a document go into a
// folder of the site's file store on the server (dialog 1003).
#include <cstdint>
#include <functional>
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
    CFileUploadDlg(const CFileUploadDlg&) = delete;
    CFileUploadDlg& operator=(const CFileUploadDlg&) = delete;
    // Modal run: true when every file went up (OK); false on cancel, on an
    // abort and on a failed transfer.
    bool Execute();

    // The steps of the dialog, apart from its window (the tests run them).
    // Measuring on opening: the level request, then the trees against the
    // limits; false when the status is an error (OK is then hidden).
    bool Measure();
    // The transfer of "実行": 0 every file went up, -1 aborted, -2 some failed.
    int Transfer();
    // Server requests.
    int GetDirLevel(const std::string& id, std::string& writeAttr);
    int MakeServerDir(const std::string& parentId, const std::string& folder, const std::string& name);
    int MakeServerFile(const std::string& id, const std::string& folder, const std::string& name);
    // 0 done, -1 aborted, -2 failed.
    int UploadTree(const std::string& id, const std::string& folder, const std::string& name, int& count, double& bytes,
                   int level);
    // Handles waiting messages; answers the abort flag.
    bool PumpMessages();
    // The "中断" button.
    void Abort() { abort_ = true; }

    const UploadScan& Scan() const { return scan_; }
    bool ErrorShown() const { return error_; }
    const std::string& StatusText() const { return status_; }
    const std::string& CountText() const { return countText_; }
    int ProgressMax() const { return progressMax_; }
    int ProgressPos() const { return progressPos_; }
    int Level() const { return level_; }
    // Tests: called after each file, where a press of "中断" would come.
    std::function<void(CFileUploadDlg&)> afterFileForTest;

private:
    class Window;
    friend class Window;
    void ShowTransferProgress(int count, double bytes);
    void UpdateProgressControls();
    qrx::Hwnd WindowHandle() const;

    qrx::Hwnd parent_;
    UploadServerInfo server_;
    std::string targetId_;
    std::vector<std::string> paths_;
    UploadScan scan_;
    std::string writeAttr_;
    std::string status_, countText_;
    int level_ = -1;
    bool error_ = false;
    bool abort_ = false;
    bool failed_ = false;
    bool bigRange_ = false;
    double totalBytes_ = 0;
    int progressMax_ = 0;
    int progressPos_ = 0;
    Window* window_ = nullptr;
};
