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

// The editing commands and the motions are routed here.
QVariant Editor::keyCommand(int32_t message, const QVariant& wParam, const QVariant& lParam)
{
    bool handled = false;
    // A shown completion list or call tip takes the command first (EditorCompletion.cpp).
    const QVariant routed = popupKeyCommand(message, wParam, lParam, &handled);
    if (handled)
        return routed;
    editingKeyCommand(message, wParam, lParam, &handled);
    if (!handled)
        motionKeyCommand(message, wParam, lParam, &handled);
    return QVariant();
}

// The active bit is what painting reads; the tick drives the blink.
void Editor::refreshCaretState()
{
    if (hasFocus_ || contentKind_ == TerminalContent) {
        caretState_ |= CaretActive | CaretPhaseOn;
        setTicking(true);
    } else {
        caretState_ &= ~(CaretActive | CaretPhaseOn);
    }
    // The command-mode caret shows and hides with the focus as the main one does.
    if (hasCommandCaretWord_) {
        const int32_t bits = CaretActive | CaretPhaseOn;
        commandCaretWord_ = (commandCaretWord_ & ~bits) | (caretState_ & bits);
    }
}
