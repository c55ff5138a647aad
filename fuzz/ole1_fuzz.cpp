// OLE 1 objects in their stream form, through the engine's binding of the
// client library: loaded (first byte: the protocol, or a single-object file
// read through its header), then asked for bounds and size, drawn, cloned
// and saved, the saved form loaded once more.
#include <cstring>
#include <string>

#include "engine/common/env/fio.h"
#include "engine/document/pictures/ole_binding.h"
#include "engine/document/pictures/single_object_file.h"
#include "fuzz/fuzz_env.h"
#include "platform/gdi/recording_dc.h"

namespace {

struct MemStream : _XOLESTREAM {
    std::string_view in;
    size_t pos = 0;
    std::string out;
    MemStream() { lpstbl = &kTable; }
    static std::uint32_t Get(_XOLESTREAM* s, void* buf, std::uint32_t n) {
        auto* m = static_cast<MemStream*>(s);
        size_t k = std::min<size_t>(n, m->in.size() - m->pos);
        if (k) std::memcpy(buf, m->in.data() + m->pos, k);
        m->pos += k;
        return std::uint32_t(k);
    }
    static std::uint32_t Put(_XOLESTREAM* s, const void* buf, std::uint32_t n) {
        auto* m = static_cast<MemStream*>(s);
        // A stream form larger than any input is a fault of the writer.
        if (m->out.size() + n > (64u << 20)) std::abort();
        m->out.append(static_cast<const char*>(buf), n);
        return n;
    }
    static const _XOLESTREAMVTBL kTable;
};
const _XOLESTREAMVTBL MemStream::kTable{&MemStream::Get, &MemStream::Put};

int Notify(_XOLECLIENT*, int, _XOLEOBJECT*) { return 1; }
const _XOLECLIENTVTBL kClientTable{&Notify};

void Exercise(_XOLEOBJECT* o, _XOLECLIENT* client, LHCLIENTDOC doc, bool reload) {
    qrx::Rect bounds;
    OleQueryBounds(o, &bounds);
    std::uint32_t size = 0;
    OleQuerySize(o, &size);
    qrx::RecordingDc dc;
    qrx::Rect r{0, 0, 300, 200};
    OleDraw(o, &dc, &r, &r, nullptr);
    _XOLEOBJECT* clone = nullptr;
    if (OleClone(o, client, doc, "Clone", &clone) == qrx::ole1::kOk && clone) OleDelete(clone);
    _XOLEOBJECT* frozen = nullptr;
    if (OleObjectConvert(o, "Static", client, doc, "Frozen", &frozen) == qrx::ole1::kOk && frozen) OleDelete(frozen);
    MemStream saved;
    if (OleSaveToStream(o, &saved) != qrx::ole1::kOk || !reload) return;
    // What was saved must load again.
    MemStream again;
    again.in = saved.out;
    _XOLEOBJECT* back = nullptr;
    if (OleLoadFromStream(&again, "StdFileEditing", client, doc, "Back", &back) == qrx::ole1::kOk && back)
        OleDelete(back);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    qrxfuzz::ResetRoot();
    LHCLIENTDOC doc = 0;
    if (OleRegisterClientDoc("QrxView", "FUZZ", 0, &doc) != qrx::ole1::kOk) std::abort();
    _XOLECLIENT client;
    client.lpvtbl = &kClientTable;
    const std::string_view bytes = qrxfuzz::Bytes(data + 1, size - 1);
    _XOLEOBJECT* o = nullptr;
    switch (data[0] % 3) {
        case 0:
        case 1: {
            MemStream s;
            s.in = bytes;
            OleLoadFromStream(&s, data[0] % 3 ? "Static" : "StdFileEditing", &client, doc, "Obj", &o);
            break;
        }
        default: {
            // A single-object file: the header, then the object up to the end.
            constexpr const char* kPath = "C:\\SITE\\OBJ.KGG";
            if (!qrxfuzz::WriteInput(kPath, bytes)) break;
            int h = FioOpenRead(kPath);
            if (h < 0) break;
            KggHeader header;
            if (ReadKggHeader(h, header)) {
                KggStreamScope scope(h);
                _XOLESTREAM stream;
                static const _XOLESTREAMVTBL kKgg{&KGGxStdGet, &KGGxStdPut};
                stream.lpstbl = &kKgg;
                OleLoadFromStream(&stream, header.oleType == 0 ? "Static" : "StdFileEditing", &client, doc,
                                  "KGG_Object", &o);
            }
            FioClose(h);
            break;
        }
    }
    if (o) {
        Exercise(o, &client, doc, true);
        OleDelete(o);
    }
    OleRevokeClientDoc(doc);
    return 0;
}
