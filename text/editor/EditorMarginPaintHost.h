#pragma once

#include "text/layout/MarginPaintHost.h"

#include <QStringList>


class Editor;

// What margin painting asks of its editor, answered from the editor's
// document, display lines, scheme styles, selection and key mode. Owned by
// the Editor, which outlives its painter. GUI thread only.
class EditorMarginPaintHost final : public MarginPaintHost {
public:
    explicit EditorMarginPaintHost(const Editor* editor);
    ~EditorMarginPaintHost() override;

    Document* document() const override;
    DisplayLineModel* displayLines() const override;
    TextStyle* schemeStyle(const QByteArray& key) const override;
    bool isCurrentLine(int64_t displayLine) const override;
    bool showsChangeHistory() const override;
    bool highlightsCaretLine() const override;
    int64_t hexColumns() const override;
    uint32_t lineFoldFlags(int64_t displayLine) const override;
    FoldBlock foldBlock() const override;
    int64_t marginTextLength(int64_t docLine) const override;
    QByteArray marginTextStyleKey(int64_t docLine) const override;
    double marginTextWidth(Surface& surface, int64_t docLine) const override;
    void drawMarginText(Surface& surface, int64_t docLine, double x, double top, double bottom) const override;

private:
    // The line's margin text as lines split at line feeds.
    QStringList marginTextLines(int64_t docLine) const;

    const Editor* editor_;
    // Stands in for the scheme's styles until the editor has a scheme.
};
