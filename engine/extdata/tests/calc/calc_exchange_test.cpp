#include "engine/extdata/calc/calc_exchange.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/common/env/sysenv.h"
#include "engine/common/env/workdir.h"
#include "engine/common/formula/formula_tkdats.h"
#include "engine/common/items/items.h"
#include "engine/document/figures/macro_hook.h"
#include "engine/extdata/calc/calc_sel_dlg.h"
#include "engine/extdata/calc/calc_trust.h"
#include "engine/extdata/tests/macro/macro_fixture.h"
#include "platform/app.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/ui/window_p.h"
#include "platform/winpath.h"
#include "testing/as_user.h"
#include "testing/dialog_driver.h"
#include "testing/processes.h"

namespace {

using macro_test::Host;
using macro_test::MacroTest;
using qrx::SJ;
using qrx::testing::GoneSoon;
using qrx::testing::Running;

Tkdat Plain(const char* name, const char* content, int flags = 0) {
    Tkdat k;
    k.name = SJ(name);
    k.content = content;
    k.initial = "init";
    k.flags = flags;
    return k;
}

Tkdat Table(const char* name, std::vector<std::vector<std::string>> columns) {
    Tkdat k;
    k.name = name;
    k.flags = ITEM_TABLE;
    int n = 0;
    for (auto& cells : columns) {
        Tarry c;
        c.name = "C" + std::to_string(n++);
        for (auto& s : cells) c.cells.Add(s);
        c.initials.Add("i0");
        k.table.columns.push_back(c);
        k.table.order.push_back(uint16_t(k.table.order.size()));
    }
    return k;
}

class Calc : public MacroTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(MacroTest::SetUp());
        GetMacroViewerOps().items = [this] { return &items; };
        GetMacroViewerOps().refreshAfterCalc = [this](qrx::Hwnd) { ++refreshes; };
        SetMacroRunner(&InterpretMacro);
        items.items = {Plain("A", "old"), Plain("B", "keep")};
    }
    void TearDown() override {
        SetMacroRunner(nullptr);
        SetCalcSteadyIntervalForTest(0);
        MacroTest::TearDown();
    }
    // A calculation program written for the test: a shell script in CPROG.
    void Program(const std::string& name, const std::string& body) {
        const std::string path = "C:\\PROG\\CPROG\\" + name;
        WriteFile(path, "#!/bin/sh\nd=\"$1\"\n" + body + "\n");
        ::chmod(qrx::ToLinuxPath(path).c_str(), 0755);
    }
    std::string Work(const char* name) { return ReadFile(CalcExchangePath(name)); }
    // A process id a program wrote into the working folder; 0 without one.
    pid_t PidIn(const char* name) { return pid_t(std::atoi(Work(name).c_str())); }
    std::string Folder() { return qrx::ToLinuxPath(GetSessionTempFolder()) + "/"; }

    Tkdats items{0, 0, 5};
    int refreshes = 0;
};

// Output of a program: the CULC section with the given lines.
std::string Out(const std::string& lines) { return "printf ':CULC:\\r\\n" + lines + "' > \"${d}ZUCULC.OUT\""; }

TEST_F(Calc, InputFileCarriesHeaderAndVisibleItems) {
    Package().ServerInfoText = "WQD_RCV=http://srv/r\nXSID=no\nSID=s1\nGID=g1\nUID=u1\n";
    GetMacroButtonRect() = MacroButtonRect{10, 20, 30, 40};
    items.items = {Plain("A", "1"), Plain("H", "hidden", ITEM_NOT_ENTRY), Plain("工事名", "site", ITEM_PROTECTED),
                   Plain("F", "=\"x\"&\"y\""), Table("T", {{"a", "", "b", ""}, {"", ""}})};
    ASSERT_EQ(WriteCalcInput(items, BuildCalcHeader(7)), 0);
    const std::string in = Work("ZUCULC.IN");
    const std::string head = ":CLC:" + SJ("計算用パラメタ") + "\r\n:" + SJ("計算用パラメタ") +
                             "\r\nK-//PARA:=\r\nK-//WIN:7\r\nK-//DISP:1\r\nK-//URL:http://srv/r\r\nK-//SID:s1\r\n"
                             "K-//GID:g1\r\nK-//UID:u1\r\nK-//CURPAGE:1\r\nK-//BRCTX1:10\r\nK-//BRCTY1:20\r\n"
                             "K-//BRCTX2:30\r\nK-//BRCTY2:40\r\nK-//GDIR:" +
                             std::string(GetSessionTempFolder()) + "\r\n";
    EXPECT_EQ(in.substr(0, head.size()), head);
    const std::string tail =
        "K-A:1\r\nK-" + SJ("工事名") + ":site\r\nK-F:xy\r\nH-T:\r\nN-C0:a\x01\x01" + "b\r\nN-C1:\r\n--:\r\n";
    ASSERT_GE(in.size(), tail.size());
    EXPECT_EQ(in.substr(in.size() - tail.size()), tail);
    EXPECT_EQ(in.find("hidden"), std::string::npos);
    EXPECT_EQ(in.find('\x1A'), std::string::npos);
    EXPECT_NE(in.find("K-//MDIR:"), std::string::npos);
}

