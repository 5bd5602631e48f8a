#pragma once

#include <QByteArray>

class DisplayLineModel;
class Document;
class TextStyle;

// What the scroll-bar marks image needs of the editor core: the document, its
// display lines, the scheme's styles and the view's height. The editor core
// implements it with an adapter. GUI thread only.
class ScrollMarksHost {
public:
    virtual ~ScrollMarksHost() = default;

    virtual Document* document() const = 0;
    virtual DisplayLineModel* displayLines() const = 0;
    // The scheme's style of that dotted key, or its default style; never null.
    virtual TextStyle* schemeStyle(const QByteArray& key) const = 0;
    // The scheme's style of that key, ignoring case; null when the scheme has none.
    virtual TextStyle* findSchemeStyle(const QByteArray& key) const = 0;
    virtual double clientHeight() const = 0;
    virtual int lineHeight() const = 0;
    // The colour scheme's screen scale.
    virtual double screenScale() const = 0;
    virtual bool showsChangeHistory() const = 0;
};
