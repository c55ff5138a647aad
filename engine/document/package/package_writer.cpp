// The package rewriter and the writers of the records it appends.
#include "engine/document/package/package_writer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/common/env/applog.h"
#include "engine/common/env/fio.h"
#include "engine/common/env/workdir.h"
#include "engine/common/items/items.h"
#include "engine/common/items/record_io.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/figdoc/gfile_p.h"
#include "engine/document/package/adtext.h"
#include "engine/document/package/attachments.h"
#include "engine/document/package/held_files.h"
#include "engine/document/package/package.h"
#include "engine/document/package/package_p.h"
#include "engine/document/package/package_writer_p.h"
#include "engine/document/pictures/fig_picframe.h"
#include "engine/document/seals/seals.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/own_folders.h"
#include "platform/process.h"
#include "platform/winpath.h"
#include "platform/work_files.h"

using namespace package_writer_detail;

namespace {

// Record payloads are copied through a buffer of at most this size, so a
// large record never has to fit in memory whole.
constexpr size_t kPayloadBlock = 1 << 20;
// Writes from this size on skip the record writer's buffer.
constexpr size_t kDirectWrite = 64 * 1024;
// Field sizes count the closing NUL, so a name keeps at most 31 bytes.
constexpr size_t kNameField = 32;
constexpr size_t kTitleField = 64;
// In a document record the last 4 bytes of the 64-byte title field hold the length of the settings
// text, which leaves 60 for the title. Seal records use all 64 for the title and put their length
// behind it.
constexpr size_t kDocTitleText = 60;
// Where the 8-byte stamp lies in the payload of both send records, WQDID_SND and WQDID_SND2.
constexpr size_t kStampOffset = 32;

// The arguments are passed as long long, so a format must use the ll conversions (%lld, %04llx). A
// line is cut at 199 characters.
void Log(const char* format, long long a = 0, long long b = 0, long long c = 0, long long d = 0) {
    if (!IsDbgLogOn()) return;
    char line[200];
    std::snprintf(line, sizeof line, format, a, b, c, d);
    WriteDbgLog(line);
}

void LogText(const char* prefix, const std::string& text) {
    if (IsDbgLogOn()) WriteDbgLog((std::string(prefix) + text).c_str());
}

// A text in a zeroed field of `field` bytes, cut to leave its NUL.
std::string FieldOf(std::string_view text, size_t field) {
    std::string f(text.substr(0, qrx::SafeCutLength(text, field - 1)));
    f.resize(field, '\0');
    return f;
}

// Decides which source records the rewrite copies. A record dropped for new content has its
// replacement written by RewriteInto: seals at the front; attached files (DOC with bit 0), changed
// layers and stored files behind the kept records. Changing a case here means changing that writer
// too, or a record is doubled or lost. An id not listed is kept.
bool KeepRecord(uint16_t id, uint16_t attr, int64_t payload, GFILE_DATA* entry, GFILE_DATA* form) {
    switch (id) {
        case WQDID_SVRINF:
            return Package().ReEditAvailable != 0;
        case WQDID_DOC:
            return (attr & 1) == 0;
        case WQDID_ADPIC:
            return !(entry && entry->IsChanged());
        case WQDID_ADBASE:
            return !(form && form->IsChanged());
        // With a form layer the placed pictures are in the entry layer; a
        // picture that found no frame is kept, or it would be lost.
        case WQDID_ADJPG:
            // Payload start plus the fixed part is the position ReadAdJpgRecord stored as the
            // picture's offset, so this sum identifies the picture.
            return !form || AdPictureStillPending(payload + int64_t(kJpgPayloadFixed));
        case WQDID_HAN:
        case WQDID_HACK:
        case WQDID_ADSDIR:
            return false;
        case WQDID_ADATR:
            return (attr & 1) != 0;
        default:
            return true;
    }
}

}  // namespace

// ---- shared helpers (package_writer_p.h) ------------------------------------------------

