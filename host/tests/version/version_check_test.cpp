// The version comparison, the machine report's pieces, and command 2001
// against the test document server with a stand-in engine.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/app/host_state.h"
#include "host/app/qelto_api.h"
#include "host/doc/browser.h"
#include "host/net/param_list.h"
#include "host/version/version_check.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "testing/docserver/doc_server.h"
#include "testing/qrx_test.h"

namespace {

using qrx::SJ;

TEST(CompareVersionTest, NumbersDecideFieldByField) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"1.3.94.0", "1.3.94.0", 0},
        {"1.3.94.0", "1.3.100.0", -2},  // numbers, not text
        {"1.3.100.0", "1.3.94.0", 2},
        {"1.3.94", "1.3.94.0", 0},      // a missing field reads 0
        {"2.0.0.0", "1.9.9.9", 4},
        {"1.0.0.0", "1.1.0.0", -3},
        {"1.0.0.2", "1.0.0.1", 1},
        {"1.0.0.1", "1.0.0.2", -1},
        {"abc", "0.0.0.0", 0},          // no numbers at all: all fields 0
        {"abc", "1.0.0.0", -4},
        {"", "", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(CompareVersion(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

// Builds one row of the adapter table. Six bytes are copied whatever the vector holds, so callers
// must pass at least six. The default type 1 is the one the listed adapters below carry.
NetAdapter Adapter(int index, const char* name, std::vector<unsigned char> mac, int type = 1) {
    NetAdapter a;
    a.index = index;
    a.description = name;
    a.hardwareType = type;
    std::memcpy(a.mac, mac.data(), 6);
    return a;
}

// Each rejected row fails for a reason of its own. "WAN Miniport" has type 1 and a non-zero
// address, so its description alone can rule it out; eth1 has a good type but a zero address; ppp0
// and tun0 have usable addresses but other types. The survivors keep the table's order, as
// upper-case hex joined by "/".
TEST(MacAddressListTest, SkipsZeroDuplicateAndNonLanAdapters) {
    std::vector<NetAdapter> list = {
        Adapter(1, "lo", {0, 0, 0, 0, 0, 0}, 772),
        Adapter(2, "eth0", {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}),
        Adapter(3, "wlan0", {0xaa, 0xbb, 0xcc, 0x01, 0x02, 0x03}),
        Adapter(4, "bond0", {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}),  // same address: once
        Adapter(5, "WAN Miniport", {1, 2, 3, 4, 5, 6}),
        Adapter(6, "ppp0", {1, 2, 3, 4, 5, 7}, 512),
        Adapter(7, "tun0", {1, 2, 3, 4, 5, 8}, 65534),
        Adapter(8, "eth1", {0, 0, 0, 0, 0, 0}),
    };
    EXPECT_EQ(MacAddressList(list), "001A2B3C4D5E/AABBCC010203");
    EXPECT_EQ(MacAddressList({}), "");
}

TEST(MacAddressListTest, ListerFailureGivesEmptyFalse) {
    SetAdapterLister([](std::vector<NetAdapter>&) { return false; });
    // Starts non-empty so that the check below proves a failed listing clears the string and does
    // not merely leave it alone.
    std::string out = "x";
    EXPECT_FALSE(GetMacAddresses(out));
    EXPECT_EQ(out, "");
    SetAdapterLister([](std::vector<NetAdapter>& v) {
        v.push_back(Adapter(1, "lo", {0, 0, 0, 0, 0, 0}, 772));
        return true;
    });
    // A table with only a loopback adapter is still a table.
    EXPECT_TRUE(GetMacAddresses(out));
    EXPECT_EQ(out, "");
    // The lister outlives the test, so it is taken out again here; otherwise a later test would
    // see the loopback table.
    SetAdapterLister(nullptr);
}

// The code is the rest of the prefix's line up to the LF, with leading blanks and control bytes,
// the CR included, removed. In the control byte case the literal is split after \x01 because
// "\x017" would be read as the single byte 0x17 and the digit 7 would be lost.
TEST(PersonalCodeTest, PrefixLineWithLeadingSpaces) {
    const std::string prefix = SJ("Forms - ユーザ入力情報 - 個人コード =");
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {"a=1\r\n" + prefix + "   K12345\r\nb=2\n", "K12345"},
        {prefix + "K1\n" + prefix + "K2\n", "K1"},  // the first line counts
        {prefix + "K9", ""},                          // a last line without LF is not looked at
        {"x" + prefix + "K1\n", ""},                  // the prefix must begin the line
        {prefix + "\tK\x01" "7\n", "K7"},             // control bytes are dropped
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(PersonalCodeFromText(c.text), c.expected);
}

// "/" becomes %2F, a space becomes "+" and "&" becomes %26, so a value cannot break the form
// apart. XCHKMAC is written even when empty, while the other two fields vanish when empty. "0" is
// not empty and stays.
TEST(MachineReportFormTest, ValuesAreEncodedAndOptionalPartsLeftOut) {
    EXPECT_EQ(MachineReportForm("001A2B3C4D5E/AABBCC010203", "1", "K 1&2"),
              "XCHKMAC=001A2B3C4D5E%2FAABBCC010203&MVERERR=1&VKLDCID=K+1%262");
    EXPECT_EQ(MachineReportForm("", "", ""), "XCHKMAC=");
    EXPECT_EQ(MachineReportForm("AB", "0", ""), "XCHKMAC=AB&MVERERR=0");
}

// The engine call takes nothing but an output buffer, so the text it should answer with is passed
// through this shared string. It keeps its content from one test to the next; a test that depends
// on it sets it first through Info.
std::string& FakeServerInfo() {
    static std::string info;
    return info;
}
// The caller's buffer must hold 2048 bytes: strncpy fills the first 2047, padding a short text
// with zeros, and the last byte is set by hand because strncpy does not terminate a text of 2047
// bytes or more.
int FakeGetSvrInfo(char* out) {
    std::strncpy(out, FakeServerInfo().c_str(), 2047);
    out[2047] = '\0';
    return 0;
}

class VersionCheckTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        InitHostPaths();
        qrx::testing::MakeFolders("C:\\JOV");
        qrx::WriteProfileString("Inst", "Ver", "1.3.94.0", UserIniPath);
        // Must be copied before the next line replaces the function, or TearDown would put the
        // fake back in place of the real entry.
        saved_ = Qelto();
        Qelto().GetSvrInfo = FakeGetSvrInfo;
        server_ = std::make_unique<qrx::testing::DocServer>();
        ASSERT_TRUE(server_->Start());
        // Reports success without opening anything; the tests read the collected addresses from
        // opened_.
        SetBrowserOpener([this](const std::string& url) {
            opened_.push_back(url);
            return true;
        });
        SetAdapterLister([](std::vector<NetAdapter>& v) {
            v.push_back(Adapter(2, "eth0", {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}));
            return true;
        });
    }
    // The opener holds a pointer to this fixture, so it has to be removed before the fixture is
    // destroyed. The engine table is put back for the tests that follow.
    void TearDown() override {
        SetAdapterLister(nullptr);
        SetBrowserOpener(nullptr);
        Qelto() = saved_;
        server_.reset();
        QrxTest::TearDown();
    }
    void Info(const std::string& lines) { FakeServerInfo() = lines; }

    QeltoApi saved_;
    std::unique_ptr<qrx::testing::DocServer> server_;
    std::vector<std::string> opened_;
};

// The third field decides, 100 against 94, and OK leads to the page. The address sent to the
// browser carries the installed version, not the server's.
TEST_F(VersionCheckTest, NewerServerVersionOffersTheUpdatePage) {
    Info("XCHKVER=1.3.100.0\nRURL=" + server_->NextPageUrl() + "?site=a\n");
    qrx::testing::MessageBoxRecorder boxes;
    boxes.Answer(qrx::IDOK);
    CheckViewerVersion(0);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].caption, SJ("NORVEL ビューアの更新"));
    EXPECT_NE(boxes.Calls()[0].text.find(SJ("1.3.94.0　→　更新後のバージョン：1.3.100.0")), std::string::npos);
    EXPECT_NE(boxes.Calls()[0].text.find(SJ("が更新されました")), std::string::npos);
    EXPECT_TRUE(boxes.Calls()[0].style & qrx::MB_OKCANCEL);
    // The address already holds a query: the version joins it with "&".
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0], server_->NextPageUrl() + "?site=a&XCHKVER=1.3.94.0");
}

