#include "engine/common/env/sysenv.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/common/env/applog.h"
#include "engine/common/env/system_folder.h"
#include "engine/common/env/workdir.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/trusted_start.h"
#include "platform/winpath.h"
#include "platform/write_operation.h"

const char* const kViewerIniFallback = "xxxQRXWEB.INI";
const char* const kViewerIniThird = "QRXVIEW.INI";
const char* const kUnitIniFallback = "xxxRENDAK.INI";
const char* const kTrayIniFallback = "xxxSOLVAT.INI";
const char* const kSectionZuCommon = "ZuCommon";
const char* const kSectionRendak = "Rendak";

namespace {

constexpr size_t kPathBuf = 256;

struct Env {
    char programDir[kPathBuf] = "";
    char programBase[kPathBuf] = "";
    char systemDir[kPathBuf] = "";
    char systemFile[kPathBuf] = "";
    char rootDir[kPathBuf] = "";
    char siteDir[kPathBuf] = "";
    char tempDir[kPathBuf] = "";
    char talvexDir[kPathBuf] = "";
    char talvexFrom[kPathBuf] = "";
    char siteName[kPathBuf + 2] = "";
    char userName[16] = "";
    char siteInUse[kPathBuf] = "";
    char viewerIni[kPathBuf] = "C:\\JOV\\QRXWEB.INI";
    char unitIni[kPathBuf] = "C:\\JOV\\RENDAK.INI";
    char trayIni[kPathBuf] = "C:\\JOV\\SOLVAT.INI";
    char boardIni[kPathBuf] = "C:\\JOV\\UBRINE.INI";
    bool siteLookup = true;
    // Whether the unit settings (or the command line) named the system
    // folder at their last read, or a caller set it since.
    bool systemFolderNamed = true;
    // Why the site has no name though one was to be read (None: no site
    // was named, or its name was read).
    qrx::Failure siteFailure;
    SysSettings settings;
};

Env& E() {
    static Env env;
    return env;
}

// Bounded copy into a fixed path buffer; never splits a double-byte character.
void CopyBuf(char* dst, size_t size, const char* src) {
    if (!src) src = "";
    size_t n = qrx::SafeCutLength(src, size - 1);
    std::memmove(dst, src, n);
    dst[n] = '\0';
}
template <size_t N>
void Set(char (&dst)[N], const char* src) {
    CopyBuf(dst, N, src);
}

bool EndsWithSingleByte(const char* s, char c) {
    size_t len = std::strlen(s);
    return len > 0 && s[len - 1] == c && !qrx::IsTrailPosition(s, len - 1);
}

// Drive and folder of a path ("C:\A\B.EXE" -> "C:\A\").
std::string DriveAndDir(const char* path) {
    qrx::SplitPathResult sp = qrx::SplitPath(path ? path : "");
    return sp.drive + sp.dir;
}

}  // namespace

const char* ViewerIniPath() { return E().viewerIni; }
const char* UnitIniPath() { return E().unitIni; }
const char* TrayIniPath() { return E().trayIni; }
const char* BoardIniPath() { return E().boardIni; }

std::string ReadIniWithFallback(const char* file, const char* fallback, const char* section, const char* key,
                                const char* def, size_t bufSize, const char** from) {
    std::string v = qrx::GetProfileStr(section, key, def, file, bufSize);
    const char* gave = file;
    if (v.empty() && fallback) {
        v = qrx::GetProfileStr(section, key, def, fallback, bufSize);
        gave = fallback;
    }
    if (from) *from = v.empty() ? nullptr : gave;
    return v;
}

namespace {

// A file's text for a place, judged; one it may not name reads as not set.
std::string PlaceIn(const char* file, const char* section, const char* key, const char* def, size_t bufSize,
                    const char* under, bool* passedOver, bool quiet) {
    const std::string unset = def ? def : "";
    std::string v = qrx::GetProfileStr(section, key, def, file, bufSize);
    if (v.empty() || v == unset) return v;
    std::string place = v;
    if (under) JoinPathStr(place, under, v.c_str(), nullptr);
    // The engine reads forms and sites from these folders and writes
    // records, libraries and locks into them.
    std::string cause;
    const bool used = quiet ? qrx::MayNamePlace(file, section, key, place, qrx::PlaceUse::ReadWrite, cause)
                            : qrx::MayNamePlace(file, section, key, place, qrx::PlaceUse::ReadWrite);
    if (used) return v;
    if (passedOver) *passedOver = true;
    return unset;
}

}  // namespace

