#include "engine/common/env/fio.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/common/env/sysenv.h"
#include "engine/common/text/csv_record.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/winpath.h"
#include "testing/qrx_test.h"

namespace {

using qrx::SJ;
using qrx::testing::MessageBoxRecorder;
using qrx::testing::QrxTest;

class Fio : public QrxTest {};

// Creating over an existing file does not truncate it: ten bytes replace the first ten, and the
// other ninety stay. The eleventh character, still x, marks the border.
TEST_F(Fio, CreateKeepsTheOldTail) {
    WriteFile("C:\\f.bin", std::string(100, 'x'));
    int h = FioCreate("C:\\f.bin");
    ASSERT_GE(h, 0);
    EXPECT_EQ(FioWrite(h, "0123456789", 10), 10);
    FioCloseTracked(h);
    EXPECT_EQ(FioError, 0);
    std::string s = ReadFile("C:\\f.bin");
    EXPECT_EQ(s.size(), 100u);
    EXPECT_EQ(s.substr(0, 11), "0123456789x");
}

TEST_F(Fio, ShortReadZeroFillsAndSetsBit4) {
    WriteFile("C:\\r.bin", "ABCDEFGHIJKLMNOP");
    int h = FioOpenRead("C:\\r.bin");
    ASSERT_GE(h, 0);
    FioSeek(h, 12, SEEK_SET);
    char buf[10];
    // The filler shows that the zeros checked below were written by FioRead and were not there by
    // chance. From offset 12 of 16 bytes, a request for 10 yields 4, and positions 4 to 9 must be
    // cleared.
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(FioRead(h, buf, 10), 4);
    EXPECT_EQ(FioError, FIO_SHORT_READ);
    EXPECT_EQ(std::string(buf, 4), "MNOP");
    for (int i = 4; i < 10; ++i) EXPECT_EQ(buf[i], 0);
    FioClose(h);
}

TEST_F(Fio, OpensClearTheWordAndFailuresAddTheirBits) {
    // A leftover value that the next open must replace. The exact comparisons below would fail if
    // an open merely added its bit to what was there.
    FioError = 8;
    EXPECT_LT(FioOpenRead("C:\\missing"), 0);
    EXPECT_EQ(FioError, FIO_OPEN_FAILED);
    // A missing file opened as a stream is an open failure as well, so no write-protect message.
    EXPECT_EQ(FioFOpenRead("C:\\missing", "r"), nullptr);
    EXPECT_EQ(FioError, FIO_OPEN_FAILED);
    EXPECT_LT(FioCreate("C:\\nofolder\\x"), 0);
    EXPECT_EQ(FioError, FIO_CREATE_FAILED);
    EXPECT_EQ(FioFOpenWrite("C:\\nofolder\\x", "w"), nullptr);
    EXPECT_EQ(FioError, FIO_CREATE_FAILED);
}

TEST_F(Fio, ReadOnlyCheckAssignsTwoOnlyWhenReadOnly) {
    WriteFile("C:\\w.txt", "x");
    // Stands for an earlier error. A writable or a missing file must leave it alone, while a
    // read-only file overwrites it, so the 4 is gone at the end.
    FioError = 4;
    EXPECT_FALSE(FioIsReadOnly("C:\\w.txt"));
    EXPECT_FALSE(FioIsReadOnly("C:\\missing.txt"));
    EXPECT_EQ(FioError, 4);
    qrx::SetFileReadOnly("C:\\w.txt", true);
    EXPECT_TRUE(FioIsReadOnly("C:\\w.txt"));
    EXPECT_EQ(FioError, FIO_CREATE_FAILED);
}

TEST_F(Fio, StreamOutputErrorsAssignEight) {
    FILE* f = FioFOpenWrite("C:\\s.txt", "w");
    ASSERT_NE(f, nullptr);
    // The failed output must assign its code over this one, not combine with it.
    FioError = FIO_SHORT_READ;
    // Makes the next write fail, and that one alone: the FioFPuts is refused, the FioFPutc after
    // it succeeds, and the file ends up holding just "y".
    FioFailWriteAfterForTest(1);
    EXPECT_EQ(FioFPuts("x", f), EOF);
    EXPECT_EQ(FioError, FIO_WRITE_FAILED);
    EXPECT_NE(FioFPutc('y', f), EOF);
    FioFClose(f);
    EXPECT_EQ(ReadFile("C:\\s.txt"), "y");
}

// The words are sums of bits, and the table fixes which bit wins. 36 (32 + 4) and 40 (32 + 8) both
// give the message that the file cannot be read, 6 (4 + 2) gives the one for 2, and 12 (8 + 4)
// gives a different message from 8 alone. 3 (2 + 1) stays silent although 2 by itself speaks. A
// change to the order of the checks in FioShowError shows up here.
TEST_F(Fio, ShowErrorPicksOneMessageByPriority) {
    const std::string name = "C:\\doc.wqd";
    struct Case {
        int word;
        const char* text;
    } cases[] = {
        {1, nullptr},
        {3, nullptr},
        {16, nullptr},
        {0, nullptr},
        {2, "<%s> ファイルが書き込み禁止です"},
        {36, "<%s> ファイルが読み込めません"},
        {40, "<%s> ファイルが読み込めません"},
        {6, "<%s> ファイルが書き込み禁止です"},
        {12, "<%s> ファイル内容が異常です"},
        {8, "<%s> ディスクスペースが足りません"},
    };
    for (const auto& c : cases) {
        MessageBoxRecorder rec;
        FioShowError(0, c.word, name.c_str());
        if (!c.text) {
            EXPECT_TRUE(rec.Calls().empty()) << c.word;
            continue;
        }
        ASSERT_EQ(rec.Calls().size(), 1u) << c.word;
        char want[256];
        // The expected text is built in CP932, the encoding the message box receives, with the
        // file name put into the converted format.
        std::snprintf(want, sizeof want, SJ(c.text).c_str(), name.c_str());
        EXPECT_EQ(rec.Calls()[0].text, want);
        EXPECT_EQ(rec.Calls()[0].caption, "NORVEL : " + SJ("ファイルエラー"));
    }
}

TEST_F(Fio, ShowErrorBoundsALongName) {
    MessageBoxRecorder rec;
    // The name is 309 bytes long, far over the 127 allowed for the whole message, so it must be
    // shortened from its front. The character before the extension has a second CP932 byte equal
    // to a backslash, which code that looks at single bytes could take for a folder separator.
    std::string name = "C:\\" + std::string(300, 'a') + SJ("表") + ".wqd";
    FioShowError(0, FIO_WRITE_FAILED, name.c_str());
    ASSERT_EQ(rec.Calls().size(), 1u);
    const std::string& text = rec.Calls()[0].text;
    EXPECT_LE(text.size(), 127u);
    EXPECT_NE(text.find(SJ("表") + ".wqd>"), std::string::npos);  // the end of the name is kept
}

TEST_F(Fio, CopyKeepsTimeAndNeverLosesTheTarget) {
    std::string big(5000, 'z');
    WriteFile("C:\\src.bin", big);
    WriteFile("C:\\dst.bin", "old");
    qrx::FileTimes t;
    ASSERT_TRUE(qrx::GetFileTimesAt("C:\\src.bin", t));
    // Moves the source's time into the past. Both files were written just now, so without this a
    // copy that failed to carry the time over could still pass.
    t.write -= 1000LL * 10000000;
    t.creation = t.write;
    qrx::SetFileTimesAt("C:\\src.bin", t);
    EXPECT_EQ(CopyFileKeepTime("C:\\dst.bin", "C:\\src.bin"), 0);
    EXPECT_EQ(ReadFile("C:\\dst.bin"), big);
    qrx::FileTimes d;
    qrx::GetFileTimesAt("C:\\dst.bin", d);
    // Dividing drops the fine digits, so the check does not depend on how precisely the time is
    // stored.
    EXPECT_EQ(d.write / 10000000, t.write / 10000000);
    // A failing write leaves the old target in place.
    WriteFile("C:\\dst.bin", "old");
    // The second write is the one refused, so the copy has already begun when it fails. The target
    // must still hold "old", not a partial copy.
    FioFailWriteAfterForTest(2);
    EXPECT_EQ(CopyFileKeepTime("C:\\dst.bin", "C:\\src.bin"), 1);
    FioFailWriteAfterForTest(0);
    EXPECT_EQ(ReadFile("C:\\dst.bin"), "old");
    // A missing source gives the same result, 1, as a failed write.
    EXPECT_EQ(CopyFileKeepTime("C:\\dst.bin", "C:\\missing.bin"), 1);
}

// Of the three entries in A, x.txt arrives, while GENBA.KYX and the subfolder do not, although the
// pattern is *.*. A target folder that does not exist gives 0.
TEST_F(Fio, CopyFolderSkipsTheSiteFile) {
    WriteFile("C:\\A\\x.txt", "1");
    WriteFile("C:\\A\\GENBA.KYX", "2");
    WriteFile("C:\\A\\sub\\y.txt", "3");
    qrx::testing::MakeFolders("C:\\B\\");
    EXPECT_EQ(CopyFolderFiles("C:\\B", "C:\\A", "*.*", true), 1);
    EXPECT_EQ(ReadFile("C:\\B\\x.txt"), "1");
    EXPECT_FALSE(qrx::FileExists("C:\\B\\GENBA.KYX"));
    EXPECT_FALSE(qrx::FileExists("C:\\B\\sub"));
    EXPECT_EQ(CopyFolderFiles("C:\\NOPE", "C:\\A", "*.*", false), 0);
}

TEST_F(Fio, LockFiles) {
    WriteFile("C:\\L\\a.lck", "");
    WriteFile("C:\\L\\b.lck", "");
    EXPECT_FALSE(IsFileLocked("C:\\L\\a.lck"));
    EXPECT_GT(OpenLockFile("C:\\L\\a.lck"), 0);
    // The path differs in case from the one opened, so the own lock must be recognised without
    // regard to case.
    EXPECT_FALSE(IsFileLocked("C:\\l\\A.LCK"));  // our own lock
    EXPECT_GT(OpenLockingFile("C:\\L\\b.lck"), 0);
    EXPECT_TRUE(IsFileLocked("C:\\L\\b.lck"));
    // There are two separate locks, one from OpenLockFile and one from OpenLockingFile, and the
    // two queries treat them differently. IsFileLocked ignores the first and reports the second.
    // IsLockedByOther returns its argument for the second and reports the first as locked even
    // when passed false.
    EXPECT_TRUE(IsLockedByOther("C:\\L\\b.lck", true));  // own file answers the argument
    EXPECT_FALSE(IsLockedByOther("C:\\L\\b.lck", false));
    EXPECT_TRUE(IsLockedByOther("C:\\L\\a.lck", false));  // held by the other lock
    CloseLockFile();
    CloseLockingFile();
    EXPECT_FALSE(IsFileLocked("C:\\L\\b.lck"));
    // With both locks closed the argument no longer matters: true is passed and the answer is
    // still false.
    EXPECT_FALSE(IsLockedByOther("C:\\L\\a.lck", true));
}

// A read that fails, or a file that ends before its size, is never taken
// for the end: every way of reading through the word says so, and a copy
// leaves its target as it was.
TEST_F(Fio, AFailedReadIsNotTheEnd) {
    std::string text;
    // Produces 3111 rows, exactly 30000 bytes. That is three full reads for the 10000-byte buffer
    // below, so a fault at the second read falls in the middle of the file.
    for (int i = 0; text.size() < 30000; ++i) text += "row," + std::to_string(i) + "\r\n";
    WriteFile("C:\\in.csv", text);
    WriteFile("C:\\dst.csv", "old");
    enum Reader { kHandle, kFGets, kCsvRecords, kCopy };
    struct Fault {
        const char* name;
        int after;
        qrx::ReadFault kind;
    } faults[] = {
        {"error at the first read", 1, qrx::ReadFault::Error},
        {"error at a later read", 2, qrx::ReadFault::Error},
        {"early end", 2, qrx::ReadFault::EarlyEnd},
    };
    for (Reader how : {kHandle, kFGets, kCsvRecords, kCopy}) {
        for (const Fault& f : faults) {
            SCOPED_TRACE(std::string(f.name) + " / reader " + std::to_string(int(how)));
            if (how == kCopy) {
                // The copy opens its source itself, so the hook has to be armed before the call.
                // The other readers arm it after their open, so that the count starts with the
                // data.
                qrx::FailReadAfterForTest(f.after, f.kind);
                EXPECT_EQ(CopyFileKeepTime("C:\\dst.csv", "C:\\in.csv"), 1);
                qrx::FailReadAfterForTest(0);
                EXPECT_EQ(ReadFile("C:\\dst.csv"), "old");
                continue;
            }
            if (how == kHandle) {
                int h = FioOpenRead("C:\\in.csv");
                ASSERT_GE(h, 0);
                qrx::FailReadAfterForTest(f.after, f.kind);
                std::vector<char> buf(10000);
                // A short count ends the loop just as the real end of the file would. The
                // difference shows in FioError alone, which is what this test is about.
                while (FioRead(h, buf.data(), buf.size()) == long(buf.size())) {
                }
                FioClose(h);
            } else {
                FILE* s = FioFOpenRead("C:\\in.csv", "rb");
                ASSERT_NE(s, nullptr);
                qrx::FailReadAfterForTest(f.after, f.kind);
                if (how == kFGets) {
                    char line[256];
                    while (FioFGets(line, sizeof line, s)) {
                    }
                    // Checked before the stream is closed, so the bit must come from FioFGets
                    // itself and not from FioFCloseRead.
                    EXPECT_NE(FioError & FIO_READ_FAILED, 0);
                } else {
                    std::unique_ptr<CsvBuffers> b = CsvAllocBuffers();
                    while (CsvReadRecord(*b, s, nullptr) == 0) {
                    }
                }
                FioFCloseRead(s);
            }
            // Disarmed before the next round, or a fault that was not reached would hit an
            // unrelated read there.
            qrx::FailReadAfterForTest(0);
            EXPECT_NE(FioError & FIO_READ_FAILED, 0);
            MessageBoxRecorder rec;
            // A read error and an early end must lead the user to the same message, whichever
            // reader met them.
            FioShowError(0, FioError, "C:\\in.csv");
            ASSERT_EQ(rec.Calls().size(), 1u);
            EXPECT_EQ(rec.Calls()[0].text, "<C:\\in.csv> " + SJ("ファイルが読み込めません"));
        }
    }
    // Read whole, the word stays clear.
    FILE* s = FioFOpenRead("C:\\in.csv", "rb");
    ASSERT_NE(s, nullptr);
    std::unique_ptr<CsvBuffers> b = CsvAllocBuffers();
    int rows = 0;
    while (CsvReadRecord(*b, s, nullptr) == 0) ++rows;
    FioFCloseRead(s);
    EXPECT_EQ(FioError, 0);
    // A loose bound on the 3111 rows; it shows that the loop ran deep into the file and that the
    // clear word does not come from stopping at once.
    EXPECT_GT(rows, 1000);
}

}  // namespace

