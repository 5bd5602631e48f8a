#pragma once

#include <cstdint>
#include <string>

// Test texts that mark the caret with '|' and, for a selection, the anchor
// with '^'. The markers are ASCII, so they never stand inside a UTF-8 character.
struct MotionMarkedText {
    std::string text;
    int64_t caret = -1;
    int64_t anchor = -1;

    static MotionMarkedText parse(const std::string& marked)
    {
        MotionMarkedText out;
        for (const char c : marked) {
            if (c == '|')
                out.caret = static_cast<int64_t>(out.text.size());
            else if (c == '^')
                out.anchor = static_cast<int64_t>(out.text.size());
            else
                out.text.push_back(c);
        }
        if (out.anchor < 0)
            out.anchor = out.caret;
        return out;
    }

    // The text with the markers put back (anchor first where both meet).
    static std::string mark(const std::string& text, int64_t anchor, int64_t caret)
    {
        std::string out;
        for (int64_t i = 0; i <= static_cast<int64_t>(text.size()); ++i) {
            if (i == anchor && anchor != caret)
                out.push_back('^');
            if (i == caret)
                out.push_back('|');
            if (i < static_cast<int64_t>(text.size()))
                out.push_back(text[static_cast<size_t>(i)]);
        }
        return out;
    }
};
