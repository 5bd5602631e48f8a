// The completion list of the editor core: showing, placing, refiltering,
// cancelling and committing it, the key routing while a pop-up is shown, and
// the messages 2099 to 2112.
#include "text/editor/Editor.h"

#include "text/document/Document.h"
#include "text/document/LanguageEngine.h"
#include "text/document/SciEvents.h"
#include "text/editor/CompletionItemList.h"
#include "text/editor/CompletionListSource.h"
#include "text/editor/CompletionPopup.h"
#include "text/editor/CompletionState.h"
#include "text/editor/EditScope.h"
#include "text/editor/MotionUnit.h"
#include "text/editor/PopupPlacement.h"
#include "text/editor/ScriptCount.h"
#include "text/editor/Selection.h"
#include "text/editor/SelectionChangeGuard.h"
#include "text/layout/CallTip.h"
#include "text/layout/TextStyle.h"
#include "text/layout/ViewStyle.h"

#include <QTextCodec>

#include <algorithm>

namespace {

// The two delete commands share one branch in popupKeyCommand. They edit the text and keep the
// list open, unless the caret ends up before the word the list was opened for.
constexpr int32_t kDeleteBack = 2326;
constexpr int32_t kDeleteBackNotLine = 2344;
// The motion command carries its unit in wParam and a signed count in lParam; the sign gives the
// direction.
constexpr int32_t kMove = 20192;
// Qt's key codes, so the list's own key handling moves its current row.
constexpr int kKeyUp = 0x01000013;
constexpr int kKeyDown = 0x01000015;
constexpr int kKeyPageUp = 0x01000016;
constexpr int kKeyPageDown = 0x01000017;

// The text argument is filled only when an item is accepted; the cancel and delete events leave it
// empty.
void postCompleterEvent(Editor* editor, int type, int32_t listType, int64_t position,
                        const QByteArray& text = QByteArray())
{
    editor->postEvent(QSharedPointer<QEvent>(new SciCompleterEvent(type, listType, position, text)));
}

} // namespace

// With a null result showCompletionList drops the list and shows nothing, so callers must not
// count on a pop-up after asking for one.
std::unique_ptr<CompletionPopup> Editor::createCompletionPopup()
{
    return nullptr;
}

// Creates the state on first use. The plain queries below test completion_ for null instead, so
// asking about a list never allocates one.
CompletionState& Editor::completionState()
{
    if (!completion_)
        completion_ = std::make_shared<CompletionState>();
    return *completion_;
}

// A true result also guarantees that completion_ and its popup are not null, and callers
// dereference both on the strength of it. It says nothing about completion_->list.
bool Editor::isCompletionVisible() const
{
    return completion_ && completion_->popup && completion_->popup->isVisible();
}

// Gives -1 when no list is shown, which autoComplete and followCompletionToCaret read as nothing
// to commit.
int32_t Editor::completionCurrentRow() const
{
    return isCompletionVisible() ? completion_->popup->currentRow() : -1;
}

QString Editor::completionCurrentText() const
{
    return isCompletionVisible() ? completion_->popup->currentText() : QString();
}

// The position is where the typed prefix ends, not where it starts: with position 10 and prefix
// length 3 the word begins at 7. It is read from the list, so it is -1 once hideCompletion has
// run.
int64_t Editor::completionPosition() const
{
    return completion_ && completion_->list ? completion_->list->position : -1;
}

int32_t Editor::completionPrefixLength() const
{
    return completion_ && completion_->list ? completion_->list->prefixLength : 0;
}

// Posts no event, so accepting an item can close the list without also reporting a cancel. The
// pop-up object is kept for the next list, but its items are taken from it so that it no longer
// refers to the dropped list.
void Editor::hideCompletion()
{
    if (!completion_)
        return;
    completion_->list.reset();
    if (completion_->popup) {
        completion_->popup->setItems(nullptr);
        completion_->popup->hide();
    }
}

void Editor::cancelPopups()
{
    cancelCompletion();
    callTip_->cancel();
}

