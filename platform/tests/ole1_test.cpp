// The OLE 1 client library: objects read from their stream form come back
// byte for byte, their presentation answers bounds and drawing, anything
// that needs a server answers "not available", and damaged streams fail
// without reading past what they hold.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "platform/gdi/recording_dc.h"
#include "platform/ole1/ole1_client.h"

namespace qrx::ole1 {
namespace {

// Low byte first, as the stream form stores its numbers. Negative sizes are cast to unsigned on
// the way in, so -2540 is written as its four two's complement bytes.
void Put(std::string& s, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}
// A name is stored as its length, with the closing zero counted, then the bytes and the zero:
// "PBrush" gives a length of 7. An empty name is thus a length of 1 and a single zero byte.
void Name(std::string& s, const std::string& name) {
    Put(s, std::uint32_t(name.size() + 1), 4);
    s += name;
    s.push_back('\0');
}

// A metafile drawing one rectangle in a 100 x 50 window.
std::string SmallMetafile() {
    std::string body;
    // Sizes are in 16-bit words, with three for the size and the function themselves.
    auto rec = [&body](std::uint16_t fn, std::initializer_list<int> words) {
        Put(body, std::uint32_t(3 + words.size()), 4);
        Put(body, fn, 2);
        for (int w : words) Put(body, std::uint32_t(w), 2);
    };
    // Fields are stored last argument first: window extent 100 x 50, then the rectangle 0,0 to
    // 100,50. The record with function 0 ends the metafile.
    rec(0x020C, {50, 100});
    rec(0x041B, {50, 100, 0, 0});
    rec(0x0000, {});
    std::string h;
    for (std::uint32_t v : {1u, 9u, 0x300u}) Put(h, v, 2);
    // The records take 5 + 7 + 3 = 15 words, 30 bytes; with the 18 of the header the file is 24
    // words long.
    Put(h, std::uint32_t((18 + body.size()) / 2), 4);
    Put(h, 0, 2);
    // The largest record is the rectangle, with 7 words.
    Put(h, 7, 4);
    Put(h, 0, 2);
    return h + body;
}

// A metafile presentation: class name, width and height in hundredths of a millimetre, byte count,
// then the data. The tests pass heights of either sign.
std::string MetafilePresentation(int width, int height) {
    std::string s, wmf = SmallMetafile();
    Name(s, "METAFILEPICT");
    Put(s, std::uint32_t(width), 4);
    Put(s, std::uint32_t(height), 4);
    // The count covers the 8 bytes of mapping mode, extents and handle that stand before the
    // metafile, 8 + 48 = 56 here. Without them a reader would stop short of the end.
    Put(s, std::uint32_t(8 + wmf.size()), 4);
    for (int v : {8, 100, 50, 0}) Put(s, std::uint32_t(v), 2);
    return s + wmf;
}

std::string DibPresentation() {
    Dib d = Dib::Create(4, 2, 24);
    std::string s, packed = WritePackedDib(d);
    Name(s, "DIB");
    Put(s, 0, 4);  // no size given: taken from the pixels
    Put(s, 0, 4);
    // For a bitmap the count is just that of the packed bytes; nothing stands between it and them.
    Put(s, std::uint32_t(packed.size()), 4);
    return s + packed;
}

// An embedded object: version, format 2, class name, two empty names, the native data with its
// length, then the presentation, which starts with a version and format of its own.
std::string Embedded(const std::string& presentation) {
    std::string s;
    Put(s, 0x501, 4);
    Put(s, 2, 4);
    Name(s, "PBrush");
    Name(s, "");
    Name(s, "");
    Put(s, 5, 4);
    s += "ABCDE";  // native data
    Put(s, 0x501, 4);
    // An object without a picture ends with presentation format 0 and nothing more. Those are its
    // last four bytes, which the damage test changes.
    if (presentation.empty()) {
        Put(s, 0, 4);
    } else {
        Put(s, 5, 4);
        s += presentation;
    }
    return s;
}

// A link has format 1. Its names give the class, the file and the part of it that is meant,
// followed by the network name. Two plain numbers stand where an embedded object has its native
// data.
std::string Link(const std::string& presentation) {
    std::string s;
    Put(s, 0x501, 4);
    Put(s, 1, 4);
    Name(s, "ExcelWorksheet");
    Name(s, "C:\\DATA\\BOOK.XLS");
    Name(s, "R1C1:R3C3");
    Name(s, "\\\\SERVER\\SHARE");
    Put(s, 0, 4);
    Put(s, 0, 4);
    Put(s, 0x501, 4);
    Put(s, 5, 4);
    return s + presentation;
}

// A static object has format 3 and is nothing but a picture: the presentation follows the format
// number at once, with no second version and format before it.
std::string Static(const std::string& presentation) {
    std::string s;
    Put(s, 0x501, 4);
    Put(s, 3, 4);
    return s + presentation;
}

// A stream over memory; Put can be made to take less than it is given.
struct MemStream : Stream {
    std::string in;
    // How far the library has read. Tests compare it with the length of an object to see that the
    // reading stopped exactly at its end.
    size_t pos = 0;
    std::string out;
    // The total number of bytes out may hold; the default sets no practical limit.
    size_t putRoom = size_t(-1);

