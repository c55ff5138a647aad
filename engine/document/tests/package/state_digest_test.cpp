// The digest of the working-state image, taken as the image streams by: the
// sink sees the image the file road writes, byte for byte; any edit changes
// the digest and no edit keeps it, with a large attached file too, whether
// its copy was digested before or is read afresh, and on a file system that
// keeps whole-second times when another program changes the copy in the
// second of the digest before; a state not read whole gives no digest
// rather than a wrong one.
#include "engine/document/package/state_digest.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "engine/common/env/fio.h"
#include "engine/document/figures/fig_line.h"
#include "engine/document/package/attachments.h"
#include "engine/document/tests/package/rewrite_fixture.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/winpath.h"
#include "platform/work_files.h"
#include "testing/read_faults.h"

extern char** environ;

namespace {

using namespace rewrite_test;
using qrx::SJ;

constexpr const char* kSourcePath = "C:\\IN\\source.wqd";

// The image rebuilt from what a sink is given: the bytes, then the fills.
class CollectingSink : public FioSink {
public:
    bool Append(const void* data, size_t n) override {
        bytes.append(static_cast<const char*>(data), n);
        return true;
    }
    bool Patch(int64_t at, const void* data, size_t n) override {
        if (at < 0 || size_t(at) + n > bytes.size()) return false;
        bytes.replace(size_t(at), n, static_cast<const char*>(data), n);
        ++fills;
        return true;
    }
    std::string bytes;
    int fills = 0;
};

// Runs a program found on the path, its output into `log`: its exit
// status, or -1 when it could not be run or did not end by itself.
int RunProgram(const std::vector<std::string>& args, const std::string& log) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t out;
    posix_spawn_file_actions_init(&out);
    posix_spawn_file_actions_addopen(&out, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&out, 1, 2);
    pid_t pid = 0;
    const int started = ::posix_spawnp(&pid, argv[0], &out, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&out);
    if (started != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file system that keeps whole-second times (ext4 with 128-byte inodes)
// in an image file, mounted at a folder while the object lives. Mounting
// needs root and loop devices: without them WhyNot says what failed.
class WholeSecondFileSystem {
public:
    WholeSecondFileSystem(const std::string& image, const std::string& folder) : folder_(folder) {
        const std::string log = image + ".log";
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        // A step that fails says which program and what it said.
        auto ran = [&](const std::vector<std::string>& args) {
            const int status = RunProgram(args, log);
            if (status == 0) return true;
            const std::string said = LastLine(log);
            why_ = args[0] +
                   (said.empty() ? " could not be run (exit " + std::to_string(status) + ")" : " failed: " + said);
            return false;
        };
        if (::geteuid() != 0)
            why_ = "mounting a file system needs root";
        else if (!MakeImage(image, ec))
            why_ = "no image file: " + ec.message();
        else
            mounted_ =
                ran({"mkfs.ext4", "-q", "-F", "-I", "128", image}) && ran({"mount", "-o", "loop", image, folder});
    }
    ~WholeSecondFileSystem() {
        if (!mounted_) return;
        const std::string log = folder_ + ".log";
        // A file still open there (the work-file list) lets it go lazily.
        if (RunProgram({"umount", folder_}, log) != 0) RunProgram({"umount", "-l", folder_}, log);
    }
    bool Mounted() const { return mounted_; }
    const std::string& WhyNot() const { return why_; }

private:
    static bool MakeImage(const std::string& image, std::error_code& ec) {
        { std::ofstream(image, std::ios::binary); }
        std::filesystem::resize_file(image, 32 << 20, ec);
        return !ec;
    }
    static std::string LastLine(const std::string& log) {
        std::ifstream in(log);
        std::string line, last;
        while (std::getline(in, line))
            if (!line.empty()) last = line;
        return last;
    }
    std::string folder_, why_;
    bool mounted_ = false;
};

class StateDigest : public RewriteTest {
public:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(RewriteTest::SetUp());
        WriteFile(kSourcePath, SampleBytes("sample3.wqd"));
        // Larger than the copy block: digested in several blocks.
        large_ = PatternBytes(2 * kPackageCopyBlock + 123, 2);
    }
    void TearDown() override {
        qrx::FailReadAfterForTest(0);
        SetFileTimeGrainForTest(0);
        if (mounted_) {
            // Nothing of the document may hold the file system.
            DeleteExtractedAttachments();
            qrx::SetTempFolder("");
            mounted_.reset();
        }
        RewriteTest::TearDown();
    }
    // A whole-second file system mounted at the folder until the test ends;
    // false, with the reason in why, when it cannot be.
    bool MountWholeSeconds(const std::string& linuxFolder, std::string& why) {
        mounted_ = std::make_unique<WholeSecondFileSystem>(Root() + "/wholesec.img", linuxFolder);
        if (mounted_->Mounted()) return true;
        why = mounted_->WhyNot();
        mounted_.reset();
        return false;
    }
    // The sample as the viewer opens it, afresh, with a large file attached.
    void OpenFresh(OpenDocument& doc) {
        DeleteExtractedAttachments();
        CreateSessionTempFolder();
        ASSERT_GT(Open(kSourcePath), 0);
        ASSERT_TRUE(ReadDocument(kSourcePath, 0, doc));
        Attach("large.bin", large_);
    }
    void Attach(const std::string& name, const std::string& bytes) {
        const std::string src = "C:\\SRC\\" + name;
        WriteFile(src, bytes);
        ASSERT_EQ(AttachFile(0, src.c_str(), name.c_str()), 0);
    }
    static Tkdat* Item(OpenDocument& doc, const char* name) {
        for (Tkdat& k : doc.items.items)
            if (k.name == SJ(name)) return &k;
        ADD_FAILURE() << name;
        return nullptr;
    }
    static void Change(Tkdat* k, const std::string& value) {
        ASSERT_NE(k, nullptr);
        k->content = value;
        k->flags = (k->flags | ITEM_CHANGED) & ~ITEM_AS_LOADED;
    }
    // The index of the attached file of that title in the package's lists.
    static int AttachedIndex(const std::string& title) {
        const PackageState& p = Package();
        for (uint16_t i : p.AttachmentOrder)
            if ((p.KDocAry[i].attribute & 1) && p.KDocAry[i].title == title) return i;
        return -1;
    }
    void Overwrite(const std::string& path, const std::string& bytes) { WriteFile(path, bytes); }
    std::optional<qrx::Sha256Digest> Digest(OpenDocument& doc) {
        qrx::Sha256Digest d;
        if (DigestWorkingStateImage(kSourcePath, &doc.items, doc.entry.get(), doc.form.get(), d) != 1)
            return std::nullopt;
        return d;
    }
    std::string large_;
    std::unique_ptr<WholeSecondFileSystem> mounted_;
};

TEST_F(StateDigest, TheSinkIsGivenTheImageTheFileRoadWrites) {
    OpenDocument doc;
    ASSERT_NO_FATAL_FAILURE(OpenFresh(doc));
    ASSERT_NO_FATAL_FAILURE(Change(Item(doc, "工事名"), "Road 1"));
    doc.entry->List1()->Append(std::make_unique<GLIN_DATA>(qrx::Point{50, 50}));
    doc.entry->SetChanged(true);
    WriteFile(std::string(GetSessionTempFolder()) + "\\stored.txt", "stored");

    std::string path;
    ASSERT_EQ(WriteWorkingStateImage(kSourcePath, &doc.items, doc.entry.get(), doc.form.get(), path), 1);
    const std::string image = ReadFile(path);
    ASSERT_GT(image.size(), large_.size());

    Tkdats all(5, 0, 5);
    WorkingStateValues(doc.items, all);
    CollectingSink sink;
    const int h = FioOpenSink(sink);
    ASSERT_EQ(AppendTxtToHandle(kSourcePath, h, &all, doc.entry.get(), doc.form.get(), {}), 1);
    EXPECT_EQ(FioCloseTracked(h), 0);
    EXPECT_GT(sink.fills, 0) << "no length was filled in after its record";
    EXPECT_TRUE(sink.bytes == image) << "the sink was given " << sink.bytes.size() << " bytes, the file holds "
                                     << image.size();
}

TEST_F(StateDigest, AnyEditChangesTheDigestAndNoEditKeepsIt) {
    const struct Case {
        const char* what;
        std::function<void(StateDigest&, OpenDocument&)> edit;
        bool changed;
    } cases[] = {
        {"no edit", [](StateDigest&, OpenDocument&) {}, false},
        {"a value", [](StateDigest&, OpenDocument& d) { Change(Item(d, "工事名"), "Road 1"); }, true},
        {"a value typed and typed back",
         [](StateDigest&, OpenDocument& d) {
             Tkdat* k = Item(d, "工事名");
             ASSERT_NE(k, nullptr);
             const std::string was = k->content;
             ASSERT_NO_FATAL_FAILURE(Change(k, "Road 1"));
             Change(k, was);
         },
         false},
        {"a figure",
         [](StateDigest&, OpenDocument& d) {
             d.entry->List1()->Append(std::make_unique<GLIN_DATA>(qrx::Point{50, 50}));
             d.entry->SetChanged(true);
         },
         true},
        {"an attached file added", [](StateDigest& t, OpenDocument&) { t.Attach("note.txt", "note"); }, true},
        {"the large attached file removed",
         [](StateDigest&, OpenDocument&) {
             std::vector<uint16_t>& order = Package().AttachmentOrder;
             const int at = AttachedIndex("large.bin");
             ASSERT_GE(at, 0);
             order.erase(std::find(order.begin(), order.end(), uint16_t(at)));
         },
         true},
        // Same size, one byte past the first block.
        {"one byte of the large attached file",
         [](StateDigest& t, OpenDocument&) {
             const int at = AttachedIndex("large.bin");
             ASSERT_GE(at, 0);
             std::string bytes = t.large_;
             bytes[kPackageCopyBlock + 7] ^= 1;
             t.Overwrite(TempPathOf(Package().KDocAry[size_t(at)].tempName), bytes);
         },
         true},
    };
    // The copies digested at once, and once they are older than a clock
    // tick (their digests are then kept and not read again unchanged).
    for (bool aged : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (aged ? ", the copies aged" : ", at once"));
            OpenDocument doc;
            ASSERT_NO_FATAL_FAILURE(OpenFresh(doc));
            if (aged) std::this_thread::sleep_for(std::chrono::milliseconds(30));
            const std::optional<qrx::Sha256Digest> saved = Digest(doc);
            ASSERT_TRUE(saved);
            ASSERT_NO_FATAL_FAILURE(c.edit(*this, doc));
            const std::optional<qrx::Sha256Digest> now = Digest(doc);
            ASSERT_TRUE(now);
            EXPECT_EQ(*now != *saved, c.changed);
        }
    }
}

