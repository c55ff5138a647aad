#include "host/net/server_session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host/net/param_list.h"
#include "host/net/proxy_credentials.h"
#include "host/settings/online_switch.h"
#include "platform/cp932.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/folder_walk.h"
#include "platform/http.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "platform/winpath.h"
#include "platform/work_files.h"

namespace {}  // namespace

const ExchangeBuild& HostExchangeBuild() {
    static const ExchangeBuild build{
        "NORVEL System", false, true, 0, true, true, "イントラ接続時のID・ﾊﾟｽﾜｰﾄﾞを入力してください。",
        "qrxweb",        false};
    return build;
}

const ExchangeBuild& CsvLibraryExchangeBuild() {
    static const ExchangeBuild build{"PEKTA System",
                                     true,
                                     false,
                                     kCsvLibraryTimeoutMs,
                                     false,
                                     false,
                                     "プロキシサーバが、ID・ﾊﾟｽﾜｰﾄﾞを要求しています。",
                                     "qrxcsv",
                                     true,
                                     kCsvLibraryMinBytesPerSecond};
    return build;
}

namespace {

long& FixedTimeoutForTest() {
    static long ms = 0;
    return ms;
}

}  // namespace

void SetFixedTimeoutForTest(long ms) { FixedTimeoutForTest() = ms; }

namespace {

// A file written beside its target and renamed over it once complete, so
// an interrupted or refused transfer never leaves a damaged target.
class PendingFile {
public:
    PendingFile() = default;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile() { Discard(); }

    bool Open(const char* winTarget) {
        Discard();
        target_ = qrx::ToLinuxPath(winTarget);
        // Made anew under a name nobody can foresee; a process killed in
        // the middle of the transfer leaves it to the next start's sweep.
        fd_ = qrx::NewWorkFileAt(target_, ".part", temp_);
        if (fd_ < 0) {
            temp_.clear();
            return false;
        }
        // The user's alone until it is whole: its final mode comes as it
        // takes the target's place.
        return true;
    }
    bool IsOpen() const { return fd_ >= 0; }
    bool Write(const char* data, size_t n) { return qrx::FileWrite(fd_, data, n) == long(n); }
    // Empties it for a new try of the same request.
    bool Rewind() { return ::ftruncate(fd_, 0) == 0 && ::lseek(fd_, 0, SEEK_SET) == 0; }
    bool Commit() {
        if (fd_ < 0) return false;
        const bool ok = ::fsync(fd_) == 0 && ::close(fd_) == 0;
        fd_ = -1;
        // Never a link in the target's place (ReplaceFileWithAt syncs the
        // folder too, so the new name reaches the disk as well).
        if (!ok || !qrx::ReplaceFileWithAt(temp_, target_)) {
            Discard();
            return false;
        }
        temp_.clear();
        return true;
    }
    void Discard() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (!temp_.empty()) qrx::DeleteWorkFileAt(temp_);
        temp_.clear();
    }

private:
    std::string target_, temp_;
    int fd_ = -1;
};

bool IsSuccess(long status) { return status >= 200 && status < 300; }

// What one try receives.
struct Sink {
    bool get = false;
    const char* downloadFile = nullptr;
    std::string text;  // the reply text (POST)
    bool afterNul = false;
    PendingFile file;
    bool fileFailed = false;
    int fileError = 0;  // errno of the failure

    void Reset() {
        text.clear();
        afterNul = false;
        fileFailed = false;
        fileError = 0;
        if (file.IsOpen() && !file.Rewind()) Failed();
    }
    void Failed() {
        if (!fileFailed) fileError = errno ? errno : EIO;
        fileFailed = true;
    }
    bool EnsureFile() {
        if (file.IsOpen()) return true;
        errno = 0;
        if (!file.Open(downloadFile)) Failed();
        return !fileFailed;
    }
    bool Take(const char* data, size_t n, long status) {
        if (get) {
            // Only a successful answer reaches the target; an error page is dropped.
            if (!downloadFile || !IsSuccess(status)) return true;
            errno = 0;
            if (!EnsureFile() || !file.Write(data, n)) {
                Failed();
                return false;
            }
            return true;
        }
        size_t i = 0;
        if (!afterNul) {
            while (i < n && data[i] != '\0') ++i;
            text.append(data, i);
            if (i == n) return true;
            afterNul = true;
            ++i;
            if (downloadFile && !EnsureFile()) return false;
        }
        errno = 0;
        if (downloadFile && i < n && !file.Write(data + i, n - i)) {
            Failed();
            return false;
        }
        return true;
    }
};

