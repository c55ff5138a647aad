// One operation of the user's that writes files another program keeps
// locked: it waits once, and says once which files it could not write.
#include "platform/write_operation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/cp932.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/winpath.h"
#include "testing/as_user.h"
#include "testing/at_once.h"
#include "testing/qrx_test.h"

namespace {

using qrx::testing::LockKeptElsewhere;
using qrx::testing::MessageBoxRecorder;

class WriteOperationTest : public qrx::testing::QrxTest {
protected:
    const std::string kKept = "C:\\JOV\\QRXWEB.INI";
    const std::string kFree = "C:\\JOV\\RENDAK.INI";
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        // Short waits: the counts are asserted, never the time.
        qrx::SetRewriteLockWaitForTest(300);
        WriteFile(kKept, "[Option]\r\nAutoSave=30\r\n");
    }
    // Another program keeps the file's lock from now on; the waits are
    // counted from here.
    void KeptElsewhere(const std::string& file) {
        kept_ = std::make_unique<LockKeptElsewhere>(file);
        ASSERT_TRUE(kept_->Kept());
        waitsBefore_ = qrx::RewriteLockWaitsRunOut();
    }
    int Waits() const { return qrx::RewriteLockWaitsRunOut() - waitsBefore_; }
    // Another program writes the key into the file (a rewrite of its own,
    // which puts a new copy in place).
    static bool WrittenByAnotherProcess(const std::string& file, const char* key) {
        const pid_t child = ::fork();
        if (child < 0) return false;
        if (child == 0) _exit(qrx::WriteProfileString("Option", key, "1", file) ? 0 : 1);
        int status = 0;
        return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    // The message of the files not written, each line a file and its cause.
    static std::string Said(const std::vector<std::string>& lines) {
        std::string text = qrx::SJ("設定ファイルに書き込めませんでした。");
        for (const std::string& f : lines) text += "\n" + f;
        return text;
    }
    // A file another program keeps, and a read-only one, as they are said.
    static std::string Kept(const std::string& file) { return file + qrx::SJ("（他のプログラムが使用中です）"); }
    static std::string ReadOnly(const std::string& file) { return file + qrx::SJ("（書き込みが許可されていません）"); }
    static std::vector<std::string> Named(const std::vector<qrx::Failure>& files) {
        std::vector<std::string> out;
        for (const qrx::Failure& f : files) out.push_back(qrx::FileWithCause(f));
        return out;
    }

private:
    std::unique_ptr<LockKeptElsewhere> kept_;
    int waitsBefore_ = 0;
};

// Many writes to a file another program keeps: the first waits for it in
// vain, the others fail at once; a file not kept is still written (after a
// short grace at most); the end says once which file was not written.
TEST_F(WriteOperationTest, AFileKeptElsewhereCostsOneWaitAndOneMessage) {
    ASSERT_NO_FATAL_FAILURE(KeptElsewhere(kKept));
    MessageBoxRecorder boxes;
    {
        qrx::WriteOperation op(0, "qrxweb");
        for (int i = 0; i < 6; ++i)
            EXPECT_FALSE(qrx::WriteProfileString("Option", ("K" + std::to_string(i)).c_str(), "1", kKept));
        EXPECT_TRUE(qrx::WriteProfileString("Install", "MenuPath", "C:\\SYS", kFree));
        EXPECT_TRUE(op.Failed());
        EXPECT_TRUE(boxes.Calls().empty()) << "said at the end, not at each write";
    }
    EXPECT_EQ(Waits(), 1);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, Said({Kept(kKept)}));
    EXPECT_EQ(boxes.Calls()[0].caption, "qrxweb");
    EXPECT_EQ(ReadFile(kKept), "[Option]\r\nAutoSave=30\r\n");
    EXPECT_EQ(qrx::GetProfileStr("Install", "MenuPath", "", kFree), "C:\\SYS");
}

