#pragma once
// The single-object file ("KGG"): one OLE 1 object on its own, written
// when a pasted object is exported and read as the picture of a picture
// frame. Little-endian:
//   u16 magic 2928, i16 OLE type (0 static, 1 embedded, 2 linked),
//   u32 size of the saved object (readers ignore it), then the object in
//   its OLE 1 stream form up to the end of the file.
//
// Also here: the appended-file entry of a picture that a reference names
// (a metafile or a single-object file), for the appended-file table of a
// figure document.
#include <cstdint>
#include <string>

#include "engine/document/pictures/ole_binding.h"
#include "platform/types.h"

inline constexpr std::uint16_t kKggMagic = 2928;
inline constexpr int kKggHeaderSize = 8;

struct KggHeader {
    int oleType = 0;
    std::uint32_t size = 0;
};

// Puts the handle the frame and export call-backs move through
// (KggStreamHandle) for a scope, and the previous one back on every path out.
class KggStreamScope {
public:
    explicit KggStreamScope(int handle) : old_(KggStreamHandle) { KggStreamHandle = handle; }
    ~KggStreamScope() { KggStreamHandle = old_; }
    KggStreamScope(const KggStreamScope&) = delete;
    KggStreamScope& operator=(const KggStreamScope&) = delete;

private:
    int old_;
};

// Reads the header at the handle. False for a short file or another magic.
bool ReadKggHeader(int handle, KggHeader& out);

// Writes the object (cloned under the name "KGG_Object" into a client
// document of its own) as a single-object file at the path: 0, or -1 when
// the file cannot be made or the object not saved ("OleSave Err" is shown
// with the window then). The file appears only when it is whole.
int ExportOleObjectFile(qrx::Hwnd window, const char* path, int oleType, _XOLEOBJECT* object);

// Copies the picture file a reference names into the output as one entry
// of the appended-file table: a name with ".WMF" (any case) is looked for
// in the working folder, the site folder and the system folder and must be
// a placeable metafile; a name without extension is a single-object file
// of the site or the system folder and must carry the magic. 0 (with a
// negative output handle: the reference was found, nothing written), or -1
// when nothing fit; the file-error word is cleared when nothing was found.
int AppendReferencedPicture(int outputHandle, const char* reference);