namespace package_writer_detail {

// Smaller pieces are flushed before returning, so nothing waits in a buffer when the caller next
// asks for or moves the file position.
bool PutBytes(int handle, const void* data, size_t n) {
    // A block of a copied file goes out as it is, not through another buffer.
    if (n >= kDirectWrite) return FioWrite(handle, data, n) == long(n);
    RecordWriter w(handle);
    w.Bytes(data, n);
    return w.Flush();
}

// A head is 8 bytes: id and attribute of 2 each, then the payload length of 4, which does not
// count the head itself.
bool PutRecordHead(int handle, uint16_t id, uint16_t attr, uint32_t length) {
    RecordWriter w(handle);
    w.U16(id);
    w.U16(attr);
    w.U32(length);
    return w.Flush();
}

// For payloads whose size is not known beforehand: the length goes out as 0 and EndRecord fills it
// in. Returns where the length field lies, or -1. A record begun at 100 has its payload at 108 and
// returns 104.
int64_t BeginRecord(int handle, uint16_t id, uint16_t attr) {
    if (!PutRecordHead(handle, id, attr, 0)) return -1;
    int64_t end = FioTell(handle);
    return end < 4 ? -1 : end - 4;
}

// Takes everything written since BeginRecord as the payload, so the handle must still stand at the
// record's end. With lengthAt 104 and the end at 158 the length is 158 - 104 - 4 = 50.
bool EndRecord(int handle, int64_t lengthAt) {
    const int64_t end = FioTell(handle);
    if (end < lengthAt + 4) return false;
    const int64_t length = end - lengthAt - 4;
    if (length > int64_t(UINT32_MAX)) {
        Log("record of %lld bytes: over the length a record holds", length);
        FioError |= FIO_WRITE_FAILED;
        return false;
    }
    if (FioSeek(handle, lengthAt, SEEK_SET) != lengthAt) return false;
    RecordWriter w(handle);
    w.U32(uint32_t(length));
    if (!w.Flush()) return false;
    // Back to the end, or the next record would overwrite this payload.
    return FioSeek(handle, end, SEEK_SET) == end;
}

// Copies exactly n bytes from the current positions, and a source that ends early is a failure.
// The block limits the memory used: 2.5 MiB with a block of 1 MiB goes in three steps. On failure
// the part already copied stays in the target.
bool CopyBytes(int from, int to, uint64_t n, size_t block) {
    std::string buf;
    buf.resize(size_t(std::min<uint64_t>(n, block)));
    while (n > 0) {
        size_t take = size_t(std::min<uint64_t>(n, block));
        if (FioRead(from, buf.data(), take) != long(take)) {
            FioError |= FIO_SHORT_READ;
            return false;
        }
        if (!PutBytes(to, buf.data(), take)) return false;
        n -= take;
    }
    return true;
}

bool CopyFileToEnd(int from, int to) {
    // A digest sink takes the file as it knows best.
    if (FioIsSink(to)) return FioSinkAppendFile(to, from);
    std::string buf(kPackageCopyBlock, '\0');
    for (;;) {
        long n = qrx::FileRead(from, buf.data(), buf.size());
        if (n < 0) {
            FioError |= FIO_SHORT_READ;
            return false;
        }
        if (n == 0) return true;
        if (!PutBytes(to, buf.data(), size_t(n))) return false;
        // A read shorter than the buffer is taken as the end of the file. A file that is an exact
        // multiple of the block ends through the read of 0 bytes instead.
        if (size_t(n) < buf.size()) return true;
    }
}

// On success the handle stands at the payload, which the copying functions rely on. The caller
// must test for the end of the file first: called there, this reports a cut head.
bool ReadRecordHead(int handle, int64_t fileSize, RecordHead& head) {
    const int64_t pos = FioTell(handle);
    if (pos < 0 || pos > fileSize) return false;
    head.payload = pos + 8;
    if (fileSize - pos < 8) {
        Log("record head cut at %lld (%lld bytes left)", pos, fileSize - pos);
        FioError |= FIO_SHORT_READ;
        return false;
    }
    unsigned char raw[8];
    if (FioRead(handle, raw, sizeof raw) != long(sizeof raw)) return false;
    RecordReader r(raw, sizeof raw);
    head.id = r.U16();
    head.attr = r.U16();
    head.length = r.U32();
    // Once this has passed, payload + length lies within the file, so callers can seek to the
    // record's end without testing it again.
    if (int64_t(head.length) > fileSize - head.payload) {
        Log("Read Len Error %lld", fileSize - head.payload);
        FioError |= FIO_SHORT_READ;
        return false;
    }
    return true;
}

// Either comparison is enough: the paths as given, or their Linux forms, which catches two
// spellings that lead to one place.
bool SameFile(const std::string& a, const std::string& b) {
    return qrx::SamePath(a, b) || qrx::ToLinuxPath(a) == qrx::ToLinuxPath(b);
}

// Whether the last rewrite has already told the user that a file could not be opened or created.
// Each rewrite clears it at its start, and RewriteFailureShown hands it out.
bool g_failureShown = false;

void ShowOpenError(const std::string& path, const char* caption) {
    g_failureShown = true;
    qrx::ShowMessageBox(0, path, caption, qrx::MB_OK);
}

// Why a target could not be made, in one line; 0: no system error says.
std::string CreateFailureReason(int error) {
    // An error of 0 reaches the default branch and gets the general text.
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return qrx::SJ("フォルダがありません");
        case EACCES:
        case EPERM:
            return qrx::SJ("書き込む権限がありません");
        case EROFS:
            return qrx::SJ("変更できない場所です");
        case ENAMETOOLONG:
            return qrx::SJ("名前が長すぎます");
        default:
            return qrx::IsNoRoomError(error) ? qrx::SJ("ディスクの空きが足りません")
                                             : qrx::SJ("ファイルを作成できません");
    }
}

// A work file beside the target is listed in the temporary folder as it is
// made: when that list cannot be written, the temporary folder is at
// fault, not the target's folder, and it is named.
std::string ListFailureReason(int error) {
    // One that is not the user's alone says why.
    if (std::string cause = qrx::TempFolderFaultText(); !cause.empty()) return cause;
    const std::string folder = qrx::Utf8ToCp932(qrx::ToLinuxPath(qrx::TempFolder()));
    if (qrx::IsNoRoomError(error)) return qrx::SJ("一時フォルダのディスクの空きが足りません\n") + folder;
    return qrx::SJ("一時フォルダに書き込めません\n") + folder;
}

