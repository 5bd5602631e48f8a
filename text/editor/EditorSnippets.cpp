// Snippet commands: expanding a snippet at every caret, stepping between its
// stops, and the messages 30118 to 30124.
#include "text/editor/Editor.h"

#include "text/document/Document.h"
#include "text/editor/CompletionItemList.h"
#include "text/editor/EditScope.h"
#include "text/editor/Selection.h"
#include "text/editor/SelectionChangeGuard.h"
#include "text/editor/SnippetSession.h"
#include "text/editor/SnippetSessionHolder.h"

namespace {

// The test and the expansion both look up through this helper with the same flag, so a snippet
// that canExpandSnippet reports is found the same way when it is expanded.
std::shared_ptr<CompletionItemList> exactSnippetList(Document* doc, int64_t position)
{
    return CompletionItemList::fromLanguage(*doc, true, position);
}

// Re-indenting rewrites only the blanks in front of text, so while it runs
// every stop just moves with the text it marks: none is dropped or widened,
// and a snippet whose first stop is not entered yet is followed as well.
class SnippetReindentScope {
public:
    // The plain shift lasts exactly as long as the scope, also when the re-indent leaves early. A
    // null holder is accepted and makes the scope do nothing.
    explicit SnippetReindentScope(SnippetSessionHolder* holder) : holder_(holder) { setPlainShift(true); }
    ~SnippetReindentScope() { setPlainShift(false); }
    SnippetReindentScope(const SnippetReindentScope&) = delete;
    SnippetReindentScope& operator=(const SnippetReindentScope&) = delete;

private:
    // Asked again each time: the re-indent may end the session.
    void setPlainShift(bool on)
    {
        if (SnippetSession* session = holder_ ? holder_->session() : nullptr)
            session->setPlainShift(on);
    }

    SnippetSessionHolder* holder_;
};

} // namespace

// An ended session can still hang in its holder until someone drops it. Treating it as absent here
// spares the callers that check.
SnippetSession* Editor::liveSnippetSession() const
{
    SnippetSessionHolder* holder = SnippetSessionHolder::of(doc_);
    SnippetSession* session = holder ? holder->session() : nullptr;
    return session && !session->ended() ? session : nullptr;
}

void Editor::dropSnippetSession()
{
    if (SnippetSessionHolder* holder = SnippetSessionHolder::of(doc_))
        holder->drop();
}

bool Editor::isSnippetMode() const
{
    return liveSnippetSession() != nullptr;
}

// Tells whether one snippet can serve all carets: the word beside each must equal the first
// caret's, in the same language. A single caret passes without reading any text. Carets behind
// "for" and "For" match only when case is ignored.
bool Editor::sameTextAtCarets(bool forward, bool caseSensitive)
{
    const int64_t count = rangeCount();
    if (count <= 1)
        return true;
    QByteArray first;
    int32_t firstLanguage = 0;
    for (int64_t i = 0; i < count; ++i) {
        SelectionRange range;
        if (!rangeAtIndex(i, &range))
            return false;
        const int64_t caret = range.caret().position();
        const int64_t other = forward ? doc_->nextWordBoundary(caret, 1, true) : wordStartPosition(caret, true);
        // The max and min keep the stretch from running backwards when the word search gives a
        // position on the other side of the caret. The text is then empty.
        QByteArray text = QByteArray::fromStdString(
            forward ? doc_->textRange(caret, std::max(caret, other)) : doc_->textRange(std::min(caret, other), caret));
        if (!caseSensitive)
            text = text.toLower();
        const int32_t language = doc_->languageIndexAt(caret, 0);
        if (i == 0) {
            first = text;
            firstLanguage = language;
        } else if (text != first || language != firstLanguage) {
            return false;
        }
    }
    return true;
}

// The list is looked up at the main caret alone, which is enough because the words before all
// carets have just been found equal.
bool Editor::canExpandSnippet()
{
    if (!sameTextAtCarets(false, true))
        return false;
    return exactSnippetList(doc_, mainCaret().position()) != nullptr;
}

// Given text is inserted as it is, and only empty text leads to a lookup of the word before the
// carets. False means that several snippets fit and the choice was passed on. True is also
// returned when nothing was found to insert.
bool Editor::expandSnippet(const QByteArray& given)
{
    EditScope scope(this, "Expand Snippet", 4, 2);
    QByteArray text = given;
    if (text.isEmpty() && sameTextAtCarets(false, true)) {
        std::shared_ptr<CompletionItemList> list = exactSnippetList(doc_, mainCaret().position());
        // With several candidates the list goes out in a message and nothing is edited yet.
        if (list && list->items.size() > 1) {
            dispatchMessage(2100, QVariant::fromValue(list), QVariant());
            return false;
        }
        if (list && list->items.size() == 1) {
            const int64_t count = rangeCount();
            for (int64_t i = 0; i < count; ++i) {
                SelectionRange range;
                if (!rangeAtIndex(i, &range))
                    continue;
                // Stretches the range back over the typed prefix, so that the insertion replaces
                // it. A caret at 20 behind a prefix of 3 gets its anchor at 17.
                setRangeAnchor(i, SelectionPosition(range.caret().position() - list->prefixLength));
            }
            text = list->items.front().insertText;
        }
    }
    if (!text.isEmpty())
        insertSnippetAtRanges(text);
    return true;
}

