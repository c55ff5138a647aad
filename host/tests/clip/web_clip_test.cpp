// WEB clip: the strip of the server-information record on fixture packages
// and damaged ones, and the COPY, CLEAR and PASTE requests end to end
// against the test document server with a fake engine.
#include "host/clip/web_clip.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/app/engine_binding.h"
#include "host/app/host_state.h"
#include "host/doc/browser.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/winpath.h"
#include "testing/dialog_driver.h"
#include "testing/docserver/doc_server.h"
#include "testing/qrx_test.h"

namespace {

using qrx::SJ;

// Lays out one record: tag and attr as 16-bit and the data length as 32-bit numbers, low byte
// first, then the data. Record(0x1101, 7, "first") gives 01 11 07 00 05 00 00 00 and the five
// letters, 13 bytes in all.
std::string Record(uint16_t tag, uint16_t attr, const std::string& data) {
    std::string r;
    r += char(tag & 0xFF);
    r += char(tag >> 8);
    r += char(attr & 0xFF);
    r += char(attr >> 8);
    uint32_t n = static_cast<uint32_t>(data.size());
    for (int i = 0; i < 4; ++i) r += char((n >> (8 * i)) & 0xFF);
    return r + data;
}
// The explicit length keeps the zero byte at the end; built from the literal alone, the string
// would stop after three bytes.
const std::string kHeader("\x55\x0B\x01\x00", 4);

// Reads in binary so that no byte is changed. A file that can't be opened gives an empty string,
// not an error.
std::string Sample(const char* name) {
    std::ifstream in(std::string(QRX_SOURCE_ROOT) + "/samples/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The package's records other than the server information, in order.
std::string WithoutServerInfo(const std::string& package) {
    // The four header bytes are copied unread, and the walk starts at the first record behind
    // them.
    std::string out = package.substr(0, 4);
    std::size_t p = 4;
    // Needs a whole 8-byte record header; a shorter rest ends the walk and is left out of the
    // result.
    while (p + 8 <= package.size()) {
        uint16_t tag = uint16_t(uint8_t(package[p]) | (uint8_t(package[p + 1]) << 8));
        uint32_t len = 0;
        for (int i = 0; i < 4; ++i) len |= uint32_t(uint8_t(package[p + 4 + i])) << (8 * i);
        if (tag != 0x1001) out += package.substr(p, 8 + len);
        // Steps over header and data: a record at 4 with 5 data bytes puts the next one at 17.
        p += 8 + len;
    }
    return out;
}

class WebClipTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        qrx::testing::MakeFolders("C:\\TEMP\\");
    }
    // Returns the strip's own result code and leaves its output in work.out, which the tests read
    // by that name. info is handed through, so a caller can preset it to see whether it gets
    // overwritten.
    int Strip(const std::string& bytes, std::string& info) {
        WriteFile("C:\\TEMP\\clip.in", bytes);
        return StripServerInfoRecord("C:\\TEMP\\clip.in", "C:\\TEMP\\work.out", info);
    }
};

TEST_F(WebClipTest, TheStripDropsOnlyTheServerInformation) {
    const std::string a = Record(0x1101, 7, "first"), b = Record(0x1301, 0, ""), c = Record(0x2001, 1, "last");
    // Each row gives the package, the work file expected from it and the text expected in info. In
    // the first row the record holds 12 bytes, but info ends at the zero byte, after the 7
    // characters "A=1\nB=2".
    struct Case {
        const char* what;
        std::string package, work, info;
    } cases[] = {
        {"only the server information", kHeader + Record(0x1001, 0, std::string("A=1\nB=2\0junk", 12)), kHeader,
         "A=1\nB=2"},
        {"records around it", kHeader + a + Record(0x1001, 0, "X=1") + b + c, kHeader + a + b + c, "X=1"},
        {"no server information", kHeader + a + b, kHeader + a + b, ""},
        {"an empty server information", kHeader + Record(0x1001, 0, "") + c, kHeader + c, ""},
        {"header words kept as they are", std::string("\xFF\xFF\x00\x00", 4) + a,
         std::string("\xFF\xFF\x00\x00", 4) + a, ""},
    };
    for (const Case& k : cases) {
        // A preset value shows that info is emptied when the package has no server information,
        // not just left alone.
        std::string info = "stale";
        ASSERT_EQ(Strip(k.package, info), 0) << k.what;
        EXPECT_EQ(ReadFile("C:\\TEMP\\work.out"), k.work) << k.what;
        EXPECT_EQ(info, k.info) << k.what;
    }
}

TEST_F(WebClipTest, TheStripOfARealPackageKeepsEveryOtherRecord) {
    for (const char* name : {"sample1.wqd", "sample2.wqd"}) {
        std::string package = qrx::testing::DocServer::WithServerInfo(Sample(name), "WQDCLIP=COPY\nSID=9\n");
        ASSERT_FALSE(package.empty()) << name;
        std::string info;
        ASSERT_EQ(Strip(package, info), 0) << name;
        // The expected bytes come from this test's own walk over the records, so the strip is not
        // measured against itself.
        EXPECT_EQ(ReadFile("C:\\TEMP\\work.out"), WithoutServerInfo(package)) << name;
        // rfind from position 0 tests for a prefix only, so the record may carry more text behind
        // these two lines.
        EXPECT_EQ(info.rfind("WQDCLIP=COPY\nSID=9\n", 0), 0u) << name;
    }
}

TEST_F(WebClipTest, ADamagedClipLeavesNoWorkFile) {
    const std::string good = kHeader + Record(0x1101, 0, "abc") + Record(0x1001, 0, "X=1");
    // Each package breaks at another point of the walk. The whole one is 4 + 11 + 11 = 26 bytes,
    // so without its last byte the final record announces 3 data bytes and has 2. The huge length
    // would wrap if 8 were added in 32 bits: 0xFFFFFFFF + 8 gives 7, which could pass a bounds
    // check.
    struct Case {
        const char* what;
        std::string package;
    } cases[] = {
        {"shorter than the header", std::string("\x55\x0B", 2)},
        {"a length past the end", kHeader + Record(0x1101, 0, "abc").substr(0, 10)},
        {"a huge length", kHeader + std::string("\x01\x11\x00\x00\xFF\xFF\xFF\xFF", 8) + "x"},
        {"a record header cut short", good + std::string("\x01\x11\x00", 3)},
        {"the last record cut short", good.substr(0, good.size() - 1)},
    };
    for (const Case& c : cases) {
        std::string info;
        EXPECT_EQ(Strip(c.package, info), 3) << c.what;
        // The cases share one folder, so a work file left by any of them would show here.
        EXPECT_FALSE(qrx::FileExists("C:\\TEMP\\work.out")) << c.what;
    }
}

// The result codes seen here are 1 for a source that does not exist, 2 for a target that cannot be
// created and 0 for success; 3 is the damaged package of the test above.
TEST_F(WebClipTest, TheStripTellsAMissingSourceFromAnUnwritableTarget) {
    std::string info;
    EXPECT_EQ(StripServerInfoRecord("C:\\TEMP\\none", "C:\\TEMP\\work.out", info), 1);
    WriteFile("C:\\TEMP\\clip.in", kHeader);
    EXPECT_EQ(StripServerInfoRecord("C:\\TEMP\\clip.in", "C:\\NOFOLDER\\work.out", info), 2);
    // A link in the target's place is not followed.
    WriteFile("C:\\TEMP\\victim", "keep");
    // symlink takes Linux paths, so drive C: is spelled out as the drive_c folder under the test
    // root.
    ASSERT_EQ(::symlink((Root() + "/drive_c/TEMP/victim").c_str(), (Root() + "/drive_c/TEMP/link").c_str()), 0);
    EXPECT_EQ(StripServerInfoRecord("C:\\TEMP\\clip.in", "C:\\TEMP\\link", info), 0);
    // The result 0 alone would prove nothing, since writing through the link would succeed as
    // well; the untouched text decides.
    EXPECT_EQ(ReadFile("C:\\TEMP\\victim"), "keep");
}

TEST_F(WebClipTest, TheWorkFolderIsTheProcessesOwn) {
    std::string folder = WebClipFolder();
    ASSERT_FALSE(folder.empty());
    struct stat st;
    // lstat looks at the entry itself, so a link to a folder would fail the check for a directory.
    ASSERT_EQ(::lstat(qrx::ToLinuxPath(folder).c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(WebClipWorkPath(), folder + "\\wqdcwrk.tmp");
    EXPECT_EQ(WebClipFolder(), folder);  // the same while it stands
    RemoveWebClipFolder();
    EXPECT_NE(::lstat(qrx::ToLinuxPath(folder).c_str(), &st), 0);
}

// Whatever already stands at the folder's name (another program's folder
// of the user's, one open to all, a link) is neither used nor emptied: the
// process makes a folder of its own under another name, and removes only
// that one.
TEST_F(WebClipTest, WhatIsAtTheWorkFoldersNameIsNeitherUsedNorEmptied) {
    // Repeats the name the process is expected to try first: the temporary folder, "WQDC" and the
    // process id. If that naming changes, this line must follow, or the planted entries stand in
    // nobody's way and the test passes without testing anything.
    const std::string name = qrx::ToLinuxPath(qrx::TempFolder() + "WQDC" + std::to_string(::getpid()));
    const std::string elsewhere = Root() + "/elsewhere";
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    struct Case {
        const char* what;
        std::function<void()> plant;
    } cases[] = {
        {"the user's folder",
         [&] {
             ASSERT_EQ(::mkdir(name.c_str(), 0700), 0);
             qrx::testing::WriteLinuxFile(name + "/kept.txt", "kept");
         }},
        {"a folder open to all",
         [&] {
             ASSERT_EQ(::mkdir(name.c_str(), 0777), 0);
             // mkdir's mode is reduced by the umask (0777 becomes 0755 under 022), so the open
             // mode has to be set separately.
             ASSERT_EQ(::chmod(name.c_str(), 0777), 0);
             qrx::testing::WriteLinuxFile(name + "/kept.txt", "kept");
         }},
        {"a link", [&] { ASSERT_EQ(::symlink(elsewhere.c_str(), name.c_str()), 0); }},
    };
    // In the link case name + "/kept.txt" leads to this file, so one check at the end of the loop
    // serves all three cases.
    qrx::testing::WriteLinuxFile(elsewhere + "/kept.txt", "kept");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case planted. remove_all deletes a link itself and not what it
        // points to, so the file in elsewhere survives.
        std::filesystem::remove_all(name);
        // A failed ASSERT inside the lambda only leaves the lambda; this wrapper makes it end the
        // test too.
        ASSERT_NO_FATAL_FAILURE(c.plant());
        const std::string folder = WebClipFolder();
        ASSERT_FALSE(folder.empty());
        EXPECT_NE(qrx::ToLinuxPath(folder), name);
        // Puts a file into the folder, so that the removal has to cope with one that is not empty.
        WriteFile(WebClipWorkPath(), "work");
        // Has to come before the next round: while the folder stands, WebClipFolder keeps
        // returning it and the newly planted entry would not be met.
        RemoveWebClipFolder();
        EXPECT_EQ(qrx::testing::ReadLinuxFile(name + "/kept.txt"), "kept");
        EXPECT_FALSE(std::filesystem::exists(qrx::ToLinuxPath(folder)));
    }
}

// The requests of the server information, with a fake engine.
std::string g_info;
std::string g_madeFile;
// Any value but 0 makes FakeMakeFile fail with that value.
int g_makeFileResult = 0;
// Hands out g_info, cut to 2047 characters and a terminator, so the caller's buffer must hold 2048
// bytes.
int FakeGetSvrInfo(char* out) {
    std::snprintf(out, 2048, "%s", g_info.c_str());
    return 0;
}
int FakeMakeFile(char* file, int mode) {
    (void)mode;
    // Noted before the failure check, so the path is known even when the call is made to fail.
    g_madeFile = file;
    if (g_makeFileResult != 0) return g_makeFileResult;
    // Creates an empty file, enough for a test to see afterwards whether the caller has deleted
    // it.
    int fd = qrx::FileOpen(file, qrx::kOpenWrite | qrx::kOpenCreate | qrx::kOpenTruncate);
    if (fd >= 0) qrx::FileClose(fd);
    return 0;
}

// Runs ProcessWebClip against a local document server, with two engine entries replaced by the
// fakes and opened addresses collected instead of shown. A test sets g_info through Request,
// prepares the answers to boxes and dialogs, and only then calls ProcessWebClip, because those
// appear during the call.
class WebClipRequestTest : public WebClipTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(WebClipTest::SetUp());
        ASSERT_TRUE(server_.Start());
        // Qelto() gives access to one shared table, so it is saved whole before two entries
        // change; TearDown puts it back for later tests.
        saved_ = Qelto();
        Qelto().GetSvrInfo = FakeGetSvrInfo;
        Qelto().MakeFile = FakeMakeFile;
        // The globals outlive a test: AFailedPackageOrSendStopsThePaste ends with -1 here, which
        // would fail the next paste.
        g_makeFileResult = 0;
        g_madeFile.clear();
        LeavingPage = false;
        // The lambda holds this fixture's address, so TearDown must take it out before the fixture
        // is destroyed.
        SetBrowserOpener([this](const std::string& url) {
            opened_.push_back(url);
            return true;
        });
        DocTempPath = "C:\\TEMP\\opened.wqd";
        package_ = qrx::testing::DocServer::WithServerInfo(Sample("sample1.wqd"), "WQDCLIP=COPY\n");
        WriteFile(DocTempPath, package_);
    }
    void TearDown() override {
        SetBrowserOpener(nullptr);
        Qelto() = saved_;
        LeavingPage = false;
        server_.Stop();
        WebClipTest::TearDown();
    }
    // Replaces the whole server information, one NAME=value per line, for the ProcessWebClip calls
    // that follow. The blank in SITE is there to show the encoding in the opened address; RURL is
    // written only when given.
    void Request(const std::string& what, const std::string& rurl = {}) {
        g_info = "WQDCLIP=" + what + "\nWQD_RCV=" + server_.ReceiveUrl() + "\nSID=S7\nSITE=A B\n*HLPURL=x\n";
        if (!rurl.empty()) g_info += "RURL=" + rurl + "\n";
    }
    qrx::testing::DocServer server_;
    QeltoApi saved_;
    std::vector<std::string> opened_;
    std::string package_;
};

