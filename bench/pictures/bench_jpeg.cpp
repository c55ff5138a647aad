// Pictures that declare the largest frame the JPEG loader takes, drawn side
// by side: every picture cjpeg writes at that frame with its ordinary
// options (flat, in the fewest bytes, and a photograph: what the work bound
// is calibrated on), a YCCK picture as ImageMagick writes it, beside small
// streams whose scans ask for more work than any of them (restart
// intervals with nothing in them, one scan over the same blocks a hundred
// or nineteen times, a legal progression of a hundred scans, noise whose
// arithmetic-coded data runs out and decodes on as noise for nothing), and
// a legal 48-megapixel photograph whose smooth lower part arithmetic
// coding codes in next to no bytes. For each: its size, whether it is
// drawn (or why not), the blocks the library was let decode, and the best
// time of a few rounds and the peak memory of its decode, each in a
// process of its own. A sequential picture's peak is its bitmap's (some
// 400 MB); one of many scans keeps its coefficients besides.
//
//   bench_jpeg [working folder]   (default: a new folder under /tmp)
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/bench_steps.h"
#include "engine/document/pictures/jpeg.h"
#include "engine/document/tests/pictures/jpeg_streams.h"
#include "platform/files.h"

namespace {

using namespace benchsteps;
using jpegstreams::Coding;
using jpegstreams::Content;
constexpr int kSide = jpegstreams::kLargestSide;

struct Case {
    const char* name;
    const char* path;
    std::string (*make)();
};

// A picture of the largest frame as cjpeg makes it with these options.
template <int kComponents, int kSampling>
std::string Largest(Coding coding, Content content) {
    return jpegstreams::Encode(kSide, kSide, kComponents, kSampling, coding, content);
}

const Case kCases[] = {
    {"cjpeg", "C:\\BENCH\\f.jpg", [] { return Largest<3, 2>({}, Content::kFlat); }},
    {"cjpeg -progressive", "C:\\BENCH\\fp.jpg", [] { return Largest<3, 2>({.progressive = true}, Content::kFlat); }},
    {"cjpeg -arithmetic", "C:\\BENCH\\fa.jpg", [] { return Largest<3, 2>({.arithmetic = true}, Content::kFlat); }},
    {"cjpeg -arithmetic -progressive", "C:\\BENCH\\fap.jpg",
     [] { return Largest<3, 2>({.arithmetic = true, .progressive = true}, Content::kFlat); }},
    {"cjpeg -rgb", "C:\\BENCH\\fr.jpg", [] { return Largest<3, 1>({.rgb = true}, Content::kFlat); }},
    {"cjpeg -rgb -progressive", "C:\\BENCH\\frp.jpg",
     [] { return Largest<3, 1>({.progressive = true, .rgb = true}, Content::kFlat); }},
    {"cjpeg -rgb -arithmetic", "C:\\BENCH\\fra.jpg",
     [] { return Largest<3, 1>({.arithmetic = true, .rgb = true}, Content::kFlat); }},
    {"cjpeg -rgb -arithmetic -progressive", "C:\\BENCH\\frap.jpg",
     [] { return Largest<3, 1>({.arithmetic = true, .progressive = true, .rgb = true}, Content::kFlat); }},
    {"cjpeg -sample 1x1", "C:\\BENCH\\f11.jpg", [] { return Largest<3, 1>({}, Content::kFlat); }},
    {"cjpeg -sample 2x1", "C:\\BENCH\\f21.jpg", [] { return Largest<3, 2>({.samplingDown = 1}, Content::kFlat); }},
    {"cjpeg -arithmetic -sample 1x1", "C:\\BENCH\\fa11.jpg",
     [] { return Largest<3, 1>({.arithmetic = true}, Content::kFlat); }},
    {"cjpeg -arithmetic -sample 2x1", "C:\\BENCH\\fa21.jpg",
     [] { return Largest<3, 2>({.arithmetic = true, .samplingDown = 1}, Content::kFlat); }},
    {"ImageMagick's YCCK", "C:\\BENCH\\ycck.jpg",
     [] { return Largest<4, 1>({.optimized = true, .quality = 92, .ycck = true}, Content::kFlat); }},
    {"photograph, cjpeg", "C:\\BENCH\\photo-seq.jpg", [] { return Largest<3, 2>({}, Content::kSmoothBelow); }},
    {"photograph, cjpeg -progressive", "C:\\BENCH\\photo-huffman.jpg",
     [] { return Largest<3, 2>({.progressive = true}, Content::kSmoothBelow); }},
    {"photograph, cjpeg -arithmetic", "C:\\BENCH\\photo-arith.jpg",
     [] { return Largest<3, 2>({.arithmetic = true}, Content::kSmoothBelow); }},
    {"photograph, cjpeg -arithmetic -progressive", "C:\\BENCH\\photo.jpg",
     [] { return Largest<3, 2>({.arithmetic = true, .progressive = true}, Content::kSmoothBelow); }},
    {"restart intervals of nothing", "C:\\BENCH\\restarts.jpg", [] { return jpegstreams::OfNothing(3, 2, {}, 65535); }},
    {"one scan 19 times over the same blocks", "C:\\BENCH\\nineteen.jpg",
     [] { return jpegstreams::OfNothing(1, 1, {.progressive = true, .perComponent = true}, 65535, 17); }},
    {"one scan 100 times over the same blocks", "C:\\BENCH\\repeated.jpg",
     [] { return jpegstreams::OfNothing(1, 1, {.progressive = true, .perComponent = true}, 65535, 98); }},
    {"legal progression of 100 scans", "C:\\BENCH\\hundred.jpg",
     [] { return jpegstreams::OfNothing(3, 2, {.progressive = true, .scans = 100}, 65535); }},
    {"8 KB of noise, running out", "C:\\BENCH\\noise.jpg",
     [] {
         const std::string noise =
             jpegstreams::Encode(256, 256, 3, 2, {.arithmetic = true, .quality = 100}, Content::kNoise);
         return jpegstreams::Resized(noise.substr(0, 8000) + "\xFF\xD9", kSide, kSide);
     }},
    {"legal 48 Mpixel photograph, grey", "C:\\BENCH\\legal.jpg",
     [] {
         return jpegstreams::Encode(8000, 6000, 1, 1, {.arithmetic = true, .progressive = true}, Content::kSmoothBelow);
     }},
};

const char* KindName(JpegFailureKind kind) {
    switch (kind) {
        case JpegFailureKind::kNone:
            return "yes";
        case JpegFailureKind::kTooCostly:
            return "costly";
        case JpegFailureKind::kTooLarge:
            return "large";
        case JpegFailureKind::kNotJpeg:
            return "library";
        default:
            return "no";
    }
}

bool WriteWhole(const char* path, const std::string& bytes) {
    FILE* f = qrx::StreamOpen(path, "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

bool Decode(const Case& c, double& t) {
    SetImageErrorMessages(false);
    const auto t0 = std::chrono::steady_clock::now();
    std::unique_ptr<qrx::Dib> dib = JpegFileToDib(0, c.path);
    t = Seconds(t0);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const char* kProgram = "bench_jpeg";
    constexpr int kRounds = 3;
    Args args;
    if (!ParseArgs(argc, argv, kProgram, args)) return 2;
    const std::string root = PrepareRoot(args, kProgram);
    if (root.empty()) return 1;

    for (const Case& c : kCases) InChild(kProgram, c.name, Timed([&c] { return WriteWhole(c.path, c.make()); }));
    // What each decode does, counted once in a process of its own.
    std::printf("%-44s %10s %8s %14s\n", "picture", "bytes", "drawn", "blocks");
    std::fflush(stdout);
    for (const Case& c : kCases)
        InChild(kProgram, c.name, [&c](double& t) {
            SetImageErrorMessages(false);
            const std::int64_t before = JpegBlocksDecoded();
            JpegFailure failure;
            JpegFileToDib(0, c.path, &failure);
            std::printf("%-44s %10lld %8s %14lld\n", c.name, (long long)FileBytes(c.path), KindName(failure.kind),
                        (long long)(JpegBlocksDecoded() - before));
            std::fflush(stdout);
            t = 0;
            return true;
        });
    std::vector<NamedStep> steps;
    for (const Case& c : kCases) steps.push_back({c.name, [&c](double& t) { return Decode(c, t); }});
    const std::vector<Step> timed = InTurns(kRounds, kProgram, steps);
    std::printf("\n%-44s %10s %12s\n", "picture", "seconds", "peak MB");
    for (const Step& s : timed) std::printf("%-44s %10.3f %12.1f\n", s.name, s.seconds, s.peakMb);
    for (const Case& c : kCases) qrx::DeleteFileAt(c.path);
    RemoveRoot(args, root);
    return 0;
}