// Replaces whatever list is shown. A null or empty list closes the pop-up without a cancel event.
// The passed list is shared, and with several carets its items are filtered in place, so the
// caller's copy changes too.
void Editor::showCompletionList(std::shared_ptr<CompletionItemList> list)
{
    CompletionState& state = completionState();
    callTip_->cancel();
    if (list && rangeCount() > 1) {
        // An item that only repeats the typed word would insert nothing at any caret.
        const int64_t end = list->position;
        const int64_t start = end - list->prefixLength;
        const QString typed = start >= 0 && end <= doc_->length() ? doc_->decodeText(doc_->textRange(start, end))
                                                                  : QString();
        auto& items = list->items;
        items.erase(std::remove_if(items.begin(), items.end(),
                                   [&](const CompletionItem& item) {
                                       return item.insertText.isEmpty() && item.displayText == typed;
                                   }),
                    items.end());
    }
    // Here the pop-up itself is released, unlike in hideCompletion; the next list creates a new
    // one.
    if (!list || list->items.empty()) {
        state.list.reset();
        state.popup.reset();
        return;
    }
    if (!state.popup) {
        state.popup = createCompletionPopup();
        if (!state.popup) {
            state.list.reset();
            return;
        }
        // The row limit may have been set by message 2110 before any pop-up existed, so a new one
        // takes it from the state.
        state.popup->setMaxRows(state.maxRows);
    }
    // The state takes its reference first, because the next line moves from list and leaves it
    // null.
    state.list = list;
    state.popup->setItems(std::move(list));
    state.popup->selectBest();
    state.popup->setFont(viewStyle_->styleOrFallback("text.default")->font());
    // The caret is brought into view and the pop-up shown before placing: placeCompletionList
    // cancels when the caret is out of view and does nothing while the pop-up is hidden.
    showCaret();
    state.popup->show();
    placeCompletionList();
}

void Editor::placeCompletionList()
{
    if (!isCompletionVisible() || !completion_->list)
        return;
    const SelectionPosition caret = mainCaret();
    if (!isPositionVisible(caret, false)) {
        cancelCompletion();
        return;
    }
    const CompletionItemList& list = *completion_->list;
    // The list is anchored at the start of the word rather than at the caret. The clamp covers
    // text that has become shorter since the list was made.
    const int64_t wordStart = std::clamp<int64_t>(list.position - list.prefixLength, 0, doc_->length());
    const Point anchor = pointFromPosition(SelectionPosition(wordStart));
    CompletionPopup& popup = *completion_->popup;
    const CompletionPopup::Rectangle natural = popup.naturalRectangle(anchor.x, anchor.y);
    PopupPlacement::ListRequest request;
    request.anchorX = anchor.x;
    request.anchorY = anchor.y;
    request.width = natural.right - natural.left;
    request.height = natural.bottom - natural.top;
    // A limit of 0 means none was set, and the request keeps its own default width.
    if (completion_->maxWidthChars > 0)
        request.maxWidth = completion_->maxWidthChars * viewStyle_->averageCharWidth *
                           (1.0 + viewStyle_->charSpaceFactor);
    request.textInset = popup.textInset();
    request.lineHeight = lineHeight();
    request.caretMiddleY = pointFromPosition(caret).y + lineHeight() / 2.0;
    popup.setGeometry(PopupPlacement::completionList(request, clientRectangle()));
}

// The event goes out before hiding, since hideCompletion drops the list that completionPosition
// reads. A hidden list posts nothing, so repeated calls report one cancel.
void Editor::cancelCompletion()
{
    if (!isCompletionVisible())
        return;
    postCompleterEvent(this, SciEventType::CompleterCanceled, completion_->listType, completionPosition());
    hideCompletion();
}

// Called after a deletion, when the caret has already moved. With position 10 and prefix length 3,
// a caret at 6 has left the word and cancels, while one at 7 still posts the delete event. The
// items are not changed here.
void Editor::refilterCompletion()
{
    if (!completion_ || !completion_->list) {
        cancelCompletion();
        return;
    }
    const int64_t caret = mainCaret().position();
    if (caret < completion_->list->position - completion_->list->prefixLength)
        cancelCompletion();
    else
        postCompleterEvent(this, SciEventType::CompleterCharDeleted, completion_->listType, caret);
}

bool Editor::followCompletionToCaret()
{
    // The list follows typing only after a short pause: keys typed since it
    // was shown are not in it yet, so its entry would complete the text as it
    // was. The language's list for the text as it stands replaces it.
    const int64_t caret = mainCaret().position();
    // Only lists of type 0 are rebuilt from the language; a list of another type stays as it was
    // given, even when the caret has moved.
    if (completion_ && completion_->list && completion_->listType == 0 && completion_->list->position != caret) {
        std::shared_ptr<CompletionItemList> current = CompletionItemList::fromLanguage(*doc_, false, caret);
        if (!current || current->items.empty())
            cancelCompletion();
        else
            showCompletionList(std::move(current));
    }
    return completionCurrentRow() >= 0;
}