// The target as the user chose it (its Linux path) and why it could not
// be made: a Windows form of a Linux path says nothing to the user.
void ShowCreateError(const std::string& target, int error, bool atList) {
    g_failureShown = true;
    const std::string shown = target.empty() ? target : qrx::Utf8ToCp932(qrx::ToLinuxPath(target));
    const std::string why = atList ? ListFailureReason(error) : CreateFailureReason(error);
    qrx::ShowMessageBox(0, shown + "\n" + why, "wopen err", qrx::MB_OK);
}

// Stores each file of the session folder as a record of its own. No folder means nothing to store
// and counts as success; a file that cannot be opened or copied fails the whole save. With tell
// false the open failure gives no box.
bool WriteStoredFiles(int handle, const std::vector<std::string>& skip, bool tell) {
    std::string folder = GetSessionTempFolder();
    if (folder.empty()) return true;
    std::vector<qrx::FindEntry> files;
    for (qrx::FindEntry& fe : qrx::FindFiles(folder + "\\*.*")) {
        // Names starting with "." are left out because ExtractStoredFile refuses to write them
        // back. Empty files are not stored either.
        if (fe.isDirectory || fe.name.empty() || fe.name[0] == '.' || fe.size == 0) continue;
        // Only the files being written are left out, by their path: any
        // other file of the folder, whatever its name, is stored.
        const std::string path = folder + "\\" + fe.name;
        bool skipped = false;
        for (const std::string& s : skip) skipped |= !s.empty() && SameFile(s, path);
        if (!skipped) files.push_back(std::move(fe));
    }
    // Name order, so the same folder always gives the same records.
    std::sort(files.begin(), files.end(),
              [](const qrx::FindEntry& a, const qrx::FindEntry& b) { return a.name < b.name; });
    for (const qrx::FindEntry& fe : files) {
        const std::string path = folder + "\\" + fe.name;
        int in = qrx::FileOpen(path, qrx::kOpenRead);
        if (in < 0) {
            // Passed over, it would be gone from the package without a word.
            LogText("wqd_WrtSdir: cannot open ", path);
            FioError |= FIO_SHORT_READ;
            if (!tell) return false;
            AppMessageBox(0,
                          (qrx::SJ("格納ファイルを読み込めないため書類を保存出来ませんでした。\n\n") + fe.name).c_str(),
                          nullptr, qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
            return false;
        }
        const int64_t at = BeginRecord(handle, WQDID_ADSDIR, 0);
        // The payload is the name, its NUL and then the file's bytes; ExtractStoredFile finds the
        // split by that NUL. "a.txt" with 10 bytes of content makes a length of 6 + 10 = 16.
        bool ok = at >= 0 && PutBytes(handle, fe.name.c_str(), fe.name.size() + 1) && CopyFileToEnd(in, handle) &&
                  EndRecord(handle, at);
        qrx::FileClose(in);
        if (!ok) return false;
    }
    return true;
}

}  // namespace package_writer_detail

// ---- names ------------------------------------------------------------------------

std::string ShortenFileName(std::string_view text, size_t size) {
    // The size counts a NUL, so the result has at most size - 1 bytes. The stem is cut and the
    // extension kept: with size 10, "abcdefghijk.txt" has 9 - 4 = 5 bytes left for the stem and
    // becomes "abcde.txt".
    if (size == 0) return std::string();
    if (text.size() < size) return std::string(text);
    size_t d = text.rfind('.');
    if (d == std::string_view::npos) d = text.size();
    const std::string_view ext = text.substr(d);
    if (ext.size() > size - 1) {
        // No room for the extension: the text is cut as it stands.
        return std::string(text.substr(0, qrx::SafeCutLength(text, size - 1)));
    }
    const std::string_view stem = text.substr(0, d);
    std::string out(stem.substr(0, qrx::SafeCutLength(stem, size - 1 - ext.size())));
    out.append(ext);
    return out;
}

// ---- record writers ------------------------------------------------------------------

namespace {

// Record 0x0401 for an attached file whose body copyBody writes.
bool PutDocRecord(const KDoc& doc, int handle, const std::function<bool()>& copyBody) {
    if (doc.settings.size() > kPackageTextMax) {
        LogText("WriteDocRecord: settings text over its limit for ", doc.name);
        FioError |= FIO_WRITE_FAILED;
        return false;
    }
    // The stored length counts the NUL, and 0 means there is no settings text: "ab" gives 3.
    const uint32_t c = doc.settings.empty() ? 0 : uint32_t(doc.settings.size() + 1);
    // The fixed part is 32 bytes of name, 60 of title and 4 of settings length, 96 in all.
    std::string head = FieldOf(ShortenFileName(doc.name, kNameField), kNameField);
    std::string title = FieldOf(ShortenFileName(doc.title, kDocTitleText), kDocTitleText);
    title.resize(kTitleField - 4, '\0');
    head += title;
    {
        RecordWriter w(head);
        w.U32(c);
    }
    // Attribute bit 0 marks an attached file; KeepRecord and SeekSourceBody test it.
    const int64_t at = BeginRecord(handle, WQDID_DOC, 1);
    // The body comes before the settings. Its own length is stored nowhere: SeekSourceBody works
    // it out as the record length less the fixed part and the settings, so nothing else may be
    // added to the payload.
    bool ok = at >= 0 && PutBytes(handle, head.data(), head.size()) && copyBody();
    if (ok && c > 0) ok = PutBytes(handle, doc.settings.c_str(), c);
    return ok && EndRecord(handle, at);
}

// An attached file that has no extracted copy (it could not be made when
// the package was read, or it is gone) is written from its record in the
// source package.
bool WriteDocRecordFromSource(const KDoc& doc, int32_t bodyOffset, int src, int out) {
    // This moves the read position of src. RewriteInto therefore comes here only after its pass
    // over the source records is finished.
    uint64_t body = 0;
    if (!SeekSourceBody(doc, bodyOffset, src, body)) {
        FioError |= FIO_SHORT_READ;
        return false;
    }
    LogText("WriteDocRecord: from the source package: ", doc.name);
    return PutDocRecord(doc, out, [&] { return CopyBytes(src, out, body, kPackageCopyBlock); });
}

}  // namespace

