// The electronic-seal object: choosing user and stamp face, the record text
// of a placed seal, the product missing, a cancelled dialog, a failing call
// and the release at the end.
#include "engine/viewer/seal/stamp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <string>

#include "engine/common/env/engine_state.h"
#include "engine/viewer/engine_start.h"
#include "engine/viewer/tests/seal/seal_fixture.h"
#include "platform/clock.h"
#include "platform/cp932.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/winpath.h"

namespace {

using seal_test::SealTest;

class Stamp : public SealTest {
protected:
    void TearDown() override {
        qrx::SetFixedTimeForTest(0);
        SealTest::TearDown();
    }
    // Now fixed; the local time of the record as text.
    static std::string FixNow() {
        const time_t t = 1714566615;  // some moment in 2024
        qrx::SetFixedTimeForTest(t);
        std::tm tm{};
        localtime_r(&t, &tm);
        char buf[32];
        std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &tm);
        return buf;
    }
    void ExampleValues() {
        Env("QRX_TEST_STAMP_FileCID", "6699");
        Env("QRX_TEST_STAMP_ImpressCount", "3");
        Env("QRX_TEST_STAMP_ImpressID", "255");
        Env("QRX_TEST_STAMP_StampCID", "16");
        Env("QRX_TEST_STAMP_StampSerialNumber", "S-1");
        Env("QRX_TEST_STAMP_UserName", "山田");
        Env("QRX_TEST_STAMP_UserCID", "1");
    }
    std::vector<qrx::MessageBoxCall> Boxes() const { return boxes->Calls(); }
};

TEST_F(Stamp, RecordTextOfAPlacedSeal) {
    TGWinMain* view = Create();
    ASSERT_NE(view, nullptr);
    ASSERT_NO_FATAL_FAILURE(InstallSealProduct());
    ExampleValues();
    const std::string now = FixNow();
    ASSERT_EQ(SelectStamp(*view), 0);
    ClearStampCalls();

    uint32_t id = 0;
    std::string record = "old";
    ASSERT_EQ(GetStampRecord(id, record), 0);
    EXPECT_EQ(id, 255u);
    EXPECT_EQ(record, "FileCID=00001A2B&ImpressCount=3&ImpressID=000000FF&StampCID=00000010&StampSerialNumber=S-1&"
                      "UserName=" +
                          qrx::SJ("山田") + "&UserCID=00000001&ImpressTime=" + now);
    // Members in their order; the empty optional texts are read once, and
    // the impression is copied with true.
    const std::vector<std::string> calls{"FileCID",       "ImpressCount",   "ImpressID",    "StampCID",
                                         "StampSerialNumber", "UserName",   "UserCID",      "GroupNamePath",
                                         "UserLastName",  "UserFirstName",  "UserMiddleName", "Copy -1"};
    EXPECT_EQ(StampCalls(), calls);
}

TEST_F(Stamp, OptionalNamePartsAndOverlongTexts) {
    TGWinMain* view = Create();
    ASSERT_NE(view, nullptr);
    ASSERT_NO_FATAL_FAILURE(InstallSealProduct());
    ExampleValues();
    Env("QRX_TEST_STAMP_GroupNamePath", "本社/工事部");
    Env("QRX_TEST_STAMP_UserFirstName", "太郎");
    // A name of 300 bytes in code page 932 (150 double-byte characters).
    std::string longName;
    for (int i = 0; i < 150; ++i) longName += "あ";
    Env("QRX_TEST_STAMP_UserName", longName);
    FixNow();
    ASSERT_EQ(SelectStamp(*view), 0);
    ClearStampCalls();
    uint32_t id = 0;
    std::string record;
    ASSERT_EQ(GetStampRecord(id, record), 0);
    EXPECT_NE(record.find("&StampSerialNumber=S-1&UserName=" + qrx::SJ("あ")), std::string::npos);
    // The pair is cut to 255 bytes whole characters: "&UserName=" and 122
    // characters.
    std::string cut;
    for (int i = 0; i < 122; ++i) cut += "あ";
    EXPECT_NE(record.find("&UserName=" + qrx::Utf8ToCp932(cut) + "&UserCID="), std::string::npos) << record;
    EXPECT_NE(record.find("&UserCID=00000001&GroupNamePath=" + qrx::SJ("本社/工事部") + "&UserFirstName=" +
                          qrx::SJ("太郎") + "&ImpressTime="),
              std::string::npos);
    // A text that is there is read a second time for its value.
    const auto calls = StampCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "GroupNamePath"), 2);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "UserFirstName"), 2);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "UserLastName"), 1);
}

TEST_F(Stamp, RecordPairsAreCutAtCharacterBoundaries) {
    EXPECT_EQ(StampRecordPair("FileCID", "00000001", true), "FileCID=00000001");
    EXPECT_EQ(StampRecordPair("K", "v", false), "&K=v");
    EXPECT_EQ(StampRecordPair("K", std::string(300, 'x'), false).size(), kStampPairMax);
    // "&K=" and 126 double-byte characters fill 255 bytes; one more would not fit.
    std::string wide;
    for (int i = 0; i < 130; ++i) wide += qrx::SJ("あ");
    EXPECT_EQ(StampRecordPair("K", wide, false).size(), 3u + 252u);
}

