/*
 * Keeps the look of one view in step with its colour scheme: colours and decorations are copied
 * from the scheme's named styles, while line height, character widths and margin geometry are
 * worked out from its fonts. resetDefaults picks the scheme and the starting values,
 * setColorScheme reloads what was copied, and refreshMetrics recomputes the geometry and drops the
 * cached styles. Without a scheme the lookups give null or neutral values, and styleOrFallback
 * then supplies a style of its own.
 */
#include "text/layout/ViewStyle.h"

#include "app/ApplicationTheme.h"
#include "app/SuperApplication.h"
#include "text/layout/FixedPitchFamily.h"
#include "text/layout/LayoutColorScheme.h"
#include "text/layout/TextStyle.h"

#include <algorithm>
#include <cmath>

const std::array<QRgb, ViewStyle::PaletteSize> ViewStyle::defaultPalette = {
    0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
    0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

const std::array<const char*, ViewStyle::PaletteSize> ViewStyle::paletteStyleNames = {
    "terminal.ansiBlack",       "terminal.ansiRed",         "terminal.ansiGreen",        "terminal.ansiYellow",
    "terminal.ansiBlue",        "terminal.ansiMagenta",     "terminal.ansiCyan",         "terminal.ansiWhite",
    "terminal.ansiBrightBlack", "terminal.ansiBrightRed",   "terminal.ansiBrightGreen",  "terminal.ansiBrightYellow",
    "terminal.ansiBrightBlue",  "terminal.ansiBrightMagenta", "terminal.ansiBrightCyan", "terminal.ansiBrightWhite",
};

namespace {

// The scheme of the active window's screen; none without an application (a
// headless test) so that a bare view style never brings up the theme.
LayoutColorScheme* activeWindowScheme()
{
    if (!superApp())
        return nullptr;
    ApplicationTheme* theme = ApplicationTheme::instance();
    // The cast gives null for a scheme that is not a LayoutColorScheme, which then counts as
    // having none.
    return theme ? dynamic_cast<LayoutColorScheme*>(theme->colorScheme(nullptr)) : nullptr;
}

} // namespace

ViewStyle::ViewStyle()
{
    // Fold markers need no more than the members' own defaults here: their
    // symbols and colours come with the scheme (loadMarkerColours).
    resetDefaults();
}

// Defined here, where TextStyle is complete, because destroying fallback_ needs the full type and
// the header only declares it.
ViewStyle::~ViewStyle() = default;

void ViewStyle::resetDefaults()
{
    largestMarkerHeight = 0;
    lineHeight = 1;
    lineSpaceFactor = 0.0f;
    ascent = 1;
    descent = 1;
    averageCharWidth = 8.0;
    maxCharWidth = -1.0;
    spaceWidth = 8.0;
    numberDigitWidth = -1.0;
    hotspotSingleLine = true;
    leftMarginWidth = 1;
    rightMarginWidth = 1;
    textPadding = DefaultTextPadding;
    maskInLine = 0;
    fixedColumnWidth = 1;
    textStart = 1 + DefaultTextPadding;
    whiteSpaceVisibility = Tovik::Nowhere;
    indentGuideVisible = false;
    indentGuideStyle = Tovik::LookBothGuide;
    eolVisible = false;
    alternatingLineColors = false;
    alternatingHexColumnColors = false;
    highlightCaretLine = false;
    highlightCaretWord = false;
    highlightFold = false;
    highlightPair = false;
    hexDivisionColumns = 4;
    columnMarkerVisible = false;
    columnMarkerStyle = Tovik::LineMarker;
    caretShape = Tovik::LineCaret;
    caretWidth = 1.5;
    wrapSymbolVisible = false;
    cachedStyleWord = 0;
    attributeMode_ = false;
    // The scheme must be set before the lines below, which read the default style and the
    // decorations through it.
    colorScheme_ = activeWindowScheme();
    cachedStyle = defaultStyle();
    ansiPalette.assign(defaultPalette.begin(), defaultPalette.end());
    loadIndicatorDecorations();
}

bool ViewStyle::setColorScheme(LayoutColorScheme* scheme)
{
    if (!scheme)
        return false;
    // The pointer changes first because the loaders read through it. refreshMetrics has to follow,
    // since the style cache still points into the previous scheme.
    colorScheme_ = scheme;
    loadAnsiPalette();
    loadIndicatorDecorations();
    loadMarkerColours();
    refreshMetrics();
    return true;
}

void ViewStyle::setAttributeMode(bool on)
{
    if (on == attributeMode_)
        return;
    attributeMode_ = on;
    refreshMetrics();
}

// Without a scheme the font metrics keep their values, and just the margins, the text start and
// the style cache are worked out anew.
TextStyle* ViewStyle::refreshMetrics()
{
    if (colorScheme_) {
        int32_t a = static_cast<int32_t>(std::ceil(colorScheme_->maxAscent()));
        int32_t d = static_cast<int32_t>(std::ceil(colorScheme_->maxDescent()));
        // Single precision on purpose: the line height is what the setting's
        // float factor gives, not a double that rounds up a pixel more.
        const float height = std::ceil((1.0f + lineSpaceFactor) * static_cast<float>(a + d));
        lineHeight = static_cast<int32_t>(height);
        // Splits the extra height evenly above and below the text. With 12 and 4 and a factor of
        // 0.2 the line is ceil(19.2) = 20 high, half is 2, and ascent and descent become 14 and 6.
        // An odd extra pixel goes to neither.
        const int32_t half = (lineHeight - (a + d)) / 2;
        ascent = a + half;
        descent = d + half;

        TextStyle* base = attributeMode_ ? colorScheme_->attributeBaseStyle() : colorScheme_->defaultStyle();
        if (base) {
            averageCharWidth = base->averageWidth();
            spaceWidth = base->charWidth(u' ');
        }
        maxCharWidth = colorScheme_->maxCharWidth(attributeMode_);
        numberDigitWidth = -1.0;
    }

    const int32_t zoomStep = zoom();
    fixedColumnWidth = leftMarginWidth;
    // Starts with every marker drawn in the line; visible symbol margins then take out the markers
    // they show, so a single mask of 0x6 leaves 0xFFFFFFF9.
    maskInLine = 0xFFFFFFFFu;
    for (ViewMargin& margin : margins) {
        const int32_t type = margin.type();
        // A margin closed to width 0 stays closed instead of growing with the zoom. The floor of 1
        // below keeps an open margin from reaching that 0, after which it would no longer be
        // resized.
        if (type != Tovik::MarginNumber && type != Tovik::MarginTimestamp && margin.width() != 0) {
            // Sized by hand, so they follow the zoom by steps rather than by
            // measuring; the record remembers the step it was sized at.
            margin.setWidth(std::max(1, margin.width() + zoomStep - margin.zoomAtAdjust));
            // Storing the step keeps a repeated refresh from adding it again: a width of 16 sized
            // at step 0 becomes 18 at step 2 and stays 18 on the next call.
            margin.zoomAtAdjust = static_cast<int16_t>(zoomStep);
        }
        if (margin.visible()) {
            fixedColumnWidth += margin.totalWidth();
            if (type == Tovik::MarginSymbol && margin.width() != 0)
                maskInLine &= ~margin.mask;
        }
    }
    // With a left margin of 1, one shown margin 30 wide with paddings of 2 and 2, and a text
    // padding of 4, fixedColumnWidth is 35 and the text starts at 39.
    textStart = fixedColumnWidth + textPadding;

    styleCache.clear();
    // Word 0 matches no key of styleAt, which sets bit 0, so the next lookup there resolves its
    // style afresh.
    cachedStyleWord = 0;
    cachedStyle = defaultStyle();
    return cachedStyle;
}

void ViewStyle::calcLargestMarkerHeight()
{
    largestMarkerHeight = 0;
    for (const MarkerDefinition& marker : markers) {
        if (marker.symbol == MarkerDefinition::SymbolPixmap && marker.pixmap)
            largestMarkerHeight = std::max(largestMarkerHeight, marker.pixmap->height);
        else if (marker.symbol == MarkerDefinition::SymbolRgbaImage && marker.image)
            largestMarkerHeight = std::max(largestMarkerHeight, marker.image->height);
    }
}

bool ViewStyle::hasVisibleMargin(int32_t type) const
{
    return std::any_of(margins.begin(), margins.end(),
                       [type](const ViewMargin& m) { return m.type() == type && m.isShown(); });
}

TextStyle* ViewStyle::styleByName(const QByteArray& name) const
{
    if (!colorScheme_)
        return nullptr;
    // An unknown name ends in the default style; code that must notice a missing style asks
    // findStyle itself, as loadAnsiPalette does.
    TextStyle* style = colorScheme_->findStyle(name);
    return style ? style : colorScheme_->defaultStyle();
}

QByteArray ViewStyle::styleName(const TextStyle* style) const
{
    return colorScheme_ ? colorScheme_->styleName(style) : QByteArrayLiteral("text.default");
}

TextStyle* ViewStyle::defaultStyle() const
{
    return colorScheme_ ? colorScheme_->defaultStyle() : nullptr;
}

TextStyle* ViewStyle::styleOrFallback(const QByteArray& name) const
{
    if (TextStyle* style = styleByName(name))
        return style;
    return fallbackStyle();
}

TextStyle* ViewStyle::fallbackStyle() const
{
    // Built on first use and then kept, so the pointer holds as long as this view style, which
    // owns it. The metrics are rebuilt last because they depend on the font family.
    if (!fallback_) {
        fallback_ = std::make_unique<TextStyle>();
        const QString family = fixedPitchFamily();
        if (!family.isEmpty())
            fallback_->setFontFamily(family);
        fallback_->rebuildMetrics();
    }
    return fallback_.get();
}

TextStyle* ViewStyle::plainAttributeStyle() const
{
    return colorScheme_ ? colorScheme_->attributeBaseStyle() : nullptr;
}

QColor ViewStyle::paletteColor(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= ansiPalette.size())
        return QColor();
    return ansiPalette[static_cast<size_t>(index)];
}

