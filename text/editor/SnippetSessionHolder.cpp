/*
 * Ties one snippet session to one document by watching it from construction to destruction. The
 * session is made on the first create(), and each finished change then goes through changed(),
 * which either ends the session or passes the edit on so its stops can follow. An ended session
 * stays allocated, flagged and cleared, until drop(), the document's end or the holder's own
 * destruction frees it.
 */
#include "text/editor/SnippetSessionHolder.h"

#include "text/document/Document.h"
#include "text/editor/SnippetSession.h"

SnippetSessionHolder::SnippetSessionHolder(Document* document) : document_(document)
{
    if (document_)
        document_->addWatcher(this);
}

SnippetSessionHolder::~SnippetSessionHolder()
{
    if (document_)
        document_->removeWatcher(this);
}

SnippetSessionHolder* SnippetSessionHolder::of(Document* document)
{
    if (!document)
        return nullptr;
    for (DocWatcher* watcher : document->watchers()) {
        if (auto* holder = dynamic_cast<SnippetSessionHolder*>(watcher))
            return holder;
    }
    return nullptr;
}

SnippetSession& SnippetSessionHolder::create()
{
    if (!session_)
        session_ = std::make_unique<SnippetSession>(document_);
    return *session_;
}

void SnippetSessionHolder::drop()
{
    // An insertion under way learns of the end through the flag; the session
    // itself goes once that insertion has returned.
    if (session_) {
        session_->setEnded();
        session_->clear();
    }
    session_.reset();
}

void SnippetSessionHolder::documentDestroyed(Document* document)
{
    // Nulling document_ keeps the destructor from calling removeWatcher on a document that is
    // gone.
    if (document == document_) {
        session_.reset();
        document_ = nullptr;
    }
}

void SnippetSessionHolder::changed(const ChangeRecord& change)
{
    SnippetSession* session = session_.get();
    if (!session || session->ended())
        return;
    const int32_t current = session->current();
    // With three stops, index 2 is the final one. The -1 test matters for an empty order, where
    // size minus one is -1 too.
    if (current != -1 && current == static_cast<int32_t>(session->stopOrder().size()) - 1) {
        session->setEnded();
        session->clear();
        return;
    }
    if (!session->containsRange(change.position, change.position)) {
        session->setEnded();
        session->clear();
        return;
    }
    session->onModified(change.position, change.insertedLength, change.deletedLength);
}
