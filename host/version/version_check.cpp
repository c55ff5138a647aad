/*
 * Compares the installed viewer version with the one the server names, and builds the machine
 * report the server may request. CheckViewerVersion parses the server's text once and may run both
 * the update offer and the report, while NotifyVersionAtOpen takes parameters already parsed and
 * only shows a notice. For the report, the adapter list is filtered into one address string,
 * joined with the version flag and personal code in a form, and posted after the user agrees. The
 * replaceable adapter lister is the only state kept between calls.
 */
#include "host/version/version_check.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <set>
#include <sstream>

#include "host/app/host_state.h"
#include "host/app/qelto_api.h"
#include "host/doc/browser.h"
#include "host/net/param_list.h"
#include "host/net/server_session.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/profile.h"

namespace {

constexpr std::size_t kServerInfoSize = 2048;
constexpr const char* kFallbackIni = "xxxQRXWEB.INI";

// An empty function here means that GetMacAddresses reads sysfs.
AdapterLister& Lister() {
    static AdapterLister lister;
    return lister;
}

void ReadVersionFields(const char* text, int (&v)[4]) {
    // sscanf leaves the fields it cannot read untouched, so they must start at zero: "5.2" becomes
    // 5, 2, 0, 0, and an empty text four zeros.
    v[0] = v[1] = v[2] = v[3] = 0;
    std::sscanf(text, "%d.%d.%d.%d", &v[0], &v[1], &v[2], &v[3]);
}

// A file that cannot be read gives an empty line, which atoi turns into 0 and the address scan
// rejects.
std::string ReadSysFile(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The interface table from sysfs, sorted by index.
bool SystemAdapters(std::vector<NetAdapter>& out) {
    const std::string base = "/sys/class/net/";
    DIR* d = ::opendir(base.c_str());
    if (!d) return false;
    while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') continue;
        NetAdapter a;
        a.description = e->d_name;
        const std::string dir = base + e->d_name + "/";
        a.index = std::atoi(ReadSysFile(dir + "ifindex").c_str());
        a.hardwareType = std::atoi(ReadSysFile(dir + "type").c_str());
        // The address stays all zeros unless all six parts are read, and MacAddressList drops such
        // an adapter.
        unsigned b[6] = {};
        std::string addr = ReadSysFile(dir + "address");
        if (std::sscanf(addr.c_str(), "%x:%x:%x:%x:%x:%x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]) == 6)
            for (int i = 0; i < 6; ++i) a.mac[i] = static_cast<unsigned char>(b[i]);
        out.push_back(a);
    }
    ::closedir(d);
    // readdir promises no order, so sorting keeps the reported addresses in a steady sequence.
    std::sort(out.begin(), out.end(), [](const NetAdapter& x, const NetAdapter& y) { return x.index < y.index; });
    return true;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }

// Dial-up, tunnels and loopback carry no machine address worth reporting.
bool SkippedAdapter(const NetAdapter& a) {
    for (const char* p : {"WAN", "RAS", "Software Loopback Interface", "Teredo Tunneling Pseudo-Interface"})
        if (StartsWith(a.description, p)) return true;
    // sysfs supplies interface names rather than long descriptions, so for its entries the
    // hardware type and "lo" do most of the filtering.
    return a.hardwareType == 772 || a.hardwareType == 512 || a.hardwareType == 65534 || a.description == "lo";
}

std::string ServerInfo() {
    // Zero-filled, so without a GetSvrInfo function the result is an empty text and no parameter
    // is found.
    std::vector<char> buf(kServerInfoSize + 1, '\0');
    if (Qelto().GetSvrInfo) Qelto().GetSvrInfo(buf.data());
    buf[kServerInfoSize] = '\0';
    return buf.data();
}

void OfferUpdatePage(qrx::Hwnd window, const std::string& expected, const std::string& rurl) {
    const std::string installed = InstalledViewerVersion();
    if (CompareVersion(expected.c_str(), installed.c_str()) <= 0) return;
    std::string text;
    if (SelfUpdatingInstall())
        text = qrx::SJ("お使いのコンピュータに「NORVELビューア」の更新インストールを行います。　　\n\n") +
               qrx::SJ("ＯＫボタンを押して最新Verビューアの更新インストールを行ってください。") +
               qrx::SJ("\n\n\n現在のバージョン：");
    else
        text = qrx::SJ("お使いのコンピュータの 「NORVEL ビューア」 が更新されました。　　\n") +
               qrx::SJ("新しいビューアをサーバから取り込んで（ダウンロード）、\n") +
               qrx::SJ("ビューアを更新（インストール）してください。\n") + qrx::SJ("\n\n現在のバージョン：");
    text += installed + qrx::SJ("　→　更新後のバージョン：") + expected;
    if (qrx::ShowMessageBox(window, text, qrx::SJ("NORVEL ビューアの更新"),
                            qrx::MB_OKCANCEL | qrx::MB_ICONINFORMATION | qrx::MB_SYSTEMMODAL) != qrx::IDOK)
        return;
    // The browser is the only way out; a server address that is no web address is not opened.
    NavigateBrowser(HostFrameWindow, AppendQueryTo(rurl, "XCHKVER=" + UrlEncode(installed)), "");
}

void SendMachineReport(qrx::Hwnd window, const CParamList& info, const std::string& rurl) {
    std::string mverErr;
    const std::string mchk = info.GetValue("MCHKVER");
    if (!mchk.empty())
        mverErr = CompareVersion(mchk.c_str(), InstalledViewerVersion().c_str()) > 0 ? "1" : "0";
    // Tested before the question, so the user is not asked to approve a report that has nowhere to
    // go.
    if (!IsWebAddress(rurl)) return;
    // Machine identifiers leave the machine only with the user's consent.
    if (qrx::ShowMessageBox(window,
                            qrx::SJ("サーバからこのパソコンの情報（ネットワークアダプタのアドレスと個人コード）の"
                                    "送信を求められています。\n\n送信してよろしいですか？"),
                            AppTitle(), qrx::MB_YESNO | qrx::MB_ICONQUESTION) != qrx::IDYES)
        return;
    // Gathered only after a Yes. Neither result is checked: without adapters the report still goes
    // out, with an empty XCHKMAC.
    std::string macs, code;
    GetMacAddresses(macs);
    GetLanDeskPersonalCode(code);
    std::string reply;
    PostForm(rurl, MachineReportForm(macs, mverErr, code), reply, nullptr);
}

}  // namespace

int CompareVersion(const char* a, const char* b) {
    if (std::strcmp(a, b) == 0) return 0;
    int va[4], vb[4];
    ReadVersionFields(a, va);
    ReadVersionFields(b, vb);
    for (int i = 0; i < 4; ++i)
        if (va[i] != vb[i]) return va[i] > vb[i] ? 4 - i : -(4 - i);
    return 0;
}

std::string InstalledViewerVersion() {
    std::string v = qrx::GetProfileStr("Inst", "Ver", "", UserIniPath, 256);
    if (v.empty()) v = qrx::GetProfileStr("Inst", "Ver", "", kFallbackIni, 256);
    return v;
}

bool SelfUpdatingInstall() { return qrx::GetProfileInt("Inst", "Velkoro", 0, UserIniPath) != 0; }

// Unlike OfferUpdatePage this has no choice to act on: the box has only OK, and the open carries
// on afterwards.
void NotifyVersionAtOpen(qrx::Hwnd owner, const CParamList& serverInfo) {
    const std::string expected = serverInfo.GetValue("CHKVER");
    if (expected.empty()) return;
    const std::string installed = InstalledViewerVersion();
    if (CompareVersion(expected.c_str(), installed.c_str()) <= 0) return;
    std::string text;
    if (SelfUpdatingInstall())
        text = qrx::SJ("お使いのコンピュータに「NORVELビューア」の更新インストールを行います。　　\n\n") +
               qrx::SJ("ＯＫボタンを押して最新Verビューアの更新インストールを行ってください。") +
               qrx::SJ("\n\n現在のバージョン：") + installed + qrx::SJ("　→　更新後のバージョン：") + expected;
    else
        text = qrx::SJ("WEBサーバにあるビューアとバージョンが違います。") + qrx::SJ("\n\nサーバ側バージョン:") +
               expected + qrx::SJ("\n\nクライアント側バージョン:") + installed +
               qrx::SJ("\n\n 新しいバージョンのビューをダウンロードして下さい。");
    qrx::ShowMessageBox(owner, text, "QRXWEB", qrx::MB_OK | qrx::MB_ICONINFORMATION);
}

void CheckViewerVersion(qrx::Hwnd window) {
    CParamList info;
    info.Parse(ServerInfo());
    const std::string rurl = info.GetValue("RURL");
    const std::string expected = info.GetValue("XCHKVER");
    // The offer and the report are independent; both need RURL, and declining the first does not
    // stop the second.
    if (!expected.empty() && !rurl.empty()) OfferUpdatePage(window, expected, rurl);
    if (info.GetValue("XCHKMAC") == "CHK" && !rurl.empty()) SendMachineReport(window, info, rurl);
}

void SetAdapterLister(AdapterLister lister) { Lister() = std::move(lister); }

std::string MacAddressList(const std::vector<NetAdapter>& adapters) {
    std::string out;
    std::set<std::string> seen;
    for (const NetAdapter& a : adapters) {
        // Twelve hex digits and the closing NUL.
        char mac[13];
        std::snprintf(mac, sizeof mac, "%02X%02X%02X%02X%02X%02X", a.mac[0], a.mac[1], a.mac[2], a.mac[3], a.mac[4],
                      a.mac[5]);
        // The insert into the set comes last on purpose: a skipped adapter does not claim its
        // address, so a later adapter that counts can still report the same one.
        if (std::strcmp(mac, "000000000000") == 0 || SkippedAdapter(a) || !seen.insert(mac).second) continue;
        if (!out.empty()) out += '/';
        out += mac;
    }
    return out;
}

bool GetMacAddresses(std::string& out) {
    out.clear();
    std::vector<NetAdapter> adapters;
    bool ok = Lister() ? Lister()(adapters) : SystemAdapters(adapters);
    if (!ok) return false;
    out = MacAddressList(adapters);
    // True means that adapters were listed, not that one counted: with loopback alone the result
    // is true and the text empty.
    return !adapters.empty();
}

std::string LanDeskDataPath() { return "C:\\Program Files\\LANDesk\\LDClient\\LDCUSTOM.DAT"; }

std::string PersonalCodeFromText(const std::string& bytes) {
    const std::string& prefix = qrx::SJ("Forms - ユーザ入力情報 - 個人コード =");
    std::string line;
    // Lines are gathered byte by byte and judged at the line feed. Control bytes are dropped, so
    // the carriage return of a CRLF ending does not end up in the code. The unsigned test keeps
    // bytes from 0x80 up, which double-byte characters need.
    for (char c : bytes) {
        if (c == '\n') {
            if (line.compare(0, prefix.size(), prefix) == 0) {
                // Leading spaces go, trailing ones stay: " 123 " after the prefix answers "123 ".
                std::size_t p = prefix.size();
                while (p < line.size() && line[p] == ' ') ++p;
                return line.substr(p);
            }
            line.clear();
        } else if (static_cast<unsigned char>(c) >= 0x20) {
            line += c;
        }
    }
    // A last line without its line feed is not looked at.
    return {};
}

void GetLanDeskPersonalCode(std::string& out) {
    // Cleared first, so each early return leaves an empty code, which the form then omits.
    out.clear();
    const std::string path = LanDeskDataPath();
    if (!qrx::FileExists(path)) return;
    FILE* f = qrx::StreamOpen(path, "rb");
    if (!f) return;
    std::string bytes;
    char buf[4096];
    std::size_t n;
    // The file is a few lines; a runaway one is not read whole.
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && bytes.size() < (1u << 20)) bytes.append(buf, n);
    std::fclose(f);
    out = PersonalCodeFromText(bytes);
}

std::string MachineReportForm(const std::string& macs, const std::string& mverErr, const std::string& code) {
    std::string form;
    // The address field is present even when empty. The other two are added only with a value, and
    // a version flag of "0" is a value.
    AppendFormField(form, "XCHKMAC", macs);
    if (!mverErr.empty()) AppendFormField(form, "MVERERR", mverErr);
    if (!code.empty()) AppendFormField(form, "VKLDCID", code);
    return form;
}
