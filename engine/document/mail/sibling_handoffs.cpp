/*
 * Hands the shown package to a registration library, starts the tray program and prints
 * attachments. StoreInBox asks the user, fills one record from the package state and the form's
 * settings, then runs LoadBoxLibrary, one of the two bound functions and FreeBoxLibrary in that
 * order. These share one static binding, so its function pointers are usable only between load and
 * free. The tray program is looked for beside the engine first, then in folders named by settings
 * files; the name of that file travels with the path, because a program found that way is started
 * through a check that can refuse it.
 */
#include "engine/document/mail/sibling_handoffs.h"

#include <cctype>
#include <cstring>

#include "engine/common/env/applog.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/items/items.h"
#include "engine/document/package/attachments.h"
#include "engine/document/package/package.h"
#include "engine/document/package/program_start.h"
#include "platform/cp932.h"
#include "platform/dynlib.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/print/printer.h"
#include "platform/trusted_start.h"
#include "platform/winpath.h"

namespace {

// The registration library, bound for one call and freed after it.
struct BoxBinding {
    // Null means nothing is bound; FreeBoxLibrary relies on this to know whether there is a handle
    // to release.
    qrx::LibraryHandle lib = nullptr;
    BoxInFn boxIn = nullptr;
    BoxIn2Fn boxIn2 = nullptr;
};
BoxBinding& Binding() {
    static BoxBinding b;
    return b;
}

bool IsEntryItem(const Tkdat& k) { return (k.flags & (ITEM_NOT_ENTRY | ITEM_TABLE)) == 0; }

// Leaves one byte of the field for the NUL: size 32 keeps at most 31 bytes, fewer if the cut would
// split a character.
std::string Field(const std::string& s, size_t size) { return s.substr(0, qrx::SafeCutLength(s, size - 1)); }

}  // namespace

std::string FindSiblingFile(const char* base, const char* ext, const char** namedIn) {
    const std::string name = std::string(base) + "." + ext;
    std::string path = GetProgramDir();
    if (namedIn) *namedIn = nullptr;
    if (!path.empty()) {
        AppendBackslashStr(path);
        path += name;
        // Only this place is tested for the file. The path built from the settings further down is
        // returned untested, so callers must check it themselves.
        if (qrx::FileExists(path)) return path;
    }
    path = ReadIniWithFallback(TrayIniPath(), kTrayIniFallback, "Install", "PATH", "", 261, namedIn);
    // No folder named: nothing, rather than a file at the drive's root.
    if (path.empty()) return {};
    AppendBackslashStr(path);
    return path + name;
}

// The first match wins. An item with empty content and a missing item give the same result.
std::string GetItemValueByName(const Tkdats* items, const std::string& name) {
    if (!items) return {};
    for (const Tkdat& k : items->items)
        if (IsEntryItem(k) && k.name == name) return k.content;
    return {};
}

std::vector<BoxInItem> ListItemValues(const Tkdats* items, size_t max) {
    std::vector<BoxInItem> out;
    if (items)
        for (const Tkdat& k : items->items) {
            // Tested before each push, so max counts the pairs without the end pair: with max 500
            // the vector holds up to 501 elements.
            if (out.size() >= max) break;
            if (IsEntryItem(k)) out.push_back({k.name.c_str(), k.content.c_str()});
        }
    out.push_back({nullptr, nullptr});
    return out;
}

