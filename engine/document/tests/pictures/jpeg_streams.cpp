/*
 * Builds JPEG streams in memory with libjpeg and recuts finished ones at marker level. Both
 * encoding entry points hand a row-filling callback to one encoder routine, which asks for rows
 * top first, so no full sample buffer is needed here. The portable map takes its samples from the
 * same row filler as the encoder, so both hold the same picture. The cutting half walks a stream
 * as segments, patches the frame's size, and writes scan headers out again with data sized for the
 * larger frame. No state is kept between calls.
 */
#include "engine/document/tests/pictures/jpeg_streams.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>

// clang-format off
#include <jpeglib.h>
// clang-format on

namespace jpegstreams {
namespace {

// The DC of every component in one scan, then, component by component,
// each AC coefficient on its own: a first scan of its top bits and a
// refinement for each bit after, until there are `count` scans.
std::vector<jpeg_scan_info> FineProgression(int count, int components) {
    std::vector<jpeg_scan_info> scans{{components, {0, 1, 2, 3}, 0, 0, 0, 0}};
    for (int ci = 0; ci < components; ++ci)
        for (int k = 1; k < 64; ++k)
            for (int al = 10; al >= 0; --al) {
                // The count is tested before each push, so the list may stop partway through a
                // coefficient. For 101 scans, coefficients 1 to 9 take 11 scans each after the DC
                // scan, and coefficient 10 gets its first scan alone.
                if (int(scans.size()) == count) return scans;
                scans.push_back({1, {ci}, k, k, al == 10 ? 0 : al + 1, al});
            }
    return scans;
}

unsigned Sample(Content content, unsigned x, unsigned y, unsigned ch, unsigned components, unsigned height) {
    const unsigned flat = components == 1 ? 90 : ch == 0 ? 40 : ch == 1 ? 120 : ch == 2 ? 200 : 230;
    // The products wrap at 32 bits and the shift keeps the top five, so the speck is 0 to 31 and
    // moves the busy value by up to 248.
    const unsigned speck = ((x * 2654435761u) ^ (y * 40503u) ^ (ch * 977u)) >> 27;
    const unsigned busy = (x + 2 * y + 60 * ch + 8 * speck) & 0xFF;
    switch (content) {
        case Content::kFlat:
            return flat;
        case Content::kBusy:
            return busy;
        case Content::kNoise:
            return ((x * 2654435761u) ^ (y * 2246822519u) ^ (ch * 3266489917u)) * 668265263u >> 24;
        // With 6000 rows and one component, the part below row 1500 climbs from 90 to 179, one
        // level every 50 rows.
        case Content::kSmoothBelow:
            // A level step every few dozen rows: no block has an AC
            // coefficient, and most DC differences are zero.
            return y < height / 4 ? busy : 60 + 30 * ch + y * 120 / height;
    }
    return flat;
}

// Rounds up, for a of zero or more and b above zero: 11585 over 8 gives 1449.
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }

// The cast keeps bytes from 0x80 up positive where char is signed, so they can be compared with
// markers and joined into lengths.
std::uint8_t At(const std::string& b, std::size_t i) { return std::uint8_t(b[i]); }

// The library's encoder set as cjpeg sets it for these options, fed row by
// row.
std::string EncodeRows(int width, int height, int components, int sampling, Coding coding,
                       const std::function<void(unsigned y, JSAMPLE* row)>& fill) {
    jpeg_compress_struct c;
    jpeg_error_mgr e;
    // The standard error manager ends the process on a library error, so options the library
    // rejects do not come back as an empty string.
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&c);
    // Setting the colour space also resets the sampling factors and the Adobe marker flag, so it
    // has to come before both are changed below.
    if (coding.rgb) jpeg_set_colorspace(&c, JCS_RGB);
    if (coding.ycck) jpeg_set_colorspace(&c, JCS_YCCK);
    if (coding.withoutAdobeMarker) c.write_Adobe_marker = FALSE;
    c.arith_code = coding.arithmetic;
    c.optimize_coding = coding.optimized;
    if (coding.quality > 0) jpeg_set_quality(&c, coding.quality, TRUE);
    // When a scan starts, the library works out the interval from the rows if this is set,
    // overriding restart_interval.
    if (coding.restartEachRow) c.restart_in_rows = 1;
    if (coding.restartMcus > 0) c.restart_interval = unsigned(coding.restartMcus);
    // The luminance, and YCCK's black with it.
    for (int ci : {0, 3}) {
        if (components < 3 || ci >= components) continue;
        c.comp_info[ci].h_samp_factor = sampling;
        c.comp_info[ci].v_samp_factor = coding.samplingDown > 0 ? coding.samplingDown : sampling;
    }
    // The library keeps only a pointer to the scan script, so the vector must live until
    // compression has finished.
    std::vector<jpeg_scan_info> scans;
    if (coding.scans > 0) {
        scans = FineProgression(coding.scans, components);
        c.scan_info = scans.data();
        c.num_scans = int(scans.size());
    } else if (coding.perComponent) {
        // A progressive component needs its DC scan before any AC scan, so all DC scans go first;
        // a sequential scan covers 0 to 63 at once.
        for (int ci = 0; ci < components; ++ci) scans.push_back({1, {ci}, 0, coding.progressive ? 0 : 63, 0, 0});
        if (coding.progressive)
            for (int ci = 0; ci < components; ++ci) scans.push_back({1, {ci}, 1, 63, 0, 0});
        c.scan_info = scans.data();
        c.num_scans = int(scans.size());
    } else if (coding.progressive) {
        jpeg_simple_progression(&c);
    }
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(std::size_t(width) * std::size_t(components));
    JSAMPROW rows[1] = {row.data()};
    while (c.next_scanline < c.image_height) {
        fill(c.next_scanline, row.data());
        jpeg_write_scanlines(&c, rows, 1);
    }
    // Finishing flushes the last data and sets the final buffer and size, so both are read only
    // afterwards. Destroying the compressor does not release that buffer, hence the separate free.
    jpeg_finish_compress(&c);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    jpeg_destroy_compress(&c);
    std::free(out);
    return bytes;
}

