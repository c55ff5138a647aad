#include "platform/write_operation.h"

#include <algorithm>

#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/write_operation_p.h"

namespace qrx {

namespace {

// A holder lets go of a lock within milliseconds; once the operation has
// met one kept for good, another file waits no longer than this.
constexpr int kGraceMs = 300;

struct OperationState {
    int depth = 0;
    Hwnd owner = 0;
    std::string caption;
    bool waitedInVain = false;
    std::vector<std::string> kept;        // Linux paths waited for in vain
    std::vector<std::string> notWritten;  // Windows paths, not said yet
    std::vector<std::string> said;        // said already (or taken to be said)
};

thread_local OperationState t_op;

// Windows paths ignore case, Linux paths do not.
bool HoldsWindowsPath(const std::vector<std::string>& list, std::string_view path) {
    return std::any_of(list.begin(), list.end(), [&](const std::string& p) { return EqualsNoCase(p, path); });
}

}  // namespace

WriteOperation::WriteOperation(Hwnd owner, std::string caption) {
    outermost_ = t_op.depth++ == 0;
    if (!outermost_) return;
    t_op.owner = owner;
    t_op.caption = std::move(caption);
}

WriteOperation::~WriteOperation() {
    if (--t_op.depth > 0) return;
    std::vector<std::string> files = std::move(t_op.notWritten);
    const Hwnd owner = t_op.owner;
    const std::string caption = std::move(t_op.caption);
    t_op = OperationState();
    if (files.empty()) return;
    // Said once for the whole operation, every file named.
    std::string text = SJ("設定ファイルに書き込めませんでした。");
    for (const std::string& f : files) text += "\n" + f;
    ShowMessageBox(owner, text, caption, MB_OK | MB_ICONEXCLAMATION);
}

std::vector<std::string> WriteOperation::TakeNotWritten() {
    std::vector<std::string> files = std::move(t_op.notWritten);
    t_op.notWritten.clear();
    t_op.said.insert(t_op.said.end(), files.begin(), files.end());
    return files;
}

bool WriteOperation::Failed() const { return !t_op.notWritten.empty() || !t_op.said.empty(); }

void NoteFileNotWritten(std::string_view winPath) {
    if (t_op.depth == 0 || winPath.empty()) return;
    if (HoldsWindowsPath(t_op.notWritten, winPath) || HoldsWindowsPath(t_op.said, winPath)) return;
    t_op.notWritten.emplace_back(winPath);
}

namespace write_operation_detail {

int WaitMsFor(const std::string& linuxPath, int full) {
    if (t_op.depth == 0) return full;
    if (std::find(t_op.kept.begin(), t_op.kept.end(), linuxPath) != t_op.kept.end()) return 0;
    return t_op.waitedInVain ? std::min(kGraceMs, full) : full;
}

void WaitedInVain(const std::string& linuxPath) {
    if (t_op.depth == 0) return;
    t_op.waitedInVain = true;
    if (std::find(t_op.kept.begin(), t_op.kept.end(), linuxPath) == t_op.kept.end()) t_op.kept.push_back(linuxPath);
}

}  // namespace write_operation_detail

}  // namespace qrx
