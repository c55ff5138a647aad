/*
 * Runs macro texts through InterpretMacro and checks what reaches the outside: message boxes, the
 * desktop opener, host callbacks, the CSV fetch and the viewer operations. Those ends are fakes
 * from the fixture, or lambdas a test sets itself, so an assertion compares recorded calls with
 * the expected ones. The return value tells how a run ended: 0 after a normal run, -1 after an
 * error that stopped it, 1 when another run was already active. Records grow through a test, so
 * table-driven cases either clear them or look only at what was added since the case began.
 */
#include "engine/extdata/macro/macro_interpreter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "engine/common/items/items.h"
#include "engine/document/figures/macro_hook.h"
#include "engine/extdata/macro/server_ids.h"
#include "engine/extdata/tests/macro/macro_fixture.h"
#include "platform/cp932.h"
#include "platform/winpath.h"
#include "testing/as_user.h"
#include "testing/qrx_test.h"

namespace {

using macro_test::Host;
using macro_test::MacroTest;
using qrx::SJ;

class Macro : public MacroTest {
protected:
    // The interpreter works on CP932 bytes while the literals here are UTF-8. The converted
    // temporary lives until the call returns, so its c_str() stays valid for the whole run.
    int Run(const std::string& utf8Text) { return InterpretMacro(7, qrx::Utf8ToCp932(utf8Text).c_str()); }
};

// Indexes count from zero and clamp to the last word: "CALC prog" has two words, so RestFrom(2)
// falls back to "prog". RestFrom returns the line's own text from the start of that word, not
// words joined again, which is why double blanks survive. A line of blanks has no word to fall
// back on and yields empty strings.
TEST(MacroWordsTest, WordRule) {
    struct Case {
        const char* line;
        int count;
        const char* word1;
        const char* rest1;
        const char* rest2;
    } cases[] = {
        {"CALC prog", 2, "prog", "prog", "prog"},                 // fewer words: the last one
        {"CALC prog  a  b ", 4, "prog", "prog  a  b ", "a  b "},  // blanks inside and at the end stay
        {"MSG", 1, "MSG", "MSG", "MSG"},
        {"   ", 0, "", "", ""},
        {"A\tB C", 2, "C", "C", "C"},  // a tab is part of a word
        {"  X  Y", 2, "Y", "Y", "Y"},
    };
    for (const Case& c : cases) {
        const MacroWords w(c.line);
        EXPECT_EQ(w.Count(), c.count) << c.line;
        EXPECT_EQ(w.Word(1), c.word1) << c.line;
        EXPECT_EQ(w.RestFrom(1), c.rest1) << c.line;
        EXPECT_EQ(w.RestFrom(2), c.rest2) << c.line;
    }
}

// Only a "//" in the first column makes a comment, and an empty line is skipped. A line starting
// with "=" is evaluated first and its result then runs as a command, without a second check for
// comments.
TEST_F(Macro, MessagesAndLineClasses) {
    struct Case {
        const char* text;
        std::vector<std::string> boxes;
    } cases[] = {
        {"msg a  b", {"a  b"}},
        {"MSG", {"MSG"}},
        {"//MSG skipped\nMSG shown", {"shown"}},
        {"\n\nMSG third", {"third"}},
        {"MS\rG x\r\n", {"x"}},  // CR dropped wherever it stands
        {"SAVE\nRELOAD x\nFOCUSOFF\nFOCUSON\nMSG end", {"end"}},
        {"=\"\"\nMSG after", {"after"}},                             // empty result: nothing
        {"=\"MSG  a  b\"", {"a  b"}},                                // the result is the command line
        {"=\"//x\"", {"Line 0 : 不正なコマンドがあります\n<//x>"}},  // a result is not a comment
    };
    for (const Case& c : cases) {
        const size_t before = boxes.Calls().size();
        Run(c.text);
        std::vector<std::string> shown;
        // The recorder keeps the boxes of earlier cases, so only those from index before onward
        // belong to this one.
        for (size_t i = before; i < boxes.Calls().size(); ++i) shown.push_back(qrx::Cp932ToUtf8(boxes.Calls()[i].text));
        EXPECT_EQ(shown, c.boxes) << c.text;
    }
}

TEST_F(Macro, ErrorsStopTheRunAndNameTheLine) {
    struct Case {
        const char* text;
        const char* box;
    } cases[] = {
        {"  //x\nMSG not reached", "Line 0 : 不正なコマンドがあります\n<  //x>"},
        {"   ", "Line 0 : 不正なコマンドがあります\n<   >"},
        {"MSG a\n//c\nBOGUS 1\nMSG no", "Line 2 : 不正なコマンドがあります\n<BOGUS 1>"},
        {"DBSEL", "Line 0 : パラメタの形式が異常です\n<DBSEL>"},
        {"DBSEL a b", "Line 0 : パラメタの形式が異常です\n<DBSEL a b>"},
        {"TXSEL", "Line 0 : パラメタの形式が異常です\n<TXSEL>"},
        {"CALC", "Line 0 : パラメタの形式が異常です\n<CALC>"},
        {"calce", "Line 0 : パラメタの形式が異常です\n<calce>"},
        {"DLFILE", "Line 0 : パラメタの形式が異常です\n<DLFILE>"},
        {"CALLINET", "Line 0 : パラメタの形式が異常です\n<CALLINET>"},
        {"=\"DBSEL\"", "Line 0 : パラメタの形式が異常です\n<DBSEL>"},
    };
    for (const Case& c : cases) {
        const size_t before = boxes.Calls().size();
        EXPECT_EQ(Run(c.text), -1) << c.text;
        // rfind with position 0 is a starts-with test: the case beginning "MSG a" shows its own
        // box before the error box, hence two.
        ASSERT_EQ(boxes.Calls().size(), before + (std::string(c.text).rfind("MSG a", 0) == 0 ? 2 : 1)) << c.text;
        const auto& last = boxes.Calls().back();
        EXPECT_EQ(qrx::Cp932ToUtf8(last.text), c.box);
        EXPECT_NE(qrx::Cp932ToUtf8(last.caption).find("マクロの実行エラー"), std::string::npos);
        // The error text outlives the run in CP932, so it is compared with the box's raw text, not
        // the converted one.
        EXPECT_EQ(MacroErrorText(), last.text);
        EXPECT_FALSE(MacroRunning());
    }
    // A run without an error leaves no error text.
    Run("SAVE");
    EXPECT_TRUE(MacroErrorText().empty());
}

// The division by zero makes the evaluation fail: the run stops with -1 before the MSG line, yet
// no box appears. A caller therefore has to look at the return value to notice it.
TEST_F(Macro, FailedFormulaEndsSilently) {
    EXPECT_EQ(Run("=1/0\nMSG never"), -1);
    EXPECT_TRUE(boxes.Calls().empty());
    EXPECT_FALSE(MacroRunning());
}

TEST_F(Macro, LongLinesAndLongErrorBoxesAreCut) {
    std::string longWord(400, 'X');
    Run(longWord);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_LE(boxes.Calls()[0].text.size(), 255u);
    // A double-byte line is never cut inside a character.
    std::string kanji;
    // 200 characters of two bytes make 400 bytes, well past the limit.
    for (int i = 0; i < 200; ++i) kanji += SJ("あ");
    Run("MSG " + qrx::Cp932ToUtf8(kanji));
    const std::string& shown = boxes.Calls().back().text;
    // 251 is what 255 bytes leave after the four of "MSG ". As 251 is odd, a plain cut there would
    // split a two-byte character.
    EXPECT_LE(shown.size(), 251u);
    // Cutting at the text's own length must change nothing; a lone lead byte at the end would make
    // the result shorter.
    EXPECT_EQ(qrx::SafeCutLength(shown, shown.size()), shown.size());
}

// The final line feed leaves an empty last line, which must add neither a box nor an error.
TEST_F(Macro, TrailingLineFeedRunsTheSameCommands) {
    Run("MSG 1\nMSG 2\n");
    Run("MSG 1\nMSG 2");
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"1", "2", "1", "2"}));
}

