// What a picture frame's bound value names: the picture name, the kind of
// picture by extension and form, names that could leave their folder,
// downloads from the document server only, and network paths only through
// the configured share folder with a bounded wait.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "engine/common/env/host_callbacks.h"
#include "engine/document/package/package.h"
#include "engine/document/tests/pictures/picture_test_util.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/winpath.h"
#include "platform/write_operation.h"
#include "testing/qrx_test.h"

namespace {

using namespace pictest;
using qrx::SJ;

// Fixture for the steps from a bound value to a name. Files that were fetched or copied are looked
// for in the working folder.
class PicframeNamesTest : public PictureTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PictureTest::SetUp());
        ResetPackageState();
    }
    void TearDown() override {
        ResetPackageState();
        PictureTest::TearDown();
    }
    // Writes the whole settings file anew, so entries from an earlier call are gone and every
    // entry stands under [OPTION].
    void Settings(const std::string& lines) { WriteFile("C:\\JOV\\QRXWEB.INI", "[OPTION]\r\n" + lines); }
    bool InW(const std::string& name) { return qrx::FileExists(W() + "\\" + name); }
    // Files of the working folder, with a mark for each left-over part file.
    int PartFiles() {
        int n = 0;
        // Names beginning with a tilde count as part files, folders do not. The tests expect 0
        // after success and failure alike.
        for (const qrx::FindEntry& e : qrx::FindFiles(W() + "\\~*")) n += e.isDirectory ? 0 : 1;
        return n;
    }
};

TEST_F(PicframeNamesTest, PictureNameOfAValue) {
    // The name runs from the first opening bracket to the next closing one, or to the end if there
    // is none. Without an opening bracket the whole value counts, even with a closing one in it.
    // Names stop at 127 bytes: 126 letters and a two-byte character would make 128, so that
    // character is dropped whole.
    const std::pair<std::string, std::string> cases[] = {
        {"abc(123)", "123"},
        {"abc(123", "123"},
        {"(7)x(8)", "7"},
        {"abc", "abc"},
        {"abc()", ""},
        {"a)b", "a)b"},
        {std::string(200, 'x'), std::string(127, 'x')},
        {std::string(126, 'x') + SJ("表"), std::string(126, 'x')},  // never half a character
    };
    for (const auto& [value, name] : cases) EXPECT_EQ(PictureNameOf(value), name) << value;
}

TEST_F(PicframeNamesTest, SafeNames) {
    // The second byte of 表 in code page 932 is 5C, the code of the backslash. The check must
    // therefore go by characters, or this good name would be refused as a path.
    const std::pair<std::string, bool> cases[] = {
        {"b.jpg", true},    {"P123.JPG", true},   {SJ("表.jpg"), true}, {"a b.jpg", true},    {"", false},
        {".", false},       {"..", false},        {"...", false},       {"..\\x.jpg", false}, {"a/b.jpg", false},
        {"C:x.jpg", false}, {"C:\\x.jpg", false}, {"\\\\s\\x", false},  {"a*.jpg", false},    {"a?.jpg", false},
        {"a|b", false},     {"a\tb.jpg", false},  {"a<b", false},
    };
    for (const auto& [name, safe] : cases) EXPECT_EQ(IsSafePictureName(name), safe) << name;
}