std::string ReadPlaceWithFallback(const char* file, const char* fallback, const char* section, const char* key,
                                  const char* def, size_t bufSize, const char* under, bool* passedOver, bool quiet) {
    if (passedOver) *passedOver = false;
    std::string v = PlaceIn(file, section, key, def, bufSize, under, passedOver, quiet);
    if (v.empty() && fallback) v = PlaceIn(fallback, section, key, def, bufSize, under, passedOver, quiet);
    return v;
}

// ---- path helpers ----

void AppendBackslash(char* path) {
    if (!path) return;
    if (!EndsWithSingleByte(path, '\\')) std::strcat(path, "\\");
}

void AppendBackslashStr(std::string& path) {
    if (path.empty() || path.back() != '\\' || qrx::IsTrailPosition(path, path.size() - 1)) path += '\\';
}

void StripBackslash(char* path) {
    if (path && EndsWithSingleByte(path, '\\')) path[std::strlen(path) - 1] = '\0';
}

void StripBackslashStr(std::string& path) {
    if (!path.empty() && path.back() == '\\' && !qrx::IsTrailPosition(path, path.size() - 1)) path.pop_back();
}

void JoinPathStr(std::string& out, const char* dir, const char* name, const char* ext) {
    std::string r;
    if (dir && *dir) {
        r = dir;
        if (!EndsWithSingleByte(dir, '\\') && !EndsWithSingleByte(dir, '/')) r += '\\';
    }
    if (name) r += name;
    if (ext && *ext) {
        if (ext[0] != '.') r += '.';
        r += ext;
    }
    out = r;
}

void JoinPath(char* out, const char* dir, const char* name, const char* ext) {
    std::string r;
    JoinPathStr(r, dir, name, ext);
    CopyBuf(out, kPathBuf, r.c_str());
}

void MakeSysPathStr(std::string& out, unsigned kind, const char* name, const char* ext) {
    static const char* const kExt[] = {nullptr, "EXE", "SSM", "MNX", "SSX", "KYX", "KSX",
                                       "SSH",   "HLP", "KFM", "KFX", "KGG", "SST"};
    Env& e = E();
    const char* dir = nullptr;
    std::string siteFolder;
    switch (kind & 0xF) {
        case 1:
            dir = e.programDir;
            break;
        case 2:
            dir = e.systemDir;
            break;
        case 3:
            dir = e.rootDir;
            break;
        case 4:
            JoinPathStr(siteFolder, e.rootDir, e.siteDir, nullptr);
            if (siteFolder.size() > 259) siteFolder.resize(qrx::SafeCutLength(siteFolder, 259));
            dir = siteFolder.c_str();
            break;
        case 5:
            dir = e.tempDir;
            break;
        default:
            break;
    }
    const char* base = name;
    switch ((kind >> 4) & 0xF) {
        case 1:
            base = e.programBase;
            break;
        case 2:
            base = e.systemFile;
            break;
        case 3:
            base = e.siteDir;
            break;
        default:
            break;
    }
    unsigned extCode = (kind >> 8) & 0xFF;
    const char* ex = (extCode >= 1 && extCode <= 12) ? kExt[extCode] : ext;

    if (!base && !ex)
        out = dir ? dir : "";
    else if (!dir && !ex)
        out = base;
    else if (!dir && !base)
        out = ex;
    else
        JoinPathStr(out, dir, base, ex);
}

void MakeSysPath(char* out, unsigned kind, const char* name, const char* ext) {
    std::string r;
    MakeSysPathStr(r, kind, name, ext);
    CopyBuf(out, kPathBuf, r.c_str());
}

// ---- accessors ----

const char* GetSiteName() { return E().siteName; }
const char* GetEngineUserName() { return E().userName; }
const char* GetSystemPath() { return E().talvexDir; }
const char* GetSystemPathSource() { return E().talvexFrom; }
SysSettings* GetSysSettings() { return &E().settings; }
bool IsWin32s() { return E().settings.win32s != 0; }
bool IsOldShell() { return E().settings.oldShell != 0; }
const char* GetSiteInUseDir() { return E().siteInUse; }
const char* GetProgramDir() { return E().programDir; }
const char* GetProgramBaseName() { return E().programBase; }
const char* GetSystemDir() { return E().systemDir; }
const char* GetSystemFileName() { return E().systemFile; }
const char* GetRootDir() { return E().rootDir; }
const char* GetSiteDirName() { return E().siteDir; }
const char* GetTempDir() { return E().tempDir; }