TEST_F(Macro, SecondRunDuringARunReturnsAtOnce) {
    int nested = 99;
    // The responder runs while the outer MSG box is open, so this call enters the interpreter a
    // second time. It must return 1 without showing "inner", and the start value 99 would reveal a
    // responder that was not called.
    qrx::SetMessageBoxResponder([&](const qrx::MessageBoxCall&) {
        nested = InterpretMacro(7, "MSG inner");
        return qrx::IDOK;
    });
    EXPECT_EQ(InterpretMacro(7, "MSG outer"), 0);
    // The BOGUS run below shows a box as well, so the responder that starts a nested run is
    // replaced first. This also drops its reference to the local variable.
    qrx::SetMessageBoxResponder([](const qrx::MessageBoxCall&) { return qrx::IDOK; });
    EXPECT_EQ(nested, 1);
    // The flag is cleared after a run, also one that ended with an error.
    EXPECT_EQ(InterpretMacro(7, "BOGUS"), -1);
    EXPECT_FALSE(MacroRunning());
    EXPECT_EQ(InterpretMacro(7, "SAVE"), 0);
}

// BOGUS makes the run fail, so the clearing is checked on the error path, where an early exit
// could miss it.
TEST_F(Macro, ButtonRectangleIsZeroedAfterEveryRun) {
    GetMacroButtonRect() = MacroButtonRect{1, 2, 3, 4};
    Run("BOGUS");
    const MacroButtonRect r = GetMacroButtonRect();
    EXPECT_EQ(r.left + r.top + r.right + r.bottom, 0);
}

