#pragma once
// Width forms of single CP932 characters, as the date, number and length
// readers compare them: a half-width byte has a full-width (double-byte)
// form, and many double-byte characters have a half-width one.
#include <string>
#include <string_view>

// Half-width form of the double-byte character lead/trail: one byte, or two
// for a voiced katakana; empty when the character has none.
std::string_view NarrowCharForm(unsigned char lead, unsigned char trail);

// Full-width (double-byte) form of a single byte; empty when it has none
// (control bytes, DEL, bytes outside the printable ranges).
std::string_view WideCharForm(unsigned char c);

// Walks CP932 text one character at a time; a lead byte at the very end
// counts as a character of one byte.
class CharWalker {
public:
    explicit CharWalker(std::string_view s) : s_(s) {}
    bool AtEnd() const { return pos_ >= s_.size(); }
    size_t Pos() const { return pos_; }
    // The current character (one or two bytes).
    std::string_view Current() const;
    bool IsDouble() const { return Current().size() == 2; }
    unsigned char Byte(size_t k = 0) const { return static_cast<unsigned char>(s_[pos_ + k]); }
    void Next() { pos_ += Current().size(); }
    std::string_view Rest() const { return s_.substr(pos_ < s_.size() ? pos_ : s_.size()); }

private:
    std::string_view s_;
    size_t pos_ = 0;
};

// The current character narrowed when it has a half-width form, else as it is.
std::string_view NarrowedCurrent(const CharWalker& w);