bool CheckPlatform() {
    // Linux is none of the old platforms: the flags stay false.
    SysSettings& s = E().settings;
    s.win32s = s.oldShell = s.winNT = 0;
    return true;
}

// ---- site file ----

namespace {

// What a site file that names no site holds instead, noted for the place
// that says it: nothing at all, an end before its name, another first line
// or an empty name. The file ends at a line cut short when its last line
// has no end.
void NoteNoSiteName(const char* path, bool has1, const std::string& line1, bool ended1, bool has2, bool ended2) {
    const std::string head = qrx::SJ(":GENBA:工事名");
    if (!has1) {
        qrx::NoteDamaged(path, qrx::Cause::Empty);
    } else if (line1 != head) {
        if (!ended1 && head.compare(0, line1.size(), line1) == 0)
            qrx::NoteDamaged(path, qrx::Cause::Cut, qrx::SJ("1行目"));
        else
            qrx::NoteDamaged(path, qrx::Cause::Damaged, qrx::SJ("1行目が「:GENBA:工事名」ではありません"));
    } else if (!has2) {
        qrx::NoteDamaged(path, qrx::Cause::Cut, qrx::SJ("工事名の行がありません"));
    } else if (!ended2) {
        qrx::NoteDamaged(path, qrx::Cause::Cut, qrx::SJ("工事名の行"));
    } else {
        qrx::NoteDamaged(path, qrx::Cause::Damaged, qrx::SJ("工事名が空です"));
    }
}

// One line as fgets gives it, its end (LF, CR LF) taken off: whether it had
// one (a line without one ended at the end of the file, or at its limit).
bool CutLineEnd(char* line) {
    size_t n = std::strlen(line);
    const bool ended = n && line[n - 1] == '\n';
    while (n && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
    return ended;
}

// Why the site file at path named no site, when one was to be read there:
// a site folder the settings name has its file; with none named (the root
// itself), nothing at the name is no site, but a name that stands unusable
// is said. A read that was tried noted its cause; else the name is looked at.
void KeepSiteFailure(const std::string& path, bool named, bool read) {
    qrx::Failure f = read ? qrx::FailureFor(path) : qrx::FailureOf(path, 0);
    if (!named && (f.cause == qrx::Cause::NotThere || f.cause == qrx::Cause::MissingFolder)) f = qrx::Failure();
    E().siteFailure = std::move(f);
}

}  // namespace

qrx::Failure UnitFileFailure() {
    for (const std::string& file : {std::string(E().unitIni), qrx::ResolveProfilePath(kUnitIniFallback)}) {
        const int fd = qrx::FileOpen(file, qrx::kOpenRead);
        if (fd < 0) {
            // No unit file is no fault: the defaults stand in.
            const qrx::Failure f = qrx::FailureFor(file);
            if (f && f.cause != qrx::Cause::NotThere && f.cause != qrx::Cause::MissingFolder) return f;
            continue;
        }
        // Its end tells: the last few lines, whatever its size.
        constexpr int64_t kTail = 4096;
        const int64_t size = qrx::FileSize(fd);
        if (size > kTail) qrx::FileSeek(fd, size - kTail, SEEK_SET);
        std::string bytes;
        char buf[4096];
        for (long n; bytes.size() < size_t(kTail) && (n = qrx::FileRead(fd, buf, sizeof buf)) > 0;)
            bytes.append(buf, size_t(n));
        qrx::FileClose(fd);
        qrx::Failure f;
        if (qrx::SettingsDamage(bytes, &f.where) != qrx::Cause::Cut) continue;
        f.file = file;
        f.cause = qrx::Cause::Cut;
        return f;
    }
    return qrx::Failure();
}

const qrx::Failure& SiteNameFailure() { return E().siteFailure; }

void NoteSiteNameLeftOut() {
    const Env& e = E();
    if (!e.siteName[0] && e.siteFailure) {
        qrx::NoteLeftOut(e.siteFailure, qrx::SJ("現場名"));
        // A settings file said here is not said again as not read.
        qrx::NoteSettingsSaid(e.siteFailure);
    }
}

int ReadSiteName(const char* path, char* out) {
    Env& e = E();
    if (e.siteInUse[0]) {
        std::string inUse = std::string(e.siteInUse) + "GENBA.KYX";
        if (qrx::EqualsNoCase(inUse, path)) return 0;
    }
    out[0] = '\0';
    FILE* f = qrx::StreamOpen(path, "r");
    if (!f) return 0;  // the file layer keeps why
    char line1[256] = "";
    char line2[268] = "";
    bool has1 = false, ended1 = false, has2 = false, ended2 = false;
    if (std::fgets(line1, 255, f)) {
        has1 = true;
        ended1 = CutLineEnd(line1) || !std::feof(f);
        if (qrx::SJ(":GENBA:工事名") == line1 && std::fgets(line2, 267, f)) {
            has2 = true;
            ended2 = CutLineEnd(line2) || !std::feof(f);
            // The name starts at the tenth byte of line 2; a shorter line names nothing.
            if (std::strlen(line2) > 9) CopyBuf(out, 258, line2 + 9);
        }
    }
    const int err = std::ferror(f) ? errno : 0;
    std::fclose(f);
    if (err != 0)
        qrx::NoteFileFailure(path, err);
    else if (!out[0])
        NoteNoSiteName(path, has1, line1, ended1, has2, ended2);
    return int(std::strlen(out));
}

void RereadSiteName() {
    Env& e = E();
    if (!e.siteLookup) {
        e.siteName[0] = '\0';
        return;
    }
    char path[kPathBuf];
    MakeSysPath(path, 0x504, "GENBA", nullptr);
    e.siteFailure = qrx::Failure();
    if (ReadSiteName(path, e.siteName) == 0) {
        KeepSiteFailure(path, e.siteDir[0] != '\0', true);
        Set(e.rootDir, e.programDir);
        e.siteDir[0] = '\0';
        e.siteName[0] = '\0';
    }
}

void SetSiteNameLookup(bool on) {
    E().siteLookup = on;
    if (on)
        RereadSiteName();
    else
        E().siteName[0] = '\0';
}
bool GetSiteNameLookup() { return E().siteLookup; }

void SetSysPath(int kind, const char* text) {
    Env& e = E();
    if (!text) text = "";
    switch (kind) {
        case 2: {
            Set(e.systemDir, DriveAndDir(text).c_str());
            Set(e.systemFile, qrx::SplitPath(text).fname.c_str());
            break;
        }
        case 3:
            Set(e.rootDir, DriveAndDir(text).c_str());
            break;
        case 4:
            Set(e.siteDir, text);
            RereadSiteName();
            break;
        case 32:
            Set(e.systemFile, text);
            break;
        default:
            break;
    }
}

void SetSystemDir(const char* text) {
    Set(E().systemDir, text);
    E().systemFolderNamed = true;
}

bool SystemFolderNamed() { return E().systemFolderNamed; }

std::vector<qrx::Failure> UnitSettingsFailures() {
    std::vector<qrx::Failure> out;
    if (E().systemFolderNamed) return out;
    // What stands at each file's name, or what it holds: nothing, or not
    // the setting.
    auto judge = [](std::string_view file, const char* settings) {
        const std::string path = qrx::ResolveProfilePath(file);
        qrx::Failure f = qrx::FailureFor(path);
        if (!f) {
            f.file = path;
            std::string bytes;
            const bool read = qrx::ReadFileWhole(path, bytes);
            if (read && bytes.empty()) {
                f.cause = qrx::Cause::Empty;
            } else if (read && qrx::SettingsDamage(bytes, &f.where) != qrx::Cause::None) {
                // Damaged bytes hold no setting: that is why.
                f.cause = qrx::SettingsDamage(bytes);
            } else {
                f.cause = qrx::Cause::NoSetting;
                f.where = settings;
            }
        }
        return f;
    };
    out.push_back(judge(E().unitIni, "[Install] MenuPath, [Rendak] GL_sys_dir"));
    out.push_back(judge(kUnitIniFallback, "[Install] MenuPath"));
    return out;
}

void SetRootAndSite(const char* rootDir, const char* siteDir) {
    Env& e = E();
    Set(e.rootDir, rootDir);
    Set(e.siteDir, siteDir);
    char path[kPathBuf];
    MakeSysPath(path, 0x504, "GENBA", nullptr);
    e.siteFailure = qrx::Failure();
    if (ReadSiteName(path, e.siteName) == 0) KeepSiteFailure(path, e.siteDir[0] != '\0', true);
}

// ---- command line ----

bool GetCmdLineSwitch(char letter, char* out) {
    const auto& args = qrx::CommandLineArgs();
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() >= 2 && a[0] == '-' && a[1] == letter) {
            // Fold ASCII letters only: a trail byte is never changed.
            std::string v = qrx::LowerAscii(std::string_view(a).substr(2));
            CopyBuf(out, kPathBuf, v.c_str());
            return true;
        }
    }
    return false;
}