// An unknown form is ignored silently, a recognised form with a bad remainder gets a box, and the
// rest is opened. All three return 0, so a refused address does not stop the macro. The scheme
// matches in lower case or in capitals, but not as "Https". Japanese text leaves as
// percent-encoded UTF-8, not CP932: 工 becomes %E5%B7%A5.
TEST_F(Macro, ExecOpensOnlyCheckedAddresses) {
    struct Case {
        const char* text;
        std::vector<std::string> opened;
        bool refusedBox;
    } cases[] = {
        {"EXEC prog.exe", {}, false},
        {"EXEC", {}, false},  // acts on "EXEC" itself: nothing
        {"EXEC file:///etc/passwd", {}, false},
        {"EXEC http://srv.example/a?b=1", {"http://srv.example/a?b=1"}, false},
        {"EXEC HTTPS://srv.example/", {"HTTPS://srv.example/"}, false},
        {"EXEC mailto:site@example.jp", {"mailto:site@example.jp"}, false},
        {"EXEC http://srv.example/工事", {"http://srv.example/%E5%B7%A5%E4%BA%8B"}, false},
        {"EXEC http://a.example/x --new-window", {}, true},  // no extra arguments
        {"EXEC http://a.example/\"x", {}, true},
        {"EXEC http:///nohost", {}, true},
        {"EXEC Https://x.example", {}, false},  // not one of the forms
    };
    for (const Case& c : cases) {
        opened.clear();
        const size_t before = boxes.Calls().size();
        EXPECT_EQ(Run(c.text), 0) << c.text;
        EXPECT_EQ(opened, c.opened) << c.text;
        EXPECT_EQ(boxes.Calls().size() - before, c.refusedBox ? 1u : 0u) << c.text;
        if (c.refusedBox) {
            EXPECT_EQ(qrx::Cp932ToUtf8(boxes.Calls().back().text), "指定データに異常がありました");
            EXPECT_EQ(qrx::Cp932ToUtf8(boxes.Calls().back().caption), "他アプリの実行");
        }
    }
}

TEST_F(Macro, ShellFormReportsAFailedOpen) {
    // This takes the place of the fixture's recording opener, so opened stays empty here.
    SetDesktopOpenerForTest([](const std::string&) { return false; });
    Run("EXEC mailto:a@b.example");
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], "指定データに異常がありました");
    // The browser form's result is not tested.
    Run("EXEC http://a.example/");
    EXPECT_EQ(Boxes().size(), 1u);
}