// The rows are a newer version refused by the user, an equal version, an older one, and a newer
// one without an address. Only the first shows a box; the others answer OK, so an opened page
// there could not be blamed on the answer.
TEST_F(VersionCheckTest, CancelOlderOrMissingAddressOpensNothing) {
    struct Case {
        std::string info;
        int answer;
        size_t boxes;
    } cases[] = {
        {"XCHKVER=1.3.100.0\nRURL=" + server_->NextPageUrl() + "\n", qrx::IDCANCEL, 1},
        {"XCHKVER=1.3.94.0\nRURL=" + server_->NextPageUrl() + "\n", qrx::IDOK, 0},
        {"XCHKVER=1.3.9.0\nRURL=" + server_->NextPageUrl() + "\n", qrx::IDOK, 0},
        {"XCHKVER=9.0.0.0\n", qrx::IDOK, 0},
    };
    for (const auto& c : cases) {
        // The fixture's list lasts through the whole loop, so it is emptied for each row; the box
        // recorder is new in each round.
        opened_.clear();
        Info(c.info);
        qrx::testing::MessageBoxRecorder boxes;
        boxes.Answer(c.answer);
        CheckViewerVersion(0);
        EXPECT_EQ(boxes.Calls().size(), c.boxes) << c.info;
        EXPECT_TRUE(opened_.empty()) << c.info;
    }
}

