#include "host/settings/online_switch.h"
#include "host/net/server_session.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host/net/param_list.h"
#include "host/net/proxy_credentials.h"
#include "platform/cp932.h"
#include "platform/http.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "platform/winpath.h"

namespace {

const char* kAgent = "NORVEL System";

void InitCurlOnce() {
    static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)done;
}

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
        temp_ = target_ + ".partXXXXXX";
        fd_ = ::mkstemp(temp_.data());
        if (fd_ < 0) {
            temp_.clear();
            return false;
        }
        ::fchmod(fd_, 0644);
        return true;
    }
    bool IsOpen() const { return fd_ >= 0; }
    bool Write(const char* data, size_t n) {
        while (n > 0) {
            const ssize_t w = ::write(fd_, data, n);
            if (w < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            data += w;
            n -= size_t(w);
        }
        return true;
    }
    // Empties it for a new try of the same request.
    bool Rewind() { return ::ftruncate(fd_, 0) == 0 && ::lseek(fd_, 0, SEEK_SET) == 0; }
    bool Commit() {
        if (fd_ < 0) return false;
        const bool ok = ::fsync(fd_) == 0 && ::close(fd_) == 0;
        fd_ = -1;
        if (!ok || std::rename(temp_.c_str(), target_.c_str()) != 0) {
            Discard();
            return false;
        }
        temp_.clear();
        return true;
    }
    void Discard() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (!temp_.empty()) ::unlink(temp_.c_str());
        temp_.clear();
    }

private:
    std::string target_, temp_;
    int fd_ = -1;
};

// The request body: the form, for an upload one NUL and the file, read on
// demand so large files are never held whole.
struct Body {
    std::string head;
    int fd = -1;
    curl_off_t fileSize = 0;
    curl_off_t pos = 0;
    curl_off_t Total() const { return curl_off_t(head.size()) + fileSize; }
};

size_t ReadBody(char* buf, size_t size, size_t nitems, void* user) {
    auto* b = static_cast<Body*>(user);
    const size_t room = size * nitems;
    size_t done = 0;
    while (done < room && b->pos < b->Total()) {
        if (b->pos < curl_off_t(b->head.size())) {
            const size_t n = std::min(room - done, b->head.size() - size_t(b->pos));
            std::memcpy(buf + done, b->head.data() + b->pos, n);
            done += n;
            b->pos += curl_off_t(n);
        } else {
            const curl_off_t at = b->pos - curl_off_t(b->head.size());
            const size_t want = size_t(std::min<curl_off_t>(curl_off_t(room - done), b->fileSize - at));
            const ssize_t r = ::pread(b->fd, buf + done, want, at);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return CURL_READFUNC_ABORT;  // the file shrank under us
            done += size_t(r);
            b->pos += r;
        }
    }
    return done;
}

int SeekBody(void* user, curl_off_t offset, int origin) {
    auto* b = static_cast<Body*>(user);
    if (origin != SEEK_SET || offset < 0 || offset > b->Total()) return CURL_SEEKFUNC_FAIL;
    b->pos = offset;
    return CURL_SEEKFUNC_OK;
}

// What one try receives.
struct Sink {
    CURL* curl = nullptr;
    bool get = false;
    const char* downloadFile = nullptr;
    std::string text;  // the reply text (POST)
    bool afterNul = false;
    PendingFile file;
    bool fileFailed = false;

    void Reset() {
        text.clear();
        afterNul = false;
        fileFailed = false;
        if (file.IsOpen() && !file.Rewind()) fileFailed = true;
    }
    bool EnsureFile() {
        if (file.IsOpen()) return true;
        if (!file.Open(downloadFile)) fileFailed = true;
        return !fileFailed;
    }
};