// The name as it will read once stored: the same shortening and cutting that PutDocRecord does, up
// to the first NUL. The two must stay in step, since a name longer than 31 bytes differs from its
// stored form.
std::string DocRecordName(std::string_view name) {
    const std::string field = FieldOf(ShortenFileName(name, kNameField), kNameField);
    return field.substr(0, field.find('\0'));
}

// The same for the title, which keeps at most 59 bytes.
std::string DocRecordTitle(std::string_view title) {
    const std::string field = FieldOf(ShortenFileName(title, kDocTitleText), kDocTitleText);
    return field.substr(0, field.find('\0'));
}

namespace package_writer_detail {

// Steps back from the body to the record's head, checks it, and on success leaves src at the body
// with its length set. With a fixed part of 96 bytes, a body at 304 belongs to a record at 304 -
// 96 - 8 = 200.
bool SeekSourceBody(const KDoc& doc, int32_t bodyOffset, int src, uint64_t& length) {
    const int64_t head = int64_t(bodyOffset) - int64_t(kDocPayloadFixed) - 8;
    const int64_t size = FioFileSize(src);
    unsigned char raw[8 + kDocPayloadFixed];
    // No record can begin before 4, because the package's magic and version take the first four
    // bytes.
    if (head < 4 || size < head + int64_t(sizeof raw) || FioSeek(src, head, SEEK_SET) != head ||
        FioRead(src, raw, sizeof raw) != long(sizeof raw)) {
        LogText("SeekSourceBody: no record in the source for ", doc.name);
        return false;
    }
    RecordReader r(raw, sizeof raw);
    const uint16_t id = r.U16(), attr = r.U16();
    const uint32_t recordLength = r.U32();
    // Past the name (32) and the title (60), to the settings length.
    r.Skip(92);
    const uint32_t c = r.U32();
    const std::string name = package_detail::FieldText(std::string(reinterpret_cast<char*>(raw) + 8, 32), 0, 32);
    // Checked to be the record the entry was read from.
    if (id != WQDID_DOC || !(attr & 1) || recordLength < kDocPayloadFixed || c > recordLength - kDocPayloadFixed ||
        int64_t(recordLength) > size - head - 8 || name != doc.name) {
        LogText("SeekSourceBody: the source's record does not match ", doc.name);
        return false;
    }
    // Cannot wrap below zero: the test above has bounded c by the record length less the fixed
    // part.
    length = recordLength - kDocPayloadFixed - c;
    return true;
}

}  // namespace package_writer_detail

// Returns 0 when written and -1 on failure, unlike the bool writers around it. The body comes from
// the extracted copy, so changes made to that copy are what gets saved.
int WriteDocRecord(const KDoc& doc, int handle) {
    if (doc.tempName.empty()) {
        LogText("WriteDocRecord: no extracted copy of ", doc.name);
        FioError |= FIO_SHORT_READ;
        return -1;
    }
    if (doc.settings.size() > kPackageTextMax) {
        LogText("WriteDocRecord: settings text over its limit for ", doc.name);
        FioError |= FIO_WRITE_FAILED;
        return -1;
    }
    const std::string path = TempPathOf(doc.tempName);
    int in = qrx::FileOpen(path, qrx::kOpenRead);
    if (in < 0) {
        LogText("WriteDocRecord: cannot open ", path);
        FioError |= FIO_SHORT_READ;
        return -1;
    }
    const bool ok = PutDocRecord(doc, handle, [&] { return CopyFileToEnd(in, handle); });
    qrx::FileClose(in);
    return ok ? 0 : -1;
}

namespace {

// The payload is built in memory, so its length is known and the head needs no filling in later. A
// text of 10 bytes gives n = 11 and a payload of 32 + 64 + 4 + 11 = 111 bytes.
bool WriteSealRecord(int handle, uint16_t id, const XHanAry& list, bool skipEmpty) {
    std::string text;
    list.ToText(text, false);
    if (skipEmpty && text.empty()) return true;
    const uint64_t n = uint64_t(text.size()) + 1;
    if (n + kSealPayloadFixed > UINT32_MAX) {
        FioError |= FIO_WRITE_FAILED;
        return false;
    }
    const PackageState& p = Package();
    std::string payload = FieldOf(p.CurrentDocName, kNameField) + FieldOf(p.CurrentDocTitle, kTitleField);
    {
        RecordWriter w(payload);
        w.U32(uint32_t(n));
    }
    payload.append(text.c_str(), size_t(n));
    return PutRecordHead(handle, id, 0, uint32_t(payload.size())) && PutBytes(handle, payload.data(), payload.size());
}

}  // namespace

