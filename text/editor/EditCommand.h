#pragma once

#include <cstdint>

// The frame of one editing command: the undo-action name that the undo list
// shows, and the flags of its EditScope. Selection flags: 2 leaves the ranges
// where they are while the document changes, 4 normalises the selection on
// entry and exit, 8 refreshes the caret and reveals the main range on exit.
// Undo flags: 1 records no action (undo and redo themselves), 2 lets one typed
// character join the action before it.
struct EditCommand {
    const char* actionName;
    int32_t selectionFlags;
    int32_t undoFlags;
};

namespace EditCommands {
constexpr EditCommand kInsertText{"Insert Text", 12, 2};
constexpr EditCommand kInsertNewLine{"Insert New Line", 12, 2};
constexpr EditCommand kDeleteSelected{"", 12, 2};
constexpr EditCommand kClearAll{"", 8, 2};
constexpr EditCommand kCut{"Cut", 4, 2};
constexpr EditCommand kDeleteText{"Delete Text", 12, 2};
constexpr EditCommand kDeleteBack{"Delete Character To Left", 12, 2};
constexpr EditCommand kDeleteLine{"Delete Line", 12, 2};
constexpr EditCommand kDeleteLineToStart{"Delete Line To Start", 12, 2};
constexpr EditCommand kDeleteLineToEnd{"Delete Line To End", 12, 2};
constexpr EditCommand kDeleteWord{"Delete Word", 12, 2};
constexpr EditCommand kDeleteWordToStart{"Delete Word To Start", 12, 2};
constexpr EditCommand kDeleteWordToEnd{"Delete Word To End", 12, 2};
constexpr EditCommand kSortLines{"Sort Lines", 2, 2};
constexpr EditCommand kReverseLines{"Reverse Lines", 2, 2};
constexpr EditCommand kShuffleLines{"Shuffle Lines", 2, 2};
constexpr EditCommand kRemoveDuplicateLines{"Remove Duplicate Lines", 0, 2};
constexpr EditCommand kDuplicate{"Duplicate Text", 12, 2};
constexpr EditCommand kChangeCase{"Change Selection Case", 12, 2};
constexpr EditCommand kTrimLeading{"Trim Line Leading Blanks", 12, 2};
constexpr EditCommand kTrimTrailing{"Trim Line Trailing Blanks", 12, 2};
constexpr EditCommand kAutoFormat{"Auto Format", 0, 2};
constexpr EditCommand kComment{"Comment Selection", 4, 2};
constexpr EditCommand kUncomment{"Uncomment Selection", 4, 2};
constexpr EditCommand kTranspose{"Transpose Text", 12, 2};
constexpr EditCommand kTransposeLines{"Transpose Text", 8, 2};
constexpr EditCommand kUndoRedo{"", 8, 1};
} // namespace EditCommands
