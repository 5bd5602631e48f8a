#pragma once

#include <QByteArray>

#include <cstdint>

// The text of one copy or drag: bytes in the document's encoding and how they
// were taken. Owned by whoever asked for it (the widget for a clipboard, the
// editor for its drag text). Plain value type.
struct CopiedText {
    enum Flag : int32_t { LineCopy = 1, ColumnCopy = 2 };

    QByteArray bytes;
    int32_t flags = 0;

    bool isLineCopy() const { return (flags & LineCopy) != 0; }
    bool isColumnCopy() const { return (flags & ColumnCopy) != 0; }
    void clear()
    {
        bytes.clear();
        flags = 0;
    }
};
