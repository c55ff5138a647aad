#include "host/app/zerivo_app.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#include "host/app/host_state.h"
#include "host/app/host_utils.h"
#include "host/app/op_log.h"
#include "platform/app.h"
#include "platform/cp932.h"
#include "platform/failure.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/folder_walk.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/trusted_start.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/resources.h"
#include "platform/winpath.h"
#include "platform/work_files.h"
#include "platform/write_operation.h"

#ifndef QRX_VERSION_TEXT
#define QRX_VERSION_TEXT "1.0.0.0"
#endif

namespace fs = std::filesystem;

namespace {

constexpr const char* kDocType = "QrXWeb.Document";

// "/p", "/Embedding" are switches; "/tmp/a.wqd", as the desktop hands a
// file over, is a path: a second slash, or a file of that name, tells them apart.
bool IsSwitch(const std::string& a) {
    if (a.empty()) return false;
    if (a[0] == '-') return true;
    if (a[0] != '/') return false;
    if (a.find('/', 1) != std::string::npos) return false;
    struct stat st;
    return !qrx::StatWalked(qrx::Cp932ToUtf8(a), st, qrx::LastLink::Keep);
}

std::string JoinArgs(const std::vector<std::string>& args) {
    std::string s;
    for (const auto& a : args) s += (s.empty() ? "" : " ") + a;
    return s;
}

bool IsRegistrationLine(const std::string& line) { return line == "/RegServer" || qrx::EqualsNoCase(line, "/reg"); }

std::string XdgDataHome() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return x;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.local/share";
}

// Writes a whole file under its lock through a work file of this process:
// two programs registering at once never share a work file.
bool WriteDesktopFile(const fs::path& file, const std::string& text) {
    if (!qrx::MayChangeFileAt(file.string())) return false;
    // A home whose name the code page cannot hold: the file has no name
    // here, and the operation says so.
    if (!qrx::Cp932HoldsUtf8(file.string())) {
        qrx::NoteFileNotWritten(qrx::NoCp932NameFailure(file.string()));
        return false;
    }
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    return qrx::RewriteSharedFile(qrx::ToWindowsPath(file.string()), text);
}

}  // namespace

std::string HostFileArgument(const std::string& arg) {
    if (arg.empty() || arg.find("://") != std::string::npos) return arg;
    if (arg.size() >= 2 && arg[1] == ':' && std::isalpha(static_cast<unsigned char>(arg[0]))) return arg;
    // A Linux path, as the desktop hands it over, taken as Linux takes it
    // (a ".." after a link goes up from where the link leads): its Windows
    // form.
    return qrx::ToWindowsPath(qrx::ResolvedLinuxPath(qrx::Cp932ToUtf8(arg)));
}

HostCommandLine ParseHostCommandLine(const std::vector<std::string>& args) {
    HostCommandLine c;
    c.registerOnly = IsRegistrationLine(JoinArgs(args));
    std::vector<std::string> plain;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!IsSwitch(a)) {
            plain.push_back(a);
            continue;
        }
        std::string sw = qrx::LowerAscii(a.substr(1));
        if (sw == "embedding" || sw == "automation") c.embedding = true;
        if (qrx::EqualsNoCase(a, "-b")) c.hideSiblingButtons = true;
        if (sw == "p" || sw == "pt") c.print = true;
        if (sw == "pt") {
            // "/pt file printer driver port"
            for (int k = 0; k < 4 && i + 1 < args.size(); ++k) {
                const std::string& v = args[++i];
                (k == 0 ? c.file : k == 1 ? c.printer : k == 2 ? c.driver : c.port) = v;
            }
            // A printer named by a ".pdf" file is that file: a Linux path
            // takes its Windows form, as a document path does.
            c.printerAsGiven = c.printer;
            if (c.printer.size() > 4 && qrx::EqualsNoCase(c.printer.substr(c.printer.size() - 4), ".pdf"))
                c.printer = HostFileArgument(c.printer);
        }
    }
    if (c.file.empty() && !plain.empty()) {
        c.file = plain.front();
        plain.erase(plain.begin());
    }
    // One process serves one document.
    c.notOpened = std::move(plain);
    c.fileAsGiven = c.file;
    c.file = HostFileArgument(c.file);
    return c;
}

