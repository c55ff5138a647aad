/*
 * Packs a copied selection into a fixed block of five 16-bit numbers and a NUL-padded path, reads
 * such a block back, and checks the path before its file is used. Writer and reader must keep the
 * same field order and sizes, since the block carries no tags or lengths.
 */
#include "engine/viewer/tools/clip_block.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/common/items/record_io.h"
#include "platform/cp932.h"
#include "platform/folder_walk.h"
#include "platform/process.h"
#include "platform/winpath.h"

std::string EncodeClipBlock(const ClipBlock& block) {
    std::string out;
    RecordWriter w(out);
    w.I16(int16_t(block.kind));
    w.I16(int16_t(block.bounds.left));
    w.I16(int16_t(block.bounds.top));
    w.I16(int16_t(block.bounds.right));
    w.I16(int16_t(block.bounds.bottom));
    // Cutting to 255 bytes leaves room for at least one NUL after the padding, which decoding
    // insists on.
    std::string path = block.path.substr(0, qrx::SafeCutLength(block.path, kClipPathSize - 1));
    path.resize(kClipPathSize, '\0');
    out += path;
    return out;
}

std::optional<ClipBlock> DecodeClipBlock(std::string_view bytes) {
    // Only a shorter input is refused; bytes beyond the block are ignored.
    if (bytes.size() < kClipBlockSize) return std::nullopt;
    RecordReader r(bytes.substr(0, 10));
    ClipBlock b;
    b.kind = r.I16();
    b.bounds.left = r.I16();
    b.bounds.top = r.I16();
    b.bounds.right = r.I16();
    b.bounds.bottom = r.I16();
    const std::string_view field = bytes.substr(10, kClipPathSize);
    const size_t nul = field.find('\0');
    if (nul == std::string_view::npos) return std::nullopt;
    b.path = std::string(field.substr(0, nul));
    return b;
}

bool ClipFileAcceptable(const std::string& winPath) {
    // An empty path is what a default block holds, and it names no file.
    if (winPath.empty()) return false;
    // A regular file inside the temporary folder, links spelt out as the
    // walk of every file call takes them.
    const std::string file = qrx::ToLinuxPath(winPath);
    struct stat st;
    return qrx::StatWalked(file, st) && S_ISREG(st.st_mode) &&
           qrx::LiesBelow(file, qrx::LastLink::Follow, qrx::ToLinuxPath(qrx::TempFolder()));
}
