#pragma once

#include "app/Tovik.h"
#include "text/layout/MarkerDefinition.h"
#include "text/layout/ViewMargin.h"

#include <QByteArray>
#include <QColor>

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

class Document;
class LayoutColorScheme;
class TextStyle;

// Everything layout and painting need to know about the look of one editor
// view: the colour scheme in use and the line metrics taken from its fonts, the
// marker definitions, the margins, the view switches, the indicator
// decorations and the sixteen-colour palette of terminal content. It also
// answers the text style of any document position (styleAt), caching the
// answers for lexer style words.
//
// Held by value (one per editor core), which sets its switches from editor
// messages and points it at its document. It never owns the scheme, the
// document or the styles: every TextStyle pointer here points into the scheme.
// Metrics are valid only after refreshMetrics, which must run again whenever
// the scheme's fonts, zoom or spacing, lineSpaceFactor, the margins or
// attributeMode change. GUI thread only.
class ViewStyle {
public:
    static constexpr int MarkerCount = 32;
    static constexpr int FoldMarkerCount = 5;
    static constexpr int PaletteSize = 16;
    // The blank pixels before the text: about half a character of the usual
    // text sizes, as the eye expects between the margins and the text.
    static constexpr int32_t DefaultTextPadding = 4;

    // The palette's defaults and the scheme styles that replace them.
    static const std::array<QRgb, PaletteSize> defaultPalette;
    static const std::array<const char*, PaletteSize> paletteStyleNames;

    ViewStyle();
    virtual ~ViewStyle();
    ViewStyle(const ViewStyle&) = delete;
    ViewStyle& operator=(const ViewStyle&) = delete;

    // Every field back to its reset value, the scheme to that of the active
    // (else the first) window's screen. Leaves markers, margins, column
    // markers, the style cache and charSpaceFactor alone; computes no metrics.
    void resetDefaults();
    // Null is refused (false) and changes nothing.
    bool setColorScheme(LayoutColorScheme* scheme);
    LayoutColorScheme* colorScheme() const { return colorScheme_; }
    // Metrics follow the plain attribute style while set (terminal content).
    void setAttributeMode(bool on);
    bool attributeMode() const { return attributeMode_; }
    void setDocument(Document* document) { document_ = document; }
    Document* document() const { return document_; }

    // Line metrics, margin geometry and the style cache from the scheme and the
    // margins; answers the scheme's default style (null without a scheme).
    virtual TextStyle* refreshMetrics();
    void calcLargestMarkerHeight();
    // Some margin of that type is shown.
    bool hasVisibleMargin(int32_t type) const;

    // Null only without a scheme.
    TextStyle* styleByName(const QByteArray& name) const;
    QByteArray styleName(const TextStyle* style) const;
    TextStyle* defaultStyle() const;
    // The named style, else the scheme's default; without a scheme a plain
    // style in the system's fixed font, so that painters always get one.
    TextStyle* styleOrFallback(const QByteArray& name) const;
    TextStyle* fallbackStyle() const;
    TextStyle* plainAttributeStyle() const;
    // The style of a document position: its character attributes, else its
    // lexer style word matched against the scheme's scope entries, else the
    // default style.
    TextStyle* styleAt(int64_t position);

    // Entry index, counted from 0; an invalid colour outside the palette.
    QColor paletteColor(int index) const;
    int32_t zoom() const;
    bool setZoom(int steps);
    QColor backgroundColor(int contentKind) const;
    void setReverseBackground(bool on);
    // x times the scale factor of the scheme's screen.
    double scaled(double x) const;

    std::array<MarkerDefinition, MarkerCount> markers;
    int32_t largestMarkerHeight = 0;
    std::array<MarkerDefinition, FoldMarkerCount> foldMarkers;
    int32_t lineHeight = 1;
    float lineSpaceFactor = 0.0f;
    // Extra spacing between characters as a fraction (0: none), as the view
    // last applied it.
    double charSpaceFactor = 0.0;
    int32_t ascent = 1;
    int32_t descent = 1;
    double averageCharWidth = 8.0;
    double maxCharWidth = -1.0;
    double spaceWidth = 8.0;
    double numberDigitWidth = -1.0;
    bool hotspotSingleLine = true;
    // Blank pixels left of the margins, and right of the text.
    int32_t leftMarginWidth = 1;
    int32_t rightMarginWidth = 1;
    // Blank pixels between the margins and the text, so that the text and a
    // caret before its first character stay clear of the margins.
    int32_t textPadding = DefaultTextPadding;
    // Markers that no symbol margin shows; they are drawn in the line itself.
    uint32_t maskInLine = 0;
    std::vector<ViewMargin> margins;
    // leftMarginWidth plus every shown margin; the text area starts
    // textPadding further on.
    int32_t fixedColumnWidth = 1;
    int32_t textStart = 1 + DefaultTextPadding;
    Tovik::TextPosition whiteSpaceVisibility = Tovik::Nowhere;
    bool indentGuideVisible = false;
    Tovik::IndentGuideStyle indentGuideStyle = Tovik::LookBothGuide;
    bool eolVisible = false;
    bool alternatingLineColors = false;
    bool alternatingHexColumnColors = false;
    bool highlightCaretLine = false;
    bool highlightCaretWord = false;
    bool highlightFold = false;
    bool highlightPair = false;
    int32_t hexDivisionColumns = 4;
    bool columnMarkerVisible = false;
    Tovik::ColumnMarkerStyle columnMarkerStyle = Tovik::LineMarker;
    std::set<int32_t> columnMarkerColumns;
    Tovik::CaretShape caretShape = Tovik::LineCaret;
    // The caret is drawn only while this is above 0.
    double caretWidth = 1.5;
    bool wrapSymbolVisible = false;
    // Style word (bit 0 set) to its style; emptied only by refreshMetrics.
    std::unordered_map<uint32_t, TextStyle*> styleCache;
    int32_t cachedStyleWord = 0;
    TextStyle* cachedStyle = nullptr;
    // The scope epoch of the document's language the cache was filled in.
    uint32_t styleCacheEpoch = 0;
    // Decoration styles of "grep.match", "text.removed" and "text.inserted".
    std::vector<uint8_t> indicatorDecorations;
    std::vector<QColor> ansiPalette;

private:
    mutable std::unique_ptr<TextStyle> fallback_;
    void loadAnsiPalette();
    void loadIndicatorDecorations();
    void loadMarkerColours();
    TextStyle* styleOfWord(uint32_t key);

    LayoutColorScheme* colorScheme_ = nullptr;
    Document* document_ = nullptr;
    bool attributeMode_ = false;
};