// Commits the current row at every caret. The list is first brought up to the caret, the
// acceptance is reported, the list hidden, and only then is the text edited. The result is 0 on
// every path.
int32_t Editor::autoComplete()
{
    followCompletionToCaret();
    const int64_t caret = mainCaret().position();
    const int32_t row = completionCurrentRow();
    // This copy keeps the items alive for the reference below, although hideCompletion resets the
    // state's own pointer.
    const std::shared_ptr<CompletionItemList> list = completion_ ? completion_->list : nullptr;
    if (!list || row < 0 || static_cast<size_t>(row) >= list->items.size()) {
        cancelCompletion();
        return 0;
    }
    const CompletionItem& item = list->items[static_cast<size_t>(row)];
    const int64_t start = std::clamp<int64_t>(list->position - list->prefixLength, 0, doc_->length());
    QByteArray text = item.insertText.isEmpty() ? item.displayText.toUtf8() : item.insertText;
    const bool snippet = item.isSnippet();
    // The engine ranks what was chosen before higher next time.
    if (auto* source = dynamic_cast<CompletionListSource*>(doc_->completeEngine()))
        source->recordAcceptedWord(item.displayText);
    postCompleterEvent(this, SciEventType::CompleterSelected, completion_->listType, start, text);
    hideCompletion();

    int64_t wordEnd = doc_->nextWordBoundary(caret, 1, true);
    // The rest of the word after the carets is replaced, unless it is a word
    // of its own that the language completes.
    if (wordEnd <= caret || !sameTextAtCarets(true, false) || doc_->isCompletionWord(caret, wordEnd))
        wordEnd = caret;
    // These byte offsets are measured at the main caret and applied to all of them. With the word
    // starting at 10, the caret at 14 and the word ending at 15, before is 4 and after is 1.
    const int64_t before = caret - start;
    const int64_t after = wordEnd - caret;
    const int64_t length = doc_->length();
    // Turns each caret into a range from back bytes before it to after bytes behind it. A negative
    // back puts the anchor behind the caret, which happens when the shared prefix reaches past it.
    auto placeRanges = [&](int64_t back) {
        for (int i = 0; i < selection_->rangeCount(); ++i) {
            const auto index = static_cast<uint32_t>(i);
            const int64_t at = selection_->rangeAt(index).caret().position();
            const SelectionPosition anchor(std::clamp<int64_t>(at - back, 0, length));
            const SelectionPosition end(std::clamp<int64_t>(at + after, 0, length));
            selection_->setRangeAt(index, SelectionRange(anchor, end, SelectionRange::StreamSelection));
        }
    };

    // A snippet replaces the whole typed prefix, without the shared-prefix trimming below, and
    // returns before the reindenting step.
    if (snippet) {
        EditScope scope(this, "Expand Snippet", 4, 2);
        placeRanges(before);
        insertSnippetAtRanges(text);
        return 0;
    }
    // The item's text is UTF-8. It is converted to the document's encoding before the comparison
    // below, which works on the document's bytes.
    const QTextCodec* codec = doc_->textCodec();
    if (codec && codec->mibEnum() != 106)
        text = codec->fromUnicode(QString::fromUtf8(text));
    // Only the part that differs is replaced. With "pri" typed and "print" chosen, common is 3 and
    // just "nt" goes in; with "Pri" typed, common is 0 and all three letters are replaced.
    const int64_t common = doc_->commonPrefixLength(text.constData(), text.size(), start, wordEnd);
    // The document already holds the whole item, as with "print" chosen while the caret stands
    // after "pri" in "print". No edit is made and the carets just move to the word's end.
    if (common >= text.size()) {
        SelectionChangeGuard guard(this, SelectionChangeGuard::RevealCaret);
        for (int i = 0; i < selection_->rangeCount(); ++i) {
            const auto index = static_cast<uint32_t>(i);
            const int64_t at = selection_->rangeAt(index).caret().position();
            const SelectionPosition end(std::clamp<int64_t>(at + after, 0, length));
            selection_->setRangeAt(index, SelectionRange(end, end, SelectionRange::Caret));
        }
        return 0;
    }
    {
        EditScope scope(this, "Auto Complete", 12, 2);
        OvertypeSuspension plain(this);
        placeRanges(before - common);
        const QByteArray rest = text.mid(static_cast<int>(common));
        for (int i = 0; i < selection_->rangeCount(); ++i) {
            SelectionRange range = selection_->rangeAt(static_cast<uint32_t>(i));
            replaceRangeText(range, rest.constData(), rest.size(), false, false);
        }
    }
    // Runs after the block above has closed its edit scope.
    if (doc_->reindentsLinesAt(-1))
        autoFormat();
    return 0;
}