// Without document seals no record is written at all, whereas WriteStampListChunk below writes its
// record even for an empty list.
bool WriteStampTextChunk(int handle) { return WriteSealRecord(handle, WQDID_HAN, GetDocumentSealList(), true); }

bool WriteStampListChunk(int handle) { return WriteSealRecord(handle, WQDID_HACK, GetEditingSealList(), false); }

bool wqd_WrtSdir(int handle) { return WriteStoredFiles(handle, {}); }

// ---- the rewrite ------------------------------------------------------------------------

namespace {

// Copies one kept record; the send record loses its sample mark and, with
// stamp send, gets the time of sending.
bool WriteKeptRecord(int src, int out, const RecordHead& h, bool stampSend) {
    // src must stand at the payload, as ReadRecordHead leaves it. Stamping replaces bytes without
    // changing their number, so the head can carry the old length from the start.
    uint16_t attr = h.attr;
    if (h.id == WQDID_SND) attr = 0;
    if (!PutRecordHead(out, h.id, attr, h.length)) return false;
    // The stamp takes bytes 32 to 39, so a payload under 40 bytes has no place for it and is
    // copied as it is.
    if (h.id == WQDID_SND && stampSend && h.length >= kStampOffset + 8) {
        std::string lead(kStampOffset + 8, '\0');
        if (FioRead(src, lead.data(), lead.size()) != long(lead.size())) return false;
        SendStampBytes stamp;
        MakeSendStamp(stamp, false);
        std::memcpy(lead.data() + kStampOffset, stamp.data(), stamp.size());
        if (!PutBytes(out, lead.data(), lead.size())) return false;
        return CopyBytes(src, out, h.length - lead.size(), kPayloadBlock);
    }
    return CopyBytes(src, out, h.length, kPayloadBlock);
}

bool WriteLayerRecord(int out, uint16_t id, GFILE_DATA& layer) {
    const int64_t at = BeginRecord(out, id, 0);
    if (at < 0) return false;
    if (layer.Save(out, false) != 0) {
        // A layer can fail without an I/O error being recorded; the flag is set so that the caller
        // has a cause to report.
        if (!FioError) FioError = FIO_WRITE_FAILED;
        return false;
    }
    return EndRecord(out, at);
}

// A document record written with the entry layer of a kept document in
// place of the stored one; the bytes before and after it are copied.
bool WriteDocWithLayer(int src, int out, const RecordHead& h, const KeptEntryLayer& k) {
    // With the payload at 1000, its length 800 and the old layer at 1200 to 1500, this copies 200
    // bytes, writes the new layer, skips 300 bytes and copies the last 300. EndRecord then sets
    // the new length.
    const int64_t body = h.payload + int64_t(kDocPayloadFixed);
    const int64_t end = h.payload + int64_t(h.length);
    // The layer must lie whole between the fixed part and the record's end; otherwise the byte
    // counts below would be negative and become huge when taken as unsigned.
    if (k.layerStart < body || k.layerEnd < k.layerStart || k.layerEnd > end) {
        Log("document record at %lld: the kept entry layer does not lie in it", h.payload);
        FioError |= FIO_SHORT_READ;
        return false;
    }
    WriteDbgLog("    WRITE with the kept entry layer");
    const int64_t at = BeginRecord(out, h.id, h.attr);
    if (at < 0 || !CopyBytes(src, out, uint64_t(k.layerStart - h.payload), kPayloadBlock)) return false;
    if (k.layer->Save(out, false) != 0) {
        if (!FioError) FioError = FIO_WRITE_FAILED;
        return false;
    }
    // An absolute seek, so it does not matter where src stands after the layer was saved.
    if (FioSeek(src, k.layerEnd, SEEK_SET) != k.layerEnd) {
        FioError |= FIO_SHORT_READ;
        return false;
    }
    return CopyBytes(src, out, uint64_t(end - k.layerEnd), kPayloadBlock) && EndRecord(out, at);
}

// The attached and stored files as the document holds them while its
// values take no edits: from the package it was read from, or from the
// copy taken when the lock began.
class HeldFiles {
public:
    // Files held as the working copies count as not held here, since the ordinary writers already
    // read those. copy_ is then cleared too, so a non-null copy_ implies on_.
    HeldFiles() : on_(DocumentFilesHeld() && HeldFilesFrom() != HeldFrom::WorkingCopies), copy_(HeldCopy()) {
        if (!on_) copy_ = nullptr;
    }
    ~HeldFiles() {
        if (in_ >= 0) qrx::FileClose(in_);
    }
    HeldFiles(const HeldFiles&) = delete;
    HeldFiles& operator=(const HeldFiles&) = delete;

