// Clipboard, common dialogs, help and version blocks.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <string>

#include "platform/cp932.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/help.h"
#include "platform/ui/version_info.h"
#include "platform/winpath.h"
#include "testing/dialog_driver.h"
#include "testing/qrx_test.h"

namespace qrx {
namespace {

using DesktopTest = testing::QrxTest;

// Inside the program text is CP932 with CR LF; on the desktop it is UTF-8 with LF. The desktop's
// copy is compared as well as the round trip, because two conversion errors that cancel each other
// would still give the original text back.
TEST_F(DesktopTest, ClipboardTextIsCp932InsideAndUtf8Outside) {
    // The sample mixes two-byte kanji, one-byte half-width kana and the raw pair 84 AD, which must
    // reach the desktop as U+2513, so characters of different byte lengths go through the
    // conversion.
    std::string text = SJ("工事名") + "\r\n" + SJ("ｱｲｳ") + "\x84\xAD";
    ASSERT_TRUE(ClipboardSetText(text));
    // The desktop sees UTF-8 with plain line feeds.
    QString desktop = QGuiApplication::clipboard()->text();
    EXPECT_EQ(desktop.toStdString(), Cp932ToUtf8(SJ("工事名")) + "\n" + Cp932ToUtf8(SJ("ｱｲｳ")) + "\u2513");
    std::string back;
    ASSERT_TRUE(ClipboardGetText(back));
    EXPECT_EQ(back, text);
    // Text put on the desktop clipboard is also announced under the built-in text format, not just
    // readable through ClipboardGetText.
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    // Text another program put there arrives with CR LF.
    QGuiApplication::clipboard()->setText(QString::fromUtf8("a\nb"));
    ASSERT_TRUE(ClipboardGetText(back));
    EXPECT_EQ(back, "a\r\nb");
}

TEST_F(DesktopTest, EveryKindOfLineBreakIsOneBreakOnEitherSide) {
    // CR LF, LF CR, a lone CR and a lone LF are each one line break: LF on
    // the desktop, CR LF inside.
    struct Case {
        const char* inside;
        const char* desktop;
        // What ClipboardGetText must return, both after ClipboardSetText and after `inside` was
        // written straight to the desktop clipboard.
        const char* back;
    };
    // Pairs are taken from the left: in "a\n\r\n\rb" LF CR is one break and the next LF CR
    // another, so two come out. Reading the middle CR LF as the pair would give three. Two equal
    // characters do not pair, so "\r\r" is two breaks.
    const Case cases[] = {
        {"a\r\nb", "a\nb", "a\r\nb"},
        {"a\n\rb", "a\nb", "a\r\nb"},
        {"a\rb", "a\nb", "a\r\nb"},
        {"a\nb", "a\nb", "a\r\nb"},
        {"a\r\n\r\nb", "a\n\nb", "a\r\n\r\nb"},
        {"a\n\r\n\rb", "a\n\nb", "a\r\n\r\nb"},
        {"a\r\rb\n", "a\n\nb\n", "a\r\n\r\nb\r\n"},
        {"\r\n", "\n", "\r\n"},
    };
    for (const Case& c : cases) {
        // PrintToString escapes CR and LF, so a failing row can be told from the others in the
        // output.
        SCOPED_TRACE(::testing::PrintToString(std::string(c.inside)));
        ASSERT_TRUE(ClipboardSetText(c.inside));
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), c.desktop);
        std::string back;
        ASSERT_TRUE(ClipboardGetText(back));
        EXPECT_EQ(back, c.back);
        // The same text put there by another program reads the same.
        QGuiApplication::clipboard()->setText(QString::fromUtf8(c.inside));
        // ClipboardSetText was bypassed here, so the reading side has to bring the raw line breaks
        // into one form by itself.
        ASSERT_TRUE(ClipboardGetText(back));
        EXPECT_EQ(back, c.back);
    }
}

