// The OLE 1 binding: objects written into a document file through the
// stream call-backs and read back byte for byte, short transfers reported
// through the file-error word, a failed object save failing the write, the
// notifications, and every forwarding function when the library or one of
// its names is missing.
#include "engine/document/pictures/ole_binding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/common/env/fio.h"
#include "platform/gdi/recording_dc.h"
#include "testing/qrx_test.h"

namespace {

namespace ole = qrx::ole1;

struct Figure final : OleRecordOwner {
    int handle = -1;
    int changed = 0;
    int OleFileHandle() const override { return handle; }
    void OleObjectChanged() override { ++changed; }
};

class OleBindingTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        qrx::testing::MakeFolders("C:\\DOCS");
        LoadOleLibrary();
        ASSERT_TRUE(IsOleLibraryLoaded());
        ASSERT_EQ(OleRegisterClientDoc("QrxView", "C:\\DOCS\\A.WQD", 0, &doc_), ole::kOk);
        client_.lpvtbl = &tables_.client;
        client_.figure = &figure_;
        stream_.lpstbl = &tables_.stream;
        stream_.figure = &figure_;
        // A static picture from the clipboard: a 20 x 10 bitmap.
        qrx::Dib image = qrx::Dib::Create(20, 10, 24);
        image.SetPixel(1, 1, 0x00FF00);
        ole::SetClipboardForTest([image] { return image; }, nullptr);
        ASSERT_EQ(OleCreateFromClip("Static", &client_, doc_, "Obj#1", &object_, 1, 0), ole::kOk);
        ASSERT_NE(object_, nullptr);
    }
    void TearDown() override {
        if (object_) OleDelete(object_);
        OleRevokeClientDoc(doc_);
        FreeOleLibrary();
        ole::SetClipboardForTest(nullptr, nullptr);
        ole::SetClientLibraryMissingForTest(false);
        ole::HideClientProcForTest(nullptr);
        FioFailWriteAfterForTest(0);
        KggStreamHandle = -1;
        QrxTest::TearDown();
    }

    // Writes a record as a pasted picture does: the length, the object, a
    // marker for the record after it. Answers the file-error word.
    int WriteRecord(const char* path, _XOLEOBJECT* object) {
        int h = FioCreate(path);
        std::uint32_t size = 0;
        OleQuerySize(object, &size);
        FioWrite(h, &size, 4);
        figure_.handle = h;
        saveStatus_ = OleSaveToStream(object, &stream_);
        FioWrite(h, "NEXT", 4);
        FioCloseTracked(h);
        return FioError;
    }

    LHCLIENTDOC doc_ = 0;
    OleCallbackTables tables_;
    Figure figure_;
    OLEClient client_;
    OLEStream stream_;
    _XOLEOBJECT* object_ = nullptr;
    OLESTATUS saveStatus_ = ole::kOk;
};

TEST_F(OleBindingTest, ObjectsGoThroughTheDocumentFileByteForByte) {
    ASSERT_EQ(WriteRecord("C:\\DOCS\\A.DAT", object_), 0);
    EXPECT_EQ(saveStatus_, ole::kOk);
    std::string file = ReadFile("C:\\DOCS\\A.DAT");
    std::uint32_t size = 0;
    std::memcpy(&size, file.data(), 4);
    ASSERT_EQ(file.size(), 4 + size + 4);
    EXPECT_EQ(file.substr(4 + size), "NEXT");

    int h = FioOpenRead("C:\\DOCS\\A.DAT");
    FioSeek(h, 4, SEEK_SET);
    figure_.handle = h;
    stream_.readLimit = size;
    _XOLEOBJECT* back = nullptr;
    ASSERT_EQ(OleLoadFromStream(&stream_, "Static", &client_, doc_, "Obj#2", &back), ole::kOk);
    EXPECT_EQ(FioError, 0);
    EXPECT_EQ(FioTell(h), 4 + int64_t(size));
    EXPECT_EQ(stream_.readLimit, 0);
    FioClose(h);

    // Written again, the record is the same bytes.
    ASSERT_EQ(WriteRecord("C:\\DOCS\\B.DAT", back), 0);
    EXPECT_EQ(ReadFile("C:\\DOCS\\B.DAT"), file);

    qrx::Rect r;
    EXPECT_EQ(OleQueryBounds(back, &r), ole::kOk);
    EXPECT_EQ(r, (qrx::Rect{0, 0, 529, -265}));  // 20 x 10 pixels in 0.01 mm
    qrx::RecordingDc dc;
    qrx::Rect frame{0, 0, 300, 150};
    EXPECT_EQ(OleDraw(back, &dc, &frame, nullptr, nullptr), ole::kOk);
    EXPECT_EQ(dc.Text(), "StretchDIBits 0,0,300,150 0,0,20,10 20x10x24 0xCC0020\n");
    OleDelete(back);
}