// Whichever read fails, the digest is not taken, or (a read the image does
// not need) is the one of the whole state: never another.
TEST_F(StateDigest, AStateNotReadWholeHasNoDigest) {
    OpenDocument doc;
    ASSERT_NO_FATAL_FAILURE(OpenFresh(doc));
    const std::optional<qrx::Sha256Digest> whole = Digest(doc);
    ASSERT_TRUE(whole);
    for (const auto& fault : qrx::testing::kReadFaults) {
        int refused = 0;
        for (int nth = 1; nth <= 60; ++nth) {
            SCOPED_TRACE(std::string(fault.what) + " at read " + std::to_string(nth));
            qrx::FailReadAfterForTest(nth, fault.kind);
            const std::optional<qrx::Sha256Digest> d = Digest(doc);
            qrx::FailReadAfterForTest(0);
            if (!d)
                ++refused;
            else
                EXPECT_TRUE(*d == *whole);
        }
        EXPECT_GT(refused, 0) << fault.what;
        // The state is as it was: the digest is taken again.
        const std::optional<qrx::Sha256Digest> again = Digest(doc);
        ASSERT_TRUE(again);
        EXPECT_TRUE(*again == *whole);
    }
}

// Where the whole-second times come from, and which file another program
// changes: the attached file's copy in the temporary folder, or a file of
// the working folder (stored in the package) on a file system of its own.
enum class WholeSeconds { CutBySeam, TemporaryFolderMounted, WorkingFolderMounted };