// The run gave up on a file another program keeps: its later writes, in
// later operations or outside any, fail at once and the file is said no
// more. They go through as soon as the other program lets go, and the file
// is waited for again only when another program put it anew meanwhile (the
// holder that hung is gone from it). A file first given up on outside any
// operation is said by the first operation whose write it fails.
TEST_F(WriteOperationTest, ARunWaitsOnceForAFileAndSaysItOnce) {
    enum class Then { StillKept, LetGo, PutAnewAndKept };
    struct Case {
        const char* what;
        bool firstInOperation;
        Then then;
        bool written;  // the later writes
        int waits;
        size_t boxes;
    } cases[] = {
        {"kept on", true, Then::StillKept, false, 1, 1},
        {"kept on, first met outside any operation", false, Then::StillKept, false, 1, 1},
        {"let go", true, Then::LetGo, true, 1, 1},
        {"put anew by another program, then kept", true, Then::PutAnewAndKept, false, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qrx::StartRunForTest();
        WriteFile(kKept, "[Option]\r\nAutoSave=30\r\n");
        auto kept = std::make_unique<LockKeptElsewhere>(kKept);
        ASSERT_TRUE(kept->Kept());
        const int waitsBefore = qrx::RewriteLockWaitsRunOut();
        MessageBoxRecorder boxes;
        if (c.firstInOperation) {
            qrx::WriteOperation op(0, "qrxweb");
            EXPECT_FALSE(qrx::WriteProfileString("Option", "First", "1", kKept));
        } else {
            EXPECT_FALSE(qrx::WriteProfileString("Option", "First", "1", kKept));
        }
        ASSERT_EQ(qrx::RewriteLockWaitsRunOut() - waitsBefore, 1);
        if (c.then != Then::StillKept) kept.reset();
        if (c.then == Then::PutAnewAndKept) {
            ASSERT_TRUE(WrittenByAnotherProcess(kKept, "Other"));
            kept = std::make_unique<LockKeptElsewhere>(kKept);
            ASSERT_TRUE(kept->Kept());
        }
        {
            qrx::WriteOperation op(0, "qrxweb");
            for (const char* key : {"A", "B", "C"})
                EXPECT_EQ(qrx::WriteProfileString("Option", key, "1", kKept), c.written) << key;
        }
        EXPECT_EQ(qrx::WriteProfileString("Option", "D", "1", kKept), c.written);
        EXPECT_EQ(qrx::RewriteLockWaitsRunOut() - waitsBefore, c.waits);
        ASSERT_EQ(boxes.Calls().size(), c.boxes);
        EXPECT_EQ(boxes.Calls()[0].text, Said({Kept(kKept)}));
        EXPECT_EQ(qrx::GetProfileStr("Option", "D", "", kKept), c.written ? "1" : "");
        EXPECT_EQ(qrx::GetProfileStr("Option", "First", "", kKept), "");
    }
}

// Operations nest: an inner one joins the outer, which says the files at
// its end; a caller that says them in its own words takes them, and they
// are not said again, not even when a later write of the same operation
// fails on the same file. Outside an operation nothing is said (the
// caller's answer tells).
TEST_F(WriteOperationTest, NestedOperationsAndTakenFilesAreSaidOnce) {
    ASSERT_NO_FATAL_FAILURE(KeptElsewhere(kKept));
    MessageBoxRecorder boxes;
    {
        qrx::WriteOperation outer(0, "outer");
        {
            qrx::WriteOperation inner(0, "inner");
            EXPECT_FALSE(qrx::WriteProfileString("Option", "A", "1", kKept));
        }
        EXPECT_TRUE(boxes.Calls().empty());
        EXPECT_EQ(Named(outer.TakeNotWritten()), std::vector<std::string>{Kept(kKept)});
        EXPECT_FALSE(qrx::WriteProfileString("Option", "B", "1", kKept));
        EXPECT_TRUE(outer.TakeNotWritten().empty());
    }
    EXPECT_TRUE(boxes.Calls().empty());
    EXPECT_EQ(Waits(), 1);
    EXPECT_FALSE(qrx::WriteProfileString("Option", "C", "1", kKept));
    EXPECT_TRUE(boxes.Calls().empty());
    // A later operation of the run that says its files in its own words
    // still learns of the file (the user asked for that write).
    {
        qrx::WriteOperation op(0, "later");
        EXPECT_FALSE(qrx::WriteProfileString("Option", "E", "1", kKept));
        EXPECT_EQ(Named(op.TakeNotWritten()), std::vector<std::string>{Kept(kKept)});
    }
    EXPECT_TRUE(boxes.Calls().empty());
}

// An inner operation that says its own files takes only what its own
// writes missed: a file an outer write missed before it is still said by
// the outer operation at its end.
TEST_F(WriteOperationTest, AnInnerOperationTakesOnlyWhatItsOwnWritesMissed) {
    WriteFile(kFree, "[Install]\r\n");
    ASSERT_TRUE(qrx::SetFileReadOnly(kFree, true));
    ASSERT_NO_FATAL_FAILURE(KeptElsewhere(kKept));
    MessageBoxRecorder boxes;
    {
        qrx::WriteOperation outer(0, "outer");
        EXPECT_FALSE(qrx::WriteProfileString("Install", "Dir", "C:\\P", kFree));
        {
            qrx::WriteOperation inner(0, "inner");
            EXPECT_FALSE(qrx::WriteProfileString("Option", "A", "1", kKept));
            EXPECT_EQ(Named(inner.TakeNotWritten()), std::vector<std::string>{Kept(kKept)});
        }
    }
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, Said({ReadOnly(kFree)}));
    qrx::SetFileReadOnly(kFree, false);
}

