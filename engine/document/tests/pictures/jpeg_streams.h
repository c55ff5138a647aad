#pragma once
// JPEG streams for the picture tests, the JPEG benchmark and the fuzz
// seeds: pictures made by the library's own encoder, and streams cut from
// them whose scans ask for far more work than their bytes would suggest.
#include <cstddef>
#include <string>
#include <vector>

namespace jpegstreams {

// How a picture is coded. Per component: a scan of its own for each
// component (progressive: its first coefficients, then the rest), which a
// luminance sampled 4 x 4 needs. Scans: a progression of that many scans,
// each AC coefficient a band of its own, first coded and then refined bit
// by bit. Optimized: Huffman tables made for the picture, which code a
// flat block in the fewest bits there are. Restarts: a restart marker
// after every row of MCUs, or after so many MCUs. Quality: the library's
// scale (0: its default). RGB: three components stored as they are, each
// at full resolution (`cjpeg -rgb`). Sampling down: the luminance's
// vertical factor where it differs from its horizontal one (`cjpeg -sample
// 2x1`). Four components are CMYK, stored with Adobe's marker (unless
// told not to) as CMYK or, as ImageMagick writes them, YCCK. Set as cjpeg
// sets them, the options make what cjpeg makes.
struct Coding {
    bool arithmetic = false;
    bool progressive = false;
    bool perComponent = false;
    int scans = 0;
    bool optimized = false;
    bool restartEachRow = false;
    int restartMcus = 0;
    int quality = 0;
    bool rgb = false;
    int samplingDown = 0;
    bool ycck = false;
    bool withoutAdobeMarker = false;
};

// What the picture shows: one flat colour; a busy pattern that codes about
// as densely as a photograph; a photograph's top quarter over a smooth
// gradient, which arithmetic coding codes in next to no bytes; or noise,
// every coefficient of every block in use.
enum class Content { kFlat, kBusy, kSmoothBelow, kNoise };

// A picture made by the library: grey with one component; else colour, the
// luminance (of YCCK, and its black) sampled sampling x sampling to one
// block of each chroma one.
std::string Encode(int width, int height, int components, int sampling, Coding coding, Content content);
// Its samples, rows top first, as a binary PPM (three components) or PGM
// (one) holds them: what cjpeg reads to make the same picture.
std::string PortableMap(int width, int height, int components, Content content);
// A picture of bands, each `bandRows` rows of one value (a sample for each
// component, as stored), top first.
std::string EncodeBands(int width, int bandRows, const std::vector<std::vector<unsigned char>>& bands, int components,
                        int sampling, Coding coding);

// The marker segments of a stream: where each starts and how long it is;
// a scan's segment runs on over its data to the next marker other than a
// restart marker.
struct Segment {
    unsigned char marker;
    std::size_t at, size;
};
std::vector<Segment> Segments(const std::string& bytes);

// The frame declaring this size; empty when the stream has no frame.
std::string Resized(std::string bytes, int width, int height);

// The side of the largest square frame the loader takes.
inline constexpr int kLargestSide = 11585;

// A small picture of this coding (arithmetic) made to declare the largest
// frame, every scan's data replaced by nothing: a restart marker after
// every `restartMcus` MCUs, and in each interval only the two zero bytes
// the decoder reads to start, which decode as the most likely of
// everything. Legal arithmetic coding: a uniform stretch takes no bytes.
// `repeatLast` more copies of the last scan follow it, each a pass over
// the same blocks again.
std::string OfNothing(int components, int sampling, Coding coding, int restartMcus, int repeatLast = 0);

}  // namespace jpegstreams
