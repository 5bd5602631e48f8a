#pragma once

#include <cstdint>

class Editor;
class Selection;

// One selection change of an editor. Guards nest through the selection's
// change depth; only the outermost entry and exit redraw the old and the new
// selection, normalise it and report the change. Lives on the stack of one
// command; GUI thread only.
class SelectionChangeGuard {
public:
    enum Flag : int32_t {
        // No redraw or report at the outermost entry and exit.
        NoRedraw = 1,
        // Only stops the ranges from following document changes for the scope.
        FreezeRanges = 2,
        // Normalise at entry (columns expanded) and exit.
        Normalise = 4,
        // At the outermost exit: refresh the caret and scroll the main range into view.
        RevealCaret = 8,
    };

    SelectionChangeGuard(Editor* editor, int32_t flags);
    ~SelectionChangeGuard();
    SelectionChangeGuard(const SelectionChangeGuard&) = delete;
    SelectionChangeGuard& operator=(const SelectionChangeGuard&) = delete;

private:
    Editor* editor_;
    Selection* selection_;
    int32_t flags_;
};
