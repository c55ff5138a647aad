/*
 * Checks how proxy passwords are scrambled to hex text and back, and how the proxy ID and password
 * are loaded and saved. The ID lives in the settings file, the password in the secret store;
 * scrambled passwords found in a settings file are read once and moved to the store. The fixture
 * gives each test its own settings path and a store in memory, and the tests plant old values with
 * ScramblePassword before they call LoadProxyCredentials. One test swaps in a store that refuses
 * everything.
 */
#include "host/net/proxy_credentials.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/app/host_state.h"
#include "platform/profile.h"
#include "platform/secret/secret_store.h"
#include "testing/qrx_test.h"

namespace {

// Six characters, so a scrambled text has at least 2 * (6 + 2) = 16 hex digits.
constexpr const char* kKey = "ABCDEF";

TEST(ScramblerTest, RoundTripsAndSizes) {
    struct Case {
        std::string plain;
        size_t hexLength;
    } cases[] = {
        {"", 16},                                       // the key's length plus two check bytes
        {"pw", 16},                                     // shorter than the key
        {"secret", 16},                                 // as long as the key
        {"a longer password", 2 * (17 + 2)},            // longer: its own length
        {"\x80\xff\xfe\x90\x91\x92\x93", 2 * (7 + 2)},  // bytes above 0x7F, sums past 255
    };
    for (const Case& c : cases) {
        // "junk" shows that the output is overwritten even when the password is empty.
        std::string hex, back = "junk";
        ScramblePassword(kKey, c.plain, hex);
        EXPECT_EQ(hex.size(), c.hexLength) << c.plain;
        EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << hex;
        EXPECT_EQ(UnscramblePassword(kKey, hex, back), 0) << c.plain;
        EXPECT_EQ(back, c.plain);
    }
}

// Each text breaks one rule: a digit missing, lower-case digits, a changed first digit, a
// character that is no hex digit, too few bytes, nothing at all.
TEST(ScramblerTest, RefusesDamagedTexts) {
    std::string hex, out;
    ScramblePassword(kKey, "password", hex);
    std::string lower = hex;
    for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    std::string flipped = hex;
    // Picks a digit that differs from the present one, whatever that is, so the text is surely
    // changed.
    flipped[0] = flipped[0] == '0' ? '1' : '0';
    for (const std::string& bad :
         {hex.substr(1), lower, flipped, std::string("0G"), std::string("00"), std::string("")}) {
        // If the hex text happens to hold no letters, its lower-case form is the same valid text
        // and would rightly be accepted.
        if (bad == hex) continue;
        EXPECT_EQ(UnscramblePassword(kKey, bad, out), -1) << bad;
    }
}

TEST(ScramblerTest, BitRotationCarriesAcrossBytes) {
    // As one row of 24 bits this is 00000001 10000000 00000011; one step to the right gives
    // 10000000 11000000 00000001, that is 80 C0 01.
    unsigned char b[] = {0x01, 0x80, 0x03};
    RotateBits(b, 1, 3);
    EXPECT_EQ(b[0], 0x80 | 0x00);  // the last byte's low bit comes round to the top
    EXPECT_EQ(b[1], 0xC0);         // the first byte's low bit moves in
    EXPECT_EQ(b[2], 0x01);
    // A negative count turns the other way and restores the bytes.
    RotateBits(b, -1, 3);
    EXPECT_EQ(b[0], 0x01);
    EXPECT_EQ(b[1], 0x80);
    EXPECT_EQ(b[2], 0x03);
    // The length comes from the first zero byte, so just 02 04 is turned, giving 01 02.
    unsigned char t[] = {0x02, 0x04, 0x00, 0x55};
    RotateBitsToNul(t, 1);
    EXPECT_EQ(t[0], 0x01);
    EXPECT_EQ(t[1], 0x02);
    EXPECT_EQ(t[3], 0x55);  // past the zero byte nothing moves
}

// A store that is not there, as on a desktop without a secret service.
class NoStore : public qrx::SecretBackend {
public:
    qrx::SecretResult Store(const qrx::SecretAttributes&, std::string_view, std::string_view) override {
        return qrx::SecretResult::kNotAvailable;
    }
    // Empties the output as well, so a value the caller had before cannot pass for a stored
    // secret.
    qrx::SecretResult Lookup(const qrx::SecretAttributes&, std::string& s) override {
        s.clear();
        return qrx::SecretResult::kNotAvailable;
    }
    qrx::SecretResult Clear(const qrx::SecretAttributes&) override { return qrx::SecretResult::kNotAvailable; }
};

// Sets up an empty settings folder and an empty store for each test; store_ is the same object the
// tested code writes to, so tests can inspect its entries directly.
class ProxyCredentialsTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        UserIniPath = "C:\\JOV\\QRXWEB.INI";
        qrx::testing::MakeFolders("C:\\JOV");
        store_ = std::make_shared<qrx::MemorySecretBackend>();
        qrx::SetSecretBackend(store_);
    }
    void TearDown() override {
        // The backend and UserIniPath are set outside the fixture's own members, so they are reset
        // here to keep them out of the next test.
        qrx::SetSecretBackend(nullptr);
        UserIniPath.clear();
        QrxTest::TearDown();
    }
    // A missing key and an empty one both read as "", so the checks against "" accept either.
    std::string Ini(const char* key) { return qrx::GetProfileStr("Proxy", key, "", UserIniPath); }
    std::shared_ptr<qrx::MemorySecretBackend> store_;
};

