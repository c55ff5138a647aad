#include "engine/viewer/frame/file_open.h"

#include "engine/common/ui/file_dialogs_x.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/ui/common_dialogs.h"

namespace {

FileDialogData AllFilesRequest(bool multiple) {
    FileDialogData data;
    data.filter = qrx::SJ("すべての ﾌｧｲﾙ(*.*)|*.*|");
    data.flags = qrx::OFN_PATHMUSTEXIST | qrx::OFN_FILEMUSTEXIST | qrx::OFN_HIDEREADONLY;
    if (multiple) data.flags |= qrx::OFN_ALLOWMULTISELECT;
    return data;
}

// Whether the last character is a backslash: a trail byte 0x5C of a
// double-byte character is not one.
bool EndsWithBackslash(const std::string& s) {
    bool last = false;
    for (size_t i = 0; i < s.size(); ++i) {
        if (qrx::IsLeadByte(s[i]) && i + 1 < s.size()) {
            ++i;
            last = false;
        } else {
            last = s[i] == '\\';
        }
    }
    return last;
}

}  // namespace

int RunFileOpenDialog(qrx::Hwnd owner, const char* title, std::string& out, bool multiple) {
    FileDialogData data = AllFilesRequest(multiple);
    TFileOpenDlgX dlg(owner, data, title);
    if (dlg.Execute() != qrx::IDOK) return 0;
    out = data.fileName;
    return 1;
}

int RunMultiFileOpenDialog(qrx::Hwnd owner, const char* title, std::vector<std::string>& list) {
    FileDialogData data = AllFilesRequest(true);
    TFileOpenDlgX dlg(owner, data, title);
    if (dlg.Execute() != qrx::IDOK) return 0;
    AddChosenFiles(data.fileName, list);
    return 1;
}

void AddChosenFiles(const std::string& answer, std::vector<std::string>& list) {
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos < answer.size()) {
        size_t end = answer.find('\0', pos);
        if (end == std::string::npos) end = answer.size();
        if (end == pos) break;  // the closing empty part
        parts.push_back(answer.substr(pos, end - pos));
        pos = end + 1;
    }
    if (parts.empty()) return;
    if (parts.size() == 1) {
        list.push_back(parts[0]);
        return;
    }
    // The folder, then the names: only the full paths go into the list.
    // A root folder ("C:\") already ends in a separator.
    std::string folder = parts[0];
    if (!folder.empty() && !EndsWithBackslash(folder)) folder += '\\';
    for (size_t i = 1; i < parts.size(); ++i) list.push_back(folder + parts[i]);
}
