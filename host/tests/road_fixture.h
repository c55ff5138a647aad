#pragma once
// The host's road against the test document server: the sample served for
// editing, the browser's openings recorded, the engine loaded with the
// call-backs a test needs; the document closed and the engine unloaded at
// the end.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/app/engine_binding.h"
#include "host/app/host_state.h"
#include "host/app/qelto_api.h"
#include "host/doc/browser.h"
#include "host/doc/close_prompt.h"
#include "host/doc/host_window.h"
#include "host/doc/save_to_server.h"
#include "host/store/auto_save.h"
#include "host/store/mem_box.h"
#include "platform/process.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/user_input.h"
#include "platform/ui/window.h"
#include "platform/ui/window_p.h"
#include "platform/window_query.h"
#include "platform/winpath.h"
#include "testing/dialog_driver.h"
#include "testing/docserver/doc_server.h"
#include "testing/qrx_test.h"

class HostRoadFixture : public qrx::testing::QrxTest {
protected:
    // The 添付 tab's menu: its first item.
    static constexpr int kAddAttachment = 7001;
    // The sample as a server hands it out for editing: its "/E" option
    // (re-editing through a program we do not have) blanked, same length.
    static std::string EditableSample() {
        std::ifstream in(std::string(QRX_SOURCE_ROOT) + "/samples/sample1.wqd", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string option = "WQDOPTION=/E ";
        size_t at = bytes.find(option);
        if (at != std::string::npos) bytes.replace(at, option.size(), "WQDOPTION=   ");
        return bytes;
    }
    // The engine's call-backs of the test: by default only the one every
    // road needs.
    virtual HostCallbackSet Callbacks() const {
        HostCallbackSet cbs;
        cbs.retOnly = CallbackRetOnly;
        return cbs;
    }
    // A test's own settings, with the server started, before the engine loads.
    virtual void BeforeLoad() {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        InitHostPaths();
        qrx::testing::MakeFolders("C:\\JOV");
        qrx::testing::MakeFolders(qrx::WindowsFolder());
        UploadBusy = LeavingPage = ViewOnlyDocument = ReeditableDocument = false;
        // The main frame's auto-save keeps its store inside the test's root,
        // and starts allowed, as in a fresh process (an update that left
        // the page holds it).
        SetStoreFolderForTest("C:\\WqdBox");
        ResetAutoSaveMarksForTest();
        std::filesystem::create_directories(Root() + "/samples");
        std::ofstream(Root() + "/samples/sample1.wqd", std::ios::binary) << EditableSample();
        server_ = std::make_unique<qrx::testing::DocServer>(Root() + "/samples");
        ASSERT_TRUE(server_->Start());
        server_->SetNextPage(server_->NextPageUrl());
        SetBrowserOpener([this](const std::string& url) {
            opened_.push_back(url);
            return true;
        });
        BeforeLoad();
        ASSERT_TRUE(LoadEngine(std::string(), Callbacks()));
    }
    void TearDown() override {
        CloseHostDocument(frame_);
        UnloadEngine();
        SetBrowserOpener(nullptr);
        SetStoreFolderForTest("");
        server_.reset();
        QrxTest::TearDown();
    }

    // The fill-in sample (it opens without any question), served beside the
    // editing one; from BeforeLoad, or later for a test of its own.
    void ServeFillInSample() {
        std::filesystem::copy_file(std::string(QRX_SOURCE_ROOT) + "/samples/sample3.wqd", FillInSampleFile(),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    std::string FillInSampleFile() const { return Root() + "/samples/sample3.wqd"; }
    // The fill-in sample as either road opens it: its address on the
    // server, or its file's path.
    std::string FillInSample(bool address) const {
        return address ? server_->DocumentUrl("sample3.wqd") : qrx::ToWindowsPath(FillInSampleFile());
    }
    // The open document's frame shown and made the active window, as a
    // person finds it, with what the showing posted done.
    void ShowActive() {
        frame_->Show(qrx::SW_SHOW);
        QWidget* window = qrx::WidgetOf(frame_->Handle());
        ASSERT_NE(window, nullptr);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        Settle();
    }
    // Lets posted work run and Qt deliver what it brought.
    static void Settle() {
        for (int i = 0; i < 5; ++i) {
            qrx::PumpMessages();
            QTest::qWait(20);
        }
    }
    // An edit as a person makes one: the line tool, then a stroke dragged
    // across the page.
    void DrawALine() {
        ASSERT_TRUE(frame_->RunCommand(32790));
        const qrx::Hwnd page = FindClass(EngineWindow, "TGWinMain");
        ASSERT_NE(page, 0u);
        qrx::sim::MouseDown(page, {120, 140});
        qrx::sim::MouseMove(page, {200, 170}, 1);
        qrx::sim::MouseMove(page, {280, 200}, 1);
        qrx::sim::MouseUp(page, {280, 200});
        Settle();
        ASSERT_TRUE(DocumentHasUnsavedEdits()) << "the stroke left no edit";
    }
    // As a person types a value: the first input item down the middle of
    // the page (the site name's row) is clicked, the text typed and Enter
    // pressed.
    void TypeIntoTheFirstItem(const QString& text) {
        // Items take clicks while the entry fields are shown (記入欄強調表示).
        if (Qelto().ChkBtn(8) & 4) Qelto().RunBtn(8);
        ASSERT_EQ(Qelto().ChkBtn(8) & 2, 2);
        const qrx::Hwnd page = FindClass(EngineWindow, "TGWinMain");
        ASSERT_NE(page, 0u);
        QWidget* pageWidget = qrx::ClientWidgetOf(page);
        ASSERT_NE(pageWidget, nullptr);
        QWidget* editor = nullptr;
        for (int y = pageWidget->height() / 50; y < pageWidget->height() / 2 && !editor; y += 4) {
            QTest::mouseClick(pageWidget, Qt::LeftButton, {}, QPoint(pageWidget->width() / 2, y));
            Settle();
            QWidget* focus = QApplication::focusWidget();
            if (focus &&
                (focus->inherits("QLineEdit") || focus->inherits("QTextEdit") || focus->inherits("QPlainTextEdit")))
                editor = focus;
        }
        ASSERT_NE(editor, nullptr) << "no input item took the click";
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        Settle();
    }
    // As a person attaches a file: a click on the text bar's 添付 tab,
    // "新規添付ファイルの追加" from its menu, the file chosen.
    void AttachThroughTheTab(const std::string& winPath) {
        qrx::testing::DialogDriver driver;
        driver.ChooseFromMenu(kAddAttachment);
        driver.AnswerFile(winPath);
        ASSERT_NO_FATAL_FAILURE(ClickTheTab());
        ASSERT_EQ(driver.MenuCalls().size(), 1u) << "the tab opened no menu";
        ASSERT_EQ(driver.CommonCalls().size(), 1u) << "no file was asked for";
    }
    // A click on the text bar's 添付 tab.
    void ClickTheTab() {
        const qrx::Hwnd bar = FindClass(EngineWindow, "TTxWin");
        ASSERT_NE(bar, 0u);
        QWidget* widget = qrx::ClientWidgetOf(bar);
        ASSERT_NE(widget, nullptr);
        qrx::sim::Click(bar, {widget->width() - 8, widget->height() / 2});
        Settle();
    }
    // The engine's page view.
    static qrx::Hwnd Page() { return FindClass(EngineWindow, "TGWinMain"); }
    // The open document as the engine holds it now, written whole.
    std::string PageNow() {
        const std::string out = "C:\\JOV\\now.wqd";
        std::vector<char> buf(out.begin(), out.end());
        buf.resize(260, '\0');
        EXPECT_EQ(Qelto().MakeFile(buf.data(), 0), 0);
        return ReadFile(out);
    }
    // The first window of the class below a window, at any depth; 0 without one.
    static qrx::Hwnd FindClass(qrx::Hwnd under, const char* cls) {
        for (qrx::Hwnd c : qrx::ChildWindows(under)) {
            if (qrx::WindowClassNameOf(c) == cls) return c;
            if (qrx::Hwnd d = FindClass(c, cls)) return d;
        }
        return 0;
    }

    std::unique_ptr<qrx::testing::DocServer> server_;
    std::unique_ptr<CZerivoFrame> frame_;
    std::vector<std::string> opened_;
};
