/*
 * Answers the composition text's questions by forwarding them to the Editor passed to the
 * constructor. Nothing is cached here, so an answer reflects the editor's state at the moment of
 * the call and has to be asked for again after a scroll, resize or style change. Redraw and scroll
 * requests go the same way. The pointer is not owned and is used without a null check.
 */
#include "text/editor/EditorPreeditHost.h"

#include "app/Tovik.h"
#include "text/editor/Editor.h"
#include "text/layout/ViewStyle.h"

#include <algorithm>

EditorPreeditHost::EditorPreeditHost(Editor* editor)
    : editor_(editor)
{
}

EditorPreeditHost::~EditorPreeditHost() = default;

const TextStyle* EditorPreeditHost::preeditStyle() const
{
    return editor_->viewStyle().defaultStyle();
}

int64_t EditorPreeditHost::mainCaretDisplayLine() const
{
    return editor_->displayLineFromPosition(editor_->mainCaret());
}

PreeditHost::Point EditorPreeditHost::mainCaretPoint() const
{
    const Editor::Point point = editor_->pointFromPosition(editor_->mainCaret());
    return Point{point.x, point.y};
}

int64_t EditorPreeditHost::displayLineCount() const
{
    return editor_->displayLineCount();
}

int64_t EditorPreeditHost::topDisplayLine() const
{
    return editor_->topDisplayLine();
}

double EditorPreeditHost::lineHeight() const
{
    return editor_->lineHeight();
}

double EditorPreeditHost::horizontalScroll() const
{
    return static_cast<double>(editor_->horizontalScroll());
}

// Differs from horizontalScroll() when the horizontal scroll bar is hidden: the result is then 0,
// whatever offset the editor reports.
double EditorPreeditHost::effectiveHorizontalScroll() const
{
    // horizontalScroll already counts as 0 while the editor suppresses it.
    if (!editor_->isScrollBarVisible(Tovik::Horizontal))
        return 0.0;
    return static_cast<double>(editor_->horizontalScroll());
}

double EditorPreeditHost::textAreaWidth() const
{
    const Editor::Rectangle text = editor_->textRectangle();
    return text.right - text.left;
}

// This is the x where text starts, taken from textStart and not from the style's own
// leftMarginWidth field.
double EditorPreeditHost::leftMarginWidth() const
{
    return editor_->viewStyle().textStart;
}

double EditorPreeditHost::rightMarginWidth() const
{
    return editor_->viewStyle().rightMarginWidth;
}

// An edge coordinate, not a width; the same holds for clientBottom().
double EditorPreeditHost::clientRight() const
{
    return editor_->clientRectangle().right;
}

double EditorPreeditHost::clientBottom() const
{
    return editor_->clientRectangle().bottom;
}

void EditorPreeditHost::redrawDisplayLines(int64_t first, int64_t last)
{
    editor_->redrawDisplayLines(first, last);
}

void EditorPreeditHost::redrawAll()
{
    editor_->redrawAll();
}

void EditorPreeditHost::showMainCaret()
{
    editor_->showCaret();
}

void EditorPreeditHost::scrollToEnd()
{
    editor_->scrollToEnd();
}

void EditorPreeditHost::showPoint(int64_t displayLine, double x)
{
    // The composition is not in the document: the position under x (virtual
    // space past the line's end) brings the same x into view.
    const int64_t line = std::min(displayLine, editor_->displayLineCount() - 1);
    // With no display lines the minimum above gives -1, and there is nothing to scroll to.
    if (line < 0)
        return;
    editor_->scrollToPosition(editor_->positionInDisplayLine(line, x, 0, true));
}