bool FindSiteDirByName(char* siteDir, const char* name, const char* rootDir) {
    std::string root = rootDir ? rootDir : "";
    AppendBackslashStr(root);
    char found[260];
    // The "-u" value arrives lower-cased; site names are compared the same way.
    std::string want = qrx::LowerAscii(name ? name : "");
    if (ReadSiteName((root + "GENBA.KYX").c_str(), found) > 0 && qrx::LowerAscii(found) == want) {
        siteDir[0] = '\0';
        return true;
    }
    for (const qrx::FindEntry& fe : qrx::FindFiles(root + "*.*")) {
        if (!fe.isDirectory || fe.name == "." || fe.name == "..") continue;
        std::string site = root + fe.name + "\\GENBA.KYX";
        if (ReadSiteName(site.c_str(), found) > 0 && qrx::LowerAscii(found) == want) {
            CopyBuf(siteDir, kPathBuf, fe.name.c_str());
            return true;
        }
    }
    return false;
}

// ---- unit settings ----

namespace {
// The reads refused while the unit settings were read last: where the
// libraries and sites lie comes from them.
qrx::ReadRefusalWatch& UnitReads() {
    static qrx::ReadRefusalWatch* w = new qrx::ReadRefusalWatch(qrx::ReadRefusalWatch().Ended());
    return *w;
}
}  // namespace