TEST_F(Calc, AFormulaThatFailsIsWrittenAsItsErrorText) {
    items.items = {Plain("D", "=1/0"), Plain("G", "=NOSUCH(1)"), Table("T", {{"=2/0", "ok"}})};
    ASSERT_EQ(WriteCalcInput(items, BuildCalcHeader(7)), 0);
    const std::string in = Work("ZUCULC.IN");
    EXPECT_NE(in.find("K-D:" + SJ("0での割り算") + "\r\n"), std::string::npos);
    EXPECT_NE(in.find("K-G:" + SJ("不正な関数名") + "\r\n"), std::string::npos);
    EXPECT_NE(in.find("N-C0:" + SJ("0での割り算") + "\x01ok\r\n"), std::string::npos);
}

TEST_F(Calc, StaleReadOnlyExchangeFileStopsTheRun) {
    Program("calc1", "touch \"${d}started\"");
    WriteFile(CalcExchangePath("ZUCULC.OUT"), ":CULC:\r\nK-A:stale\r\n");
    qrx::SetFileReadOnly(CalcExchangePath("ZUCULC.OUT"), true);
    EXPECT_EQ(RunCalcProgram(7, "calc1", "", 0, false), 0);
    EXPECT_EQ(items.items[0].content, "old");  // the stale answer is never loaded
    EXPECT_FALSE(qrx::FileExists(CalcExchangePath("started")));
    ASSERT_FALSE(Boxes().empty());
    EXPECT_NE(Boxes().back().find("ファイルが書き込み禁止です"), std::string::npos);
    qrx::SetFileReadOnly(CalcExchangePath("ZUCULC.OUT"), false);
}

TEST_F(Calc, OutputIsLoadedByItsRules) {
    items.items = {Plain("A", "old"),
                   Plain("P", "old", ITEM_PROTECTED),
                   Plain("F", "=1+1"),
                   Plain("工事名", "site"),
                   Plain("R", "mine", ITEM_AS_LOADED),
                   Plain("Z", "untouched", ITEM_MARKED | ITEM_AS_LOADED),
                   Plain("X", "x"),
                   Table("T", {{"=f", "a", "b"}, {"c"}}),
                   Plain("H", "h", ITEM_NOT_ENTRY)};
    const std::string out = ":CULC:\r\nK-//PARA:/Rw1\r\nK-A:new\r\nK-P:prot\r\nK-F:3\r\nK-" + SJ("工事名") +
                            ":other\r\nK-R:\x02\r\nK-X:\x02\r\nH-T:\r\nN-C0:n0\x01n1\r\nN-C1:\x02\r\nN-C9:zz\r\n--:\r\n"
                            "K-H:shown\r\n";
    items.items[6].content = "=keep";  // a formula is reset by the 0x02 marker too
    WriteFile(CalcExchangePath("ZUCULC.OUT"), out);
    WriteFile(CalcExchangePath("ZUCULC.IN"), "x");
    std::string para;
    EXPECT_EQ(ReadCalcOutput(items, para), 0);
    EXPECT_EQ(para, "/Rw1");
    const auto& k = items.items;
    EXPECT_EQ(k[0].content, "new");
    EXPECT_EQ(k[0].flags & (ITEM_MARKED | ITEM_CHANGED | ITEM_AS_LOADED), ITEM_MARKED | ITEM_CHANGED);
    EXPECT_EQ(k[1].content, "prot");
    EXPECT_EQ(k[2].content, "=1+1");
    EXPECT_EQ(k[3].content, "site");
    EXPECT_EQ(k[4].content, "init");
    EXPECT_TRUE(k[4].flags & ITEM_AS_LOADED);
    EXPECT_EQ(k[5].content, "untouched");
    EXPECT_EQ(k[5].flags, ITEM_AS_LOADED);  // no line: loses only its mark
    EXPECT_EQ(k[6].content, "init");
    EXPECT_EQ(k[7].table.columns[0].cells, (TstrsLarge{"=f", "n1", ""}));
    EXPECT_TRUE(k[7].table.columns[1].cells.empty() || k[7].table.columns[1].cells == (TstrsLarge{""}));
    EXPECT_EQ(k[8].content, "h");
    EXPECT_FALSE(qrx::FileExists(CalcExchangePath("ZUCULC.OUT")));
    EXPECT_FALSE(qrx::FileExists(CalcExchangePath("ZUCULC.IN")));
}