    bool On() const { return on_; }
    // A stored file's record of the source, kept for the end.
    void NoteSourceRecord(const RecordHead& h) {
        // Notes the whole record with its 8-byte head, so that it can later be copied byte for
        // byte. With a copy at hand nothing is noted, because the stored files then come from the
        // copy.
        if (on_ && !copy_ && h.id == WQDID_ADSDIR) sourceStored_.emplace_back(h.payload - 8, int64_t(h.length) + 8);
    }
    // Record 0x0401 of the attached file at index as held; one the document
    // took in on a road the lock lets through, after it began, as it stands.
    bool WriteDocRecordOf(size_t index, int src, int out) {
        const PackageState& p = Package();
        const KDoc& d = p.KDocAry[index];
        std::pair<int64_t, uint64_t> inCopy{-1, 0};
        switch (HeldAttachmentFrom(index, inCopy)) {
            case HeldFrom::Copy:
                if (!OpenCopy() || FioSeek(in_, inCopy.first, SEEK_SET) != inCopy.first) return false;
                // Name, title and settings are those of the entry as it stands now; only the body
                // comes from the copy.
                return PutDocRecord(d, out, [&] { return CopyBytes(in_, out, inCopy.second, kPackageCopyBlock); });
            case HeldFrom::Package:
                return WriteDocRecordFromSource(d, p.TkmxAry[index].bodyOffset, src, out);
            case HeldFrom::WorkingCopies:
                break;
        }
        LogText("WriteDocRecord: taken in under the lock: ", d.name);
        return WriteDocRecord(d, out) == 0;
    }
    // The stored files' records as held.
    bool WriteStoredRecords(int src, int out) {
        // The copy holds the stored files as finished records, heads included, so the range goes
        // out in one piece.
        if (copy_) {
            const int64_t at = copy_->storedStart;
            if (!OpenCopy() || FioSeek(in_, at, SEEK_SET) != at) return false;
            return CopyBytes(in_, out, uint64_t(copy_->storedEnd - at), kPackageCopyBlock);
        }
        for (const auto& [at, length] : sourceStored_) {
            if (FioSeek(src, at, SEEK_SET) != at) {
                FioError |= FIO_SHORT_READ;
                return false;
            }
            if (!CopyBytes(src, out, uint64_t(length), kPayloadBlock)) return false;
        }
        return true;
    }

private:
    // Opens the copy at its first use and keeps it open for later calls, so each user must seek
    // before reading. copy_ must not be null here.
    bool OpenCopy() {
        if (in_ < 0) in_ = qrx::FileOpen(copy_->path, qrx::kOpenRead);
        if (in_ >= 0) return true;
        // Without it nothing can be written as the document holds it.
        LogText("HeldFiles: cannot open ", copy_->path);
        FioError |= FIO_SHORT_READ;
        return false;
    }

    bool on_;
    // Not owned. Null when nothing is held, or when there is no copy and the source package serves
    // instead.
    const HeldFilesCopy* copy_;
    int in_ = -1;
    // Start and full length, head included, of each stored file's record in the source, in source
    // order.
    std::vector<std::pair<int64_t, int64_t>> sourceStored_;
};

// Matches a document to its kept layer by the position of its body in the source. Attached files
// are not matched, and an unchanged layer gives null, so that its record goes on to KeepRecord.
const KeptEntryLayer* KeptLayerOf(const RecordHead& h, const std::vector<KeptEntryLayer>& kept) {
    if (h.id != WQDID_DOC || (h.attr & 1)) return nullptr;
    const int64_t body = h.payload + int64_t(kDocPayloadFixed);
    for (const KeptEntryLayer& k : kept)
        if (k.layer && k.layer->IsChanged() && k.bodyOffset == body) return &k;
    return nullptr;
}

// Writes the package in this order: the 4 leading bytes, the seal records, the kept source records
// in their old order, attached files, values, changed layers and stored files. Failures may show
// in the result or only in FioError, so callers check both.
bool RewriteInto(int src, int out, const Tkdats* items, GFILE_DATA* entry, GFILE_DATA* form, bool stampSend,
                 const std::vector<std::string>& skip, const std::vector<KeptEntryLayer>& kept) {
    const PackageState& p = Package();
    const int64_t size = FioFileSize(src);
    if (size < 4) {
        FioError |= FIO_SHORT_READ;
        return false;
    }
    if (!CopyBytes(src, out, 4, 4)) return false;
    if (!WriteStampTextChunk(out) || !WriteStampListChunk(out)) return false;
    HeldFiles held;

    for (;;) {
        // The loop ends only at exactly the file's end, so each branch below must leave src at the
        // end of its record.
        const int64_t pos = FioTell(src);
        if (pos == size) break;
        RecordHead h;
        if (!ReadRecordHead(src, size, h)) return false;
        Log("iwrk,attr,llen : %04llx,%lld,%lld(%08llx)", h.id, int16_t(h.attr), h.length, h.length);
        if (h.length) Log("newX:%lld", h.length);
        const char* name = PackageRecordName(h.id);
        if (name)
            WriteDbgLog(name);
        else
            Log("ELSE : %04llx", h.id);
        bool ok;
        // Must come before the record is passed over: KeepRecord drops stored files, and this note
        // is how they are found again when they are held.
        held.NoteSourceRecord(h);
        const KeptEntryLayer* layer = entry ? KeptLayerOf(h, kept) : nullptr;
        if (layer) {
            ok = WriteDocWithLayer(src, out, h, *layer);
        } else if (KeepRecord(h.id, h.attr, h.payload, entry, form)) {
            Log("    WRITE");
            ok = WriteKeptRecord(src, out, h, stampSend);
        } else {
            ok = FioSeek(src, h.payload + int64_t(h.length), SEEK_SET) == h.payload + int64_t(h.length);
            if (!ok) FioError |= FIO_SHORT_READ;
        }
        if (h.length) Log("delX:%lld", h.length);
        if (!ok) return false;
    }

    if (entry) {
        // Attached files go out in the order of this list, not that of KDocAry. Entries without
        // bit 0 are skipped, since their records were handled in the loop above.
        for (uint16_t index : p.AttachmentOrder) {
            if (index >= p.KDocAry.size()) {
                WriteDbgLog(qrx::SJ("!!!ary の範囲を超えた使用!!!").c_str());
                continue;
            }
            const KDoc& d = p.KDocAry[index];
            if (!(d.attribute & 1)) continue;
            if (held.On()) {
                // Three sources for the body: the held state while the document is locked, the
                // source package when there is no extracted copy, and otherwise the extracted
                // copy.
                if (!held.WriteDocRecordOf(index, src, out)) return false;
            } else if (AttachmentInPackageOnly(index)) {
                if (!WriteDocRecordFromSource(d, p.TkmxAry[index].bodyOffset, src, out)) return false;
            } else if (WriteDocRecord(d, out) != 0) {
                return false;
            }
        }
    }

    if (items) {
        const std::string values = BuildAdTxtText(*items);
        if (!values.empty()) {
            if (values.size() + 1 > UINT32_MAX) {
                FioError |= FIO_WRITE_FAILED;
                return false;
            }
            if (!PutRecordHead(out, WQDID_ADTXT, 0, uint32_t(values.size() + 1)) ||
                !PutBytes(out, values.c_str(), values.size() + 1))
                return false;
        }
    }

    // The test must match the one in KeepRecord, which dropped the stored layer on the same
    // condition; if they differed, the package would hold two layers or none.
    if (entry && entry->IsChanged() && !WriteLayerRecord(out, WQDID_ADPIC, *entry)) return false;
    if (form && form->IsChanged() && !WriteLayerRecord(out, WQDID_ADBASE, *form)) return false;

    if (held.On()) {
        WriteDbgLog("wqd_WrtSdir: the stored files as held");
        if (!held.WriteStoredRecords(src, out)) return false;
    } else if (GetSessionTempFolder()[0] != '\0') {
        WriteDbgLog("wqd_WrtSdir");
        if (!WriteStoredFiles(out, skip)) return false;
    }
    return true;
}

}  // namespace

