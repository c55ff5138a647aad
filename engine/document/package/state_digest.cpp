#include "engine/document/package/state_digest.h"

#include <cstdint>

#include "engine/common/env/applog.h"
#include "engine/common/env/fio.h"
#include "engine/common/items/items.h"
#include "engine/document/package/memfile.h"

namespace {

// The image as the writer gives it: its bytes in their order, digested as
// they come, and each length filled in after its record (where, how many,
// the bytes) in a digest of its own. The image is those bytes with the
// fills applied, so the pair of digests stands for one image only.
class ImageDigestSink : public FioSink {
public:
    bool Append(const void* data, size_t n) override {
        bytes_.Update(data, n);
        return true;
    }
    bool Patch(int64_t at, const void* data, size_t n) override {
        unsigned char head[16];
        for (int i = 0; i < 8; ++i) {
            head[i] = uint8_t(uint64_t(at) >> (8 * i));
            head[8 + i] = uint8_t(uint64_t(n) >> (8 * i));
        }
        fills_.Update(head, sizeof head);
        fills_.Update(data, n);
        return true;
    }
    bool Finish(qrx::Sha256Digest& out) {
        qrx::Sha256Digest bytes, fills;
        const bool parts = bytes_.Finish(bytes) && fills_.Finish(fills);
        qrx::Sha256 whole;
        whole.Update(bytes.data(), bytes.size());
        whole.Update(fills.data(), fills.size());
        return whole.Finish(out) && parts;
    }

private:
    qrx::Sha256 bytes_, fills_;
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
