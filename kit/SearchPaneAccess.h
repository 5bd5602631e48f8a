#pragma once

#include <QString>

#include <memory>

class DeluxeRegex;
class QTextCodec;
struct CodecDescriptor;

// The find and replace pane of a kit window, made above this layer by the
// pane factory, as the window uses it: it follows the current document and
// gives the pattern whose matches the window highlights. GUI thread only.
class SearchPaneAccess {
public:
    virtual ~SearchPaneAccess() = default;

    virtual void setDocumentPath(const QString& url) = 0;
    // The pattern of the Find text for a document in that encoding; null
    // when there is none or it does not compile.
    virtual std::shared_ptr<DeluxeRegex> compilePattern(QTextCodec* codec, const CodecDescriptor* descriptor) = 0;
};