TEST_F(DesktopTest, RegisteredFormatsKeepTheirBytesBesideTheText) {
    unsigned tamrin = RegisterClipboardFormat("Tamrin_Original");
    unsigned galvo = RegisterClipboardFormat("GALVO Format");
    // Registered formats get numbers from 0xC000 up, which keeps them apart from predefined ones
    // such as CF_TEXT.
    EXPECT_GE(tamrin, 0xC000u);
    EXPECT_NE(tamrin, galvo);
    EXPECT_EQ(RegisterClipboardFormat("tamrin_original"), tamrin);  // names ignore case
    // Zero is the failure answer, so an empty name gets no format.
    EXPECT_EQ(RegisterClipboardFormat(""), 0u);
    EXPECT_EQ(ClipboardFormatName(galvo), "GALVO Format");
    EXPECT_NE(ClipboardMimeType(tamrin), ClipboardMimeType(galvo));
    // rfind with start position 0 can match at the very beginning only, which makes this a test
    // for the prefix.
    EXPECT_EQ(ClipboardMimeType(galvo).rfind("application/x-qrx-", 0), 0u);

    // A 266-byte block with zero bytes in it, and a text, in one go.
    std::string block(266, '\0');
    // Non-zero bytes stand at the start, in the middle and at the very end. Code that stopped at
    // the first zero byte would return one byte instead of 266.
    block[0] = 3;
    block[10] = 'C';
    block[265] = char(0xFF);
    // The writer gathers both formats and Commit puts them up as one content. Two separate set
    // calls would not do, since each new content replaces the one before, as the end of this test
    // shows.
    ClipboardWriter w;
    w.SetData(tamrin, block);
    w.SetText(SJ("図形"));
    ASSERT_TRUE(w.Commit());
    EXPECT_TRUE(IsClipboardFormatAvailable(tamrin));
    // Registering a format gives it a number but does not make it available; that needs data on
    // the clipboard.
    EXPECT_FALSE(IsClipboardFormatAvailable(galvo));
    std::string got;
    ASSERT_TRUE(ClipboardGetData(tamrin, got));
    EXPECT_EQ(got, block);
    ASSERT_TRUE(ClipboardGetText(got));
    EXPECT_EQ(got, SJ("図形"));
    // The format travels under its MIME type for other programs.
    const QMimeData* md = QGuiApplication::clipboard()->mimeData();
    EXPECT_TRUE(md->hasFormat(QString::fromStdString(ClipboardMimeType(tamrin))));
    // A new content replaces every format.
    ASSERT_TRUE(ClipboardSetData(galvo, "x"));
    EXPECT_FALSE(IsClipboardFormatAvailable(tamrin));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_FALSE(ClipboardGetData(tamrin, got));
    // 0xBEEF lies below 0xC000 and was not handed out by RegisterClipboardFormat, so the call has
    // to refuse it.
    EXPECT_FALSE(ClipboardSetData(0xBEEF, "unregistered"));
}

TEST_F(DesktopTest, FileFiltersSplitIntoDescriptionsAndPatterns) {
    // Bars separate description and patterns in turn, and semicolons separate the patterns within
    // one entry. The closing bar ends the second pair and must not start a third, empty one.
    auto parts = ParseFileFilter(SJ("すべての ﾌｧｲﾙ(*.*)|*.*|書類(*.wqd;*.kfm)|*.wqd;*.kfm|"));
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].description, SJ("すべての ﾌｧｲﾙ(*.*)"));
    EXPECT_EQ(parts[0].patterns, (std::vector<std::string>{"*.*"}));
    EXPECT_EQ(parts[1].patterns, (std::vector<std::string>{"*.wqd", "*.kfm"}));
    // The system's NUL-separated form reads the same.
    std::string nul("Text\0*.txt\0\0", 12);
    // The block was built with its length, 12: "Text" and its NUL are 5, "*.txt" and its NUL are
    // 6, and the final NUL is 1. Without the length the string would end after "Text".
    auto p2 = ParseFileFilter(nul);
    ASSERT_EQ(p2.size(), 1u);
    EXPECT_EQ(p2[0].patterns, (std::vector<std::string>{"*.txt"}));
    EXPECT_TRUE(ParseFileFilter("").empty());
}

