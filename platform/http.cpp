/*
 * Form-encodes text, recognises an authentication scheme and words failures for the user, leaving
 * the transfer itself to the HTTP facility. HttpPerform either answers at once with a curl code or
 * returns what the facility's perform gives. The error and osError of that response then feed
 * HttpFailureText, which joins the general message, the system's reason if one is known, and the
 * address. Nothing here keeps state between calls.
 */
#include "platform/http.h"

#include <algorithm>
#include <cerrno>

// The codes only: libcurl itself is loaded with the HTTP facility.
#include <curl/curl.h>

#include "platform/app.h"
#include "platform/cp932.h"
#include "platform/facility.h"

namespace qrx {

// Form encoding, byte by byte: a space becomes "+", which a URL path would take literally, so the
// result belongs in a query or form body. The bytes 82 A0 become "%82%A0"; the text's character
// set is left as it came.
std::string UrlEncode(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (char ch : text) {
        // Unsigned, since a negative char would make c >> 4 index before kHex.
        const auto c = static_cast<unsigned char>(ch);
        if (c == ' ') {
            out += '+';
        } else if (c == '*' || c == '-' || c == '.' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                   (c >= 'a' && c <= 'z')) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Reads one scheme per call, in any letter case: "Basic realm=..." gives kHttpAuthBasic, while
// "Negotiate, NTLM" gives Negotiate alone. An empty or unknown scheme gives 0.
unsigned HttpAuthOffer(std::string_view value) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    value = value.substr(0, value.find_first_of(" \t\r\n,"));
    if (EqualsNoCase(value, "Basic")) return kHttpAuthBasic;
    if (EqualsNoCase(value, "Digest")) return kHttpAuthDigest;
    if (EqualsNoCase(value, "NTLM")) return kHttpAuthNtlm;
    if (EqualsNoCase(value, "Negotiate")) return kHttpAuthNegotiate;
    return 0;
}

HttpResponse HttpPerform(const HttpRequest& request, const HttpSink& sink) {
    // Told to end, the program sends nothing more.
    if (EndingSignal()) {
        HttpResponse ended;
        // The code curl gives for a stopped transfer, so HttpErrorText words it as an
        // interruption.
        ended.error = CURLE_ABORTED_BY_CALLBACK;
        ended.cancelled = true;
        return ended;
    }
    if (const HttpFacility* http = HttpLibrary()) return http->perform(request, sink);
    HttpResponse out;  // the person was told why
    // HttpErrorText has no case for this code and falls back to its general message.
    out.error = CURLE_FAILED_INIT;
    return out;
}

std::string HttpErrorText(int code) {
    const char* text = "通信エラーが発生しました";
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            text = "正しくないＵＲＬです";
            break;
        case CURLE_COULDNT_RESOLVE_PROXY:
            text = "プロキシサーバーの名前が見つかりません";
            break;
        case CURLE_COULDNT_RESOLVE_HOST:
            text = "サーバーの名前が見つかりません";
            break;
        case CURLE_COULDNT_CONNECT:
            text = "サーバーに接続できません";
            break;
        case CURLE_OPERATION_TIMEDOUT:
            text = "サーバーからの応答がタイムアウトしました";
            break;
        case CURLE_SSL_CONNECT_ERROR:
            text = "安全な接続を確立できません";
            break;
        case CURLE_PEER_FAILED_VERIFICATION:
            text = "サーバーの証明書を確認できません";
            break;
        case CURLE_GOT_NOTHING:
            text = "サーバーから応答がありません";
            break;
        case CURLE_SEND_ERROR:
            text = "データを送信できません";
            break;
        case CURLE_RECV_ERROR:
            text = "データを受信できません";
            break;
        case CURLE_PARTIAL_FILE:
            text = "受信したデータが途中で切れています";
            break;
        case CURLE_WRITE_ERROR:
            text = "受信したデータを書き込めません";
            break;
        case CURLE_READ_ERROR:
            text = "送信するファイルを読み込めません";
            break;
        case CURLE_ABORTED_BY_CALLBACK:
            text = "通信が中断されました";
            break;
        case CURLE_OUT_OF_MEMORY:
            text = "メモリが足りません";
            break;
        default:
            break;
    }
    return SJ(text);
}

namespace {

// Why a connection failed, as the system told it; empty when it told
// nothing a user can act on.
const char* ConnectionWhy(int osError) {
    // An osError of 0 also ends in the default, so the caller must test for null.
    switch (osError) {
        case ECONNREFUSED:
            return "接続を拒否されました";
        case ETIMEDOUT:
            return "相手が応答しません";
        case ENETUNREACH:
        case EHOSTUNREACH:
            return "ネットワーク上で相手に届きません";
        case ECONNRESET:
            return "接続が切られました";
        default:
            return nullptr;
    }
}

// The address without the user name and password it may carry.
std::string ShownAddress(std::string_view url) {
    std::string shown(url);
    const size_t scheme = shown.find("://");
    if (scheme == std::string::npos) return shown;
    const size_t hostStart = scheme + 3;
    const size_t hostEnd = std::min(shown.find('/', hostStart), shown.size());
    // Searching back from the host's end finds the last @ before the path: "u:p@q@host" is cut to
    // "host", while an @ after the first slash stays.
    const size_t at = shown.rfind('@', hostEnd);
    if (at != std::string::npos && at >= hostStart) shown.erase(hostStart, at + 1 - hostStart);
    return shown;
}

}  // namespace

std::string HttpFailureText(std::string_view url, const HttpResponse& response) {
    std::string text = HttpErrorText(response.error);
    // A refused connection gets its reason in brackets after the general message; without a known
    // reason no brackets appear.
    if (const char* why = ConnectionWhy(response.osError)) text += SJ("（") + SJ(why) + SJ("）");
    return text + "\n" + SJ("アドレス: ") + Utf8ToCp932(ShownAddress(url));
}

// Lets a caller compare a response's error with the timeout code without including curl's header.
int HttpTimeoutCode() { return CURLE_OPERATION_TIMEDOUT; }

}  // namespace qrx