int AppendTxtToFile(const char* source, const char* target, const Tkdats* items, GFILE_DATA* entry, GFILE_DATA* form,
                    bool stampSend) {
    return AppendTxtToFile(source, target, items, entry, form, stampSend, {});
}

int AppendTxtToFile(const char* source, const char* target, const Tkdats* items, GFILE_DATA* entry, GFILE_DATA* form,
                    bool stampSend, const std::vector<KeptEntryLayer>& kept) {
    // The new package is built in a work file in the target's folder and takes the target's name
    // only once complete, so a failure before that leaves an existing target as it was. Returns 1
    // on success and 0 on failure, with the cause in FioError.
    const std::string src = source ? source : "";
    const std::string dst = target ? target : "";
    WriteDbgLog("AppendTxtToFile Start");
    g_failureShown = false;
    LogText("rname:", src);
    LogText("wname:", dst);

    int in = FioOpenRead(src.c_str());
    if (in < 0) {
        ShowOpenError(src, "ropen err");
        return 0;
    }
    // The layers read their pages from the source while they are written:
    // the source cannot also be the target.
    std::string work;
    int out = -1, error = 0;  // error 0: the target is the source, or none
    bool atList = false;
    if (!dst.empty() && !SameFile(src, dst)) {
        // A name longer than the file system takes is said before anything
        // is written: the work file beside it would be made under a cut name
        // and fail only as it takes the target's.
        const std::string linux = qrx::ToLinuxPath(dst);
        // Only the last part of the path counts: "/home/a/b.wqd" has 13 bytes and its last slash
        // at 7, so 13 - 8 = 5. Without a slash, rfind's npos plus 1 is 0 and the whole text is
        // measured.
        if (linux.size() - (linux.rfind('/') + 1) > NAME_MAX) {
            error = ENAMETOOLONG;
        } else if (FioIsReadOnly(dst.c_str())) {
            error = EACCES;
        } else {
            out = gfile_detail::CreateUniqueFile(gfile_detail::FolderOf(dst), "~WQ", "TMP", work);
            // Taken at once, because a later call may change errno. It is used only when out is
            // negative.
            error = errno;
            atList = out < 0 && qrx::WorkFileListFailed();
        }
    }
    if (out < 0) {
        FioClose(in);
        ShowCreateError(dst, error, atList);
        FioError |= FIO_CREATE_FAILED;
        return 0;
    }
    FioError = 0;

    // The working copy and the target never store themselves.
    std::vector<std::string> skip{work, dst};
    bool ok = RewriteInto(in, out, items, entry, form, stampSend, skip, kept);
    // Read before the files are closed and joined with what closing adds, so that neither hides
    // the other. Closing the work file can itself fail, and it is closed before it takes the
    // target's name.
    int word = FioError;
    FioClose(in);
    if (FioCloseTracked(out) != 0) ok = false;
    word |= FioError;
    if (ok && word == 0 && !gfile_detail::ReplaceWith(work, dst)) {
        word |= FIO_CREATE_FAILED;
        ok = false;
    }
    if (!ok || word != 0) {
        qrx::DeleteFileAt(work);
        // A failure must not leave FioError at 0, or the caller would find no cause.
        FioError = word ? word : FIO_WRITE_FAILED;
        Log("AppendTxtToFile failed: %lld", FioError);
        return 0;
    }
    FioError = 0;
    WriteDbgLog("AppendTxtToFile End");
    return 1;
}