void ShowError(std::string_view text, const char* caption) {
    qrx::ShowMessageBox(0, text, caption, qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
}

// Known proxy credentials go with the request, in the scheme the proxy
// offered (basic until it names another); without a password, none.
void UseProxyCredentials(qrx::HttpRequest& req, const std::string& id, const std::string& password, unsigned offered) {
    req.proxyUser = id;
    req.proxyPassword = password;
    req.proxyScheme = (offered == 0 || (offered & qrx::kHttpAuthBasic)) ? unsigned(qrx::kHttpAuthBasic) : offered;
}

}  // namespace

void ThrowPektaErr(int number) { throw PEKTA_Err(number); }

// The settings dialog's online switch stands in for the browser's offline
// mode, so the user's choice stops the exchange.
bool IsOfflineMode() { return !ReadOnlineSwitch(); }

CServerSession::CServerSession() : CServerSession(HostExchangeBuild()) {}

CServerSession::CServerSession(const ExchangeBuild& build) : build_(build) {
    if (!build_.timeoutSettings) {
        timeoutMs_ = FixedTimeoutForTest() > 0 ? FixedTimeoutForTest() : build_.fixedTimeoutMs;
        return;
    }
    const std::string& ini = NetUserIniPath();
    const int debug = qrx::GetProfileInt("PEKTA", "InetDebug", 0, ini);
    const long current = kDefaultReceiveTimeoutMs;
    auto showTimes = [](const char* utf8Format, long v) {
        char buf[256];
        std::snprintf(buf, sizeof buf, qrx::SJ(utf8Format).c_str(), int(v), int(v), int(v), int(v));
        ShowError(buf, "QRXWEB");
    };
    if (debug) showTimes("タイムアウト 設定前\n受信:%d\n送信:%d\n接続:%d\nD送信:%d", current);
    long t = qrx::GetProfileInt("PEKTA", "ReceiveTimeout", 0, ini);
    if (t <= 0) t = qrx::GetProfileInt("PEKTA", "ReceiveTimeout", 0, kMachineIniName);
    if (t <= 0) t = current;
    if (debug) {
        char buf[256];
        std::snprintf(buf, sizeof buf,
                      qrx::SJ("INI ファイルの設定値：%d \n デバッグ動作のため強制的に30分（1800000）に変更").c_str(),
                      int(t));
        ShowError(buf, "QRXWEB");
        t = 1800000;
    }
    timeoutMs_ = t;
    if (debug) showTimes("タイムアウト 設定後\n受信:%d\n送信:%d\n接続:%d\nD送信:%d", timeoutMs_);
}