int32_t ViewStyle::zoom() const
{
    return colorScheme_ ? colorScheme_->zoom() : 0;
}

bool ViewStyle::setZoom(int steps)
{
    // The metrics are not recomputed here, so refreshMetrics has to run after the zoom has
    // changed.
    return colorScheme_ && colorScheme_->setZoom(steps, false);
}

QColor ViewStyle::backgroundColor(int contentKind) const
{
    return colorScheme_ ? colorScheme_->backgroundColor(contentKind) : QColor();
}

void ViewStyle::setReverseBackground(bool on)
{
    if (colorScheme_)
        colorScheme_->setReverseVideo(on);
}

double ViewStyle::scaled(double x) const
{
    return x * (colorScheme_ ? colorScheme_->scale() : 1.0);
}

void ViewStyle::loadAnsiPalette()
{
    ansiPalette.resize(PaletteSize);
    for (size_t i = 0; i < PaletteSize; ++i) {
        // A scheme without the style keeps what the entry had, so switching
        // schemes does not reset colours the new one leaves open.
        if (const TextStyle* style = colorScheme_->findStyle(QByteArray(paletteStyleNames[i])))
            ansiPalette[i] = style->foreground(0);
    }
}

void ViewStyle::loadIndicatorDecorations()
{
    static const char* const names[] = {"grep.match", "text.removed", "text.inserted"};
    // Three entries exist even without a scheme, so an index into names is valid here too.
    indicatorDecorations.assign(3, 0);
    if (!colorScheme_)
        return;
    for (size_t i = 0; i < 3; ++i) {
        const TextStyle* style = styleByName(QByteArray(names[i]));
        indicatorDecorations[i] = style ? style->decorationStyle() : 0;
    }
}

