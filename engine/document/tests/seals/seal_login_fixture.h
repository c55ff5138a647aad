#pragma once
// Shared set-up of the seal login tests: a fresh settings folder, an ID
// list (CSV) for the real lookup library, a secret store in memory and a
// server call-back that answers what the test says.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/common/env/host_callbacks.h"
#include "engine/common/env/sysenv.h"
#include "engine/document/package/package.h"
#include "engine/document/seals/seal_login.h"
#include "engine/document/seals/seals.h"
#include "platform/cp932.h"
#include "platform/profile.h"
#include "platform/secret/secret_store.h"
#include "testing/dialog_driver.h"
#include "testing/qrx_test.h"

namespace seal_login_test {

// The host's server call-back: records each call and answers with the
// reply and result set by the test.
struct FakeServer {
    struct Call {
        std::string program, params;
        bool upload = false, download = false;
    };
    static std::vector<Call>& Calls() {
        static std::vector<Call> calls;
        return calls;
    }
    static std::string& Reply() {
        static std::string reply;
        return reply;
    }
    static int& Result() {
        static int rc = 0;
        return rc;
    }
    static int Answer(const char* program, const char* params, char* reply, std::size_t replySize, const char* upload,
                      const char* download) {
        Calls().push_back(Call{program ? program : "", params ? params : "", upload != nullptr, download != nullptr});
        size_t n = std::min(Reply().size(), replySize - 1);
        std::memcpy(reply, Reply().data(), n);
        reply[n] = '\0';
        return Result();
    }
    static void Reset() {
        Calls().clear();
        Reply().clear();
        Result() = 0;
    }
};

// The value sent for a key of the form parameters ("&UID=..&PSW=..").
inline std::string SentParam(const std::string& params, const std::string& key) {
    size_t p = params.find("&" + key + "=");
    if (p == std::string::npos) return "<none>";
    p += key.size() + 2;
    size_t e = params.find('&', p);
    return params.substr(p, e == std::string::npos ? std::string::npos : e - p);
}

class SealLoginTest : public qrx::testing::QrxTest {
protected:
    static constexpr const char* kViewerIni = "C:\\JOV\\QRXWEB.INI";
    static constexpr int kDialog = 2042;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        ResetSysEnvForTest();
        ResetPackageState();
        ResetAll();
        secrets = std::make_shared<qrx::MemorySecretBackend>();
        qrx::SetSecretBackend(secrets);
        GetHostCallbacks().callSprog = &FakeServer::Answer;
        WriteFile("C:\\JOV\\ids.csv",
                  "UID,PSW,NAME,PIX,CMNT1,CMNT2\r\n"
                  "yamada,Pass1," +
                      qrx::SJ("山田太郎") +
                      ",YA,Sales,Chief\r\n"
                      "suzuki,Pw2,Suzuki,SU\r\n");
        WriteFile("C:\\JOV\\Xwidchk.ini", "[Config]\r\nMdbPath=C:\\JOV\\ids.csv\r\n");
    }
    void TearDown() override {
        ResetAll();
        ResetPackageState();
        qrx::SetSecretBackend(nullptr);
        GetHostCallbacks().callSprog = nullptr;
        QrxTest::TearDown();
    }
    static void ResetAll() {
        ResetSealLoginState();
        CurrentSealOptions() = SealOptions{};
        FreeDateText.clear();
        SetSealLookupLibraryForTest(nullptr);
        FakeServer::Reset();
    }

    // A setting of section "RIVEV"; "<none>" when the key is absent.
    std::string Setting(const char* key, const char* file = kViewerIni) {
        return qrx::GetProfileStr("RIVEV", key, "<none>", file);
    }
    void ServerUser(const std::string& uid) { Package().ServerInfoText = "WQD_RCV=https://x/\nUID=" + uid + "\n"; }
    std::string StoredPassword() {
        std::string s;
        return qrx::LookupSecret(SealPasswordSlot(), s) == qrx::SecretResult::kOk ? s : "<none>";
    }
    // One opening of the login dialog: types the ID and password.
    static qrx::testing::DialogScript& Attempt(qrx::testing::DialogDriver& d, const std::string& id,
                                               const std::string& password) {
        return d.When(kDialog).Type(103, id).Type(101, password);
    }

    std::shared_ptr<qrx::MemorySecretBackend> secrets;
    XHanAry list;
};

}  // namespace seal_login_test
