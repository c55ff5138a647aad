#include "platform/gdi/font_map.h"

#include "platform/cp932.h"

namespace qrx {

namespace {

struct FaceEntry {
    const char* face;  // UTF-8 as the documents spell it
    const char* family;
};

// The fixed-pitch faces map to the fixed-pitch IPA fonts and the
// proportional ("Ｐ") faces to the proportional ones.
const FaceEntry kFaces[] = {
    {"ＭＳ 明朝", "IPAMincho"},        {"ＭＳ ゴシック", "IPAGothic"}, {"ＭＳ Ｐ明朝", "IPAPMincho"},
    {"ＭＳ Ｐゴシック", "IPAPGothic"}, {"MS Mincho", "IPAMincho"},     {"MS Gothic", "IPAGothic"},
    {"MS PMincho", "IPAPMincho"},      {"MS PGothic", "IPAPGothic"},
    // Faces of dialog templates.
    {"MS UI Gothic", "IPAPGothic"},    {"MS Sans Serif", "IPAPGothic"}, {"MS Shell Dlg", "IPAPGothic"},
    {"MS Shell Dlg 2", "IPAPGothic"},  {"System", "IPAPGothic"},        {"Terminal", "IPAGothic"},
    {"FixedSys", "IPAGothic"},
};

// The table's Japanese faces in the order a font list offers them.
const char* const kDocumentFaces[] = {"ＭＳ 明朝", "ＭＳ ゴシック", "ＭＳ Ｐゴシック", "ＭＳ Ｐ明朝"};

}  // namespace

std::vector<std::string> DocumentFaceNames() {
    std::vector<std::string> out;
    for (const char* f : kDocumentFaces) out.push_back(SJ(f));
    return out;
}

MappedFace MapFaceName(std::string_view face) {
    MappedFace m;
    face = face.substr(0, face.find('\0'));  // a fixed-size name buffer may carry its padding
    if (!face.empty() && face.front() == '@') {
        m.vertical = true;
        face.remove_prefix(1);
    }
    if (face.empty()) {
        m.family = "IPAGothic";
        return m;
    }
    for (const FaceEntry& e : kFaces) {
        if (EqualsNoCase(face, SJ(e.face))) {
            m.family = e.family;
            return m;
        }
    }
    m.family = Cp932ToUtf8(face);
    return m;
}

}  // namespace qrx