long StatusOf(CURL* curl) {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

bool IsSuccess(long status) { return status >= 200 && status < 300; }

size_t WriteReply(char* data, size_t size, size_t nmemb, void* user) {
    auto* s = static_cast<Sink*>(user);
    const size_t n = size * nmemb;
    if (s->get) {
        // Only a successful answer reaches the target; an error page is dropped.
        if (!s->downloadFile || !IsSuccess(StatusOf(s->curl))) return n;
        if (!s->EnsureFile() || !s->file.Write(data, n)) {
            s->fileFailed = true;
            return 0;
        }
        return n;
    }
    size_t i = 0;
    if (!s->afterNul) {
        while (i < n && data[i] != '\0') ++i;
        s->text.append(data, i);
        if (i == n) return n;
        s->afterNul = true;
        ++i;
        if (s->downloadFile && !s->EnsureFile()) return 0;
    }
    if (s->downloadFile && i < n && !s->file.Write(data + i, n - i)) {
        s->fileFailed = true;
        return 0;
    }
    return n;
}

// The receive time-out: the transfer ends once no byte has moved, either
// way, for the set time (libcurl's low-speed check averages over its
// window and fires seconds late after an upload).
struct IdleWatch {
    long timeoutMs = 0;
    curl_off_t down = -1, up = -1;
    std::chrono::steady_clock::time_point last;
    bool timedOut = false;

    void Start() {
        down = up = -1;
        last = std::chrono::steady_clock::now();
        timedOut = false;
    }
};

int WatchIdle(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* w = static_cast<IdleWatch*>(user);
    const auto now = std::chrono::steady_clock::now();
    if (dlnow != w->down || ulnow != w->up) {
        w->down = dlnow;
        w->up = ulnow;
        w->last = now;
        return 0;
    }
    if (now - w->last >= std::chrono::milliseconds(w->timeoutMs)) {
        w->timedOut = true;
        return 1;
    }
    return 0;
}

// The authentication schemes a proxy's 407 offers (Proxy-Authenticate).
size_t NoteProxyOffer(char* data, size_t size, size_t nitems, void* user) {
    const size_t n = size * nitems;
    const std::string_view line(data, n);
    constexpr std::string_view kHeader = "proxy-authenticate:";
    if (line.size() > kHeader.size() && qrx::EqualsNoCase(line.substr(0, kHeader.size()), kHeader)) {
        std::string_view scheme = line.substr(kHeader.size());
        while (!scheme.empty() && scheme.front() == ' ') scheme.remove_prefix(1);
        scheme = scheme.substr(0, scheme.find_first_of(" \r\n"));
        unsigned long& offered = *static_cast<unsigned long*>(user);
        if (qrx::EqualsNoCase(scheme, "Basic"))
            offered |= CURLAUTH_BASIC;
        else if (qrx::EqualsNoCase(scheme, "Digest"))
            offered |= CURLAUTH_DIGEST;
        else if (qrx::EqualsNoCase(scheme, "NTLM"))
            offered |= CURLAUTH_NTLM;
        else if (qrx::EqualsNoCase(scheme, "Negotiate"))
            offered |= CURLAUTH_NEGOTIATE;
    }
    return n;
}

// Known credentials go with the first request, in the scheme the proxy
// offered (basic until it says otherwise); no password, no credentials.
void SetProxyCredentials(CURL* c, const std::string& id, const std::string& password, unsigned long offered) {
    if (id.empty() || password.empty()) {
        curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, nullptr);
        curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, nullptr);
        return;
    }
    const unsigned long scheme = (offered == 0 || (offered & CURLAUTH_BASIC)) ? CURLAUTH_BASIC : offered;
    curl_easy_setopt(c, CURLOPT_PROXYAUTH, long(scheme));
    curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, id.c_str());
    curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, password.c_str());
}

