/*
 * Proposes a name and a folder for a copy of the open package, runs the save dialog and has the
 * engine write the file. Names come from the title, the document's path or its address, and the
 * two kinds of document, re-editable or not, fill the dialog differently. The folder of a
 * successful ordinary copy is stored in the user's settings, where the next dialog looks first.
 */
#include "host/doc/save_copy.h"

#include <cstdlib>
#include <filesystem>

#include "host/app/engine_binding.h"
#include "host/app/host_state.h"
#include "host/app/op_log.h"
#include "host/doc/zerivo_doc.h"
#include "platform/cp932.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/trusted_start.h"
#include "platform/ui/common_dialogs.h"
#include "platform/winpath.h"

namespace {

std::string FileNameOfTitle(std::string_view title) {
    std::string name;
    for (size_t i = 0; i < title.size(); ++i) {
        const char c = title[i];
        // A lead byte that ends the title has no partner and is handled below as a single byte.
        if (qrx::IsLeadByte(c) && i + 1 < title.size()) {
            // A double-byte character passes whole, even when its second byte is '\'.
            name += title.substr(i, 2);
            // Steps over the second byte, which would otherwise be tested as a character of its
            // own; in CP932 it can equal '\'.
            ++i;
            continue;
        }
        if (c == '*' || c == ':' || c == '?' || c == '\\') continue;
        name += c;
    }
    return name;
}

}  // namespace

std::string CopyAsDefaultName(std::string_view title, std::string_view fileName) {
    std::string name = FileNameOfTitle(title);
    if (name.empty() && !fileName.empty()) {
        qrx::SplitPathResult parts = qrx::SplitPath(fileName);
        name = FileNameOfTitle(parts.fname);
    }
    if (name.empty()) name = qrx::SJ("無題");
    return name + ".wqd";
}

std::string FileNameOfAddress(std::string_view address) {
    const size_t scheme = address.find("://");
    if (scheme == std::string_view::npos) return std::string();
    std::string_view rest = address.substr(scheme + 3);
    // The query and fragment go before any slash is looked for: "h/a.wqd?p=x/y" becomes "h/a.wqd",
    // where the last slash would otherwise have given "y".
    rest = rest.substr(0, rest.find_first_of("?#"));
    const size_t slash = rest.find('/');
    // Without a slash after the host there is no path, and the host must not pass for a file name.
    if (slash == std::string_view::npos) return std::string();
    const std::string_view name = rest.substr(rest.rfind('/') + 1);
    if (name.empty() || name == "." || name == "..") return std::string();
    for (char c : name)
        if (c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) return std::string();
    // Percent escapes are not decoded: "a%20b.wqd" comes back as it stands.
    return std::string(name);
}

std::string CopyAsStartFolder() {
    // The folder the copies went to last; one the group's settings name
    // elsewhere reads as none.
    for (const std::string& ini : {std::string(UserIniPath), qrx::WindowsFolder() + "\\xxxQRXWEB.INI"}) {
        const std::string folder = qrx::GetProfileStr("folder", "wqdsave", "", ini);
        // A folder that is refused does not end the search; the next settings file is still asked.
        if (!folder.empty() && qrx::MayNamePlace(ini, "folder", "wqdsave", folder, qrx::PlaceUse::Read)) return folder;
    }
    const char* home = std::getenv("HOME");
    if (!home || !*home) return std::string();
    // With an error code is_directory answers false instead of throwing, so an unreadable
    // Documents falls back to the home folder itself.
    std::error_code ec;
    std::filesystem::path docs = std::filesystem::path(home) / "Documents";
    return qrx::ToWindowsPath(std::filesystem::is_directory(docs, ec) ? docs.string() : std::string(home));
}

int CZerivoDoc::OnSaveCopyAs(qrx::Hwnd owner) {
    qrx::FileDialogRequest req;
    req.owner = owner;
    req.defExt = "wqd";
    if (!ReeditableDocument) {
        char site[256] = {}, title[256] = {};
        Qelto().GetGDInfo(site, title);
        req.title = qrx::SJ("ｺﾋﾟｰを名前を付けて保存");
        req.filter = qrx::SJ("ポルナﾒｰﾙﾌｧｲﾙ (*.WQD)|*.wqd|すべてのﾌｧｲﾙ (*.*)|*.*||");
        req.fileName = CopyAsDefaultName(title, DocumentPath());
        req.initialDir = CopyAsStartFolder();
        req.flags = qrx::OFN_OVERWRITEPROMPT | qrx::OFN_HIDEREADONLY | qrx::OFN_PATHMUSTEXIST;
    } else {
        req.title = qrx::SJ("名前を付けて保存");
        // The document's own path: the temporary copy goes at close.
        req.fileName = DocumentPath();
        if (req.fileName.empty()) {
            char site[256] = {}, title[256] = {};
            Qelto().GetGDInfo(site, title);
            req.fileName = CopyAsDefaultName(title);
        }
        // A proposed name with '\' brings its own folder. A bare one, such as the "a.wqd" kept for
        // a fetched document, needs a folder to start in.
        if (req.fileName.find('\\') == std::string::npos) req.initialDir = CopyAsStartFolder();
        req.flags = qrx::OFN_OVERWRITEPROMPT | qrx::OFN_HIDEREADONLY;
    }
    if (!qrx::RunSaveFileDialog(req)) return 1;
    // The engine tells the user itself when its copy fails; the folder is
    // then not remembered.
    if (Qelto().SaveFile(req.fileName.data()) != 0) return -1;
    // Only the ordinary copy updates the remembered folder, although the re-editable branch may
    // start from it too.
    if (!ReeditableDocument) {
        qrx::SplitPathResult parts = qrx::SplitPath(req.fileName);
        qrx::WriteProfileString("folder", "wqdsave", (parts.drive + parts.dir).c_str(), UserIniPath);
    }
    AppendOpeLog(qrx::SJ("名前を付けて保存 ") + req.fileName);
    return 0;
}