    // The library reaches the stream through this table, so it has to be set before the object is
    // handed over.
    explicit MemStream(std::string bytes = {}) : in(std::move(bytes)) { lpstbl = &kTable; }
    // Static, because the table holds plain function pointers; the cast gets back to the MemStream
    // around the Stream it is given.
    static std::uint32_t Get(Stream* s, void* buf, std::uint32_t n) {
        auto* m = static_cast<MemStream*>(s);
        // Near the end fewer bytes are handed out than were asked for, and the count returned says
        // so. The library has to notice this to report kStreamFailed.
        size_t k = std::min<size_t>(n, m->in.size() - m->pos);
        std::memcpy(buf, m->in.data() + m->pos, k);
        m->pos += k;
        return std::uint32_t(k);
    }
    static std::uint32_t PutBytes(Stream* s, const void* buf, std::uint32_t n) {
        auto* m = static_cast<MemStream*>(s);
        // The difference is unsigned, so putRoom must not be set below what out already holds; it
        // would wrap to a huge number and lift the limit.
        size_t k = std::min<size_t>(n, m->putRoom - m->out.size());
        m->out.append(static_cast<const char*>(buf), k);
        return std::uint32_t(k);
    }
    static const StreamVtbl kTable;
};
const StreamVtbl MemStream::kTable{&MemStream::Get, &MemStream::PutBytes};

// The library as a caller reaches it: by name.
class Ole1Test : public ::testing::Test {
protected:
    void SetUp() override {
        lib_ = LoadClientLibrary("olecli32.dll");
        // Handles up to 32 stand for errors, as with LoadLibrary on 16-bit Windows.
        ASSERT_GT(lib_, LibraryHandle(32));
        // Loading needs a registered document, so this comes before any test body runs, and doc_
        // is handed to each load from then on.
        ASSERT_EQ(Fn<RegisterClientDocFn>("OleRegisterClientDoc")("QrxView", "DOC1", 0, &doc_), kOk);
    }
    // Undoes SetUp in reverse order. The clipboard hooks have to go because a test's lambdas refer
    // to its local variables, which no longer exist here. The last check fails a test that left an
    // object undeleted.
    void TearDown() override {
        Fn<RevokeClientDocFn>("OleRevokeClientDoc")(doc_);
        FreeClientLibrary(lib_);
        SetClipboardForTest(nullptr, nullptr);
        EXPECT_EQ(LiveObjectsForTest(), 0u);
    }
    // Looks up the function by name and casts it to F. The compiler cannot check this cast, so F
    // must be the type that belongs to the name.
    template <typename F>
    F Fn(const char* name) {
        Proc p = GetClientProc(lib_, name);
        EXPECT_NE(p, nullptr) << name;
        return reinterpret_cast<F>(p);
    }
    // The stream lives just for this call, yet the tests save and draw the object later; it must
    // therefore hold its own copy of whatever it read. The status is returned unchecked, for tests
    // that expect a failure.
    Status Load(const std::string& bytes, Object** out, const char* protocol = "StdFileEditing") {
        MemStream s(bytes);
        return Fn<LoadFromStreamFn>("OleLoadFromStream")(&s, protocol, &client_, doc_, "Obj1", out);
    }
    std::string Save(Object* o) {
        MemStream s;
        EXPECT_EQ(Fn<SaveToStreamFn>("OleSaveToStream")(o, &s), kOk);
        return s.out;
    }
    void Delete(Object* o) { EXPECT_EQ(Fn<DeleteFn>("OleDelete")(o), kOk); }