TEST_F(Macro, IexecFetchesIntoCdataAndShowsTheFile) {
    // The fake fetch only records the name, so the file it would have delivered is put in place
    // beforehand.
    WriteFile("C:\\PROG\\cdata\\list.csv", "a,b\r\n");
    Run("IEXEC list.csv");
    EXPECT_EQ(getCsv, (std::vector<std::string>{"list.csv"}));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], qrx::ToLinuxPath("C:\\PROG\\cdata\\list.csv"));

    // Names leaving the folder or of a type that would run are refused
    // before anything is fetched.
    for (const char* bad :
         {"IEXEC ..\\x.csv", "IEXEC ../x.csv", "IEXEC run.sh", "IEXEC a.exe", "IEXEC C:\\x.csv", "IEXEC .hidden.csv"}) {
        getCsv.clear();
        opened.clear();
        Run(bad);
        EXPECT_TRUE(getCsv.empty()) << bad;
        EXPECT_TRUE(opened.empty()) << bad;
    }
    // A Japanese name is one plain name too; a double-byte character whose
    // second byte is a backslash stays whole.
    WriteFile(SJ("C:\\PROG\\cdata\\工事一覧ソ.csv"), "x");
    opened.clear();
    // In CP932 ソ is 0x83 0x5C, so a bytewise search for a backslash would take this name for a
    // path and refuse it.
    Run("IEXEC 工事一覧ソ.csv");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], qrx::ToLinuxPath(SJ("C:\\PROG\\cdata\\工事一覧ソ.csv")));
    // Fetched but no local copy: nothing to open.
    getCsv.clear();
    opened.clear();
    Run("IEXEC missing.csv");
    EXPECT_EQ(getCsv.size(), 1u);
    EXPECT_TRUE(opened.empty());
}

// In a data root a group shares, another member may rename entries of
// the program's folder: the table is handed to the viewer as a read-only
// copy in the user's own cache folder, or, where that is shared too, not
// at all, the cause said. In a root of the user's alone it goes as before.
TEST_F(Macro, IexecHandsTheViewerNothingOthersMayRename) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to a group";
    // The cache lies outside the data root so that each of the two can be shared or private
    // independently.
    const std::string outside = OutsideRoot(), cache = outside + "/cache";
    const qrx::testing::EnvFor cacheHome("XDG_CACHE_HOME", cache.c_str());
    const qrx::testing::EnvFor runtime("XDG_RUNTIME_DIR", nullptr);
    WriteFile("C:\\PROG\\cdata\\list.csv", "a,b\r\n");
    const std::string local = qrx::ToLinuxPath("C:\\PROG\\cdata\\list.csv");
    struct Case {
        const char* what;
        bool rootShared, cacheShared;
        std::string handedIn;  // the folder whose sub-folder holds the copy; empty: the file itself
        std::string says;      // the message, when nothing is handed
    } cases[] = {
        {"a root of the user's alone", false, false, "", ""},
        {"a root the group shares", true, false, cache + "/qrx/open", ""},
        {"a root and a cache folder the group shares", true, true, "",
         "指定データを表示できませんでした。\n\n" + qrx::Cp932ToUtf8(qrx::ToWindowsPath(cache + "/qrx/open")) +
             "（他のユーザも名前を付け替えられるフォルダを通ります：" + cache + "）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(qrx::testing::LayOutSharing(Root(), c.rootShared, outside, cache, c.cacheShared));
        opened.clear();
        const size_t before = Boxes().size();
        Run("IEXEC list.csv");
        std::vector<std::string> said = Boxes();
        // Boxes() returns everything since the test began; erasing the first before entries leaves
        // this case's messages.
        said.erase(said.begin(), said.begin() + long(before));
        if (!c.says.empty()) {
            EXPECT_TRUE(opened.empty());
            EXPECT_EQ(said, std::vector<std::string>{c.says});
            continue;
        }
        EXPECT_EQ(said, std::vector<std::string>{});
        ASSERT_EQ(opened.size(), 1u);
        if (c.handedIn.empty())
            EXPECT_EQ(opened[0], local);
        else
            EXPECT_EQ(qrx::testing::HandedCopyFault(opened[0], c.handedIn, "list.csv", "a,b\r\n"), "");
    }
    // The last case leaves the root shared with the group, so that is undone before the fixture
    // cleans up.
    ASSERT_TRUE(qrx::testing::ShareWithGroup(Root(), false));
}

// The frame and the address reach the host as separate arguments. Each of the two refused schemes
// shows one box and makes no host call.
TEST_F(Macro, CallInetSteersTheBrowserToWebAddressesOnly) {
    Run("CALLINET _top http://srv.example/next");
    Run("CALLINET main javascript:alert(1)");
    Run("CALLINET main file:///etc/passwd");
    EXPECT_EQ(Host().calls, (std::vector<std::string>{"INET _top http://srv.example/next"}));
    EXPECT_EQ(Boxes().size(), 2u);
    // Without a host the command does nothing more.
    GetHostCallbacks().callInet = nullptr;
    EXPECT_EQ(Run("CALLINET _top http://srv.example/"), 0);
}

