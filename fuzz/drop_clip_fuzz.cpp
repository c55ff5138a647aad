// Two small readers of the page view: the drop panel's option text (the
// server's "WQDCLIP_OPT=" line), also painted, and the figure clipboard
// block ("Tamrin_Original") that any program may put on the clipboard,
// which must encode back to the same fields. The first byte chooses.
#include <cstdio>
#include <cstdlib>

#include "engine/viewer/drop/drop_panel.h"
#include "engine/viewer/tools/clip_block.h"
#include "fuzz/fuzz_env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string_view input = qrxfuzz::Bytes(data + 1, size - 1);
    if (data[0] & 1) {
        const auto block = DecodeClipBlock(input);
        if (!block) return 0;
        const auto again = DecodeClipBlock(EncodeClipBlock(*block));
        if (!again || again->kind != block->kind || again->bounds != block->bounds || again->path != block->path) {
            std::fprintf(stderr, "a decoded block does not encode back\n");
            std::abort();
        }
        ClipFileAcceptable(block->path);
        return 0;
    }
    const DropPanelOptions o = ParseDropPanelOptions(input);
    DropPanelFont(o);
    // Panels from empty to wide, with and without a bitmap, one larger than the panel.
    for (const qrx::Rect client : {qrx::Rect{0, 0, 0, 0}, qrx::Rect{0, 0, 3, 2}, qrx::Rect{0, 0, 640, 120}})
        for (const qrx::Size bitmap : {qrx::Size{0, 0}, qrx::Size{48, 48}, qrx::Size{900, 7}})
            LayOutDropPanel(o, client, bitmap, int(o.text.size()) * 8);
    return 0;
}
