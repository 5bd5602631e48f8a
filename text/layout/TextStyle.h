#pragma once

#include "text/layout/ColorList.h"

#include <QColor>
#include <QFont>

#include <cstdint>
#include <memory>

class CharMetrics;
class QChar;
class QPaintDevice;
struct TextStyleData;

// One named style of a colour scheme: a font, colour lists, a decoration, and
// a flag word that tells which of these the style defines itself. A style
// inherits what it leaves undefined by merging from another (mergeFrom); a
// merge never marks anything as defined, so a style can be merged again.
//
// Setters change an attribute only when the new value differs from the
// current one, and only then mark it defined: a style cannot "define" the value
// it already has. Every font change makes a fresh CharMetrics; metrics shared
// with another style are never remeasured in place.
//
// Created, merged and owned by the colour scheme; read by layout and painting.
// GUI thread only.
class TextStyle {
public:
    // Set bits of the flag word: attributes the style takes from elsewhere.
    enum InheritBit : uint16_t {
        InheritForeground = 0x0001,
        InheritBackground = 0x0002,
        InheritFamily = 0x0004,
        InheritPointSize = 0x0008,
        InheritCapitalization = 0x0010,
        InheritWeight = 0x0020,
        InheritFontStyle = 0x0040,
        InheritStretch = 0x0080,
        InheritOverline = 0x0100,
        InheritStrikeOut = 0x0200,
        InheritUnderline = 0x0400,
        InheritDecorationStyle = 0x0800,
        InheritDecorationForeground = 0x1000,
        InheritDecorationBackground = 0x2000,
        InheritFontMask = 0x00FC, // family to stretch
        InheritAll = 0xFFFF,
    };

    static constexpr int MinimumPointSize = 1;
    static constexpr int MaximumPointSize = 72;

    // No metrics yet: callers make them (rebuildMetrics or a font setter)
    // before measuring; measuring without them makes them first.
    explicit TextStyle(QPaintDevice* paintDevice = nullptr, double charSpacing = 0.0);
    ~TextStyle();
    TextStyle(const TextStyle&) = delete;
    TextStyle& operator=(const TextStyle&) = delete;

    // Colour i of a list cycles through it. Foreground falls back to black,
    // background to white.
    QColor foreground(uint32_t i) const;
    QColor background(uint32_t i) const;
    // Without a list of their own, decorations are transparent when the style
    // does not define the matching plain colour, else use that colour.
    QColor decorationForeground(uint32_t i) const;
    QColor decorationBackground(uint32_t i) const;
    bool hasForegroundCycle() const;
    bool hasBackgroundCycle() const;
    bool hasDecorationForegroundCycle() const;
    bool hasDecorationBackgroundCycle() const;

    const ColorList& foregroundList() const;
    const ColorList& backgroundList() const;
    const ColorList& decorationForegroundList() const;
    const ColorList& decorationBackgroundList() const;

    bool definesForeground() const { return !(inheritMask_ & InheritForeground); }
    bool definesBackground() const { return !(inheritMask_ & InheritBackground); }
    bool definesDecorationForeground() const { return !(inheritMask_ & InheritDecorationForeground); }
    bool definesDecorationBackground() const { return !(inheritMask_ & InheritDecorationBackground); }
    uint8_t decorationStyle() const;
    bool hasDecoration() const { return decorationStyle() != 0; }
    bool hasBoxDecoration() const;
    uint16_t inheritMaskValue() const { return inheritMask_; }
    void resetInheritMask() { inheritMask_ = InheritAll; }

    const QFont& font() const;
    int32_t basePointSize() const;
    double charSpacing() const;
    QPaintDevice* paintDevice() const { return paintDevice_; }
    // For metrics made from now on; the current ones stay as they are. The
    // owner clears it when the device goes away before the style does.
    void setPaintDevice(QPaintDevice* device) { paintDevice_ = device; }

    void setFontFamily(const QString& family);
    // Clamped to 1..72; the new size also becomes the zoom base.
    void setPointSize(int size);
    void setCapitalization(QFont::Capitalization capitalization);
    void setWeight(int weight);
    void setFontStyle(QFont::Style style);
    void setStretch(int stretch);
    void setOverline(bool on);
    void setStrikeOut(bool on);
    void setUnderline(bool on);

    // A text without a valid colour leaves the attribute undefined.
    void setForeground(const QString& text);
    void setBackground(const QString& text);
    void setDecorationForeground(const QString& text);
    void setDecorationBackground(const QString& text);
    // Always marks the decoration defined, so 0 explicitly turns it off.
    void setDecorationStyle(uint8_t style);

    void setCharSpacing(double spacing);
    // Sets the font to the zoom base plus steps, within 1..72; the base and the
    // flag word stay.
    void zoom(int steps);

    // Takes every attribute this style leaves undefined from parent; null does nothing.
    void mergeFrom(const TextStyle* parent);
    // Becomes a copy of other, flag word included.
    void assignFrom(const TextStyle& other);

    const std::shared_ptr<CharMetrics>& rebuildMetrics();
    // Null until metrics were first made.
    CharMetrics* metrics() const { return metrics_; }

    double ascent() const;
    double descent() const;
    double averageWidth() const;
    double fixedWidth() const;
    double maxWidth() const;
    double charWidth(uint16_t unit) const;
    double codePointWidth(uint32_t codePoint) const;
    double clusterWidth(const QChar* units, int count) const;
    bool punctuationShapesAlone() const;

private:
    CharMetrics& measuring() const;
    void applyLineFlags(bool overline, bool strikeOut, bool underline);

    std::unique_ptr<TextStyleData> data_;
    uint16_t inheritMask_ = InheritAll;
    mutable CharMetrics* metrics_ = nullptr;
    QPaintDevice* paintDevice_ = nullptr;
};
