#pragma once
// The one document package this process serves: a private copy of the
// downloaded (or named) file, opened by the engine.
#include <string>
#include <vector>

#include "platform/types.h"

class CZerivoDoc {
public:
    CZerivoDoc() = default;
    CZerivoDoc(const CZerivoDoc&) = delete;
    CZerivoDoc& operator=(const CZerivoDoc&) = delete;
    // The copy goes with the document.
    ~CZerivoDoc();

    // Copies the source into a new temporary file (DocTempPath): a cabinet
    // is unpacked to its "BASE.wqd", a view-only package ('V',0x0B) is
    // marked and handed on as 'U'. False when the copy cannot be made.
    // shownName: the file as the user named it, for the messages.
    bool LoadCopy(const std::string& sourcePath, const std::string& shownName = std::string());
    // LoadCopy, then the engine's open and the start of the operation log.
    bool OnOpenDocument(const std::string& sourcePath, const std::string& shownName = std::string());
    // QeltoMakeFile (path, 1); always true.
    bool OnSaveDocument(const std::string& path);
    // A copy of the package under a name the user picks: 0 saved, 1 the
    // dialog was cancelled, -1 the engine could not write it.
    int OnSaveCopyAs(qrx::Hwnd owner);

    // The page size as the engine reports it (again once its window exists).
    void ReadPageSize();
    // The document names of the set into the frame's dialog bar (again once
    // an in-place frame made after the open has its bar).
    void FillDialogBar();
    int PageWidth() const { return pageWidth_; }
    int PageHeight() const { return pageHeight_; }
    int OpenResult() const { return openResult_; }
    // The document's own path: the file opened, or for a document fetched
    // from an address the file name the address gives (the fetched copy is
    // gone). The re-editable road's "save as" proposes it.
    const std::string& DocumentPath() const { return documentPath_; }
    void SetDocumentPath(const std::string& path) { documentPath_ = path; }

private:
    std::string documentPath_;
    int pageWidth_ = 0, pageHeight_ = 0;
    int openResult_ = 0;
};

// The titles of the set in the option buffer: NUL-separated, ending at an
// empty title or at the buffer's end.
std::vector<std::string> DocumentTitles(const char* buffer, std::size_t size);
// The attachment button's text for that many titles.
std::string AttachmentButtonText(std::size_t titles);
