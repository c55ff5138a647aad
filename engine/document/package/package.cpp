/*
 * Walks a document package record by record and gathers what it finds in the single process-wide
 * state behind Package(). ReadDocumentPackage checks the header, then hands each record to a
 * PackageRead, which fills the state and writes attached files out as temporary copies. After each
 * record the walk moves to the end its length gives, so a reader may stop early. A fault noticed
 * in a record deletes the copies made so far, resets the state and closes the handle.
 * SeekAttachment and the name getter then work on that state, while ReadWqdTextHeader fills the
 * same state from a tagged text document.
 */
#include "engine/document/package/package.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/common/env/applog.h"
#include "engine/common/env/engine_state.h"
#include "engine/common/env/fio.h"
#include "engine/common/env/fio_failure.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/items/record_io.h"
#include "engine/document/package/attachments.h"
#include "engine/document/package/held_files.h"
#include "engine/document/package/package_p.h"
#include "engine/document/package/tagged_file.h"
#include "engine/library/open_library.h"
#include "engine/library/tree/mtree.h"
#include "platform/clock.h"
#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/profile.h"

namespace {

using namespace package_detail;

// Indexes of the display order are 16-bit.
constexpr size_t kMaxEntries = 0xFFFF;

// What a record of the id holds, in the words a message uses (CP932).
std::string RecordKindText(uint16_t id) {
    // Each text ends in the linking particle, so RecordPlace can set it directly before its
    // closing word. An id not listed gives an empty text and the sentence still reads correctly.
    switch (id) {
        case WQDID_SND:
        case WQDID_SND2:
            return qrx::SJ("送信者の");
        case WQDID_SITE:
            return qrx::SJ("現場の");
        case WQDID_DOC:
            return qrx::SJ("書類の");
        case WQDID_HAN:
        case WQDID_HACK:
            return qrx::SJ("印の");
        case WQDID_MAIL:
            return qrx::SJ("メール見出しの");
        case WQDID_ADTXT:
            return qrx::SJ("記入値の");
        case WQDID_ADATR:
            return qrx::SJ("属性の");
        case WQDID_ADJPG:
            return qrx::SJ("画像の");
        case WQDID_ADPIC:
        case WQDID_ADBASE:
            return qrx::SJ("図面の");
        case WQDID_SVRINF:
            return qrx::SJ("サーバー情報の");
        case WQDID_ITEMMAP:
            return qrx::SJ("項目対応の");
        case WQDID_ADSDIR:
            return qrx::SJ("格納ファイルの");
        default:
            return std::string();
    }
}

// Where in the package a record lies, as a message says it: "位置 417 の
// 現場のレコード".
std::string RecordPlace(int64_t pos, uint16_t id, bool known) {
    // With known false the id is not looked at: the record's head could not be read, so there is
    // no kind to name. Position 417 then gives "位置 417 のレコード".
    return qrx::SJ("位置 ") + std::to_string(pos) + qrx::SJ(" の") + (known ? RecordKindText(id) : std::string()) +
           qrx::SJ("レコード");
}

// The value is whatever number explains the fault, a length, a count or an offset depending on the
// caller. A line longer than the buffer is cut by snprintf, not written past it.
void LogFault(const char* kind, const char* what, uint16_t id, uint64_t value) {
    char line[160];
    std::snprintf(line, sizeof line, "ReadDocumentPackage %s: %s (record %04x, %llu)", kind, what, id,
                  static_cast<unsigned long long>(value));
    WriteDbgLog(line);
}

// One read of a package: what it extracted, so a refused package leaves
// nothing behind.
class PackageRead {
public:
    // The handle is borrowed: this class reads through it but leaves closing it to
    // ReadDocumentPackage and Refuse.
    explicit PackageRead(int handle) : h_(handle) {}
    // Expects the handle at the payload and len already checked against the bytes left in the
    // file. False means the package must be refused; it has been logged by then.
    bool Record(uint16_t id, uint16_t attr, uint32_t len, int64_t payload);
    void DropExtracted() {
        for (const std::string& path : extracted_) DeleteAttachmentCopy(path);
        extracted_.clear();
    }
    // Tells the user which attached files and which stored files could not
    // be extracted.
    void ReportNotExtracted() const;

private:
    bool Doc(uint16_t attr, uint32_t len, int64_t payload);
    bool Send(uint16_t id, uint16_t attr, uint32_t len);
    bool Site(uint32_t len);
    bool SealText(uint16_t id, uint32_t len);
    bool Mail(uint32_t len);
    // Answers false every time, so a reader can log and fail in one return statement, or chain it
    // behind || to run when the read before it failed.
    bool Damaged(const char* what, uint16_t id, uint64_t value) {
        LogFault("damaged", what, id, value);
        return false;
    }

