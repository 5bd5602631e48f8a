// The widget's entry points: typing goes to the typing commands; key commands,
// the mouse and the caret blink come with later work; messages are in
// EditorMessages.cpp.
#include "text/editor/Editor.h"

#include "text/layout/ScrollState.h"

void Editor::insertTypedText(const char* text, int64_t length, int flag)
{
    typeText(text, length, flag != 0);
}

bool Editor::canEditSelection()
{
    return selectionEditable();
}

// Filled by the key-command work.
QVariant Editor::keyCommand(int32_t, const QVariant&, const QVariant&)
{
    return QVariant();
}

// Filled by the mouse work.
void Editor::buttonDown(Point, int64_t, int32_t) {}

// The blink timer comes with the caret work; the active bit is what painting reads.
void Editor::refreshCaretState()
{
    if (hasFocus_ || contentKind_ == TerminalContent)
        caretState_ |= CaretActive | CaretPhaseOn;
    else
        caretState_ &= ~(CaretActive | CaretPhaseOn);
}
