#pragma once
// Seams between the figure document and the parts that bind to it later:
// the OLE 1 client library, which registers each figure document as a
// client document, and the picture frame, which copies its settings and
// writes the picture files a document appends. Without an installed hook
// the document goes on without that service: no registration (handle 0),
// picture frames are left out of the settings layer, and no appended file
// is written. The call-back tables that the OLE 1 objects of a document
// use are kept by the binding, not by the document.
#include <functional>
#include <memory>
#include <string>

class GFILE_DATA;
class GGG_DATA;

struct FigureDocHooks {
    // OLE 1 client documents: a handle (0 for none), its revocation, a new name.
    std::function<long(const std::string& className, const std::string& docName)> registerClientDoc;
    std::function<void(long clientDoc)> revokeClientDoc;
    std::function<void(long clientDoc, const std::string& newName)> renameClientDoc;

    // Picture frames (kind 6403): settings onto a form figure keeping its
    // link to input data; settings into a settings-layer figure with its link
    // cleared; a default frame of the document.
    std::function<void(GGG_DATA& formFigure, const GGG_DATA& settings)> copyFrameSettingsKeepLink;
    std::function<void(GGG_DATA& settings, const GGG_DATA& formFigure)> copyFrameSettings;
    std::function<std::unique_ptr<GGG_DATA>(GFILE_DATA* doc)> newPictureFrame;

    // One appended-file entry for a picture reference; 0 or -1.
    std::function<int(int handle, const std::string& reference)> appendReferencedPicture;
};

void SetFigureDocHooks(FigureDocHooks hooks);
const FigureDocHooks& GetFigureDocHooks();
