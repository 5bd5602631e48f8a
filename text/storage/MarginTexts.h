#pragma once

#include "text/storage/GapBuffer.h"

#include <cstdint>

// The text shown in the margin beside each line, with one style for the whole
// text or a style byte per character. Empty, and free, until the first text is
// set; the storage keeps its slots in step with the lines. GUI thread only.
class MarginTexts {
public:
    static constexpr int16_t kPerCharacterStyles = 256;

    MarginTexts() = default;
    ~MarginTexts();
    MarginTexts(const MarginTexts&) = delete;
    MarginTexts& operator=(const MarginTexts&) = delete;

    bool isEmpty() const { return table_.isEmpty(); }
    int32_t tableLength() const { return table_.length(); }

    // A null text (or a negative line) removes the line's text.
    void setText(int64_t line, const char* text);
    void setStyle(int64_t line, int16_t style);
    void setStyles(int64_t line, const unsigned char* styles);
    const char* text(int64_t line) const;
    int32_t length(int64_t line) const;
    int16_t style(int64_t line) const;
    int32_t lineCount(int64_t line) const;
    const unsigned char* styles(int64_t line) const;

    void insertLines(int64_t line, int64_t count);
    // Drops the text of line - 1, so that the removed line's text moves up.
    void removeLine(int64_t line);
    void clear();

private:
    struct Record;
    Record* recordAt(int64_t line) const;
    bool growTo(int64_t line);
    void freeRecord(int64_t line);

    GapBuffer<Record*> table_;
};
