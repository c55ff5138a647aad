/*
 * Checks how user settings travel between memory and two INI files, and how the help file reaches
 * the desktop's viewer. The reading tests write raw INI text, call a reader and compare the
 * results, with the output variables often preset to odd values so that an untouched one can be
 * told from a default. For several settings a value missing from the viewer file is looked for in
 * the fallback file and then replaced by a default, while writes go to the viewer file.
 * Rectangles, zoom, frame values and the print background flag live in process-wide state, so the
 * fixture resets that state around each test and some tests do so again between cases.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "engine/common/env/desktop_open.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/ui/ui_settings.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/ui/window.h"
#include "platform/winpath.h"
#include "testing/as_user.h"
#include "testing/qrx_test.h"

namespace {

// The viewer file is asked first and is the one the writers change. The fallback is read when the
// viewer file gives no usable value.
const char* const kViewer = "C:\\JOV\\QRXWEB.INI";
const char* const kFallback = "C:\\WINDOWS\\xxxQRXWEB.INI";

// Gives each test empty settings state and the two folders the INI files live in. The base SetUp
// must succeed first, since the folders are made below the test's own root.
class SettingsTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        ResetSysEnvForTest();
        ResetUiSettingsForTest();
        qrx::testing::MakeFolders("C:\\JOV");
        qrx::testing::MakeFolders("C:\\WINDOWS");
    }
    void TearDown() override {
        // Tests install openers that capture their local variables by reference. Those locals are
        // gone by now, so the opener is taken out before anything else can call it.
        SetDesktopOpenerForTest(nullptr);
        ResetUiSettingsForTest();
        ResetSysEnvForTest();
        QrxTest::TearDown();
    }
    void RemoveFiles() {
        qrx::DeleteFileAt(kViewer);
        qrx::DeleteFileAt(kFallback);
    }
    // Writes "[section]\r\nkey=value\r\n" when value is not null.
    void WriteKey(const char* file, const char* section, const char* key, const char* value) {
        // A null value leaves the file as it is, so callers run RemoveFiles first to get a case
        // with no key at all. An empty string still writes the line "key=", which is a different
        // case: present but empty.
        if (value) WriteFile(file, std::string("[") + section + "]\r\n" + key + "=" + value + "\r\n");
    }
};

// A missing and an empty viewer value both lead to the fallback, and if that is missing or empty
// too, to 8,12,9,13,100. A value with any text is scanned as it stands: "1 ,2" stops at the blank
// before the comma, so one number is stored and the other four keep 77. Blanks before a number are
// skipped, and 99999999999 is held at 2147483647.
TEST_F(SettingsTest, PrintOptionsFromFileFallbackOrDefault) {
    const struct {
        const char* viewer;
        const char* fallback;
        int expected[5];
    } cases[] = {
        {nullptr, nullptr, {8, 12, 9, 13, 100}},
        {"9,12,9,13,80", nullptr, {9, 12, 9, 13, 80}},
        {"", "8,8,8,8,50", {8, 8, 8, 8, 50}},
        {nullptr, "8,8,8,8,50", {8, 8, 8, 8, 50}},
        {"", "", {8, 12, 9, 13, 100}},
        {"1,2", nullptr, {1, 2, 77, 77, 77}},  // what cannot be scanned keeps its value
        {"1 ,2", nullptr, {1, 77, 77, 77, 77}},
        {" 3, 4,5,6,99999999999", nullptr, {3, 4, 5, 6, 2147483647}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.viewer ? c.viewer : "(none)");
        RemoveFiles();
        WriteKey(kViewer, "ZuCommon", "PRNOPT", c.viewer);
        WriteKey(kFallback, "ZuCommon", "PRNOPT", c.fallback);
        PrintOptions o{77, 77, 77, 77, 77, 77};
        ReadPrintOptions(o);
        const int got[5] = {o.paperForA3, o.paperForB4, o.paperForA4, o.paperForB5, o.magnification};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(got[i], c.expected[i]) << i;
        // The flag was preset to 77 and no case stores it in a file, so the 0 comes from the
        // in-memory flag after the fixture's reset.
        EXPECT_EQ(o.printBackground, 0);
    }
}

TEST_F(SettingsTest, PrintOptionsRoundTripIntoTheViewerFileOnly) {
    WriteKey(kFallback, "ZuCommon", "PRNOPT", "1,1,1,1,1");
    PrintOptions o{9, 12, 9, 13, 80, 1};
    ASSERT_TRUE(WritePrintOptions(o));
    EXPECT_EQ(GetPrintBackgroundFlag(), 1);
    // Five numbers are stored though the structure holds six: the background flag is left out of
    // PRNOPT.
    EXPECT_EQ(qrx::GetProfileStr("ZuCommon", "PRNOPT", "", kViewer), "9,12,9,13,80");
    EXPECT_EQ(qrx::GetProfileStr("ZuCommon", "PRNOPT", "", kFallback), "1,1,1,1,1");
    PrintOptions back;
    // Clearing the flag in memory before reading back shows where it comes from. The five numbers
    // return from the file as written, but printBackground is 0 and not the 1 that was passed to
    // WritePrintOptions.
    SetPrintBackgroundFlag(0);
    ReadPrintOptions(back);
    EXPECT_EQ(back.paperForA3, 9);
    EXPECT_EQ(back.magnification, 80);
    EXPECT_EQ(back.printBackground, 0);
}

// Size is settled first, then position, each axis on its own. A size more than 20 over the screen
// becomes half the screen, and so do the too-small 10 and 0. A position below -5, or at or beyond
// the screen size less 20, is centred with the settled size. For "-100,0,5000,300" on 1024 x 768
// the width 5000 becomes 512 and x becomes (1024 - 512) / 2 = 256, while y = 0 and height 300
// stay.
TEST_F(SettingsTest, ItemEntryRectangleIsFittedToTheScreen) {
    const struct {
        const char* stored;
        int sw, sh;
        int x, y, w, h;
    } cases[] = {
        {nullptr, 1024, 768, 0, 0, 640, 480},
        {"-100,0,5000,300", 1024, 768, 256, 0, 512, 300},
        {nullptr, 600, 400, 0, 0, 300, 200},
        {"10,10,10,10", 1024, 768, 10, 10, 512, 384},
        {"1004,748,400,300", 1024, 768, 312, 234, 400, 300},
        {"1003,747,400,300", 1024, 768, 1003, 747, 400, 300},
        {"-6,-6,400,300", 1024, 768, 312, 234, 400, 300},
        {"-5,-5,400,300", 1024, 768, -5, -5, 400, 300},
        {"-100,0,1040,300", 1024, 768, -8, 0, 1040, 300},  // halves by arithmetic shift
        {"1,2", 1024, 768, 1, 2, 640, 480},
        {"0,0,0,0", 1920, 1080, 0, 0, 960, 540},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        // A rectangle is also remembered in memory, so without this reset a case could be answered
        // with the one before it and not from the file.
        ResetUiSettingsForTest();
        RemoveFiles();
        WriteKey(kViewer, "RvWin", "WindowRect", c.stored);
        SetScreenSizeQuery([&c](int& w, int& h) { w = c.sw, h = c.sh; });
        int x = -1, y = -1, w = -1, h = -1;
        ReadWindowRect(WINRECT_ITEM_ENTRY, x, y, w, h);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
}

TEST_F(SettingsTest, WindowRectIsFittedToTheRealScreen) {
    // Without an installed query the window layer's screen counts, not an
    // assumed 1024 x 768 one (the offscreen platform reports its own size).
    const qrx::Size screen = qrx::ScreenSize();
    // The cases below are computed from the screen's size, so a very small screen would make them
    // meaningless.
    ASSERT_GT(screen.cx, 100);
    ASSERT_GT(screen.cy, 100);
    ASSERT_FALSE(screen.cx == 1024 && screen.cy == 768) << "cannot tell the real screen from the assumed one";
    const int sw = screen.cx, sh = screen.cy;
    // The limit is the screen plus 20, and each axis is judged alone. On a screen 800 wide, 820 is
    // kept and 821 becomes 400, while a height that fits is left unchanged.
    struct Case {
        int w, h;  // stored size at 0,0
        int outW, outH;
    } cases[] = {
        {sw + 20, sh + 20, sw + 20, sh + 20},  // fills the screen: kept
        {sw + 21, sh, sw / 2, sh},
        {sw, sh + 21, sw, sh / 2},
        // Whatever the assumed screen made of it, the real one decides.
        {1024 + 21, 768 + 21, 1024 + 21 <= sw + 20 ? 1024 + 21 : sw / 2, 768 + 21 <= sh + 20 ? 768 + 21 : sh / 2},
    };
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(pass) + ": " + std::to_string(c.w) + "x" + std::to_string(c.h));
            ResetUiSettingsForTest();
            // The second pass installs a query and then takes it away again.
            if (pass == 1) {
                // If this 1 x 1 answer outlived its removal, each stored size would be far over
                // the limit of 21 and be halved from 1 to 0, so the expectations below would fail.
                SetScreenSizeQuery([](int& w, int& h) { w = 1, h = 1; });
                SetScreenSizeQuery(nullptr);
            }
            const std::string stored = "0,0," + std::to_string(c.w) + "," + std::to_string(c.h);
            WriteKey(kViewer, "RvWin", "WindowRect", stored.c_str());
            int x = -1, y = -1, w = -1, h = -1;
            ReadWindowRect(WINRECT_ITEM_ENTRY, x, y, w, h);
            EXPECT_EQ(w, c.outW);
            EXPECT_EQ(h, c.outH);
        }
    }
}

// The item entry rectangle goes to the viewer file; kinds 10, 12 and 13 are held in memory, and
// kinds 9 and 14 on either side are refused.
TEST_F(SettingsTest, RectanglesAreRememberedAndOnlyTheItemEntryOneStored) {
    EXPECT_TRUE(WriteWindowRect(WINRECT_ITEM_ENTRY, 10, 20, 300, 200));
    EXPECT_EQ(qrx::GetProfileStr("RvWin", "WindowRect", "", kViewer), "10,20,300,200");
    // Dropping the remembered rectangle forces the next read to go to the file, which proves the
    // values were really stored.
    ResetUiSettingsForTest();
    int x = 0, y = 0, w = 0, h = 0;
    ReadWindowRect(WINRECT_ITEM_ENTRY, x, y, w, h);
    EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({10, 20, 300, 200}));

    for (int kind : {10, 12, 13}) {
        int a = 7, b = 7, c = 7, d = 7;
        // With nothing remembered the four outputs are left alone, so a caller's own defaults
        // survive.
        ReadWindowRect(kind, a, b, c, d);  // nothing remembered yet
        EXPECT_EQ(std::vector<int>({a, b, c, d}), std::vector<int>({7, 7, 7, 7})) << kind;
        EXPECT_TRUE(WriteWindowRect(kind, kind, 1, 2, 3));
        ReadWindowRect(kind, a, b, c, d);
        EXPECT_EQ(std::vector<int>({a, b, c, d}), std::vector<int>({kind, 1, 2, 3})) << kind;
    }
    // Writing the three other kinds must not have touched the stored item entry rectangle.
    EXPECT_EQ(qrx::GetProfileStr("RvWin", "WindowRect", "", kViewer), "10,20,300,200");
    for (int kind : {9, 14}) {
        EXPECT_FALSE(WriteWindowRect(kind, 1, 1, 1, 1));
        int a = 7, b = 7, c = 7, d = 7;
        ReadWindowRect(kind, a, b, c, d);
        // Four untouched sevens add up to 28: a refused kind changes none of the outputs.
        EXPECT_EQ(a + b + c + d, 28) << kind;
    }
}

// Line settings default to 0,1,0 and face settings to 0,-1. An empty viewer value falls through to
// the fallback file, and an empty fallback to the defaults.
TEST_F(SettingsTest, LineAndFaceDefaults) {
    const struct {
        const char* key;
        const char* viewer;
        const char* fallback;
        int expected[3];
    } cases[] = {
        {"LineInfo", nullptr, nullptr, {0, 1, 0}},
        {"LineInfo", "255,3,1", "1,1,1", {255, 3, 1}},
        {"LineInfo", "", "16711680,2,4", {16711680, 2, 4}},
        {"LineInfo", "", "", {0, 1, 0}},
        {"FaceInfo", nullptr, nullptr, {0, -1, 0}},
        {"FaceInfo", nullptr, "65280,3", {65280, 3, 0}},
        {"FaceInfo", "", "", {0, -1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + (c.viewer ? c.viewer : "(none)"));
        RemoveFiles();
        WriteKey(kViewer, "RvWin", c.key, c.viewer);
        WriteKey(kFallback, "RvWin", c.key, c.fallback);
        qrx::ColorRef colour = 99;
        // ReadFaceInfo has no third output, so b starts at 0 to match the third expected number of
        // the face rows. For the line rows, colour and a start at 99, so that a default has to be
        // written to pass.
        int a = 99, b = 0;
        if (std::string(c.key) == "LineInfo")
            ReadLineInfo(colour, a, b);
        else
            ReadFaceInfo(colour, a);
        EXPECT_EQ(int(colour), c.expected[0]);
        EXPECT_EQ(a, c.expected[1]);
        EXPECT_EQ(b, c.expected[2]);
    }
}

TEST_F(SettingsTest, AttributeAndGridRoundTrips) {
    ASSERT_TRUE(WriteLineInfo(0xFF0000, 5, 2));
    ASSERT_TRUE(WriteFaceInfo(0x00FF00, 7));
    TextInfoValues t;
    // Gives -5, 5, 15 up to 75, so nine different numbers, one of them negative, would expose a
    // swapped position or a lost sign.
    for (int i = 0; i < 9; ++i) t.values[i] = i * 10 - 5;
    // The face name holds two-byte characters, which must come back from the file byte for byte.
    t.faceName = qrx::SJ("ＭＳ 明朝");
    ASSERT_TRUE(WriteTextInfo(t));
    ASSERT_TRUE(WriteGridSettings(1, 0));

    qrx::ColorRef colour = 0;
    int width = 0, style = 0, kind = 0;
    ReadLineInfo(colour, width, style);
    EXPECT_EQ(colour, 0xFF0000u);
    EXPECT_EQ(width, 5);
    EXPECT_EQ(style, 2);
    ReadFaceInfo(colour, kind);
    EXPECT_EQ(colour, 0x00FF00u);
    EXPECT_EQ(kind, 7);
    TextInfoValues back;
    ReadTextInfo(back);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(back.values[i], t.values[i]) << i;
    EXPECT_EQ(back.faceName, t.faceName);
    EXPECT_EQ(qrx::GetProfileInt("WORK", "GRID_FIT", -1, kViewer), 1);
    EXPECT_EQ(qrx::GetProfileInt("WORK", "GRID_DSP", -1, kViewer), 0);
    std::string file = ReadFile(kViewer);
    // The writer also puts down a TextInfo4 key, which the reading cases in the next test do
    // without.
    EXPECT_NE(file.find("TextInfo4="), std::string::npos);
    // None of the four writers may create or fill the fallback file.
    EXPECT_EQ(ReadFile(kFallback), "");
}

// The values are spread over keys read in order: TextInfo1 holds the first five numbers, TextInfo2
// the next four, and TextInfo3 the face name. Each key is looked up in the viewer file and then in
// the fallback, so the third case takes its middle numbers from the other file. When a key is in
// neither file, reading ends and the rest is kept, which is why the second case changes nothing. A
// short value does not end it: "1,2" fills two places and TextInfo2 still sets the sixth.
TEST_F(SettingsTest, TextInfoStopsAtTheFirstMissingKey) {
    const struct {
        const char* viewer;
        const char* fallback;
        int expected[9];
        const char* face;
    } cases[] = {
        {"[RvWin]\r\nTextInfo1=1,2,3,4,5\r\n", "", {1, 2, 3, 4, 5, 9, 9, 9, 9}, "keep"},
        {"[RvWin]\r\nTextInfo2=1,2,3,4\r\nTextInfo3=X\r\n", "", {9, 9, 9, 9, 9, 9, 9, 9, 9}, "keep"},
        {"[RvWin]\r\nTextInfo1=1,2,3,4,5\r\nTextInfo3=X\r\n",
         "[RvWin]\r\nTextInfo2=6,7,8,9\r\n",
         {1, 2, 3, 4, 5, 6, 7, 8, 9},
         "X"},
        {"", "[RvWin]\r\nTextInfo1=1,2\r\nTextInfo2=6\r\n", {1, 2, 9, 9, 9, 6, 9, 9, 9}, "keep"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.viewer);
        WriteFile(kViewer, c.viewer);
        WriteFile(kFallback, c.fallback);
        TextInfoValues t;
        for (int& v : t.values) v = 9;
        t.faceName = "keep";
        ReadTextInfo(t);
        for (int i = 0; i < 9; ++i) EXPECT_EQ(t.values[i], c.expected[i]) << i;
        EXPECT_EQ(t.faceName, c.face);
    }
}

// Zoom from 10 to 400 is passed on, both ends included. Anything else reads as 0, and the settings
// structure must show the same number as the getter.
TEST_F(SettingsTest, ZoomOutsideItsRangeReadsAsUnset) {
    const struct {
        int stored, read;
    } cases[] = {{0, 0}, {5, 0}, {9, 0}, {10, 10}, {100, 100}, {400, 400}, {401, 0}, {-3, 0}};
    for (const auto& c : cases) {
        SetZoomPercent(c.stored);
        EXPECT_EQ(GetZoomPercent(), c.read) << c.stored;
        EXPECT_EQ(GetSysSettings()->magnification, c.read) << c.stored;
    }
}

// The selector picks one of two slots: '\n' has its own and every other character tried here
// shares the second. That is why a word set with 'a' is read with 'z', and a value stored with 0
// is read with 'q'. Words and values are kept apart, as the four different results show.
TEST_F(SettingsTest, FrameValuesBySelectorCharacter) {
    SetFrameWord('\n', 1);
    SetFrameWord('a', 2);
    StoreFrameValue('\n', 3);
    StoreFrameValue(0, 4);
    EXPECT_EQ(GetFrameWord('\n'), 1);
    EXPECT_EQ(GetFrameWord('z'), 2);
    EXPECT_EQ(GetFrameValue('\n'), 3);
    EXPECT_EQ(GetFrameValue('q'), 4);
}

// A stored 999 counts as no value: the fallback file is asked next, and then the default 1 is
// used. A stored 0 is a real answer and must not fall through, so "0" wins over a fallback of "1".
TEST_F(SettingsTest, RightClickMenuSentinel) {
    qrx::testing::MessageBoxRecorder boxes;
    const struct {
        const char* viewer;
        const char* fallback;
        int expected;
    } cases[] = {
        {nullptr, nullptr, 1}, {nullptr, "0", 0}, {"0", "1", 0}, {"999", nullptr, 1}, {"999", "5", 5}, {"2", "0", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.viewer ? c.viewer : "(none)");
        // The environment is reset and the files rewritten before SysEnvInit runs again, so that
        // no case sees the option of the one before.
        ResetSysEnvForTest();
        RemoveFiles();
        WriteKey(kViewer, "Option", "RClickPopupMenu", c.viewer);
        WriteKey(kFallback, "Option", "RClickPopupMenu", c.fallback);
        SysEnvInit(0, "C:\\JOV\\qrxweb.exe", 0);
        EXPECT_EQ(GetRClickPopupMenu(), c.expected);
    }
}

TEST_F(SettingsTest, HelpOpensTheHelpFileWhereItIsFound) {
    std::vector<std::string> opened;
    bool answer = true;
    SetDesktopOpenerForTest([&](const std::string& path) {
        opened.push_back(path);
        return answer;
    });
    EXPECT_FALSE(ShowHelpContext(0, 411));  // no help file anywhere
    EXPECT_TRUE(opened.empty());

    WriteFile("C:\\WINDOWS\\rendak.hlp", "help");
    // The file was written in lower case but is looked for as RENDAK.HLP, so the search must not
    // depend on case.
    EXPECT_TRUE(ShowHelpContext(0, 411));
    EXPECT_TRUE(HelpCommand(0, HELP_CONTENTS));
    EXPECT_TRUE(HelpCommand(0, HELP_QUIT));
    // Three commands succeeded but two files were opened: HELP_QUIT reports success without
    // starting a viewer.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], qrx::ToLinuxPath("C:\\WINDOWS\\RENDAK.HLP"));

    // With a system folder set, its help file is taken before the one in the Windows folder, which
    // still exists at this point.
    SetSystemDir("D:\\UNIT\\");
    WriteFile("D:\\UNIT\\RENDAK.HLP", "help");
    EXPECT_TRUE(HelpCommand(0, HELP_PARTIALKEY));
    EXPECT_EQ(opened.back(), qrx::ToLinuxPath("D:\\UNIT\\RENDAK.HLP"));

    answer = false;
    // The opener's own failure is passed on to the caller, even though the help file was found.
    EXPECT_FALSE(HelpCommand(0, HELP_HELPONHELP));
}

// In a data root a group shares, another member may rename entries of the
// Windows folder: the desktop's viewer is handed a read-only copy of the
// help file in the user's own cache folder, or, where that is shared too,
// nothing. In a root of the user's alone the file goes as before.
TEST_F(SettingsTest, HelpIsHandedNothingOthersMayRename) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to a group";
    std::vector<std::string> opened;
    SetDesktopOpenerForTest([&](const std::string& path) {
        opened.push_back(path);
        return true;
    });
    WriteFile("C:\\WINDOWS\\rendak.hlp", "help");
    qrx::testing::CheckReaderHandOver(Root(), OutsideRoot(), qrx::ToLinuxPath("C:\\WINDOWS\\RENDAK.HLP"), "help", [&] {
        // The helper may run this callback more than once, so the list is cleared for it to see
        // just what the current call handed over.
        opened.clear();
        const bool shown = HelpCommand(0, HELP_CONTENTS);
        // The result must agree with what happened: true if a path reached the opener, false if it
        // was held back.
        EXPECT_EQ(shown, !opened.empty());
        return opened;
    });
}

// The real opener starts "xdg-open" from PATH with the path as one argument.
TEST_F(SettingsTest, DesktopOpenerPassesThePathAsOneArgument) {
    std::string bin = Root() + "/bin";
    std::string record = Root() + "/args.txt";
    ASSERT_EQ(::mkdir(bin.c_str(), 0755), 0);
    {
        std::ofstream script(bin + "/xdg-open");
        script << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"" << record << ".tmp\"\nmv \"" << record << ".tmp\" \""
               << record << "\"\n";
    }
    ASSERT_EQ(::chmod((bin + "/xdg-open").c_str(), 0755), 0);
    const char* oldPath = ::getenv("PATH");
    // The old PATH is copied before setenv, which may invalidate the pointer getenv returned. It
    // also stays behind the test's folder in the new PATH, because the script needs mv.
    std::string saved = oldPath ? oldPath : "";
    ::setenv("PATH", (bin + ":" + saved).c_str(), 1);
    // Blanks, a semicolon and $(id) would split or run if the path went through a shell. Passed as
    // a single argument, they arrive unchanged and the count is 1.
    std::string tricky = Root() + "/a b;touch " + Root() + "/pwned $(id).hlp";
    bool started = OpenWithDesktop(tricky);
    ::setenv("PATH", saved.c_str(), 1);
    ASSERT_TRUE(started);
    std::string got;
    // The program runs on its own after OpenWithDesktop returns, so its record is waited for: up
    // to 500 tries 10 ms apart, about five seconds.
    for (int i = 0; i < 500 && got.empty(); ++i) {
        std::ifstream in(record);
        std::getline(in, got);
        if (got.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(got, "1|" + tricky + "|");
    // Had a shell run the part after the semicolon, touch would have made this file.
    EXPECT_NE(::access((Root() + "/pwned").c_str(), F_OK), 0);
}

}  // namespace