void FillRow(Content content, unsigned y, int width, int components, int height, JSAMPLE* row) {
    const std::size_t n = std::size_t(width) * std::size_t(components);
    for (std::size_t i = 0; i < n; ++i)
        row[i] = JSAMPLE(Sample(content, unsigned(i) / unsigned(components), y, unsigned(i) % unsigned(components),
                                unsigned(components), unsigned(height)));
}

}  // namespace

std::string Encode(int width, int height, int components, int sampling, Coding coding, Content content) {
    return EncodeRows(width, height, components, sampling, coding,
                      [&](unsigned y, JSAMPLE* row) { FillRow(content, y, width, components, height, row); });
}

std::string PortableMap(int width, int height, int components, Content content) {
    std::string out =
        (components == 1 ? "P5\n" : "P6\n") + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::vector<JSAMPLE> row(std::size_t(width) * std::size_t(components));
    for (int y = 0; y < height; ++y) {
        FillRow(content, unsigned(y), width, components, height, row.data());
        out.append(reinterpret_cast<const char*>(row.data()), row.size());
    }
    return out;
}

std::string EncodeBands(int width, int bandRows, const std::vector<std::vector<unsigned char>>& bands, int components,
                        int sampling, Coding coding) {
    const int height = bandRows * int(bands.size());
    // Row y takes band y / bandRows: with 16 rows a band, row 35 shows band 2. Each band must hold
    // at least one value per component.
    return EncodeRows(width, height, components, sampling, coding, [&](unsigned y, JSAMPLE* row) {
        const std::vector<unsigned char>& value = bands[y / unsigned(bandRows)];
        for (int x = 0; x < width; ++x)
            for (int ch = 0; ch < components; ++ch)
                row[std::size_t(x) * std::size_t(components) + std::size_t(ch)] = value[std::size_t(ch)];
    });
}

std::vector<Segment> Segments(const std::string& b) {
    std::vector<Segment> out;
    std::size_t i = 2;
    out.push_back({0xD8, 0, 2});
    while (i + 4 <= b.size() && At(b, i) == 0xFF) {
        const unsigned char m = At(b, i + 1);
        // The end marker is not listed, so whoever joins segments back into a stream has to append
        // it.
        if (m == 0xD9) break;
        // The length field counts its own two bytes but not the marker: a length of 17 puts the
        // end 19 bytes after the marker starts.
        std::size_t end = i + 2 + (At(b, i + 2) << 8 | At(b, i + 3));
        if (m == 0xDA)
            while (end + 1 < b.size() &&
                   !(At(b, end) == 0xFF && b[end + 1] != 0 && (At(b, end + 1) < 0xD0 || At(b, end + 1) > 0xD7)))
                ++end;
        out.push_back({m, i, end - i});
        i = end;
    }
    return out;
}

