#pragma once

#include <QSharedPointer>
#include <QString>

#include <functional>
#include <memory>

class DeluxeRegex;
class QObject;
class QTextCodec;
class SearchRequest;
struct CodecDescriptor;

// The find and replace pane of a kit window, made above this layer by the
// pane factory, as the window uses it: it follows the current document, takes
// the window's find commands, hands over the searches it asks for and gives
// the pattern whose matches the window highlights. GUI thread only.
class SearchPaneAccess {
public:
    // What the window does with the pane's requests, each on a later turn of
    // the event loop; an empty one is left out.
    struct Handlers {
        std::function<void(const QSharedPointer<SearchRequest>&)> request;
        std::function<void()> highlight;
        std::function<void()> incrementalReset;
        std::function<void()> stop;
    };

    virtual ~SearchPaneAccess() = default;

    virtual void setDocumentPath(const QString& url) = 0;
    // The pattern of the Find text for a document in that encoding; null
    // when there is none or it does not compile.
    virtual std::shared_ptr<DeluxeRegex> compilePattern(QTextCodec* codec, const CodecDescriptor* descriptor) = 0;
    // Hands the pane's requests to the handlers while the receiver lives.
    virtual void connectHandlers(QObject* receiver, const Handlers& handlers) = 0;

    // ---- The window's commands
    virtual void doSearch(bool forward, const QString& findText) = 0;
    // Shows the mode (find, replace, find in files, replace in files: 0 to 3)
    // with the text in the Find field.
    virtual void setupSearch(int searchMode, const QString& searchText) = 0;
    virtual void setSearchRunning(bool running) = 0;
    virtual void setEnterSearchesBackward(bool backward) = 0;

    // ---- What the window reads with a request
    virtual int searchMode() const = 0;
    virtual bool highlightRequested() const = 0;
    virtual bool inSelection() const = 0;
    // The Where text and the base folder of a find in files.
    virtual QString whereText() const = 0;
    virtual QString baseFolder() const = 0;
};