int CServerSession::Request(const std::string& url, const std::string& form, std::string& reply, const char* uploadFile,
                            const char* downloadFile) {
    if (IsOfflineMode()) {
        ShowError(qrx::SJ("オフラインに設定されているため、交信出来ません。"), "QRXWEB");
        return 2;
    }
    const bool get = build_.allowGet && reply == kGetFileRequest;
    if (!build_.allowGet) reply.clear();  // the library's build starts from an empty reply
    status_ = 0;
    fileError_ = 0;
    Sink sink;
    // The download file the local folder did not take: the server answered,
    // so no protocol error is said where the caller says the true cause.
    auto fileFailed = [&]() -> int {
        if (!build_.fileFailureToCaller) ThrowPektaErr(1);
        fileError_ = sink.fileError ? sink.fileError : EIO;
        reply.clear();  // no answer to judge without its file
        return 1;
    };
    auto commit = [&]() {
        errno = 0;
        if (sink.file.Commit()) return true;
        sink.Failed();
        return false;
    };
    try {
        if (!IsWebAddress(url)) {
            ShowError(qrx::SJ("正しくないＵＲＬです"), "Error");
            ThrowPektaErr(1);
        }
        sink.get = get;
        sink.downloadFile = downloadFile && *downloadFile ? downloadFile : nullptr;

        qrx::HttpRequest req;
        req.url = url;
        req.get = get;
        req.userAgent = build_.agent;
        req.connectTimeoutMs = timeoutMs_;
        // An idle time-out, not a total one: large uploads may take long.
        req.idleTimeoutMs = timeoutMs_;
        req.minBytesPerSecond = build_.minBytesPerSecond;
        req.progress = progress_;
        req.headers.push_back("Accept: */*");
        if (build_.userAgentLine) req.headers.push_back("User-Agent: PEKTA");
        if (!get) {
            // The server reads the body as it is: no form type, no 100-continue.
            req.headers.push_back("Content-Type:");
            req.headers.push_back("Expect:");
            req.body = form;
        }
        int fd = -1;
        if (!get && uploadFile && *uploadFile) {
            // Read from its folder's descriptor as every file is: the package
            // made in the working folder is posted from that folder only.
            fd = qrx::FileOpen(uploadFile, qrx::kOpenRead);
            struct stat st {};
            if (fd < 0 || ::fstat(fd, &st) != 0) {
                if (fd >= 0) ::close(fd);
                // Nothing is sent without the file it should carry: the
                // file and why it could not be read.
                const int err = errno;
                ShowError(qrx::FileWithCause(fd < 0 ? qrx::FailureFor(uploadFile) : qrx::FailureOf(uploadFile, err)) +
                              "\n\n" + qrx::SJ("（Error Code : 2）"),
                          "CInternetException");
                return 2;
            }
            req.body += '\0';
            req.uploadFd = fd;
            req.uploadSize = st.st_size;
        }
        struct FdCloser {
            int fd;
            ~FdCloser() {
                if (fd >= 0) ::close(fd);
            }
        } closer{fd};

        std::string proxyId, proxyPw;
        if (LoadProxyCredentials(proxyId, proxyPw)) UseProxyCredentials(req, proxyId, proxyPw, 0);

        int retries = 0;
        bool changed = false;
        long status = 0;
        for (;;) {
            sink.Reset();
            const qrx::HttpResponse r =
                qrx::HttpPerform(req, [&sink](const char* data, size_t n, long st) { return sink.Take(data, n, st); });
            // The partial download goes with the sink.
            if (r.cancelled) return kRequestCancelled;
            if (r.error != 0 && r.status != 407) {
                if (sink.fileFailed) return fileFailed();
                // What failed, the address and, where the system told it, why.
                std::string failure = qrx::HttpFailureText(url, r);
                failure.resize(qrx::SafeCutLength(failure, 1024));  // the network layer's text holds no more
                if (!build_.errorCodeInMessage) {
                    ShowError(failure, "CInternetException");
                    return 2;
                }
                char buf[1200];
                std::snprintf(buf, sizeof buf, qrx::SJ("%s\n\n（Error Code : %d）").c_str(), failure.c_str(), r.error);
                ShowError(buf, "CInternetException");
                return 2;
            }
            status = r.status;
            status_ = status;
            if (retries > 1 || status != 407) break;
            CProxyPassDlg dlg(0, build_.resourceModule);
            dlg.prompt = qrx::SJ(build_.proxyPromptUtf8);
            dlg.id = proxyId;
            dlg.password = proxyPw;
            if (dlg.Execute() != qrx::IDOK) break;
            proxyId = dlg.id;
            proxyPw = dlg.password;
            changed = true;
            UseProxyCredentials(req, proxyId, proxyPw, r.proxyOffers);
            ++retries;
        }
        if (status == 200 && changed) SaveProxyCredentials(proxyId, proxyPw);
        if (status == 401) {
            ShowError(qrx::SJ("アクセス非許可"), "Error");
            ThrowPektaErr(1);
        }
        if (status == 301 || status == 302 || status == 303) {
            ShowError(qrx::SJ("リダイレクトエラー"), "Error");
            ThrowPektaErr(1);
        }
        if (sink.fileFailed) return fileFailed();
        if (get) {
            if (!IsSuccess(status)) return int(status);
            if (sink.downloadFile) {
                // An empty body still makes the target.
                if (!sink.EnsureFile() || !commit()) return fileFailed();
            }
            return 0;
        }
        reply += sink.text;
        if (sink.file.IsOpen() && !commit()) return fileFailed();
        return 0;
    } catch (const PEKTA_Err& e) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "ERROR No = %d", e.Number());
        ShowError(buf, "PEKTA_Err");
        return e.Number();
    }
}

int PostForm(const std::string& url, const std::string& form, std::string& reply, const char* uploadFile) {
    CServerSession session;
    session.Request(url, form, reply, uploadFile, nullptr);
    return 0;
}

int PostFormForDownload(const std::string& url, const std::string& form, std::string& reply, const char* downloadFile,
                        DownloadOutcome* outcome) {
    CServerSession session(CsvLibraryExchangeBuild());
    const int r = session.Request(url, form, reply, nullptr, downloadFile);
    if (outcome) {
        outcome->status = session.Status();
        outcome->fileError = session.DownloadFileError();
        outcome->cancelled = r == kRequestCancelled;
    }
    return 0;
}

std::string GetHelpUrl(std::string_view serverInfo) {
    CParamList list;
    list.Parse(serverInfo);
    return list.GetValue("*HLPURL");
}
