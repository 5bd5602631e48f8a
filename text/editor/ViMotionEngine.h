#pragma once

#include "text/editor/SelectionPosition.h"
#include "text/editor/SelectionRange.h"

#include <cstdint>
#include <memory>
#include <vector>

class Document;
class Editor;
class QString;
struct RegionRecord;

// Moves positions by motion units (MotionUnit.h) and, on top of that, moves
// every caret of the main group or extends every range of it; computes the
// text objects around ranges; reads vi-style motion texts ("3w", "$", "gg",
// "fx"). Works in display lines wherever lines are involved, so wrapped and
// hidden lines are handled, and keeps a caret's cached x across vertical moves.
//
// One per Editor, owned by it. It reads the editor's current document, display
// lines and selection on every call (they change with setDocument) and keeps
// nothing between commands except the fold starts of one command. GUI thread only.
class ViMotionEngine {
public:
    // Text objects, the kinds of selectObject and objectRange.
    enum ObjectKind : int32_t {
        CaretObject = 1,
        WordObject = 2,
        DocumentLinesObject = 3,
        DisplayLinesObject = 4,
        PairObject = 5,
        FoldObject = 6,
        ScopeObject = 7,
        IndentationObject = 8,
        ParagraphObject = 9,
        DocumentObject = 10,
    };

    explicit ViMotionEngine(Editor* editor);
    ~ViMotionEngine();
    ViMotionEngine(const ViMotionEngine&) = delete;
    ViMotionEngine& operator=(const ViMotionEngine&) = delete;

    // ---- Motions (ViMotionEngine.cpp) ---------------------------------------------
    // The position moved by count units; a negative count moves backwards, 0
    // (or a unit that is not one) leaves it. A unit that cannot move ends the motion.
    SelectionPosition moveBy(const SelectionPosition& position, int32_t unit, int64_t count,
                             bool allowVirtualSpace);
    // Moves the caret of every range of the main group and collapses the range onto it.
    void moveCarets(int32_t unit, int64_t count);
    // Moves the caret of every range of the main group, keeping its anchor;
    // type 1 makes stream ranges, 2 column ranges.
    void extendSelection(int type, int32_t unit, int64_t count);
    // Scrolls by whole pages (one line more than a page, as page moves go).
    void scrollByPages(int64_t count);
    // Full lines of the text area, at least 1.
    int64_t linesPerPage() const;

    // ---- Text objects (ViMotionEngineObjects.cpp) ---------------------------------
    // The object of that kind around the range; an invalid range when there is none.
    SelectionRange objectRange(int32_t kind, const SelectionRange& range);
    // Replaces every range of the main group by its object; true when one changed.
    bool selectObject(int32_t kind);

    // ---- Motion texts (ViMotionEngineTexts.cpp) -----------------------------------
    // Where the motion text, started at position, ends; -1 for a text that is
    // not a motion. Changes nothing.
    int64_t run(int64_t position, const QString& motion);
    // The home of a line: the first non-blank character, or in the fixed-width
    // layout the start of that display line.
    int64_t lineHome(int64_t line) const;

private:
    Document* document() const;
    bool allowsVirtualSpace(const SelectionRange& range) const;
    // One step of a unit from p; whole units take the whole count at once.
    SelectionPosition stepFrom(const SelectionPosition& p, int32_t unit, int64_t count, bool allowVirtualSpace);
    SelectionPosition charStep(const SelectionPosition& p, bool forward, bool allowVirtualSpace) const;
    SelectionPosition verticalMove(const SelectionPosition& p, int64_t delta, bool allowVirtualSpace) const;
    SelectionPosition homeStep(const SelectionPosition& p) const;
    SelectionPosition stutteredPageStep(const SelectionPosition& p, bool forward, bool allowVirtualSpace) const;
    SelectionPosition paragraphColumnStep(const SelectionPosition& p, bool forward, bool allowVirtualSpace) const;
    SelectionPosition foldStep(const SelectionPosition& p, bool forward);
    SelectionPosition bracketStep(const SelectionPosition& p, bool forward) const;
    // A column range moving by characters that is already at its line's edge.
    bool columnAtEdge(const SelectionRange& range, bool forward) const;
    // The token test of the pair units; false when it did not pass.
    bool extendByPairToken(SelectionRange& range, const SelectionPosition& before, int32_t unit, bool forward);
    std::vector<int64_t>& foldStarts();
    // Text objects.
    SelectionRange wordObject(const SelectionRange& range) const;
    SelectionRange lineObject(const SelectionRange& range, bool displayLines) const;
    SelectionRange spanObject(int32_t kind, const SelectionRange& range);
    SelectionRange indentationObject(const SelectionRange& range) const;
    SelectionRange paragraphObject(const SelectionRange& range) const;
    // Motion texts.
    int64_t findCharacter(int64_t position, char16_t motion, const QString& argument, int64_t count) const;

    Editor* editor_;
    // Built by the first fold step of a command and dropped at its end.
    std::unique_ptr<std::vector<int64_t>> foldStarts_;
};