TEST_F(PicframeNamesTest, WhatAValueNames) {
    // The name of the frame decides how its parameter is read. With the list frame the same kind
    // of value can become a photo, a reference or a metafile, depending on the parameter.
    const std::string list = SJ("写真リスト"), id = SJ("ＩＤ番号"), ref = SJ("参考図1"), all = SJ("全情報");
    struct Case {
        std::string frame, parameter, value;
        PictureSource source;
        std::string name;
    };
    // The last extension decides, in any mix of case, so x.jpeg.bak is nothing. KGG is cut off
    // first: 123.KGG becomes the photo 123, obj.kgg the object obj, and .KGG alone an empty name,
    // which asks for a recompute. For the last list parameter the text after the opening bracket
    // is taken to its end, so K(12) gives M12).WMF.
    const Case cases[] = {
        {"Photo", "", "abc(123)", PictureSource::Photo, "123"},
        {"Photo", "", "123", PictureSource::Photo, "123"},
        {"Photo", "", "123.KGG", PictureSource::Photo, "123"},
        {"Photo", "", "x.jpeg.bak", PictureSource::None, ""},
        {"Photo", "", "b.JPG", PictureSource::Jpeg, "b.JPG"},
        {"Photo", "", "b.jpeg", PictureSource::Jpeg, "b.jpeg"},
        {"Photo", "", "plan.wmf", PictureSource::Metafile, "plan.wmf"},
        {"Photo", "", "scan.Bmp", PictureSource::Bitmap, "scan.Bmp"},
        {"Photo", "", "obj.kgg", PictureSource::Object, "obj"},
        {"Photo", "", "obj", PictureSource::Object, "obj"},
        {"Photo", "", "abc()", PictureSource::Recompute, ""},
        {"Photo", "", ".KGG", PictureSource::Recompute, ""},
        {"Photo", "", "a.txt", PictureSource::None, ""},
        {list, id, "A(7)", PictureSource::Photo, "7"},
        {list, "other", "7", PictureSource::None, ""},
        {list, ref, "ref", PictureSource::Reference, "ref"},
        {list, ref, "ref.jpg", PictureSource::Jpeg, "ref.jpg"},
        {list, ref, "()", PictureSource::Recompute, ""},
        {list, all, "12", PictureSource::Metafile, "M12.WMF"},
        {list, all, "K(12)", PictureSource::Metafile, "M12).WMF"},
        // Names that would leave their folder name nothing.
        {"Photo", "", "..\\x.jpg", PictureSource::None, ""},
        {"Photo", "", "a(..\\..\\JOV\\QRXWEB)", PictureSource::None, ""},
        {"Photo", "", "C:x.jpg", PictureSource::None, ""},
        {"Photo", "", "C:\\WINDOWS\\x.wmf", PictureSource::None, ""},
        {"Photo", "", "/etc/passwd", PictureSource::None, ""},
        {"Photo", "", "..", PictureSource::None, ""},
        {"Photo", "", "*.jpg", PictureSource::None, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qrx::Cp932ToUtf8(c.frame + "/" + c.parameter + "/" + c.value));
        const ResolvedPicture r = ResolvePictureName(c.frame, c.parameter, c.value);
        // Compared as int so that a failing check prints the numbers of the two sources.
        EXPECT_EQ(int(r.source), int(c.source));
        // When the source is None the name is not checked, so nothing should be read from it.
        if (c.source != PictureSource::None) {
            EXPECT_EQ(r.name, c.name);
        }
    }
}

