#pragma once
// The page view's private clipboard block ("Tamrin_Original"): the kind,
// the copied selection's bounding rectangle and the path of the figure
// file that holds the copied figures.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/geometry.h"

inline constexpr size_t kClipBlockSize = 266;
inline constexpr size_t kClipPathSize = 256;
inline constexpr int kClipBlockKindFigures = 3;
// The figure file's name in the working folder.
inline constexpr const char* kClipFileName = "CLIPFILE";

struct ClipBlock {
    int kind = 0;
    qrx::Rect bounds;
    std::string path;
};

// The 266 bytes; a path too long for its field is cut at a character
// boundary (such a path is refused by the paste anyway).
std::string EncodeClipBlock(const ClipBlock& block);
// None when the bytes are shorter than a block or the path has no NUL
// inside its field.
std::optional<ClipBlock> DecodeClipBlock(std::string_view bytes);

// Whether a figure file named by a clipboard block may be read: an
// existing file whose canonical path lies inside this user's engine
// temporary folder (other programs can put any path on the clipboard).
bool ClipFileAcceptable(const std::string& winPath);
