#pragma once

#include "app/ThemeColorScheme.h"
#include "lang/grammar/ColorSchemeEntry.h"
#include "text/layout/LayoutColorScheme.h"

#include <QByteArray>
#include <QColor>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class TextStyle;
namespace Json {
class Value;
}

// The text colour scheme of one screen: named styles that painting asks for
// by dotted key ("text.default", "line.caret.local"), scope entries that colour
// lexed text by its scope names, and styles derived on demand for terminal
// character attributes. "text.default" is the default style: every other style
// takes what it does not set itself from it when a scheme file is loaded.
//
// Owned by the theme manager, one per screen; GUI thread only. Styles handed
// out stay valid until the next load or clear, or the scheme's destruction.
class ColorScheme : public ThemeColorScheme, public LayoutColorScheme {
public:
    static const QByteArray DefaultStyleName;

    // Fonts are measured on the paint widget's device (the screen when null).
    explicit ColorScheme(QWidget* paintWidget = nullptr);
    ~ColorScheme() override;
    ColorScheme(const ColorScheme&) = delete;
    ColorScheme& operator=(const ColorScheme&) = delete;

    // Replaces the whole content by a "scheme.theme" file. False when the file
    // cannot be read or parsed; the scheme then holds only the default style,
    // built from the user's font settings.
    bool load(const QString& path) override;
    // Sets every style's spacing; styles whose spacing changes are remeasured.
    void setCharSpacing(double spacing) override;
    // Applies a zoom step to every style's size, clamped to 1..72. Refused
    // (false) when no named style would stay within 1..72, or when the step is
    // unchanged and force is not set.
    bool setZoom(int zoom, bool force) override;
    void setScale(double scale) override { scale_ = scale; }

    // The default style carrying the user's font settings; made when missing.
    TextStyle* readTextSettings();
    // A new style defining what the object sets (see readStyleEntry).
    std::unique_ptr<TextStyle> readStyle(const Json::Value& object) const;

    TextStyle* defaultStyle() const { return defaultStyle_; }
    TextStyle* findStyle(const QByteArray& name) const;
    TextStyle* findStyleOrDefault(const QByteArray& name) const;
    // An exact match first, then the first name (in name order) equal apart from ASCII case.
    TextStyle* findStyleIgnoringCase(const QByteArray& name) const override;
    QByteArray styleName(const TextStyle* style) const;
    bool scopeStylesUse(uint8_t decorationStyle) const override;
    // The style of the best-matching scope entry (ties keep the earlier one);
    // null when none matches.
    TextStyle* styleForScopeNames(const QByteArray& scopeNames) const;
    const std::vector<ColorSchemeEntry>& entries() const { return entries_; }

    // The style of a terminal attribute word: bits 0-1 pick the base style
    // ("text.default" or "text.default.N"), bit 2 bold, bit 4 italic, bit 11
    // double width. Made on first use and kept.
    TextStyle* styleForAttributes(uint64_t attributes);
    TextStyle* attributeBaseStyle();

    // Content kinds: 0 hexadecimal, 1 text, 2 terminal.
    QColor backgroundColor(int contentKind) const;
    void setBackgroundStyleName(int contentKind, const QByteArray& name);
    void setReverseVideo(bool on) { reverseVideo_ = on; }
    bool reverseVideo() const { return reverseVideo_; }

    int32_t zoom() const { return zoom_; }
    double charSpacing() const { return charSpacing_; }
    double scale() const { return scale_; }

    double maxCharWidth(bool attributeStyles) const;
    double averageCharWidth(bool attributeBase) const;
    double spaceWidth(bool attributeBase) const;
    double maxAscent() const;
    double maxDescent() const;

    // Deletes every style and entry; zoom, spacing, background names, reverse
    // video and the paint widget stay.
    void clear();

private:
    QPaintDevice* paintDevice();
    void readStyles(const Json::Value& root);
    void readScopes(const Json::Value& root);
    template <typename Visit>
    void forEachStyle(Visit visit) const;

    std::vector<ColorSchemeEntry> entries_;
    std::map<QByteArray, std::unique_ptr<TextStyle>> stylesByName_;
    TextStyle* defaultStyle_ = nullptr;
    std::map<uint8_t, std::unique_ptr<TextStyle>> attributeStyles_;
    TextStyle* attributeBaseStyle_ = nullptr;
    int32_t zoom_ = 0;
    double charSpacing_ = 0.0;
    double scale_ = 1.0;
    QByteArray terminalBackgroundName_ = DefaultStyleName;
    QByteArray otherBackgroundName_ = DefaultStyleName;
    bool reverseVideo_ = false;
    // Styles keep the device for later remeasuring; a widget that goes before
    // the scheme must not leave them a dangling one.
    QPointer<QWidget> paintWidget_;
    bool hadPaintWidget_ = false;
};
