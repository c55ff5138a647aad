// Pictures that declare the largest frame the JPEG loader takes, drawn side
// by side: valid controls (a flat picture as `cjpeg -arithmetic` makes it,
// photographs in the library's progression) beside small arithmetic-coded
// streams whose scans ask for far more work than their bytes (restart
// intervals with nothing in them, one scan over the same blocks a hundred
// times, a legal progression of a hundred scans, noise whose data runs out
// and decodes on as noise for nothing), and a legal
// 48-megapixel photograph whose smooth lower part arithmetic coding codes
// in next to no bytes. For each: its size, whether it is drawn, the blocks
// the library was let decode, and the best time of a few rounds and the
// peak memory of its decode, each in a process of its own.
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

const Case kCases[] = {
    {"valid: flat, sequential", "C:\\BENCH\\flat.jpg",
     [] { return jpegstreams::Encode(kSide, kSide, 3, 2, {.arithmetic = true}, Content::kFlat); }},
    {"valid: photograph, progressive", "C:\\BENCH\\photo.jpg",
     [] {
         return jpegstreams::Encode(kSide, kSide, 3, 2, {.arithmetic = true, .progressive = true},
                                    Content::kSmoothBelow);
     }},
    {"valid: photograph, progressive Huffman", "C:\\BENCH\\photo-huffman.jpg",
     [] { return jpegstreams::Encode(kSide, kSide, 3, 2, {.progressive = true}, Content::kSmoothBelow); }},
    {"restart intervals of nothing", "C:\\BENCH\\restarts.jpg", [] { return jpegstreams::OfNothing(3, 2, {}, 65535); }},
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
    std::printf("%-42s %10s %6s %14s\n", "picture", "bytes", "drawn", "blocks");
    std::fflush(stdout);
    for (const Case& c : kCases)
        InChild(kProgram, c.name, [&c](double& t) {
            SetImageErrorMessages(false);
            const std::int64_t before = JpegBlocksDecoded();
            const bool drawn = JpegFileToDib(0, c.path) != nullptr;
            std::printf("%-42s %10lld %6s %14lld\n", c.name, (long long)FileBytes(c.path), drawn ? "yes" : "no",
                        (long long)(JpegBlocksDecoded() - before));
            std::fflush(stdout);
            t = 0;
            return true;
        });
    std::vector<NamedStep> steps;
    for (const Case& c : kCases) steps.push_back({c.name, [&c](double& t) { return Decode(c, t); }});
    const std::vector<Step> timed = InTurns(kRounds, kProgram, steps);
    std::printf("\n%-42s %10s %12s\n", "picture", "seconds", "peak MB");
    for (const Step& s : timed) std::printf("%-42s %10.3f %12.1f\n", s.name, s.seconds, s.peakMb);
    for (const Case& c : kCases) qrx::DeleteFileAt(c.path);
    RemoveRoot(args, root);
    return 0;
}