class StateDigestWholeSeconds : public StateDigest, public ::testing::WithParamInterface<WholeSeconds> {
protected:
    // The change time's whole second, as such a file system keeps it.
    static time_t ChangeSecond(const std::string& winPath) {
        struct stat st {};
        return ::stat(qrx::ToLinuxPath(winPath).c_str(), &st) == 0 ? st.st_ctim.tv_sec : -1;
    }
    // 16 bytes past the first block written over in place, the size kept,
    // as another program writes into the file.
    static void WriteIntoFile(const std::string& winPath, int round) {
        const int fd = ::open(qrx::ToLinuxPath(winPath).c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const std::string bytes = PatternBytes(16, unsigned(round) + 7);
        EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), off_t(kPackageCopyBlock + 7)), 16);
        ::close(fd);
    }
    static std::set<std::string> NamesIn(const std::string& winFolder) {
        std::set<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(qrx::ToLinuxPath(winFolder), ec))
            names.insert(e.path().filename().string());
        return names;
    }
};

// The digest, a change of 16 bytes in the same second, the digest again:
// the digests differ, so the close asks. A change that lands in another
// second shows in the times anyway: it is written again until one lands in
// the second of the digest before it.
TEST_P(StateDigestWholeSeconds, AChangeInTheSecondOfTheDigestBeforeIsSeen) {
    const WholeSeconds where = GetParam();
    std::string why;
    if (where == WholeSeconds::CutBySeam) SetFileTimeGrainForTest(1000000000);
    if (where == WholeSeconds::TemporaryFolderMounted) {
        const std::string folder = Root() + "/wholesec";
        if (!MountWholeSeconds(folder, why)) GTEST_SKIP() << "no whole-second file system: " << why;
        qrx::SetTempFolder(qrx::ToWindowsPath(folder) + "\\");
    }
    OpenDocument doc;
    ASSERT_NO_FATAL_FAILURE(OpenFresh(doc));
    std::string changed;
    if (where == WholeSeconds::WorkingFolderMounted) {
        const std::string working = qrx::ToLinuxPath(GetSessionTempFolder());
        if (!MountWholeSeconds(working, why)) GTEST_SKIP() << "no whole-second file system: " << why;
        // The working folder is held open from its making; the file system
        // mounted over it is another folder, held from now on.
        qrx::LetGoWorkFolder(working);
        ASSERT_TRUE(qrx::HoldWorkFolder(working));
        changed = std::string(GetSessionTempFolder()) + "\\stored.bin";
        WriteFile(changed, large_);
    } else {
        const int at = AttachedIndex("large.bin");
        ASSERT_GE(at, 0);
        changed = TempPathOf(Package().KDocAry[size_t(at)].tempName);
    }
    if (where != WholeSeconds::CutBySeam) {
        struct stat st {};
        ASSERT_EQ(::stat(qrx::ToLinuxPath(changed).c_str(), &st), 0);
        ASSERT_EQ(st.st_ctim.tv_nsec, 0) << "the mounted file system keeps finer times than seconds";
    }
    const std::set<std::string> temporary = NamesIn(qrx::TempFolder()), working = NamesIn(GetSessionTempFolder());

    bool sameSecond = false;
    for (int round = 0; round < 20 && !sameSecond; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::optional<qrx::Sha256Digest> saved = Digest(doc);
        ASSERT_TRUE(saved);
        const time_t second = ChangeSecond(changed);
        ASSERT_NO_FATAL_FAILURE(WriteIntoFile(changed, round));
        sameSecond = ChangeSecond(changed) == second;
        const std::optional<qrx::Sha256Digest> now = Digest(doc);
        ASSERT_TRUE(now);
        EXPECT_TRUE(*now != *saved) << (sameSecond ? "a change in the same second" : "a change") << " was not seen";
    }
    EXPECT_TRUE(sameSecond) << "no change landed in the second of the digest before it";
    // The stamps of the digests are gone; none joined the files a package stores.
    EXPECT_EQ(NamesIn(qrx::TempFolder()), temporary);
    EXPECT_EQ(NamesIn(GetSessionTempFolder()), working);
}

INSTANTIATE_TEST_SUITE_P(Places, StateDigestWholeSeconds,
                         ::testing::Values(WholeSeconds::CutBySeam, WholeSeconds::TemporaryFolderMounted,
                                           WholeSeconds::WorkingFolderMounted),
                         [](const ::testing::TestParamInfo<WholeSeconds>& info) {
                             switch (info.param) {
                                 case WholeSeconds::CutBySeam:
                                     return "TimesCutBySeam";
                                 case WholeSeconds::TemporaryFolderMounted:
                                     return "TemporaryFolderOnWholeSecondFileSystem";
                                 default:
                                     return "WorkingFolderOnWholeSecondFileSystem";
                             }
                         });

}  // namespace