TEST_F(Calc, OutputWithoutSectionChangesNothing) {
    WriteFile(CalcExchangePath("ZUCULC.OUT"), ":OTHER:\r\nK-A:no\r\n:CULCX:\r\nK-A:no\r\n");
    std::string para = "x";
    ReadCalcOutput(items, para);
    EXPECT_EQ(para, "");
    EXPECT_EQ(items.items[0].content, "old");
    // A last line without LF is no data line; an empty line ends the section.
    WriteFile(CalcExchangePath("ZUCULC.OUT"), ":CULC\r\nK-A:one\r\n\r\nK-B:two\r\n");
    ReadCalcOutput(items, para);
    EXPECT_EQ(items.items[0].content, "one");
    EXPECT_EQ(items.items[1].content, "keep");
    WriteFile(CalcExchangePath("ZUCULC.OUT"), ":CULC\r\nK-A:three");
    ReadCalcOutput(items, para);
    EXPECT_EQ(items.items[0].content, "one");
}

TEST_F(Calc, ProgramAnswersThroughTheExchangeFiles) {
    Program("calc1", "cp \"${d}ZUCULC.IN\" \"${d}seen.in\"\nprintf '%s|%s' \"$#\" \"$2\" > \"${d}args.txt\"\n" +
                         Out("K-//PARA:/R /Mline1\\037line2\\r\\nK-A:new\\r\\n"));
    const std::string macro = "CALCE calc1 p1  \"quoted; rm -rf\" end";
    EXPECT_EQ(InterpretMacro(7, macro.c_str()), 0);
    EXPECT_EQ(items.items[0].content, "new");
    EXPECT_EQ(CalcReturnWord(), "");
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"line1\r\nline2"}));
    EXPECT_EQ(refreshes, 1);
    // The parameter is one argument, whatever it holds.
    EXPECT_EQ(ReadFile(CalcExchangePath("args.txt")), "2|p1  \"quoted; rm -rf\" end");
    EXPECT_NE(ReadFile(CalcExchangePath("seen.in")).find("K-A:old\r\n"), std::string::npos);
    EXPECT_EQ(Host().calls.size(), 1u);
    EXPECT_EQ(Host().calls[0].rfind("CPROG calc1.EXE C:\\PROG\\CPROG\\calc1 ", 0), 0u);
}

TEST_F(Calc, OnlyNameGivenPassesItAgain) {
    Program("calc1", "printf '%s' \"$2\" > \"${d}args.txt\"\n" + Out("K-A:x\\r\\n"));
    InterpretMacro(7, "CALC calc1");
    EXPECT_EQ(ReadFile(CalcExchangePath("args.txt")), "calc1");
}

TEST_F(Calc, FormulaLineComputesTheParameterFromItems) {
    Program("calc1", "printf '%s' \"$2\" > \"${d}args.txt\"\n" + Out("K-B:done\\r\\n"));
    SetFormulaDocumentItems(&items);
    InterpretMacro(7, "=\"CALC calc1 \"&A&\" 2\"");
    SetFormulaDocumentItems(nullptr);
    EXPECT_EQ(ReadFile(CalcExchangePath("args.txt")), "old 2");
    EXPECT_EQ(items.items[1].content, "done");
}

TEST_F(Calc, ReturnWordRefusesTheUpload) {
    Program("calc1", Out("K-//PARA:x /Rstop\\r\\n"));
    items.items.push_back(Plain("EVT_ONUP", "CALC calc1 a"));
    EXPECT_FALSE(RunEventMacro(7, &items, "EVT_ONUP", "log"));
    EXPECT_EQ(CalcReturnWord(), "stop");
}

