// The HTTP facility's library: exchanges over libcurl.
#include <curl/curl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <utility>

#include "platform/app.h"
#include "platform/cp932.h"
#include "platform/facility.h"
#include "platform/http.h"
#include "platform/ui/window.h"

namespace qrx {

namespace {

void InitOnce() {
    static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)done;
}

// The request body: the form, then the file, read on demand so large files
// are never held whole.
struct Body {
    const std::string* head = nullptr;
    int fd = -1;
    curl_off_t fileSize = 0;
    curl_off_t pos = 0;
    curl_off_t Total() const { return curl_off_t(head->size()) + fileSize; }
};

size_t ReadBody(char* buf, size_t size, size_t nitems, void* user) {
    auto* b = static_cast<Body*>(user);
    const size_t room = size * nitems;
    size_t done = 0;
    while (done < room && b->pos < b->Total()) {
        if (b->pos < curl_off_t(b->head->size())) {
            const size_t n = std::min(room - done, b->head->size() - size_t(b->pos));
            std::memcpy(buf + done, b->head->data() + b->pos, n);
            done += n;
            b->pos += curl_off_t(n);
        } else {
            const curl_off_t at = b->pos - curl_off_t(b->head->size());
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

// The receive time-out: the transfer ends once no byte has moved, either
// way, for the set time (libcurl's low-speed check averages over its
// window and fires seconds late after an upload); and, with a least rate,
// once fewer bytes than that rate moved over the last such time, however
// they came (one now and then keeps no exchange alive).
struct IdleWatch {
    long timeoutMs = 0;
    long minRate = 0;  // bytes a second
    curl_off_t down = -1, up = -1;
    curl_off_t downTotal = 0;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last = start;
    // When the bytes moved so far changed, and to how many: the marks of
    // the last window, and the last one before it.
    std::deque<std::pair<std::chrono::steady_clock::time_point, curl_off_t>> marks;
    bool timedOut = false;

    // Whether fewer bytes than the least rate moved over the window that
    // ends now; only once a whole window has passed.
    bool TooSlow(std::chrono::steady_clock::time_point now) {
        const std::chrono::milliseconds window(timeoutMs);
        if (minRate <= 0 || timeoutMs <= 0 || now - start < window) return false;
        const auto from = now - window;
        while (marks.size() > 1 && marks[1].first <= from) marks.pop_front();
        const curl_off_t before = !marks.empty() && marks.front().first <= from ? marks.front().second : 0;
        const curl_off_t moved = (down > 0 ? down : 0) + (up > 0 ? up : 0);
        return (moved - before) * 1000 < curl_off_t(minRate) * timeoutMs;
    }
};

int WatchIdle(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* w = static_cast<IdleWatch*>(user);
    w->downTotal = dltotal;
    // The wait handles no message: the windows (a notice of the exchange
    // among them) are painted again from here.
    KeepShownWindowsPainted();
    const auto now = std::chrono::steady_clock::now();
    if (dlnow != w->down || ulnow != w->up) {
        w->down = dlnow;
        w->up = ulnow;
        w->last = now;
        if (w->minRate > 0) w->marks.emplace_back(now, dlnow + ulnow);
    } else if (w->timeoutMs > 0 && now - w->last >= std::chrono::milliseconds(w->timeoutMs)) {
        w->timedOut = true;
        return 1;
    }
    if (w->TooSlow(now)) {
        w->timedOut = true;
        return 1;
    }
    return 0;
}

struct Receiver {
    CURL* curl = nullptr;
    const HttpSink* sink = nullptr;
    unsigned offers = 0;
};

long StatusOf(CURL* curl) {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

size_t Receive(char* data, size_t size, size_t nmemb, void* user) {
    auto* r = static_cast<Receiver*>(user);
    const size_t n = size * nmemb;
    if (*r->sink && !(*r->sink)(data, n, StatusOf(r->curl))) return 0;
    return n;
}

// The authentication schemes a proxy's 407 offers (Proxy-Authenticate).
size_t NoteProxyOffer(char* data, size_t size, size_t nitems, void* user) {
    const size_t n = size * nitems;
    const std::string_view line(data, n);
    constexpr std::string_view kHeader = "proxy-authenticate:";
    if (line.size() > kHeader.size() && EqualsNoCase(line.substr(0, kHeader.size()), kHeader))
        static_cast<Receiver*>(user)->offers |= HttpAuthOffer(line.substr(kHeader.size()));
    return n;
}

unsigned long CurlScheme(unsigned scheme) {
    unsigned long s = 0;
    if (scheme & kHttpAuthBasic) s |= CURLAUTH_BASIC;
    if (scheme & kHttpAuthDigest) s |= CURLAUTH_DIGEST;
    if (scheme & kHttpAuthNtlm) s |= CURLAUTH_NTLM;
    if (scheme & kHttpAuthNegotiate) s |= CURLAUTH_NEGOTIATE;
    return s ? s : CURLAUTH_BASIC;
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

// The transfer is driven in short waits, which an ending signal wakes at
// once: the exchange ends then (as a cancel, nothing more is sent or
// taken), and the loop takes the signal once its caller is back. A lost
// display ends the process from here, as the loop would. A progress
// call-back hears of the transfer after every wait.
CURLcode RunTransfer(CURL* c, const HttpRequest& request, const IdleWatch& idle, bool& cancelled) {
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), c) != CURLM_OK) return CURLE_FAILED_INIT;
    CURLcode rc = CURLE_OK;
    for (;;) {
        EndIfDisplayLost();
        if (EndingSignal()) {
            cancelled = true;
            rc = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            rc = CURLE_RECV_ERROR;
            break;
        }
        if (!running) {
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left))
                if (msg->msg == CURLMSG_DONE) rc = msg->data.result;
            break;
        }
        const int64_t total = idle.downTotal > 0 ? int64_t(idle.downTotal) : -1;
        if (request.progress && !request.progress(idle.down > 0 ? int64_t(idle.down) : 0, total)) {
            cancelled = true;
            rc = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        curl_waitfd ending{};
        ending.fd = EndingSignalFd();
        ending.events = CURL_WAIT_POLLIN;
        curl_multi_poll(multi.get(), ending.fd >= 0 ? &ending : nullptr, ending.fd >= 0 ? 1 : 0, 50, nullptr);
    }
    curl_multi_remove_handle(multi.get(), c);
    return rc;
}
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

HttpResponse Perform(const HttpRequest& request, const HttpSink& sink) {
    InitOnce();
    HttpResponse out;
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        out.error = CURLE_FAILED_INIT;
        return out;
    }
    CURL* c = curl.get();
    Receiver receiver{c, &sink, 0};
    IdleWatch idle;
    idle.timeoutMs = request.idleTimeoutMs;
    idle.minRate = request.minBytesPerSecond;
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    if (!request.userAgent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, request.userAgent.c_str());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    if (request.connectTimeoutMs > 0) curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, WatchIdle);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &idle);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Receive);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &receiver);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, NoteProxyOffer);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &receiver);
    curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);  // no cached answer, as a reload

    std::unique_ptr<curl_slist, SlistDeleter> headers;
    for (const std::string& h : request.headers) {
        curl_slist* l = curl_slist_append(headers.get(), h.c_str());
        if (!l) {
            out.error = CURLE_OUT_OF_MEMORY;
            return out;
        }
        headers.release();
        headers.reset(l);
    }
    if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    Body body;
    body.head = &request.body;
    if (request.get) {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else {
        if (request.uploadFd >= 0) {
            body.fd = request.uploadFd;
            body.fileSize = request.uploadSize;
        }
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadBody);
        curl_easy_setopt(c, CURLOPT_READDATA, &body);
        curl_easy_setopt(c, CURLOPT_SEEKFUNCTION, SeekBody);
        curl_easy_setopt(c, CURLOPT_SEEKDATA, &body);
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, body.Total());
    }
    // Known credentials go with the first request; no password, none at all.
    if (!request.proxyUser.empty() && !request.proxyPassword.empty()) {
        curl_easy_setopt(c, CURLOPT_PROXYAUTH, long(CurlScheme(request.proxyScheme)));
        curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, request.proxyUser.c_str());
        curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, request.proxyPassword.c_str());
    }

    const CURLcode rc = RunTransfer(c, request, idle, out.cancelled);
    long connectCode = 0;
    curl_easy_getinfo(c, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    out.status = StatusOf(c);
    out.proxyOffers = receiver.offers;
    if (out.cancelled) {
        out.error = int(rc);
    } else if (rc != CURLE_OK && (connectCode == 407 || out.status == 407)) {
        // The proxy refused the tunnel, or answered 407 and hung up before
        // taking the body.
        out.status = 407;
    } else if (rc != CURLE_OK) {
        out.error = idle.timedOut ? CURLE_OPERATION_TIMEDOUT : int(rc);
        long osError = 0;
        if (curl_easy_getinfo(c, CURLINFO_OS_ERRNO, &osError) == CURLE_OK) out.osError = int(osError);
    }
    return out;
}

}  // namespace

}  // namespace qrx

QRX_FACILITY_ENTRY const void* QrxFacility_http() {
    static const qrx::HttpFacility table{qrx::Perform};
    return &table;
}