// DBSEL selects with mode 0 and then opens the table; TXSEL selects with mode 1 and then asks for
// a value. The argument "Item:Col:2" is passed on whole, and the lower-case "txsel" shows that
// command words ignore case.
TEST_F(Macro, ItemSelectionGoesToTheView) {
    std::vector<std::string> log;
    MacroViewerOps& ops = GetMacroViewerOps();
    ops.selectItemByName = [&](qrx::Hwnd, const std::string& name, int mode) {
        log.push_back("select " + name + " " + std::to_string(mode));
        return true;
    };
    ops.openTableForSelection = [&](qrx::Hwnd) { log.push_back("table"); };
    ops.chooseItemValue = [&](qrx::Hwnd) { log.push_back("choose"); };
    Run("DBSEL Item:Col:2\ntxsel Name");
    EXPECT_EQ(log, (std::vector<std::string>{"select Item:Col:2 0", "table", "select Name 1", "choose"}));
    // Without a view nothing happens and nothing fails.
    GetMacroViewerOps() = MacroViewerOps{};
    EXPECT_EQ(Run("DBSEL Item"), 0);
}

// A name without an extension gets ".EXE", "calc.bin" keeps its own, and further words are
// dropped. The name with "..\" makes no host call, so three runs leave two entries.
TEST_F(Macro, DlfileAsksTheHostOnly) {
    Run("DLFILE calc1 ignored");
    Run("DLFILE calc.bin");
    Run("DLFILE ..\\evil");
    ASSERT_EQ(Host().calls.size(), 2u);
    EXPECT_EQ(Host().calls[0], "CPROG calc1.EXE C:\\PROG\\CPROG\\calc1.EXE 0");
    EXPECT_EQ(Host().calls[1], "CPROG calc.bin C:\\PROG\\CPROG\\calc.bin 0");
}

TEST_F(Macro, ServerIdsMatchAtLineStart) {
    std::string rcv, sid, gid, uid;
    // "XSID=" contains "SID=" and "GUID=" contains "UID=", so a plain substring search would
    // return "bad". The carriage return after S1 must not end up in the value.
    GetServerIdsFrom("XSID=bad\nGUID=bad\nWQD_RCV=http://s/r\nSID=S1\r\nGID=G\n", rcv, sid, gid, uid);
    EXPECT_EQ(rcv, "http://s/r");
    EXPECT_EQ(sid, "S1");
    EXPECT_EQ(gid, "G");
    EXPECT_EQ(uid, "");
    Package().ServerInfoText = "UID=u9";
    // This call reads the package's text and overwrites all four outputs: sid loses the earlier
    // "S1" because the new text has no such line.
    GetServerIds(rcv, sid, gid, uid);
    EXPECT_EQ(uid, "u9");
    EXPECT_EQ(sid, "");
}

// The first item with the event's name that is not flagged ITEM_NOT_ENTRY supplies the macro. The
// hidden and the second item hold BOGUS, so running either would turn the result to false.
TEST_F(Macro, EventMacrosRefuseOnReturnWordOrError) {
    Tkdats items(0, 0, 5);
    Tkdat hidden;
    hidden.name = "EVT_ONUP";
    hidden.flags = ITEM_NOT_ENTRY;
    hidden.content = "BOGUS";
    Tkdat up;
    up.name = "EVT_ONUP";
    up.content = "MSG ok";
    Tkdat second = up;
    second.content = "BOGUS";
    items.items = {hidden, up, second};
    // The runner is a process-wide hook, so it is set back to null at the end of the test.
    SetMacroRunner(&InterpretMacro);
    // The hidden one and the second one are passed over.
    EXPECT_TRUE(RunEventMacro(7, &items, "EVT_ONUP", "log"));
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"ok"}));
    // Index 1 is the item that gets chosen; its macro now fails with -1, which refuses the event.
    // A missing item or a null list leaves nothing to run, and the event is allowed.
    items.items[1].content = "BOGUS";
    EXPECT_FALSE(RunEventMacro(7, &items, "EVT_ONUP", "log"));
    EXPECT_TRUE(RunEventMacro(7, &items, "EVT_ONPRINT", "log"));
    EXPECT_TRUE(RunEventMacro(7, nullptr, "EVT_ONUP", "log"));
    SetMacroRunner(nullptr);
}

}  // namespace