TEST_F(OleBindingTest, ShortTransfersAndFailedSavesSetTheFileErrorWord) {
    ASSERT_EQ(WriteRecord("C:\\DOCS\\A.DAT", object_), 0);
    std::string file = ReadFile("C:\\DOCS\\A.DAT");
    std::uint32_t size = 0;
    std::memcpy(&size, file.data(), 4);

    // A stored length shorter than the object: the load stops at the
    // length, never reading the next record, and fails.
    int h = FioOpenRead("C:\\DOCS\\A.DAT");
    FioSeek(h, 4, SEEK_SET);
    figure_.handle = h;
    stream_.readLimit = size - 10;
    _XOLEOBJECT* back = nullptr;
    EXPECT_NE(OleLoadFromStream(&stream_, "Static", &client_, doc_, "Obj#2", &back), ole::kOk);
    EXPECT_EQ(back, nullptr);
    EXPECT_TRUE(FioError & FIO_SHORT_READ);
    EXPECT_LE(FioTell(h), 4 + int64_t(size) - 10);
    FioClose(h);

    // The file ends inside the object.
    WriteFile("C:\\DOCS\\CUT.DAT", file.substr(4, 30));
    h = FioOpenRead("C:\\DOCS\\CUT.DAT");
    figure_.handle = h;
    stream_.readLimit = -1;
    EXPECT_NE(OleLoadFromStream(&stream_, "Static", &client_, doc_, "Obj#3", &back), ole::kOk);
    EXPECT_TRUE(FioError & FIO_SHORT_READ);
    FioClose(h);
    char buf[8];
    EXPECT_EQ(xStdGet(&stream_, buf, 8), 0u) << "a closed handle reads nothing";

    // A write of the object that fails fails the record.
    FioFailWriteAfterForTest(2);  // the length goes, the object's first block does not
    EXPECT_TRUE(WriteRecord("C:\\DOCS\\C.DAT", object_) & FIO_WRITE_FAILED);
    EXPECT_NE(saveStatus_, ole::kOk);
    FioFailWriteAfterForTest(0);

    // So does the save of something that is no object.
    _XOLEOBJECT* gone = nullptr;
    ASSERT_EQ(OleClone(object_, &client_, doc_, "Obj#4", &gone), ole::kOk);
    OleDelete(gone);
    EXPECT_TRUE(WriteRecord("C:\\DOCS\\D.DAT", gone) & FIO_WRITE_FAILED);
    EXPECT_EQ(saveStatus_, ole::kBadObject);
}

TEST_F(OleBindingTest, NotificationsMarkTheDocumentChanged) {
    GCXClient frame;
    frame.lpvtbl = &tables_.frameClient;
    frame.figure = &figure_;
    for (int n = 0; n <= 6; ++n) {
        EXPECT_EQ(client_.lpvtbl->CallBack(&client_, n, object_), 1);
        EXPECT_EQ(frame.lpvtbl->CallBack(&frame, n, object_), 1);
    }
    EXPECT_EQ(figure_.changed, 4);  // changed and saved, from both records
    KggCallbackTables kgg;
    EXPECT_EQ(kgg.client.CallBack(nullptr, ole::kNotifyChanged, object_), 1);
    EXPECT_EQ(figure_.changed, 4);
}

TEST_F(OleBindingTest, FrameAndSingleObjectFilesUseTheirOwnHandle) {
    KggCallbackTables kgg;
    _XOLESTREAM kggStream;
    kggStream.lpstbl = &kgg.stream;
    KggStreamHandle = FioCreate("C:\\DOCS\\X.KGG");
    ASSERT_EQ(OleSaveToStream(object_, &kggStream), ole::kOk);
    FioClose(KggStreamHandle);

    KggStreamHandle = FioOpenRead("C:\\DOCS\\X.KGG");
    GCXClient client;
    client.lpvtbl = &tables_.frameClient;
    GCXStream stream;
    stream.lpstbl = &tables_.frameStream;
    _XOLEOBJECT* back = nullptr;
    ASSERT_EQ(OleLoadFromStream(&stream, "Static", &client, doc_, "KGG_Object", &back), ole::kOk);
    FioClose(KggStreamHandle);
    std::uint32_t a = 0, b = 0;
    OleQuerySize(object_, &a);
    OleQuerySize(back, &b);
    EXPECT_EQ(a, b);
    EXPECT_EQ(ReadFile("C:\\DOCS\\X.KGG").size(), a);
    OleDelete(back);
}

