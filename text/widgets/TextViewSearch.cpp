// The view's side of searching: marking all matches, the match count in the
// window's status line, and the find and web-search requests of scripts.
#include "text/widgets/TextView.h"

#include "app/SuperApplication.h"
#include "text/document/Document.h"
#include "text/editor/Editor.h"
#include "text/editor/SearchRequest.h"
#include "text/widgets/TextViewWindow.h"

#include <QTextCodec>

#include <memory>

void TextView::highlightMatches(bool flag, const std::shared_ptr<DeluxeRegex>& pattern)
{
    if (pattern) {
        if (TextViewWindow* window = textViewWindowOf(this))
            window->showStatusMessage(this, QStringLiteral("%1...").arg(tr("Searching")), Tovik::InfoMessage, 2000);
    }
    send(20211, QVariant::fromValue(pattern), flag);
}

void TextView::executeSearchRequest(const QSharedPointer<SearchRequest>& request)
{
    if (!request)
        return;
    request->count = 0;
    request->status &= uint8_t(~SearchRequest::Wrapped);
    const uint8_t kind = request->kind;
    if (kind != SearchRequest::FindAll && kind != SearchRequest::ReplaceAll) {
        send(20224, QVariant::fromValue(request));
        return;
    }
    const int found = send(20223, QVariant::fromValue(request)).toInt();
    if (found <= 0)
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
    if (!window)
        return;
    const SearchStatus status = searchStatus();
    if (onlyWhenText && status.text.isEmpty())
        return;
    window->showStatusMessage(this, status.text, status.level, 0);
}