void ShowError(std::string_view text, const char* caption) {
    qrx::ShowMessageBox(0, text, caption, qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

void ThrowPektaErr(int number) { throw PEKTA_Err(number); }

// The settings dialog's online switch stands in for the browser's offline
// mode, so the user's choice stops the exchange.
bool IsOfflineMode() { return !ReadOnlineSwitch(); }

CServerSession::CServerSession() {
    InitCurlOnce();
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
    const bool get = reply == kGetFileRequest;
    Body body;
    Sink sink;
    try {
        if (!IsWebAddress(url)) {
            ShowError(qrx::SJ("正しくないＵＲＬです"), "Error");
            ThrowPektaErr(1);
        }
        std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
        if (!curl) {
            ShowError("curl_easy_init\n\n" + qrx::SJ("（Error Code : 2）"), "CInternetException");
            return 2;
        }
        CURL* c = curl.get();
        sink.curl = c;
        sink.get = get;
        sink.downloadFile = downloadFile && *downloadFile ? downloadFile : nullptr;

        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(c, CURLOPT_USERAGENT, kAgent);
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs_);
        // An idle time-out, not a total one: large uploads may take long.
        IdleWatch idle;
        idle.timeoutMs = timeoutMs_;
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, WatchIdle);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &idle);
        unsigned long offered = 0;
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, NoteProxyOffer);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &offered);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteReply);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
        curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);  // no cached answer, as a reload

        std::unique_ptr<curl_slist, SlistDeleter> headers;
        curl_slist* h = curl_slist_append(nullptr, "Accept: */*");
        if (!get) {
            // The server reads the body as it is: no form type, no 100-continue.
            h = curl_slist_append(h, "Content-Type:");
            h = curl_slist_append(h, "Expect:");
        }
        headers.reset(h);
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, h);

        int fd = -1;
        if (get) {
            curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
        } else {
            body.head = form;
            if (uploadFile && *uploadFile) {
                fd = ::open(qrx::ToLinuxPath(uploadFile).c_str(), O_RDONLY | O_CLOEXEC);
                struct stat st {};
                if (fd < 0 || ::fstat(fd, &st) != 0) {
                    if (fd >= 0) ::close(fd);
                    // Nothing is sent without the file it should carry.
                    ShowError(std::string(uploadFile) + "\n\n" + qrx::SJ("（Error Code : 2）"), "CInternetException");
                    return 2;
                }
                body.head += '\0';
                body.fd = fd;
                body.fileSize = st.st_size;
            }
            curl_easy_setopt(c, CURLOPT_POST, 1L);
            curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadBody);
            curl_easy_setopt(c, CURLOPT_READDATA, &body);
            curl_easy_setopt(c, CURLOPT_SEEKFUNCTION, SeekBody);
            curl_easy_setopt(c, CURLOPT_SEEKDATA, &body);
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, body.Total());
        }
        struct FdCloser {
            int fd;
            ~FdCloser() {
                if (fd >= 0) ::close(fd);
            }
        } closer{fd};

        std::string proxyId, proxyPw;
        if (LoadProxyCredentials(proxyId, proxyPw)) SetProxyCredentials(c, proxyId, proxyPw, 0);

        int retries = 0;
        bool changed = false;
        long status = 0;
        for (;;) {
            sink.Reset();
            body.pos = 0;
            idle.Start();
            offered = 0;
            const CURLcode rc = curl_easy_perform(c);
            long connectCode = 0;
            curl_easy_getinfo(c, CURLINFO_HTTP_CONNECTCODE, &connectCode);
            if (rc != CURLE_OK && (connectCode == 407 || StatusOf(c) == 407)) {
                // The proxy refused the tunnel, or answered 407 and hung up
                // before taking the body.
                status = 407;
            } else if (rc != CURLE_OK) {
                if (sink.fileFailed) ThrowPektaErr(1);
                const int code = idle.timedOut ? qrx::HttpTimeoutCode() : int(rc);
                char buf[1200];
                std::snprintf(buf, sizeof buf, qrx::SJ("%s\n\n（Error Code : %d）").c_str(),
                              qrx::HttpErrorText(code).c_str(), code);
                ShowError(buf, "CInternetException");
                return 2;
            } else {
                status = StatusOf(c);
            }
            if (retries > 1 || status != 407) break;
            CProxyPassDlg dlg(0);
            dlg.prompt = qrx::SJ("イントラ接続時のID・ﾊﾟｽﾜｰﾄﾞを入力してください。");
            dlg.id = proxyId;
            dlg.password = proxyPw;
            if (dlg.Execute() != qrx::IDOK) break;
            proxyId = dlg.id;
            proxyPw = dlg.password;
            changed = true;
            SetProxyCredentials(c, proxyId, proxyPw, offered);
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
        if (sink.fileFailed) ThrowPektaErr(1);
        if (get) {
            if (!IsSuccess(status)) return int(status);
            if (sink.downloadFile) {
                // An empty body still makes the target.
                if (!sink.EnsureFile() || !sink.file.Commit()) ThrowPektaErr(1);
            }
            return 0;
        }
        reply += sink.text;
        if (sink.file.IsOpen() && !sink.file.Commit()) ThrowPektaErr(1);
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

std::string GetHelpUrl(std::string_view serverInfo) {
    CParamList list;
    list.Parse(serverInfo);
    return list.GetValue("*HLPURL");
}
