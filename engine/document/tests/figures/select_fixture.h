/*
 * Creates figures with their geometry and attributes set, appends them to a list that takes
 * ownership, and hands back plain pointers for the test to use. Such a pointer is good only until
 * the list deletes the figure. Groups are not nested containers but a start and an end marker in
 * the same flat list, so StartGroup, the members and EndGroup must be called in that order.
 * SelectTest puts the shared settings of the figure code back to a known state around each test.
 */
#pragma once
// Builders of small figure lists for the selection, tracking and editing
// tests: figures with known geometry, groups around them, a document that
// counts its changed marks and the viewer's page mapping.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/common/items/record_io.h"
#include "engine/document/figures/fig_attr.h"
#include "engine/document/figures/fig_command.h"
#include "engine/document/figures/fig_ellipse.h"
#include "engine/document/figures/fig_frame.h"
#include "engine/document/figures/fig_group.h"
#include "engine/document/figures/fig_line.h"
#include "engine/document/figures/fig_list.h"
#include "engine/document/figures/fig_select.h"
#include "engine/document/figures/fig_stored.h"
#include "engine/document/figures/fig_text.h"
#include "engine/document/tests/figures/fig_test_util.h"
#include "platform/gdi/recording_dc.h"
#include "testing/qrx_test.h"