std::string UnnamedFileText(const std::vector<std::string>& utf8Args) {
    // The path as Linux takes it; an address is no file.
    const auto unnamed = [](const std::string& arg) {
        return !arg.empty() && arg.find("://") == std::string::npos && !qrx::Cp932HoldsUtf8(arg);
    };
    const auto said = [](const char* heading, const std::string& arg) {
        return qrx::FailureText(qrx::SJ(heading), qrx::NoCp932NameFailure(qrx::ResolvedLinuxPath(arg)));
    };
    bool fileSeen = false;
    for (size_t i = 0; i < utf8Args.size(); ++i) {
        const std::string& a = utf8Args[i];
        if (!IsSwitch(a)) {
            if (!fileSeen && unnamed(a)) return said("書類ファイルを開けません。", a);
            fileSeen = true;
            continue;
        }
        if (!qrx::EqualsNoCase(a.substr(1), "pt")) continue;
        // "/pt file printer driver port": the printer may be a PDF file.
        const size_t values = std::min<size_t>(4, utf8Args.size() - 1 - i);
        if (values > 0 && unnamed(utf8Args[i + 1])) return said("書類ファイルを開けません。", utf8Args[i + 1]);
        if (values > 1 && unnamed(utf8Args[i + 2])) return said("書類を印刷できませんでした。", utf8Args[i + 2]);
        fileSeen = fileSeen || values > 0;
        i += values;
    }
    return std::string();
}

void CollectCommandSwitches(const std::vector<std::string>& args) {
    HostOptionText.clear();
    PrintOptionText.clear();
    for (const auto& a : args) {
        if (!IsSwitch(a)) continue;
        if (a.size() > 1) HostOptionText += a.substr(1) + "\n";
        if (a.size() > 1 && (a[1] == 'U' || a[1] == 'u')) PrintOptionText = "U";
    }
}

namespace {

// Whether nobody but the user or the system can change the settings file,
// or, while it is not there yet, the folder it is to be made in.
bool SettingsOfTheUsersAlone(const std::string& file, std::string& why) {
    const std::string linux = qrx::ToLinuxPath(qrx::ResolveProfilePath(file));
    if (qrx::OnlyOwnCanChange(linux, why)) return true;
    if (errno != ENOENT) return false;
    const size_t slash = linux.rfind('/');
    return slash != std::string::npos && qrx::OnlyOwnCanChange(slash ? linux.substr(0, slash) : "/", why);
}

}  // namespace

void MergeDefaultIni(const std::string& target) {
    const std::string defaults = qrx::WindowsFolder() + "\\QRXWEB.INI";
    std::vector<char> names(16380), section(16380);
    size_t n = qrx::GetProfileString(nullptr, nullptr, "", names.data(), names.size(), defaults);
    if (n == 0 || !names[0]) return;
    // Defaults the root's group may change never go into settings of the
    // user's alone: the places and programs they name would count there as
    // the user's own choice.
    std::string why, own;
    if (!SettingsOfTheUsersAlone(defaults, why) && SettingsOfTheUsersAlone(target, own)) {
        qrx::NoteCannotUse(qrx::ResolveProfilePath(defaults) + qrx::SJ(" の既定の設定を ") +
                           qrx::ResolveProfilePath(target) + qrx::SJ(" に写しませんでした（") + why + qrx::SJ("）。"));
        return;
    }
    // The keys tested and written under one hold of the file, in one
    // rewrite: a value another program writes meanwhile is never put back
    // to the default.
    qrx::FileRewriteLock hold;
    if (!hold.Take(qrx::ResolveProfilePath(target))) return;
    std::vector<qrx::ProfileEntry> missing;
    for (size_t i = 0; i < n && names[i];) {
        std::string sec(&names[i]);
        i += sec.size() + 1;
        // Each key of the default file's section, read one by one.
        size_t k = qrx::GetProfileString(sec.c_str(), nullptr, "", section.data(), section.size(), defaults);
        for (size_t j = 0; j < k && section[j];) {
            std::string key(&section[j]);
            j += key.size() + 1;
            std::string line = key + "=" + qrx::GetProfileStr(sec.c_str(), key.c_str(), "", defaults, 16380);
            std::string name = GetDelimitedField(line, 0, '=');
            std::string value = GetDelimitedField(line, 1, '=');
            if (name.empty()) continue;
            if (!qrx::GetProfileStr(sec.c_str(), name.c_str(), "", target, 1024).empty()) continue;
            missing.push_back({sec, name, value});
        }
    }
    if (!missing.empty()) qrx::WriteProfileStrings(missing, target);
}

