#pragma once
// Construction sites: a site is a folder below the site root that holds the
// site file "GENBA.KYX" (its second line carries the site name). The
// selection dialog (2000) picks one, changes the root, and creates, renames
// and deletes sites through the new-site dialog (2004).
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/dialog.h"

// One site of a list: its name and its directory name below the root.
struct TStr2 {
    std::string name;
    std::string dir;
};

// The root folder and the user folder from the unit settings.
void ReadSiteRootFolders(std::string& root, std::string& user);
// The sites below the root (a root with a trailing backslash), in the order
// the folder gives them. The site in the root itself is listed under
// rootDirName (" " in the dialog, ".\" for ListSiteDirectories).
std::vector<TStr2> ListSites(const std::string& root, const char* rootDirName);
// True and the directory of the first site of that name (case ignored).
bool ListSiteDirectories(const std::string& root, std::string_view name, std::string& dir);
// The number of the first free "GD%04d" below the root and the name; 0
// when all 9999 are taken.
int MakeDefaultSiteDirName(const std::string& root, std::string& name);
// The shell folder chooser: path in the starting folder, out the chosen
// one with a trailing backslash. title null: "現場ﾃﾞｨﾚｸﾄﾘ選択".
bool ChooseFolder(qrx::Hwnd owner, std::string& path, const char* title);

// A site directory name as typed: at most 8 bytes and an optional
// extension of at most 3 (a double-byte character counts 2); the empty
// name (the root itself) passes. It must name a folder of the root.
bool IsValidSiteDirName(std::string_view name);
// A typed name as stored: line breaks become 0x1F, at most 255 bytes.
std::string PackSiteName(std::string_view name);
// The site file's text for a name; line breaks typed into the name are
// kept as 0x1F so that the name stays on its line.
std::string SiteFileText(std::string_view name);
// Writes the site file whole (through a work file); false on any failure.
bool WriteSiteFile(const std::string& folder, std::string_view name);
// Folder of a site: root + dir + "\", the root itself for "", " " and ".\".
std::string SiteFolderOf(const std::string& root, const std::string& dir);

class TZUSHLDlgClient : public qrx::Dialog {
public:
    // root and siteDir change only on OK.
    TZUSHLDlgClient(qrx::Hwnd parent, std::string& root, std::string& siteDir);

    // The sites shown (tests).
    const std::vector<TStr2>& Sites() const { return sites_; }

protected:
    void SetupWindow() override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void CmOk() override;

private:
    void Rebuild(bool selectCurrent);
    void UpdateSelection();
    void ChangeRoot();
    void NewSite();
    void NewName();
    void DeleteSite();
    int SelectedSite() const;

    std::string& callerRoot_;
    std::string& callerDir_;
    std::string root_;
    std::string dir_;
    std::string name_;
    std::vector<TStr2> sites_;
};

class NewGenbaDlg : public qrx::Dialog {
public:
    // mode 0 new site, 1 new name. On OK name and dir hold the final name
    // and directory (mode 0: the directory ends in a backslash).
    NewGenbaDlg(qrx::Hwnd parent, const std::string& root, std::string& name, std::string& dir, int mode);

protected:
    void SetupWindow() override;
    bool OnCommand(int id, unsigned notify, qrx::Hwnd ctl) override;
    void CmOk() override;

private:
    void OkNewSite();
    void OkNewName();
    std::string TypedName() const;

    std::string root_;
    std::string& name_;
    std::string& dir_;
    int mode_;
};
