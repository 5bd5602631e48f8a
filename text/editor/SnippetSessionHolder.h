#pragma once

#include "text/editor/TextChangeWatcher.h"

#include <memory>

class SnippetSession;

// Keeps a document's one snippet session and applies the document's rules to
// it: it watches the document like a view does, so before a change is
// reported on, the session either follows it or ends (a change outside every
// stop, or any change once the final stop is reached). Every editor that
// shows the document finds the same holder among its watchers (of); the
// editor that made it owns it. GUI thread only.
class SnippetSessionHolder final : public TextChangeWatcher {
public:
    explicit SnippetSessionHolder(Document* document);
    ~SnippetSessionHolder() override;

    // The holder that watches the document, or null.
    static SnippetSessionHolder* of(Document* document);

    Document* document() const { return document_; }
    SnippetSession* session() const { return session_.get(); }
    SnippetSession& create();
    void drop();

    void documentDestroyed(Document* document) override;
    void changed(const ChangeRecord& change) override;

private:
    Document* document_;
    std::unique_ptr<SnippetSession> session_;
};
