// Drawing a page of 10,000 mixed figures (lines, rectangles, ellipses, text
// frames in horizontal and vertical writing; `--size N` makes N times as
// many) at 100 % into an A4 image at 200 dpi, against drawing the very same
// device context calls straight, without the figure layer: the figures,
// their attribute records and the text layout should cost a small multiple
// of the drawing itself.
//
//   bench_figures [--size N] [benchmark options]
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/common/bench_steps.h"
#include "engine/document/figures/fig_attr.h"
#include "engine/document/figures/fig_ellipse.h"
#include "engine/document/figures/fig_env.h"
#include "engine/document/figures/fig_frame.h"
#include "engine/document/figures/fig_line.h"
#include "engine/document/figures/fig_list.h"
#include "engine/document/figures/fig_text.h"
#include "platform/app.h"
#include "platform/cp932.h"
#include "platform/gdi/image_dc.h"

namespace {

// Counts the figures on the page and divides the per-figure times. main scales it before the first
// Page() call, and since the page is built only once, a later change would alter the printed
// figures but not what is drawn.
int kFigures = 10000;
// An A4 sheet of 11906 by 16838 twips at 200 dpi: 11906 * 200 / 1440 is 1653.6 and 16838 * 200 /
// 1440 is 2338.6, each rounded up. These sizes, kDpi and the page size have to change together.
constexpr int kWidthPx = 1654;
constexpr int kHeightPx = 2339;
constexpr int kDpi = 200;
// A4 in page units (twips).
constexpr int kPageW = 11906;
constexpr int kPageH = 16838;

// 100 %: one inch of the page is one inch of the image.
void PrepareDc(qrx::Dc& dc) {
    // The mode comes before the extents, because in GDI the fixed mapping modes ignore them. A
    // length of 720 page units then becomes 720 * 200 / 1440 = 100 pixels.
    dc.SetMapMode(qrx::MM_ANISOTROPIC);
    dc.SetWindowExt(1440, 1440);
    dc.SetViewportExt(kDpi, kDpi);
    dc.SetBkMode(qrx::TRANSPARENT);
}

// The generator has a fixed seed, so repeated runs of one build draw the same page and their times
// can be compared. Adding, removing or reordering a pick() call changes every figure after it.
std::unique_ptr<GGG_LIST> MakePage() {
    CreateMissingAttrDefaults();
    auto list = std::make_unique<GGG_LIST>(nullptr);
    std::mt19937 rng(1234);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const std::string texts[] = {qrx::SJ("工事名"), qrx::SJ("請求金額 123,456円"), "ABC-123",
                                 qrx::SJ("令和６年４月１日"), qrx::SJ("株式会社　見本") + "\x1F" + qrx::SJ("御中")};
    for (int i = 0; i < kFigures; ++i) {
        // The largest x is 10306 and the largest w 1500, which add up to 11806 and stay inside the
        // page width of 11906. For y and h it is 15238 + 1500 = 16738 of 16838.
        const int x = pick(0, kPageW - 1600), y = pick(0, kPageH - 1600);
        const int w = pick(300, 1500), h = pick(200, 1500);
        // Each run of five figures gives one line, one rectangle, one ellipse and two texts
        // (remainders 3 and 4), so 4,000 of 10,000 figures are text.
        switch (i % 5) {
            case 0: {
                GGG_DATA* f = list->CreateFigure(FIG_LINE, qrx::Point{x, y});
                // h - 700 runs from -500 to 800, so some lines are given a negative vertical
                // offset and others a positive one.
                f->ApplyMove(qrx::Point{w, h - 700}, FIG_HANDLE_CREATE, false);
                f->LineAttr()->width = pick(0, 1) ? 1 : 20;
                break;
            }
            case 1: {
                GGG_DATA* f = list->CreateFigure(FIG_RECT, qrx::Point{x, y});
                f->ApplyMove(qrx::Point{w, h}, FIG_HANDLE_CREATE, false);
                f->FillAttr()->kind = pick(0, 1) ? FILL_SOLID : FILL_NONE;
                f->FillAttr()->color = 0xE0F0FF;
                break;
            }
            case 2: {
                GGG_DATA* f = list->CreateFigure(FIG_ELLIPSE, qrx::Point{x, y});
                f->ApplyMove(qrx::Point{w / 2, h / 2}, FIG_HANDLE_CREATE, false);
                break;
            }
            default: {
                auto* t = static_cast<GTXT_DATA*>(list->CreateFigure(FIG_TEXT, qrx::Point{x, y}));
                t->ApplyMove(qrx::Point{w, h}, FIG_HANDLE_CREATE, false);
                // The upper bound 4 is the last index of texts; it has to follow when a string is
                // added or removed.
                t->SetText(texts[pick(0, 4)]);
                t->TextAttr()->size = pick(140, 240);
                // Two random fields of 0 to 2 sit in bits 0-1 and bits 3-4, 0x40 is set on every
                // text, and 0x80 only where i % 5 is 4. With picks of 1 and 2 such a figure gets
                // 0x80 | 0x01 | 0x10 | 0x40 = 0xD1.
                t->TextAttr()->flags = (i % 5 == 4 ? 0x80 : 0) | pick(0, 2) | (pick(0, 2) << 3) | 0x40;
                t->FillAttr()->kind = FILL_NONE;
                t->LineAttr()->width = pick(0, 1);
                break;
            }
        }
    }
    return list;
}

// Builds the page on the first call and hands out the same one afterwards, so the recording and
// the layered drawing work on identical figures.
GGG_LIST& Page() {
    static std::unique_ptr<GGG_LIST> page = MakePage();
    return *page;
}

// A device context that keeps every drawing call the figures make, as a
// call on another device context, so that the same calls can be made again
// without the figure layer.
class CaptureDc : public qrx::Dc {
public:
    using Call = std::function<void(qrx::Dc&)>;
    // Takes the same size and resolution as the ImageDc of the two drawing functions, so that
    // figures which ask the device for them lay themselves out alike while being recorded.
    CaptureDc() : Dc(qrx::DeviceInfo{kWidthPx, kHeightPx, kDpi, kDpi}) {}
    std::vector<Call> calls;

