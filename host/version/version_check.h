#pragma once
// The viewer version the server expects, and the machine report it may ask
// for. The report names the machine (adapter addresses, the inventory
// client's personal code), so it is sent only when the user agrees, as a
// POSTed form rather than in an address.
#include <functional>
#include <string>
#include <vector>

#include "platform/types.h"

class CParamList;

// 0 for equal texts; else "%d.%d.%d.%d" of both (missing fields 0) and the
// first differing field: +-4 for the first ... +-1 for the fourth, positive
// when a is the higher.
int CompareVersion(const char* a, const char* b);

// "Inst"/"Ver" of UserIniPath, else of "xxxQRXWEB.INI".
std::string InstalledViewerVersion();
// "Inst"/"Velkoro": installations that update themselves get other words.
bool SelfUpdatingInstall();

// The notice of the open when "CHKVER" names a newer version.
void NotifyVersionAtOpen(qrx::Hwnd owner, const CParamList& serverInfo);
// Command 2001: "XCHKVER" (offer the update page) and "XCHKMAC" (report).
void CheckViewerVersion(qrx::Hwnd window);

// One adapter as the system lists it, in index order.
struct NetAdapter {
    int index = 0;
    std::string description;   // the interface's name
    int hardwareType = 1;      // ARPHRD_* (1 Ethernet, 512 PPP, 772 loopback, 65534 none)
    unsigned char mac[6] = {};
};
using AdapterLister = std::function<bool(std::vector<NetAdapter>& out)>;
// A null lister restores the system's (sysfs).
void SetAdapterLister(AdapterLister lister);
// "AABBCCDDEEFF/..." of the adapters that count; false when none were listed.
bool GetMacAddresses(std::string& out);
// The addresses of a list, filtered as GetMacAddresses does.
std::string MacAddressList(const std::vector<NetAdapter>& adapters);

// Inventory client's data file (Windows path).
std::string LanDeskDataPath();
// The personal code of the inventory file; empty without file or line.
void GetLanDeskPersonalCode(std::string& out);
// The same over the file's bytes.
std::string PersonalCodeFromText(const std::string& bytes);

// The report's form: XCHKMAC, MVERERR (when given) and VKLDCID (when not
// empty), each value encoded.
std::string MachineReportForm(const std::string& macs, const std::string& mverErr, const std::string& code);