TEST_F(WebClipRequestTest, CopyThenPasteSendsTheClipWithoutItsServerInformation) {
    qrx::testing::MessageBoxRecorder boxes;
    Request("COPY");
    ProcessWebClip(0);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, SJ("データのコピー完了"));
    // The clip is the full package, its server information included; that record is dropped only
    // when the clip is sent.
    EXPECT_EQ(ReadFile(WebClipPath()), package_);

    qrx::testing::DialogDriver driver;
    driver.When(151).Check(1020, 1).Press(1);
    Request("PASTE", server_.BaseUrl() + "/page?x=1");
    ProcessWebClip(0);
    EXPECT_EQ(server_.LastSavedPackage(), WithoutServerInfo(package_));
    ASSERT_EQ(server_.ReceivedCommands("SENDWQD").size(), 1u);
    EXPECT_EQ(server_.ReceivedCommands("SENDWQD")[0].FormValue("SID"), "S7");
    ASSERT_EQ(opened_.size(), 1u);
    // The return address already has a query, so the additions follow with "&". SITE is passed on
    // with its blank as "+", while SID, WQD_RCV and *HLPURL do not appear.
    EXPECT_EQ(opened_[0], server_.BaseUrl() + "/page?x=1&WQDFNAME=WQD1.wqd&WQDCLIP=PASTE&SITE=A+B");
    EXPECT_TRUE(LeavingPage);
    // Choice 1 keeps the clip; the work files are gone.
    EXPECT_TRUE(qrx::FileExists(WebClipPath()));
    EXPECT_FALSE(qrx::FileExists(WebClipWorkPath()));
    // Without a recorded path the check below would pass without having looked at any file.
    EXPECT_FALSE(g_madeFile.empty());
    EXPECT_FALSE(qrx::FileExists(g_madeFile));
}

