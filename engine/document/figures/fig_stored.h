#pragma once
// Pasted pictures (kind 4099) and picture frames (kind 6403) as they were
// stored. Until those kinds draw their pictures, a list keeps each as a
// frame figure that carries its record byte for byte: the head is read and
// written as every figure's is, the frame is taken out so that moves,
// resizes and bounds work, and the rest of the payload is kept as it came.
// A picture frame also shows its naming fields, which the list searches
// and renumbers. They draw their outline and selection only.
//
// Payloads behind the head:
//   4099  i16 type, i16 left, top, right, bottom, u32 extra (type 16 only),
//         u32 length, length bytes of picture data
//   6403  i16 left, top, right, bottom, 10 bytes placement record, text
//         field name, text field parameter, u16 number word
#include <array>
#include <memory>
#include <string>

#include "engine/document/figures/fig_command.h"

class StoredPicture : public GGG_RECT {
public:
    // A length that runs past the end of the stream marks the reader damaged.
    explicit StoredPicture(RecordReader& in);
    StoredPicture(const StoredPicture& src) = default;

    int PictureType() const { return type_; }
    // Bytes of picture data carried.
    size_t DataSize() const;

    void GetKindName(std::string& name) const override;
    void Draw(qrx::Dc& dc, int flags, const qrx::Rect& paint) override;
    int HitTest(qrx::Point p, int tolerance, qrx::Point* handle) const override;
    bool MeetsSelectRect(const qrx::Rect& r, bool touch) const override;
    void CalcBounds() override;
    size_t GetStoredSize() const override;
    int Write(RecordWriter& out) override;
    std::unique_ptr<GGG_DATA> Clone() const override { return std::make_unique<StoredPicture>(*this); }

private:
    int type_ = 0;
    std::string tail_;  // extra (type 16), length and the picture data
};

class StoredPictureFrame : public GCMD_ROOT {
public:
    // A new frame: copies of the current line and fill defaults and the
    // current placement default, name "Command", the frame at the point.
    explicit StoredPictureFrame(qrx::Point p);
    explicit StoredPictureFrame(RecordReader& in);
    // A copy is unbound.
    StoredPictureFrame(const StoredPictureFrame& src) : GCMD_ROOT(src), placement_(src.placement_) {}

    void GetKindName(std::string& name) const override;
    void Draw(qrx::Dc& dc, int flags, const qrx::Rect& paint) override;
    int HitTest(qrx::Point p, int tolerance, qrx::Point* handle) const override;
    bool MeetsSelectRect(const qrx::Rect& r, bool touch) const override;
    void CalcBounds() override;
    size_t GetStoredSize() const override;
    int Write(RecordWriter& out) override;
    std::unique_ptr<GGG_DATA> Clone() const override { return std::make_unique<StoredPictureFrame>(*this); }

private:
    std::array<char, 10> placement_{};
};
