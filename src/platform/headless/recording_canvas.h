#pragma once

#include <string>
#include <vector>

#include "afx/canvas.h"

namespace headless {

// A canvas that keeps what was drawn on it, in order, for tests to read.
class RecordingCanvas final : public afx::Canvas {
  public:
    struct FilledRect {
        afx::Rect rect;
        afx::Color color;
    };
    struct Line {
        afx::Point from;
        afx::Point to;
        afx::Color color;
    };
    struct Text {
        afx::Point anchor;
        std::u16string text;
        afx::Color color;
        afx::TextAlign align;
    };

    static constexpr int kTextHeight = 12;

    void FillRect(const afx::Rect& rect, afx::Color color) override {
        rects.push_back({rect, color});
    }
    void DrawLine(afx::Point from, afx::Point to, afx::Color color) override {
        lines.push_back({from, to, color});
    }
    void DrawText(afx::Point anchor, std::u16string_view text, afx::Color color,
                  afx::TextAlign align) override {
        texts.push_back({anchor, std::u16string(text), color, align});
    }
    int TextHeight() const override { return kTextHeight; }

    std::vector<FilledRect> rects;
    std::vector<Line> lines;
    std::vector<Text> texts;
};

}  // namespace headless
