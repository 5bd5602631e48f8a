#pragma once

#include <cstdint>

class DisplayLineModel;
class Document;
class Editor;

// The fold commands of one editor core: which regions to hide or expand (the
// regions on one row, one region with everything inside it, every region of
// a kind, or all of them), then the selection taken out of hidden text, the
// scroll bars sized again and the affected line shown. Owned by its editor
// core; it keeps only the editor and asks it for the document and the
// display-line model each time, since the editor swaps both on a new
// document. GUI thread only.
class FoldCommands {
public:
    enum Action : int32_t { Fold = 0, Unfold = 1, Toggle = 2 };
    // Scopes of foldAt: the row itself, one region with all inside it, every
    // region of its kind, every region of the document.
    enum Scope : int32_t { RowScope = 0, RegionScope = 1, KindScope = 2, DocumentScope = 3 };

    explicit FoldCommands(Editor* editor);
    FoldCommands(const FoldCommands&) = delete;
    FoldCommands& operator=(const FoldCommands&) = delete;

    // Every caret and anchor strictly between from and to goes to the nearest
    // position outside hidden text, its virtual space and cached x dropped.
    void fixSelection(int64_t from, int64_t to);
    // Sizes the scroll bars, centres the display line (-1: the main caret's)
    // when it is not fully visible, and redraws.
    void showLine(int64_t displayLine);
    // kind 0 means every kind. Each returns whether anything changed.
    bool foldRange(int64_t from, int64_t to, uint32_t kind, bool showCaret);
    bool unfoldRange(int64_t from, int64_t to, uint32_t kind, bool showCaret);
    bool toggleRow(int64_t displayLine, bool all);
    bool foldAt(int64_t displayLine, bool enclosing, int32_t action, int32_t scope);
    bool unfoldExactRegion(int64_t from, int64_t to);
    bool dropStaleFolds();

private:
    Document* document() const;
    DisplayLineModel* displayLines() const;
    int64_t documentLength() const;
    // Fold flags of the document's first fold header; 0 when there is none.
    int32_t firstHeaderFlags() const;
    void updateScrollBarsAndRedraw();

    Editor* editor_;
};