TEST_F(VersionCheckTest, SelfUpdatingInstallGetsItsOwnWords) {
    // This key switches the wording of the box. The text is checked with rfind at position 0,
    // which is a test for how it begins.
    qrx::WriteProfileString("Inst", "Velkoro", "1", UserIniPath);
    Info("XCHKVER=2.0.0.0\nRURL=" + server_->NextPageUrl() + "\n");
    qrx::testing::MessageBoxRecorder boxes;
    boxes.Answer(qrx::IDCANCEL);
    CheckViewerVersion(0);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text.rfind(SJ("お使いのコンピュータに「NORVELビューア」の更新インストール"), 0), 0u);
}

TEST_F(VersionCheckTest, MachineReportIsPostedOnlyAfterConsent) {
    qrx::testing::MakeFolders("C:\\Program Files\\LANDesk\\LDClient");
    WriteFile(LanDeskDataPath(), SJ("Forms - ユーザ入力情報 - 個人コード = U77&1\r\n"));
    Info("XCHKMAC=CHK\nMCHKVER=1.4.0.0\nRURL=" + server_->NextPageUrl() + "\n");
    {
        qrx::testing::MessageBoxRecorder boxes;
        boxes.Answer(qrx::IDNO);
        CheckViewerVersion(0);
        EXPECT_EQ(boxes.Calls().size(), 1u);
    }
    // Checked before the second round, so the single request counted later can only come from the
    // Yes.
    EXPECT_TRUE(server_->Received().empty());
    {
        qrx::testing::MessageBoxRecorder boxes;
        boxes.Answer(qrx::IDYES);
        CheckViewerVersion(0);
    }
    auto got = server_->Received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, "POST");
    EXPECT_EQ(got[0].path, "/next");
    EXPECT_EQ(got[0].query, "");  // nothing of the machine in the address
    EXPECT_EQ(got[0].FormValue("XCHKMAC"), "001A2B3C4D5E");
    EXPECT_EQ(got[0].FormValue("MVERERR"), "1");
    EXPECT_EQ(got[0].FormValue("VKLDCID"), "U77&1");
    EXPECT_TRUE(opened_.empty());
}