TEST_F(ProxyCredentialsTest, SavedPasswordGoesToTheStoreNotTheFile) {
    std::string id, pw;
    EXPECT_FALSE(LoadProxyCredentials(id, pw));
    SaveProxyCredentials("user1", "s3cret");
    EXPECT_EQ(Ini("ID"), "user1");
    EXPECT_EQ(Ini("PW2"), "");
    // Searches the whole file, so the plain password may not turn up under some other key either.
    EXPECT_EQ(ReadFile(UserIniPath).find("s3cret"), std::string::npos);
    ASSERT_EQ(store_->Entries().size(), 1u);
    EXPECT_TRUE(LoadProxyCredentials(id, pw));
    EXPECT_EQ(id, "user1");
    EXPECT_EQ(pw, "s3cret");
    // A new ID replaces the old one's secret.
    SaveProxyCredentials("user2", "other");
    ASSERT_EQ(store_->Entries().size(), 1u);
    EXPECT_TRUE(LoadProxyCredentials(id, pw));
    EXPECT_EQ(pw, "other");
}

TEST_F(ProxyCredentialsTest, OldScrambledPasswordsMoveIntoTheStore) {
    struct Case {
        const char* key;
        // True for PW, which is read by the legacy rotation; PW2 holds the current form.
        bool legacy;
    } cases[] = {{"PW2", false}, {"PW", true}};
    for (const Case& c : cases) {
        std::string hex, id, pw;
        // Uses the key in force, not kKey, because LoadProxyCredentials has to undo it.
        ScramblePassword(ScrambleKey(), "old-pass", hex);
        if (c.legacy) {
            // The legacy reading rotates up to the first zero byte; a text
            // written by the current scrambler without zero bytes reads alike.
            ASSERT_EQ(hex.find("00"), std::string::npos);
        }
        qrx::WriteProfileString("Proxy", "ID", "olduser", UserIniPath);
        qrx::WriteProfileString("Proxy", c.key, hex.c_str(), UserIniPath);
        EXPECT_TRUE(LoadProxyCredentials(id, pw)) << c.key;
        EXPECT_EQ(id, "olduser");
        EXPECT_EQ(pw, "old-pass") << c.key;
        // Both keys must be empty after the move, whichever of them held the password.
        EXPECT_EQ(Ini("PW2"), "") << c.key;
        EXPECT_EQ(Ini("PW"), "") << c.key;
        std::string stored;
        // These three attributes identify the entry; if the saving code changed them, passwords
        // stored earlier would no longer be found.
        EXPECT_EQ(qrx::LookupSecret({{"application", "qrxweb"}, {"kind", "proxy"}, {"id", "olduser"}}, stored),
                  qrx::SecretResult::kOk);
        EXPECT_EQ(stored, "old-pass");
        // Without this the second row could find the first row's password in the store and never
        // read PW.
        store_->Clear({{"application", "qrxweb"}, {"kind", "proxy"}, {"id", "olduser"}});
    }
}

