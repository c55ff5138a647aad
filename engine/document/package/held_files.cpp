/*
 * Keeps the bytes of attached and stored files for a document whose values are locked, and tells
 * where each attached file is to be read from. HoldFilesAsTheyAre writes the attached files and
 * then the stored records into one temporary file, noting the offsets that later reads seek to.
 * The state is an optional copy and a failure flag, shared by all functions here. HeldFilesAside
 * moves both out while another package is read and puts them back unless told to drop them.
 */
#include "engine/document/package/held_files.h"

#include <optional>

#include "engine/common/env/applog.h"
#include "engine/common/env/fio.h"
#include "engine/common/env/host_callbacks.h"
#include "engine/document/package/attachments.h"
#include "engine/document/package/edit_lock.h"
#include "engine/document/package/package.h"
#include "engine/document/package/package_writer_p.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/held_open.h"
#include "platform/msgbox.h"

using namespace package_writer_detail;

namespace {

// Empty both when nothing was copied and when copying failed; CopyFailed tells the two apart.
std::optional<HeldFilesCopy>& Held() {
    static std::optional<HeldFilesCopy> held;
    return held;
}

bool& CopyFailed() {
    static bool failed = false;
    return failed;
}

// The attached file's bytes at index, as a save would write them now,
// appended to out; their place in out, or -1 when it has none to give.
bool CopyAttachedBytes(size_t index, int out, std::pair<int64_t, uint64_t>& at) {
    const PackageState& p = Package();
    const KDoc& d = p.KDocAry[index];
    // An entry with no source keeps this value and still counts as success, so it does not spoil
    // the whole copy. A source that exists but cannot be read does.
    at = {-1, 0};
    int in = -1;
    uint64_t length = 0;
    bool fromSource = false;
    if (AttachmentInPackageOnly(index)) {
        in = qrx::FileOpen(CurrentPackagePath(), qrx::kOpenRead);
        fromSource = in >= 0 && SeekSourceBody(d, p.TkmxAry[index].bodyOffset, in, length);
        if (!fromSource) {
            if (in >= 0) qrx::FileClose(in);
            return false;
        }
    } else if (!d.tempName.empty()) {
        in = qrx::FileOpen(TempPathOf(d.tempName), qrx::kOpenRead);
        if (in < 0) return false;
        const int64_t size = qrx::FileSize(in);
        if (size < 0) {
            qrx::FileClose(in);
            return false;
        }
        length = uint64_t(size);
    } else {
        // Its bytes are nowhere: the writer says so when it comes to it.
        return true;
    }
    // Taken before copying, as the bytes are appended: 300 bytes begun at 0 are noted as {0, 300},
    // and the next file starts at 300.
    const int64_t start = FioTell(out);
    const bool ok = start >= 0 && CopyBytes(in, out, length, kPackageCopyBlock);
    qrx::FileClose(in);
    if (ok) at = {start, length};
    return ok;
}

void TellNotHeld() {
    AppMessageBox(0,
                  qrx::SJ("添付ファイルと格納ファイルを現在の内容で保持できませんでした。\n"
                          "この書類の保存には、保存する時点のファイルが入ります。")
                      .c_str(),
                  nullptr, qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
}

}  // namespace

// Asks the lock itself and not ValuesWritable, so an EditLockExempt does not change the answer.
bool DocumentFilesHeld() { return !ValuesTakeEdits(); }

HeldFrom HeldFilesFrom() {
    if (Held()) return HeldFrom::Copy;
    return CopyFailed() ? HeldFrom::WorkingCopies : HeldFrom::Package;
}

const HeldFilesCopy* HeldCopy() { return Held() ? &*Held() : nullptr; }

HeldFrom HeldAttachmentFrom(size_t index, std::pair<int64_t, uint64_t>& inCopy) {
    const PackageState& p = Package();
    // The copy comes before the package record, which may be older than the file as it stood when
    // the lock began.
    if (const HeldFilesCopy* copy = HeldCopy()) {
        if (index < copy->bodies.size() && copy->bodies[index].first >= 0) {
            inCopy = copy->bodies[index];
            return HeldFrom::Copy;
        }
    } else if (index < p.TkmxAry.size() && p.TkmxAry[index].bodyOffset >= 0) {
        return HeldFrom::Package;
    }
    // Taken in under the lock.
    return AttachmentInPackageOnly(index) ? HeldFrom::Package : HeldFrom::WorkingCopies;
}

int OpenHeldAttachment(size_t index, int& handle, uint64_t& length) {
    handle = -1;
    length = 0;
    const PackageState& p = Package();
    if (index >= p.KDocAry.size()) return -1;
    std::pair<int64_t, uint64_t> inCopy{-1, 0};
    const HeldFrom from = HeldAttachmentFrom(index, inCopy);
    if (from == HeldFrom::WorkingCopies) return 0;
    if (from == HeldFrom::Copy) {
        handle = qrx::FileOpen(HeldCopy()->path, qrx::kOpenRead);
        length = inCopy.second;
        if (handle >= 0 && FioSeek(handle, inCopy.first, SEEK_SET) == inCopy.first) return 1;
    } else {
        handle = qrx::FileOpen(CurrentPackagePath(), qrx::kOpenRead);
        if (handle >= 0 && SeekSourceBody(p.KDocAry[index], p.TkmxAry[index].bodyOffset, handle, length)) return 1;
    }
    // Reached with an open handle when the seek failed. It is closed here, so the caller has
    // nothing to close on -1, and length means nothing then.
    if (handle >= 0) qrx::FileClose(handle);
    handle = -1;
    return -1;
}

bool HoldFilesAsTheyAre() {
    ReleaseHeldFiles();
    // FioError is shared: it is zeroed so that the test below sees only errors of this copying,
    // and restored so that the caller's earlier error survives.
    const int savedError = FioError;
    FioError = 0;
    HeldFilesCopy copy;
    std::string name;
    const int out = CreateAttachmentCopy("QRXHELD.TMP", name);
    if (out >= 0) copy.path = TempPathOf(name);
    // Held open from now until it goes and reached by no name, so nothing
    // another program does in the temporary folder changes what it holds.
    bool ok = out >= 0 && qrx::HoldFile(copy.path, out);
    if (ok) {
        const PackageState& p = Package();
        // One slot per entry keeps the indexes equal to those of KDocAry; entries without
        // attribute bit 1 stay at -1.
        copy.bodies.assign(p.KDocAry.size(), {-1, 0});
        for (size_t i = 0; ok && i < p.KDocAry.size(); ++i)
            if (p.KDocAry[i].attribute & 1) ok = CopyAttachedBytes(i, out, copy.bodies[i]);
        // The stored records follow the last attached file: two attached files of 300 and 200
        // bytes, begun at 0, put storedStart at 500.
        copy.storedStart = ok ? FioTell(out) : -1;
        ok = ok && copy.storedStart >= 0 && WriteStoredFiles(out, {}, false);
        copy.storedEnd = ok ? FioTell(out) : -1;
        ok = ok && copy.storedEnd >= copy.storedStart;
    }
    // Closed even after a failed step, and before FioError is tested, so that an error on closing
    // also fails the copy.
    if (out >= 0 && FioCloseTracked(out) != 0) ok = false;
    ok = ok && FioError == 0;
    FioError = savedError;
    if (!ok) {
        WriteDbgLog("HoldFilesAsTheyAre: the files could not be copied whole");
        if (!copy.path.empty()) DeleteAttachmentCopy(copy.path);
        CopyFailed() = true;
        TellNotHeld();
        return false;
    }
    Held() = std::move(copy);
    return true;
}

void ReleaseHeldFiles() {
    if (Held() && !Held()->path.empty()) DeleteAttachmentCopy(Held()->path);
    Held().reset();
    CopyFailed() = false;
}

HeldFilesAside::HeldFilesAside() : copy_(std::move(Held())), failed_(CopyFailed()) {
    // A moved-from optional still counts as holding a value, so without this reset HeldCopy would
    // return an emptied copy.
    Held().reset();
    CopyFailed() = false;
}

HeldFilesAside::~HeldFilesAside() {
    if (dropped_) return;
    // Deletes what the other package came to hold; assigning over it would lose its path and leave
    // the file behind.
    ReleaseHeldFiles();
    Held() = std::move(copy_);
    CopyFailed() = failed_;
}

void HeldFilesAside::Drop() {
    // Only the copy set aside goes. What Held() has now belongs to the package being shown, and
    // dropped_ keeps the destructor from replacing it.
    if (copy_ && !copy_->path.empty()) DeleteAttachmentCopy(copy_->path);
    copy_.reset();
    dropped_ = true;
}
