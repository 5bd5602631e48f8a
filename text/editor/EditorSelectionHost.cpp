/*
 * Answers the selection's questions by passing them on at the moment they are asked, document
 * lines and lengths to the editor's document and display lines, coordinates and modes to the
 * editor, so that no copied value can go stale after an edit.
 */
#include "text/editor/EditorSelectionHost.h"

#include "text/document/Document.h"
#include "text/editor/Editor.h"
#include "text/layout/DisplayLineModel.h"

int64_t EditorSelectionHost::documentLength() const
{
    return editor_->document()->length();
}

int64_t EditorSelectionHost::lineFromPosition(int64_t position) const
{
    return editor_->document()->lineFromPosition(position);
}

int64_t EditorSelectionHost::positionFromLine(int64_t line) const
{
    return editor_->document()->positionFromLine(line);
}

int64_t EditorSelectionHost::lineEnd(int64_t line) const
{
    return editor_->document()->lineEnd(line);
}

int64_t EditorSelectionHost::lineCount() const
{
    return editor_->document()->lineCount();
}

int64_t EditorSelectionHost::displayLineCount() const
{
    return editor_->displayLineCount();
}

int64_t EditorSelectionHost::displayLineFromPosition(const SelectionPosition& position) const
{
    return editor_->displayLineFromPosition(position);
}

double EditorSelectionHost::xFromPosition(const SelectionPosition& position) const
{
    return editor_->xFromPosition(position);
}

SelectionPosition EditorSelectionHost::positionInDisplayLine(int64_t displayLine, double x) const
{
    // The last two arguments are fixed here, so the selection gets the same lookup for each line
    // it visits.
    return editor_->positionInDisplayLine(displayLine, x, 2, true);
}

bool EditorSelectionHost::isFixedWidth() const
{
    return editor_->hexMode();
}

int32_t EditorSelectionHost::wrapMode() const
{
    // An editor without a display-line model is reported as mode 0.
    const DisplayLineModel* lines = editor_->displayLineModel();
    return lines ? lines->wrapMode() : 0;
}
