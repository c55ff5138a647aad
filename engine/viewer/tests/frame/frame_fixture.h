#pragma once
// An engine frame inside a shown host window, for tests that work on the
// live page view; each test resets what it needs around OpenFrame and
// CloseFrame.
#include <gtest/gtest.h>

#include <memory>

#include "engine/document/figdoc/gfile.h"
#include "engine/document/package/edit_lock.h"
#include "engine/document/package/package.h"
#include "engine/document/seals/seals.h"
#include "engine/viewer/frame/frame.h"
#include "engine/viewer/view/page_view.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"
#include "testing/qrx_test.h"

namespace frame_test {

class FrameFixture : public qrx::testing::QrxTest {
protected:
    // No package, no seals, the seal lock not yet judged.
    static void ResetPackageAndSeals() {
        ResetPackageState();
        GetEditingSealList().Clear();
        GetDocumentSealList().Clear();
        SealLockMode = -1;
    }
    // A 640 x 480 host window with the frame at the given size in it.
    // Call under ASSERT_NO_FATAL_FAILURE.
    void OpenFrame(int width, int height) {
        host = std::make_unique<qrx::Window>();
        host->Attr().w = 640;
        host->Attr().h = 480;
        ASSERT_TRUE(host->Create());
        host->Show(qrx::SW_SHOW);
        frame = new TGWin(host->Handle());
        ASSERT_TRUE(frame->Create());
        frame->Move(0, 0, width, height, false);
        qrx::PumpMessages();
        view = frame->PageView;
    }
    void CloseFrame() {
        delete frame;
        frame = nullptr;
        view = nullptr;
        host.reset();
        qrx::PumpMessages();
    }
    // Empty form and data documents of the given page counts, the data
    // shown, in a package the user u1 may edit.
    void ShowBlankPage(int formPages, int dataPages) {
        auto make = [&](int pages) {
            auto* d = new GFILE_DATA(view->Handle(), "", -1, nullptr, nullptr, false);
            if (d->GetPageCount() < pages) d->AppendPages(pages - d->GetPageCount());
            d->GotoPage(0);
            return d;
        };
        view->FormDoc = make(formPages);
        view->DataDoc = make(dataPages);
        view->ActiveDoc = view->DataDoc;
        view->ShownKind = 0;
        Package().ServerInfoText = "UID=u1\n";
        Package().EditingAllowed = 1;
    }

    std::unique_ptr<qrx::Window> host;
    TGWin* frame = nullptr;
    TGWinMain* view = nullptr;
};

}  // namespace frame_test
