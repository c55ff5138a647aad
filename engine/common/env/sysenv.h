#pragma once
// The engine's per-process environment: folders, settings files, user name,
// the settings record and the path builder.
#include <string>

#include "platform/failure.h"
#include "platform/types.h"
#include "platform/write_operation.h"

struct SysSettings {
    int coloredDisplay = 0;  // bit 0
    qrx::ColorRef viewColors[4] = {0xFF0000, 0xECECEC, 0x0000FF,
                                   0xFF00FF};  // entry text, entry area, selected text, selected face
    int magnification = 0;                     // percent, 0 = not set
    int* intList = nullptr;                    // owned; first element is the count including itself
    int startMode = 0;                         // 10: lock files register in the viewer settings
    unsigned char win32s = 0, oldShell = 0, winNT = 0;
    int rightClickMenu = 1;
};

// Path kinds of MakeSysPath.
enum : unsigned {
    SP_DIR_PROGRAM = 0x1,
    SP_DIR_SYSTEM = 0x2,
    SP_DIR_ROOT = 0x3,
    SP_DIR_SITE = 0x4,
    SP_DIR_TEMP = 0x5,
    SP_NAME_PROGRAM = 0x10,
    SP_NAME_SYSFILE = 0x20,
    SP_NAME_SITEDIR = 0x30,
};

// Settings files and their fallbacks (bare names, resolved in the Windows folder).
extern const char* const kViewerIniFallback;  // "xxxQRXWEB.INI"
extern const char* const kViewerIniThird;     // "QRXVIEW.INI"
extern const char* const kUnitIniFallback;    // "xxxRENDAK.INI"
extern const char* const kTrayIniFallback;    // "xxxSOLVAT.INI"
extern const char* const kSectionZuCommon;    // "ZuCommon"
extern const char* const kSectionRendak;      // "Rendak"
const char* ViewerIniPath();
const char* UnitIniPath();
const char* TrayIniPath();
const char* BoardIniPath();

// Reads a key from a file, then (when that gives an empty text) from its
// fallback. `from` (optional) gets the file that gave a text that is not
// empty, or null.
std::string ReadIniWithFallback(const char* file, const char* fallback, const char* section, const char* key,
                                const char* def, size_t bufSize, const char** from = nullptr);
// The same for a key that names a folder the engine reads forms and sites
// from and writes records, libraries and locks into. A text the file may
// not name there (MayNamePlace, trusted_start.h, as a place written: named
// by a file others can change, a folder outside the data root, or one they
// could not write into themselves; `under`, when given, the folder the
// text is joined to) reads as not set, so the default, or the fallback's
// text, stands in; why is said once, by the road that misses what was to
// be there, or at the end of the next operation (not when `quiet`: a site
// of a root passed over, said with the root). `passedOver` (optional):
// whether the text was passed over.
std::string ReadPlaceWithFallback(const char* file, const char* fallback, const char* section, const char* key,
                                  const char* def, size_t bufSize, const char* under = nullptr,
                                  bool* passedOver = nullptr, bool quiet = false);

// modulePath: Windows path of the host's program file (null: this process's program).
bool SysEnvInit(int ignored, const char* modulePath, int startMode);
void MakeSysPath(char* out, unsigned kind, const char* name, const char* ext);
void MakeSysPathStr(std::string& out, unsigned kind, const char* name, const char* ext);
void JoinPath(char* out, const char* dir, const char* name, const char* ext);
void JoinPathStr(std::string& out, const char* dir, const char* name, const char* ext);
void AppendBackslash(char* path);
void AppendBackslashStr(std::string& path);
void StripBackslash(char* path);
void StripBackslashStr(std::string& path);

const char* GetSiteName();
const char* GetEngineUserName();
const char* GetSystemPath();
// The unit file that named that folder, as the profile functions take it
// ("" when none did): what the programs started from it are judged by.
const char* GetSystemPathSource();
SysSettings* GetSysSettings();
bool IsWin32s();
bool IsOldShell();
bool CheckPlatform();

void SetSysPath(int kind, const char* text);
void SetSystemDir(const char* text);
void SetRootAndSite(const char* rootDir, const char* siteDir);
void RereadSiteName();
void SetSiteNameLookup(bool on);
bool GetSiteNameLookup();
// Reads the site name; one that names none notes why (the file layer an
// open that failed; an empty file, a cut line, another first line or an
// empty name as damage of the file).
int ReadSiteName(const char* path, char* out);
// Why the current site has no name though one was to be read: its site file
// unusable (a site folder the settings name must hold one), or, with none
// at its name, the unit file that could not be read whole. None when no
// site was named.
const qrx::Failure& SiteNameFailure();
// The unit file, or its fallback, that stands but cannot be read, or is cut
// short (its last line without its end and no whole entry): where the sites
// lie may be lost with it. None when each is whole or not there.
qrx::Failure UnitFileFailure();
// Where the site name is used and there is none for such a cause, it is
// noted as left out (the debug log, and the terminal of a print without
// a window, say it once).
void NoteSiteNameLeftOut();
const char* GetSiteInUseDir();
bool ReadUnitSettings(char* sysDir, char* sysFile, char* rootDir, char* siteDir);
// The reads another's link refused while the unit settings were read last
// (a unit file, a site's file): a library or site they leave unfound is
// said so, not as missing.
const qrx::ReadRefusalWatch& UnitSettingsReads();
bool WriteUnitSettings();
bool FindSiteDirByName(char* siteDir, const char* name, const char* rootDir);
bool GetCmdLineSwitch(char letter, char* out);

int CountFields(const char* text, char sep, const char* dbcsSep);
void GetField(const char* text, std::string& out, int index, char sep, const char* dbcsSep);
const char* SkipPastComma(const char* text);
int SetIntList(const int* list);
const int* GetIntList();

// The path buffers.
const char* GetProgramDir();
const char* GetProgramBaseName();
const char* GetSystemDir();
const char* GetSystemFileName();
const char* GetRootDir();
const char* GetSiteDirName();
const char* GetTempDir();

// Returns every buffer and settings path to its state at load (tests).
void ResetSysEnvForTest();
