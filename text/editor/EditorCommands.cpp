// Entry points whose bodies come with later work: typing, key commands, the
// mouse, the caret blink, the fixed-width layout and the messages.
#include "text/editor/Editor.h"

#include "text/layout/ScrollState.h"

// Filled by the typing work.
void Editor::insertTypedText(const char*, int64_t, int) {}

// Filled by the editing-command frame: read-only documents refuse edits there.
bool Editor::canEditSelection()
{
    return true;
}

// Filled by the key-command work.
QVariant Editor::keyCommand(int32_t, const QVariant&, const QVariant&)
{
    return QVariant();
}

// Filled by the mouse work.
void Editor::buttonDown(Point, int64_t, int32_t) {}

// Filled by the message work.
QVariant Editor::dispatchMessage(int32_t, const QVariant&, const QVariant&)
{
    return QVariant(0);
}

// The blink timer comes with the caret work; the active bit is what painting reads.
void Editor::refreshCaretState()
{
    if (hasFocus_ || contentKind_ == TerminalContent)
        caretState_ |= CaretActive | CaretPhaseOn;
    else
        caretState_ &= ~(CaretActive | CaretPhaseOn);
}

// Filled by the fixed-width layout work.
void Editor::clampHexDigitOffsets() {}