TEST_F(Stamp, ProductMissingIsToldAndTriedAgainNextTime) {
    TGWinMain* view = Create();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(SelectStamp(*view), -1);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, qrx::SJ("パソコン決済４が導入されていません"));
    EXPECT_EQ(Boxes()[0].caption, qrx::SJ("押印"));
    EXPECT_EQ(Boxes()[0].owner, qrx::Hwnd(0));
    EXPECT_EQ(SealProxy(), nullptr);
    uint32_t id = 7;
    std::string record = "x";
    EXPECT_EQ(GetStampRecord(id, record), -1);
    EXPECT_EQ(record, "");

    // Installed later: the next choice binds it.
    ASSERT_NO_FATAL_FAILURE(InstallSealProduct());
    EXPECT_EQ(SelectStamp(*view), 0);
    EXPECT_NE(SealProxy(), nullptr);
    EXPECT_EQ(Boxes().size(), 1u);
}

// The registry store lies under the data root, which a group may share:
// while another member may change it, the seal object it names is not
// loaded, and the seal product's box says which file and why.
TEST_F(Stamp, ObjectNamedWhereOthersMayChangeIsNotLoaded) {
    TGWinMain* view = Create();
    ASSERT_NE(view, nullptr);
    ASSERT_NO_FATAL_FAILURE(InstallSealProduct());
    const std::string store = qrx::RegStoreFile(qrx::RegRoot::ClassesRoot);
    ASSERT_EQ(::chmod(store.c_str(), 0664), 0);
    ASSERT_EQ(::chown(store.c_str(), ::geteuid(), 65534), 0);
    EXPECT_EQ(SelectStamp(*view), -1);
    EXPECT_EQ(SealProxy(), nullptr);
    EXPECT_TRUE(StampCalls().empty());
    ASSERT_EQ(Boxes().size(), 1u);
    const std::string shown = qrx::Cp932ToUtf8(qrx::ToWindowsPath(store));
    EXPECT_EQ(qrx::Cp932ToUtf8(Boxes()[0].text),
              shown + " に指定されたライブラリ " +
                  qrx::Cp932ToUtf8(qrx::ToWindowsPath(qrx::ProgramFolderLinux() + "/libqrxteststamp.so")) +
                  " は読み込みません（" + shown + " にグループの他のユーザも書き込めるため）。");
    EXPECT_EQ(Boxes()[0].caption, qrx::SJ("パソコン決済４"));

    // The user's own again: bound.
    ASSERT_EQ(::chmod(store.c_str(), 0644), 0);
    EXPECT_EQ(SelectStamp(*view), 0);
    EXPECT_NE(SealProxy(), nullptr);
    EXPECT_EQ(Boxes().size(), 1u);
}

TEST_F(Stamp, CancelledUserDialogNeverShowsTheFaceDialog) {
    TGWinMain* view = Create();
    ASSERT_NE(view, nullptr);
    ASSERT_NO_FATAL_FAILURE(InstallSealProduct());
    Env("QRX_TEST_STAMP_UserDialog", "0");
    EXPECT_EQ(SelectStamp(*view), -1);
    EXPECT_EQ(StampCalls(), std::vector<std::string>{"UserDialog"});
    // The object stays bound for the next try.
    EXPECT_NE(SealProxy(), nullptr);
    Env("QRX_TEST_STAMP_UserDialog", "1");
    Env("QRX_TEST_STAMP_StampFaceDialog", "0");
    ClearStampCalls();
    EXPECT_EQ(SelectStamp(*view), -1);
    EXPECT_EQ(StampCalls(), (std::vector<std::string>{"UserDialog", "StampFaceDialog"}));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(Stamp, AFailingCallShowsTheObjectsOwnText) {
    TGWinMain* view = Create();
    ASSERT_NE(view, nullptr);
    ASSERT_NO_FATAL_FAILURE(InstallSealProduct());
    Env("QRX_TEST_STAMP_FAIL", "StampFaceDialog");
    EXPECT_EQ(SelectStamp(*view), -1);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "stamp failure");
    EXPECT_EQ(Boxes()[0].caption, qrx::SJ("パソコン決済４"));
    EXPECT_EQ(Boxes()[0].owner, view->Handle());
}

TEST_F(Stamp, ReleaseQuitsTheObjectOnce) {
    ReleaseStamp();  // nothing bound: nothing happens
    EXPECT_TRUE(StampCalls().empty());
    TGWinMain* view = Create();
    ASSERT_NE(view, nullptr);
    ASSERT_NO_FATAL_FAILURE(InstallSealProduct());
    ASSERT_EQ(SelectStamp(*view), 0);
    ClearStampCalls();
    ReleaseStamp();
    EXPECT_EQ(StampCalls(), (std::vector<std::string>{"Quit", "(released)"}));
    EXPECT_EQ(SealProxy(), nullptr);
    ReleaseStamp();
    EXPECT_EQ(StampCalls().size(), 2u);
}

TEST_F(Stamp, EngineEndReleasesTheObjectOnlyWithTheElectronicSeal) {
    TGWinMain* view = Create();
    ASSERT_NE(view, nullptr);
    ASSERT_NO_FATAL_FAILURE(InstallSealProduct());
    ASSERT_EQ(SelectStamp(*view), 0);
    EngineDelete();
    ClearStampCalls();
    GetEngineState().electronicSeal = 0;
    EngineEnd();
    EXPECT_TRUE(StampCalls().empty());
    EXPECT_NE(SealProxy(), nullptr);
    EngineStart();
    GetEngineState().electronicSeal = 1;
    EngineEnd();
    EXPECT_EQ(StampCalls(), (std::vector<std::string>{"Quit", "(released)"}));
    EXPECT_EQ(SealProxy(), nullptr);
    EngineStart();
}

}  // namespace