void ViewStyle::loadMarkerColours()
{
    // Black, and white below, serve only when styleByName gives null; a name the scheme lacks
    // takes the default style's colours.
    const auto fore = [this](const char* name) {
        const TextStyle* style = styleByName(QByteArray(name));
        return style ? style->foreground(0) : QColor(Qt::black);
    };
    const auto back = [this](const char* name) {
        const TextStyle* style = styleByName(QByteArray(name));
        return style ? style->background(0) : QColor(Qt::white);
    };
    static const int32_t foldSymbols[FoldMarkerCount] = {
        MarkerDefinition::SymbolLineUp, MarkerDefinition::SymbolLineDown, MarkerDefinition::SymbolLineRight,
        MarkerDefinition::SymbolBoxMinus, MarkerDefinition::SymbolBoxPlus,
    };
    for (int i = 0; i < FoldMarkerCount; ++i) {
        MarkerDefinition& marker = foldMarkers[static_cast<size_t>(i)];
        marker.symbol = foldSymbols[i];
        marker.fore = fore("margin.fold");
        marker.back = back("margin.fold");
        marker.highlightColour = fore("fold.highlight");
        marker.errorColour = fore("fold.error");
    }
    // Bookmarks show their style inverted: the line's colour fills the symbol.
    for (int i = 0; i <= 16; ++i) {
        markers[static_cast<size_t>(i)].fore = back("line.bookmark");
        markers[static_cast<size_t>(i)].back = fore("line.bookmark");
    }
}
