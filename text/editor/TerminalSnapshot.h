#pragma once

#include "text/storage/RunStyles.h"

#include <QByteArray>
#include <QMetaType>
#include <QSharedPointer>

#include <cstdint>
#include <memory>
#include <vector>

// The record of one terminal refresh, made by the terminal emulator in its
// session thread and applied by the editor core of the terminal view
// (Editor::terminalSnapshotText). It lives here, below both, so that the
// editor can read it without depending on the emulator; it is plain data.
//
// The editor reads the fields under these names of its own:
//   cursorLine = cursor row, cursorOffset = cursor column (bytes),
//   alternateLineCount = tail lines, mainLineCount = screen top,
//   lineCount = screen lines, scrolledContinues = ends with a line end,
//   scrolledLineCount/Text/Attributes = appended lines/text/attributes,
//   blocks = changed lines (firstLine = row).

// Replacement text for a range of logical lines of the screen parts.
struct SnapshotBlock {
    explicit SnapshotBlock(int32_t first)
        : firstLine(first)
    {
    }
    int32_t firstLine;
    int32_t lineCount = 0;
    QByteArray text;                        // UTF-8, each line ending with a line feed
    std::unique_ptr<Uint64RunStyles> attributes; // runs over text; null while all are 0
    std::unique_ptr<Uint64RunStyles> underlines; // as attributes: the underline colours, where not the text's
};

// What changed on the screens since the previous refresh, made in the session
// thread and handed to the view read-only through a shared pointer. A logical
// line is a run of rows joined by soft wraps.
struct TerminalSnapshot {
    explicit TerminalSnapshot(int32_t cursor)
        : cursorLine(cursor)
    {
    }
    int32_t cursorLine;
    int32_t cursorOffset = -1;
    int32_t columns = 0; // of the active screen, where its rows wrap
    int32_t alternateLineCount = 0;
    int32_t mainLineCount = 0;
    int32_t lineCount = 0;
    bool scrolledContinues = false;
    int32_t scrolledLineCount = 0;
    QByteArray scrolledText;
    std::unique_ptr<Uint64RunStyles> scrolledAttributes;
    std::unique_ptr<Uint64RunStyles> scrolledUnderlines;
    std::vector<std::unique_ptr<SnapshotBlock>> blocks;
};

Q_DECLARE_METATYPE(QSharedPointer<TerminalSnapshot>)
