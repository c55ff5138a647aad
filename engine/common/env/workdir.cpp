#include "engine/common/env/workdir.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/common/env/applog.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/folder_walk.h"
#include "platform/msgbox.h"
#include "platform/own_folders.h"
#include "platform/owner_mark.h"
#include "platform/process.h"
#include "platform/winpath.h"
#include "platform/work_files.h"

namespace {

// The name a working folder has while it is made (the pid follows): one
// the work-file lists know, so a killed process's goes with its list.
constexpr const char* kMakingPrefix = "WQDN";

std::string g_folder;
int g_ownerFd = -1;

// Folders of documents opened earlier in this process: their files may
// still be in use (an attachment open in its program, a fetched picture),
// so they stay, still marked as ours, until the viewer goes away.
struct EarlierFolder {
    std::string name;
    int ownerFd = -1;
};
std::vector<EarlierFolder> g_earlier;

bool IsEarlierFolder(const std::string& folder) {
    for (const EarlierFolder& e : g_earlier)
        if (qrx::HoldsOwnerMark(e.ownerFd, folder)) return true;
    return false;
}

// Never through a link: one at the folder's name, or in it, leads to files
// that are not the folder's. Called while its mark is held: the folder
// takes a listed name of this process's before its mark or anything else
// in it goes, so a kill at any moment leaves it marked or listed.
void EmptyAndRemove(const std::string& folder) { qrx::RemoveWorkFolder(qrx::ToLinuxPath(folder)); }

// No working folder for want of a temporary folder of the user's alone:
// said once in the run, with the cause.
void SayNoTempFolder() {
    static bool said = false;
    const std::string cause = qrx::TempFolderFaultText();
    WriteDbgLog(("CreateSessionTempFolder: " + cause).c_str());
    if (said || cause.empty()) return;
    said = true;
    AppMessageBox(0, (qrx::SJ("作業フォルダを作成できません。\n") + cause).c_str(), nullptr,
                  qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
}

void ReleaseOwnership() {
    if (g_ownerFd >= 0) qrx::FileClose(g_ownerFd);
    g_ownerFd = -1;
}

// A process that ends at once (its display lost, an ending signal) still
// removes its folders: the work-file layer holds them for such an end.
void HoldFoldersForQuickEnd() {
    static std::vector<std::string> held;
    for (const std::string& f : held) qrx::LetGoWorkFolder(f);
    held.clear();
    if (!g_folder.empty()) held.push_back(qrx::ToLinuxPath(g_folder));
    for (const EarlierFolder& e : g_earlier) held.push_back(qrx::ToLinuxPath(e.name));
    for (const std::string& f : held) qrx::HoldWorkFolder(f);
}

}  // namespace

const char* GetSessionTempFolder() { return g_folder.c_str(); }

void CleanOldTempFolders() {
    // Working files a killed process left, and a working folder it was
    // still making: its list names them.
    qrx::SweepDeadWorkFiles();
    if (!qrx::TempFolderIsUsersAlone()) return;
    std::string temp = qrx::TempFolder();
    for (const qrx::FindEntry& fe : qrx::FindFiles(temp + "WQDS*")) {
        std::string folder = temp + fe.name;
        // A link at a working folder's name is no working folder, whoever
        // made it and whatever it leads to: it stays, as does another's.
        if (!fe.isDirectory || !qrx::IsOwnFolderNoLinkAt(qrx::ToLinuxPath(folder))) continue;
        if (qrx::SamePath(folder, g_folder) || IsEarlierFolder(folder)) continue;
        // Only a marked folder whose process has ended goes. A working
        // folder has its mark before it has its name, so one without a mark
        // is none of the program's, however old: the user's, kept whole.
        const int mark = qrx::TakeAbandonedMark(folder);
        if (mark < 0) continue;
        EmptyAndRemove(folder);
        qrx::FileClose(mark);
    }
}

namespace {

// A new working folder: made under a listed name of this process's
// (kMakingPrefix<pid>), marked, then renamed to the first free
// "WQDSnnnn". A kill at any step leaves a listed folder or a marked one,
// both swept at the next start, never an unmarked folder under a working
// folder's name. True with g_folder and g_ownerFd set.
bool MakeMarkedFolder(const std::string& temp) {
    std::string making;
    const int dir = qrx::NewWorkFolder(kMakingPrefix, making);
    if (dir < 0) return false;
    ::close(dir);
    const std::string win = temp + making.substr(making.rfind('/') + 1);
    const auto giveUp = [&making](int mark) {
        if (mark >= 0) qrx::FileClose(mark);
        if (qrx::EmptyAndRemoveOwnFolder(making)) qrx::ReleaseWorkFileAt(making);
        qrx::LetGoFolderForWalks(making);
        return false;
    };
    const int mark = qrx::MakeOwnerMark(win);
    if (mark < 0) return giveUp(-1);
    for (int n = 0; n <= 99; ++n) {
        char name[300];
        std::snprintf(name, sizeof name, "%sWQDS%04d", temp.c_str(), n);
        // The name is taken in the same step as the move: whatever has it
        // (a folder of the user's included) stays as it is.
        if (qrx::MoveFileTo(win, name)) {
            qrx::LetGoFolderForWalks(making);
            g_folder = name;
            g_ownerFd = mark;
            return true;
        }
        if (errno != EEXIST && errno != ENOTEMPTY) break;
    }
    return giveUp(mark);
}

}  // namespace

void CreateSessionTempFolder() {
    CleanOldTempFolders();
    // A process that opens again keeps its previous folder for now.
    if (!g_folder.empty()) {
        g_earlier.push_back({g_folder, g_ownerFd});
        g_folder.clear();
        g_ownerFd = -1;
    }
    std::string temp = qrx::TempFolder();
    if (!qrx::TempFolderIsUsersAlone()) {
        SayNoTempFolder();
        return;
    }
    // An ending signal waits until the new folder is held for it.
    qrx::EndingSignalsHeld held;
    if (MakeMarkedFolder(temp)) {
        HoldFoldersForQuickEnd();
        return;
    }
    // Never adopt another process's folder: work without one.
    g_folder.clear();
    WriteDbgLog("CreateSessionTempFolder: no free working folder");
}

void RemoveSessionTempFolder() {
    if (g_folder.empty()) return;
    // Only a folder this process still holds is emptied.
    bool ours = qrx::HoldsOwnerMark(g_ownerFd, g_folder);
    if (ours) EmptyAndRemove(g_folder);
    ReleaseOwnership();
    g_folder.clear();
    HoldFoldersForQuickEnd();
}

void RemoveEarlierSessionTempFolders() {
    for (EarlierFolder& e : g_earlier) {
        bool ours = qrx::HoldsOwnerMark(e.ownerFd, e.name);
        if (ours) EmptyAndRemove(e.name);
        if (e.ownerFd >= 0) qrx::FileClose(e.ownerFd);
    }
    g_earlier.clear();
    HoldFoldersForQuickEnd();
}
