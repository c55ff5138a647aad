#include "engine/document/package/state_digest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/common/env/applog.h"
#include "engine/common/env/fio.h"
#include "engine/common/items/items.h"
#include "engine/document/package/library_services.h"
#include "engine/document/package/memfile.h"
#include "platform/files.h"
#include "platform/winpath.h"
#include "platform/work_files.h"

namespace {

void PutU64(qrx::Sha256& sha, uint64_t v) {
    unsigned char b[8];
    for (int i = 0; i < 8; ++i) b[i] = uint8_t(v >> (8 * i));
    sha.Update(b, sizeof b);
}

// A file as it stood when its bytes were digested. Its digest stands for
// its bytes while the file is the same file of the same size and times,
// and its last change came strictly before a stamp its own file system
// gave before the reading began: any write after the stamp gives it a
// change time no earlier than the stamp. Its file system's clock, not the
// process's, since a file system may keep whole seconds only.
struct KnownFile {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    int64_t from = 0;  // where the digested bytes began
    timespec mtime{}, ctime{};
    qrx::Sha256Digest digest{};
};

bool operator==(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }
bool Before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Times as the digest sees them: cut to the test's grain, as a file system
// that keeps coarser times cuts them.
int64_t& TimeGrain() {
    static int64_t grain = 0;
    return grain;
}

void CutToGrain(timespec& t) {
    const int64_t grain = TimeGrain();
    if (grain <= 0) return;
    const int64_t ns = (int64_t(t.tv_sec) * 1000000000 + t.tv_nsec) / grain * grain;
    t.tv_sec = time_t(ns / 1000000000);
    t.tv_nsec = long(ns % 1000000000);
}

bool StatOf(int fd, struct stat& st) {
    if (::fstat(fd, &st) != 0) return false;
    CutToGrain(st.st_mtim);
    CutToGrain(st.st_ctim);
    return true;
}

// The change time a file made now in the temporary folder (the copies'
// folder) is given: the stamp of the file system the folder lies on. The
// file is this process's listed work file, gone again at once; it never
// lies in the working folder, whose files a package stores.
std::optional<timespec> TakeStamp(dev_t dev) {
    std::string stem, path;
    MakeTempPath(stem, "QRXSTAMP");
    const int fd = qrx::NewWorkFile(stem, ".~wr", path);
    if (fd < 0) {
        WriteDbgLog(("DigestWorkingStateImage: no stamp file beside " + stem).c_str());
        return std::nullopt;
    }
    std::optional<timespec> stamp;
    struct stat st {};
    // Touched, so the time is the one of now, whatever the make gave.
    if (::futimens(fd, nullptr) == 0 && StatOf(fd, st) && st.st_dev == dev) stamp = st.st_ctim;
    ::close(fd);
    qrx::DeleteFileAt(path);
    return stamp;
}

bool SameFile(const KnownFile& k, const struct stat& st, int64_t from) {
    return k.dev == st.st_dev && k.ino == st.st_ino && k.size == st.st_size && k.from == from &&
           k.mtime == st.st_mtim && k.ctime == st.st_ctim;
}

// The attached files' copies digested before, so that a close does not
// read an unchanged copy again: a few of them, the latest first.
std::deque<KnownFile>& KnownFiles() {
    static std::deque<KnownFile> files;
    return files;
}
constexpr size_t kKnownFilesMax = 64;

// The image as the writer gives it, in parts: the runs of bytes written,
// each with its length and digest, and the files appended whole, each with
// its length and the digest of its bytes; then each length filled in after
// its record (where, how many, the bytes). The image is the parts' bytes in
// order with the fills applied, so the digest of the whole stands for one
// image only.
class ImageDigestSink : public FioSink {
public:
    bool Append(const void* data, size_t n) override {
        if (!run_) run_ = std::make_unique<qrx::Sha256>();
        run_->Update(data, n);
        runSize_ += n;
        return true;
    }
    bool Patch(int64_t at, const void* data, size_t n) override {
        PutU64(fills_, uint64_t(at));
        PutU64(fills_, n);
        fills_.Update(data, n);
        return true;
    }
    int64_t AppendFile(int fd) override {
        if (!EndRun()) return -1;
        qrx::Sha256Digest digest;
        const int64_t n = FileDigest(fd, digest);
        if (n < 0) return -1;
        parts_.Update("F", 1);
        PutU64(parts_, uint64_t(n));
        parts_.Update(digest.data(), digest.size());
        return n;
    }
    bool Finish(qrx::Sha256Digest& out) {
        qrx::Sha256Digest parts, fills;
        const bool ok = EndRun() && parts_.Finish(parts) && fills_.Finish(fills);
        qrx::Sha256 whole;
        whole.Update(parts.data(), parts.size());
        whole.Update(fills.data(), fills.size());
        return whole.Finish(out) && ok;
    }

private:
    bool EndRun() {
        if (!run_) return true;
        qrx::Sha256Digest d;
        const bool ok = run_->Finish(d);
        parts_.Update("R", 1);
        PutU64(parts_, runSize_);
        parts_.Update(d.data(), d.size());
        run_.reset();
        runSize_ = 0;
        return ok;
    }
    // The digest of the rest of the file: known, or read a block at a time.
    int64_t FileDigest(int fd, qrx::Sha256Digest& out) {
        struct stat before {};
        const int64_t from = qrx::FileSeek(fd, 0, SEEK_CUR);
        if (from < 0 || !StatOf(fd, before) || before.st_size < from) return -1;
        std::deque<KnownFile>& known = KnownFiles();
        for (const KnownFile& k : known)
            if (SameFile(k, before, from)) {
                out = k.digest;
                return before.st_size - from;
            }
        const std::optional<timespec> stamp = StampFor(before.st_dev);
        qrx::Sha256 sha;
        std::string buf(qrx::kDigestBlock, '\0');
        int64_t total = 0;
        for (;;) {
            const long n = qrx::FileRead(fd, buf.data(), buf.size());
            if (n < 0) return -1;
            sha.Update(buf.data(), size_t(n));
            total += n;
            if (size_t(n) < buf.size()) break;
        }
        struct stat after {};
        if (!sha.Finish(out) || !StatOf(fd, after)) return -1;
        KnownFile k{after.st_dev, after.st_ino, after.st_size, from, after.st_mtim, after.st_ctim, out};
        // A file changed while it was read, or not before the stamp's
        // time (on its file system's tick), could change again unseen: it
        // is read again next time. So is one without a stamp of its own
        // file system.
        if (SameFile(k, before, from) && total == before.st_size - from && stamp && Before(after.st_ctim, *stamp)) {
            std::erase_if(known, [&](const KnownFile& o) { return o.dev == k.dev && o.ino == k.ino; });
            known.push_front(k);
            if (known.size() > kKnownFilesMax) known.pop_back();
        }
        return total;
    }