const qrx::ReadRefusalWatch& UnitSettingsReads() { return UnitReads(); }

static bool ReadUnitSettingsNow(char* sysDir, char* sysFile, char* rootDir, char* siteDir);

bool ReadUnitSettings(char* sysDir, char* sysFile, char* rootDir, char* siteDir) {
    const qrx::ReadRefusalWatch reads;
    const bool result = ReadUnitSettingsNow(sysDir, sysFile, rootDir, siteDir);
    UnitReads() = reads.Ended();
    return result;
}

static bool ReadUnitSettingsNow(char* sysDir, char* sysFile, char* rootDir, char* siteDir) {
    Env& e = E();
    bool result = true;
    char sw[kPathBuf];

    // 1. System directory.
    if (GetCmdLineSwitch('M', sw)) {
        CopyBuf(sysDir, kPathBuf - 1, sw);
        AppendBackslash(sysDir);
        e.systemFolderNamed = true;
    } else {
        // The unit files may be the group's: a folder they name elsewhere
        // reads as not named (ReadPlaceWithFallback), here and below.
        std::string v = ReadPlaceWithFallback(e.unitIni, kUnitIniFallback, "Install", "MenuPath", "", kPathBuf);
        e.systemFolderNamed = !v.empty();
        if (v.empty()) {
            v = ReadPlaceWithFallback(e.unitIni, kUnitIniFallback, kSectionRendak, "GL_sys_dir", e.programDir,
                                      kPathBuf);
            // The program's folder stands in for a folder nothing named.
            e.systemFolderNamed = !qrx::GetProfileStr(kSectionRendak, "GL_sys_dir", "", e.unitIni, kPathBuf).empty();
        }
        if (v.empty()) result = false;
        CopyBuf(sysDir, kPathBuf, v.c_str());
    }

    // 2. Root directory.
    bool rootPassedOver = false;
    if (GetCmdLineSwitch('R', sw)) {
        CopyBuf(rootDir, kPathBuf - 1, sw);
        AppendBackslash(rootDir);
    } else {
        std::string v = ReadPlaceWithFallback(e.unitIni, kUnitIniFallback, kSectionRendak, "GL_root_dir", sysDir,
                                              kPathBuf, nullptr, &rootPassedOver);
        if (v.empty()) result = false;
        CopyBuf(rootDir, kPathBuf, v.c_str());
    }

    // 3. Site directory name.
    bool siteDone = false;
    if (GetCmdLineSwitch('u', sw)) {
        Set(e.siteName, sw);
        char found[kPathBuf];
        if (FindSiteDirByName(found, sw, rootDir)) {
            CopyBuf(siteDir, kPathBuf, found);
            siteDone = true;
        }
    }
    if (!siteDone) {
        if (GetCmdLineSwitch('U', sw)) {
            CopyBuf(siteDir, kPathBuf, sw);
        } else {
            // A site of a root passed over is passed over with it, said
            // with the root.
            std::string v = ReadPlaceWithFallback(e.unitIni, kUnitIniFallback, kSectionRendak, "GL_usr_dir", "",
                                                  kPathBuf, rootDir, nullptr, rootPassedOver);
            if (v.empty()) result = false;
            CopyBuf(siteDir, kPathBuf, v.c_str());
        }
    }

    // 4. Folder of the sibling program.
    {
        const char* from = nullptr;
        std::string v = ReadIniWithFallback(e.unitIni, kUnitIniFallback, "Install", "SystemPath", "", kPathBuf, &from);
        if (v.size() < 2) {
            e.talvexDir[0] = '\0';
            e.talvexFrom[0] = '\0';
        } else {
            StripBackslashStr(v);
            AppendBackslashStr(v);
            Set(e.talvexDir, v.c_str());
            Set(e.talvexFrom, from);
        }
    }

    // 5. Site check: a site file without a name sends us back to the program folder.
    {
        std::string site;
        std::string saveRoot = e.rootDir, saveSite = e.siteDir;
        // MakeSysPath works on the module buffers; use the values just read.
        Set(e.rootDir, rootDir);
        Set(e.siteDir, siteDir);
        MakeSysPathStr(site, 0x504, "GENBA", nullptr);
        Set(e.rootDir, saveRoot.c_str());
        Set(e.siteDir, saveSite.c_str());
        // A site that cannot be used means no site; why is kept for where
        // its name is left out.
        const bool stands = qrx::FileExists(site);
        char name[260];
        if (stands && ReadSiteName(site.c_str(), name) > 0) {
            Set(e.siteName, name);
            e.siteFailure = qrx::Failure();
        } else {
            KeepSiteFailure(site, siteDir[0] != '\0', stands);
            // Nothing at the site file's name: the unit file, when it could
            // not be read whole, is why the site was not found.
            const qrx::Cause c = e.siteFailure.cause;
            if (c == qrx::Cause::None || c == qrx::Cause::NotThere || c == qrx::Cause::MissingFolder) {
                if (qrx::Failure unit = UnitFileFailure()) e.siteFailure = std::move(unit);
            }
            if (stands) {
                CopyBuf(rootDir, kPathBuf, e.programDir);
                siteDir[0] = '\0';
            }
        }
    }

    // 6. System file name.
    if (GetCmdLineSwitch('S', sw)) {
        CopyBuf(sysFile, kPathBuf, sw);
    } else {
        std::string v = ReadIniWithFallback(e.unitIni, kUnitIniFallback, kSectionRendak, "GL_sys_fname", "", kPathBuf);
        if (v.empty()) result = false;
        CopyBuf(sysFile, kPathBuf, v.c_str());
    }
    return result;
}

