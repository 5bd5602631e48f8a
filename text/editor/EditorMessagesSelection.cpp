// Selection messages: the classic per-range numbers and the program's own
// selection commands, over the editor's selection operations.
#include "text/editor/Editor.h"

#include "text/document/Document.h"
#include "text/editor/Selection.h"
#include "text/editor/SelectionChangeGuard.h"

#include <limits>

namespace {

// A selection index: -1, the main range, when the variant is no number.
int64_t rangeIndex(const QVariant& value)
{
    bool ok = false;
    const qlonglong index = value.toLongLong(&ok);
    return ok ? index : -1;
}

// Virtual space from a message: a count of columns no range could hold is refused.
bool virtualSpaceOf(const QVariant& value, int64_t* space)
{
    bool ok = false;
    const qlonglong count = value.toLongLong(&ok);
    // The upper limit matches the int32_t in which virtual space is reported back, so 2147483647
    // is accepted and 2147483648 refused. On refusal the output is left untouched.
    if (!ok || count < 0 || count > std::numeric_limits<int32_t>::max())
        return false;
    *space = count;
    return true;
}

} // namespace

// Turns wParam into a range index up front, although only the per-range messages use it; the
// others read the same variant again as a position, flag or byte array. A per-range message copies
// its range with withRange, reads one end through endOf and stores through writeEnd, which goes by
// index to the editor and not to the local copy.
QVariant Editor::selectionMessage(int32_t message, const QVariant& wParam, const QVariant& lParam)
{
    const int64_t index = rangeIndex(wParam);
    SelectionRange range;
    // Fills the local range, so endOf may be used only after this has returned true.
    const auto withRange = [&]() { return rangeAtIndex(index, &range); };
    // The addressed end of the range, by caret/anchor or by lesser/greater.
    const auto endOf = [&](int32_t number) {
        switch (number) {
        case 0: return range.caret();
        case 1: return range.anchor();
        case 2: return range.start();
        default: return range.end();
        }
    };
    const auto writeEnd = [&](int32_t number, const SelectionPosition& position) {
        switch (number) {
        case 0: return setRangeCaret(index, position);
        case 1: return setRangeAnchor(index, position);
        case 2: return setRangeStart(index, position);
        default: return setRangeEnd(index, position);
        }
    };
    // 2576..2591 in groups of four: set position, get position, set space, get space.
    static const int32_t kEndOfMessage[] = {0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3};

    switch (message) {
    case 2160: {
        int64_t caret = lParam.toLongLong();
        int64_t anchor = wParam.toLongLong();
        // The caret is settled first because a negative anchor then takes its value. In a text of
        // length 50, anchor 10 with caret -1 selects 10 to 50, while -1 for both leaves an empty
        // selection at 50.
        if (caret < 0)
            caret = doc_->length();
        if (anchor < 0)
            anchor = caret;
        if (anchor > doc_->length() || caret > doc_->length())
            return QVariant();
        // Built only once both ends are accepted, so a refused message does not start a selection
        // change.
        SelectionChangeGuard guard(this, SelectionChangeGuard::RevealCaret);
        selection_->setSingle(SelectionRange(SelectionPosition(anchor), SelectionPosition(caret), 0));
        return QVariant();
    }
    case 2169:
        showCaret(-1);
        return QVariant();
    case 2556: {
        const int64_t position = wParam.toLongLong();
        if (isDocumentPosition(position))
            moveCaretTo(SelectionPosition(position), 0);
        return QVariant();
    }
    case 2570:
        return QVariant(static_cast<uint32_t>(rangeCount()));
    case 2572:
    case 2573: {
        const int64_t anchor = wParam.toLongLong();
        const int64_t caret = lParam.toLongLong();
        // Negative ends are refused here, whereas 2160 gives them a meaning.
        if (!isDocumentPosition(anchor) || !isDocumentPosition(caret))
            return QVariant();
        if (message == 2572)
            setSelection(SelectionPosition(anchor), SelectionPosition(caret), 0);
        else
            addSelection(SelectionPosition(anchor), SelectionPosition(caret), 0);
        return QVariant();
    }
    case 2574:
        setMainRangeIndex(wParam.toLongLong());
        return QVariant();
    case 2575:
        return QVariant(static_cast<int32_t>(mainRangeIndex()));
    case 2576: case 2578: case 2584: case 2586: {
        // For example, 2584 is entry 8 of the table, which is 2, the lesser end.
        const int32_t end = kEndOfMessage[message - 2576];
        if (!withRange())
            return QVariant();
        // Moves the end but keeps the virtual space it already had.
        writeEnd(end, SelectionPosition(lParam.toLongLong(), endOf(end).virtualSpace()));
        return QVariant();
    }
    case 2580: case 2582: case 2588: case 2590: {
        const int32_t end = kEndOfMessage[message - 2576];
        int64_t space = 0;
        if (!withRange() || !virtualSpaceOf(lParam, &space))
            return QVariant();
        // The reverse of the position messages: the end stays at its position and only its virtual
        // space changes.
        writeEnd(end, SelectionPosition(endOf(end).position(), space));
        return QVariant();
    }
    case 2577: case 2579: case 2585: case 2587:
        if (!withRange())
            return QVariant();
        return QVariant(static_cast<qlonglong>(endOf(kEndOfMessage[message - 2576]).position()));
    case 2581: case 2583: case 2589: case 2591:
        if (!withRange())
            return QVariant();
        return QVariant(static_cast<int32_t>(endOf(kEndOfMessage[message - 2576]).virtualSpace()));
    case 2592:
        setRangeType(index, lParam.toInt());
        return QVariant();
    case 2593:
        if (!withRange())
            return QVariant();
        return QVariant(static_cast<uint32_t>(range.type()));
    case 2596: {
        SelectionChangeGuard guard(this, 0);
        selection_->setVirtualSpaceEnabled(wParam.toBool());
        return QVariant();
    }
    case 2597:
        return QVariant(selection_->virtualSpaceEnabled());
    case 2650:
        return QVariant(selection_->isEmpty());
    case 20170:
        return QVariant(selection_->multipleCaret());
    case 20171:
        selection_->setMultipleCaret(wParam.toBool());
        return QVariant();
    case 20172: {
        if (!selection_->isSingle())
            return QVariant(false);
        // With several ranges the answer is already false. A single one answers true unless its
        // type is 2; then isColumnOnOneLine decides.
        const SelectionRange only = selection_->rangeAt(0);
        return QVariant(only.type() != 2 || selection_->isColumnOnOneLine(only));
    }
    case 20173:
    case 20174: {
        {
            // The inner block ends the guard before scrollToSelection runs, so the view is
            // scrolled only after the selection change is complete.
            SelectionChangeGuard guard(this, 0);
            if (message == 20173)
                selection_->activateNextGroup();
            else
                selection_->activatePreviousGroup();
        }
        scrollToSelection(-1, true);
        return QVariant();
    }
    case 20175:
        selection_->lockSelection();
        scrollToSelection(-1, true);
        return QVariant();
    case 20176: {
        // The shared index is not used here, because its fallback of -1 would turn an argument
        // that is no number into a request to drop the main range.
        bool ok = false;
        int64_t drop = wParam.toLongLong(&ok);
        if (!ok || drop >= rangeCount())
            return QVariant();
        // Zero and negative numbers mean the main range. With three ranges and range 2 as the main
        // one, 0 drops range 2, 1 drops range 1 and 3 is refused above.
        if (drop <= 0)
            drop = mainRangeIndex();
        {
            SelectionChangeGuard guard(this, 0);
            selection_->dropRange(static_cast<uint32_t>(drop));
        }
        scrollToSelection(-1, true);
        return QVariant();
    }
    case 20177: case 20178: case 20179: case 20180: case 20181: case 20228: {
        // One guard covers all six commands and closes after the inner switch; only 20179 passes
        // it a different value.
        SelectionChangeGuard guard(this, message == 20179 ? 12 : 8);
        switch (message) {
        case 20177: selection_->collapseToCarets(); break;
        case 20178: selection_->splitIntoLines(); break;
        case 20179: selection_->invert(); break;
        case 20180: selection_->switchStreamColumn(); break;
        case 20181: selection_->exchangeCaretAnchor(); break;
        // The outer labels let only six numbers in, so default stands for 20228 alone.
        default: selection_->keepMainOnly(); break;
        }
        return QVariant();
    }
    case 20200:
        return QVariant(serializeSelection());
    case 20201:
        // Only a variant that already holds a byte array is taken; a string is ignored, although
        // it could be converted.
        if (wParam.userType() == QMetaType::QByteArray)
            restoreSelection(wParam.toByteArray());
        return QVariant();
    default:
        return QVariant();
    }
}