void Editor::insertSnippetAtRanges(const QByteArray& text)
{
    const int64_t count = rangeCount();
    for (int64_t i = 0; i < count; ++i) {
        SelectionRange range;
        if (!rangeAtIndex(i, &range))
            continue;
        const int64_t start = range.start().position();
        const int64_t end = range.end().position();
        // Taken before the insertion, as the difference afterwards tells how many lines the
        // snippet brought.
        const int64_t linesBefore = doc_->lineCount();
        SnippetSessionHolder* holder = SnippetSessionHolder::of(doc_);
        // A holder made for another document would track the wrong text, so a new one is made. The
        // member shares ownership and keeps the raw pointer valid for the rest of the loop.
        if (!holder || holder->document() != doc_) {
            snippetHolder_ = std::make_shared<SnippetSessionHolder>(doc_);
            holder = snippetHolder_.get();
        }
        if (holder->session() && holder->session()->ended())
            holder->drop();
        SnippetSession& session = holder->create();
        // The flag tells the session whether this is the first range or a repeat. A refused
        // insertion drops the session, and the loop goes on with the next range.
        if (!session.insertSnippet(start, end, i != 0, text.toStdString())) {
            holder->drop();
            continue;
        }
        if (doc_->reindentsLinesAt(start)) {
            int64_t first = doc_->lineFromPosition(start);
            const int64_t last = first + (doc_->lineCount() - linesBefore);
            // If text stands before the snippet on its first line, that line's indent is not the
            // snippet's and is left alone. A one-line snippet then has nothing to format, because
            // first passes last.
            if (doc_->lineIndentPosition(first) < start)
                ++first;
            if (first <= last) {
                SnippetReindentScope plain(holder);
                formatLines(first, last, 200);
            }
        }
    }
    // Waits until the loop is done, so that the stop's copies in the later ranges are there to be
    // selected too.
    selectSnippetStop(true);
}

void Editor::selectSnippetStop(bool forward)
{
    SnippetSession* session = liveSnippetSession();
    if (!session)
        return;
    // When there is no stop in this direction, the function returns before touching the selection.
    const std::vector<SnippetSession::Range> ranges = session->stopRanges(session->current(), forward);
    if (ranges.empty())
        return;
    {
        SelectionChangeGuard outer(this, SelectionChangeGuard::RevealCaret);
        for (size_t k = 0; k < ranges.size(); ++k) {
            const SelectionPosition anchor(ranges[k].first);
            const SelectionPosition caret(ranges[k].second);
            // The first range replaces the old selection and the others join it, so a stop that
            // occurs several times is edited at all its places together.
            if (k == 0)
                setSelection(anchor, caret, 0);
            else
                addSelection(anchor, caret, 0);
        }
        {
            SelectionChangeGuard inner(this, 0);
            setMainRangeIndex(0);
            scrollToSelection(0, true);
        }
        // The re-indent can move the text just selected, so the session is told to let its stops
        // move along.
        if (doc_->reindentsLinesAt(ranges.front().first)) {
            SnippetReindentScope plain(SnippetSessionHolder::of(doc_));
            autoFormat();
        }
    }
}

// Not a pure query: it drops the session when a range has left the snippet, and when no stop
// follows the current one. A missing stop backwards keeps the session, since the way forward may
// still be open.
bool Editor::canSelectSnippetStop(bool forward)
{
    SnippetSession* session = liveSnippetSession();
    bool inside = session != nullptr;
    const int64_t count = rangeCount();
    for (int64_t i = 0; inside && i < count; ++i) {
        SelectionRange range;
        inside = rangeAtIndex(i, &range) &&
                 session->containsRange(range.anchor().position(), range.caret().position());
    }
    if (!inside) {
        dropSnippetSession();
        return false;
    }
    int32_t index = session->current();
    if (!session->stopRanges(index, forward).empty())
        return true;
    if (forward)
        dropSnippetSession();
    return false;
}

void Editor::cancelSnippetMode()
{
    {
        // The guard's block closes before the session is dropped, so the selection change is
        // completed while the session still exists.
        SelectionChangeGuard guard(this, SelectionChangeGuard::RevealCaret);
        selection_->keepMainOnly();
    }
    dropSnippetSession();
}

// Assumes the message is its own and takes that back in the default case. A known message with an
// unsuitable argument therefore still counts as handled.
QVariant Editor::snippetMessage(int32_t message, const QVariant& wParam, const QVariant& lParam, bool* handled)
{
    *handled = true;
    switch (message) {
    case 30118:
        cancelSnippetMode();
        return QVariant();
    case 30119:
        return canExpandSnippet();
    case 30120:
        return canSelectSnippetStop(wParam.toBool());
    case 30121: {
        QByteArray text;
        // A missing argument leaves the text empty, which makes expandSnippet look up the word
        // before the carets. Bytes are taken as they are and a string as UTF-8. Other types are
        // refused.
        if (wParam.isValid() && !bytesOf(wParam, &text)) {
            if (wParam.userType() != QMetaType::QString)
                return false;
            text = wParam.toString().toUtf8();
        }
        return expandSnippet(text);
    }
    case 30122: {
        const int64_t position = wParam.toLongLong();
        if (!isDocumentPosition(position))
            return QVariant();
        std::shared_ptr<CompletionItemList> list = CompletionItemList::fromLanguage(*doc_, lParam.toBool(), position);
        return list ? QVariant::fromValue(list) : QVariant();
    }
    case 30123:
        return isSnippetMode();
    case 30124:
        selectSnippetStop(wParam.toBool());
        return QVariant();
    default:
        *handled = false;
        return QVariant();
    }
}