// The record holds bare pointers into locals, the package state and packagePath, so all of them
// must stay unchanged until the library call returns.
int StoreInBox(qrx::Hwnd window, const char* packagePath, const Tkdats* items, const BoxSettingsReader& readSettings) {
    if (AppMessageBox(window, qrx::SJ("現在表示中の書類をポルナボックスに保管します").c_str(), "QrxView",
                      qrx::MB_OKCANCEL) != qrx::IDOK)
        return -1;
    const PackageState& p = Package();
    // A missing settings file or form record only leaves the fields null.
    std::vector<std::string> settings;
    // Clearing drops fields a failed reader may already have added, so the size tests below see
    // either a whole record or none.
    if (!readSettings || !readSettings(window, p.CurrentDocTitle, settings)) settings.clear();
    const size_t n = settings.size();
    // The texts stay alive for the call; the name fields keep their sizes.
    std::string values[5];
    // values uses the same index as settings, so slots 0 and 1 stay empty. With four fields (n =
    // 4), values[2] and values[3] are looked up and values[4] is not.
    for (size_t k = 2; k <= 4 && k < n; ++k) values[k] = GetItemValueByName(items, settings[k]);
    // These need names of their own: c_str() of a temporary would dangle before the library reads
    // the record.
    const std::string sendName = Field(p.SendName, 32), sendText = Field(p.SendText, 256);
    const std::string send2Name = Field(p.Send2Name, 32), send2Text = Field(p.Send2Text, 256);
    // Value-initialised, so the two reserved fields and every setting not filled below are null.
    BoxInRecord record{};
    record.sendName = sendName.c_str();
    record.sendStamp = p.SendStamp.data();
    record.sendText = sendText.c_str();
    record.send2Name = send2Name.c_str();
    record.send2Stamp = p.Send2Stamp.data();
    record.send2Text = send2Text.c_str();
    record.siteName = p.SiteName.c_str();
    record.docTitle = p.CurrentDocTitle.c_str();
    record.docName = p.CurrentDocName.c_str();
    record.packagePath = packagePath ? packagePath : "";
    // Each test guards the index it uses. With n = 3, setting1, setting2 and value2 are set, and
    // the fields for settings 3 and 4 stay null.
    if (n > 1) record.setting1 = settings[1].c_str();
    if (n > 2) record.setting2 = settings[2].c_str(), record.value2 = values[2].c_str();
    if (n > 3) record.setting3 = settings[3].c_str(), record.value3 = values[3].c_str();
    if (n > 4) record.setting4 = settings[4].c_str(), record.value4 = values[4].c_str();
    const char* listName = (n >= 6 && !settings[5].empty()) ? settings[5].c_str() : nullptr;

    std::string refused;
    // A load failure still returns 0, since -1 is kept for the user declining. A message appears
    // only when a reason came back.
    if (LoadBoxLibrary(&refused) != 0) {
        if (!refused.empty()) AppMessageBox(window, refused.c_str(), "QrxView", qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
        return 0;
    }
    const BoxBinding& b = Binding();
    char buffer1[256] = {}, buffer2[256] = {};
    // A library without BoxIn2 still gets the document through BoxIn.
    if (listName && b.boxIn2) {
        // The vector owns the pair array and must outlive the call; the texts still belong to the
        // items.
        std::vector<BoxInItem> list = ListItemValues(items, kBoxInItemMax);
        b.boxIn2(window, &record, buffer1, buffer2, listName, list.data());
    } else {
        // boxIn needs no null test here, because LoadBoxLibrary returns 0 only when it was found.
        b.boxIn(window, &record, buffer1, buffer2);
    }
    FreeBoxLibrary();
    return 0;
}

int LoadBoxLibrary(std::string* refused) {
    // Releases an earlier binding first, so that loading twice does not lose the old handle.
    FreeBoxLibrary();
    if (refused) refused->clear();
    BoxBinding& b = Binding();
    b.lib = qrx::LoadLibraryByName(kBoxLibraryName);
    if (!b.lib) {
        const char* namedIn = nullptr;
        const std::string folder =
            ReadIniWithFallback(TrayIniPath(), kTrayIniFallback, "Install", "PATH", "", 261, &namedIn);
        std::string use, cause;
        // The check receives both the settings file and the library file, since whoever can change
        // either decides what code runs. On success the path it put in `use` is loaded, not the
        // one built here.
        if (!folder.empty() &&
            qrx::MayUseNamed(SettingsFileOnDisk(namedIn), qrx::LibraryFileIn(qrx::ToLinuxPath(folder), kBoxLibraryName),
                             qrx::NamedUse::Load, use, cause))
            b.lib = qrx::LoadLibraryFile(use);
        // Stays empty when no folder is named, so the caller then has nothing to show.
        if (refused) *refused = cause;
    }
    if (!b.lib) return -1;
    b.boxIn = reinterpret_cast<BoxInFn>(qrx::GetProcAddressByName(b.lib, "BoxIn"));
    b.boxIn2 = reinterpret_cast<BoxIn2Fn>(qrx::GetProcAddressByName(b.lib, "BoxIn2"));
    // A library without BoxIn is not used at all.
    if (!b.boxIn) {
        FreeBoxLibrary();
        return -1;
    }
    return 0;
}

void FreeBoxLibrary() {
    BoxBinding& b = Binding();
    if (b.lib) qrx::FreeLibraryHandle(b.lib);
    // Clears the function pointers along with the handle; they would otherwise point into an
    // unloaded library. With nothing bound the call has no effect.
    b = BoxBinding{};
}

std::string FindTrayProgram(const char** namedIn) {
    std::string path = FindSiblingFile("Solvat", "exe", namedIn);
    // Tested again because FindSiblingFile does not check a path it takes from the settings.
    if (!path.empty() && qrx::FileExists(path)) return path;
    path = ReadIniWithFallback(UnitIniPath(), kUnitIniFallback, "Install", "SystemPath", "", 256, namedIn);
    if (path.empty()) return {};
    AppendBackslashStr(path);
    path += "Solvat.exe";
    if (qrx::FileExists(path)) return path;
    if (namedIn) *namedIn = nullptr;
    return std::string();
}

int StartTrayProgram(qrx::Hwnd window) {
    const char* namedIn = nullptr;
    const std::string program = FindTrayProgram(&namedIn);
    if (program.empty()) return -1;
    // No settings file named the folder, so the program lies beside the engine and starts
    // directly, without the check below.
    if (!namedIn) return StartProgram(program, {}) ? 0 : -1;
    std::string refused;
    if (StartProgramNamedIn(namedIn, program, {}, refused)) return 0;
    // Not found or not started stays unsaid, as it always was; a refusal
    // is said.
    if (!refused.empty()) AppMessageBox(window, refused.c_str(), "QrxView", qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
    return -1;
}

namespace {
// Kinds the print system reads itself.
bool PrintSystemReads(std::string ext) {
    // The cast matters for CP932 names: toupper is undefined for a negative char, which bytes from
    // 0x80 up can be.
    for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
    for (const char* k : {"PDF", "PS", "TXT", "CSV", "JPG", "JPEG", "PNG", "GIF", "BMP", "TIF", "TIFF"})
        if (ext == k) return true;
    return false;
}
}  // namespace

// A display position goes through AttachmentOrder to an index in KDocAry; both steps are
// range-checked, so a stale position or order entry gives -1.
int ShellPrintAttachment(qrx::Hwnd window, int position) {
    const PackageState& p = Package();
    if (position < 0 || size_t(position) >= p.AttachmentOrder.size()) return -1;
    const size_t index = p.AttachmentOrder[size_t(position)];
    if (index >= p.KDocAry.size()) return -1;
    const KDoc& d = p.KDocAry[index];
    if (!(d.attribute & 1) || d.tempName.empty()) return -1;
    // Printed by the print system for the kinds it reads, never by a
    // program the file's kind would start.
    const size_t dot = d.tempName.rfind('.');
    // The last dot counts: "plan.v2.pdf" gives "pdf", compared as "PDF". A name ending in a dot
    // gives an empty kind, which matches nothing.
    if (dot == std::string::npos || !PrintSystemReads(d.tempName.substr(dot + 1))) return -1;
    return qrx::PrintFileOnPrinter(qrx::ToLinuxPath(TempPathOf(d.tempName)), "") ? 0 : -1;
}
