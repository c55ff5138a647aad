// The HTTP facility's small parts: the form encoding, the proxy's offered
// scheme and the user's texts for transfer failures.
#include "platform/http.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/cp932.h"

namespace {

TEST(Http, FormEncoding) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a b", "a+b"},       {"*-._", "*-._"},          {"~!'()", "%7E%21%27%28%29"}, {"a&b=c", "a%26b%3Dc"},
        {"/?#", "%2F%3F%23"}, {qrx::SJ("ソ"), "%83%5C"}, {"\x01\xFF", "%01%FF"},       {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(qrx::UrlEncode(c.in), c.out) << c.in;
}

TEST(Http, ProxyOfferedScheme) {
    struct Case {
        const char* value;
        unsigned scheme;
    } cases[] = {
        {" Basic realm=\"x\"\r\n", qrx::kHttpAuthBasic},
        {"basic", qrx::kHttpAuthBasic},
        {"\tDigest realm=\"x\", nonce=\"n\"", qrx::kHttpAuthDigest},
        {" NTLM\r\n", qrx::kHttpAuthNtlm},
        {" Negotiate", qrx::kHttpAuthNegotiate},
        {" Bearer x", 0},
        {" Basicx", 0},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(qrx::HttpAuthOffer(c.value), c.scheme) << c.value;
}

TEST(Http, FailureTextsAreJapanese) {
    EXPECT_EQ(qrx::HttpErrorText(7), qrx::SJ("サーバーに接続できません"));
    EXPECT_EQ(qrx::HttpErrorText(qrx::HttpTimeoutCode()), qrx::SJ("サーバーからの応答がタイムアウトしました"));
    EXPECT_EQ(qrx::HttpErrorText(99999), qrx::SJ("通信エラーが発生しました"));
}

// A failed exchange is said with its address, a user name and password it
// holds left out, and why the connection failed where the system told it.
TEST(Http, AFailureNamesTheAddressAndWhy) {
    struct Case {
        const char* url;
        int error, osError;
        const char* text;
    } cases[] = {
        {"http://127.0.0.1:1/r", 7, ECONNREFUSED,
         "サーバーに接続できません（接続を拒否されました）\nアドレス: http://127.0.0.1:1/r"},
        {"http://10.0.0.9/r", 7, EHOSTUNREACH,
         "サーバーに接続できません（ネットワーク上で相手に届きません）\nアドレス: http://10.0.0.9/r"},
        {"https://h/r", 28, 0, "サーバーからの応答がタイムアウトしました\nアドレス: https://h/r"},
        {"https://u:pw@h:8443/a@b", 35, 0, "安全な接続を確立できません\nアドレス: https://h:8443/a@b"},
        {"http://no.such.name/", 6, 0, "サーバーの名前が見つかりません\nアドレス: http://no.such.name/"},
    };
    for (const Case& c : cases) {
        qrx::HttpResponse r;
        r.error = c.error;
        r.osError = c.osError;
        EXPECT_EQ(qrx::Cp932ToUtf8(qrx::HttpFailureText(c.url, r)), c.text) << c.url;
    }
}

}  // namespace
