// One operation of the user's that writes files another program keeps
// locked: it waits once, and says once which files it could not write.
#include "platform/write_operation.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/cp932.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/winpath.h"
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
    static std::string Said(const std::vector<std::string>& files) {
        std::string text = qrx::SJ("設定ファイルに書き込めませんでした。");
        for (const std::string& f : files) text += "\n" + f;
        return text;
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
    EXPECT_EQ(boxes.Calls()[0].text, Said({kKept}));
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
        EXPECT_EQ(boxes.Calls()[0].text, Said({kKept}));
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
        EXPECT_EQ(outer.TakeNotWritten(), std::vector<std::string>{kKept});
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
        EXPECT_EQ(op.TakeNotWritten(), std::vector<std::string>{kKept});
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
            EXPECT_EQ(inner.TakeNotWritten(), std::vector<std::string>{kKept});
        }
    }
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, Said({kFree}));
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
    EXPECT_EQ(boxes.Calls()[0].text, Said({store, kFree}));
    qrx::SetFileReadOnly(kFree, false);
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
