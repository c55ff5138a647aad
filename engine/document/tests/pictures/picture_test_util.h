#pragma once
// Helpers of the picture tests: picture bytes built by hand from their
// layouts (OLE 1 stream forms, enhanced and placeable metafiles, bitmap
// files, figure records), the JPEG fixtures, and a fixture with the OLE
// library bound, a working folder and a figure document as the owner.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/common/env/fio.h"
#include "engine/common/items/record_io.h"
#include "engine/common/env/sysenv.h"
#include "engine/common/env/workdir.h"
#include "engine/common/env/host_callbacks.h"
#include "engine/document/figures/fig_env.h"
#include "engine/document/figures/fig_list.h"
#include "engine/document/pictures/fig_picframe.h"
#include "engine/document/pictures/fig_picture.h"
#include "engine/document/figdoc/gfile.h"
#include "engine/document/figdoc/gfile_hooks.h"
#include "engine/document/pictures/jpeg.h"
#include "engine/document/pictures/ole_binding.h"
#include "engine/document/tests/figures/fig_test_util.h"
#include "platform/gdi/dib.h"
#include "platform/ole1/ole1_client.h"
#include "testing/qrx_test.h"

namespace pictest {

inline void Put(std::string& s, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}
inline std::string U16(std::uint32_t v) {
    std::string s;
    Put(s, v, 2);
    return s;
}
inline std::string U32(std::uint32_t v) {
    std::string s;
    Put(s, v, 4);
    return s;
}
// An OLE 1 name: u32 length counting the zero byte, the bytes, the zero.
inline std::string OleName(const std::string& name) { return U32(std::uint32_t(name.size() + 1)) + name + '\0'; }

// A "DIB" presentation of a w x h 24-bit bitmap whose size is given in
// 0.01 mm (0: taken from the pixels).
inline std::string DibPresentation(int w, int h, int hiWidth = 0, int hiHeight = 0) {
    qrx::Dib d = qrx::Dib::Create(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) d.SetPixel(x, y, x == 0 ? 0x0000FF : 0x00FF00);
    const std::string packed = qrx::WritePackedDib(d);
    return OleName("DIB") + U32(std::uint32_t(hiWidth)) + U32(std::uint32_t(hiHeight)) +
           U32(std::uint32_t(packed.size())) + packed;
}
// The stream form of a static picture of the presentation.
inline std::string StaticObject(const std::string& presentation) { return U32(0x501) + U32(3) + presentation; }
// The stream form of an embedded object with native data and a presentation.
inline std::string EmbeddedObject(const std::string& presentation) {
    return U32(0x501) + U32(2) + OleName("PBrush") + OleName("") + OleName("") + U32(5) + "ABCDE" + U32(0x501) +
           U32(5) + presentation;
}

// An enhanced metafile of a header and the end record whose frame is
// (0, 0, right, bottom) in 0.01 mm.
inline std::string Emf(int right, int bottom) {
    std::string h = U32(1) + U32(88);
    for (int v : {0, 0, 100, 50}) h += U32(std::uint32_t(v));  // bounds
    for (int v : {0, 0, right, bottom}) h += U32(std::uint32_t(v));
    h += U32(0x464D4520) + U32(0x10000) + U32(88 + 20) + U32(2) + U16(1) + U16(0) + U32(0) + U32(0) + U32(0);
    h += U32(1024) + U32(768) + U32(320) + U32(240);
    return h + U32(14) + U32(20) + U32(0) + U32(16) + U32(20);
}

// A Windows metafile drawing one rectangle in a 100 x 50 window.
inline std::string SmallWmf() {
    std::string body;
    auto rec = [&body](std::uint16_t fn, std::initializer_list<int> words) {
        Put(body, std::uint32_t(3 + words.size()), 4);
        Put(body, fn, 2);
        for (int w : words) Put(body, std::uint32_t(w), 2);
    };
    rec(0x020C, {50, 100});
    rec(0x041B, {50, 100, 0, 0});
    rec(0x0000, {});
    std::string h =
        U16(1) + U16(9) + U16(0x300) + U32(std::uint32_t((18 + body.size()) / 2)) + U16(0) + U32(7) + U16(0);
    return h + body;
}
// A placeable metafile: the 22-byte header with the box and units per inch.
inline std::string PlaceableWmf(int left, int top, int right, int bottom, int unitsPerInch) {
    std::string h = U32(0x9AC6CDD7) + U16(0) + U16(std::uint32_t(left)) + U16(std::uint32_t(top)) +
                    U16(std::uint32_t(right)) + U16(std::uint32_t(bottom)) + U16(std::uint32_t(unitsPerInch)) + U32(0) +
                    U16(0);
    return h + SmallWmf();
}

// A bitmap file of a w x h 24-bit bitmap.
inline std::string BitmapFile(int w, int h) {
    const std::string packed = qrx::WritePackedDib(qrx::Dib::Create(w, h, 24));
    return "BM" + U32(std::uint32_t(14 + packed.size())) + U32(0) + U32(14 + 40) + packed;
}

inline std::string Fixture(const char* name) {
    std::filesystem::path p = std::filesystem::path(QRX_SOURCE_ROOT) / "testing/fixtures" / name;
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A pasted picture record behind its kind code: head of stored flags
// without attribute records, then the record.
inline std::string PictureRecord(unsigned flags, int type, int l, int t, int r, int b, const std::string& data,
                                 std::uint32_t extra = 0) {
    std::string s = U16(4099) + U16(flags) + U16(std::uint32_t(type));
    for (int v : {l, t, r, b}) s += U16(std::uint32_t(v));
    if (type == 16) s += U32(extra);
    return s + U32(std::uint32_t(data.size())) + data;
}

inline std::string Written(const GGG_LIST& list) {
    std::string out;
    RecordWriter w(out);
    EXPECT_EQ(list.Write(w, false), 0);
    return out;
}

class PictureTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        ResetSysEnvForTest();
        FreeAttrDefaults();
        FigureStreamVersion = kFigureStreamVersionCurrent;
        CreateSessionTempFolder();
        qrx::ole1::SetClientLibraryMissingForTest(false);
        qrx::ole1::HideClientProcForTest(nullptr);
        LoadOleLibrary();
        InstallPictureDocHooks();
        qrx::testing::MakeFolders("C:\\DOC");
        doc = std::make_unique<GFILE_DATA>(0, "C:\\DOC\\P.KFM", -1, nullptr, nullptr, false);
    }
    void TearDown() override {
        doc.reset();
        SetFigureDocHooks({});
        GetHostCallbacks().callSprog = nullptr;
        SetOpenAppendedFiles(nullptr);
        qrx::ole1::SetClipboardForTest({}, {});
        qrx::ole1::HideClientProcForTest(nullptr);
        FreeOleLibrary();
        RemoveSessionTempFolder();
        FreeAttrDefaults();
        QrxTest::TearDown();
    }

    // A list of the document read from a stream of the records.
    std::unique_ptr<GGG_LIST> ReadList(const std::string& stream, int* result = nullptr) {
        RecordReader in(stream);
        return GGG_LIST::Read(doc.get(), in, result);
    }
    std::string W() const { return GetSessionTempFolder(); }

    std::unique_ptr<GFILE_DATA> doc;
    qrx::testing::MessageBoxRecorder boxes;
};

}  // namespace pictest