TEST_F(Calc, ProgramFailures) {
    struct Case {
        const char* body;
        const char* box;
    } cases[] = {
        {"printf 'bad input\\r\\nsecond\\r\\n' > \"${d}ZUCULC.ERR\"", "bad input"},
        {"printf 'error wins\\n' > \"${d}ZUCULC.ERR\"\nprintf ':CULC:\\r\\nK-A:new\\r\\n' > \"${d}ZUCULC.OUT\"",
         "error wins"},
        {"exit 3", "計算プログラムが結果を返さずに終了しました (3)"},
        {"kill -9 $$", "計算プログラムが結果を返さずに終了しました (137)"},
    };
    for (const Case& c : cases) {
        Program("calc1", c.body);
        const size_t before = Boxes().size();
        EXPECT_EQ(RunCalcProgram(7, "calc1", "", 0, false), 0) << c.body;
        ASSERT_EQ(Boxes().size(), before + 1) << c.body;
        EXPECT_EQ(Boxes().back(), c.box);
        EXPECT_EQ(items.items[0].content, "old");
        EXPECT_FALSE(qrx::FileExists(CalcExchangePath("ZUCULC.ERR")));
    }
}

TEST_F(Calc, LimitEndsAHangingProgram) {
    Program("calc1", "echo $$ > \"${d}pid\"\nexec sleep 30");
    EXPECT_EQ(RunCalcProgram(7, "calc1", "", 5, false), 0);
    ASSERT_FALSE(Boxes().empty());
    EXPECT_EQ(Boxes().back(), "計算時間が長すぎます");
    // The program was stopped, not left running.
    const std::string pid = ReadFile(CalcExchangePath("pid"));
    ASSERT_FALSE(pid.empty());
    EXPECT_NE(::kill(std::stoi(pid), 0), 0);
}

TEST_F(Calc, OutputIsReadOnlyAfterTheProgramEnds) {
    // The answer is written in two steps with a pause between, well inside
    // the time an unchanged file must stand.
    SetCalcSteadyIntervalForTest(5000);
    Program("calc1",
            "printf ':CULC:\\r\\nK-A:first\\r\\n' > \"${d}ZUCULC.OUT\"\nsleep 0.3\n"
            "printf 'K-B:second\\r\\n' >> \"${d}ZUCULC.OUT\"");
    EXPECT_EQ(RunCalcProgram(7, "calc1", "", 0, true), 1);
    EXPECT_EQ(items.items[0].content, "first");
    EXPECT_EQ(items.items[1].content, "second");
}

