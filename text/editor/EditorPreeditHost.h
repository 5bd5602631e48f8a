#pragma once

#include "text/layout/PreeditHost.h"

class Editor;

// What the composition text asks of its editor: the main caret's display line
// and point, the view's geometry and scroll values, and the repaint and
// scroll requests, all answered by the editor. Owned by the Editor, which
// outlives its composition text. GUI thread only.
class EditorPreeditHost final : public PreeditHost {
public:
    explicit EditorPreeditHost(Editor* editor);
    ~EditorPreeditHost() override;

    const TextStyle* preeditStyle() const override;
    int64_t mainCaretDisplayLine() const override;
    Point mainCaretPoint() const override;
    int64_t displayLineCount() const override;
    int64_t topDisplayLine() const override;
    double lineHeight() const override;
    double horizontalScroll() const override;
    double effectiveHorizontalScroll() const override;
    double textAreaWidth() const override;
    double leftMarginWidth() const override;
    double rightMarginWidth() const override;
    double clientRight() const override;
    double clientBottom() const override;

    void redrawDisplayLines(int64_t first, int64_t last) override;
    void redrawAll() override;
    void showMainCaret() override;
    void scrollToEnd() override;
    void showPoint(int64_t displayLine, double x) override;

private:
    Editor* editor_;
};