    // The stamp of a file system, taken once a digest and before its
    // first file there is read.
    std::optional<timespec> StampFor(dev_t dev) {
        for (const auto& [d, stamp] : stamps_)
            if (d == dev) return stamp;
        std::optional<timespec> stamp = TakeStamp(dev);
        stamps_.emplace_back(dev, stamp);
        return stamp;
    }

    std::unique_ptr<qrx::Sha256> run_;
    uint64_t runSize_ = 0;
    qrx::Sha256 parts_, fills_;
    std::vector<std::pair<dev_t, std::optional<timespec>>> stamps_;
};

}  // namespace

int DigestWorkingStateImage(const char* source, const Tkdats* items, GFILE_DATA* entry, GFILE_DATA* form,
                            qrx::Sha256Digest& out, const std::vector<KeptEntryLayer>& kept) {
    out.fill(0);
    Tkdats all(5, 0, 5);
    if (items) WorkingStateValues(*items, all);
    ImageDigestSink sink;
    const int h = FioOpenSink(sink);
    int written = AppendTxtToHandle(source, h, items ? &all : nullptr, entry, form, kept);
    const int word = FioError;
    if (FioCloseTracked(h) != 0) written = 0;
    FioError |= word;
    if (!written) {
        WriteDbgLog("DigestWorkingStateImage: the image was not written whole");
        if (!FioError) FioError = FIO_WRITE_FAILED;
        return 0;
    }
    if (!sink.Finish(out)) {
        out.fill(0);
        WriteDbgLog("DigestWorkingStateImage: no digest");
        FioError = FIO_WRITE_FAILED;
        return 0;
    }
    FioError = 0;
    return 1;
}

void SetFileTimeGrainForTest(int64_t nanoseconds) { TimeGrain() = nanoseconds; }
