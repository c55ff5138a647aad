// The package rewriter: the input read as a package and its first document
// opened as the viewer opens it (items, form and entry layers, attachment
// values and pictures), rewritten with them, and the result read back: a
// rewrite that answers success must give a package the reader takes.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine/common/env/fio.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/env/workdir.h"
#include "engine/common/items/items.h"
#include "engine/common/items/record_io.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/figures/fig_env.h"
#include "engine/document/package/adtext.h"
#include "engine/document/package/attachments.h"
#include "engine/document/package/package.h"
#include "engine/document/package/package_writer.h"
#include "engine/document/seals/seals.h"
#include "fuzz/fuzz_env.h"

namespace {

constexpr const char* kIn = "C:\\DOCS\\IN.WQD";
constexpr const char* kOut = "C:\\OUT\\OUT.WQD";

struct OpenDocument {
    Tkdats items{0, 0, 5};
    std::unique_ptr<GFILE_DATA> form;
    std::unique_ptr<GFILE_DATA> entry;
};

// The first document of the package, as the viewer reads it on a switch.
void ReadDocument(const char* path, OpenDocument& doc) {
    int h = FioOpenRead(path);
    if (h < 0) return;
    if (SeekAttachment(h, -1) < 0) {
        FioClose(h);
        return;
    }
    FioError = 0;
    unsigned char head[4];
    if (FioRead(h, head, 4) == 4) {
        RecordReader r(head, 4);
        r.I16();
        const int count = r.I16();
        RecordReader items(h);
        for (int i = 0; i < count && i < 64 && items.ok(); ++i) {
            Tkdat k;
            k.Read(items, 1, RECORD_CONTENTS);
            doc.items.items.push_back(std::move(k));
        }
    }
    ApplyAdTxtList(doc.items, false);
    ApplyAdAtrListToDoc(doc.items);
    doc.form = std::make_unique<GFILE_DATA>(0, "FORM.KFM", path, h, 0);
    doc.form->SeekPastPages(h);
    doc.entry = std::make_unique<GFILE_DATA>(0, "KFM2.WRK", path, h, 3);
    doc.entry->SeekPastPages(h);
    LoadAdPicData(0, "KFM2.WRK", path, h, doc.entry);
    FioClose(h);
    doc.form->GotoPage(0);
    doc.entry->GotoPage(0);
}

int OpenPackage(const char* path) {
    int h = FioOpenRead(path);
    if (h < 0) return 0;
    int n = ReadDocumentPackage(0, h);
    if (n > 0) FioClose(h);
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    qrxfuzz::ResetDocumentRun();
    // The first byte: which of the open document's parts go into the rewrite.
    const uint8_t how = data[0];
    if (!qrxfuzz::WriteInput(kIn, qrxfuzz::Bytes(data + 1, size - 1))) return 0;
    qrxfuzz::WriteInput("C:\\OUT\\KEEP", "");
    if (OpenPackage(kIn) > 0) {
        OpenDocument doc;
        ReadDocument(kIn, doc);
        if (how & 1) MarkItemsChanged(doc.items);
        const int written =
            AppendTxtToFile(kIn, kOut, (how & 2) ? nullptr : &doc.items, (how & 4) ? nullptr : doc.entry.get(),
                            (how & 8) ? nullptr : doc.form.get(), (how & 16) != 0);
        // Without the entry layer the attached documents are left out by
        // design; a package whose only document was an attachment then has
        // nothing to read back.
        bool formDocument = false;
        for (const KDoc& d : Package().KDocAry) formDocument |= (d.attribute & 1) == 0;
        const bool documentsKept = formDocument || !(how & 4);
        doc = OpenDocument();
        ResetPackageState();
        if (written == 1 && documentsKept) {
            if (OpenPackage(kOut) <= 0) {
                std::fprintf(stderr, "the rewritten package does not read back\n");
                std::abort();
            }
            OpenDocument back;
            ReadDocument(kOut, back);
        }
    }
    ResetPackageState();
    DeleteExtractedAttachments();
    RemoveSessionTempFolder();
    return 0;
}