namespace seltest {

struct FakeDocument : FigureListDocument {
    int marks = 0;
    // Counts only calls that set the mark; clearing it leaves the count alone.
    void SetChanged(bool changed) override { marks += changed ? 1 : 0; }
};

inline GRCT_DATA* AddRect(GGG_LIST& list, qrx::Rect frame, int fill = FILL_NONE, int width = 1) {
    auto f = std::make_unique<GRCT_DATA>();
    f->SetFrame(frame);
    f->LineAttr()->width = width;
    f->FillAttr()->kind = fill;
    // Comes after the frame and width, because the bounds include the thickness of the outline.
    f->CalcBounds();
    return static_cast<GRCT_DATA*>(list.Append(std::move(f)));
}

inline GLIN_DATA* AddLine(GGG_LIST& list, qrx::Point a, qrx::Point b, int width = 1, qrx::ColorRef color = 0) {
    auto f = std::make_unique<GLIN_DATA>();
    f->SetEnds(a, b);
    f->LineAttr()->width = width;
    f->LineAttr()->color = color;
    f->CalcBounds();
    return static_cast<GLIN_DATA*>(list.Append(std::move(f)));
}

inline GCIR_DATA* AddEllipse(GGG_LIST& list, qrx::Point centre, int rx, int ry) {
    auto f = std::make_unique<GCIR_DATA>();
    f->SetShape(centre, rx, ry);
    // Filled, so that the ellipse stays visible, and may take line width 0, without an outline.
    f->FillAttr()->kind = FILL_SOLID;
    f->CalcBounds();
    return static_cast<GCIR_DATA*>(list.Append(std::move(f)));
}

// The figure type cannot be deduced and has to be named by the caller. It must be default
// constructible. No attributes are set here, so the figure keeps those it was constructed with.
template <class F>
F* AddFrame(GGG_LIST& list, qrx::Rect frame) {
    auto f = std::make_unique<F>();
    f->SetFrame(frame);
    f->CalcBounds();
    return static_cast<F*>(list.Append(std::move(f)));
}

inline StoredPictureFrame* AddPictureFrame(GGG_LIST& list, qrx::Rect frame) {
    // Needs a constructor argument, the left top corner, which is why AddFrame cannot build it.
    auto f = std::make_unique<StoredPictureFrame>(qrx::Point{frame.left, frame.top});
    f->SetFrame(frame);
    f->CalcBounds();
    return static_cast<StoredPictureFrame*>(list.Append(std::move(f)));
}

// A pasted picture (JPEG type, no data) read from its stored record.
inline GGG_DATA* AddPicture(GGG_LIST& list, qrx::Rect frame, unsigned storedFlags = 0) {
    std::string bytes;
    RecordWriter out(bytes);
    // The fields must be written in the order in which StoredPicture reads them. Flags and
    // coordinates are cut to 16 bits, so a frame has to stay within -32768 to 32767.
    out.U16(uint16_t(storedFlags));
    out.I16(8);
    out.I16(int16_t(frame.left));
    out.I16(int16_t(frame.top));
    out.I16(int16_t(frame.right));
    out.I16(int16_t(frame.bottom));
    out.U32(0);
    RecordReader in(bytes);
    return list.Append(std::make_unique<StoredPicture>(in));
}

inline GRPS_DATA* StartGroup(GGG_LIST& list) {
    return static_cast<GRPS_DATA*>(list.Append(std::make_unique<GRPS_DATA>()));
}

// Ends the innermost open group: its rectangle the union of the members'
// bounds, its word as given.
inline GRPE_DATA* EndGroup(GGG_LIST& list, unsigned word = 1) {
    // Walks back to the start marker that has no end yet, counting ends passed on the way. For "(
    // R ( R )" the inner end raises depth to 1, the inner start lowers it to 0, and the outer
    // start then stops the loop. With no open group i ends at -1 and the union covers the whole
    // list.
    int depth = 0, i = list.Count() - 1;
    for (; i >= 0; --i) {
        const int kind = list.At(i)->Kind();
        if (kind == FIG_GROUP_END) ++depth;
        if (kind == FIG_GROUP_START && depth-- == 0) break;
    }
    qrx::Rect u;
    bool first = true;
    for (int j = i + 1; j < list.Count(); ++j) {
        const qrx::Rect& b = list.At(j)->Bounds();
        if (b.IsEmpty()) continue;
        // The first rectangle is copied, not united with the initial value of u, which would
        // otherwise take part in the result.
        if (first) {
            u = b;
            first = false;
        } else {
            u = qrx::Rect{std::min(u.left, b.left), std::min(u.top, b.top), std::max(u.right, b.right),
                          std::max(u.bottom, b.bottom)};
        }
    }
    auto end = std::make_unique<GRPE_DATA>();
    end->SetGroupRect(u);
    end->SetGroupWord(word);
    end->CalcBounds();
    return static_cast<GRPE_DATA*>(list.Append(std::move(end)));
}

inline void Select(GGG_DATA* f, bool on = true) {
    // Touches this one bit and keeps the other state bits. Group partners are not included;
    // SelectWithGroup does that.
    f->SetState(on ? (f->State() | FIG_STATE_SELECTED) : (f->State() & ~unsigned(FIG_STATE_SELECTED)));
}

// The kinds of the list in order, with "*" behind selected figures.
inline std::string Layout(const GGG_LIST& list) {
    // Items are separated by one blank with none at the end, so expected strings must be spaced
    // the same way.
    std::string s;
    for (int i = 0; i < list.Count(); ++i) {
        const GGG_DATA* f = list.At(i);
        if (!s.empty()) s += ' ';
        switch (f->Kind()) {
            case FIG_LINE:
                s += "L";
                break;
            case FIG_RECT:
                s += "R";
                break;
            case FIG_ELLIPSE:
                s += "E";
                break;
            case FIG_TEXT:
                s += "T";
                break;
            case FIG_COMMAND:
                s += "C";
                break;
            case FIG_MACRO:
                s += "M";
                break;
            case FIG_OLE:
                s += "P";
                break;
            case FIG_PICTURE_FRAME:
                s += "F";
                break;
            case FIG_GROUP_START:
                s += "(";
                break;
            case FIG_GROUP_END:
                s += ")";
                break;
            default:
                s += "?";
                break;
        }
        if (f->IsSelected()) s += '*';
    }
    return s;
}

// The viewer's mapping at 96 dots per inch and zoom 1: 15 page units a pixel.
inline void PageMapping(qrx::Dc& dc) {
    // The mode is set first because, as in GDI, the extents take effect only in a mode that allows
    // them. 1440 units on 96 pixels make 15 units a pixel.
    dc.SetMapMode(qrx::MM_ANISOTROPIC);
    dc.SetWindowExt(1440, 1440);
    dc.SetViewportExt(96, 96);
}

class SelectTest : public qrx::testing::QrxTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QrxTest::SetUp());
        // The defaults, the logging switch and the placement access are shared by all tests in the
        // process, so a value left by one would change the next.
        FreeAttrDefaults();
        GGG_LIST::SetDeleteLogging(false);
        SetPlacementRecordAccess(nullptr);
    }
    void TearDown() override {
        // Must happen while the fixture still exists, since a derived class may have installed a
        // function that refers to its own members.
        SetPlacementRecordAccess(nullptr);
        GGG_LIST::SetDeleteLogging(false);
        FreeAttrDefaults();
        QrxTest::TearDown();
    }

    // Declared before the list, which keeps its address: members are destroyed in reverse order,
    // so the document outlives the list.
    FakeDocument doc;
    GGG_LIST list{&doc};
    qrx::RecordingDc dc;
    figtest::DrawEnv env;
    static constexpr qrx::Hwnd kWindow = 7;
};

}  // namespace seltest