    LibraryHandle lib_ = 0;
    ClientDoc doc_ = 0;
    // Each load, clone or conversion gets its address; as a member of the fixture it lives longer
    // than the objects of a test.
    Client client_;
};

TEST_F(Ole1Test, ObjectsComeBackByteForByte) {
    // A bitmap presentation whose 30 bytes are no bitmap: kept, not drawn.
    std::string notABitmap;
    // The length field is honest, 30 bytes, so the stream can be read to its end although the
    // content is no bitmap. Damage of this kind is kept as it is and does not make the load fail.
    Name(notABitmap, "DIB");
    Put(notABitmap, 100, 4);
    Put(notABitmap, 100, 4);
    Put(notABitmap, 30, 4);
    notABitmap += std::string(30, 'x');
    struct Case {
        const char* what;
        std::string bytes;
        const char* protocol;
    } cases[] = {
        {"embedded, metafile picture", Embedded(MetafilePresentation(5080, -2540)), "StdFileEditing"},
        {"embedded, no presentation", Embedded(""), "StdFileEditing"},
        {"link, bitmap", Link(DibPresentation()), "StdFileEditing"},
        {"static metafile picture", Static(MetafilePresentation(5080, 2540)), "Static"},
        {"static, damaged bitmap kept as bytes", Static(notABitmap), "Static"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string& bytes = c.bytes;
        // Without something after it, reading too far would look the same as reading exactly to
        // the end.
        MemStream in(bytes + "NEXT");  // the next record of the file follows
        Object* o = nullptr;
        ASSERT_EQ(Fn<LoadFromStreamFn>("OleLoadFromStream")(&in, c.protocol, &client_, doc_, "Obj1", &o), kOk);
        EXPECT_EQ(in.pos, bytes.size()) << "read exactly the object";
        std::uint32_t size = 0;
        EXPECT_EQ(Fn<QuerySizeFn>("OleQuerySize")(o, &size), kOk);
        // The size told beforehand must be the number of bytes a save then writes.
        EXPECT_EQ(size, bytes.size());
        EXPECT_EQ(Save(o), bytes);
        // A clone keeps the same bytes.
        Object* copy = nullptr;
        // The copy is an object of its own: it is saved and deleted apart from the original, and
        // both deletions count towards the check in TearDown.
        ASSERT_EQ(Fn<CloneFn>("OleClone")(o, &client_, doc_, "Obj2", &copy), kOk);
        EXPECT_EQ(Save(copy), bytes);
        Delete(copy);
        Delete(o);
    }
}

TEST_F(Ole1Test, PresentationGivesBoundsAndDrawing) {
    Object* pict = nullptr;
    ASSERT_EQ(Load(Embedded(MetafilePresentation(5080, -2540)), &pict), kOk);
    Rect r;
    EXPECT_EQ(Fn<QueryBoundsFn>("OleQueryBounds")(pict, &r), kOk);
    // Bounds run upwards, so the bottom is negative. The stored height here is negative already; a
    // positive one gives the same bounds, as the freezing test shows.
    EXPECT_EQ(r, (Rect{0, 0, 5080, -2540}));
    RecordingDc dc;
    Rect bounds{10, 20, 110, 70};
    EXPECT_EQ(Fn<DrawFn>("OleDraw")(pict, &dc, &bounds, nullptr, nullptr), kOk);
    // The target 10,20 to 110,70 becomes the viewport, 100 x 50 at 10,20. The window extent shows
    // twice: once set for drawing into the rectangle, once by the metafile's own first record.
    EXPECT_EQ(dc.Text(),
              "SaveDC\n"
              "SetMapMode 8\n"
              "SetViewportOrg 10,20\n"
              "SetViewportExt 100,50\n"
              "SetWindowOrg 0,0\n"
              "SetWindowExt 100,50\n"
              "SetWindowExt 100,50\n"
              "Rectangle 0,0,100,50\n"
              "RestoreDC -1\n");

    Object* bitmap = nullptr;
    ASSERT_EQ(Load(Link(DibPresentation()), &bitmap), kOk);
    EXPECT_EQ(Fn<QueryBoundsFn>("OleQueryBounds")(bitmap, &r), kOk);
    // With no size stored, 4 pixels are 4 x 2540 / 96 = 105.8 hundredths of a millimetre, rounded
    // to 106, and 2 pixels are 52.9, rounded to 53.
    EXPECT_EQ(r, (Rect{0, 0, 106, -53}));  // 4 x 2 pixels at 96 an inch
    dc.Clear();
    EXPECT_EQ(Fn<DrawFn>("OleDraw")(bitmap, &dc, &bounds, nullptr, nullptr), kOk);
    EXPECT_EQ(dc.Text(), "StretchDIBits 10,20,100,50 0,0,4,2 4x2x24 0xCC0020\n");

    Object* blank = nullptr;
    ASSERT_EQ(Load(Embedded(""), &blank), kOk);
    EXPECT_EQ(Fn<QueryBoundsFn>("OleQueryBounds")(blank, &r), kBlank);
    // r still held the bounds of the bitmap, so this shows that it is cleared even when the answer
    // is kBlank.
    EXPECT_EQ(r, Rect{});
    dc.Clear();
    // Drawing an object without a picture succeeds and makes no call at all.
    EXPECT_EQ(Fn<DrawFn>("OleDraw")(blank, &dc, &bounds, nullptr, nullptr), kOk);
    EXPECT_TRUE(dc.Lines().empty());
    for (Object* o : {pict, bitmap, blank}) Delete(o);
}

// An enhanced metafile with no drawing records and the given frame.
std::string EnhMetafileBytes(const Rect& frame) {
    std::string h;
    Put(h, 1, 4);
    Put(h, 88, 4);
    // Pixel bounds that stay the same, then the frame under test, from which the size is taken if
    // the presentation gives none.
    for (int v : {0, 0, 99, 49, frame.left, frame.top, frame.right, frame.bottom}) Put(h, std::uint32_t(v), 4);
    Put(h, 0x464D4520, 4);
    Put(h, 0x10000, 4);
    // Header and end record are the whole file, 108 bytes in two records.
    Put(h, 88 + 20, 4);
    Put(h, 2, 4);
    Put(h, 1, 2);
    Put(h, 0, 2);
    for (int v : {0, 0, 0, 1000, 500, 100, 50}) Put(h, std::uint32_t(v), 4);
    for (std::uint32_t v : {14u, 20u, 0u, 0u, 20u}) Put(h, v, 4);
    return h;
}

// Unlike the older metafile form, the count covers just the file itself, with no mapping fields
// before it.
std::string EnhMetafilePresentation(std::uint32_t width, std::uint32_t height, const Rect& frame) {
    std::string s, emf = EnhMetafileBytes(frame);
    Name(s, "ENHMETAFILE");
    Put(s, width, 4);
    Put(s, height, 4);
    Put(s, std::uint32_t(emf.size()), 4);
    return s + emf;
}

TEST_F(Ole1Test, StoredSizesAtTheEndsOfTheRangeDoNotWrap) {
    // A size is taken whatever its sign; INT_MIN and frames spanning the
    // whole range are held at the largest size instead of wrapping.
    const Rect whole{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
    // The whole-range frame is 2147483647 + 2147483648 = 4294967295 wide, which would wrap to -1
    // in 32 bits; it is held at INT_MAX. The reversed frame gives the same size with the other
    // sign. With a size of 300 x 200 stored, the frame has no say in the bounds.
    struct Case {
        const char* what;
        std::string bytes;
        Rect bounds;
    } cases[] = {
        {"width INT_MIN", Static(MetafilePresentation(int(0x80000000u), 2540)), Rect{0, 0, INT_MAX, -2540}},
        {"height INT_MIN", Static(MetafilePresentation(5080, int(0x80000000u))), Rect{0, 0, 5080, -INT_MAX}},
        {"enhanced metafile, no size, whole-range frame", Embedded(EnhMetafilePresentation(0, 0, whole)),
         Rect{0, 0, INT_MAX, -INT_MAX}},
        {"enhanced metafile, no size, reversed frame",
         Embedded(EnhMetafilePresentation(0, 0, Rect{INT_MAX, 0, INT_MIN, 100})), Rect{0, 0, INT_MAX, -100}},
        {"enhanced metafile, size given", Embedded(EnhMetafilePresentation(300, 200, whole)), Rect{0, 0, 300, -200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Object* o = nullptr;
        // Static objects are loaded under this protocol too; the format number in the stream says
        // what kind of object comes out.
        ASSERT_EQ(Load(c.bytes, &o, "StdFileEditing"), kOk);
        Rect r;
        EXPECT_EQ(Fn<QueryBoundsFn>("OleQueryBounds")(o, &r), kOk);
        EXPECT_EQ(r, c.bounds);
        RecordingDc dc;
        Rect bounds{10, 20, 110, 70};
        // Drawing has to cope with the same extreme sizes. What it draws is not compared, only
        // that it succeeds.
        EXPECT_EQ(Fn<DrawFn>("OleDraw")(o, &dc, &bounds, nullptr, nullptr), kOk);
        Delete(o);
    }
}

TEST_F(Ole1Test, WhatNeedsAServerIsNotAvailable) {
    Object* embedded = nullptr;
    Object* link = nullptr;
    ASSERT_EQ(Load(Embedded(MetafilePresentation(100, 100)), &embedded), kOk);
    ASSERT_EQ(Load(Link(DibPresentation()), &link), kOk);
    Rect r{0, 0, 10, 10};
    // Starts as something other than null, so that the check further down proves the failed
    // conversion cleared it.
    Object* out = reinterpret_cast<Object*>(1);
    EXPECT_EQ(Fn<ActivateFn>("OleActivate")(embedded, 0, true, true, 0, &r), kNotAvailable);
    EXPECT_EQ(Fn<ActivateFn>("OleActivate")(link, 0, true, true, 0, &r), kNotAvailable);
    // No server can have the object open, so asking gives kNotOpen and closing it is simply fine;
    // what would have to start a server gives kNotAvailable.
    EXPECT_EQ(Fn<QueryOpenFn>("OleQueryOpen")(embedded), kNotOpen);
    EXPECT_EQ(Fn<CloseFn>("OleClose")(embedded), kOk);
    EXPECT_EQ(Fn<UpdateFn>("OleUpdate")(embedded), kNotAvailable);
    EXPECT_EQ(Fn<UpdateFn>("OleUpdate")(link), kNotAvailable);
    // The update option is a setting kept with the link and needs no server. An embedded object
    // has none, hence kNotLink.
    EXPECT_EQ(Fn<SetLinkUpdateOptionsFn>("OleSetLinkUpdateOptions")(link, kUpdateAlways), kOk);
    EXPECT_EQ(Fn<SetLinkUpdateOptionsFn>("OleSetLinkUpdateOptions")(embedded, kUpdateAlways), kNotLink);
    EXPECT_EQ(Fn<ObjectConvertFn>("OleObjectConvert")(embedded, "StdFileEditing", &client_, doc_, "X", &out),
              kNotAvailable);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(Fn<QueryLinkFromClipFn>("OleQueryLinkFromClip")("StdFileEditing", kRenderDraw, 0), kNotAvailable);
    EXPECT_EQ(Fn<QueryCreateFromClipFn>("OleQueryCreateFromClip")("StdFileEditing", kRenderDraw, 0), kNotAvailable);
    EXPECT_EQ(Fn<CreateLinkFromClipFn>("OleCreateLinkFromClip")("StdFileEditing", &client_, doc_, "X", &out, 1, 0),
              kNotAvailable);
    EXPECT_EQ(Fn<CreateFromClipFn>("OleCreateFromClip")("StdFileEditing", &client_, doc_, "X", &out, 1, 0),
              kNotAvailable);
    EXPECT_EQ(Fn<SetHostNamesFn>("OleSetHostNames")(embedded, "QrxView", "DOC1"), kOk);
    // The host names change nothing of what is stored.
    EXPECT_EQ(Save(embedded), Embedded(MetafilePresentation(100, 100)));
    Delete(embedded);
    Delete(link);
    // A deleted object is no object any more.
    EXPECT_EQ(Fn<QueryOpenFn>("OleQueryOpen")(embedded), kBadObject);
}

TEST_F(Ole1Test, FreezingMakesAStaticPictureOfThePresentation) {
    Object* embedded = nullptr;
    ASSERT_EQ(Load(Embedded(MetafilePresentation(5080, 2540)), &embedded), kOk);
    Object* frozen = nullptr;
    ASSERT_EQ(Fn<ObjectConvertFn>("OleObjectConvert")(embedded, "Static", &client_, doc_, "Obj2", &frozen), kOk);
    std::string bytes = Save(frozen);
    // What is left is format 3 and the presentation; the class name and the native data of the
    // embedded object are gone.
    EXPECT_EQ(bytes, Static(MetafilePresentation(5080, 2540)));
    Rect r;
    EXPECT_EQ(Fn<QueryBoundsFn>("OleQueryBounds")(frozen, &r), kOk);
    EXPECT_EQ(r, (Rect{0, 0, 5080, -2540}));
    // A static picture has nothing to bring up to date, so updating succeeds, where the embedded
    // object would answer kNotAvailable.
    EXPECT_EQ(Fn<UpdateFn>("OleUpdate")(frozen), kOk);
    // It loads back as a static picture.
    Object* again = nullptr;
    ASSERT_EQ(Load(bytes, &again, "Static"), kOk);
    EXPECT_EQ(Save(again), bytes);
    // Nothing to freeze without a presentation.
    Object* blank = nullptr;
    ASSERT_EQ(Load(Embedded(""), &blank), kOk);
    Object* out = nullptr;
    EXPECT_EQ(Fn<ObjectConvertFn>("OleObjectConvert")(blank, "Static", &client_, doc_, "Obj3", &out), kBlank);
    EXPECT_EQ(out, nullptr);
    for (Object* o : {embedded, frozen, again, blank}) Delete(o);
}

TEST_F(Ole1Test, DamagedStreamsFailWithoutReadingPastThem) {
    std::string good = Embedded(MetafilePresentation(100, 100));
    std::string hugeName;
    Put(hugeName, 0x501, 4);
    Put(hugeName, 2, 4);
    // A length of almost 4 GB with six bytes behind it. It is refused for its size alone, before
    // the library could make room for it.
    Put(hugeName, 0xFFFFFF00u, 4);
    hugeName += "PBrush";
    std::string hugeNative;
    Put(hugeNative, 0x501, 4);
    Put(hugeNative, 2, 4);
    Name(hugeNative, "PBrush");
    Name(hugeNative, "");
    Name(hugeNative, "");
    // Copied at this point because both streams share what comes before the native length; from
    // here on each gets its own.
    std::string overLimit = hugeNative;
    // About 16 million bytes, within what an object may hold, so the fault shows only when the
    // stream runs out after 100.
    Put(hugeNative, 0x00FFFFF0u, 4);  // far more native data than follows
    hugeNative += std::string(100, 'n');
    Put(overLimit, 0x7FFFFFF0u, 4);  // more than any object may hold
    overLimit += std::string(100, 'n');
    std::string badFormat = good;
    // Byte 4 is the low byte of the format number, after the four of the version.
    badFormat[4] = 9;
    std::string badPresentation = Embedded("");
    badPresentation[badPresentation.size() - 4] = 7;
    // Two kinds of failure are told apart: kDamaged for a value that cannot be right whatever
    // follows, kStreamFailed when the values are possible but the bytes end too soon.
    struct Case {
        const char* what;
        std::string bytes;
        Status status;
    } cases[] = {
        {"unknown format", badFormat, kDamaged},
        {"unknown presentation format", badPresentation, kDamaged},
        {"name longer than any class name", hugeName, kDamaged},
        {"native data beyond the stream", hugeNative, kStreamFailed},
        {"native data over the limit", overLimit, kDamaged},
        {"cut in the presentation", good.substr(0, good.size() - 10), kStreamFailed},
        {"cut in the header", good.substr(0, 6), kStreamFailed},
        {"empty", "", kStreamFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemStream in(c.bytes);
        // Not null at first, so the check after the call shows that a failed load clears the
        // caller's pointer.
        Object* o = reinterpret_cast<Object*>(1);
        EXPECT_EQ(Fn<LoadFromStreamFn>("OleLoadFromStream")(&in, "StdFileEditing", &client_, doc_, "O", &o), c.status);
        EXPECT_EQ(o, nullptr);
        EXPECT_LE(in.pos, c.bytes.size());
    }
    // None of the failed loads may leave a half-read object behind; none was handed out that the
    // test could delete.
    EXPECT_EQ(LiveObjectsForTest(), 0u);

    // Loading needs a registered document and a known protocol.
    Object* o = nullptr;
    MemStream in(good);
    EXPECT_EQ(Fn<LoadFromStreamFn>("OleLoadFromStream")(&in, "StdFileEditing", &client_, 999, "O", &o), kBadDocument);
    EXPECT_EQ(Fn<LoadFromStreamFn>("OleLoadFromStream")(&in, "Other", &client_, doc_, "O", &o), kBadProtocol);

    // A save whose stream takes fewer bytes than handed to it fails.
    ASSERT_EQ(Load(good, &o), kOk);
    MemStream out;
    // Version, format and the class name with its length take 4 + 4 + 4 + 7 = 19 bytes, so the
    // stream fills up one byte into the next field.
    out.putRoom = 20;
    EXPECT_EQ(Fn<SaveToStreamFn>("OleSaveToStream")(o, &out), kStreamFailed);
    Delete(o);
}

TEST_F(Ole1Test, StaticPicturesFromTheClipboardAndBack) {
    std::optional<Dib> clip;
    std::vector<Dib> copied;
    // The first hook returns what clip holds at the time of the call, so assigning to clip later
    // changes what the library finds. The second gathers what is copied out.
    SetClipboardForTest([&clip] { return clip; }, [&copied](const Dib& d) { copied.push_back(d); });
    EXPECT_EQ(Fn<QueryCreateFromClipFn>("OleQueryCreateFromClip")("Static", kRenderDraw, 0), kNoClipboardData);
    Object* o = nullptr;
    EXPECT_EQ(Fn<CreateFromClipFn>("OleCreateFromClip")("Static", &client_, doc_, "Obj1", &o, 1, 0), kNoClipboardData);

    Dib image = Dib::Create(96, 48, 24);
    image.SetPixel(0, 0, 0x0000FF);
    clip = image;
    EXPECT_EQ(Fn<QueryCreateFromClipFn>("OleQueryCreateFromClip")("Static", kRenderDraw, 0), kOk);
    ASSERT_EQ(Fn<CreateFromClipFn>("OleCreateFromClip")("Static", &client_, doc_, "Obj1", &o, 1, 0), kOk);
    Rect r;
    EXPECT_EQ(Fn<QueryBoundsFn>("OleQueryBounds")(o, &r), kOk);
    // 96 pixels are 96 x 2540 / 96 = 2540 hundredths of a millimetre, and 48 are 1270.
    EXPECT_EQ(r, (Rect{0, 0, 2540, -1270}));  // one inch by half an inch
    // It goes to the stream as a static bitmap and comes back the same.
    std::string bytes = Save(o);
    Object* again = nullptr;
    ASSERT_EQ(Load(bytes, &again, "Static"), kOk);
    EXPECT_EQ(Save(again), bytes);

    EXPECT_EQ(Fn<CopyToClipboardFn>("OleCopyToClipboard")(again), kOk);
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied[0].width, 96);
    // The pixel set in the first image has come through the clipboard, a save, a load and a copy
    // back.
    EXPECT_EQ(copied[0].PixelAt(0, 0), 0x0000FFu);

    // A metafile picture goes to the clipboard drawn.
    Object* pict = nullptr;
    ASSERT_EQ(Load(Static(MetafilePresentation(2540, 2540)), &pict, "Static"), kOk);
    EXPECT_EQ(Fn<CopyToClipboardFn>("OleCopyToClipboard")(pict), kOk);
    ASSERT_EQ(copied.size(), 2u);
    // The picture measures 2540 x 2540 hundredths of a millimetre, one inch each way, so it is
    // drawn 96 pixels wide.
    EXPECT_EQ(copied[1].width, 96);
    EXPECT_EQ(copied[1].PixelAt(0, 0), 0u);  // the rectangle's black outline
    // A point inside the rectangle, filled white.
    EXPECT_EQ(copied[1].PixelAt(50, 25), 0xFFFFFFu);
    for (Object* x : {o, again, pict}) Delete(x);
}

// Uses no fixture, so the test does its own loading and freeing and can look at the handle
// afterwards. The name is in capitals here and in small letters in the fixture; both must be
// found.
TEST(Ole1Library, LoadsByNameAndFindsFunctionsByName) {
    EXPECT_EQ(LoadClientLibrary("OLESVR32.DLL"), 0u);
    LibraryHandle lib = LoadClientLibrary("OLECLI32.DLL");
    ASSERT_GT(lib, LibraryHandle(32));
    for (const char* name : {"OleRevokeClientDoc", "OleDraw", "OleCopyToClipboard", "OleQueryLinkFromClip"})
        EXPECT_NE(GetClientProc(lib, name), nullptr) << name;
    EXPECT_EQ(GetClientProc(lib, "OleNoSuchFunction"), nullptr);
    HideClientProcForTest("OleDraw");
    EXPECT_EQ(GetClientProc(lib, "OleDraw"), nullptr);
    // The hiding is not tied to a handle, so it has to be lifted here or OleDraw would stay hidden
    // from later tests.
    HideClientProcForTest(nullptr);
    FreeClientLibrary(lib);
    // The function was found before the release; a freed handle finds nothing.
    EXPECT_EQ(GetClientProc(lib, "OleDraw"), nullptr);
    SetClientLibraryMissingForTest(true);
    EXPECT_EQ(LoadClientLibrary("OLECLI32.DLL"), 0u);
    // Put back for the same reason: while it is set, every load fails, and so would the SetUp of
    // the fixture.
    SetClientLibraryMissingForTest(false);
}

}  // namespace
}  // namespace qrx::ole1
