#pragma once

#include <QString>

// The row filter of the sort/filter proxy: a filter text lower-cased once when
// set, and whether its characters occur in a text in order, not necessarily
// next to each other, without regard to the text's case.
class SubsequencePattern {
public:
    void setPattern(const QString& text);
    bool isEmpty() const { return length_ == 0; }
    const QString& text() const { return text_; }
    int length() const { return length_; }

    bool matchesSubsequence(const QString& text) const;
    // A unit of a text lower-cased as the match compares it, for callers that
    // fold their texts ahead of matching.
    static QChar folded(QChar c)
    {
        const ushort unit = c.unicode();
        if (unit < 128)
            return QChar(unit >= 'A' && unit <= 'Z' ? ushort(unit | 0x20) : unit);
        return c.toLower();
    }

private:
    QString text_;
    int length_ = 0;
};
