// The editing commands among the key commands: deletion, case, duplication,
// transposition and the Tab and back-Tab indentation changes.
#include "text/editor/Editor.h"
#include "text/editor/ScriptCount.h"

// Maps message numbers to the editing methods. Success is assumed at the start and taken back in
// the default branch, so the caller can tell that a message is not an editing command. The
// returned value is empty in either case.
QVariant Editor::editingKeyCommand(int32_t message, const QVariant& wParam, const QVariant&, bool* handled)
{
    *handled = true;
    switch (message) {
    case 2326:
        deleteBack(true);
        break;
    case 2344:
        deleteBack(false);
        break;
    case 2327:
    case 2328:
        // Both messages share one path, and the flag tells the two directions apart. The scrolling
        // and caret refresh follow the change so that they work from the new positions.
        changeLineIndent(message == 2327, -1);
        scrollToSelection(-1, true);
        refreshCaretState();
        invalidateCarets();
        break;
    case 2340:
        changeSelectionCase(0);
        break;
    case 2341:
        changeSelectionCase(1);
        break;
    case 20001:
        changeSelectionCase(2);
        break;
    case 20002:
        changeSelectionCase(3);
        break;
    case 2469:
        duplicate();
        break;
    case 20182:
        transpose(0, scriptCount(wParam));
        break;
    case 20183:
        transpose(2, scriptCount(wParam));
        break;
    case 20184:
        transpose(1, scriptCount(wParam));
        break;
    case 20185:
        // The part codes follow deleteLineParts and deleteWordParts: 2 for the whole, 0 to the
        // start, 1 to the end.
        deleteLineParts(2);
        break;
    case 20186:
        deleteLineParts(0);
        break;
    case 20187:
        deleteLineParts(1);
        break;
    case 20188:
        deleteWordParts(2);
        break;
    case 20189:
        deleteWordParts(0);
        break;
    case 20190:
        deleteWordParts(1);
        break;
    default:
        *handled = false;
        break;
    }
    return QVariant();
}