// The rows fail on a lower-case "chk", a missing address and an address that is not a web one. Yes
// is waiting as the answer, so the empty box list shows that the user was not even asked.
TEST_F(VersionCheckTest, ReportNeedsExactChkAndAWebAddress) {
    for (std::string info : {"XCHKMAC=chk\nRURL=" + server_->NextPageUrl() + "\n", std::string("XCHKMAC=CHK\n"),
                             std::string("XCHKMAC=CHK\nRURL=file:///etc/passwd\n")}) {
        Info(info);
        qrx::testing::MessageBoxRecorder boxes;
        boxes.Answer(qrx::IDYES);
        CheckViewerVersion(0);
        EXPECT_TRUE(boxes.Calls().empty()) << info;
    }
    EXPECT_TRUE(server_->Received().empty());
}

// Tests for the presence of the fields, not for their values: the optional parts must be absent,
// not sent empty.
TEST_F(VersionCheckTest, NoInventoryFileNoCodeAndNoMverWithoutMchkver) {
    Info("XCHKMAC=CHK\nRURL=" + server_->NextPageUrl() + "\n");
    qrx::testing::MessageBoxRecorder boxes;
    boxes.Answer(qrx::IDYES);
    CheckViewerVersion(0);
    auto got = server_->Received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].HasFormValue("XCHKMAC"));
    EXPECT_FALSE(got[0].HasFormValue("VKLDCID"));
    EXPECT_FALSE(got[0].HasFormValue("MVERERR"));
}

// The server version arrives here in the parameter list and not through the engine's info text.
// The last row adds no CHKVER at all, so it stands for a missing key.
TEST_F(VersionCheckTest, OpenNoticeOnlyForANewerServerVersion) {
    struct Case {
        const char* chkver;
        const char* velkoro;
        const char* expectStart;  // empty: no notice
    } cases[] = {
        {"1.3.100.0", "0", "WEBサーバにあるビューアとバージョンが違います。\n\nサーバ側バージョン:1.3.100.0"},
        {"1.3.100.0", "1", "お使いのコンピュータに「NORVELビューア」の更新インストールを行います。"},
        {"1.3.94.0", "0", ""},
        {"", "0", ""},
    };
    for (const auto& c : cases) {
        qrx::WriteProfileString("Inst", "Velkoro", c.velkoro, UserIniPath);
        CParamList list;
        if (*c.chkver) list.Add("CHKVER", c.chkver);
        qrx::testing::MessageBoxRecorder boxes;
        NotifyVersionAtOpen(0, list);
        if (!*c.expectStart) {
            EXPECT_TRUE(boxes.Calls().empty()) << c.chkver;
            continue;
        }
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Calls()[0].caption, "QRXWEB");
        EXPECT_EQ(boxes.Calls()[0].text.rfind(SJ(c.expectStart), 0), 0u);
        EXPECT_NE(boxes.Calls()[0].text.find("1.3.94.0"), std::string::npos);
    }
}

TEST_F(VersionCheckTest, InstalledVersionFallsBackToTheWindowsFolderFile) {
    // A null value removes the key that SetUp wrote, so that the lookup in the user's file finds
    // nothing. The file written below is named without a folder, which places it in the Windows
    // folder; that folder has to exist first.
    qrx::WriteProfileString("Inst", "Ver", nullptr, UserIniPath);
    qrx::testing::MakeFolders(qrx::WindowsFolder());
    qrx::WriteProfileString("Inst", "Ver", "1.2.0.0", "xxxQRXWEB.INI");
    EXPECT_EQ(InstalledViewerVersion(), "1.2.0.0");
}

}  // namespace
