#pragma once
// A PNG file written a band of rows at a time, so that a large picture
// never has to be held whole: each band is drawn into an image context of
// its own (ImageDc's band form) and its rows are handed on here. Every
// write of the encoder is checked: a file that could not be written whole
// never takes the picture's name.
#include <memory>
#include <string>

namespace qrx {

class ImageDc;

class PngBandWriter {
public:
    // An RGB picture of width x height pixels at the resolution, written
    // beside the Linux path and put in its place by Finish.
    PngBandWriter(const std::string& linuxPath, int width, int height, int dpiX, int dpiY);
    // Without a successful Finish nothing is left behind.
    ~PngBandWriter();
    PngBandWriter(const PngBandWriter&) = delete;
    PngBandWriter& operator=(const PngBandWriter&) = delete;

    // Appends the band's rows, top first. False once anything failed, or
    // when the band is narrower than the picture or has more rows than
    // remain.
    bool Append(const ImageDc& band);
    // True when every row was written and the file is in its place.
    bool Finish();
    bool ok() const;
    // Why the file could not be made, written or put in place: the errno of
    // the call that failed (ENOSPC for a full disk, EROFS, ENAMETOOLONG);
    // 0 while all went well, or when the rows handed in were wrong.
    int Error() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace qrx