// The registry store kept by another program: a registration's many
// changes wait once and name the store once; a settings file is named
// with it when it too cannot be written (a read-only one).
TEST_F(WriteOperationTest, EveryFileNotWrittenIsNamedOnce) {
    const std::string store = qrx::ToWindowsPath(qrx::QrxRoot() + "/registry/classes_root.reg");
    ASSERT_TRUE(qrx::RegSetValue(qrx::RegRoot::ClassesRoot, ".wqd", "", {qrx::RegType::String, "QrXWeb.Document"}));
    WriteFile(kFree, "[Install]\r\n");
    ASSERT_TRUE(qrx::SetFileReadOnly(kFree, true));
    ASSERT_NO_FATAL_FAILURE(KeptElsewhere(store));
    MessageBoxRecorder boxes;
    {
        qrx::WriteOperation op(0, "qrxweb");
        for (const char* key : {".wqd", "QrXWeb.Document", "QrXWeb.Document\\shell\\open\\command"})
            EXPECT_FALSE(qrx::RegSetValue(qrx::RegRoot::ClassesRoot, key, "", {qrx::RegType::String, "x"}));
        EXPECT_FALSE(qrx::RegDeleteTree(qrx::RegRoot::ClassesRoot, ".wqd"));
        EXPECT_FALSE(qrx::WriteProfileString("Install", "Dir", "C:\\P", kFree));
        EXPECT_FALSE(qrx::WriteProfileString("Install", "Ver", "1", kFree));
    }
    EXPECT_EQ(Waits(), 1);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    // The store, on Z:, by its Linux path.
    EXPECT_EQ(boxes.Calls()[0].text, Said({Kept(qrx::QrxRoot() + "/registry/classes_root.reg"), ReadOnly(kFree)}));
    qrx::SetFileReadOnly(kFree, false);
}

