#pragma once

// A fixed geometry for the scroll tests: a real document of numbered lines
// under the real display-line model (unwrapped: one row per line, 8-pixel
// cells), a text area of the given size and 10-pixel lines.
#include "text/document/Document.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/ScrollHost.h"
#include "text/layout/ScrollState.h"
#include "text/layout/WrapMeasurer.h"

#include <string>
#include <vector>

struct ScrollTestHost : ScrollHost {
    ScrollTestHost(int64_t lineCount, double width, double height) : lines(&document), area{0, 0, width, height}
    {
        std::string text;
        for (int64_t i = 0; i < lineCount; ++i)
            text += std::string(i + 1 < lineCount ? "0123456789\n" : "0123456789");
        document.insertString(0, text);
        lines.modified(0, document.length(), 0);
        state.setHost(this);
    }

    Document* scrollDocument() const override { return const_cast<Document*>(&document); }
    DisplayLineModel* scrollDisplayLines() const override { return const_cast<DisplayLineModel*>(&lines); }
    Window::Rectangle scrollTextArea() const override { return area; }
    int32_t scrollLineHeight() const override { return 10; }
    double scrollAverageCharWidth() const override { return 8.0; }
    bool scrollBlockCaret() const override { return blockCaret; }
    void refreshScrollMetrics() override {}
    void endHover() override { ++hoverEnds; }
    void scrollChanged(int32_t r) override { reasons |= r; }
    int64_t caretDisplayLine() const override { return caretLine; }
    int64_t compositionRows() const override { return rows; }
    bool wrappedLinesFit() const override { return fits; }
    bool revealPosition(int64_t position) override
    {
        revealed.push_back(position);
        return revealAnswer;
    }

    // Inserts text the way the editor core reports it to layout and scrolling.
    void insert(int64_t position, const std::string& text)
    {
        document.insertString(position, text);
        lines.modified(position, static_cast<int64_t>(text.size()), 0);
        state.followEdit(position, static_cast<int64_t>(text.size()), 0);
    }
    int64_t lineStart(int64_t line) const { return document.positionFromLine(line); }

    Document document;
    DisplayLineModel lines;
    Window::Rectangle area;
    ScrollState state;
    bool blockCaret = false;
    bool fits = false;
    bool revealAnswer = false;
    int64_t caretLine = 0;
    int64_t rows = 1;
    int hoverEnds = 0;
    int32_t reasons = 0;
    std::vector<int64_t> revealed;
};
