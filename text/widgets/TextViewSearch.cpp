// The view's side of searching: marking all matches, the match count in the
// window's status line, and the find and web-search requests of scripts.
#include "text/widgets/TextView.h"

#include "app/ScriptPause.h"
#include "app/SuperApplication.h"
#include "text/document/Document.h"
#include "text/document/DocumentRegex.h"
#include "text/editor/Editor.h"
#include "text/widgets/EditorPlatform.h"
#include "text/widgets/EditorWidget.h"
#include "text/editor/SearchRequest.h"
#include "text/widgets/TextViewWindow.h"

#include <QPointer>
#include <QTextCodec>

#include <memory>

void TextView::highlightMatches(bool flag, const std::shared_ptr<DeluxeRegex>& pattern)
{
    if (pattern) {
        keepSearchMessage_ = false;
        if (TextViewWindow* window = textViewWindowOf(this))
            window->showStatusMessage(this, QStringLiteral("%1...").arg(tr("Searching")), Tovik::InfoMessage, 2000);
    }
    send(20211, QVariant::fromValue(pattern), flag);
}

void TextView::executeSearchRequest(const QSharedPointer<SearchRequest>& request)
{
    if (!request)
        return;
    // A new request replaces one that still searches.
    if (searching_) {
        ++searchGeneration_;
        searching_.reset();
        if (Editor* core = edit_ && edit_->editor() ? edit_->editor() : nullptr)
            core->dropPausedSearch();
        if (std::shared_ptr<Document> document = Editor::documentOf(send(2357)))
            document->stopBackgroundSearch();
        Q_EMIT searchRunningChanged(false);
    }
    keepSearchMessage_ = false;
    request->count = 0;
    request->status &= uint8_t(~SearchRequest::Wrapped);
    request->mayPause = true;
    runSearchRequest(request, false);
}

void TextView::runSearchRequest(const QSharedPointer<SearchRequest>& request, bool resume)
{
    Editor* core = edit_ ? edit_->editor() : nullptr;
    if (!core)
        return;
    const uint8_t kind = request->kind;
    int found = 0;
    if (kind != SearchRequest::FindAll && kind != SearchRequest::ReplaceAll) {
        if (resume && kind == SearchRequest::Replace) {
            // The match was replaced before the search paused: the run again only searches.
            request->kind = SearchRequest::FindNext;
            core->runSearchNext(*request);
            request->kind = kind;
        } else {
            send(20224, QVariant::fromValue(request));
        }
    } else {
        found = resume ? core->resumeSearchAll(*request) : send(20223, QVariant::fromValue(request)).toInt();
    }
    if (request->status & SearchRequest::Paused) {
        searchInBackground(request);
        return;
    }
    finishSearchRequest(request, found);
}

void TextView::searchInBackground(const QSharedPointer<SearchRequest>& request)
{
    Editor* core = edit_ ? edit_->editor() : nullptr;
    const PausedSearch* paused = core ? core->pausedSearch() : nullptr;
    std::shared_ptr<Document> document = Editor::documentOf(send(2357));
    if (!paused || !document || paused->textVersion != document->changeCounter()) {
        if (core)
            core->dropPausedSearch();
        request->status &= uint8_t(~SearchRequest::Paused);
        request->message = QString::fromLatin1(SearchRequest::kStopped);
        finishSearchRequest(request, 0);
        return;
    }
    const bool wasRunning = !searching_.isNull();
    searching_ = request;
    const quint64 generation = ++searchGeneration_;
    QPointer<TextView> self(this);
    document->searchInBackground(paused->end, paused->start, paused->range, paused->regex,
                                 [self, generation](int64_t answer) {
                                     // Runs on the search's thread; the view stops it before it goes.
                                     QMetaObject::invokeMethod(
                                         self.data(),
                                         [self, generation, answer] {
                                             if (self)
                                                 self->onBackgroundSearchDone(generation, answer);
                                         },
                                         Qt::QueuedConnection);
                                 });
    if (TextViewWindow* window = textViewWindowOf(this))
        window->showStatusMessage(this, tr("Searching... (Esc to stop)"), Tovik::InfoMessage, 0);
    if (!wasRunning)
        Q_EMIT searchRunningChanged(true);
}

void TextView::onBackgroundSearchDone(quint64 generation, qint64 answer)
{
    if (generation != searchGeneration_ || !searching_)
        return;
    const QSharedPointer<SearchRequest> request = searching_;
    if (answer == DocumentRegex::kStopped) {
        endStoppedSearch();
        return;
    }
    // The document holds the answer now: the request goes on where it paused.
    runSearchRequest(request, true);
}

