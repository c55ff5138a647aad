#pragma once
// Face names of the documents to the fonts installed here.
#include <string>
#include <string_view>
#include <vector>

namespace qrx {

struct MappedFace {
    std::string family;     // installed family name (UTF-8)
    bool vertical = false;  // the face was asked for in its "@" form
};

// Maps a face name (CP932 bytes, optionally with a leading "@") through one
// table: the Japanese faces the documents name become the IPA fonts; an
// empty face becomes the gothic; any other face is passed on by its name,
// and the font system picks its nearest match.
MappedFace MapFaceName(std::string_view cp932Face);

// The Japanese faces of the table, by the names documents store (CP932), in
// the order a font list offers them. Other clients of the service know
// these names, not the fonts that stand in for them here.
std::vector<std::string> DocumentFaceNames();

}  // namespace qrx
