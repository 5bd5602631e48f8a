#pragma once

#include "text/editor/Selection.h"

class Editor;

// What the selection asks of its editor, answered from the editor's document
// and display-line model. Owned by the Editor, which outlives its selection.
class EditorSelectionHost final : public Selection::Host {
public:
    explicit EditorSelectionHost(Editor* editor) : editor_(editor) {}

    int64_t documentLength() const override;
    int64_t lineFromPosition(int64_t position) const override;
    int64_t positionFromLine(int64_t line) const override;
    int64_t lineEnd(int64_t line) const override;
    int64_t lineCount() const override;
    int64_t displayLineCount() const override;
    int64_t displayLineFromPosition(const SelectionPosition& position) const override;
    double xFromPosition(const SelectionPosition& position) const override;
    SelectionPosition positionInDisplayLine(int64_t displayLine, double x) const override;
    bool isFixedWidth() const override;
    int32_t wrapMode() const override;

private:
    Editor* editor_;
};