TEST_F(WebClipRequestTest, PasteChoicesDecideWhatBecomesOfTheClip) {
    struct Case {
        const char* what;
        int radio;  // 0 for a cancelled dialog
        bool sent, clipKept;
    } cases[] = {
        {"paste and delete", 1019, true, false},
        {"paste and keep", 1020, true, true},
        {"delete only", 1021, false, false},
        {"cancel", 0, false, true},
    };
    for (const Case& c : cases) {
        // Two of the choices delete the clip, so every round needs a fresh one.
        WriteFile(WebClipPath(), package_);
        // The server keeps its commands across the rounds, so each is measured against the count
        // before it: the second case expects 2, the third still 2.
        std::size_t before = server_.ReceivedCommands("SENDWQD").size();
        qrx::testing::DialogDriver driver;
        if (c.radio)
            driver.When(151).Check(c.radio, 1).Press(1);
        else
            driver.When(151).Press(2);
        Request("PASTE");
        ProcessWebClip(0);
        EXPECT_EQ(server_.ReceivedCommands("SENDWQD").size(), before + (c.sent ? 1 : 0)) << c.what;
        EXPECT_EQ(qrx::FileExists(WebClipPath()), c.clipKept) << c.what;
    }
}

TEST_F(WebClipRequestTest, RequestsWithoutAClip) {
    // The word must match in upper case: "copy" does nothing at all, where "COPY" would end in a
    // message.
    struct Case {
        const char* what;
        const char* text;  // null: no message
    } cases[] = {
        {"PASTE", "貼り付けるデータはありません"},
        {"CLEAR", "一時記憶データはありません"},
        {"copy", nullptr},
        {"", nullptr},
        {"OTHER", nullptr},
    };
    for (const Case& c : cases) {
        qrx::testing::MessageBoxRecorder boxes;
        // Given no answers, the driver serves only to show that no dialog came up.
        qrx::testing::DialogDriver driver;
        Request(c.what);
        ProcessWebClip(0);
        EXPECT_TRUE(driver.Records().empty()) << c.what;
        if (c.text) {
            ASSERT_EQ(boxes.Calls().size(), 1u) << c.what;
            EXPECT_EQ(boxes.Calls()[0].text, SJ(c.text)) << c.what;
            // The low four bits of the style select the buttons; 0 is a single OK.
            EXPECT_EQ(boxes.Calls()[0].style & 0xF, 0u) << c.what;
        } else {
            EXPECT_TRUE(boxes.Calls().empty()) << c.what;
        }
    }
    EXPECT_TRUE(server_.Received().empty());
}