bool WriteUnitSettings() {
    Env& e = E();
    bool a = qrx::WriteProfileString(kSectionRendak, "GL_sys_dir", e.systemDir, e.boardIni);
    bool b = qrx::WriteProfileString(kSectionRendak, "GL_root_dir", e.rootDir, e.boardIni);
    bool c = qrx::WriteProfileString(kSectionRendak, "GL_usr_dir", e.siteDir, e.boardIni);
    return a && b && c;
}

// ---- environment ----

bool SysEnvInit(int /*ignored*/, const char* modulePath, int startMode) {
    Env& e = E();
    // 1. Working folder; it serves as root until the unit settings say otherwise.
    CreateSessionTempFolder();
    if (GetSessionTempFolder()[0]) {
        std::string r = GetSessionTempFolder();
        r += '\\';
        Set(e.rootDir, r.c_str());
    }
    // 2.
    e.settings.startMode = startMode;
    // 3. Program folder and settings paths.
    std::string module = modulePath ? modulePath : qrx::ProgramFilePath();
    if (!module.empty() && module.size() < 260) {
        qrx::SplitPathResult sp = qrx::SplitPath(module);
        Set(e.programDir, (sp.drive + sp.dir).c_str());
        Set(e.programBase, sp.fname.c_str());
        Set(e.tempDir, qrx::TempFolder().c_str());
        std::string drive = qrx::SplitPath(qrx::SystemFolder()).drive;
        Set(e.viewerIni, (drive + "\\JOV\\QRXWEB.INI").c_str());
        Set(e.unitIni, (drive + "\\JOV\\RENDAK.INI").c_str());
        Set(e.trayIni, (drive + "\\JOV\\SOLVAT.INI").c_str());
        Set(e.boardIni, (drive + "\\JOV\\UBRINE.INI").c_str());
    }
    // 4. User name.
    if (!e.settings.win32s) {
        std::string name = qrx::ComputerName();
        if (name.empty()) {
            char num[32];
            std::snprintf(num, sizeof num, "%ld", 1L);
            qrx::ShowMessageBox(0, num, "Computer Name BAD!", qrx::MB_OK);
        } else {
            Set(e.userName, name.c_str());
        }
    } else {
        std::string v = ReadIniWithFallback(e.viewerIni, kViewerIniFallback, kSectionZuCommon, "UserName",
                                            "WIN_3.1_USER", sizeof e.userName);
        Set(e.userName, v.c_str());
    }
    // 5. Unit settings.
    bool result = ReadUnitSettings(e.systemDir, e.systemFile, e.rootDir, e.siteDir);
    // 6. Right-click menu switch.
    int v = qrx::GetProfileInt("Option", "RClickPopupMenu", 999, e.viewerIni);
    if (v == 999) v = qrx::GetProfileInt("Option", "RClickPopupMenu", 999, kViewerIniFallback);
    if (v != 999) e.settings.rightClickMenu = v;
    return result;
}

