// Metafiles: the first byte picks the player, the rest is the picture.
#include "fuzz/fuzz_env.h"
#include "platform/gdi/recording_dc.h"
#include "platform/metafile/metafile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // A one-byte input leaves an empty view here, so the players are also run on no data.
    const std::string_view bytes = qrxfuzz::Bytes(data + 1, size - 1);
    qrx::RecordingDc dc;
    // The remainder picks the case: a first byte of 6 gives 6 % 4 = 2, the play into a rectangle.
    switch (data[0] % 4) {
        case 0:
            qrx::IsWholeMetafile(bytes);
            qrx::PlayMetafile(dc, bytes);
            break;
        case 1:
            // substr throws when its start lies past the end, so the size is checked before the
            // header is cut off.
            if (qrx::ReadPlaceableHeader(bytes) && bytes.size() >= qrx::kPlaceableHeaderSize)
                qrx::PlayMetafile(dc, bytes.substr(qrx::kPlaceableHeaderSize));
            break;
        case 2:
            qrx::PlayMetafileInRect(dc, bytes, qrx::Rect{10, 20, 400, 300}, qrx::Size{1000, 500});
            break;
        default:
            qrx::ReadEnhMetafileHeader(bytes);
            qrx::PlayEnhMetafile(dc, bytes, qrx::Rect{0, 0, 500, 400});
            break;
    }
    return 0;
}
