/*
 * Writes a package whose contents are the same on every run, for benchmarks to read. WriteBody
 * builds one document body in a temporary file, using SaveLayer and FillPage for its two drawing
 * layers. WriteBigPackage reads that body into memory, puts the same bytes into every document
 * entry under a name of its own, and then adds the attached files with computed bytes. A larger
 * Shape therefore adds entries but no work on the body. The order of the writes is the layout of
 * the file and has to stay.
 */
#include "bench/common/big_package.h"

#include <memory>
#include <string>

#include "engine/common/env/fio.h"
#include "engine/common/items/items.h"
#include "engine/common/items/record_io.h"
#include "engine/document/figdoc/appended_files.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/figures/fig_command.h"
#include "engine/document/figures/fig_ellipse.h"
#include "engine/document/figures/fig_frame.h"
#include "engine/document/figures/fig_line.h"
#include "engine/document/figures/fig_text.h"
#include "engine/document/package/package.h"
#include "engine/document/package/package_writer.h"
#include "platform/files.h"

namespace bigpkg {

namespace {

// Lays the figures out in rows of 20 and cycles through five kinds, 40 of each on a page of 200.
// Figure 47 lands in column 7 of row 2, at x = 4000 and y = 3500 + page, as an ellipse. Adding the
// page number makes the coordinates differ from page to page.
void FillPage(GGG_LIST& list, int page) {
    for (int i = 0; i < kFiguresPerPage; ++i) {
        const int x = 500 + (i % 20) * 500, y = 500 + (i / 20) * 1500 + page;
        switch (i % 5) {
            case 0: {
                auto f = std::make_unique<GLIN_DATA>();
                f->SetEnds({x, y}, {x + 400, y});
                // Here and in the other cases the bounds are worked out once the shape is set and
                // before the figure is handed to the list.
                f->CalcBounds();
                list.Append(std::move(f));
                break;
            }
            case 1: {
                auto f = std::make_unique<GRCT_DATA>();
                f->SetFrame({x, y, x + 400, y + 300});
                f->CalcBounds();
                list.Append(std::move(f));
                break;
            }
            case 2: {
                auto f = std::make_unique<GCIR_DATA>();
                f->SetShape({x + 200, y + 150}, 200, 150);
                f->CalcBounds();
                list.Append(std::move(f));
                break;
            }
            case 3: {
                auto f = std::make_unique<GTXT_DATA>();
                f->SetFrame({x, y, x + 400, y + 300});
                f->SetText("label " + std::to_string(i));
                f->CalcBounds();
                list.Append(std::move(f));
                break;
            }
            default: {
                auto f = std::make_unique<GCMD_DATA>();
                f->SetFrame({x, y, x + 400, y + 300});
                // The remainder keeps the names within the items WriteBody writes. Only every
                // fifth figure gets here, so the names end in 4 or 9, and from page 10 on they
                // repeat: page 10, figure 4 gives 2004 % 2000, "item4" again.
                f->SetNaming(GCMD_NAME_ATR{"item" + std::to_string((page * kFiguresPerPage + i) % kItems), "", 0, 0});
                f->CalcBounds();
                list.Append(std::move(f));
                break;
            }
        }
    }
}

// Builds a drawing of kPages pages and appends it to the open file `h`. A full count of figures
// gives the mixed page of FillPage; any other count gives plain lines, 100 apart.
bool SaveLayer(int h, int mode, int figures) {
    GFILE_DATA doc(0, "BENCH.KFM", "", -1, mode);
    // One page fewer is added than wanted, as the drawing begins with one.
    if (doc.AppendPages(kPages - 1) != 0) return false;
    for (int p = 0; p < kPages; ++p) {
        if (doc.GotoPage(p) != 0 || !doc.List1()) return false;
        if (figures == kFiguresPerPage) {
            FillPage(*doc.List1(), p);
        } else {
            for (int i = 0; i < figures; ++i) {
                auto f = std::make_unique<GLIN_DATA>();
                f->SetEnds({100 * i, 100}, {100 * i + 50, 900});
                f->CalcBounds();
                doc.List1()->Append(std::move(f));
            }
        }
        doc.SetChanged(true);
    }
    return doc.Save(h, false) == 0;
}

// One document body: note flag, the items, the form layer, the entry layer
// and an empty appended-file table.
bool WriteBody(const char* kBody) {
    // The body's parts follow one another on a single handle, so each must be complete before the
    // next is written.
    int h = FioCreate(kBody);
    if (h < 0) return false;
    {
        RecordWriter w(h);
        w.I16(1);
        // The count is a signed 16-bit field: 2,000 fits, and anything above 32,767 would not.
        w.I16(kItems);
        for (int i = 0; i < kItems; ++i) {
            Tkdat k;
            k.name = "item" + std::to_string(i);
            k.content = "value of item " + std::to_string(i);
            k.flags = ITEM_AS_LOADED;
            k.WriteTo(w, RECORD_CONTENTS);
        }
        // Flushed before SaveLayer writes to the same handle, so that the items stand ahead of the
        // layers.
        if (!w.Flush()) return false;
    }
    bool ok = SaveLayer(h, GFILE_DATA::MODE_EMBEDDED_FORM, kFiguresPerPage) &&
              SaveLayer(h, GFILE_DATA::MODE_EMBEDDED_ENTRY, 10) && WriteAppendedFileTableEnd(h) == 0;
    // The file is closed even when a layer failed, and FioError is read after the close so that an
    // error from closing counts as well.
    return FioCloseTracked(h) == 0 && ok && !FioError;
}

// Cuts or pads to exactly n bytes: "doc7" in 32 bytes is 4 letters and 28 zeros. A text of n bytes
// or more gets no closing zero.
std::string Fixed(const std::string& text, size_t n) {
    std::string f = text.substr(0, n);
    f.resize(n, '\0');
    return f;
}

}  // namespace

bool WriteBigPackage(const char* kPackage, const char* kBody, const Shape& shape) {
    if (!WriteBody(kBody)) return false;
    int body = FioOpenRead(kBody);
    const int64_t bodySize = FioFileSize(body);
    std::string bodyBytes(size_t(bodySize), '\0');
    const bool read = FioRead(body, bodyBytes.data(), bodyBytes.size()) == long(bodyBytes.size());
    FioClose(body);
    // Removed before the result of the read is looked at, so it goes on a failed read too.
    qrx::DeleteFileAt(kBody);
    if (!read) return false;

    int h = FioCreate(kPackage);
    if (h < 0) return false;
    RecordWriter w(h);
    w.U16(kPackageMagic);
    w.U16(kPackageVersion);
    const std::string header = "WQDUTYPE=BENCH\n*LMTTIME=2099/12/31 23:59:59\n";
    w.U16(WQDID_SVRINF);
    w.U16(1);
    // The closing zero is counted and written: 44 characters make a length of 45.
    w.U32(uint32_t(header.size() + 1));
    w.Bytes(header.c_str(), header.size() + 1);
    for (int d = 0; d < shape.documents; ++d) {
        const std::string head =
            Fixed("doc" + std::to_string(d), 32) + Fixed("Document " + std::to_string(d), 60) + std::string(4, '\0');
        w.U16(WQDID_DOC);
        w.U16(0);
        // The length covers the fixed head, 32 + 60 + 4 = 96 bytes, and the body after it. It is a
        // 32-bit field, which bounds the size of a single entry.
        w.U32(uint32_t(head.size() + bodyBytes.size()));
        w.Bytes(head.data(), head.size());
        w.Bytes(bodyBytes.data(), bodyBytes.size());
        w.Flush();
    }
    std::string data(kAttachmentBytes, '\0');
    // Varied but repeatable bytes, the low 8 bits left after the shift: i = 1 gives 158, and i = 2
    // gives 316, cut to 60. All attached files share this one buffer, so only their names differ.
    for (size_t i = 0; i < data.size(); ++i) data[i] = char((i * 2654435761u) >> 24);
    for (int a = 0; a < shape.attachments; ++a) {
        const std::string head = Fixed("file" + std::to_string(a) + ".bin", 32) +
                                 Fixed("Attached " + std::to_string(a), 60) + std::string(4, '\0');
        w.U16(WQDID_DOC);
        w.U16(1);
        w.U32(uint32_t(head.size() + data.size()));
        w.Bytes(head.data(), head.size());
        w.Bytes(data.data(), data.size());
        w.Flush();
    }
    const bool ok = w.Flush();
    return FioCloseTracked(h) == 0 && ok;
}

}  // namespace bigpkg