bool CheckRegistration(const HostCommandLine& cmd, bool wholeLineIsRegistration) {
    using qrx::RegRoot;
    // Tested and repaired under one hold of the store.
    qrx::RegStoreHold hold(RegRoot::ClassesRoot);
    bool needed = false;
    auto ext = qrx::RegGetValue(RegRoot::ClassesRoot, ".wqd", "");
    if (!qrx::RegKeyExists(RegRoot::ClassesRoot, ".wqd")) {
        needed = true;
    } else if (!ext || ext->data != kDocType) {
        qrx::RegDeleteTree(RegRoot::ClassesRoot, ".wqd");
        needed = true;
    }
    if (qrx::RegKeyExists(RegRoot::ClassesRoot, "QRXVIEW.Application.1")) {
        qrx::RegDeleteTree(RegRoot::ClassesRoot, "QRXVIEW.Document.1");
        qrx::RegDeleteTree(RegRoot::ClassesRoot, ".wqd");
        qrx::RegDeleteTree(RegRoot::ClassesRoot, "QRXVIEW.Application.1");
        needed = true;
    } else if (!qrx::RegKeyExists(RegRoot::ClassesRoot, "QrxWeb.Document")) {
        needed = true;
    }
    if (wholeLineIsRegistration) {
        qrx::RegDeleteTree(RegRoot::ClassesRoot, "Applications\\qrxview.exe");
        qrx::RegDeleteTree(RegRoot::ClassesRoot, "Applications\\QrXWeb.exe");
    }
    (void)cmd;
    return needed;
}

void RegisterDocumentType() {
    using qrx::RegRoot;
    // The flags read, tested and written under one hold of the store: a
    // change another program makes in between is not undone.
    qrx::RegStoreHold hold(RegRoot::ClassesRoot);
    auto flags = qrx::RegGetValue(RegRoot::ClassesRoot, kDocType, "EditFlags");
    if (flags && flags->data.size() >= 4) {
        if (!(static_cast<unsigned char>(flags->data[2]) & 1)) {
            flags->data[2] = static_cast<char>(flags->data[2] | 1);
            qrx::RegSetValue(RegRoot::ClassesRoot, kDocType, "EditFlags", *flags);
        }
    } else {
        qrx::RegSetValue(RegRoot::ClassesRoot, kDocType, "EditFlags",
                         {qrx::RegType::Binary, std::string("\0\0\1\0", 4)});
    }
    qrx::RegSetValue(RegRoot::ClassesRoot, ".wqd", "Content Type", {qrx::RegType::String, "application/x-wqd"});
    const std::string types = "MIME\\Database\\Content Type\\";
    qrx::RegSetValue(RegRoot::ClassesRoot, types + "application/x-wqd", "Extension", {qrx::RegType::String, ".wqd"});
    // A store written when '/' still parted key names holds the type as
    // two keys, "application" and "x-wqd" under it: they go.
    if (qrx::RegKeyExists(RegRoot::ClassesRoot, types + "application\\x-wqd")) {
        qrx::RegDeleteTree(RegRoot::ClassesRoot, types + "application\\x-wqd");
        if (qrx::RegSubKeys(RegRoot::ClassesRoot, types + "application").empty())
            qrx::RegDeleteTree(RegRoot::ClassesRoot, types + "application");
    }
}

