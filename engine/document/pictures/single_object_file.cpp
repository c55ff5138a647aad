/*
 * Writes one OLE object to a file of its own and copies picture files that a reference names into
 * an open output. The export and the header reader share the same eight leading bytes. The stream
 * call-backs reach the file through the shared KggStreamHandle, not through a parameter. Both
 * writers flush their RecordWriter before bulk data follows on the same handle.
 */
#include "engine/document/pictures/single_object_file.h"

#include <string_view>

#include "engine/common/env/applog.h"
#include "engine/common/env/fio.h"
#include "engine/common/items/record_io.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/env/workdir.h"
#include "engine/document/archive/archive.h"
#include "engine/document/pictures/fig_picframe.h"
#include "platform/files.h"
#include "platform/metafile/metafile.h"
#include "platform/msgbox.h"
#include "platform/work_files.h"

namespace {

constexpr const char* kExportObjectName = "KGG_Object";

// The two spellings of the metafile extension that references use.
bool IsMetafileName(std::string_view name) {
    // The length test comes first because substr throws when its start lies past the end, as
    // size() - 4 would for "a".
    return name.size() >= 4 && (name.substr(name.size() - 4) == ".WMF" || name.substr(name.size() - 4) == ".wmf");
}

// Opens the first of the paths that opens; -1 when none does.
int OpenFirst(std::initializer_list<std::string> paths) {
    for (const std::string& p : paths) {
        int h = FioOpenRead(p.c_str());
        if (h >= 0) return h;
    }
    return -1;
}

std::string SysPath(unsigned kind, const std::string& name, const char* ext) {
    std::string out;
    MakeSysPathStr(out, kind, name.c_str(), ext);
    return out;
}

}  // namespace

bool ReadKggHeader(int handle, KggHeader& out) {
    RecordReader in(handle);
    const std::uint16_t magic = in.U16();
    // The fields are filled before the magic is checked, so they mean something only when the
    // result is true.
    out.oleType = in.I16();
    out.size = in.U32();
    in.Sync();
    return in.ok() && magic == kKggMagic;
}

int ExportOleObjectFile(qrx::Hwnd window, const char* path, int oleType, _XOLEOBJECT* object) {
    const std::string target = path ? path : "";
    // Written beside the target into a work file of this process's own,
    // listed, and put in its place once whole.
    std::string work;
    const int handle = FioCreateWork(target, ".~cp", work);
    if (handle < 0) return -1;

    bool failed = false;
    {
        KggStreamScope scope(handle);
        LHCLIENTDOC doc = 0;
        OleRegisterClientDoc(GetAppName(), target.c_str(), 0, &doc);
        KggCallbackTables tables;
        _XOLECLIENT client;
        client.lpvtbl = &tables.client;
        _XOLESTREAM stream;
        stream.lpstbl = &tables.stream;
        _XOLEOBJECT* clone = nullptr;
        OleClone(object, &client, doc, kExportObjectName, &clone);

        std::uint32_t size = 0;
        OleQuerySize(clone, &size);
        // Cleared here so that the test after the save sees only errors of this write, not one
        // left from earlier.
        FioError = 0;
        {
            RecordWriter out(handle);
            out.U16(kKggMagic);
            out.I16(int16_t(oleType));
            out.U32(size);
            // The header must reach the file before OleSaveToStream writes behind it through the
            // call-backs.
            out.Flush();
        }
        const OLESTATUS saved = clone ? OleSaveToStream(clone, &stream) : OLESTATUS(qrx::ole1::kBadObject);
        failed = saved != 0 || FioError != 0;
        // The close comes before ReplaceFileWith, and a failing close counts as a failed save, so
        // that a work file not fully written does not replace the target.
        if (FioCloseTracked(handle) != 0) failed = true;
        OleSavedClientDoc(doc);
        // The clone was made in the client document, so it goes before the document is revoked.
        if (clone) OleDelete(clone);
        OleRevokeClientDoc(doc);
    }
    if (!failed && !qrx::ReplaceFileWith(work, target)) failed = true;
    if (failed) {
        qrx::DeleteFileAt(work);
        AppMessageBox(window, "OleSave Err", nullptr, qrx::MB_OK);
        return -1;
    }
    return 0;
}

int AppendReferencedPicture(int outputHandle, const char* reference) {
    const std::string n = PictureNameOf(reference ? reference : "");
    // A name from a document only ever names a file inside its folder.
    if (!IsSafePictureName(n)) return -1;
    const std::string w = GetSessionTempFolder();
    int in = -1;
    std::string head;
    if (IsMetafileName(n)) {
        in = OpenFirst({w.empty() ? std::string() : w + "\\" + n, SysPath(SP_DIR_SITE, n, nullptr),
                        SysPath(SP_DIR_SYSTEM, n, nullptr)});
        if (in < 0) {
            FioError = 0;
            return -1;
        }
        head.resize(qrx::kPlaceableHeaderSize);
        // The check consumes these bytes, so they are kept and written out again ahead of the rest
        // of the file.
        if (FioRead(in, head.data(), head.size()) != long(head.size()) || !qrx::ReadPlaceableHeader(head)) {
            FioClose(in);
            return -1;
        }
    } else if (n.find('.') == std::string::npos) {
        in = OpenFirst({SysPath(SP_DIR_SITE, n, "KGG"), SysPath(SP_DIR_SYSTEM, n, "KGG")});
        if (in < 0) {
            FioError = 0;
            return -1;
        }
        head.resize(2);
        const bool read = FioRead(in, head.data(), 2) == 2;
        // Low byte first: 2928 is 0x0B70, so the file must begin with 0x70, 0x0B.
        if (!read || (std::uint8_t(head[0]) | (std::uint8_t(head[1]) << 8)) != kKggMagic) {
            FioClose(in);
            return -1;
        }
    } else {
        return -1;
    }
    if (outputHandle < 0) {
        FioClose(in);
        return 0;
    }
    const int64_t size = FioFileSize(in);
    // The name length goes into a signed 16-bit field and counts the terminating zero, so
    // "LOGO.WMF" is stored as 9.
    if (size < 0 || size > INT32_MAX || n.size() + 1 > 0x7FFF) {
        FioClose(in);
        return -1;
    }
    {
        RecordWriter out(outputHandle);
        out.I16(int16_t(n.size() + 1));
        out.Bytes(n.c_str(), n.size() + 1);
        out.U32(std::uint32_t(size));
        out.Bytes(head.data(), head.size());
        out.Flush();
    }
    // Copying resumes behind the bytes already written: a 500-byte single-object file gives 2 from
    // head and 498 from here.
    const int rc = CopyFileRange(in, outputHandle, int64_t(head.size()), size - int64_t(head.size()));
    FioClose(in);
    return rc == 0 ? 0 : -1;
}
