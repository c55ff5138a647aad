#pragma once
// HTTP and HTTPS exchanges with a server, and the form encoding they use.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qrx {

// The form encoding of the exchange: a blank becomes "+"; "*", "-", ".",
// "_", digits and ASCII letters stay; every other byte (each byte of a
// double-byte character too) becomes "%" and two upper-case hex digits.
std::string UrlEncode(std::string_view text);

// Proxy authentication schemes, as bits.
enum : unsigned { kHttpAuthBasic = 1, kHttpAuthDigest = 2, kHttpAuthNtlm = 4, kHttpAuthNegotiate = 8 };

struct HttpRequest {
    std::string url;                   // http or https; other schemes are refused
    bool get = false;                  // a GET; else a POST of body and upload
    std::string body;                  // POST: the bytes sent first
    int uploadFd = -1;                 // POST: a file whose bytes follow the body
    int64_t uploadSize = 0;            // how many of them
    std::vector<std::string> headers;  // "Name: value"; "Name:" leaves a header out
    std::string userAgent;
    long connectTimeoutMs = 0;
    long idleTimeoutMs = 0;  // the transfer ends when no byte moved for so long
    // With an idle time-out: the transfer ends as well, as a silent one
    // does, once fewer than this many bytes a second moved (either way) on
    // average over the last idleTimeoutMs, so a server that drips its
    // answer holds the caller no longer than one that stays silent. 0: no
    // such bound.
    long minBytesPerSecond = 0;
    // Sent with the first request when both are set, in the scheme given
    // (basic unless the proxy offered another).
    std::string proxyUser, proxyPassword;
    unsigned proxyScheme = kHttpAuthBasic;
    // When set, told of the body's bytes received and its total (-1 while
    // unknown) every few hundredths of a second for as long as the
    // exchange lasts, so a window of the caller can be kept alive; false
    // stops the exchange (HttpResponse::cancelled).
    std::function<bool(int64_t received, int64_t total)> progress;
};

struct HttpResponse {
    int error = 0;             // 0, or the code of a transfer failure (HttpErrorText)
    int osError = 0;           // with it, the system's errno of a connection that failed
    long status = 0;           // the answer's status; 407 also for a tunnel the proxy refused
    unsigned proxyOffers = 0;  // the schemes a proxy's 407 offered
    // The progress call-back stopped it, or an ending signal did (it ends
    // every exchange at once, and none starts after it).
    bool cancelled = false;
};

// Takes the body as it arrives, with the answer's status; false ends the
// transfer (a failure).
using HttpSink = std::function<bool(const char* data, size_t n, long status)>;

// One synchronous exchange: no redirect is followed, no answer is taken
// from a cache, the system's proxy setting applies. The wait handles no
// message; a lost display ends the process in it, as the loop would.
HttpResponse HttpPerform(const HttpRequest& request, const HttpSink& sink);
// The scheme a Proxy-Authenticate value names (kHttpAuth...), or 0.
unsigned HttpAuthOffer(std::string_view value);

// The user's text (CP932) for a failure of the transfer layer, by its code:
// never the library's own English text.
std::string HttpErrorText(int code);
// The same with the address (CP932, without a user name or password it
// holds) and, where the system told it, why a connection failed: "サーバー
// に接続できません（接続を拒否されました）\nアドレス: http://h:8080/r".
std::string HttpFailureText(std::string_view url, const HttpResponse& response);
// The code of a receive time-out (no byte moved for the set time, or too
// few over it).
int HttpTimeoutCode();

}  // namespace qrx