// A settings file that is there, or may be, but cannot be read: the
// program goes on with its defaults, and the end of the operation says the
// file and why, once in the run; a write that fails says its own cause, and
// a file not written for the very cause it was not read for is said once.
// Run as another user: the mode of a file keeps nothing from root.
TEST_F(WriteOperationTest, ASettingsFileNotReadIsSaidOnceByItsCause) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run a step as another user";
    namespace fs = std::filesystem;
    const std::string jov = Root() + "/drive_c/JOV", ini = jov + "/QRXWEB.INI";
    const std::string notRead = qrx::SJ("次の設定ファイルを読み込めませんでした。既定の設定で続けます。\n");
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string said;
    } cases[] = {
        {"a file the user may not read",
         [&] {
             WriteFile(kKept, "[Option]\r\nAutoSave=30\r\n");
             ASSERT_EQ(::chown(ini.c_str(), qrx::testing::kNobody, qrx::testing::kNobody), 0);
             ASSERT_EQ(::chmod(ini.c_str(), 0000), 0);
         },
         notRead + kKept + qrx::SJ("（読み取りが許可されていません）\n\n") + Said({ReadOnly(kKept)})},
        {"a folder at its name", [&] { fs::create_directories(ini); }, notRead + kKept + qrx::SJ("（フォルダです）")},
        {"its folder the user may not enter",
         [&] {
             WriteFile(kKept, "[Option]\r\nAutoSave=30\r\n");
             ASSERT_EQ(::chmod(jov.c_str(), 0700), 0);
         },
         notRead + kKept + qrx::SJ("（フォルダの読み取りが許可されていません：") + qrx::Utf8ToCp932(jov) +
             qrx::SJ("）")},
    };
    ASSERT_EQ(::chmod(Root().c_str(), 0711), 0);
    ASSERT_EQ(::chmod((Root() + "/drive_c").c_str(), 0711), 0);
    // The other user's own temporary folder.
    const std::string temp = Root() + "/drive_c/TEMP." + std::to_string(qrx::testing::kNobody);
    fs::create_directories(temp);
    ASSERT_EQ(::chown(temp.c_str(), qrx::testing::kNobody, qrx::testing::kNobody), 0);
    ASSERT_EQ(::chmod(temp.c_str(), 0700), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(jov);
        fs::create_directories(jov);
        ASSERT_EQ(::chmod(jov.c_str(), 0777), 0);
        ASSERT_NO_FATAL_FAILURE(c.make());
        std::string answer;
        ASSERT_TRUE(qrx::testing::RunAsUser(
            qrx::testing::kNobody, qrx::testing::kNobody,
            [&] {
                qrx::SetTempFolder("C:\\TEMP." + std::to_string(qrx::testing::kNobody) + "\\");
                qrx::StartRunForTest();
                MessageBoxRecorder boxes;
                std::string got;
                // Read outside any operation, as a start reads: the
                // default, and said by the next operation's end.
                got += qrx::GetProfileStr("Option", "AutoSave", "5", kKept) + "|";
                {
                    qrx::WriteOperation op(0, "qrxweb");
                    qrx::WriteProfileString("Option", "AutoSave", "7", kKept);
                    got += qrx::GetProfileStr("Option", "AutoSave", "5", kKept) + "|";
                }
                // Once in the run: a later read and write say nothing more.
                {
                    qrx::WriteOperation op(0, "qrxweb");
                    got += qrx::GetProfileStr("Option", "AutoSave", "5", kKept) + "|";
                    qrx::WriteProfileString("Option", "AutoSave", "8", kKept);
                }
                for (const qrx::MessageBoxCall& call : boxes.Calls()) got += call.text + "|";
                return got;
            },
            answer))
            << answer;
        EXPECT_EQ(qrx::Cp932ToUtf8(answer), qrx::Cp932ToUtf8("5|5|5|" + c.said + "|"));
    }
    ASSERT_EQ(::chmod(jov.c_str(), 0755), 0);
}

// What kept a file from being written is said with it, at the end of the
// operation and to a caller that takes the files to say them itself.
TEST_F(WriteOperationTest, AFileNotWrittenIsSaidWithItsCause) {
    namespace fs = std::filesystem;
    const std::string jov = Root() + "/drive_c/JOV";
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string file, cause;
    } cases[] = {
        {"another program keeps it", [&] { ASSERT_NO_FATAL_FAILURE(KeptElsewhere(kKept)); }, kKept,
         "（他のプログラムが使用中です）"},
        {"a read-only file", [&] { ASSERT_TRUE(qrx::SetFileReadOnly(kKept, true)); }, kKept,
         "（書き込みが許可されていません）"},
        {"its folder missing", [] {}, "C:\\NOFOLDER\\QRXWEB.INI",
         "（フォルダがありません：" + Root() + "/drive_c/NOFOLDER）"},
        {"a file where its folder should be", [&] { WriteFile("C:\\FILE", "x"); }, "C:\\FILE\\QRXWEB.INI",
         "（フォルダではありません：" + Root() + "/drive_c/FILE）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qrx::StartRunForTest();
        ASSERT_NO_FATAL_FAILURE(c.make());
        const std::string named = c.file + qrx::Utf8ToCp932(c.cause);
        MessageBoxRecorder boxes;
        {
            qrx::WriteOperation op(0, "qrxweb");
            EXPECT_FALSE(qrx::WriteProfileString("Option", "A", "1", c.file));
        }
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(qrx::Cp932ToUtf8(boxes.Calls()[0].text), qrx::Cp932ToUtf8(Said({named})));
        // A caller that says them in its own words gets the same.
        qrx::StartRunForTest();
        {
            qrx::WriteOperation op(0, "qrxweb");
            EXPECT_FALSE(qrx::WriteProfileString("Option", "B", "1", c.file));
            EXPECT_EQ(Named(op.TakeNotWritten()), std::vector<std::string>{named});
        }
        EXPECT_EQ(boxes.Calls().size(), 1u);
        qrx::SetFileReadOnly(kKept, false);
    }
}