void WriteInstallInfo() {
    qrx::WriteProfileString("Inst", "Ver", GetFileVersionText().c_str(), UserIniPath);
    qrx::WriteProfileString("Inst", "Dir", RemoveTrailingBackslash(ProgramFolder()).c_str(), UserIniPath);
}

namespace {

std::string DesktopEntryText() {
    // The program is started by its full path, so the entry works from any
    // installed or built tree; the desktop splits the quoted argument vector.
    std::string exec = qrx::ProgramFolderLinux() + "/qrxweb";
    std::string quoted = "\"";
    for (char c : exec) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=QrXWeb\n"
           "Comment=QrXWeb Document\n"
           "Exec=" +
           quoted +
           " %f\n"
           "MimeType=application/x-wqd;\n"
           "NoDisplay=true\n"
           "Terminal=false\n";
}

}  // namespace

bool InstalledHandoverInUse() {
    std::error_code ec;
    const fs::path share = fs::path(qrx::ProgramFolderLinux()).parent_path() / "share";
    if (!fs::exists(share / "applications" / "qrxweb.desktop", ec)) return false;
    const char* env = std::getenv("XDG_DATA_DIRS");
    const std::string dirs = env && *env ? env : "/usr/local/share:/usr/share";
    const fs::path mine = fs::weakly_canonical(share, ec);
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        if (!dir.empty() && fs::weakly_canonical(fs::path(dir), ec) == mine) return true;
        start = end + 1;
    }
    return false;
}