TEST_F(WebClipRequestTest, ClearAsksFirst) {
    WriteFile(WebClipPath(), package_);
    qrx::testing::MessageBoxRecorder boxes;
    // The answers are used up in order, so the first request is cancelled and the second
    // confirmed.
    boxes.Answer(qrx::IDCANCEL);
    boxes.Answer(qrx::IDOK);
    Request("CLEAR");
    ProcessWebClip(0);
    EXPECT_TRUE(qrx::FileExists(WebClipPath()));
    ProcessWebClip(0);
    EXPECT_FALSE(qrx::FileExists(WebClipPath()));
    // One box per request: a completed deletion is not reported by another.
    ASSERT_EQ(boxes.Calls().size(), 2u);
    EXPECT_EQ(boxes.Calls()[0].text, SJ("一時記憶データを削除します"));
    EXPECT_EQ(boxes.Calls()[0].style & 0xF, unsigned(qrx::MB_OKCANCEL));
}

TEST_F(WebClipRequestTest, ADamagedClipIsNeverSent) {
    // A record takes at least 8 bytes, so a cut of 5 cannot fall on a record boundary and the last
    // record is certain to be incomplete.
    WriteFile(WebClipPath(), package_.substr(0, package_.size() - 5));
    qrx::testing::MessageBoxRecorder boxes;
    qrx::testing::DialogDriver driver;
    Request("PASTE");
    ProcessWebClip(0);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, SJ("データ転送エラー"));
    // The damage is found before the choice dialog opens, so the user is not asked about a clip
    // that cannot be sent.
    EXPECT_TRUE(driver.Records().empty());
    EXPECT_TRUE(server_.Received().empty());
}