TEST_F(OleBindingTest, WhatTheLibraryCannotDoTakesTheFailurePath) {
    qrx::Rect r{0, 0, 10, 10};
    _XOLEOBJECT* out = nullptr;
    EXPECT_EQ(OleActivate(object_, 0, true, true, 0, &r), ole::kNotAvailable);
    EXPECT_NE(OleQueryOpen(object_), ole::kOk);  // never open in a server
    EXPECT_EQ(OleQueryLinkFromClip("StdFileEditing", 1, 0), ole::kNotAvailable);
    EXPECT_EQ(OleCreateLinkFromClip("StdFileEditing", &client_, doc_, "L", &out, 1, 0), ole::kNotAvailable);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(OleQueryCreateFromClip("StdFileEditing", 1, 0), ole::kNotAvailable);
    EXPECT_EQ(OleQueryCreateFromClip("Static", 1, 0), ole::kOk);
    // Freezing a static picture gives a copy of it.
    ASSERT_EQ(OleObjectConvert(object_, "Static", &client_, doc_, "F", &out), ole::kOk);
    OleDelete(out);
}

TEST_F(OleBindingTest, MissingLibraryOrNamesAnswerNotAvailable) {
    // One name missing: only its forwarder fails.
    FreeOleLibrary();
    ole::HideClientProcForTest("OleDraw");
    LoadOleLibrary();
    qrx::RecordingDc dc;
    qrx::Rect r{0, 0, 10, 10};
    EXPECT_EQ(OleDraw(object_, &dc, &r, nullptr, nullptr), ole::kNotAvailable);
    EXPECT_EQ(OleQueryBounds(object_, &r), ole::kOk);
    ole::HideClientProcForTest(nullptr);

    // No library: every forwarder fails and hands out nothing.
    FreeOleLibrary();
    EXPECT_FALSE(IsOleLibraryLoaded());
    ole::SetClientLibraryMissingForTest(true);
    LoadOleLibrary();
    EXPECT_FALSE(IsOleLibraryLoaded());
    _XOLEOBJECT* out = object_;
    LHCLIENTDOC doc = 7;
    std::uint32_t size = 7;
    qrx::Rect bounds{1, 2, 3, 4};
    const ole::Status na = ole::kNotAvailable;
    EXPECT_EQ(OleRegisterClientDoc("QrxView", "X", 0, &doc), na);
    EXPECT_EQ(doc, 0u);
    EXPECT_EQ(OleRevokeClientDoc(doc_), na);
    EXPECT_EQ(OleRenameClientDoc(doc_, "Y"), na);
    EXPECT_EQ(OleSavedClientDoc(doc_), na);
    EXPECT_EQ(OleCreateFromClip("Static", &client_, doc_, "A", &out, 1, 0), na);
    EXPECT_EQ(out, nullptr);
    out = object_;
    EXPECT_EQ(OleCreateLinkFromClip("StdFileEditing", &client_, doc_, "A", &out, 1, 0), na);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(OleSetLinkUpdateOptions(object_, 0), na);
    EXPECT_EQ(OleQueryBounds(object_, &bounds), na);
    EXPECT_EQ(bounds, qrx::Rect{});
    EXPECT_EQ(OleSetHostNames(object_, "QrxView", "X"), na);
    out = object_;
    EXPECT_EQ(OleLoadFromStream(&stream_, "Static", &client_, doc_, "A", &out), na);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(OleQueryOpen(object_), na);
    EXPECT_EQ(OleClose(object_), na);
    EXPECT_EQ(OleRelease(object_), na);
    EXPECT_EQ(OleDelete(object_), na);
    out = object_;
    EXPECT_EQ(OleClone(object_, &client_, doc_, "A", &out), na);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(OleQuerySize(object_, &size), na);
    EXPECT_EQ(size, 0u);
    FioError = 0;
    EXPECT_EQ(OleSaveToStream(object_, &stream_), na);
    EXPECT_TRUE(FioError & FIO_WRITE_FAILED);
    EXPECT_EQ(OleDraw(object_, &dc, &r, nullptr, nullptr), na);
    EXPECT_EQ(OleActivate(object_, 0, true, true, 0, &r), na);
    out = object_;
    EXPECT_EQ(OleObjectConvert(object_, "Static", &client_, doc_, "A", &out), na);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(OleQueryCreateFromClip("Static", 1, 0), na);
    EXPECT_EQ(OleQueryLinkFromClip("StdFileEditing", 1, 0), na);
    EXPECT_EQ(OleUpdate(object_), na);
    EXPECT_EQ(OleCopyToClipboard(object_), na);
    EXPECT_TRUE(dc.Lines().empty());

    // The object made before is the library's still: freed once it is back.
    ole::SetClientLibraryMissingForTest(false);
    LoadOleLibrary();
    EXPECT_EQ(OleDelete(object_), ole::kOk);
    object_ = nullptr;
}

}  // namespace