// ---- small text helpers ----

namespace {
// Positions of the separators of text.
template <typename F>
void WalkFields(const char* text, char sep, const char* dbcsSep, F onSep) {
    size_t len = std::strlen(text);
    bool dbcs = dbcsSep && dbcsSep[0];
    for (size_t i = 0; i < len;) {
        if (qrx::IsLeadByte(text[i]) && i + 1 < len) {
            if (dbcs && text[i] == dbcsSep[0] && text[i + 1] == dbcsSep[1]) onSep(i, 2);
            i += 2;
            continue;
        }
        if (text[i] == sep) onSep(i, 1);
        ++i;
    }
}
}  // namespace

int CountFields(const char* text, char sep, const char* dbcsSep) {
    int n = 1;
    WalkFields(text ? text : "", sep, dbcsSep, [&](size_t, size_t) { ++n; });
    return n;
}

void GetField(const char* text, std::string& out, int index, char sep, const char* dbcsSep) {
    if (!text) text = "";
    int field = 0;
    size_t start = 0;
    size_t end = std::strlen(text);
    bool done = false;
    WalkFields(text, sep, dbcsSep, [&](size_t pos, size_t w) {
        if (done) return;
        if (field == index) {
            end = pos;
            done = true;
            return;
        }
        ++field;
        start = pos + w;
    });
    out = field == index ? std::string(text + start, end - start) : std::string();
}

const char* SkipPastComma(const char* text) {
    const char* c = std::strchr(text, ',');
    return c ? c + 1 : text + std::strlen(text);
}

int SetIntList(const int* list) {
    SysSettings& s = E().settings;
    delete[] s.intList;
    s.intList = nullptr;
    if (!list || list[0] < 1) return 0;
    s.intList = new int[size_t(list[0])];
    std::memcpy(s.intList, list, sizeof(int) * size_t(list[0]));
    return list[0];
}

const int* GetIntList() { return E().settings.intList; }

void ResetSysEnvForTest() {
    delete[] E().settings.intList;
    E() = Env();
}