TEST_F(Calc, AProgramThatAnswersAndStaysRunningIsNotWaitedFor) {
    struct Case {
        const char* what;
        std::string body;
        int result;
        const char* value;
        const char* box;
    } cases[] = {
        {"output", Out("K-A:answer\\r\\n"), 1, "answer", nullptr},
        {"error line", "printf 'stays up\\r\\n' > \"${d}ZUCULC.ERR\"", 0, "old", "stays up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        items.items[0].content = "old";
        Program("calc1", c.body + "\nsleep 60 &\necho $! > \"${d}grandchild\"\necho $$ > \"${d}pid\"\nexec sleep 60");
        const auto start = std::chrono::steady_clock::now();
        const size_t boxes = Boxes().size();
        EXPECT_EQ(RunCalcProgram(7, "calc1", "", 0, false), c.result);
        // Well before the program would end by itself.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_EQ(items.items[0].content, c.value);
        if (c.box) {
            ASSERT_EQ(Boxes().size(), boxes + 1);
            EXPECT_EQ(Boxes().back(), c.box);
        } else {
            EXPECT_EQ(Boxes().size(), boxes);
        }
        // The program was left running, not killed, and so was what it started.
        const pid_t pid = PidIn("pid"), grandchild = PidIn("grandchild");
        ASSERT_GT(pid, 0);
        ASSERT_GT(grandchild, 0);
        EXPECT_EQ(::kill(pid, 0), 0);
        EXPECT_TRUE(Running(grandchild));
        ::kill(-pid, SIGKILL);
    }
}

// A program that ends by itself, whatever it answered, takes along what it
// started and left running.
TEST_F(Calc, WhatAProgramStartedGoesWhenItEnds) {
    // Its end, not an answer standing unchanged, ends the wait.
    SetCalcSteadyIntervalForTest(60000);
    const std::string start = "sleep 600 &\necho $! > \"${d}grandchild\"\n";
    struct Case {
        const char* what;
        std::string body;
        int result;
        const char* value;
    } cases[] = {
        {"an answer", start + Out("K-A:new\\r\\n"), 1, "new"},
        {"an error line", start + "printf 'no\\r\\n' > \"${d}ZUCULC.ERR\"", 0, "old"},
        {"nothing", start + "exit 3", 0, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        items.items[0].content = "old";
        Program("calc1", c.body);
        EXPECT_EQ(RunCalcProgram(7, "calc1", "", 0, false), c.result);
        EXPECT_EQ(items.items[0].content, c.value);
        const pid_t grandchild = PidIn("grandchild");
        ASSERT_GT(grandchild, 0);
        EXPECT_TRUE(GoneSoon(grandchild)) << "what the program started is still running";
        ::kill(grandchild, SIGKILL);
    }
}

// A real ending signal while a program is waited for: the program and all
// it started are ended, even one that has just ended or answered; nothing
// is loaded or said, and the loop then ends the windows.
TEST_F(Calc, AnEndingSignalDuringTheWaitEndsTheProgramAndWhatItStarted) {
    const std::string start = "sleep 600 &\necho $! > \"${d}grandchild\"\necho $$ > \"${d}pid\"\n";
    struct Case {
        const char* what;
        std::string body;
    } cases[] = {
        {"the program waits on", start + "kill -TERM $PPID\nwait"},
        {"the program ends", start + "kill -TERM $PPID\nexit 0"},
        {"the program has answered", start + Out("K-A:new\\r\\n") + "\nkill -TERM $PPID\nexec sleep 60"},
    };
    const qrx::MainLoopRun loop;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The signal ends the program's windows: one shown for each run.
        auto window = std::make_unique<qrx::Window>(static_cast<qrx::Window*>(nullptr), "shown");
        window->Attr().style = qrx::WS_OVERLAPPEDWINDOW | qrx::WS_VISIBLE;
        ASSERT_TRUE(window->Create());
        Program("calc1", c.body);
        EXPECT_EQ(RunCalcProgram(window->Handle(), "calc1", "", 0, false), 0);
        EXPECT_EQ(qrx::EndingSignal(), SIGTERM);
        EXPECT_TRUE(Boxes().empty());
        EXPECT_EQ(items.items[0].content, "old");
        const pid_t pid = PidIn("pid"), grandchild = PidIn("grandchild");
        ASSERT_GT(pid, 0);
        ASSERT_GT(grandchild, 0);
        EXPECT_TRUE(GoneSoon(pid)) << "the program is still running";
        EXPECT_TRUE(GoneSoon(grandchild)) << "what the program started is still running";
        ::kill(-pid, SIGKILL);
        EXPECT_TRUE(qrx::RunLoopUntil([&] { return !window->IsCreated(); }, 10000));
        qrx::TakeEndingSignalForTest(0);
    }
}

// The calculation program's only reader is the program that started it: it
// ends when that program ends, however that ends: killed during the wait,
// or ending on its own after the program answered and was left running.
TEST_F(Calc, TheProgramEndsWithTheProgramThatStartedIt) {
    struct Case {
        const char* what;
        const char* pidFile;
        std::string body;
        bool killed;  // the program that started it is killed during the wait
    } cases[] = {
        {"killed during the wait", "waited", "echo $$ > \"${d}waited\"\nexec sleep 600", true},
        {"ending after the answer", "left", "echo $$ > \"${d}left\"\n" + Out("K-A:answer\\r\\n") + "\nexec sleep 600",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Program("calc1", c.body);
        const std::string pidFile = Folder() + c.pidFile;
        const pid_t child = ::fork();
        if (child == 0) {
            RunCalcProgram(7, "calc1", "", 0, false);
            _exit(0);
        }
        ASSERT_GT(child, 0);
        // Its pid, once the stand-in has written it whole.
        pid_t pid = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (pid <= 0 && std::chrono::steady_clock::now() < until) {
            std::ifstream in(pidFile);
            std::string line;
            if (std::getline(in, line) && !in.eof()) pid = pid_t(std::atoi(line.c_str()));
            if (pid <= 0) ::usleep(10 * 1000);
        }
        if (c.killed) ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_GT(pid, 0) << "the calculation program never started";
        EXPECT_TRUE(c.killed ? WIFSIGNALED(status) : WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_TRUE(GoneSoon(pid)) << "the calculation program outlived the program that started it";
        ::kill(pid, SIGKILL);
    }
}

TEST_F(Calc, MissingOrRefusedPrograms) {
    // No local copy and no host: the run ends silently.
    GetHostCallbacks().cprog = nullptr;
    EXPECT_EQ(RunCalcProgram(7, "none", "", 0, false), 1);
    EXPECT_TRUE(Boxes().empty());
    // Names from a document stay inside CPROG.
    for (const char* bad : {"../calc1", "..\\x", "/bin/sh", "a b", ".hidden"}) {
        EXPECT_EQ(PrepareCalcProgram(bad), -1) << bad;
        EXPECT_EQ(RunCalcProgram(7, bad, "", 0, false), 0) << bad;
        EXPECT_EQ(Boxes().back(), "計算プログラムが起動できません");
    }
    EXPECT_TRUE(Host().calls.empty());
    // The host could not be asked but a local copy exists.
    Program("calc1", Out("K-A:local\\r\\n"));
    GetHostCallbacks().cprog = nullptr;
    EXPECT_EQ(PrepareCalcProgram("calc1"), 0);
}

TEST_F(Calc, ProgramRunsOnlyAfterConsent) {
    Program("calc1", "touch \"${d}started\"\n" + Out("K-A:new\\r\\n"));
    boxes.Answer(qrx::IDNO);
    EXPECT_EQ(RunCalcProgram(7, "calc1", "", 0, false), 0);
    EXPECT_FALSE(qrx::FileExists(CalcExchangePath("started")));
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_TRUE(boxes.Calls()[0].style & qrx::MB_YESNO);
    // Agreed once: the same version runs without asking again.
    EXPECT_EQ(RunCalcProgram(7, "calc1", "", 0, false), 1);
    EXPECT_EQ(RunCalcProgram(7, "calc1", "", 0, false), 1);
    EXPECT_EQ(boxes.Calls().size(), 2u);
    // A changed program is asked for again.
    Program("calc1", "# v2\n" + Out("K-A:v2\\r\\n"));
    EXPECT_EQ(RunCalcProgram(7, "calc1", "", 0, false), 1);
    EXPECT_EQ(boxes.Calls().size(), 3u);
    EXPECT_EQ(items.items[0].content, "v2");
}

// In a data root a group shares, another member could write the consent
// into the settings file: it counts only while nobody but the user or the
// system can change that file, else the question is asked again.
TEST_F(Calc, ConsentInSettingsOthersMayChangeIsAskedAgain) {
    Program("calc1", "touch \"${d}started\"\n" + Out("K-A:new\\r\\n"));
    EXPECT_EQ(RunCalcProgram(7, "calc1", "", 0, false), 1);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    const std::string ini = qrx::ToLinuxPath(qrx::ResolveProfilePath(ViewerIniPath()));
    ASSERT_EQ(::chmod(ini.c_str(), 0664), 0);
    ASSERT_EQ(::chown(ini.c_str(), ::geteuid(), 65534), 0);
    qrx::DeleteFileAt(CalcExchangePath("started"));
    boxes.Answer(qrx::IDNO);
    EXPECT_EQ(RunCalcProgram(7, "calc1", "", 0, false), 0);
    ASSERT_EQ(boxes.Calls().size(), 2u);
    EXPECT_TRUE(boxes.Calls()[1].style & qrx::MB_YESNO);
    EXPECT_FALSE(qrx::FileExists(CalcExchangePath("started")));
    // The user's own again: the consent holds.
    ASSERT_EQ(::chmod(ini.c_str(), 0644), 0);
    EXPECT_EQ(RunCalcProgram(7, "calc1", "", 0, false), 1);
    EXPECT_EQ(boxes.Calls().size(), 2u);
    EXPECT_TRUE(qrx::FileExists(CalcExchangePath("started")));
}

// A window whose message, posted before the run, arrives during the wait
// and tries to start a second macro.
class NestingWindow : public qrx::Window {
public:
    using qrx::Window::Window;
    int nested = 99;
    bool sawRunning = false;
    int clicks = 0;

protected:
    qrx::LResult WindowProc(qrx::Msg& m) override {
        if (m.message == qrx::WM_LBUTTONDOWN) ++clicks;
        if (m.message == 0x7001) {
            sawRunning = MacroRunning();
            nested = InterpretMacro(Handle(), "MSG no");
            return 0;
        }
        return qrx::Window::WindowProc(m);
    }
};

TEST_F(Calc, SecondMacroDuringTheWaitReturnsAtOnce) {
    Program("calc1", "sleep 0.3\n" + Out("K-A:new\\r\\n"));
    NestingWindow w(static_cast<qrx::Window*>(nullptr), "NEST");
    ASSERT_TRUE(w.Create());
    ASSERT_TRUE(w.PostMessage(0x7001));
    InterpretMacro(7, "CALC calc1 x");
    EXPECT_TRUE(w.sawRunning);
    EXPECT_EQ(w.nested, 1);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(items.items[0].content, "new");
}

TEST_F(Calc, WaitSwallowsClicksAndEscapeCancelsIt) {
    Program("calc1", "sleep 20\n" + Out("K-A:late\\r\\n"));
    NestingWindow w(static_cast<qrx::Window*>(nullptr), "NEST");
    ASSERT_TRUE(w.Create());
    ASSERT_TRUE(w.PostMessage(qrx::WM_LBUTTONDOWN, qrx::MK_LBUTTON, 0));
    ASSERT_TRUE(w.PostMessage(qrx::WM_KEYDOWN, qrx::VK_ESCAPE, 0));
    EXPECT_EQ(RunCalcProgram(7, "calc1", "", 0, false), 0);
    EXPECT_EQ(w.clicks, 0);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(items.items[0].content, "old");
    // Clicks reach the window again after the wait.
    ASSERT_TRUE(w.PostMessage(qrx::WM_LBUTTONDOWN, qrx::MK_LBUTTON, 0));
    qrx::PumpMessages();
    EXPECT_EQ(w.clicks, 1);
}

// A window whose message, posted before the run, arrives during the wait
// and, once the program has started (`started` is there), has the window
// taken away, as another program destroying it or an ending signal does.
class TakenAwayWindow : public qrx::Window {
public:
    using qrx::Window::Window;
    std::string started;

protected:
    qrx::LResult WindowProc(qrx::Msg& m) override {
        if (m.message == 0x7002) {
            if (qrx::FileExists(started))
                qrx::NoteWindowLost(Handle());
            else
                PostMessage(0x7002);
            return 0;
        }
        return qrx::Window::WindowProc(m);
    }
};

TEST_F(Calc, AWindowTakenAwayDuringTheWaitStopsItAndGoesOnceItIsOver) {
    Program("calc1", "echo $$ > \"${d}pid.part\"\nmv \"${d}pid.part\" \"${d}pid\"\nsleep 20\n" + Out("K-A:late\\r\\n"));
    TakenAwayWindow w(static_cast<qrx::Window*>(nullptr), "GONE");
    w.started = CalcExchangePath("pid");
    w.Attr().style = qrx::WS_OVERLAPPEDWINDOW | qrx::WS_VISIBLE;
    ASSERT_TRUE(w.Create());
    const qrx::Hwnd h = w.Handle();
    ASSERT_TRUE(w.PostMessage(0x7002));
    EXPECT_EQ(RunCalcProgram(h, "calc1", "", 0, false), 0);
    // The wait stopped for it, as Escape stops it: the program is stopped
    // and nothing is loaded or said; the window is still there.
    EXPECT_TRUE(qrx::IsWindow(h));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(items.items[0].content, "old");
    const std::string pid = ReadFile(CalcExchangePath("pid"));
    ASSERT_FALSE(pid.empty());
    EXPECT_NE(::kill(std::stoi(pid), 0), 0);
    // Then it goes.
    EXPECT_TRUE(qrx::RunLoopUntil([h] { return !qrx::IsWindow(h); }, 10000));
}

TEST_F(Calc, ACancelledOrFailedCheckRefusesTheUpload) {
    items.items.push_back(Plain("EVT_ONUP", "CALC calc1 a"));
    // Escape during the wait.
    Program("calc1", "sleep 20\n" + Out("K-A:late\\r\\n"));
    NestingWindow w(static_cast<qrx::Window*>(nullptr), "NEST");
    ASSERT_TRUE(w.Create());
    ASSERT_TRUE(w.PostMessage(qrx::WM_KEYDOWN, qrx::VK_ESCAPE, 0));
    EXPECT_FALSE(RunEventMacro(7, &items, "EVT_ONUP", "log"));
    EXPECT_EQ(CalcReturnWord(), "");
    // A check that fails, with its message, refuses too.
    for (const char* body : {"printf 'no\\r\\n' > \"${d}ZUCULC.ERR\"", "exit 3"}) {
        Program("calc1", body);
        const size_t before = Boxes().size();
        EXPECT_FALSE(RunEventMacro(7, &items, "EVT_ONUP", "log")) << body;
        EXPECT_EQ(Boxes().size(), before + 1) << body;
    }
    // A check that answers without a return word lets the upload through.
    Program("calc1", Out("K-A:fine\\r\\n"));
    EXPECT_TRUE(RunEventMacro(7, &items, "EVT_ONUP", "log"));
    EXPECT_EQ(items.items[0].content, "fine");
}

TEST_F(Calc, ChoiceDialogReturnsTheChosenProgram) {
    qrx::testing::DialogDriver driver;
    driver.When(2013).Pick(401, 1).Press(qrx::IDOK);
    std::string program, parameter = "x";
    CalcSelDlg dlg(0, "Vcalc1,First,p1 Vcalc2,,", program, parameter);
    EXPECT_TRUE(dlg.Execute());
    EXPECT_EQ(program, "calc2");
    EXPECT_EQ(parameter, "");
    ASSERT_EQ(driver.Records().size(), 1u);
    const auto& rec = driver.Records()[0];
    EXPECT_EQ(rec.items.at(401), (std::vector<std::string>{"First", SJ("　＜印刷計算＞")}));
    EXPECT_NE(qrx::Cp932ToUtf8(rec.caption).find("計算機能選択"), std::string::npos);
}

TEST_F(Calc, DropRunWritesTheFileListAndMayEndTheEdit) {
    Package().ServerInfoText = "TRANS_MACRO=calc1 up\nSID=s\nnoequals\n";
    Program("calc1", "cp \"${d}ZUCULC.IN\" \"${d}seen.in\"\n" + Out("K-//PARA:/RRELOAD\\r\\n"));
    RunCalcCommand(7, "calc1 up", {"C:\\IN\\a.txt", "C:\\IN\\b c.txt"});
    const std::string in = ReadFile(CalcExchangePath("seen.in"));
    EXPECT_NE(in.find("H-FUPLST:\r\nN-FPATH:C:\\IN\\a.txt\x01"
                      "C:\\IN\\b c.txt\r\n--:\r\n"),
              std::string::npos);
    EXPECT_NE(in.find("K-TRANS_MACRO:calc1 up\r\nK-SID:s\r\nK-//GDIR:"), std::string::npos);
    EXPECT_EQ(in.find("noequals"), std::string::npos);
    EXPECT_EQ(Host().calls.back(), "RETONLY");
    EXPECT_TRUE(CalcDropFiles().empty());
    // Another return word: the edit goes on.
    Program("calc1", Out("K-//PARA:/Rother\\r\\n"));
    RunCalcCommand(7, "calc1", {"C:\\IN\\a.txt"});
    EXPECT_EQ(Host().calls.back().rfind("CPROG", 0), 0u);
}

TEST_F(Calc, ReturnWords) {
    WriteFile(CalcExchangePath("result.pdf"), "%PDF");
    WriteFile("C:\\ELSE\\x.pdf", "%PDF");
    RunReturnWords(7, "plain /Xq /Efirst\x1Fsecond /Mm  /D" + std::string(GetSessionTempFolder()) +
                          "\\result.pdf /Dresult.pdf /DC:\\ELSE\\x.pdf /Dscript.sh /R" + std::string(200, 'r'));
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"first\r\nsecond", "m"}));
    for (const auto& c : boxes.Calls())
        EXPECT_NE(qrx::Cp932ToUtf8(c.caption).find("計算メッセージ"), std::string::npos);
    ASSERT_EQ(opened.size(), 2u);  // only the file inside the working folder, by path or by name
    EXPECT_EQ(opened[0], opened[1]);
    EXPECT_EQ(CalcReturnWord(), std::string(127, 'r'));
}