    // Calls that change state are kept and also carried out on the base class, so the figures get
    // real previous values back and later queries see the current state. The comma drops Keep's
    // result and returns the base's. Arguments are captured by value, as the replay runs long
    // after this call.
    int SetMapMode(int m) override {
        return Keep([=](qrx::Dc& d) { d.SetMapMode(m); }), Dc::SetMapMode(m);
    }
    bool SetWindowExt(int x, int y) override {
        return Keep([=](qrx::Dc& d) { d.SetWindowExt(x, y); }), Dc::SetWindowExt(x, y);
    }
    bool SetViewportExt(int x, int y) override {
        return Keep([=](qrx::Dc& d) { d.SetViewportExt(x, y); }), Dc::SetViewportExt(x, y);
    }
    qrx::Point SetWindowOrg(int x, int y) override {
        return Keep([=](qrx::Dc& d) { d.SetWindowOrg(x, y); }), Dc::SetWindowOrg(x, y);
    }
    qrx::Point SetViewportOrg(int x, int y) override {
        return Keep([=](qrx::Dc& d) { d.SetViewportOrg(x, y); }), Dc::SetViewportOrg(x, y);
    }
    qrx::Pen SelectPen(const qrx::Pen& p) override {
        return Keep([=](qrx::Dc& d) { d.SelectPen(p); }), Dc::SelectPen(p);
    }
    qrx::Brush SelectBrush(const qrx::Brush& b) override {
        return Keep([=](qrx::Dc& d) { d.SelectBrush(b); }), Dc::SelectBrush(b);
    }
    qrx::LogFont SelectFont(const qrx::LogFont& f) override {
        return Keep([=](qrx::Dc& d) { d.SelectFont(f); }), Dc::SelectFont(f);
    }
    int SetROP2(int m) override {
        return Keep([=](qrx::Dc& d) { d.SetROP2(m); }), Dc::SetROP2(m);
    }
    qrx::ColorRef SetTextColor(qrx::ColorRef c) override {
        return Keep([=](qrx::Dc& d) { d.SetTextColor(c); }), Dc::SetTextColor(c);
    }
    unsigned SetTextAlign(unsigned a) override {
        return Keep([=](qrx::Dc& d) { d.SetTextAlign(a); }), Dc::SetTextAlign(a);
    }
    qrx::Point MoveTo(int x, int y) override {
        return Keep([=](qrx::Dc& d) { d.MoveTo(x, y); }), Dc::MoveTo(x, y);
    }
    // Unlike the other drawing calls this one also goes to the base class, because in GDI drawing
    // a line moves the current position.
    void LineTo(int x, int y) override {
        Keep([=](qrx::Dc& d) { d.LineTo(x, y); });
        Dc::LineTo(x, y);
    }
    // The points are copied into the closure: the caller's array need not exist any more when the
    // call is replayed.
    void Polyline(const qrx::Point* p, int n) override {
        std::vector<qrx::Point> v(p, p + n);
        Keep([v](qrx::Dc& d) { d.Polyline(v.data(), int(v.size())); });
    }
    void Polygon(const qrx::Point* p, int n) override {
        std::vector<qrx::Point> v(p, p + n);
        Keep([v](qrx::Dc& d) { d.Polygon(v.data(), int(v.size())); });
    }
    void Rectangle(int l, int t, int r, int b) override {
        Keep([=](qrx::Dc& d) { d.Rectangle(l, t, r, b); });
    }
    void Ellipse(int l, int t, int r, int b) override {
        Keep([=](qrx::Dc& d) { d.Ellipse(l, t, r, b); });
    }
    void FillRect(const qrx::Rect& r, const qrx::Brush& b) override {
        Keep([=](qrx::Dc& d) { d.FillRect(r, b); });
    }
    // Both the rectangle and the text are copied, since a pointer or a string_view could dangle by
    // the time of the replay. hasRect keeps a null rectangle apart from an empty one, so the
    // replay passes null again.
    void ExtTextOut(int x, int y, unsigned o, const qrx::Rect* r, std::string_view t) override {
        const qrx::Rect rect = r ? *r : qrx::Rect{};
        const bool hasRect = r != nullptr;
        Keep([=, s = std::string(t)](qrx::Dc& d) { d.ExtTextOut(x, y, o, hasRect ? &rect : nullptr, s); });
    }
    int SaveDC() override {
        return Keep([](qrx::Dc& d) { d.SaveDC(); }), Dc::SaveDC();
    }
    // The replay uses the level number given while recording. That number fits only if the target
    // starts out with the same saved levels as the recorder did, so the list has to be played from
    // its beginning on a new device context.
    bool RestoreDC(int s) override {
        return Keep([=](qrx::Dc& d) { d.RestoreDC(s); }), Dc::RestoreDC(s);
    }

private:
    int Keep(Call c) {
        calls.push_back(std::move(c));
        return 0;
    }
};

const std::vector<CaptureDc::Call>& DirectCalls() {
    static const std::vector<CaptureDc::Call> calls = [] {
        CaptureDc capture;
        // Run through the recorder, so the mapping mode and the extents become the first entries
        // of the list; this is why DrawDirect does not call PrepareDc itself.
        PrepareDc(capture);
        Page().Draw(capture, qrx::Rect{0, 0, kWidthPx, kHeightPx}, 0);
        return std::move(capture.calls);
    }();
    return calls;
}

void DrawWithFigures() {
    // A new image for every page, as in DrawDirect, so that the cost of creating it weighs on both
    // paths.
    qrx::ImageDc dc(kWidthPx, kHeightPx, kDpi, kDpi);
    PrepareDc(dc);
    Page().Draw(dc, qrx::Rect{0, 0, kWidthPx, kHeightPx}, 0);
}

void DrawDirect() {
    qrx::ImageDc dc(kWidthPx, kHeightPx, kDpi, kDpi);
    for (const CaptureDc::Call& c : DirectCalls()) c(dc);
}

void BM_PageWithFigureLayer(benchmark::State& state) {
    for (auto _ : state) DrawWithFigures();
    state.counters["figures"] = kFigures;
    // The flags multiply the count by the iterations, divide by the time and invert the result,
    // which leaves seconds per figure: 50 ms for a page of 10,000 figures shows as 5 us.
    state.counters["per_figure"] = benchmark::Counter(
        double(kFigures), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PageWithFigureLayer)->Unit(benchmark::kMillisecond);

void BM_PageDirectCalls(benchmark::State& state) {
    // Makes sure the recording exists before the timed loop starts.
    DirectCalls();
    for (auto _ : state) DrawDirect();
    state.counters["calls"] = double(DirectCalls().size());
}
BENCHMARK(BM_PageDirectCalls)->Unit(benchmark::kMillisecond);

// Gives the mean time of one call in seconds; rounds must be above zero.
double Seconds(void (*draw)(), int rounds) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) draw();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / rounds;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before Page(), which reads the count when it builds the figures.
    kFigures *= benchsteps::TakeSizeArg(argc, argv);
    // A writable array, because mkdtemp replaces the six X characters in place. The variable then
    // holds the folder's real name for setenv and for the removal at the end.
    char root[] = "/tmp/qrx_bench_figures_XXXXXX";
    if (!::mkdtemp(root)) return 1;
    ::setenv("QRX_ROOT", root, 1);
    qrx::AppInit(argc, argv);
    // Building the page and recording its calls happen here, so neither falls into the times taken
    // below.
    Page();
    DirectCalls();
    DrawWithFigures();  // warm the font caches of both paths alike
    DrawDirect();

    const int rounds = 3;
    const double layered = Seconds(DrawWithFigures, rounds);
    const double direct = Seconds(DrawDirect, rounds);
    std::printf("page of %d figures, %zu device calls, %dx%d at %d dpi\n", kFigures, DirectCalls().size(), kWidthPx,
                kHeightPx, kDpi);
    std::printf("  with the figure layer: %8.2f ms per page, %6.2f us per figure\n", layered * 1e3,
                layered * 1e6 / kFigures);
    std::printf("  direct device calls:   %8.2f ms per page, %6.2f us per figure\n", direct * 1e3,
                direct * 1e6 / kFigures);
    std::printf("  ratio (figures / direct): %.2f\n", direct > 0 ? layered / direct : 0.0);

    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    std::filesystem::remove_all(root);
    return 0;
}