TEST_F(PicframeNamesTest, DownloadsComeOnlyFromTheDocumentServer) {
    // The server is the host in the WQD_RCV line. The text mixes both kinds of line ends, and the
    // host has capital letters that must not matter in the comparison.
    Package().ServerInfoText = "UID=u\nWQD_RCV=https://Srv.Example/cgi/rcv\r\nSID=9\n";
    const std::string photo = Fixture("colour_5x3.jpg");
    // Static because the call-back below captures nothing and can reach only variables of static
    // lifetime.
    static std::vector<std::string> calls;
    static int answer = 0;
    static std::function<void(const char*)> deliver;
    // Refers to the local photo while deliver itself lives on after the test. The call-back
    // therefore must not be used once the test has ended; it is set to null further down.
    deliver = [&](const char* download) { WriteFile(download, photo); };
    GetHostCallbacks().callSprog = [](const char* program, const char* params, char* reply, std::size_t,
                                      const char* upload, const char* download) {
        calls.push_back(program);
        EXPECT_STREQ(params, "");
        EXPECT_EQ(upload, nullptr);
        // The reply buffer must arrive as an empty string, so a host that writes nothing leaves no
        // stray text.
        EXPECT_EQ(reply[0], '\0');
        // The file is written only on success. In the failing row nothing appears at the download
        // path.
        if (answer == 0) deliver(download);
        return answer;
    };
    struct Case {
        const char* what;
        std::string value;
        int answer;
        bool called;
        PictureSource source;
    };
    // The order of the rows counts: the second finds b.jpg already fetched by the first, although
    // the address has another path. 443 is the usual port of https and so means the same server.
    // In the address with an @ the host is what follows it, not the server name before it.
    const Case cases[] = {
        {"the server, letters in any case", "HTTPS://srv.example/pics/b.jpg", 0, true, PictureSource::Jpeg},
        {"there already: no second download", "https://srv.example/other/b.jpg", 0, false, PictureSource::Jpeg},
        {"the server with its port", "https://srv.example:443/c.jpg", 0, true, PictureSource::Jpeg},
        {"another host", "https://evil.example/d.jpg", 0, false, PictureSource::None},
        {"plain http to the same host", "http://srv.example/e.jpg", 0, false, PictureSource::None},
        {"another port", "https://srv.example:8443/f.jpg", 0, false, PictureSource::None},
        {"user information before the host", "https://srv.example@evil.example/g.jpg", 0, false, PictureSource::None},
        {"a name that leaves the folder", "https://srv.example/x\\..\\..\\h.jpg", 0, false, PictureSource::None},
        {"a name of dots", "https://srv.example/..", 0, false, PictureSource::None},
        {"the host fails", "https://srv.example/i.jpg", -1, true, PictureSource::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The list is static and would otherwise carry the calls of the row before.
        calls.clear();
        answer = c.answer;
        const ResolvedPicture r = ResolvePictureName("Photo", "", c.value);
        EXPECT_EQ(int(r.source), int(c.source));
        EXPECT_EQ(calls.size(), c.called ? 1u : 0u);
        if (c.called) {
            EXPECT_EQ(calls[0], c.value) << "the address goes to the host as it stands";
        }
        if (c.source == PictureSource::Jpeg) {
            EXPECT_EQ(ReadFile(W() + "\\" + r.name), photo);
        }
        // The download must leave no part file, neither after it was taken over nor after the host
        // failed.
        EXPECT_EQ(PartFiles(), 0);
    }
    EXPECT_FALSE(InW("d.jpg"));
    EXPECT_FALSE(InW("i.jpg"));

    // Without a document server, or without the host's call-back, nothing is fetched.
    Package().ServerInfoText.clear();
    EXPECT_EQ(int(ResolvePictureName("Photo", "", "https://srv.example/j.jpg").source), int(PictureSource::None));
    // The server is set again before the call-back is removed, so the next refusal can come only
    // from the missing call-back.
    Package().ServerInfoText = "WQD_RCV=https://srv.example/\n";
    GetHostCallbacks().callSprog = nullptr;
    EXPECT_EQ(HostCallSPROG("x", "", nullptr, 0, nullptr, nullptr), -1);
    EXPECT_EQ(int(ResolvePictureName("Photo", "", "https://srv.example/k.jpg").source), int(PictureSource::None));
}

TEST_F(PicframeNamesTest, NetworkPathsOnlyThroughTheShareFolder) {
    qrx::testing::MakeFolders("C:\\SHARES\\srv\\pics\\sub");
    WriteFile("C:\\SHARES\\srv\\pics\\p.jpg", "PHOTO-P");
    WriteFile("C:\\SHARES\\srv\\pics\\sub\\q.jpg", "PHOTO-Q");
    // Lies directly in the share folder, outside any server's part of it. The rows that climb with
    // two dots are aimed at this file.
    WriteFile("C:\\SHARES\\secret.jpg", "SECRET");

    // No share folder set: not reachable.
    EXPECT_EQ(int(ResolvePictureName("Photo", "", "\\\\srv\\pics\\p.jpg").source), int(PictureSource::None));
    EXPECT_FALSE(InW("p.jpg"));

    // The server and share names become folders below this one: \\srv\pics\p.jpg is read from
    // C:\SHARES\srv\pics\p.jpg. The entry may end in a backslash, as here, or not, as in the last
    // test.
    Settings("UncRoot=C:\\SHARES\\\r\n");
    struct Case {
        std::string value;
        PictureSource source;
        std::string copied;
    };
    // Names in brackets may be network paths too, and folders below the share are allowed. Two
    // dots are refused in place of the server and of the share, and so is a drive letter before
    // the file name.
    const Case cases[] = {
        {"\\\\srv\\pics\\p.jpg", PictureSource::Jpeg, "PHOTO-P"},
        {"x(\\\\srv\\pics\\sub\\q.jpg)", PictureSource::Jpeg, "PHOTO-Q"},
        {"\\\\srv\\pics\\missing.jpg", PictureSource::None, ""},
        {"\\\\srv\\..\\secret.jpg", PictureSource::None, ""},
        {"\\\\..\\secret.jpg", PictureSource::None, ""},
        {"\\\\srv\\pics\\C:secret.jpg", PictureSource::None, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const ResolvedPicture r = ResolvePictureName("Photo", "", c.value);
        EXPECT_EQ(int(r.source), int(c.source));
        if (!c.copied.empty()) {
            // The file is copied under its bare name, so the folders of the share do not appear in
            // the working folder.
            EXPECT_EQ(ReadFile(W() + "\\" + r.name), c.copied);
        }
        EXPECT_EQ(PartFiles(), 0);
    }
    EXPECT_FALSE(InW("secret.jpg"));

    // A copy already in the working folder is used as it is.
    WriteFile(W() + "\\p.jpg", "LOCAL");
    // The share still holds PHOTO-P. Finding LOCAL afterwards shows that the copy was not fetched
    // again over the existing file.
    EXPECT_EQ(int(ResolvePictureName("Photo", "", "\\\\srv\\pics\\p.jpg").source), int(PictureSource::Jpeg));
    EXPECT_EQ(ReadFile(W() + "\\p.jpg"), "LOCAL");
}

TEST_F(PicframeNamesTest, ShareThatDoesNotAnswerCostsOnlyTheWait) {
    qrx::testing::MakeFolders("C:\\SHARES\\srv\\pics");
    // Opening a pipe for reading waits for a writer that never comes.
    ASSERT_EQ(::mkfifo(qrx::ToLinuxPath("C:\\SHARES\\srv\\pics\\hang.jpg").c_str(), 0600), 0);
    Settings("UncRoot=C:\\SHARES\r\nUncTimeout=1\r\n");
    // A steady clock, so that setting the system time during the wait cannot distort the
    // measurement.
    const auto start = std::chrono::steady_clock::now();
    const ResolvedPicture r = ResolvePictureName("Photo", "", "\\\\srv\\pics\\hang.jpg");
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(int(r.source), int(PictureSource::None));
    // The limit is far above the configured wait. It tells a bounded wait from an endless one
    // without failing on a slow machine.
    EXPECT_LT(waited, std::chrono::seconds(30)) << "the wait is bounded";
    EXPECT_FALSE(InW("hang.jpg"));
    // Giving up on the copy must also leave no part file behind.
    EXPECT_EQ(PartFiles(), 0);
}

// The share folder named by a settings file another member of the root's
// group may change: one outside the data root reads nothing into the
// document, and the next operation says which entry was passed over; one
// inside it serves as before, and so does any named by a settings file of
// the user's alone.
TEST_F(PicframeNamesTest, AShareTheGroupsSettingsNameOutsideTheRootReadsNothing) {
    const std::string outside = OutsideRoot();
    std::filesystem::create_directories(outside + "/srv/pics");
    // The two p.jpg files have different contents, so the text that is copied tells which folder
    // was read.
    qrx::testing::WriteLinuxFile(outside + "/srv/pics/p.jpg", "THE USER'S OWN");
    qrx::testing::MakeFolders("C:\\SHARES\\srv\\pics");
    WriteFile("C:\\SHARES\\srv\\pics\\p.jpg", "PHOTO-P");
    const std::string jov = qrx::ToLinuxPath("C:\\JOV");
    const std::string share = qrx::ToWindowsPath(outside);
    // The first two rows differ only in where the share lies, the first and the third only in the
    // mode of the settings folder. Neither a place outside nor an open folder is enough by itself
    // to refuse the entry; it takes both.
    struct Case {
        const char* what;
        std::string root;
        mode_t jovMode;
        std::string copied;  // "" when nothing is read
    } cases[] = {
        {"outside, the settings' folder open to the group", share, 02775, ""},
        {"inside, the settings' folder open to the group", "C:\\SHARES", 02775, "PHOTO-P"},
        {"outside, the settings of the user's alone", share, 0755, "THE USER'S OWN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qrx::StartRunForTest();
        // A copy left by the row before would be used as it is, and the share would not be read at
        // all.
        qrx::DeleteFileAt(W() + "\\p.jpg");
        Settings("UncRoot=" + c.root + "\r\n");
        // Gives the folder to another group. The mode set next then decides whether that group may
        // write there: 02775 allows it, 0755 does not.
        ASSERT_EQ(::chown(jov.c_str(), ::geteuid(), 65534), 0);
        ASSERT_EQ(::chmod(jov.c_str(), c.jovMode), 0);
        // Hides the recorder of the fixture inside the loop, so each row counts its own messages
        // from zero.
        qrx::testing::MessageBoxRecorder boxes;
        const ResolvedPicture r = ResolvePictureName("Photo", "", "\\\\srv\\pics\\p.jpg");
        { qrx::WriteOperation op(0, "QrxView"); }
        EXPECT_EQ(int(r.source), int(c.copied.empty() ? PictureSource::None : PictureSource::Jpeg));
        // For the refused row this expects an empty string, as p.jpg was deleted above and must
        // not have come back.
        EXPECT_EQ(ReadFile(W() + "\\p.jpg"), c.copied);
        EXPECT_EQ(PartFiles(), 0);
        if (!c.copied.empty()) {
            EXPECT_TRUE(boxes.Calls().empty());
            continue;
        }
        ASSERT_EQ(boxes.Calls().size(), 1u);
        // Searches for the passage instead of comparing the whole text, so the message may say
        // more around it. It must name the entry, the folder the group can write to, the refused
        // place and the data root.
        EXPECT_NE(qrx::Cp932ToUtf8(boxes.Calls()[0].text)
                      .find("C:\\JOV\\QRXWEB.INI の [OPTION] UncRoot に指定された次の場所は使いません。C:\\JOV "
                            "にグループの他のユーザも書き込めるため、この設定はないものとして扱います。\n\n" +
                            qrx::Cp932ToUtf8(share) + "（データフォルダの外にあります：" + Root() + "）"),
                  std::string::npos)
            << qrx::Cp932ToUtf8(boxes.Calls()[0].text);
    }
    // Takes the group's write permission away again, so the settings folder is not left open.
    ASSERT_EQ(::chmod(jov.c_str(), 0755), 0);
}

}  // namespace
