#pragma once

#include "text/layout/LinePaintHost.h"
#include "text/layout/SelectionPaintHost.h"


class Editor;

// What painting asks of its editor, answered from the editor's document,
// display-line model, view style, selection, caret and key mode. Owned by the
// Editor, which outlives its painter. GUI thread only.
class EditorLinePaintHost final : public LinePaintHost, public SelectionPaintHost {
public:
    using Range = LinePaintHost::Range;

    explicit EditorLinePaintHost(const Editor* editor);
    ~EditorLinePaintHost() override;

    Document* document() const override;
    DisplayLineModel* displayLines() const override;
    TextStyle* schemeStyle(const QByteArray& key) const override;
    int32_t contentKind() const override;
    double scrollX() const override;
    std::vector<Range> selectionRanges() const override;
    int mainRangeIndex() const override;
    bool allowsVirtualSpace(bool rounding) const override;
    bool terminalNormalMode() const override;
    int64_t inputPosition() const override;
    int64_t caretDisplayLine() const override;
    bool hidesSelection() const override;
    bool reversedScreen() const override;

    bool hasFocus() const override;
    Tovik::KeyMode keyMode() const override;
    bool overtype() const override;
    bool isCaretDrawn() const override;
    QColor terminalCaretColor() const override;
    LayoutPosition dropPosition() const override;
    int64_t linesOnScreen() const override;
    int32_t hexColumns() const override;

private:
    const Editor* editor_;
    // Stands in for the scheme's styles until the editor has a scheme.
};
