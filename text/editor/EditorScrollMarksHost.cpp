/*
 * Supplies the scroll bar marks renderer with what it needs from the editor, read afresh on each
 * call and never changed here. The editor pointer is not owned.
 */
#include "text/editor/EditorScrollMarksHost.h"

#include "text/editor/Editor.h"
#include "text/layout/LayoutColorScheme.h"
#include "text/layout/ViewStyle.h"

#include <cmath>

EditorScrollMarksHost::EditorScrollMarksHost(const Editor* editor)
    : editor_(editor)
{
}

EditorScrollMarksHost::~EditorScrollMarksHost() = default;

Document* EditorScrollMarksHost::document() const
{
    return editor_->document();
}

DisplayLineModel* EditorScrollMarksHost::displayLines() const
{
    return editor_->displayLineModel();
}

TextStyle* EditorScrollMarksHost::schemeStyle(const QByteArray& key) const
{
    return editor_->viewStyle().styleOrFallback(key);
}

// Unlike schemeStyle(), this uses no fallback: without a scheme the result is null, so callers
// must check it.
TextStyle* EditorScrollMarksHost::findSchemeStyle(const QByteArray& key) const
{
    const LayoutColorScheme* scheme = editor_->viewStyle().colorScheme();
    return scheme ? scheme->findStyleIgnoringCase(key) : nullptr;
}

double EditorScrollMarksHost::clientHeight() const
{
    const Editor::Rectangle client = editor_->clientRectangle();
    // Drops the fraction, so 600.8 becomes 600.
    return std::trunc(client.bottom - client.top);
}

int EditorScrollMarksHost::lineHeight() const
{
    return editor_->lineHeight();
}

double EditorScrollMarksHost::screenScale() const
{
    const LayoutColorScheme* scheme = editor_->viewStyle().colorScheme();
    // A missing scheme or a scale that is not positive counts as 1, so callers can multiply or
    // divide by the result.
    return scheme && scheme->scale() > 0.0 ? scheme->scale() : 1.0;
}

bool EditorScrollMarksHost::showsChangeHistory() const
{
    return editor_->marginTracksChange();
}
