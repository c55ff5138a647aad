#pragma once
// Fixture of the page-view tests: a fresh engine with a host window, and
// packages made to measure (documents with chosen items, figures and
// pages, attached files, server information).
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/common/env/engine_state.h"
#include "engine/common/env/fio.h"
#include "engine/common/items/items.h"
#include "engine/common/items/record_io.h"
#include "engine/document/figdoc/appended_files.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/figures/fig_command.h"
#include "engine/document/figures/fig_line.h"
#include "engine/document/figures/fig_list.h"
#include "engine/document/tests/package/package_builder.h"
#include "engine/viewer/engine/engine_entry.h"
#include "engine/viewer/engine_start.h"
#include "engine/viewer/frame/frame.h"
#include "engine/viewer/tests/engine/engine_fixture.h"
#include "engine/viewer/tests/engine/host_window.h"
#include "engine/viewer/view/page_view.h"
#include "platform/cp932.h"
#include "platform/ui/window.h"

namespace view_test {

using package_test::PackageBytes;
using package_test::U16;

inline Tkdat TextItem(std::string_view name, std::string_view value, int32_t flags = ITEM_AS_LOADED) {
    Tkdat k;
    k.name = name;
    k.content = value;
    k.flags = flags;
    return k;
}

// A table item; rows hold one text per column.
inline Tkdat TableItem(std::string_view name, const std::vector<std::string>& columns,
                       const std::vector<std::vector<std::string>>& rows) {
    Tkdat k;
    k.name = name;
    k.flags = ITEM_TABLE | ITEM_AS_LOADED;
    for (size_t c = 0; c < columns.size(); ++c) {
        Tarry col;
        col.name = columns[c];
        for (const auto& row : rows) col.cells.Add(row[c]);
        k.table.columns.push_back(std::move(col));
        k.table.order.push_back(uint16_t(c));
        k.table.orderNames.Add(columns[c]);
    }
    k.table.rowCount = int32_t(rows.size());
    JoinVisibleColumnNames(k);
    return k;
}

inline std::unique_ptr<GCMD_DATA> Input(std::string_view name, std::string_view column = "", int row = 0,
                                        int absolute = 0) {
    auto f = std::make_unique<GCMD_DATA>();
    f->SetFrame({100, 100 + row * 300, 2000, 350 + row * 300});
    f->SetNaming(GCMD_NAME_ATR{std::string(name), std::string(column), row, absolute});
    f->CalcBounds();
    return f;
}

struct DocSpec {
    std::string name = "doc";
    std::string title = "title";
    std::vector<Tkdat> items;
    int listForm = 0;
    int formPages = 1;
    int entryPages = 1;
    // Fills page 0 of the form.
    std::function<void(GGG_LIST&)> form;
};

class ViewTest : public engine_test::EngineTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EngineTest::SetUp());
        EngineStart();
        qrx::testing::MakeFolders("C:\\TEMP");
        qrx::testing::MakeFolders("C:\\IN");
        boxes = std::make_unique<qrx::testing::MessageBoxRecorder>();
    }
    void TearDown() override {
        EngineDelete();
        host.reset();
        EngineEnd();
        boxes.reset();
        EngineTest::TearDown();
    }

    // The engine window in a host window; the page view.
    TGWinMain* Create() {
        host = std::make_unique<engine_test::HostWindows>();
        EngineCreate(host->view->Handle(), 0);
        return EnginePageView();
    }
    int Open(const char* path) {
        std::memset(dbuf, 0, sizeof dbuf);
        return EngineOpenDoc(0, path, dbuf, 0);
    }

    // The bytes of one figure document (mode 0 form, 3 entry) of n pages.
    std::string LayerBytes(int mode, int pages, const std::function<void(GGG_LIST&)>& fill) {
        GFILE_DATA doc(0, "T.KFM", "", -1, mode);
        // Every page holds a figure: an empty page at the end is not kept.
        for (int i = 0; i < pages; ++i) {
            if (i > 0) doc.AppendPages(1);
            if (doc.List1()) doc.List1()->Append(std::make_unique<GLIN_DATA>(qrx::Point{10, 10}));
            doc.SetChanged(true);
        }
        doc.GotoPage(0);
        if (fill && doc.List1()) fill(*doc.List1());
        doc.SetChanged(true);
        const char* tmp = "C:\\TEMP\\layer.bin";
        int h = FioCreate(tmp);
        EXPECT_GE(h, 0);
        EXPECT_EQ(doc.Save(h, false), 0);
        FioCloseTracked(h);
        return ReadFile(tmp);
    }
    std::string DocBody(const DocSpec& d) {
        std::string body;
        RecordWriter w(body);
        w.I16(int16_t(d.listForm));
        w.I16(int16_t(d.items.size()));
        for (const Tkdat& k : d.items) k.WriteTo(w, RECORD_CONTENTS);
        body += LayerBytes(GFILE_DATA::MODE_EMBEDDED_FORM, d.formPages, d.form);
        body += LayerBytes(GFILE_DATA::MODE_EMBEDDED_ENTRY, d.entryPages, nullptr);
        body += U16(0);  // no appended files
        return body;
    }
    // A package: server information (editing allowed), then the documents.
    PackageBytes MakePackage(const std::vector<DocSpec>& docs, const std::string& serverInfo = "WQDOPTION=/E\n") {
        PackageBytes p;
        p.Text(0x1001, 1, serverInfo);
        for (const DocSpec& d : docs) p.Doc(0, d.name, d.title, DocBody(d));
        return p;
    }
    void WritePackage(const char* path, const PackageBytes& p) { WriteFile(path, p.bytes()); }

    // The boxes of the viewer itself (the package reader may add its own
    // about the unit program, which these tests do not install).
    static std::vector<qrx::MessageBoxCall> ViewerBoxes(const qrx::testing::MessageBoxRecorder& rec) {
        std::vector<qrx::MessageBoxCall> out;
        for (const auto& c : rec.Calls())
            if (c.caption == "QrxView" || c.caption.rfind("NORVEL", 0) == 0) out.push_back(c);
        return out;
    }
    std::vector<qrx::MessageBoxCall> ViewerBoxes() const { return ViewerBoxes(*boxes); }

    // The texts of the boxes shown so far, readable in a failure message.
    std::string BoxTexts() const {
        std::string all;
        for (const auto& c : boxes->Calls()) all += qrx::Cp932ToUtf8(c.caption + ": " + c.text) + "\n";
        return all;
    }

    std::unique_ptr<engine_test::HostWindows> host;
    std::unique_ptr<qrx::testing::MessageBoxRecorder> boxes;
    char dbuf[10000];
};

}  // namespace view_test