TEST_F(ProxyCredentialsTest, WithoutAStoreNothingIsRemembered) {
    qrx::SetSecretBackend(std::make_shared<NoStore>());
    std::string hex, id, pw;
    ScramblePassword(ScrambleKey(), "pass", hex);
    qrx::WriteProfileString("Proxy", "ID", "u", UserIniPath);
    qrx::WriteProfileString("Proxy", "PW2", hex.c_str(), UserIniPath);
    EXPECT_TRUE(LoadProxyCredentials(id, pw));
    EXPECT_EQ(pw, "pass");      // used this time
    EXPECT_EQ(Ini("PW2"), "");  // but not left in the file
    SaveProxyCredentials("u", "new");
    EXPECT_EQ(Ini("ID"), "u");
    EXPECT_EQ(Ini("PW2"), "");
    // Still true, because the ID is known; only the password is empty, so a caller must not take
    // true to mean both are there.
    EXPECT_TRUE(LoadProxyCredentials(id, pw));
    EXPECT_EQ(pw, "");
}

TEST_F(ProxyCredentialsTest, MachineFileIsReadButItsPasswordNotCopiedToTheUsersFile) {
    qrx::testing::MakeFolders("C:\\Windows");
    std::string hex, id, pw;
    ScramblePassword(ScrambleKey(), "shared-pass", hex);
    // PW is read the legacy way, which stops at a zero byte. The check is stricter than needed:
    // "A00B" holds "00" too, though its bytes are A0 and 0B.
    ASSERT_EQ(hex.find("00"), std::string::npos);
    qrx::WriteProfileString("Proxy", "ID", "shared", kMachineIniName);
    qrx::WriteProfileString("Proxy", "PW", hex.c_str(), kMachineIniName);
    EXPECT_TRUE(LoadProxyCredentials(id, pw));
    EXPECT_EQ(id, "shared");
    EXPECT_EQ(pw, "shared-pass");
    // The ID is copied to the user's file, while the password goes to the store alone.
    EXPECT_EQ(Ini("ID"), "shared");
    EXPECT_EQ(Ini("PW2"), "");
    ASSERT_EQ(store_->Entries().size(), 1u);
    EXPECT_EQ(store_->Entries()[0].secret, "shared-pass");
}

TEST_F(ProxyCredentialsTest, KeyIsASettingWithADefault) {
    const std::string def = ScrambleKey();
    EXPECT_EQ(def.size(), 6u);
    qrx::WriteProfileString("Proxy", "ScrambleKey", "QWERTY", UserIniPath);
    // The setting counts at once, although the default was handed out just before.
    EXPECT_EQ(ScrambleKey(), "QWERTY");
    std::string hex, id, pw;
    // Scrambled with the new key, so loading succeeds only if the setting is really used to read
    // it.
    ScramblePassword("QWERTY", "k-pass", hex);
    qrx::WriteProfileString("Proxy", "ID", "k", UserIniPath);
    qrx::WriteProfileString("Proxy", "PW2", hex.c_str(), UserIniPath);
    EXPECT_TRUE(LoadProxyCredentials(id, pw));
    EXPECT_EQ(pw, "k-pass");
}

}  // namespace
