/*
 * Answers line layout's questions about one editor by asking the editor again at each call.
 * Nothing is kept here except the editor pointer, so a new document, view style or wrapping shows
 * in the next answer. The style lookups fall back in steps, and the hidden-region query reports
 * how far its answer holds.
 */
#include "text/editor/EditorLineLayoutHost.h"

#include "text/document/Document.h"
#include "text/editor/Editor.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/TextStyle.h"
#include "text/layout/ViewStyle.h"


EditorLineLayoutHost::EditorLineLayoutHost(Editor* editor)
    : editor_(editor)
{
}

EditorLineLayoutHost::~EditorLineLayoutHost() = default;

Document* EditorLineLayoutHost::document() const
{
    return editor_->document();
}

double EditorLineLayoutHost::spaceWidth() const
{
    if (!editor_->viewStyle().colorScheme())
        return editor_->viewStyle().fallbackStyle()->charWidth(' ');
    return editor_->viewStyle().spaceWidth;
}

TextStyle* EditorLineLayoutHost::schemeStyle(const QString& name) const
{
    return editor_->viewStyle().styleOrFallback(name.toUtf8());
}

TextStyle* EditorLineLayoutHost::styleAt(int64_t position) const
{
    if (!editor_->viewStyle().colorScheme())
        return editor_->viewStyle().fallbackStyle();
    // With a scheme, a position that has no style of its own takes the scheme's default text
    // style.
    if (TextStyle* style = editor_->viewStyle().styleAt(position))
        return style;
    return schemeStyle(QStringLiteral("text.default"));
}

uint32_t EditorLineLayoutHost::hiddenRegionAt(int64_t position, int64_t* end) const
{
    const DisplayLineModel* lines = editor_->displayLineModel();
    // With nothing hidden, one answer covers the rest of the document: in a document of length
    // 500, position 10 gives kind 0 and end 500.
    if (!lines || !lines->hasHideLayers()) {
        *end = document()->length();
        return 0;
    }
    const DisplayLineModel::HiddenAt hidden = lines->hiddenRegionAt(position);
    *end = hidden.end;
    return hidden.kind;
}

bool EditorLineLayoutHost::allowsVirtualSpace() const
{
    return editor_->virtualSpaceAllowed(false);
}

LineLayoutHost::GridColumns EditorLineLayoutHost::gridColumns() const
{
    return editor_->screenGrid();
}