bool DesktopHandoverCurrent() {
    if (InstalledHandoverInUse()) return true;
    std::ifstream in(fs::path(XdgDataHome()) / "applications" / "qrxweb.desktop", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return in.good() || in.eof() ? text == DesktopEntryText() : false;
}

bool RegisterDesktopHandover() {
    fs::path data = XdgDataHome();
    std::string mime =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"application/x-wqd\">\n"
        "    <comment>QrXWeb Document</comment>\n"
        "    <glob pattern=\"*.wqd\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n";
    std::string desktop = DesktopEntryText();
    const bool mimeWritten = WriteDesktopFile(data / "mime" / "packages" / "qrxweb-wqd.xml", mime);
    const bool ok = WriteDesktopFile(data / "applications" / "qrxweb.desktop", desktop) && mimeWritten;
    // The MIME cache is rebuilt when the tool exists; without it the
    // package is read at the next rebuild. No package written, nothing to
    // rebuild.
    if (!mimeWritten) return false;
    for (const char* dir : {"/usr/bin/update-mime-database", "/bin/update-mime-database"}) {
        if (::access(dir, X_OK) == 0) {
            qrx::StartDetached(dir, {(data / "mime").string()});
            break;
        }
    }
    return ok;
}

void RunRegistration() {
    qrx::RegSetValue(qrx::RegRoot::ClassesRoot, ".wqd", "", {qrx::RegType::String, kDocType});
    qrx::RegSetValue(qrx::RegRoot::ClassesRoot, kDocType, "", {qrx::RegType::String, "QrXWeb Document"});
    qrx::RegSetValue(qrx::RegRoot::ClassesRoot, std::string(kDocType) + "\\shell\\open\\command", "",
                     {qrx::RegType::String, qrx::ProgramFilePath() + " \"%1\""});
    MergeDefaultIni(UserIniPath);
    RegisterDocumentType();
    WriteInstallInfo();
    // An installed tree the desktop already knows needs no entry per user.
    if (!InstalledHandoverInUse()) RegisterDesktopHandover();
}

std::string GetFileVersionText() { return QRX_VERSION_TEXT; }

bool CZerivoApp::InitInstance(const std::vector<std::string>& args, const HostCallbackSet& callbacks) {
    // The start's writes (registration, its repair, the version) are one
    // operation: a settings file another program keeps costs one wait, and
    // what was not written is said once.
    qrx::WriteOperation op(0, AppTitle());
    // Work files a killed program left (beside the settings files and the
    // registry store too) go at every start, whatever the start is for.
    qrx::SweepDeadWorkFiles();
    InitHostPaths();
    qrx::CreateFolder(qrx::SplitPath(UserIniPath).drive + "\\JOV");
    if (!LoadEngine(std::string(), callbacks)) return false;
    ProgramInstance = reinterpret_cast<std::uintptr_t>(this);

    const std::string line = JoinArgs(args);
    cmd_ = ParseHostCommandLine(args);
    bool needed = CheckRegistration(cmd_, IsRegistrationLine(line));

    qrx::WriteProfileString("Inst", "Ver", GetFileVersionText().c_str(), UserIniPath);
    if (cmd_.print && Qelto().CommandCall) Qelto().CommandCall("SET_DirectPrintMode");
    CollectCommandSwitches(args);
    if (cmd_.embedding) RunningEmbedded = true;
    if (cmd_.hideSiblingButtons) SiblingButtonsShown = false;

    idleHook_ = qrx::AddIdleHook(
        [](long count) { return Qelto().IdleAction && (Qelto().IdleAction(static_cast<int>(count)) & 0xFF) != 0; });
    ppHook_ =
        qrx::AddPreTranslateHook([](qrx::Msg& msg) { return Qelto().PPMsg && (Qelto().PPMsg(&msg) & 0xFF) != 0; });

    if (cmd_.registerOnly) {
        RunRegistration();
        return false;
    }
    // The desktop's hand-over is part of the registration: a missing or
    // moved program's entry is written again on this start.
    if (needed || !DesktopHandoverCurrent()) RunRegistration();
    if (line.empty()) {
        RunRegistration();
        // A registration not written whole is not said to be done: the
        // operation names what was not written.
        if (!op.Failed())
            qrx::ShowMessageBox(0, qrx::SJ("プログラムの登録が完了しました。"), AppTitle(),
                                qrx::MB_OK | qrx::MB_ICONINFORMATION);
        return false;
    }
    // Without a hosting browser the embedding switch brings no document of
    // its own: a file on the same line is still opened.
    wantsDocument_ = !cmd_.file.empty();
    if (wantsDocument_) std::fputs(NotOpenedNote(cmd_).c_str(), stderr);
    return wantsDocument_;
}

int CZerivoApp::ExitInstance() {
    qrx::WriteOperation op(0, AppTitle());
    if (idleHook_ >= 0) qrx::RemoveIdleHook(idleHook_);
    if (ppHook_ >= 0) qrx::RemovePreTranslateHook(ppHook_);
    idleHook_ = ppHook_ = -1;
    UnloadEngine();
    AppendOpeLog(qrx::SJ("▲▲▲プログラム終了▲▲▲"));
    if (EndingLockHandle >= 0) {
        qrx::FileClose(EndingLockHandle);
        EndingLockHandle = -1;
    }
    return 0;
}

bool CheckHostResources() {
    // The menu of the program's own frame stands for the whole set.
    if (qrx::ModuleResources("qrxweb").Menu(128)) return true;
    const std::string text =
        qrx::SJ("プログラムのリソースが見つかりません。\nqrxweb をインストールし直してください。\n\n探した場所: ") +
        qrx::Utf8ToCp932(qrx::ResourceFolder());
    if (!qrx::MessageBoxesGoToStandardError()) std::fprintf(stderr, "%s\n", qrx::Cp932ToUtf8(text).c_str());
    qrx::ShowMessageBox(0, text, "qrxweb", qrx::MB_OK | qrx::MB_ICONHAND);
    return false;
}

std::string HostUsageText() {
    return "使い方: qrxweb [スイッチ...] 書類.wqd\n"
           "       qrxweb [スイッチ...] http://... または https://... (書類のアドレス)\n"
           "\n"
           "書類 (.wqd) をファイルまたはアドレスから開きます。\n"
           "書類は一度に一つだけ開きます。二つ以上を指定したときは最初の書類を開き、\n"
           "残りは開きません。\n"
           "\n"
           "  (引数なし)          プログラムを登録して (デスクトップで .wqd を開くプログラムにして) 終了します\n"
           "  /RegServer, /reg    登録だけを行って終了します\n"
           "  /p 書類             書類を既定のプリンタで印刷して終了します\n"
           "  /pt 書類 出力先     書類を出力先に印刷して終了します。出力先はプリンタ名、\n"
           "                      または .pdf で終わるファイルのパス (PDF ファイルに書き出します)\n"
           "  -b                  関連製品のボタンを表示しません\n"
           "  /U                  印刷の指定を書類に渡します\n"
           "  /Embedding          ブラウザから渡された書類として開きます\n"
           "  --help              この説明を表示します\n"
           "\n"
           "\"-\" か \"/\" で始まるその他の引数は、その文字を除いて書類を開くときのオプションになります。\n";
}

bool ShowsADocument(const HostCommandLine& cmd) { return !cmd.registerOnly && !cmd.print && !cmd.file.empty(); }

std::string NotOpenedNote(const HostCommandLine& cmd) {
    if (cmd.notOpened.empty()) return std::string();
    std::string others;
    for (const auto& a : cmd.notOpened) others += (others.empty() ? "" : " ") + qrx::Cp932ToUtf8(a);
    return "qrxweb: 書類は一度に一つだけ開きます。" + qrx::Cp932ToUtf8(cmd.fileAsGiven) + " を開き、" + others +
           " は開きません。\n";
}

int CZerivoApp::Main(int argc, char** argv, const HostCallbackSet& callbacks, const DocumentRunner& runner) {
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--help") {
            std::fputs(HostUsageText().c_str(), stdout);
            return 0;
        }
    if (argc <= 1) {
        // The registration below says it is done; how to open a document is
        // said here for whoever started the program from a terminal.
        std::fputs(HostUsageText().c_str(), stderr);
    }
    qrx::SetCommandLine(argc, argv);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(qrx::Utf8ToCp932(argv[i]));
    if (const HostCommandLine cmd = ParseHostCommandLine(args); ShowsADocument(cmd)) {
        if (!qrx::AppInitWithScreen(argc, argv)) return 2;
    } else if (cmd.print) {
        // A print shows no window: it needs no screen, and one named that
        // refuses or never answers must not keep it from printing.
        qrx::AppInitOffscreen(argc, argv);
    } else {
        qrx::AppInit(argc, argv);
    }
    if (!CheckHostResources()) {
        qrx::AppShutdown();
        return 1;
    }
    // A file whose name the code page cannot hold is said as such, before
    // anything is started: it would be taken for another, missing one.
    if (const std::string unnamed = UnnamedFileText(std::vector<std::string>(argv + 1, argv + argc));
        !unnamed.empty()) {
        if (!qrx::MessageBoxesGoToStandardError()) std::fprintf(stderr, "%s\n", qrx::Cp932ToUtf8(unnamed).c_str());
        qrx::ShowMessageBox(0, unnamed, AppTitle(), qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
        qrx::AppShutdown();
        return 1;
    }
    CZerivoApp app;
    int rc = 0;
    if (app.InitInstance(args, callbacks) && app.WantsDocument()) {
        rc = runner ? runner(app.Command()) : 1;
    } else if (!LastEngineError().empty()) {
        rc = 1;
    }
    app.ExitInstance();
    qrx::AppShutdown();
    // Ended by a logout or a closed terminal, as a killed program reports it.
    if (qrx::EndingSignal()) rc = 128 + qrx::EndingSignal();
    return rc;
}