// In a data root a group shares, another member may rename entries of the
// working folder's way: the file a program names is handed to the viewer
// as a read-only copy in the user's own cache folder, or, where that is
// shared too, not at all. In a root of the user's alone it goes as before.
TEST_F(Calc, AFileAProgramNamesIsHandedWhereNobodyElseMayRename) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to a group";
    WriteFile(CalcExchangePath("result.pdf"), "%PDF");
    qrx::testing::CheckReaderHandOver(Root(), OutsideRoot(), qrx::ToLinuxPath(CalcExchangePath("result.pdf")), "%PDF",
                                      [&] {
                                          opened.clear();
                                          RunReturnWords(7, "/Dresult.pdf");
                                          return opened;
                                      });
}

TEST(CalcDeclarations, Parse) {
    struct Case {
        const char* text;
        std::vector<std::vector<std::string>> want;  // program, label, parameter
    } cases[] = {
        {"Vcalc1,Label,p1 Vcalc2,,p2", {{"calc1", "Label", "p1"}, {"calc2", "　＜印刷計算＞", "p2"}}},
        {"X1 vlow,l Dfile.csv", {{"low", "l", ""}}},
        {"Vnocomma Vnext,n", {{"nocomma", "　＜印刷計算＞", ""}, {"next", "n", ""}}},
        {"A B C", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<std::string>> got;
        for (const CalcChoice& ch : ParseCalcDeclarations(c.text))
            got.push_back({ch.program, qrx::Cp932ToUtf8(ch.label), ch.parameter});
        EXPECT_EQ(got, c.want) << c.text;
    }
}

TEST_F(Calc, ChoiceDialogWithoutDeclarationsSaysSo) {
    std::string program = "p", parameter = "q";
    CalcSelDlg dlg(0, "Dx.csv", program, parameter);
    EXPECT_FALSE(dlg.Execute());
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"この書類には、計算機能がありません。"}));
    EXPECT_EQ(program, "p");
}

}  // namespace