// A create refused for another member's link at a folder on the way (a
// data root a group shares) says that link on a line of its own, once.
TEST_F(Fio, ACreateRefusedForAnothersLinkOnTheWayNamesTheLink) {
    const std::string root = qrx::ToLinuxPath("C:\\");
    // Group write access makes the drive's root a shared folder, where another user could have
    // placed a link.
    ASSERT_EQ(::chmod(root.c_str(), 02775), 0);
    const std::string mine = root + "/mine";
    ASSERT_EQ(::mkdir(mine.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(mine.c_str(), (root + "/SITE").c_str()), 0);
    // lchown changes the owner of the link itself; chown would follow it and give away the folder
    // `mine`. Handing a link to another user needs root rights, so the test has to run as root.
    ASSERT_EQ(::lchown((root + "/SITE").c_str(), 65534, 65534), 0);
    EXPECT_LT(FioCreate("C:\\SITE\\NIPPO.KSX"), 0);
    MessageBoxRecorder rec;
    // The code is passed in directly and says nothing about a link. The extra line must come from
    // what the refused FioCreate above remembered.
    FioShowError(0, FIO_CREATE_FAILED, "C:\\SITE\\NIPPO.KSX");
    ASSERT_EQ(rec.Calls().size(), 1u);
    // The expected path joins root and SITE without a slash, so it counts on root ending in one.
    // The slash added in the calls above is merely doubled, which the system accepts.
    EXPECT_EQ(rec.Calls()[0].text, SJ("<C:\\SITE\\NIPPO.KSX> ファイルが書き込み禁止です\n（他のユーザが置いたリンクです：") +
                                       qrx::Utf8ToCp932(root + "SITE") + SJ("）"));
    // Said with the failure it belongs to, not with a later one.
    MessageBoxRecorder again;
    FioShowError(0, FIO_CREATE_FAILED, "C:\\OTHER.TXT");
    ASSERT_EQ(again.Calls().size(), 1u);
    EXPECT_EQ(again.Calls()[0].text.find(SJ("リンク")), std::string::npos);
    // The folder behind the link must have received no file, so the create was refused before it
    // went through the link.
    EXPECT_EQ(::access((mine + "/NIPPO.KSX").c_str(), F_OK), -1);
}
