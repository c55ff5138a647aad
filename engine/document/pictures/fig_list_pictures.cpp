// The figure list's picture operations: a picture pasted from the
// clipboard, a dropped picture file, picture bytes of a package and the
// page-size background picture. A picture that cannot be made is destroyed
// again and never enters the list.
#include <memory>
#include <string>
#include <utility>

#include "engine/common/env/applog.h"
#include "engine/common/env/sysenv.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/figures/fig_list.h"
#include "engine/document/pictures/fig_picture.h"

namespace {

// The list's document when it is a figure document (pictures need its
// window, its OLE client document and its object names).
GFILE_DATA* OwnerOf(const GGG_LIST& list) { return dynamic_cast<GFILE_DATA*>(list.Document()); }

}  // namespace

GGG_DATA* GGG_LIST::TakePicture(std::unique_ptr<GOLE_DATA> picture) {
    if (!picture || picture->PictureType() < 0) return nullptr;
    return Append(std::move(picture));
}

GGG_DATA* GGG_LIST::PasteOleFromClipboard(qrx::Point p, int pasteKind) {
    if (!TakesEdits()) return nullptr;
    MarkChanged();
    return TakePicture(GOLE_DATA::FromClipboard(OwnerOf(*this), p, pasteKind));
}

GGG_DATA* GGG_LIST::PasteJPEG(qrx::Point p, const char* path) {
    if (!TakesEdits()) return nullptr;
    WriteOpeLog("GGG_LIST::PasteJPEG");
    MarkChanged();
    return TakePicture(GOLE_DATA::FromFile(OwnerOf(*this), p, path));
}

GGG_DATA* GGG_LIST::AddPictureBytes(int pictureType, int handle, std::uint32_t length) {
    if (!TakesEdits()) return nullptr;
    MarkChanged();
    return TakePicture(GOLE_DATA::FromBytes(OwnerOf(*this), pictureType, handle, length));
}

void GGG_LIST::AddBackgroundPicture() {
    std::string path;
    MakeSysPathStr(path, SP_DIR_PROGRAM, "SAMPLE", "JPG");
    GFILE_DATA* owner = OwnerOf(*this);
    std::unique_ptr<GOLE_DATA> picture = GOLE_DATA::FromFile(owner, qrx::Point{0, 0}, path.c_str());
    if (picture->PictureType() < 0) return;
    if (owner) {
        GPageSize page;
        owner->GetPageSize(page);
        qrx::Rect frame = picture->Frame();
        frame.right = page.width;
        frame.bottom = page.height;
        picture->SetFrame(frame);
    }
    picture->CalcBounds();
    // Under every figure; the document's changed state is left alone.
    figures_.insert(figures_.begin(), std::move(picture));
}
