/*
 * Each drawing call appends its arguments to the list for its kind and paints nothing, so order
 * survives within a list but not between, say, a rectangle and a text.
 */
#pragma once

#include <string>
#include <vector>

#include "drawing/canvas.h"

namespace headless {

// A canvas that keeps what was drawn on it, in order, for tests to read.
class RecordingCanvas final : public drawing::Canvas {
  public:
    struct FilledRect {
        drawing::Rect rect;
        drawing::Color color;
    };
    struct Line {
        drawing::Point from;
        drawing::Point to;
        drawing::Color color;
    };
    struct Text {
        drawing::Point anchor;
        std::u16string text;
        drawing::Color color;
        drawing::TextAlign align;
    };

    // Constant, so coordinates derived from TextHeight do not depend on any font.
    static constexpr int kTextHeight = 12;

    void FillRect(const drawing::Rect& rect, drawing::Color color) override {
        rects.push_back({rect, color});
    }
    void DrawLine(drawing::Point from, drawing::Point to, drawing::Color color) override {
        lines.push_back({from, to, color});
    }
    void DrawText(drawing::Point anchor, std::u16string_view text, drawing::Color color,
                  drawing::TextAlign align) override {
        // The view may refer to a buffer that ends with the call, so the characters are copied
        // into an owned string.
        texts.push_back({anchor, std::u16string(text), color, align});
    }
    int TextHeight() const override { return kTextHeight; }

    std::vector<FilledRect> rects;
    std::vector<Line> lines;
    std::vector<Text> texts;
};

}  // namespace headless
