// Records of attachment data as the package reader takes them: text values
// and attribute lists kept as read, pictures located, stored working-folder
// files written back into the working folder.
#include <climits>
#include <cstdio>
#include <cstring>

#include "engine/common/env/applog.h"
#include "engine/common/env/fio.h"
#include "engine/common/env/workdir.h"
#include "engine/common/items/record_io.h"
#include "engine/document/package/attachments.h"
#include "engine/document/package/package.h"
#include "engine/document/package/package_p.h"
#include "platform/files.h"

using namespace package_detail;

namespace {
// A stored file's name with its NUL fits a Windows path component.
constexpr size_t kStoredNameMax = 260;
}  // namespace

bool ReadAdTxtRecord(int handle, uint16_t attribute, uint32_t length) {
    TADTXT t;
    t.attribute = int16_t(attribute);
    if (!ReadTextBytes(handle, length, t.text)) return false;
    Package().TADTXTARY.push_back(std::move(t));
    return true;
}

bool ReadAdAtrRecord(int handle, uint16_t attribute, uint32_t length) {
    TADATRTEXT t;
    t.attribute = int16_t(attribute);
    if (!ReadTextBytes(handle, length, t.text)) return false;
    Package().TADATRARY.push_back(std::move(t));
    return true;
}

bool ReadAdJpgRecord(int handle, uint32_t length) {
    if (length < kJpgPayloadFixed || length - kJpgPayloadFixed > uint32_t(INT32_MAX)) return false;
    std::string head;
    if (!ReadExact(handle, head, kJpgPayloadFixed)) return false;
    int64_t at = FioTell(handle);
    if (at < 0 || at > INT32_MAX) return false;
    RecordReader r(head);
    KJpg j;
    j.pending = 1;
    j.kind = r.U32();
    j.key = r.U32();
    j.frame = r.U32();
    j.offset = int32_t(at);
    j.size = int32_t(length - kJpgPayloadFixed);
    Package().KJpgAry.push_back(j);
    return true;
}

bool ExtractAdSdirFile(int handle, uint32_t length) {
    std::string notExtracted;
    return ExtractStoredFile(handle, length, notExtracted);
}

bool package_detail::ExtractStoredFile(int handle, uint32_t length, std::string& notExtracted) {
    notExtracted.clear();
    std::string lead;
    size_t probe = std::min<size_t>(length, kStoredNameMax);
    if (!ReadExact(handle, lead, probe)) return false;
    const void* nul = std::memchr(lead.data(), 0, lead.size());
    if (!nul) return false;  // a name without its end
    size_t nameLen = size_t(static_cast<const char*>(nul) - lead.data());
    std::string folder = GetSessionTempFolder();
    std::string base = SanitizeFileName(lead.substr(0, nameLen));
    // A name starting with "." is never written back, and would touch the
    // folder's own marks.
    if (folder.empty() || base.empty() || base[0] == '.') {
        WriteDbgLog(("ExtractAdSdirFile: passed over \"" + lead.substr(0, nameLen) + "\"").c_str());
        // Without a working folder no stored file is kept or written back.
        if (!folder.empty()) notExtracted = lead.substr(0, nameLen);
        return true;
    }
    std::string path = folder + "\\" + base;
    // Never through a link at the name, whoever put it there.
    int out = qrx::FileOpen(path, qrx::kOpenWrite | qrx::kOpenCreate | qrx::kOpenTruncate | qrx::kOpenNoLink);
    if (out < 0) {
        FioError |= FIO_CREATE_FAILED;
        WriteDbgLog(("ExtractAdSdirFile: cannot create " + path).c_str());
        notExtracted = base;
        return true;
    }
    // What was read past the name already belongs to the file.
    bool ok = true;
    size_t have = lead.size() - nameLen - 1;
    if (have && FioWrite(out, lead.data() + nameLen + 1, have) != long(have)) ok = false;
    std::string block;
    for (uint64_t left = uint64_t(length) - probe; left > 0;) {
        size_t n = size_t(std::min<uint64_t>(left, kPackageCopyBlock));
        if (!ReadExact(handle, block, n)) {
            qrx::FileClose(out);
            qrx::DeleteFileAt(path);
            return false;
        }
        if (ok && FioWrite(out, block.data(), n) != long(n)) ok = false;
        left -= n;
    }
    if (qrx::FileClose(out) != 0) ok = false;
    if (!ok) {
        // A cut copy would be sent on as if whole.
        qrx::DeleteFileAt(path);
        WriteDbgLog(("ExtractAdSdirFile: write failed " + path).c_str());
        notExtracted = base;
    }
    return true;
}

void ClearAdTxtList() { Package().TADTXTARY.clear(); }
void ClearAdAtrList() { Package().TADATRARY.clear(); }