TEST_F(DesktopTest, CommonDialogsAnswerThroughTheDriver) {
    // The driver hands out its answers in the order they were queued, so the calls below must keep
    // that order: open, open with several files, save, folder, colour.
    testing::DialogDriver driver(testing::DialogDriver::Mode::Strict);
    driver.AnswerFile("C:\\DOCS\\A.WQD", 2);
    driver.AnswerFiles("C:\\DOCS", {"A.WQD", "B.WQD"});
    // Third in the queue, so it is the save dialog that gets cancelled.
    driver.CancelNext();
    driver.AnswerFolder("C:\\OUT");
    driver.AnswerColor(Rgb(1, 2, 3));

    FileDialogRequest open;
    open.title = SJ("ファイルを開く");
    open.filter = SJ("すべての ﾌｧｲﾙ(*.*)|*.*|");
    open.flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    ASSERT_TRUE(RunOpenFileDialog(open));
    EXPECT_EQ(open.fileName, "C:\\DOCS\\A.WQD");
    EXPECT_EQ(open.filterIndex, 2);

    FileDialogRequest multi;
    multi.flags = OFN_ALLOWMULTISELECT;
    ASSERT_TRUE(RunOpenFileDialog(multi));
    // Several files come back as the folder, then each name, each ended by a NUL, with one more
    // NUL at the end: 8 + 6 + 6 + 1 = 21 bytes.
    EXPECT_EQ(multi.fileName, std::string("C:\\DOCS\0A.WQD\0B.WQD\0\0", 21));

    FileDialogRequest save;
    EXPECT_FALSE(RunSaveFileDialog(save));
    std::string folder;
    ASSERT_TRUE(ChooseFolder(0, "", folder));
    EXPECT_EQ(folder, "C:\\OUT");
    ColorRef c = 0;
    std::array<ColorRef, 16> custom{};
    ASSERT_TRUE(ChooseColor(0, c, custom));
    EXPECT_EQ(c, Rgb(1, 2, 3));
    FontChoice f;
    EXPECT_FALSE(ChooseFont(0, f, true));  // no answer left: cancelled

    // Cancelled dialogs are recorded too: two opens, the save, the folder, the colour and the font
    // make six.
    ASSERT_EQ(driver.CommonCalls().size(), 6u);
    EXPECT_EQ(driver.CommonCalls()[0].kind, CommonDialogCall::kOpen);
    EXPECT_EQ(driver.CommonCalls()[0].title, SJ("ファイルを開く"));
    EXPECT_EQ(driver.CommonCalls()[0].flags & OFN_FILEMUSTEXIST, unsigned(OFN_FILEMUSTEXIST));
    EXPECT_EQ(driver.CommonCalls()[2].kind, CommonDialogCall::kSave);
    EXPECT_EQ(driver.CommonCalls()[5].kind, CommonDialogCall::kFont);
}