int AppendTxtToHandle(const char* source, int out, const Tkdats* items, GFILE_DATA* entry, GFILE_DATA* form,
                      const std::vector<KeptEntryLayer>& kept) {
    // out belongs to the caller: it is not closed here, and after a failure it holds whatever was
    // written so far. The send record keeps its stored time, as no stamping is asked for.
    const std::string src = source ? source : "";
    g_failureShown = false;
    int in = FioOpenRead(src.c_str());
    if (in < 0) {
        ShowOpenError(src, "ropen err");
        return 0;
    }
    FioError = 0;
    // No file of ours is being written: the working folder is stored whole.
    bool ok = RewriteInto(in, out, items, entry, form, false, {}, kept);
    const int word = FioError;
    FioClose(in);
    FioError = ok && word == 0 ? 0 : (word ? word : FIO_WRITE_FAILED);
    return FioError == 0 ? 1 : 0;
}

// Puts a new seal list record right after the 4 leading bytes and copies each source record behind
// it unchanged, with none dropped or rewritten. Failures are returned without a box.
int CopyPackageWithStampList(const char* source, const char* target) {
    const std::string src = source ? source : "";
    const std::string dst = target ? target : "";
    g_failureShown = false;
    int in = FioOpenRead(src.c_str());
    if (in < 0) return 0;
    std::string work;
    int out = -1;
    if (!dst.empty() && !SameFile(src, dst) && !FioIsReadOnly(dst.c_str()))
        out = gfile_detail::CreateUniqueFile(gfile_detail::FolderOf(dst), "~WQ", "TMP", work);
    if (out < 0) {
        FioClose(in);
        FioError |= FIO_CREATE_FAILED;
        return 0;
    }
    FioError = 0;
    const int64_t size = FioFileSize(in);
    bool ok = size >= 4 && CopyBytes(in, out, 4, 4) && WriteStampListChunk(out);
    while (ok && FioTell(in) != size) {
        RecordHead h;
        // The parts run left to right: reading the head leaves the source at the payload, which
        // CopyBytes then takes.
        ok = ReadRecordHead(in, size, h) && PutRecordHead(out, h.id, h.attr, h.length) &&
             CopyBytes(in, out, h.length, kPackageCopyBlock);
    }
    if (size < 4) FioError |= FIO_SHORT_READ;
    int word = FioError;
    FioClose(in);
    if (FioCloseTracked(out) != 0) ok = false;
    word |= FioError;
    if (ok && word == 0 && !gfile_detail::ReplaceWith(work, dst)) ok = false;
    if (!ok || word != 0) {
        qrx::DeleteFileAt(work);
        FioError = word ? word : FIO_WRITE_FAILED;
        return 0;
    }
    FioError = 0;
    return 1;
}

bool RewriteFailureShown() { return g_failureShown; }

// Writes the time into the file in place, so its length and other records stay untouched. Returns
// false when the file cannot be opened, is no package or has no such record long enough.
bool StampSend2Record(const char* path) {
    PackageState& p = Package();
    const SendStampBytes zero{};
    // A stamp other than zero means this was done before; the file is left alone and the first
    // time stands.
    if (p.Send2Stamp != zero) return true;
    int h = qrx::FileOpen(path ? path : "", qrx::kOpenReadWrite);
    if (h < 0) return false;
    const int64_t size = FioFileSize(h);
    unsigned char magic[4];
    bool found = false;
    if (size >= 4 && qrx::FileRead(h, magic, 4) == 4) {
        RecordReader r(magic, 4);
        if (r.U16() == kPackageMagic && r.U16() == kPackageVersion) {
            // A damaged record met during the search sets error flags; the old value is put back
            // so that they do not count against other file work.
            const int saved = FioError;
            RecordHead rec;
            while (FioTell(h) != size && ReadRecordHead(h, size, rec)) {
                if (rec.id == WQDID_SND2 && rec.length >= kStampOffset + 8) {
                    SendStampBytes stamp;
                    MakeSendStamp(stamp, false);
                    const int64_t at = rec.payload + int64_t(kStampOffset);
                    found = FioSeek(h, at, SEEK_SET) == at && qrx::FileWrite(h, stamp.data(), stamp.size()) == 8;
                    // Kept only after all 8 bytes were written, so a failed attempt can be made
                    // again.
                    if (found) p.Send2Stamp = stamp;
                    break;
                }
                if (FioSeek(h, rec.payload + int64_t(rec.length), SEEK_SET) < 0) break;
            }
            FioError = saved;
        }
    }
    qrx::FileClose(h);
    return found;
}
