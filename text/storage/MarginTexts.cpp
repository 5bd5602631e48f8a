/*
 * Keeps each margin text in one heap block per line, reached through a table whose slots are null
 * where a line has nothing set. The setters first grow the table to the line, then edit the record
 * or put a new block in its place; the getters look the record up and fall back to null or 0. The
 * blocks are owned here, so a slot is freed before it is overwritten or deleted.
 */
#include "text/storage/MarginTexts.h"

#include <cstdlib>
#include <cstring>

// One heap block: this header, the text bytes, then (per-character styles
// only) one style byte per text byte.
struct MarginTexts::Record {
    int16_t style;
    uint16_t lines;
    int32_t length;

    char* text() { return reinterpret_cast<char*>(this + 1); }
    // Found by way of length, which must be set before this is called.
    unsigned char* styles() { return reinterpret_cast<unsigned char*>(text() + length); }

    // calloc zeroes the header and the style bytes, so the caller still has to set length and
    // lines. Ten characters take 8 + 10 = 18 bytes, or 28 with styles. Null when memory runs out.
    static Record* make(int32_t length, bool withStyles)
    {
        const size_t bytes = sizeof(Record) + static_cast<size_t>(length) * (withStyles ? 2 : 1);
        return static_cast<Record*>(std::calloc(1, bytes));
    }
};

static_assert(sizeof(int16_t) + sizeof(uint16_t) + sizeof(int32_t) == 8, "the record header is 8 bytes");

MarginTexts::~MarginTexts()
{
    clear();
}

MarginTexts::Record* MarginTexts::recordAt(int64_t line) const
{
    return table_.valueAt(line);
}

void MarginTexts::freeRecord(int64_t line)
{
    std::free(table_.valueAt(line));
    table_.setValueAt(line, nullptr);
}

bool MarginTexts::growTo(int64_t line)
{
    if (line < table_.length())
        return true;
    return table_.insertValue(table_.length(), nullptr, line + 1 - table_.length()) != nullptr;
}

void MarginTexts::setText(int64_t line, const char* text)
{
    if (!text || line < 0) {
        if (line >= 0 && line < table_.length())
            freeRecord(line);
        return;
    }
    if (!growTo(line))
        return;
    // The style outlives a change of text, and it decides whether the new block needs style bytes.
    int16_t style = 0;
    if (Record* old = recordAt(line))
        style = old->style;
    const size_t length = std::strlen(text);
    if (length > static_cast<size_t>(INT32_MAX / 2))
        return;
    // Allocated before the old record goes, so a failure leaves the old text in place.
    Record* record = Record::make(static_cast<int32_t>(length), style == kPerCharacterStyles);
    if (!record)
        return;
    freeRecord(line);
    record->style = style;
    record->length = static_cast<int32_t>(length);
    uint16_t lines = 1;
    // Counts newlines on top of the first line: "a\nb" gives 2, and an empty text gives 1.
    for (size_t i = 0; i < length; ++i)
        lines += text[i] == '\n';
    record->lines = lines;
    // The terminating zero is not copied, so readers of text() need length().
    std::memcpy(record->text(), text, length);
    table_.setValueAt(line, record);
}

void MarginTexts::setStyle(int64_t line, int16_t style)
{
    if (line < 0 || !growTo(line))
        return;
    Record* record = recordAt(line);
    // A style set before any text is held by an empty record, where setText() later picks it up.
    if (!record) {
        record = Record::make(0, false);
        if (!record)
            return;
        record->lines = 1;
        table_.setValueAt(line, record);
    }
    record->style = style;
}

void MarginTexts::setStyles(int64_t line, const unsigned char* styles)
{
    if (line < 0 || !growTo(line))
        return;
    Record* record = recordAt(line);
    if (!record || record->style != kPerCharacterStyles) {
        const int32_t length = record ? record->length : 0;
        Record* wider = Record::make(length, true);
        if (!wider)
            return;
        // Copies header and text only; the new style bytes stay 0 until they are set below.
        if (record)
            std::memcpy(wider, record, sizeof(Record) + static_cast<size_t>(length));
        else
            wider->lines = 1;
        freeRecord(line);
        record = wider;
        table_.setValueAt(line, record);
    }
    record->style = kPerCharacterStyles;
    // Null styles switch the mode and leave the style bytes as they are.
    if (styles)
        std::memcpy(record->styles(), styles, static_cast<size_t>(record->length));
}

const char* MarginTexts::text(int64_t line) const
{
    Record* record = recordAt(line);
    return record ? record->text() : nullptr;
}

int32_t MarginTexts::length(int64_t line) const
{
    Record* record = recordAt(line);
    return record ? record->length : 0;
}

int16_t MarginTexts::style(int64_t line) const
{
    Record* record = recordAt(line);
    return record ? record->style : 0;
}

int32_t MarginTexts::lineCount(int64_t line) const
{
    Record* record = recordAt(line);
    return record ? record->lines : 0;
}

const unsigned char* MarginTexts::styles(int64_t line) const
{
    Record* record = recordAt(line);
    return record && record->style == kPerCharacterStyles ? record->styles() : nullptr;
}

void MarginTexts::insertLines(int64_t line, int64_t count)
{
    // An empty table has no slots to shift, so it stays empty until something is set.
    if (!table_.isEmpty() && count > 0)
        table_.insertValue(line, nullptr, count);
}

void MarginTexts::removeLine(int64_t line)
{
    if (table_.isEmpty() || line <= 0 || line > table_.length())
        return;
    freeRecord(line - 1);
    table_.deleteRange(line - 1, 1);
}

void MarginTexts::clear()
{
    // The table holds plain pointers, so the blocks are freed before the slots go.
    for (int64_t line = 0; line < table_.length(); ++line)
        freeRecord(line);
    table_.clear();
}