TEST_F(DesktopTest, HelpOpensThePageOfAContextOrTheContents) {
    std::vector<std::string> opened;
    // The launcher stands in for opening a page and notes the path. It holds a reference to
    // `opened`, so it has to be removed before this test returns.
    SetHelpLauncher([&](const std::string& p) {
        opened.push_back(p);
        return true;
    });
    const std::string hlp = "C:\\JOV\\RENDAK.HLP";
    // Nothing there yet: nothing opens.
    EXPECT_FALSE(ShowHelp(0, hlp, HELP_CONTEXT, 411));
    // The pages lie in a folder named after the help file without its extension: RENDAK.HLP leads
    // to RENDAK\411.html.
    WriteFile("C:\\JOV\\RENDAK.HLP", "old help");
    WriteFile("C:\\JOV\\RENDAK\\411.html", "<p>411</p>");
    WriteFile("C:\\JOV\\RENDAK\\index.html", "<p>contents</p>");
    struct Case {
        unsigned cmd;
        std::uintptr_t data;
        const char* want;  // Windows path, empty: nothing
    };
    // Context 400 has no page of its own and falls back to the contents, as does a search by
    // partial key. Help on help has no target at all.
    for (const Case& c : {Case{HELP_CONTEXT, 411, "C:\\JOV\\RENDAK\\411.html"},
                          Case{HELP_CONTEXT, 400, "C:\\JOV\\RENDAK\\index.html"},
                          Case{HELP_CONTENTS, 0, "C:\\JOV\\RENDAK\\index.html"},
                          Case{HELP_PARTIALKEY, 0, "C:\\JOV\\RENDAK\\index.html"}, Case{HELP_HELPONHELP, 0, ""}}) {
        std::string target = FindHelpTarget(hlp, c.cmd, c.data);
        // An empty string marks the rows where no target may be found.
        if (*c.want)
            EXPECT_EQ(target, ToLinuxPath(c.want)) << c.cmd << " " << c.data;
        else
            EXPECT_TRUE(target.empty());
    }
    EXPECT_TRUE(ShowHelp(0, hlp, HELP_CONTEXT, 411));
    // HELP_QUIT succeeds without launching anything, so `opened` still holds the one page from the
    // call before.
    EXPECT_TRUE(ShowHelp(0, hlp, HELP_QUIT, 0));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], ToLinuxPath("C:\\JOV\\RENDAK\\411.html"));
    SetHelpLauncher(nullptr);
}

TEST_F(DesktopTest, VersionBlocksAnswerAsTheSystemsResourceDoes) {
    VersionBlock b;
    b.strings["ProductName"] = SJ("ポルナビューア");
    b.strings["FileVersion"] = "3, 1, 0, 7";
    RegisterVersionBlock("QRXTESTV.DLL", b);
    // The lookup reduces a module name to its bare stem: case, folder, the "lib" prefix and the
    // extension do not count, so both names find the block registered as QRXTESTV.DLL.
    EXPECT_TRUE(HasVersionBlock("qrxtestv"));
    EXPECT_TRUE(HasVersionBlock("Z:\\opt\\qrx\\libqrxtestv.so"));
    std::uint32_t tr = 0;
    ASSERT_TRUE(QueryVersionTranslation("qrxtestv", tr));
    EXPECT_EQ(tr, 0x03A40411u);
    // Readers swap the halves and print the block name from it.
    char block[64];
    // The high half is the code page, 0x03A4 or 932, and the low half the language, 0x0411.
    // Swapped, 0x03A40411 becomes 041103a4, the order in which block names carry them.
    std::snprintf(block, sizeof block, "\\StringFileInfo\\%08lx\\%s",
                  static_cast<unsigned long>((tr << 16) | (tr >> 16)), "ProductName");
    std::string out;
    ASSERT_TRUE(QueryVersionString("qrxtestv", block, out));
    EXPECT_EQ(out, SJ("ポルナビューア"));
    // Neither the hex digits nor the string's name depend on case.
    EXPECT_TRUE(QueryVersionString("qrxtestv", "\\StringFileInfo\\041103A4\\fileversion", out));
    EXPECT_EQ(out, "3, 1, 0, 7");
    // A block name with another language and code page is refused; there is no falling back to the
    // one that exists.
    EXPECT_FALSE(QueryVersionString("qrxtestv", "\\StringFileInfo\\040904b0\\ProductName", out));
    EXPECT_FALSE(QueryVersionString("qrxtestv", "\\StringFileInfo\\041103a4\\SpecialBuild", out));
    EXPECT_FALSE(QueryVersionTranslation("nothere", tr));
}

}  // namespace
}  // namespace qrx
