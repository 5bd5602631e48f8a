#pragma once

#include <QByteArray>
#include <QColor>

#include <cstdint>

class TextStyle;

// What the view style needs of a screen's colour scheme: its named, attribute
// and scope styles, its zoom and scale, and the text area's background. The
// language layer's colour scheme implements it; layout never sees that class.
// The scheme owns every style it hands out. GUI thread only.
class LayoutColorScheme {
public:
    virtual ~LayoutColorScheme() = default;

    // The style named "text.default"; never null once the scheme is loaded.
    virtual TextStyle* defaultStyle() const = 0;
    // Null when the scheme has no style of that dotted name.
    virtual TextStyle* findStyle(const QByteArray& name) const = 0;
    // The style whose name equals name apart from ASCII case, an exact match
    // winning; null when there is none. Keys that come back from a document
    // (scroll-bar mark sets) are upper-cased there. A scheme that can list its
    // names should override this; the fallback finds lower-case names only.
    virtual TextStyle* findStyleIgnoringCase(const QByteArray& name) const
    {
        if (TextStyle* style = findStyle(name))
            return style;
        const QByteArray lower = name.toLower();
        return lower != name ? findStyle(lower) : nullptr;
    }
    // "text.default" for a style the scheme does not hold by name.
    virtual QByteArray styleName(const TextStyle* style) const = 0;
    // The style of the best-scoring scope entry for a space-separated scope
    // text, the earlier entry winning a tie; null when no entry scores 0 or more.
    virtual TextStyle* styleForScopeNames(const QByteArray& scopeNames) const = 0;
    // Some style a lexer's word can take (a scope entry's, or the default
    // style) has that decoration style.
    virtual bool scopeStylesUse(uint8_t decorationStyle) const = 0;
    // The style of a terminal character-attribute word, made on first use.
    virtual TextStyle* styleForAttributes(uint64_t attributes) = 0;
    // The style of attribute word 0.
    virtual TextStyle* attributeBaseStyle() = 0;

    // The largest ascent and descent of the named styles' fonts, at least 1.
    virtual double maxAscent() const = 0;
    virtual double maxDescent() const = 0;
    // The largest maximum width over the attribute styles (flag set) or the
    // named styles; 0 when that map is empty.
    virtual double maxCharWidth(bool attributeStyles) const = 0;

    virtual int32_t zoom() const = 0;
    // Refused (false) when unchanged and not forced, or when no named style
    // would stay within 1..72 points.
    virtual bool setZoom(int zoom, bool force) = 0;
    virtual double scale() const = 0;

    // Content kinds: 0 hexadecimal, 1 text, 2 terminal.
    virtual QColor backgroundColor(int contentKind) const = 0;
    // With it set the terminal background is its style's foreground.
    virtual void setReverseVideo(bool on) = 0;
};