// A data root whose name holds a character the code page cannot hold: the
// registry store in it has no name the program can give it, and is never
// written under another; the operation says so, with the folder.
TEST_F(WriteOperationTest, TheStoreInARootTheCodePageCannotNameIsSaidSo) {
    namespace fs = std::filesystem;
    const std::string root = Root() + "/Jos\xC3\xA9";
    fs::create_directories(root);
    ASSERT_EQ(::setenv("QRX_ROOT", root.c_str(), 1), 0);
    MessageBoxRecorder boxes;
    {
        qrx::WriteOperation op(0, "qrxweb");
        EXPECT_FALSE(qrx::RegSetValue(qrx::RegRoot::ClassesRoot, ".wqd", "", {qrx::RegType::String, "x"}));
    }
    ASSERT_EQ(::setenv("QRX_ROOT", Root().c_str(), 1), 0);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(qrx::Cp932ToUtf8(boxes.Calls()[0].text),
              "設定ファイルに書き込めませんでした。\n" + Root() + "/Jos?/registry/classes_root.reg" +
                  "（名前にシフトJISで表せない文字があります：" + Root() + "/Jos?）");
    EXPECT_FALSE(fs::exists(root + "/registry/classes_root.reg"));
    EXPECT_FALSE(fs::exists(Root() + "/Jos?"));
}

// A place a settings entry names, passed over: a step that misses what was
// to be there (a watch that takes the settings' refusals too) says its
// message in place of its own, each time it would; the end of an
// operation says it once in the run, and not after a step said it. One
// refused for another's link counts as a read refused (a print is not
// made without it); another leaves the road its default.
TEST_F(WriteOperationTest, APlacePassedOverIsSaidWhereItIsMissedOrOnceAtTheEnd) {
    const std::string place = qrx::SJ("場所 A は使いません。"), link = qrx::SJ("場所 B は使いません。");
    struct Case {
        const char* what;
        bool read;   // refused for another's link
        bool taken;  // a step said it
    } cases[] = {
        {"passed over, said at the end", false, false},
        {"passed over, said by the step that missed it", false, true},
        {"behind another's link, said at the end", true, false},
        {"behind another's link, said by the step", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qrx::StartRunForTest();
        const std::string text = c.read ? link : place;
        MessageBoxRecorder boxes;
        const qrx::ReadRefusalWatch before;
        {
            qrx::WriteOperation op(0, "qrxweb");
            const qrx::ReadRefusalWatch step;
            qrx::NotePlacePassedOver(text, c.read);
            EXPECT_TRUE(step.Met());
            EXPECT_EQ(step.Met(false), c.read);
            if (c.taken) {
                EXPECT_EQ(step.TakeText(), text);
                // The step misses it again: said again, in place of its own.
                EXPECT_EQ(step.TakeText(), text);
            }
        }
        if (c.taken) {
            EXPECT_TRUE(boxes.Calls().empty());
        } else {
            ASSERT_EQ(boxes.Calls().size(), 1u);
            EXPECT_EQ(boxes.Calls()[0].text, text);
        }
        // Noted again by a later step (the settings read anew): no second
        // message at the end, but a step that misses it says it.
        {
            qrx::WriteOperation op(0, "qrxweb");
            const qrx::ReadRefusalWatch step;
            qrx::NotePlacePassedOver(text, c.read);
            EXPECT_TRUE(step.Met());
        }
        EXPECT_LE(boxes.Calls().size(), 1u);
        EXPECT_TRUE(before.Met());
    }
    // With a file not read in the same step: the place first, then the file.
    qrx::StartRunForTest();
    const qrx::ReadRefusalWatch step;
    qrx::NotePlacePassedOver(place, false);
    qrx::NoteReadRefused("C:\\SYS\\form.SSD");
    const std::string taken = step.TakeText();
    EXPECT_EQ(taken.find(place + "\n\n" + qrx::SJ("次のファイルは読み込めませんでした。\nC:\\SYS\\form.SSD")), 0u)
        << qrx::Cp932ToUtf8(taken);
}

}  // namespace
