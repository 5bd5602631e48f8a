#pragma once

#include "text/layout/LinePaintHost.h"
#include "text/layout/SelectionPaintHost.h"
#include "text/layout/TextRunHost.h"

class Editor;

// What painting asks of its editor, answered from the editor's document,
// display-line model, view style, selection, caret and key mode. Owned by the
// Editor, which outlives its painter. GUI thread only.
class EditorLinePaintHost final : public LinePaintHost, public SelectionPaintHost, public TextRunHost {
public:
    using Range = LinePaintHost::Range;

    explicit EditorLinePaintHost(Editor* editor);
    ~EditorLinePaintHost() override;

    Document* document() const override;
    DisplayLineModel* displayLines() const override;
    TextStyle* schemeStyle(const QByteArray& key) const override;
    int32_t contentKind() const override;
    double scrollX() const override;
    std::vector<Range> selectionRanges() const override;
    int mainRangeIndex() const override;
    bool rangeRectangular(int index) const override;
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
    bool blinkVisible() const override;
    void noteBlinkingText() const override;
    QColor terminalCaretColor() const override;
    LayoutPosition dropPosition() const override;
    int64_t linesOnScreen() const override;
    int32_t hexColumns() const override;
    double columnGapUnits(int64_t position) const override;
    double fixedLineWidth() const override;

    QString nextHexDigit(LayoutPosition* cursor) const override;
    QString nextTextCell(int64_t* position) const override;
    double hexDigitCell(LayoutPosition* cursor, QString* text) const override;
    double textColumnCell(int64_t* position, QString* text) const override;

private:
    // The ranges as painting sees them: column ranges spanning display lines
    // expanded to their pieces, with the main index and each one's kind.
    struct PaintRanges {
        std::vector<Range> ranges;
        std::vector<bool> rectangular;
        int main = 0;
    };
    PaintRanges paintRanges() const;

    // Not const: the editor caches the fixed-width row width on first use.
    Editor* editor_;
};
