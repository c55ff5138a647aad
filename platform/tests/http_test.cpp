// The HTTP facility's small parts: the form encoding, the proxy's offered
// scheme and the user's texts for transfer failures.
#include "platform/http.h"

#include <gtest/gtest.h>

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

}  // namespace