void TextView::stopSearch()
{
    if (!searching_)
        return;
    // The person stops the search as a whole: the marking of its matches
    // too, which reads the same pattern over the text (and would soon show
    // its count where "Search stopped" stands).
    highlightMatches(false, nullptr);
    keepSearchMessage_ = true;
    endStoppedSearch();
}

void TextView::endStoppedSearch()
{
    if (!searching_)
        return;
    const QSharedPointer<SearchRequest> request = searching_;
    ++searchGeneration_;
    searching_.reset();
    if (Editor* core = edit_ ? edit_->editor() : nullptr)
        core->dropPausedSearch();
    if (std::shared_ptr<Document> document = Editor::documentOf(send(2357)))
        document->stopBackgroundSearch();
    request->status &= uint8_t(~SearchRequest::Paused);
    request->message = QString::fromLatin1(SearchRequest::kStopped);
    finishSearchRequest(request, 0);
}

void TextView::finishSearchRequest(const QSharedPointer<SearchRequest>& request, int found)
{
    const bool ranAside = searching_ == request;
    if (ranAside) {
        searching_.reset();
        ++searchGeneration_;
    }
    if (!searching_)
        Q_EMIT searchRunningChanged(false);
    if (!request->message.isEmpty()) {
        // The match count of the marking that follows would hide why the
        // search ended (a search stopped at its limit found nothing yet).
        keepSearchMessage_ = true;
        if (TextViewWindow* window = textViewWindowOf(this)) {
            QString text = request->message;
            if (text == QLatin1String(SearchRequest::kStopped))
                text = tr("Search stopped");
            else if (text == QLatin1String(SearchRequest::kLimitExceeded))
                text = tr("Search stopped: limit exceeded");
            window->showStatusMessage(this, text, Tovik::WarningMessage, 0);
        }
    } else if (ranAside) {
        // "Searching..." gives way to the count of found matches. The marking
        // of matches may have counted them while the search ran, and said
        // nothing then; when it has not yet, it shows its count once done.
        showSearchStatus(false);
    }
    const uint8_t kind = request->kind;
    if ((kind != SearchRequest::FindAll && kind != SearchRequest::ReplaceAll) || found <= 0)
        return;
    if (kind == SearchRequest::FindAll) {
        if (found > 1)
            setMultipleCaretEnabled(true);
        if (TextViewWindow* window = textViewWindowOf(this))
            window->setPaneVisible(QStringLiteral("SearchPane"), false);
    }
    setFocus();
}

void TextView::resetIncrementalSearch()
{
    send(20225);
}

QString TextView::currentSearchText() const
{
    QByteArray bytes;
    if (!Editor::bytesOf(send(20222), &bytes) || bytes.isEmpty())
        return QString();
    std::shared_ptr<Document> document = Editor::documentOf(send(2357));
    QTextCodec* codec = document ? document->textCodec() : nullptr;
    return codec ? codec->toUnicode(bytes) : QString::fromUtf8(bytes);
}

void TextView::findText(bool forward, bool useSelection)
{
    const ScriptPause waitedFor;
    TextViewWindow* window = textViewWindowOf(this);
    if (!window)
        return;
    QString text;
    if (useSelection) {
        text = currentSearchText();
        if (text.isEmpty())
            return;
    }
    window->requestSearch(forward, text);
}

void TextView::searchOnline(const QString& engine, const QString& query)
{
    SuperApplication* app = superApp();
    if (!app)
        return;
    // The application builds the address from the engine's setting, encodes the
    // query and opens only http and https addresses.
    app->searchOnline(engine, query.isEmpty() ? currentSearchText() : query);
}

TextView::SearchStatus TextView::searchStatus() const
{
    SearchStatus status;
    if (!send(20217).toBool())
        return status;
    const int64_t packed = send(20216).toLongLong();
    const int32_t current = static_cast<int32_t>(static_cast<uint32_t>(packed & 0xFFFFFFFF));
    const int32_t count = static_cast<int32_t>(static_cast<uint32_t>(uint64_t(packed) >> 32));
    if (count >= 0) {
        if (current >= 0)
            status.text = QStringLiteral("%1 of ").arg(current);
        status.text += QStringLiteral("%1 %2").arg(count).arg(tr("Found"));
    }
    status.level = count < 1 ? Tovik::WarningMessage : Tovik::InfoMessage;
    return status;
}

void TextView::showSearchStatus(bool onlyWhenText)
{
    TextViewWindow* window = textViewWindowOf(this);
    // The messages of a search that runs off the GUI thread, or was stopped,
    // stand until the next search.
    if (!window || searching_ || keepSearchMessage_)
        return;
    const SearchStatus status = searchStatus();
    if (onlyWhenText && status.text.isEmpty())
        return;
    window->showStatusMessage(this, status.text, status.level, 0);
}
