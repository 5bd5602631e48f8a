#include "text/editor/EditorMarginPaintHost.h"

#include "app/Tovik.h"
#include "text/document/Document.h"
#include "text/editor/Editor.h"
#include "text/editor/Selection.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/TextStyle.h"
#include "text/layout/ViewStyle.h"

#include <algorithm>

EditorMarginPaintHost::EditorMarginPaintHost(const Editor* editor)
    : editor_(editor)
{
}

EditorMarginPaintHost::~EditorMarginPaintHost() = default;

Document* EditorMarginPaintHost::document() const
{
    return editor_->document();
}

DisplayLineModel* EditorMarginPaintHost::displayLines() const
{
    return editor_->displayLineModel();
}

TextStyle* EditorMarginPaintHost::schemeStyle(const QByteArray& key) const
{
    return editor_->viewStyle().styleOrFallback(key);
}

bool EditorMarginPaintHost::isCurrentLine(int64_t displayLine) const
{
    DisplayLineModel* lines = editor_->displayLineModel();
    Document* doc = editor_->document();
    if (editor_->contentKind() == Editor::TerminalContent && editor_->keyMode() == Tovik::NormalMode) {
        const int64_t input = editor_->inputPosition().position();
        if (input < 0)
            return false;
        const int64_t line = doc->lineFromPosition(input);
        return lines->docLineFromDisplayLine(displayLine) == line;
    }
    const int64_t start = lines->positionFromDisplayLine(displayLine);
    int64_t end = lines->displayLineEnd(displayLine);
    if (lines->isFixedWidth())
        end = std::max(start, end - 1);
    const Selection& selection = editor_->selection();
    for (int i = 0; i < selection.rangeCount(); ++i) {
        const SelectionRange r = selection.rangeAt(static_cast<uint32_t>(i));
        if (r.startPosition() <= end && r.endPosition() >= start)
            return true;
    }
    return false;
}

bool EditorMarginPaintHost::showsChangeHistory() const
{
    return editor_->marginTracksChange();
}

bool EditorMarginPaintHost::highlightsCaretLine() const
{
    return editor_->viewStyle().highlightCaretLine;
}

int64_t EditorMarginPaintHost::hexColumns() const
{
    return editor_->hexColumns();
}

uint32_t EditorMarginPaintHost::lineFoldFlags(int64_t displayLine) const
{
    return static_cast<uint32_t>(editor_->lineFoldFlags(displayLine, true));
}