std::string Resized(std::string bytes, int width, int height) {
    for (const Segment& s : Segments(bytes)) {
        // C4, C8 and CC lie in the range of the frame markers but do not start a frame.
        if (s.marker < 0xC0 || s.marker > 0xCF || s.marker == 0xC4 || s.marker == 0xC8 || s.marker == 0xCC) continue;
        // Height precedes width, each high byte first, after marker, length and precision. 11585
        // is stored as 2D 41.
        bytes[s.at + 5] = char(height >> 8);
        bytes[s.at + 6] = char(height & 0xFF);
        bytes[s.at + 7] = char(width >> 8);
        bytes[s.at + 8] = char(width & 0xFF);
        return bytes;
    }
    return std::string();
}

std::string OfNothing(int components, int sampling, Coding coding, int restartMcus, int repeatLast) {
    coding.arithmetic = true;
    // An interval taken from rows would be that of the 64-pixel picture. The fixed MCU count
    // written in the stream still holds after resizing; it must be 1 to 65535, as it is a 16-bit
    // field and a divisor below.
    coding.restartEachRow = false;
    coding.restartMcus = restartMcus;
    const std::string small =
        Resized(Encode(64, 64, components, sampling, coding, Content::kFlat), kLargestSide, kLargestSide);
    const std::vector<Segment> segments = Segments(small);
    // The frame's components: name, sampling across and down.
    struct Comp {
        int id, h, v;
    };
    std::vector<Comp> comps;
    int maxH = 1, maxV = 1;
    for (const Segment& s : segments) {
        if (s.marker != 0xC9 && s.marker != 0xCA) continue;
        for (int i = 0; i < At(small, s.at + 9); ++i) {
            const std::size_t at = s.at + 10 + 3 * std::size_t(i);
            comps.push_back({At(small, at), At(small, at + 1) >> 4, At(small, at + 1) & 15});
            maxH = std::max(maxH, comps.back().h);
            maxV = std::max(maxV, comps.back().v);
        }
    }
    // A scan's MCUs in the largest frame: its one component's blocks, or
    // the frame's MCUs.
    auto mcus = [&](const std::string& header) {
        const int n = At(header, 4);
        // Colour sampled 2 x 2 has 16-pixel MCUs, so an interleaved scan covers 725 x 725 of them,
        // while the luminance alone covers 1449 x 1449 blocks.
        if (n != 1) return CeilDiv(kLargestSide, 8 * maxH) * CeilDiv(kLargestSide, 8 * maxV);
        for (const Comp& c : comps)
            if (c.id == At(header, 5))
                return CeilDiv(std::int64_t(kLargestSide) * c.h, 8 * maxH) *
                       CeilDiv(std::int64_t(kLargestSide) * c.v, 8 * maxV);
        return std::int64_t(0);
    };
    auto nothing = [&](const std::string& header) {
        std::string data;
        const std::int64_t intervals = CeilDiv(mcus(header), restartMcus);
        for (std::int64_t i = 0; i < intervals; ++i) {
            // Markers stand between intervals and cycle D0 to D7. A scan of 1449 x 1449 blocks at
            // 65535 each has 33 intervals, so 32 markers and 130 bytes in all.
            if (i > 0) data += {'\xFF', char(0xD0 + (i - 1) % 8)};
            data += std::string(2, '\0');
        }
        return header + data;
    };
    std::string out, last;
    for (const Segment& s : segments) {
        if (s.marker != 0xDA) {
            out += small.substr(s.at, s.size);
            continue;
        }
        // Only the scan's header is kept; its length field shows where the small picture's data
        // begins.
        last = small.substr(s.at, 2 + std::size_t(At(small, s.at + 2) << 8 | At(small, s.at + 3)));
        out += nothing(last);
    }
    for (int i = 0; i < repeatLast; ++i) out += nothing(last);
    return out + "\xFF\xD9";
}

}  // namespace jpegstreams