TEST_F(WebClipRequestTest, AFailedPackageOrSendStopsThePaste) {
    struct Case {
        const char* what;
        int makeFile;
        bool withReceiver;
        const char* text;
        const char* caption;
    } cases[] = {
        {"no receiving address", 0, false, "WQDファイルの転送先が設定されていません", "QRXWEB"},
        {"the engine cannot write the package", -1, true, "WQDファイルの作成に失敗しました", "QRXVIEW"},
    };
    for (const Case& c : cases) {
        WriteFile(WebClipPath(), package_);
        g_makeFileResult = c.makeFile;
        qrx::testing::MessageBoxRecorder boxes;
        qrx::testing::DialogDriver driver;
        driver.When(151).Press(1);  // choice 0: the clip goes whatever the outcome
        Request("PASTE");
        // Overwrites the text from Request with one that has no WQD_RCV line, which leaves the
        // paste without a destination.
        if (!c.withReceiver) g_info = "WQDCLIP=PASTE\n";
        ProcessWebClip(0);
        ASSERT_EQ(boxes.Calls().size(), 1u) << c.what;
        EXPECT_EQ(boxes.Calls()[0].text, SJ(c.text)) << c.what;
        EXPECT_EQ(boxes.Calls()[0].caption, c.caption) << c.what;
        EXPECT_FALSE(qrx::FileExists(WebClipPath())) << c.what;
    }
    EXPECT_TRUE(server_.ReceivedCommands("SENDWQD").empty());
    EXPECT_TRUE(opened_.empty());
}

}  // namespace