// Commands the list does not use close it and leave handled false, so the caller still carries
// them out as ordinary keys.
QVariant Editor::popupKeyCommand(int32_t message, const QVariant& wParam, const QVariant& lParam, bool* handled)
{
    *handled = false;
    if (isCompletionVisible()) {
        if (message == kDeleteBack || message == kDeleteBackNotLine) {
            deleteBack(message == kDeleteBack);
            refilterCompletion();
            showCaret();
            *handled = true;
            return QVariant(0);
        }
        // A motion with a count of 0 skips the unit checks and falls through to the cancel below.
        const int64_t count = message == kMove ? scriptCount(lParam) : 0;
        if (message == kMove && count != 0) {
            const int32_t unit = wParam.toInt();
            const SelectionPosition caret = mainCaret();
            const int64_t p = caret.position();
            bool stays = false;
            switch (unit) {
            case MotionUnit::Line:
                // Only the sign of the count matters: a count of -3 sends a single Up key.
                completion_->popup->sendKey(count > 0 ? kKeyDown : kKeyUp);
                *handled = true;
                return QVariant(0);
            case MotionUnit::Page:
                completion_->popup->sendKey(count > 0 ? kKeyPageDown : kKeyPageUp);
                *handled = true;
                return QVariant(0);
            case MotionUnit::Char:
                // A motion that cannot move the caret leaves the list open. At position 0 a caret
                // in virtual space can still move left, so that case does not count as staying.
                stays = count > 0 ? p >= doc_->length() : p <= 0 && caret.virtualSpace() == 0;
                break;
            case MotionUnit::LineEnd:
                stays = p == doc_->lineEndOfPosition(p);
                break;
            case MotionUnit::DocumentEnd:
                stays = p >= doc_->length();
                break;
            default:
                break;
            }
            if (stays) {
                *handled = true;
                return QVariant(0);
            }
        }
        cancelCompletion();
    }
    if (callTip_->isActive() && !callTipKeepsOpen(message, wParam))
        callTip_->cancel();
    return QVariant();
}

void Editor::buttonDownWithPopups(Point point, int64_t time, int32_t modifiers)
{
    cancelPopups();
    buttonDown(point, time, modifiers);
}

// Numbers from 2200 up go to the call tip's handler; any other number not listed here leaves
// handled false.
QVariant Editor::popupMessage(int32_t message, const QVariant& wParam, const QVariant& lParam, bool* handled)
{
    if (message >= 2200)
        return callTipMessage(message, wParam, lParam, handled);
    *handled = true;
    switch (message) {
    case 2099:
        return sameTextAtCarets(false, false);
    case 2100: {
        // Only a list handle (or none, which closes the list) is taken.
        if (wParam.isValid() && wParam.userType() != qMetaTypeId<std::shared_ptr<CompletionItemList>>())
            return QVariant(0);
        // Type 0 marks the list as one that followCompletionToCaret may replace with a fresh one.
        // The type is set before showing, as later events report it.
        completionState().listType = 0;
        showCompletionList(wParam.value<std::shared_ptr<CompletionItemList>>());
        return QVariant(0);
    }
    case 2101:
        cancelCompletion();
        return QVariant(0);
    case 2102:
        return isCompletionVisible();
    case 2103:
        autoComplete();
        return QVariant(0);
    case 2104:
        return completionCurrentRow();
    case 2105:
        return completionCurrentText();
    case 2106:
        return QVariant::fromValue<qint64>(completionPosition());
    case 2107:
        return completionPrefixLength();
    case 2108:
        completionState().maxWidthChars = std::max(0, wParam.toInt());
        return QVariant(0);
    case 2109:
        return completion_ ? completion_->maxWidthChars : 0;
    case 2110: {
        CompletionState& state = completionState();
        // The limit is kept in the state as well as in the pop-up, so it survives the pop-up being
        // released.
        state.maxRows = std::max(wParam.toInt(), CompletionState::kLeastRows);
        if (state.popup)
            state.popup->setMaxRows(state.maxRows);
        return QVariant(0);
    }
    case 2111:
        return completion_ && completion_->popup ? completion_->popup->maxRows()
                                                 : (completion_ ? completion_->maxRows : CompletionState::kDefaultRows);
    case 2112:
        completionState().listType = wParam.toInt();
        showCompletionList(nullptr);
        return QVariant(0);
    default:
        *handled = false;
        return QVariant();
    }
}
