// The temporary-save store: its index file, damage, the replacement of
// today's auto-save, pruning, rollback of a failed save at every file step,
// and the lock between processes.
#include "host/store/mem_box.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "host/store/store_files_p.h"
#include "platform/clock.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/winpath.h"
#include "testing/qrx_test.h"

namespace {

using qrx::SJ;

const char* kStore = "C:\\STORE\\WqdBox";

// Takes the month as 1 to 12. The tests need local time because an auto-save's "today" is the
// local calendar day.
time_t LocalTimeOf(int y, int mo, int d, int h, int mi, int s) {
    struct tm tm {};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // Minus one lets mktime find out whether summer time applies; a fixed 0 or 1 could move the
    // result by an hour.
    tm.tm_isdst = -1;
    return mktime(&tm);
}

class MemBoxTest : public qrx::testing::QrxTest {
protected:
    // Names on this process's work-file list whose file is gone: a later
    // start would sweep whatever file then has the name.
    static std::vector<std::string> ListedButGone() {
        std::vector<std::string> gone;
        std::string list;
        qrx::ReadFileWhole("C:\\TEMP\\QRXOWN\\QRXP" + std::to_string(::getpid()) + ".OWN", list);
        // Each path ends with a newline, and a last piece without one is passed over. A list file
        // that does not exist leaves the text empty and the answer too.
        for (size_t start = 0, end; (end = list.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string path = list.substr(start, end - start);
            if (::access(path.c_str(), F_OK) != 0) gone.push_back(path);
        }
        return gone;
    }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        SetStoreFolderForTest(kStore);
        qrx::testing::MakeFolders("C:\\STORE\\");
        // Zero means no step fails. It is set here and in TearDown because a fatal check may leave
        // a test before it resets the step itself.
        SetStoreFailureStepForTest(0);
        WriteFile("C:\\WORK\\state.wqd", "engine working state");
    }
    void TearDown() override {
        SetStoreFailureStepForTest(0);
        SetStoreFolderForTest("");
        QrxTest::TearDown();
    }
    // The time comes from the test clock, so SetFixedTimeForTest has to come before this call.
    // dataFile stays empty; Add gives the entry its file.
    static CMemBoxEntry Entry(const std::string& site, const std::string& doc, bool autoSave = false) {
        CMemBoxEntry e;
        e.site = autoSave ? AutoSaveSiteMark() + site : site;
        e.document = doc;
        e.time = static_cast<int32_t>(qrx::UnixNow());
        return e;
    }
    // Names of the data files in the store folder.
    std::set<std::string> DataFiles() {
        // The pattern ends in .TMP, so retired files named .TMP.DEL are not counted. It looks in
        // store_, which a test has to change together with the store folder.
        std::set<std::string> out;
        for (const qrx::FindEntry& f : qrx::FindFiles(store_ + "\\KBX*.TMP")) out.insert(f.name);
        return out;
    }
    // Loads a fresh store object and answers its entries' data files.
    std::vector<std::string> IndexedFiles() {
        CMemBox box;
        EXPECT_EQ(box.Load(), 0);
        std::vector<std::string> out;
        for (std::size_t i = 0; i < box.GetCount(); ++i) out.push_back(box.GetAt(i).dataFile);
        return out;
    }
    // A child process takes the store's lock (with otherRoot, when given, as
    // its data root); while it holds it this process cannot, and once it
    // has ended this one can.
    void ExpectLockedOutWhileAnotherProcessHoldsTheStore(const std::string& otherRoot = "") {
        // Two pipes fix the order: the child reports on the first that it has tried the lock, then
        // waits on the second while the parent tries. Without them the two could miss each other.
        int ready[2], release[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(release), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child leaves through _exit, which runs neither the store object's destructor nor the
        // fixture's TearDown. The lock is thus freed by the end of the process, as after a crash.
        if (child == 0) {
            // Changes the environment of the child alone; the parent keeps its own data root.
            if (!otherRoot.empty()) ::setenv("QRX_ROOT", otherRoot.c_str(), 1);
            CMemBox box;
            char c = box.Lock() == 0 ? 'L' : 'F';
            if (::write(ready[1], &c, 1) != 1) ::_exit(2);
            // Blocks here with the lock held until the parent writes its byte.
            if (::read(release[0], &c, 1) != 1) ::_exit(3);
            ::_exit(0);
        }
        char c = 0;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        EXPECT_EQ(c, 'L');
        {
            CMemBox box;
            EXPECT_EQ(box.Lock(), -1);
        }
        ASSERT_EQ(::write(release[1], "x", 1), 1);
        int status = 0;
        // The child has to be gone before the last try, since its lock lasts as long as it does.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        CMemBox box;
        EXPECT_EQ(box.Lock(), 0);
        for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
    }
    std::string store_ = kStore;
    // One full save as a program does it. Load comes before Add so that Save writes the earlier
    // entries along with the new one; the lock goes with the object on return.
    void Store(const CMemBoxEntry& e) {
        CMemBox box;
        ASSERT_EQ(box.Lock(), 0);
        ASSERT_EQ(box.Load(), 0);
        ASSERT_EQ(box.Add(e, "C:\\WORK\\state.wqd"), 0);
        ASSERT_EQ(box.Save(), 0);
    }
};

// Numbers are stored low byte first, and a text is a 16-bit length that counts its closing zero,
// then the bytes. "AB" becomes 03 00 41 42 00, and an empty text 01 00 00.
TEST_F(MemBoxTest, IndexBytesAreTheDocumentedLayout) {
    CMemBox box;
    ASSERT_EQ(box.Load(), 0);
    CMemBoxEntry e;
    e.site = "AB";
    e.document = "";
    e.time = 0x01020304;
    qrx::SetFixedTimeForTest(1000000);
    ASSERT_EQ(box.Add(e, "C:\\WORK\\state.wqd"), 0);
    std::string name = box.GetAt(0).dataFile;
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    // They are magic 0x0C5A, version 1 and count 1.
    std::string expected("\x5A\x0C\x01\x00\x01\x00", 6);
    // The name is chosen by Add, so its length is taken from the result: a name of 11 characters
    // would give 0C 00.
    expected += std::string(1, char(name.size() + 1)) + std::string(1, '\0') + name + std::string(1, '\0');
    // The literal is split because a hex escape runs on as far as it can: "\x00AB" in one piece
    // would be read as a single number.
    expected += std::string(
        "\x03\x00"
        "AB\x00",
        5);
    expected += std::string("\x01\x00\x00", 3);
    expected += std::string("\x04\x03\x02\x01", 4);
    EXPECT_EQ(box.WriteIndex(), expected);
    ASSERT_EQ(box.Save(), 0);
    EXPECT_EQ(ReadFile(std::string(kStore) + "\\WQDBOX"), expected);
    // The sweep of left-over files and DataFiles both go by this pattern, so a change of the names
    // has to be made there as well.
    EXPECT_EQ(name.substr(0, 3), "KBX");
    EXPECT_EQ(name.substr(name.size() - 4), ".TMP");
    EXPECT_EQ(ReadFile(box.GetDataPath(0)), "engine working state");
}

TEST_F(MemBoxTest, EntriesSurviveARoundTripInOrder) {
    // Covers an empty site, an empty document and characters such as 表, ソ and 能, whose second byte
    // in CP932 is 5C, the backslash. Code going byte by byte could take that for a path separator.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {SJ("現場Ａ"), SJ("日報")}, {SJ("現場Ｂ"), ""}, {"", SJ("書類")}, {SJ("表―ソ"), SJ("能")}};
    // Every entry goes through its own lock, load and save, so the first one has to survive three
    // later rewrites of the index.
    for (const auto& [site, doc] : cases) ASSERT_NO_FATAL_FAILURE(Store(Entry(site, doc)));
    CMemBox box;
    ASSERT_EQ(box.Load(), 0);
    ASSERT_EQ(box.GetCount(), cases.size());
    EXPECT_FALSE(box.Damaged());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(box.GetAt(i).site, cases[i].first);
        EXPECT_EQ(box.GetAt(i).document, cases[i].second);
        EXPECT_EQ(ReadFile(box.GetDataPath(i)), "engine working state");
    }
    EXPECT_EQ(DataFiles().size(), cases.size());
}

TEST_F(MemBoxTest, AnEmptyStoreAndTheFullCountRoundTrip) {
    CMemBox empty;
    // Goes through memory only: what WriteIndex gives for no entries must be accepted as a whole
    // index.
    EXPECT_EQ(empty.ReadIndexBytes(empty.WriteIndex()), 0);
    EXPECT_EQ(empty.GetCount(), 0u);

    // 32767 entries: the count stays positive as a signed number.
    std::string bytes("\x5A\x0C\x01\x00\xFF\x7F", 6);
    // Each entry takes 14 bytes: four for "F", three for each of two empty texts and four for the
    // time. The header's FF 7F is 32767, the highest count that fits a signed 16-bit number.
    for (int i = 0; i < 32767; ++i)
        bytes += std::string(
            "\x02\x00"
            "F\x00\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00",
            14);
    CMemBox full;
    EXPECT_EQ(full.ReadIndexBytes(bytes), 0);
    EXPECT_EQ(full.GetCount(), 32767u);
    // The index is 6 + 32767 * 14 = 458744 bytes long, so EXPECT_TRUE is used to keep a mismatch
    // from printing it.
    EXPECT_TRUE(full.WriteIndex() == bytes);
}

// One sound entry is 16 bytes: three texts of four bytes each and a time of four. The rows build
// on it, so the kept column says how many whole entries stand before the damage.
TEST_F(MemBoxTest, ADamagedIndexKeepsWhatWasReadBeforeTheDamage) {
    std::string one(
        "\x02\x00"
        "A\x00\x02\x00"
        "s\x00\x02\x00"
        "d\x00\x10\x00\x00\x00",
        16);
    // Puts a header of the given numbers, low byte first, in front of the body, so that a row can
    // spoil one of them alone.
    auto index = [&](uint16_t magic, uint16_t version, uint16_t count, const std::string& body) {
        std::string b;
        b += char(magic & 0xFF);
        b += char(magic >> 8);
        b += char(version & 0xFF);
        b += char(version >> 8);
        b += char(count & 0xFF);
        b += char(count >> 8);
        return b + body;
    };
    // An entry cut in its time is dropped whole: 14 of its 16 bytes are there, yet it is not
    // counted. In the row with length 0x8001 all 32769 bytes follow, so the top bit alone makes it
    // damage.
    struct Case {
        const char* what;
        std::string bytes;
        int result;
        std::size_t kept;
    } cases[] = {
        {"good", index(0x0C5A, 1, 2, one + one), 0, 2},
        {"bytes after the last entry", index(0x0C5A, 1, 1, one + "junk"), 0, 1},
        {"wrong magic", index(0x0C5B, 1, 1, one), -1, 0},
        {"wrong version", index(0x0C5A, 2, 1, one), -1, 0},
        {"short header", std::string("\x5A\x0C\x01", 3), -1, 0},
        {"count above the entries", index(0x0C5A, 1, 3, one + one), -1, 2},
        {"text length past the end",
         index(0x0C5A, 1, 2,
               one + std::string("\xFF\x7F"
                                 "A",
                                 3)),
         -1, 1},
        {"text length read as negative",
         index(0x0C5A, 1, 2,
               one + std::string("\xFF\xFF"
                                 "A",
                                 3)),
         -1, 1},
        {"time cut short", index(0x0C5A, 1, 2, one + one.substr(0, 14)), -1, 1},
        {"text length with its top bit set and the bytes there",
         index(0x0C5A, 1, 2, one + std::string("\x01\x80", 2) + std::string(0x8001, 'x') + one.substr(4)), -1, 1},
        {"negative count", index(0x0C5A, 1, 0x8000, one), -1, 0},
    };
    for (const Case& c : cases) {
        CMemBox box;
        // Damage gives -1, but the entries read before it stay in the object.
        EXPECT_EQ(box.ReadIndexBytes(c.bytes), c.result) << c.what;
        EXPECT_EQ(box.GetCount(), c.kept) << c.what;
    }
}

TEST_F(MemBoxTest, ADamagedIndexOnDiskIsReportedKeptAndReplacedByTheNextSave) {
    ASSERT_NO_FATAL_FAILURE(Store(Entry("s1", "d1")));
    ASSERT_NO_FATAL_FAILURE(Store(Entry("s2", "d2")));
    std::string path = std::string(kStore) + "\\WQDBOX";
    std::string good = ReadFile(path);
    // Takes three of the last entry's four time bytes, so s2 is incomplete while s1 before it
    // stays whole.
    std::string damaged = good.substr(0, good.size() - 3);
    WriteFile(path, damaged);
    {
        CMemBox box;
        ASSERT_EQ(box.Lock(), 0);
        // Load answers 0 for a damaged file and reports the damage through Damaged(). It fails
        // only when the store cannot be read, so a caller has to ask for both.
        ASSERT_EQ(box.Load(), 0);
        EXPECT_TRUE(box.Damaged());
        ASSERT_EQ(box.GetCount(), 1u);
        EXPECT_EQ(box.GetAt(0).site, "s1");
        ASSERT_EQ(box.Save(), 0);
    }
    // The copy holds the damaged bytes as they were, including the part of s2 that the new index
    // no longer has.
    EXPECT_EQ(ReadFile(path + ".BAD"), damaged);
    CMemBox again;
    ASSERT_EQ(again.Load(), 0);
    EXPECT_FALSE(again.Damaged());
    EXPECT_EQ(again.GetCount(), 1u);
}

// An index that cannot be read whole is no empty store: the load fails, no
// save writes over it, and it stays byte for byte.
TEST_F(MemBoxTest, AnIndexThatCannotBeReadIsNeverWrittenOver) {
    // Enough entries for the index to take several reads.
    {
        CMemBox box;
        ASSERT_EQ(box.Lock(), 0);
        ASSERT_EQ(box.Load(), 0);
        for (int i = 0; i < 40; ++i)
            ASSERT_EQ(box.Add(Entry("site" + std::string(2000, 'x'), "d"), "C:\\WORK\\state.wqd"), 0);
        ASSERT_EQ(box.Save(), 0);
    }
    const std::string path = std::string(kStore) + "\\WQDBOX";
    const std::string before = ReadFile(path);
    // Forty sites of over 2000 bytes give more than 80000 bytes. The rows that fail the second
    // read need an index that takes more than one.
    ASSERT_GT(before.size(), 64u * 1024);
    const std::set<std::string> files = DataFiles();
    struct Case {
        const char* what;
        int read;
        qrx::ReadFault kind;
    } cases[] = {
        {"an error at the first read", 1, qrx::ReadFault::Error},
        {"an error at a later read", 2, qrx::ReadFault::Error},
        {"an early end at the first read", 1, qrx::ReadFault::EarlyEnd},
        {"an early end at a later read", 2, qrx::ReadFault::EarlyEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMemBox box;
        ASSERT_EQ(box.Lock(), 0);
        // Set after Lock and cleared right after Load, so that the fault meets the index and not
        // the reads the test makes itself.
        qrx::FailReadAfterForTest(c.read, c.kind);
        EXPECT_EQ(box.Load(), -1);
        qrx::FailReadAfterForTest(0);
        // A read failure is kept apart from damage: nothing is known about the content, so no
        // entry is kept and no .BAD copy is made.
        EXPECT_EQ(box.LastLoadFailure(), CMemBox::LoadFailure::Read);
        EXPECT_EQ(box.GetCount(), 0u);
        EXPECT_FALSE(box.Damaged());
        // A caller that goes on regardless still cannot replace the index.
        EXPECT_EQ(box.Add(Entry("new", "d"), "C:\\WORK\\state.wqd"), 0);
        // The object remembers that its load failed. Writing now would replace forty entries by
        // the single new one.
        EXPECT_EQ(box.Save(), -1);
        EXPECT_TRUE(ReadFile(path) == before);
        EXPECT_FALSE(qrx::FileExists(path + ".BAD"));
    }
    // The files copied in by the four unsaved Adds are gone again, each removed with its store
    // object.
    EXPECT_EQ(DataFiles(), files);
    // Read again, all is there.
    EXPECT_EQ(IndexedFiles().size(), 40u);
}

// The damaged index is kept before the first save over it; an earlier
// damage's copy stays, and without the copy there is no save.
TEST_F(MemBoxTest, TheDamagedIndexIsKeptBeforeItIsReplaced) {
    ASSERT_NO_FATAL_FAILURE(Store(Entry("s1", "d1")));
    ASSERT_NO_FATAL_FAILURE(Store(Entry("s2", "d2")));
    const std::string path = std::string(kStore) + "\\WQDBOX";
    const std::string good = ReadFile(path);
    const std::string damaged = good.substr(0, good.size() - 3);
    // A copy of an earlier damage (or an empty one a failed copy left).
    WriteFile(path + ".BAD", "");
    WriteFile(path, damaged);
    // Fails the first step, then the second and so on, until a save gets through. The bound turns
    // a save that never succeeds into a failure instead of an endless loop.
    for (int step = 1;; ++step) {
        ASSERT_LT(step, 20);
        CMemBox box;
        ASSERT_EQ(box.Lock(), 0);
        ASSERT_EQ(box.Load(), 0);
        // Holds on every pass because a failed save leaves the damaged index in place, so the next
        // load meets the same damage.
        ASSERT_TRUE(box.Damaged());
        SetStoreFailureStepForTest(step);
        const int r = box.Save();
        SetStoreFailureStepForTest(0);
        if (r == 0) {
            EXPECT_GT(step, 5);  // the copy's own steps came first
            break;
        }
        // Whether the copy or the write failed, the damaged original must still be there, or its
        // bytes could be lost.
        EXPECT_TRUE(ReadFile(path) == damaged) << "step " << step;
    }
    EXPECT_EQ(ReadFile(path + ".BAD"), "");
    // The name .BAD was taken by the earlier copy, so this one moved on to the next free name.
    EXPECT_TRUE(ReadFile(path + ".BAD2") == damaged);
    EXPECT_EQ(IndexedFiles().size(), 1u);
    // The same damage again is not copied twice.
    WriteFile(path, damaged);
    {
        CMemBox box;
        ASSERT_EQ(box.Lock(), 0);
        ASSERT_EQ(box.Load(), 0);
        ASSERT_EQ(box.Save(), 0);
    }
    // The new damage has the same bytes as .BAD2, so the save needs no further copy.
    EXPECT_FALSE(qrx::FileExists(path + ".BAD3"));
}

TEST_F(MemBoxTest, AnAutoSaveReplacesOnlyTodaysOfTheSameSiteAndDocument) {
    // What counts is the calendar day, not the time between: 09:00 and 17:00 of one day leave one
    // entry, while 23:59 and 00:01 are two minutes apart and leave two.
    struct Case {
        const char* what;
        time_t first, second;
        bool secondAuto;
        std::string secondDoc;
        std::size_t entries;
    } cases[] = {
        {"twice the same day", LocalTimeOf(2026, 5, 1, 9, 0, 0), LocalTimeOf(2026, 5, 1, 17, 0, 0), true, "d", 1},
        {"23:59 and 00:01", LocalTimeOf(2026, 5, 1, 23, 59, 0), LocalTimeOf(2026, 5, 2, 0, 1, 0), true, "d", 2},
        {"another document", LocalTimeOf(2026, 5, 1, 9, 0, 0), LocalTimeOf(2026, 5, 1, 9, 1, 0), true, "e", 2},
        {"a manual save the same minute", LocalTimeOf(2026, 5, 1, 9, 0, 0), LocalTimeOf(2026, 5, 1, 9, 0, 30), false,
         "d", 2},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A store of its own for each row, so entries do not add up. store_ changes as well
        // because DataFiles looks there.
        store_ = std::string(kStore) + std::to_string(++n);
        SetStoreFolderForTest(store_);
        // Set before Entry is called, which takes the entry's time from this clock.
        qrx::SetFixedTimeForTest(c.first);
        ASSERT_NO_FATAL_FAILURE(Store(Entry("s", "d", true)));
        qrx::SetFixedTimeForTest(c.second);
        ASSERT_NO_FATAL_FAILURE(Store(Entry("s", c.secondDoc, c.secondAuto)));
        EXPECT_EQ(IndexedFiles().size(), c.entries) << c.what;
        // As many files as entries: when an entry is replaced its file goes too, and otherwise
        // both files stay.
        EXPECT_EQ(DataFiles().size(), c.entries) << c.what;
    }
}

// The replaced auto-save's file goes after the save, not inside it; the
// index never names a file that is gone.
TEST_F(MemBoxTest, ADeferredDeleteRetiresTheReplacedFileAfterTheIndexIsWritten) {
    qrx::SetFixedTimeForTest(LocalTimeOf(2026, 5, 1, 9, 0, 0));
    ASSERT_NO_FATAL_FAILURE(Store(Entry("s", "d", true)));
    const std::string old = *DataFiles().begin();
    qrx::SetFixedTimeForTest(LocalTimeOf(2026, 5, 1, 10, 0, 0));
    std::vector<std::string> retired;
    {
        CMemBox box;
        ASSERT_EQ(box.Lock(), 0);
        ASSERT_EQ(box.Load(), 0);
        // Asked for before Add. From here on a replaced file is renamed and handed over by
        // TakeRetiredFiles instead of being deleted in the save.
        box.DeferDeletes();
        ASSERT_EQ(box.Add(Entry("s", "d", true), "C:\\WORK\\state.wqd"), 0);
        // Not yet saved: the old file stays where the index names it.
        EXPECT_EQ(DataFiles().count(old), 1u);
        ASSERT_EQ(box.Save(), 0);
        // The list has to be taken while the object still lives; from then on deleting the files
        // is up to the caller.
        retired = box.TakeRetiredFiles();
    }
    ASSERT_EQ(retired.size(), 1u);
    // The new name ends in .DEL, so if the process dies before the delete, a later sweep can tell
    // the file is no longer wanted.
    EXPECT_EQ(retired[0], store_ + "\\" + old + ".DEL");
    EXPECT_TRUE(qrx::FileExists(retired[0]));  // left for later, the store object gone
    const std::vector<std::string> indexed = IndexedFiles();
    ASSERT_EQ(indexed.size(), 1u);
    EXPECT_EQ(DataFiles(), std::set<std::string>{indexed[0]});
    store_files::DeleteWhenIdle(retired);
    // DeleteWhenIdle does its work later, so the file may still be there until this wait is over.
    WaitForStoreDeletesForTest();
    EXPECT_FALSE(qrx::FileExists(retired[0]));
}

// What a process killed inside a save left: a copied-in data file no index
// names, a retired file never deleted. A start with the lock and a whole
// index takes them; nothing else goes.
TEST_F(MemBoxTest, AStartSweepsDataFilesNoIndexNames) {
    ASSERT_NO_FATAL_FAILURE(Store(Entry("s1", "d1")));
    ASSERT_NO_FATAL_FAILURE(Store(Entry("s2", "d2")));
    // Both files are named by the index and must be the only data files left at the end.
    const std::set<std::string> kept = DataFiles();
    const std::string path = std::string(kStore) + "\\WQDBOX";
    WriteFile(store_ + "\\KBX1234.TMP", "copied in, never named");
    WriteFile(store_ + "\\KBX4321.TMP.DEL", "retired, never deleted");
    WriteFile(store_ + "\\WQDBOX.BAD", "kept for a person");
    WriteFile(store_ + "\\notes.txt", "not the store's");
    {
        // Without the lock nothing is swept: another process may be adding.
        CMemBox box;
        ASSERT_EQ(box.Load(), 0);
        EXPECT_EQ(box.SweepOrphans(), 0);
    }
    {
        // Nor with a damaged index: its lost entries may name them.
        const std::string good = ReadFile(path);
        // The cut entry is the last one, so its data file would look like one that no entry names.
        // A sweep now would delete a save that can still be recovered.
        WriteFile(path, good.substr(0, good.size() - 3));
        CMemBox box;
        ASSERT_EQ(box.Lock(), 0);
        ASSERT_EQ(box.Load(), 0);
        EXPECT_EQ(box.SweepOrphans(), 0);
        WriteFile(path, good);
    }
    EXPECT_TRUE(qrx::FileExists(store_ + "\\KBX1234.TMP"));
    {
        CMemBox box;
        ASSERT_EQ(box.Lock(), 0);
        ASSERT_EQ(box.Load(), 0);
        // Counts the unnamed copy and the retired file. The .BAD copy and notes.txt do not have
        // the names of data files and stay.
        EXPECT_EQ(box.SweepOrphans(), 2);
    }
    EXPECT_EQ(DataFiles(), kept);
    EXPECT_FALSE(qrx::FileExists(store_ + "\\KBX4321.TMP.DEL"));
    EXPECT_TRUE(qrx::FileExists(store_ + "\\WQDBOX.BAD"));
    EXPECT_TRUE(qrx::FileExists(store_ + "\\notes.txt"));
    EXPECT_EQ(IndexedFiles().size(), 2u);
}

// A process killed while it copied the store's first entry in left a data
// file and no index: with nothing to name it, it goes at the next start.
TEST_F(MemBoxTest, AStartSweepsEveryDataFileOfAStoreWithoutAnIndex) {
    qrx::testing::MakeFolders(store_ + "\\");
    WriteFile(store_ + "\\KBX1234.TMP", "part of a first copy");
    WriteFile(store_ + "\\notes.txt", "not the store's");
    {
        CMemBox box;
        ASSERT_EQ(box.Lock(), 0);
        // A store without an index loads as an empty one and not as a failure, which is what
        // allows the sweep below.
        ASSERT_EQ(box.Load(), 0);
        EXPECT_EQ(box.GetCount(), 0u);
        // No entry can name a data file here, so the single KBX file goes, while the file with a
        // foreign name stays.
        EXPECT_EQ(box.SweepOrphans(), 1);
    }
    EXPECT_TRUE(DataFiles().empty());
    EXPECT_TRUE(qrx::FileExists(store_ + "\\notes.txt"));
}

// A store folder that is another user's link, to a folder of the user's
// holding files of the store's names: a start's sweep deletes nothing there.
TEST_F(MemBoxTest, AStartSweepsNothingThroughAnothersLinkAtTheStoresName) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
    WriteFile("C:\\MINE\\KBX1234.TMP", "the user's");
    const std::string link = qrx::ToLinuxPath("C:\\LINKED");
    ASSERT_EQ(::symlink(qrx::ToLinuxPath("C:\\MINE").c_str(), link.c_str()), 0);
    // Gives the link itself, and not the folder it leads to, to another user.
    ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
    SetStoreFolderForTest("C:\\LINKED");
    {
        CMemBox box;
        // The store may refuse the lock or the load, or open and sweep nothing; both are accepted.
        // What decides is the file checked at the end.
        if (box.Lock() == 0 && box.Load() == 0) {
            EXPECT_EQ(box.SweepOrphans(), 0);
        }
    }
    EXPECT_EQ(ReadFile("C:\\MINE\\KBX1234.TMP"), "the user's");
}

TEST_F(MemBoxTest, AManualSaveNeverReplacesAnother) {
    // Even the same second, site and document make two entries, as replacing is kept for entries
    // with the auto-save mark.
    qrx::SetFixedTimeForTest(LocalTimeOf(2026, 5, 1, 9, 0, 0));
    ASSERT_NO_FATAL_FAILURE(Store(Entry("s", "d")));
    ASSERT_NO_FATAL_FAILURE(Store(Entry("s", "d")));
    EXPECT_EQ(IndexedFiles().size(), 2u);
}

TEST_F(MemBoxTest, PruningKeepsAnAutoSaveExactlyAtTheLimit) {
    const time_t now = LocalTimeOf(2026, 6, 20, 12, 0, 0);
    const int days = 10;
    // Ten days are 864000 seconds. This save is exactly that old at the time of pruning and stays;
    // the next one, at 864001, goes.
    qrx::SetFixedTimeForTest(now - days * 86400);
    ASSERT_NO_FATAL_FAILURE(Store(Entry("at the limit", "d", true)));
    qrx::SetFixedTimeForTest(now - days * 86400 - 1);
    ASSERT_NO_FATAL_FAILURE(Store(Entry("a second older", "d", true)));
    // As old as the one that goes, but without the auto-save mark, so its age does not matter.
    ASSERT_NO_FATAL_FAILURE(Store(Entry("manual and old", "d")));
    qrx::SetFixedTimeForTest(now);
    std::set<std::string> before = DataFiles();
    ASSERT_EQ(before.size(), 3u);

    CMemBox box;
    ASSERT_EQ(box.Lock(), 0);
    ASSERT_EQ(box.Load(), 0);
    // Remembered now, because after the save the entry is gone from the object. Entry 1 is the
    // second one stored.
    std::string goneFile = box.GetAt(1).dataFile;
    // Marks and counts the entries; the index and the files change with the Save that follows.
    EXPECT_EQ(box.MarkOldAutoSaves(days), 1);
    ASSERT_EQ(box.Save(), 0);
    ASSERT_EQ(box.GetCount(), 2u);
    EXPECT_EQ(box.GetAt(0).site, AutoSaveSiteMark() + "at the limit");
    EXPECT_EQ(box.GetAt(1).site, "manual and old");
    EXPECT_EQ(DataFiles().count(goneFile), 0u);
    EXPECT_EQ(DataFiles().size(), 2u);
}

// A failure at each file step of a save leaves the index and every data file
// it names as they were, and the object's entries too.
TEST_F(MemBoxTest, AFailedSaveAtAnyStepLeavesTheStoreConsistent) {
    qrx::SetFixedTimeForTest(LocalTimeOf(2026, 5, 1, 9, 0, 0));
    ASSERT_NO_FATAL_FAILURE(Store(Entry("keep", "d")));
    ASSERT_NO_FATAL_FAILURE(Store(Entry("s", "d", true)));
    std::string indexPath = std::string(kStore) + "\\WQDBOX";
    const std::string before = ReadFile(indexPath);
    qrx::SetFixedTimeForTest(LocalTimeOf(2026, 5, 1, 10, 0, 0));
    int step = 1;
    // Each pass has one more step succeed before the failure, so every point at which a save can
    // stop is tried. The loop ends with the first save that meets no failure.
    for (;; ++step) {
        ASSERT_LT(step, 50);
        CMemBox box;
        ASSERT_EQ(box.Lock(), 0);
        ASSERT_EQ(box.Load(), 0);
        // A removal and a replacement in one save, so that a failure has to undo both.
        box.MarkForDelete(0);
        ASSERT_EQ(box.Add(Entry("s", "d", true), "C:\\WORK\\state.wqd"), 0);  // replaces today's
        // The marked entry still counts until the save, and the new auto-save has taken the place
        // of the old one, so two remain.
        ASSERT_EQ(box.GetCount(), 2u);
        // Set after Add, so the steps counted are those of Save alone; the failures of Add have a
        // test of their own below.
        SetStoreFailureStepForTest(step);
        int r = box.Save();
        SetStoreFailureStepForTest(0);
        if (r == 0) break;
        EXPECT_EQ(ReadFile(indexPath), before) << "step " << step;
        // The index may be unchanged and still be useless if a file it names was already deleted,
        // so every named file is checked.
        for (const std::string& f : IndexedFiles())
            EXPECT_TRUE(qrx::FileExists(std::string(kStore) + "\\" + f)) << "step " << step << " " << f;
        EXPECT_EQ(box.GetCount(), 2u) << "step " << step;
        EXPECT_FALSE(qrx::FileExists(indexPath + ".NEW")) << "step " << step;
        // A path left on the work-file list after its file is gone could make a later start delete
        // a new file of the same name.
        EXPECT_EQ(ListedButGone(), std::vector<std::string>()) << "step " << step;
    }
    // Guards the test itself: if the failure setting had no effect, the first pass would succeed
    // and nothing would have been tried.
    EXPECT_GT(step, 3);
    std::vector<std::string> files = IndexedFiles();
    ASSERT_EQ(files.size(), 1u);
    // Only the new auto-save is left, on disk and in the index.
    EXPECT_EQ(DataFiles(), std::set<std::string>(files.begin(), files.end()));
}

TEST_F(MemBoxTest, AFailedAddAtAnyStepKeepsTodaysAutoSave) {
    qrx::SetFixedTimeForTest(LocalTimeOf(2026, 5, 1, 9, 0, 0));
    ASSERT_NO_FATAL_FAILURE(Store(Entry("s", "d", true)));
    const std::set<std::string> before = DataFiles();
    int step = 1;
    for (;; ++step) {
        ASSERT_LT(step, 50);
        CMemBox box;
        ASSERT_EQ(box.Lock(), 0);
        ASSERT_EQ(box.Load(), 0);
        // Set before Add this time, to break the copy of the new data file.
        SetStoreFailureStepForTest(step);
        int r = box.Add(Entry("s", "d", true), "C:\\WORK\\state.wqd");
        SetStoreFailureStepForTest(0);
        if (r == 0) break;
        EXPECT_EQ(box.GetCount(), 1u) << "step " << step;
        // Neither part of the new copy is left, nor has the old auto-save's file been touched.
        EXPECT_EQ(DataFiles(), before) << "step " << step;
    }
    EXPECT_GT(step, 1);
}

TEST_F(MemBoxTest, AnAddThatIsNeverSavedLeavesNoFileBehind) {
    {
        CMemBox box;
        ASSERT_EQ(box.Load(), 0);
        ASSERT_EQ(box.Add(Entry("s", "d"), "C:\\WORK\\state.wqd"), 0);
        // Add copies the file in at once, before any index names it. An object destroyed without a
        // save has to take that copy away again.
        EXPECT_EQ(DataFiles().size(), 1u);
    }
    EXPECT_TRUE(DataFiles().empty());
}

TEST_F(MemBoxTest, AMissingSourceAddsNothing) {
    CMemBox box;
    ASSERT_EQ(box.Load(), 0);
    // The entry is added only if its data could be copied, so a missing source leaves neither an
    // entry nor an empty file.
    EXPECT_EQ(box.Add(Entry("s", "d"), "C:\\WORK\\missing.wqd"), -1);
    EXPECT_EQ(box.GetCount(), 0u);
    EXPECT_TRUE(DataFiles().empty());
}

TEST_F(MemBoxTest, ANegativeTextLengthIsDamageAndTheNextSaveWorks) {
    ASSERT_NO_FATAL_FAILURE(Store(Entry("s1", "d1")));
    const std::string path = std::string(kStore) + "\\WQDBOX";
    std::string bytes = ReadFile(path);
    bytes[4] = 2;  // two entries: the second one's data file is 65535 bytes long
    // The length 65535 would be -1 as a signed 16-bit number. The bytes it speaks of are really
    // there, followed by sound fields, so it is the length itself that has to be refused.
    bytes += std::string("\xFF\xFF", 2) + std::string(0xFFFF, 'x');
    bytes += std::string(
        "\x02\x00"
        "s\x00\x02\x00"
        "d\x00\x00\x00\x00\x00",
        12);
    WriteFile(path, bytes);
    {
        CMemBox box;
        ASSERT_EQ(box.Lock(), 0);
        ASSERT_EQ(box.Load(), 0);
        EXPECT_TRUE(box.Damaged());
        ASSERT_EQ(box.GetCount(), 1u);
        EXPECT_EQ(box.GetAt(0).site, "s1");
        ASSERT_EQ(box.Add(Entry("s2", "d2"), "C:\\WORK\\state.wqd"), 0);
        // The store must stay usable after the damage: the entry read before it and the new one
        // are written together.
        EXPECT_EQ(box.Save(), 0);
    }
    EXPECT_TRUE(ReadFile(path + ".BAD") == bytes);
    ASSERT_NO_FATAL_FAILURE(Store(Entry("s3", "d3")));
    // The entries s1, s2 and s3; the damaged one was dropped at the first load.
    EXPECT_EQ(IndexedFiles().size(), 3u);
}

TEST_F(MemBoxTest, AnEntryNamingTheStoresOwnFilesIsDamageNeverDeleted) {
    int n = 0;
    // The index, a kept copy of it, a temporary index and the lock file, partly in another case,
    // because names are compared without regard to case.
    for (const char* own : {"wqdbox", "WQDBOX", "WqdBox.BAD", "WQDBOX.123.NEW", "qrxweb_wqdbox.LOCK"}) {
        SCOPED_TRACE(own);
        const std::string folder = std::string(kStore) + std::to_string(++n);
        SetStoreFolderForTest(folder);
        ASSERT_NO_FATAL_FAILURE(Store(Entry("good1", "d")));
        ASSERT_NO_FATAL_FAILURE(Store(Entry("good2", "d")));
        const std::string path = folder + "\\WQDBOX";
        const bool isIndex = qrx::EqualsNoCase(own, "WQDBOX");
        // The index itself already exists and must not be overwritten here, as the test needs its
        // two sound entries.
        if (!isIndex) WriteFile(folder + "\\" + own, "the store's own file");
        // A last entry names the store's own file.
        std::string bytes = ReadFile(path);
        // Byte 4 is the low byte of the count: two sound entries and the one added below.
        bytes[4] = 3;
        const std::string name = own;
        bytes += char(name.size() + 1);
        bytes += '\0';
        bytes += name + '\0';
        bytes += std::string(
            "\x04\x00"
            "bad\x00\x02\x00"
            "d\x00\x00\x00\x00\x00",
            14);
        WriteFile(path, bytes);
        {
            CMemBox box;
            ASSERT_EQ(box.Lock(), 0);
            ASSERT_EQ(box.Load(), 0);
            // The last entry is dropped as damage while loading, so the removals below never get
            // to see the file it names.
            EXPECT_TRUE(box.Damaged());
            // Removing an entry deletes its data file once the index is written.
            for (std::size_t i = 0; i < box.GetCount(); ++i)
                if (box.GetAt(i).site != "good2") box.MarkForDelete(i);
            EXPECT_EQ(box.Save(), 0);
        }
        // Had the last entry been accepted, removing it would have deleted the index as if it were
        // a data file.
        ASSERT_TRUE(qrx::FileExists(path));
        const std::vector<std::string> left = IndexedFiles();
        ASSERT_EQ(left.size(), 1u);
        if (!isIndex) {
            EXPECT_EQ(ReadFile(folder + "\\" + own), "the store's own file");
        }
        // Checked for the two spellings of the index alone, whose names have no dot. In the row
        // for WqdBox.BAD that name already holds a planted file.
        if (name.find('.') == std::string::npos) {
            EXPECT_TRUE(ReadFile(path + ".BAD") == bytes);
        }
    }
}

TEST_F(MemBoxTest, AnotherWritersTemporaryIndexIsLeftAlone) {
    ASSERT_NO_FATAL_FAILURE(Store(Entry("s1", "d1")));
    const std::string other = std::string(kStore) + "\\WQDBOX.NEW";
    WriteFile(other, "another process's index being written");
    // A save that fails at its last step, and one that succeeds.
    for (int failAt : {0, 5}) {
        SCOPED_TRACE(failAt);
        CMemBox box;
        ASSERT_EQ(box.Lock(), 0);
        ASSERT_EQ(box.Load(), 0);
        box.MarkForDelete(0);
        SetStoreFailureStepForTest(failAt);
        box.Save();
        SetStoreFailureStepForTest(0);
        EXPECT_EQ(ReadFile(other), "another process's index being written");
    }
}

TEST_F(MemBoxTest, DataFileNamesFromTheIndexStayInsideTheStore) {
    WriteFile("C:\\STORE\\victim.txt", "keep me");
    CMemBox box;
    ASSERT_EQ(box.Load(), 0);
    std::string bytes("\x5A\x0C\x01\x00\x01\x00", 6);
    // Leads out of the store folder to the file written above. The name is harmless only as long
    // as no path is built from it.
    std::string name = "..\\victim.txt";
    bytes += char(name.size() + 1);
    bytes += '\0';
    bytes += name + '\0';
    bytes += std::string(
        "\x02\x00"
        "s\x00\x02\x00"
        "d\x00\x00\x00\x00\x00",
        12);
    // The index counts as whole: such a name is not damage, and the entry is kept so that it can
    // be listed and removed.
    ASSERT_EQ(box.ReadIndexBytes(bytes), 0);
    // The place where the name is stopped: no path is given for it, so nothing outside the store
    // can be opened through the entry.
    EXPECT_EQ(box.GetDataPath(0), "");
    box.MarkForDelete(0);
    // Removing an entry deletes its data file, so this is where the file outside would go if the
    // name were followed.
    ASSERT_EQ(box.Save(), 0);
    EXPECT_EQ(ReadFile("C:\\STORE\\victim.txt"), "keep me");
}

TEST_F(MemBoxTest, OneStoreObjectAtATimeInAProcess) {
    CMemBox first;
    ASSERT_EQ(first.Lock(), 0);
    {
        CMemBox second;
        // The lock also keeps apart two objects of the same process, not just two processes.
        EXPECT_EQ(second.Lock(), -1);
    }
    // Never took the lock, so its destructor must not release the one that first holds.
    CMemBox* gone = new CMemBox;
    delete gone;
    EXPECT_EQ(first.Lock(), 0);  // already held: stays held
}

// The child keeps the default data root, so both processes reach the store by the same path.
TEST_F(MemBoxTest, TwoProcessesNeverUseTheStoreAtOnce) { ExpectLockedOutWhileAnotherProcessHoldsTheStore(); }

TEST_F(MemBoxTest, ProcessesWithOtherDataRootsSharingTheStoreNeverUseItAtOnce) {
    // The store beside the program: one folder whatever the data root says.
    const std::string shared = qrx::QrxRoot() + "/program/WqdBox";
    SetStoreFolderForTest(qrx::ToWindowsPath(shared));
    qrx::testing::MakeFolders(qrx::ToWindowsPath(shared));
    // The two can shut each other out only if the lock belongs to the store folder; a lock placed
    // under the data root would be a different file for each.
    ExpectLockedOutWhileAnotherProcessHoldsTheStore(qrx::QrxRoot() + "/other-root");
}

TEST_F(MemBoxTest, AStoreFolderThatIsAFileCannotBeLoaded) {
    // The file takes the very name of the folder. Load has to fail here, since answering with an
    // empty store would hide that nothing can be saved.
    WriteFile(kStore, "not a folder");
    CMemBox box;
    EXPECT_EQ(box.Load(), -1);
}

}  // namespace