    int h_;
    // One block for every attached file's copy.
    std::string copyBlock_;
    // Full paths of finished copies. A copy enters this list once it is written and closed without
    // error; until then Doc has to delete it itself.
    std::vector<std::string> extracted_;
    // Names as the package gives them, collected during the walk and shown together at its end.
    std::vector<std::string> notExtracted_;
    std::vector<std::string> storedNotExtracted_;
};

// Two boxes, because the consequences differ: an attached file that was not extracted cannot be
// opened, a stored file is left out when the document is saved.
void PackageRead::ReportNotExtracted() const {
    if (!notExtracted_.empty()) {
        const std::string text =
            qrx::SJ("添付ファイルを取り出せませんでした。このファイルは開けません。\n") + NameLines(notExtracted_);
        AppMessageBox(0, text.c_str(), nullptr, qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
    }
    if (!storedNotExtracted_.empty()) {
        const std::string text =
            qrx::SJ("格納ファイルを取り出せませんでした。このファイルは書類の保存に含まれません。\n") +
            NameLines(storedNotExtracted_);
        AppMessageBox(0, text.c_str(), nullptr, qrx::MB_OK | qrx::MB_ICONEXCLAMATION);
    }
}

// The payload is the 96 fixed bytes, then the file's body, then c bytes of settings. With len 1096
// and c 40, 1000 bytes follow the fixed part: the first 960 are the body and the last 40 the
// settings.
bool PackageRead::Doc(uint16_t attr, uint32_t len, int64_t payload) {
    PackageState& p = Package();
    // Has to come before the subtraction below: the lengths are unsigned, and a shorter record
    // would wrap round to a huge body length.
    if (len < kDocPayloadFixed) return Damaged("document length", WQDID_DOC, len);
    // At most 65535 entries, so the highest index stored is 65534 and fits the 16-bit display
    // order.
    if (p.KDocAry.size() >= kMaxEntries) return Damaged("too many entries", WQDID_DOC, p.KDocAry.size());
    std::string head;
    if (!ReadExact(h_, head, kDocPayloadFixed)) return Damaged("short document head", WQDID_DOC, len);
    RecordReader r(head);
    // Passes the name (32) and the title (60) to reach c; both are taken from the same block by
    // offset further down.
    r.Skip(92);
    uint32_t c = r.U32();
    KDoc d;
    d.attribute = int16_t(attr);
    d.name = FieldText(head, 0, 32);
    d.title = FieldText(head, 32, 60);
    Tkmx m;
    int64_t body = payload + int64_t(kDocPayloadFixed);
    // Tkmx keeps the offset in 32 signed bits; a larger one would turn negative and read as an
    // entry without a body.
    if (body > INT32_MAX) return Damaged("offset past 2 GiB", WQDID_DOC, uint64_t(body));
    m.bodyOffset = int32_t(body);
    // Without bit 0 nothing after the fixed part is read here, and the entry has neither a copy
    // nor settings.
    if (attr & 1) {
        uint64_t bodyLen = len - kDocPayloadFixed;
        if (c > 0) {
            // Checked before c is taken off, since bodyLen would wrap below zero.
            if (c > bodyLen) return Damaged("settings length", WQDID_DOC, c);
            if (c > kPackageTextMax) return Damaged("settings length", WQDID_DOC, c);
            bodyLen -= c;
        }
        std::string tempName;
        int out = CreateAttachmentCopy(d.name, tempName);
        // A copy that cannot be created does not stop the read. The body is still read through, so
        // that a cut file is noticed and the handle arrives at the settings behind it.
        bool written = out >= 0;
        std::string& block = copyBlock_;
        // A body of 2.5 MiB goes through in blocks of 1, 1 and 0.5 MiB. An empty body skips the
        // loop and still gets its empty copy.
        for (uint64_t left = bodyLen; left > 0;) {
            size_t n = size_t(std::min<uint64_t>(left, kPackageCopyBlock));
            // The unfinished copy is not in extracted_ yet, so DropExtracted would miss it. It is
            // closed first and then deleted.
            if (!ReadExact(h_, block, n)) {
                if (out >= 0) FioClose(out);
                if (!tempName.empty()) DeleteAttachmentCopy(TempPathOf(tempName));
                return Damaged("short attached file", WQDID_DOC, bodyLen);
            }
            if (written && FioWrite(out, block.data(), n) != long(n)) written = false;
            left -= n;
        }
        // A failing close counts as a failed write, because data still buffered may be lost at
        // that point.
        if (out >= 0 && FioCloseTracked(out) != 0) written = false;
        if (written) {
            std::string path = TempPathOf(tempName);
            extracted_.push_back(path);
            d.tempName = tempName;
            m.icon = LookupAttachmentIcon(path);
        } else {
            // Still listed; without a copy it cannot be opened, and a
            // rewrite takes its bytes from the package itself.
            if (out >= 0) DeleteAttachmentCopy(TempPathOf(tempName));
            LogFault("warn", "attached file not extracted", WQDID_DOC, bodyLen);
            notExtracted_.push_back(d.name);
        }
        if (c > 0 && !ReadTextBytes(h_, c, d.settings)) return Damaged("short settings", WQDID_DOC, c);
    }
    // The index is taken before the entry is appended, so the first entry gets 0. All three lists
    // grow together here; SeekAttachment relies on the same index fitting KDocAry and TkmxAry.
    p.AttachmentOrder.push_back(uint16_t(p.KDocAry.size()));
    p.KDocAry.push_back(std::move(d));
    p.TkmxAry.push_back(m);
    return true;
}

// Both ids share one layout: name at 0, stamp at 32, text at 40, ending at 296. The id decides
// which set of fields is filled, and a later record of the same id replaces the earlier one.
bool PackageRead::Send(uint16_t id, uint16_t attr, uint32_t len) {
    if (len < kSendPayload) return Damaged("send record length", id, len);
    std::string raw;
    if (!ReadExact(h_, raw, kSendPayload)) return Damaged("short send record", id, len);
    PackageState& p = Package();
    SendStampBytes stamp;
    std::memcpy(stamp.data(), raw.data() + 32, stamp.size());
    if (id == WQDID_SND) {
        p.SendName = FieldText(raw, 0, 32);
        p.SendStamp = stamp;
        p.SendText = FieldText(raw, 40, 256);
        // Bit 1 can set the mark but not clear it, so one such record among several is enough.
        if (attr & 2) p.SampleMark = 1;
    } else {
        p.Send2Name = FieldText(raw, 0, 32);
        p.Send2Stamp = stamp;
        p.Send2Text = FieldText(raw, 40, 256);
    }
    return true;
}

bool PackageRead::Site(uint32_t len) {
    if (len < kSitePayloadFixed) return Damaged("site record length", WQDID_SITE, len);
    std::string raw;
    if (!ReadExact(h_, raw, kSitePayloadFixed)) return Damaged("short site record", WQDID_SITE, len);
    RecordReader r(raw);
    // 288 is the 32 leading bytes plus the 256 of the name; the extra length n follows.
    r.Skip(288);
    uint32_t n = r.U32();
    // The extra bytes are not read, but a length that does not fit the record still marks the
    // package as damaged, before SiteName is touched.
    if (n > len - kSitePayloadFixed) return Damaged("site extra length", WQDID_SITE, n);
    Package().SiteName = FieldText(raw, 32, 256);
    return true;
}

bool PackageRead::SealText(uint16_t id, uint32_t len) {
    if (len < kSealPayloadFixed) return Damaged("seal record length", id, len);
    std::string raw;
    if (!ReadExact(h_, raw, kSealPayloadFixed)) return Damaged("short seal record", id, len);
    RecordReader r(raw);
    // Passes the name (32) and the title (64); the length of the seal text follows.
    r.Skip(96);
    uint32_t n = r.U32();
    if (n > len - kSealPayloadFixed) return Damaged("seal text length", id, n);
    std::string text;
    if (!ReadTextBytes(h_, n, text)) return Damaged("seal text", id, n);
    PackageState& p = Package();
    // A 0x0701 record is parsed twice: into a list of its own, one per record, and then, like a
    // 0x0501 record, into the document's seal list.
    if (id == WQDID_HACK) {
        XHanAry received;
        received.FromText(text, true, false);
        p.ReceivedSealLists.push_back(std::move(received));
        p.SealListReceived = 1;
    }
    GetDocumentSealList().FromText(text, false, false);
    return true;
}

// The block holds entries parted by byte 1, each a key and a value parted by byte 2. An unknown
// key is passed over, and of a repeated key the last value stays.
bool PackageRead::Mail(uint32_t len) {
    std::string block;
    if (!ReadTextBytes(h_, len, block)) return Damaged("mail header", WQDID_MAIL, len);
    MailHeaderFields& m = Package().MailHeader;
    size_t start = 0;
    // The comparison includes the end, so an empty block or a closing separator gives one empty
    // entry, which matches no key. The last entry puts start at size + 1 and ends the loop.
    while (start <= block.size()) {
        size_t end = block.find('\x01', start);
        if (end == std::string::npos) end = block.size();
        std::string_view entry(block.data() + start, end - start);
        size_t sep = entry.find('\x02');
        // Without a separator, sep is npos and the whole entry becomes the key, with an empty
        // value.
        std::string_view key = entry.substr(0, sep);
        std::string value(sep == std::string_view::npos ? std::string_view() : entry.substr(sep + 1));
        if (key == "GNBNAME")
            m.gnbName = value;
        else if (key == "USRDIR")
            m.usrDir = value;
        else if (key == "KSXNAME")
            m.ksxName = value;
        else if (key == "DOCNAME")
            m.docName = value;
        else if (key == "LIBNAME")
            m.libName = value;
        else if (key == "DOCDATE")
            m.docDate = value;
        else if (key == "DOCCMNT")
            m.docCmnt = value;
        else if (key == "SENDER")
            m.sender = value;
        start = end + 1;
    }
    Package().MailHeaderPresent = 1;
    return true;
}

bool PackageRead::Record(uint16_t id, uint16_t attr, uint32_t len, int64_t payload) {
    PackageState& p = Package();
    switch (id) {
        case WQDID_DOC:
            return Doc(attr, len, payload);
        case WQDID_SND:
        case WQDID_SND2:
            return Send(id, attr, len);
        case WQDID_SITE:
            return Site(len);
        case WQDID_HAN:
        case WQDID_HACK:
            return SealText(id, len);
        case WQDID_MAIL:
            return Mail(len);
        case WQDID_ADTXT:
            return ReadAdTxtRecord(h_, attr, len) || Damaged("text values", id, len);
        case WQDID_ADATR:
            return ReadAdAtrRecord(h_, attr, len) || Damaged("attribute list", id, len);
        case WQDID_ADJPG:
            return ReadAdJpgRecord(h_, len) || Damaged("picture record", id, len);
        case WQDID_ADPIC:
        case WQDID_ADBASE:
            // Just the place of the layer is kept; its bytes stay in the package. A shorter
            // payload is passed over without a fault and leaves the offset unchanged. A kept
            // offset cannot be 0, the mark for none, since the file header and the record head
            // come before it.
            if (len >= 16) {
                if (payload > INT32_MAX) return Damaged("offset past 2 GiB", id, uint64_t(payload));
                (id == WQDID_ADPIC ? p.EntryLayerOffset : p.FormLayerOffset) = int32_t(payload);
            }
            return true;
        case WQDID_SVRINF:
            return ReadHeaderTextChunk(h_, attr, len) || Damaged("header text", id, len);
        case WQDID_ITEMMAP:
            return ReadTextBytes(h_, len, p.PackageItemMap) || Damaged("item map", id, len);
        case WQDID_ADSDIR: {
            std::string left;
            // Two outcomes are kept apart: false refuses the whole package, while a name in left
            // is merely reported at the end and the read goes on.
            if (!ExtractStoredFile(h_, len, left)) return Damaged("stored file", id, len);
            if (!left.empty()) storedNotExtracted_.push_back(left);
            return true;
        }
        default:
            return true;  // skipped by its length
    }
}

// Must run after ResetPackageState, which would wipe the mail address again.
void ReadUnitSettingsForPackage() {
    PackageState& p = Package();
    p.OwnMailAddress = ReadIniWithFallback(UnitIniPath(), kUnitIniFallback, "RIVEV", "GUAdr", "", 128);
    int flag = qrx::GetProfileInt("RIVEV", "PasoKetsuFlag", 999, UnitIniPath());
    // 999 stands for a missing key, so the second file is asked just then. A 0 in the first file
    // is an answer and stays; missing in both gives 0.
    if (flag == 999) flag = qrx::GetProfileInt("RIVEV", "PasoKetsuFlag", 999, kUnitIniFallback);
    GetEngineState().electronicSeal = (flag != 999 && flag != 0) ? 1 : 0;
}

// Ends a failed walk and answers 0 for the caller to return. The cause has to be noted before this
// call, because the handle is closed here. The error bit is added to those already set.
int Refuse(int handle, PackageRead* read) {
    FioError |= FIO_SHORT_READ;
    if (read) read->DropExtracted();
    ResetPackageState();
    FioClose(handle);
    return 0;
}

}  // namespace

// Built on the first call. A reset assigns into this same object, so a reference to the state
// stays good across it, but references to entries inside its lists do not.
PackageState& Package() {
    static PackageState state;
    return state;
}

void ResetPackageState() {
    // The operation log asks the open document whether it may be edited.
    SetEditingAllowedQuery([] { return Package().EditingAllowed != 0; });
    Package() = PackageState{};
    // The seal list lives outside PackageState, so the assignment above does not reach it.
    GetDocumentSealList().Clear();
    // What an earlier document held is nothing of this one.
    ReleaseHeldFiles();
}

int ReadDocumentPackage(ModuleInstance instance, int handle) {
    std::srand(unsigned(qrx::FileTimeNowUtc() / 10000));
    // Comes before the handle is checked, so an open that failed also leaves nothing of the
    // earlier document. The instance and the unit settings are set afterwards, or the reset would
    // clear them.
    ResetPackageState();
    Package().moduleInstance = instance;
    ReadUnitSettingsForPackage();
    if (handle < 0) return 0;

    // What was wrong is noted for the file (a read the system failed has
    // noted its own cause), so the message can say it.
    auto damaged = [handle](qrx::Cause cause, const std::string& where) {
        if (!(FioError & FIO_READ_FAILED)) FioNoteDamaged(handle, cause, where);
    };
    const int64_t size = FioFileSize(handle);
    std::string head;
    // Fewer than four bytes: an empty file is told apart from one with 1 to 3 bytes, which is
    // reported as having the wrong format.
    if (!ReadExact(handle, head, 4)) {
        if (size == 0)
            damaged(qrx::Cause::Empty, std::string());
        else
            damaged(qrx::Cause::Damaged, qrx::SJ("書類パッケージの形式ではありません"));
        FioClose(handle);
        return 0;
    }
    {
        RecordReader r(head);
        // Read in this order, low byte first: a valid file starts with the bytes 55 0B 01 00.
        uint16_t magic = r.U16(), version = r.U16();
        if (magic != kPackageMagic || version != kPackageVersion) {
            damaged(qrx::Cause::Damaged, qrx::SJ("書類パッケージの形式ではありません"));
            FioClose(handle);
            return 0;
        }
    }
    PackageRead read(handle);
    for (;;) {
        int64_t pos = FioTell(handle);
        // A position past the size would wrap in the unsigned subtraction below.
        if (pos < 0 || size < pos) return Refuse(handle, &read);
        uint64_t left = uint64_t(size - pos);
        // The one regular end: the last record stops exactly at the end of the file. 1 to 7 bytes
        // more are a cut record head.
        if (left == 0) break;
        if (left < 8) {
            LogFault("damaged", "cut record head", 0, left);
            damaged(qrx::Cause::Cut, RecordPlace(pos, 0, false));
            return Refuse(handle, &read);
        }
        std::string rec;
        if (!ReadExact(handle, rec, 8)) {
            damaged(qrx::Cause::Cut, RecordPlace(pos, 0, false));
            return Refuse(handle, &read);
        }
        RecordReader r(rec);
        uint16_t id = r.U16(), attr = r.U16();
        uint32_t len = r.U32();
        // left is at least 8 here, so the subtraction cannot wrap. In a file of 500 bytes, a
        // record at 417 has 83 bytes left and may carry a payload of up to 75.
        if (len > left - 8) {
            LogFault("damaged", "record longer than the file", id, len);
            damaged(qrx::Cause::Cut, RecordPlace(pos, id, true));
            return Refuse(handle, &read);
        }
        const int64_t payload = pos + 8;
        if (!read.Record(id, attr, len, payload)) {
            damaged(qrx::Cause::Damaged, RecordPlace(pos, id, true));
            return Refuse(handle, &read);
        }
        // Every record ends where its length says, whatever its reader took.
        if (FioSeek(handle, payload + int64_t(len), SEEK_SET) != payload + int64_t(len)) {
            damaged(qrx::Cause::Cut, RecordPlace(pos, id, true));
            return Refuse(handle, &read);
        }
    }
    // The answer is the number of entries, so a well-formed package without one has to count as a
    // failure.
    if (Package().KDocAry.empty()) {
        damaged(qrx::Cause::Damaged, qrx::SJ("書類が入っていません"));
        FioClose(handle);
        return 0;
    }
    // Shown once the whole package has been accepted; a refused one does not bother the user with
    // single files.
    read.ReportNotExtracted();
    return int(Package().KDocAry.size());
}

// Besides moving the handle, this makes the entry the current one: its name and title go into the
// state and its title into the library note.
int SeekAttachment(int handle, int n) {
    PackageState& p = Package();
    const int count = int(p.AttachmentOrder.size());
    if (p.KDocAry.empty() || count == 0) return -1;
    // Brings n into range: of three entries, -2 gives the first (0) and 7 the last (2).
    if (n < 1) n = 0;
    if (n >= count) n = count - 1;
    // n is a display position; the order list turns it into the index that both parallel lists
    // share.
    size_t index = p.AttachmentOrder[size_t(n)];
    if (index >= p.KDocAry.size() || index >= p.TkmxAry.size()) return -1;
    const KDoc& d = p.KDocAry[index];
    int32_t body = p.TkmxAry[index].bodyOffset;
    // A file attached in this session has no body in the package.
    if (body >= 0 && handle >= 0) FioSeek(handle, body, SEEK_SET);
    p.CurrentDocName = d.name;
    p.CurrentDocTitle = d.title;
    CurrentLibraryNote().SetTitle(d.title);
    return d.attribute;
}

// Gives what SeekAttachment or ReadWqdTextHeader set last; both are empty after a reset.
void GetCurrentDocumentName(std::string& name, std::string& title) {
    name = Package().CurrentDocName;
    title = Package().CurrentDocTitle;
}

int ReadWqdTextHeader(const char* path) {
    PackageState& p = Package();
    p.NewSiteFlag = 0;
    p.ConversionMode = 0;
    // The header is read into locals first, because the reset below would wipe fields filled
    // directly.
    std::string title, name, site, sendText, siteMode, convMode;
    // A file that is no tagged document leaves the open package as it was.
    if (ReadTaggedFileHeader(path, title, name, site, sendText, siteMode, convMode) != 0) return -1;
    // A new document: nothing of an earlier package (entries, editing rights) stays.
    ResetPackageState();
    p.CurrentDocName = name;
    p.CurrentDocTitle = title;
    CurrentLibraryNote().SetTitle(title);
    p.SiteName = site;
    p.SendText = sendText;
    // Just the exact text "NEW" sets the flag. In the next line a mode that does not start with a
    // number gives 0.
    p.NewSiteFlag = siteMode == "NEW" ? 1 : 0;
    p.ConversionMode = int32_t(std::strtol(convMode.c_str(), nullptr, 10));
    return 0;
}

// The year takes two bytes, low byte first: 2000 is 0x07D0 and gives D0 07. Month to second take
// one byte each, and the eighth byte stays 0.
void MakeSendStamp(SendStampBytes& stamp, bool clear) {
    stamp.fill(0);
    if (clear) return;
    qrx::LocalTime t = qrx::GetLocalTime();
    stamp[0] = uint8_t(t.year & 0xFF);
    stamp[1] = uint8_t((t.year >> 8) & 0xFF);
    stamp[2] = uint8_t(t.month);
    stamp[3] = uint8_t(t.day);
    stamp[4] = uint8_t(t.hour);
    stamp[5] = uint8_t(t.minute);
    stamp[6] = uint8_t(t.second);
}

// The names are literals, so the caller must not free them, and must test for null before printing
// one.
const char* PackageRecordName(uint16_t id) {
    switch (id) {
        case WQDID_SND:
            return "WQDID_SND";
        case WQDID_SND2:
            return "WQDID_SND2";
        case WQDID_SITE:
            return "WQDID_SITE";
        case WQDID_DOC:
            return "WQDID_DOC";
        case WQDID_HAN:
            return "WQDID_HAN";
        case WQDID_MAIL:
            return "WQDID_MAIL";
        case WQDID_HACK:
            return "WQDID_HACK";
        case WQDID_ADTXT:
            return "WQDID_ADTXT";
        case WQDID_ADPIC:
            return "WQDID_ADPIC";
        case WQDID_ADJPG:
            return "WQDID_ADJPG";
        case WQDID_ADATR:
            return "WQDID_ADATR";
        case WQDID_SVRINF:
            return "WQDID_SVRINF";
        case WQDID_ITEMMAP:
            return "WQDID_ITEMMAP";
        case WQDID_ADBASE:
            return "WQDID_ADBASE";
        case WQDID_ADSDIR:
            return "WQDID_ADSDIR";
        default:
            return nullptr;
    }
}

// Each name brings its own line break in front, and an empty list gives an empty text. Three names
// more than kNamesInABox are shown as that many lines and a closing "ほか3件".
std::string package_detail::NameLines(const std::vector<std::string>& names) {
    std::string lines;
    const size_t shown = std::min(names.size(), kNamesInABox);
    for (size_t i = 0; i < shown; ++i) lines += "\n" + names[i];
    if (names.size() > shown) {
        char more[64];
        std::snprintf(more, sizeof more, qrx::SJ("\nほか%zu件").c_str(), names.size() - shown);
        lines += more;
    }
    return lines;
}
