#include "text/editor/EditorLinePaintHost.h"

#include "app/Tovik.h"
#include "text/editor/Editor.h"
#include "text/editor/Selection.h"
#include "text/layout/TextStyle.h"
#include "text/layout/ViewStyle.h"

namespace {

LayoutPosition toLayout(const SelectionPosition& p)
{
    LayoutPosition out;
    out.position = p.position();
    out.virtualSpace = static_cast<int32_t>(p.virtualSpace());
    out.atWrapEnd = p.atWrapEnd();
    return out;
}

} // namespace

EditorLinePaintHost::EditorLinePaintHost(const Editor* editor)
    : editor_(editor)
{
}

EditorLinePaintHost::~EditorLinePaintHost() = default;

Document* EditorLinePaintHost::document() const
{
    return editor_->document();
}

DisplayLineModel* EditorLinePaintHost::displayLines() const
{
    return editor_->displayLineModel();
}

TextStyle* EditorLinePaintHost::schemeStyle(const QByteArray& key) const
{
    return editor_->viewStyle().styleOrFallback(key);
}

int32_t EditorLinePaintHost::contentKind() const
{
    return editor_->contentKind();
}

double EditorLinePaintHost::scrollX() const
{
    return static_cast<double>(editor_->horizontalScroll());
}

std::vector<LinePaintHost::Range> EditorLinePaintHost::selectionRanges() const
{
    const Selection& selection = editor_->selection();
    std::vector<Range> ranges;
    ranges.reserve(static_cast<size_t>(selection.rangeCount()));
    for (int i = 0; i < selection.rangeCount(); ++i) {
        const SelectionRange r = selection.rangeAt(static_cast<uint32_t>(i));
        Range out;
        out.caret = toLayout(r.caret());
        out.anchor = toLayout(r.anchor());
        ranges.push_back(out);
    }
    return ranges;
}

int EditorLinePaintHost::mainRangeIndex() const
{
    return editor_->selection().mainIndex();
}

bool EditorLinePaintHost::allowsVirtualSpace(bool rounding) const
{
    return editor_->virtualSpaceAllowed(rounding);
}

bool EditorLinePaintHost::terminalNormalMode() const
{
    return editor_->keyMode() == Tovik::NormalMode;
}

int64_t EditorLinePaintHost::inputPosition() const
{
    return editor_->inputPosition().position();
}

int64_t EditorLinePaintHost::caretDisplayLine() const
{
    if (editor_->dragPosition().isValid())
        return editor_->displayLineFromPosition(editor_->dragPosition());
    return editor_->displayLineFromPosition(editor_->selection().mainCaret());
}

bool EditorLinePaintHost::hidesSelection() const
{
    return editor_->selectionHidden();
}

bool EditorLinePaintHost::reversedScreen() const
{
    return editor_->screenReversed();
}

bool EditorLinePaintHost::hasFocus() const
{
    return editor_->hasFocus();
}

Tovik::KeyMode EditorLinePaintHost::keyMode() const
{
    return static_cast<Tovik::KeyMode>(editor_->keyMode());
}

bool EditorLinePaintHost::overtype() const
{
    return editor_->overtype();
}

bool EditorLinePaintHost::isCaretDrawn() const
{
    const int32_t state = editor_->caretState();
    return (state & Editor::CaretActive) && (state & Editor::CaretPhaseOn) && editor_->viewStyle().caretWidth > 0.0;
}

QColor EditorLinePaintHost::terminalCaretColor() const
{
    return editor_->remoteCaretColor();
}

LayoutPosition EditorLinePaintHost::dropPosition() const
{
    if (!editor_->dragPosition().isValid())
        return LayoutPosition();
    return toLayout(editor_->dragPosition());
}

int64_t EditorLinePaintHost::linesOnScreen() const
{
    return editor_->linesOnScreen(false);
}

int32_t EditorLinePaintHost::hexColumns() const
{
    return editor_->hexColumns();
}
