#pragma once
// The one-line status pane at the top of the entry screen: a coloured
// label box and a value box with up to three texts that a click cycles.
#include <string>

#include "platform/ui/window.h"

class TLWinStat : public qrx::Window {
public:
    explicit TLWinStat(qrx::Window* parent);
    ~TLWinStat() override;

    void SetLabelBkColor(qrx::ColorRef c) { labelBk_ = c; }
    void SetTextBkColor(qrx::ColorRef c) { textBk_ = c; }
    void SetLabelColor(qrx::ColorRef c) { labelColor_ = c; }
    void SetTextColor(qrx::ColorRef c) { textColor_ = c; }
    // Null: only measures the label again.
    void SetLabel(const char* text);
    // Index 1 or 2 sets that text, any other index text 0; null does nothing.
    void SetText(const char* text, int index);
    void SetTextCount(int n) { count_ = n; }

    const std::string& Label() const { return label_; }
    int LabelWidth() const { return labelWidth_; }
    int TextCount() const { return count_; }
    int CurrentText() const { return current_; }
    // The value text painted now (with its blanks).
    const std::string& ShownText() const;
    qrx::ColorRef TextBkColor() const { return textBk_; }
    qrx::ColorRef TextColor() const { return textColor_; }

protected:
    void OnPaint(qrx::Dc& dc, bool erase, const qrx::Rect& rect) override;
    void OnSize(unsigned sizeType, qrx::Size size) override;
    void OnLButtonDown(unsigned keys, qrx::Point p) override;
    void OnLButtonDblClk(unsigned keys, qrx::Point p) override;

private:
    void Click(qrx::Point p);
    qrx::ColorRef labelBk_, textBk_, labelColor_ = 0;
    std::string label_;
    int labelWidth_ = 0;
    qrx::ColorRef textColor_ = 0;
    std::string texts_[3];
    int count_ = 1;
    int current_ = 0;
};
