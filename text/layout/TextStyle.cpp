/*
 * Holds the font, colour lists and decoration of one style and keeps a flag word in step with
 * them: a set bit means the attribute comes from a parent. Setters clear the bit of the attribute
 * they write (character spacing has none), and those that affect advances also replace the
 * metrics. mergeFrom later copies in whatever still has its bit set. The metrics are owned through
 * data_, while metrics_ is a plain pointer to the same object and must follow each change of
 * data_->metrics. Size queries go through measuring(), which makes the metrics on first need.
 */
#include "text/layout/TextStyle.h"

#include "text/layout/CharMetrics.h"
#include "text/layout/DecorationStyle.h"
#include "text/layout/FixedPitchFamily.h"
#include "text/layout/TextStyleData.h"

#include <QApplication>

#include <algorithm>

namespace {

// The modulo wraps the index: with three colours, i = 4 gives entry 1. The fallback covers a null
// list and also an empty one, for which the modulo would divide by zero.
QColor cycled(const ColorList& list, uint32_t i, const QColor& fallback)
{
    if (!list || list->empty())
        return fallback;
    return (*list)[i % list->size()];
}

bool holdsColour(const ColorList& list)
{
    return list && !list->empty();
}

// A single colour is not a cycle, as cycled() then returns the same entry whatever i is.
bool cycles(const ColorList& list)
{
    return list && list->size() > 1;
}

// Also turns the -1 that QFont::pointSize() reports for a font sized in pixels into 1.
int clampPointSize(int size)
{
    return std::max(TextStyle::MinimumPointSize, std::min(size, TextStyle::MaximumPointSize));
}

} // namespace

TextStyle::TextStyle(QPaintDevice* paintDevice, double charSpacing)
    : data_(std::make_unique<TextStyleData>())
    , paintDevice_(paintDevice)
{
    QFont font = QApplication::font();
    font.setFamily(QStringLiteral("Consolas"));
    // Where that family is missing (Linux), the hint lets fontconfig substitute
    // a monospace font rather than its proportional default. setStyleHint sets
    // the strategy as well.
    font.setStyleHint(QFont::Monospace, QFont::StyleStrategy(QFont::PreferQuality | QFont::PreferAntialias));
    // The application font may bring its own capitalization, weight or slant; a new style starts
    // from plain ones instead.
    font.setCapitalization(QFont::MixedCase);
    font.setWeight(QFont::Normal);
    font.setStyle(QFont::StyleNormal);
    // With kerning, the advance of a character would depend on its neighbour, which a width looked
    // up for a single character cannot express.
    font.setKerning(false);
    // The hint alone leaves the pick to fontconfig, whose first monospace font
    // may not be fixed pitch: the family gets a substitute that is, once.
    static const bool substituted = (substituteFixedPitchFamily(font), true);
    Q_UNUSED(substituted);
    data_->font = font;
    data_->basePointSize = font.pointSize();
    data_->charSpacing = charSpacing;
}

TextStyle::~TextStyle() = default;

QColor TextStyle::foreground(uint32_t i) const
{
    return cycled(data_->foreground, i, QColor(Qt::black));
}

QColor TextStyle::background(uint32_t i) const
{
    return cycled(data_->background, i, QColor(Qt::white));
}

// Tries the decoration list first, then the plain colour. The second test is on the flag, not on
// the list: mergeFrom copies a parent's foreground but leaves the bit set, so an inherited
// foreground still gives a transparent decoration.
QColor TextStyle::decorationForeground(uint32_t i) const
{
    if (holdsColour(data_->decorationForeground))
        return cycled(data_->decorationForeground, i, QColor());
    if (inheritMask_ & InheritForeground)
        return QColor(Qt::transparent);
    return foreground(i);
}

// Decided by the background bit alone, so a style can have a visible decoration foreground
// together with a transparent decoration background.
QColor TextStyle::decorationBackground(uint32_t i) const
{
    if (holdsColour(data_->decorationBackground))
        return cycled(data_->decorationBackground, i, QColor());
    if (inheritMask_ & InheritBackground)
        return QColor(Qt::transparent);
    return background(i);
}

bool TextStyle::hasForegroundCycle() const
{
    return cycles(data_->foreground);
}

bool TextStyle::hasBackgroundCycle() const
{
    return cycles(data_->background);
}

bool TextStyle::hasDecorationForegroundCycle() const
{
    return cycles(data_->decorationForeground ? data_->decorationForeground : data_->foreground);
}

bool TextStyle::hasDecorationBackgroundCycle() const
{
    return cycles(data_->decorationBackground ? data_->decorationBackground : data_->background);
}

// A reference into data_: a later setForeground or mergeFrom can change the list behind it, so a
// caller that needs the present colours must copy it.
const ColorList& TextStyle::foregroundList() const
{
    return data_->foreground;
}

const ColorList& TextStyle::backgroundList() const
{
    return data_->background;
}

const ColorList& TextStyle::decorationForegroundList() const
{
    return data_->decorationForeground;
}

const ColorList& TextStyle::decorationBackgroundList() const
{
    return data_->decorationBackground;
}

uint8_t TextStyle::decorationStyle() const
{
    return data_->decorationStyle;
}

// Relies on the order of the decoration constants: DecorationBox and whatever is numbered above it
// count as boxes.
bool TextStyle::hasBoxDecoration() const
{
    return data_->decorationStyle >= DecorationBox;
}

const QFont& TextStyle::font() const
{
    return data_->font;
}

int32_t TextStyle::basePointSize() const
{
    return data_->basePointSize;
}

double TextStyle::charSpacing() const
{
    return data_->charSpacing;
}

void TextStyle::setFontFamily(const QString& family)
{
    // The early return leaves the inherit bit alone too. If it is still set, a style given the
    // family it already has takes its parent's family at the next mergeFrom.
    if (data_->font.family() == family)
        return;
    data_->font.setFamily(family);
    inheritMask_ &= ~InheritFamily;
    rebuildMetrics();
}

void TextStyle::setPointSize(int size)
{
    // Clamped before the comparison, so asking for 100 at size 72 counts as no change.
    size = clampPointSize(size);
    if (data_->font.pointSize() == size)
        return;
    data_->font.setPointSize(size);
    data_->basePointSize = data_->font.pointSize();
    inheritMask_ &= ~InheritPointSize;
    rebuildMetrics();
}

void TextStyle::setCapitalization(QFont::Capitalization capitalization)
{
    if (data_->font.capitalization() == capitalization)
        return;
    data_->font.setCapitalization(capitalization);
    inheritMask_ &= ~InheritCapitalization;
    rebuildMetrics();
}

void TextStyle::setWeight(int weight)
{
    if (data_->font.weight() == weight)
        return;
    data_->font.setWeight(weight);
    inheritMask_ &= ~InheritWeight;
    rebuildMetrics();
}

void TextStyle::setFontStyle(QFont::Style style)
{
    if (data_->font.style() == style)
        return;
    data_->font.setStyle(style);
    inheritMask_ &= ~InheritFontStyle;
    rebuildMetrics();
}

void TextStyle::setStretch(int stretch)
{
    if (data_->font.stretch() == stretch)
        return;
    data_->font.setStretch(stretch);
    inheritMask_ &= ~InheritStretch;
    rebuildMetrics();
}

// Lines drawn over, through or under the text leave the advances alone, so
// they change no metrics.
void TextStyle::setOverline(bool on)
{
    if (data_->font.overline() == on)
        return;
    data_->font.setOverline(on);
    inheritMask_ &= ~InheritOverline;
}

void TextStyle::setStrikeOut(bool on)
{
    if (data_->font.strikeOut() == on)
        return;
    data_->font.setStrikeOut(on);
    inheritMask_ &= ~InheritStrikeOut;
}

void TextStyle::setUnderline(bool on)
{
    if (data_->font.underline() == on)
        return;
    data_->font.setUnderline(on);
    inheritMask_ &= ~InheritUnderline;
}

// No comparison here, unlike in the font setters: setting the colours the style already has still
// clears the bit. The list is replaced even when parseColorList gives a null one, but the bit then
// stays as it was.
void TextStyle::setForeground(const QString& text)
{
    data_->foreground = parseColorList(text);
    if (data_->foreground)
        inheritMask_ &= ~InheritForeground;
}

void TextStyle::setBackground(const QString& text)
{
    data_->background = parseColorList(text);
    if (data_->background)
        inheritMask_ &= ~InheritBackground;
}

void TextStyle::setDecorationForeground(const QString& text)
{
    data_->decorationForeground = parseColorList(text);
    if (data_->decorationForeground)
        inheritMask_ &= ~InheritDecorationForeground;
}

void TextStyle::setDecorationBackground(const QString& text)
{
    data_->decorationBackground = parseColorList(text);
    if (data_->decorationBackground)
        inheritMask_ &= ~InheritDecorationBackground;
}

void TextStyle::setDecorationStyle(uint8_t style)
{
    data_->decorationStyle = style;
    inheritMask_ &= ~InheritDecorationStyle;
}

// Spacing has no inherit bit, so a value set here lasts until the next mergeFrom, which takes the
// parent's spacing in both of its branches.
void TextStyle::setCharSpacing(double spacing)
{
    if (data_->charSpacing == spacing)
        return;
    data_->charSpacing = spacing;
    rebuildMetrics();
}

void TextStyle::zoom(int steps)
{
    // Steps count from the base and do not add up: at base 10, zoom(3) gives 13 and a following
    // zoom(1) gives 11. The sum is 64 bits wide so that a huge step cannot overflow before the
    // clamp; 10 + 70 ends at 72 and 10 - 20 at 1.
    const int64_t target = int64_t(data_->basePointSize) + steps;
    const int size = int(std::max<int64_t>(MinimumPointSize, std::min<int64_t>(target, MaximumPointSize)));
    if (data_->font.pointSize() == size)
        return;
    data_->font.setPointSize(size);
    rebuildMetrics();
}

// Compares first, so that a font already carrying these flags is not written and can go on sharing
// its data with the parent's QFont.
void TextStyle::applyLineFlags(bool overline, bool strikeOut, bool underline)
{
    if (data_->font.overline() != overline)
        data_->font.setOverline(overline);
    if (data_->font.strikeOut() != strikeOut)
        data_->font.setStrikeOut(strikeOut);
    if (data_->font.underline() != underline)
        data_->font.setUnderline(underline);
}

// Copies the colours and decoration whose bit is set, then takes the font in one of two ways:
// shared whole with its metrics, or attribute by attribute with metrics of its own. Only the
// parent's own data is read, not that of its parent, so a parent has to be merged before its
// children.
void TextStyle::mergeFrom(const TextStyle* parent)
{
    if (!parent || parent == this)
        return;
    const uint16_t mask = inheritMask_;
    // Saved now because the sharing branch replaces the whole font, line flags included, and these
    // flags have bits outside InheritFontMask.
    const bool ownOverline = data_->font.overline();
    const bool ownStrikeOut = data_->font.strikeOut();
    const bool ownUnderline = data_->font.underline();
    const TextStyleData& from = *parent->data_;

    if (mask & InheritForeground)
        data_->foreground = from.foreground;
    if (mask & InheritBackground)
        data_->background = from.background;
    if (mask & InheritDecorationForeground)
        data_->decorationForeground = from.decorationForeground;
    if (mask & InheritDecorationBackground)
        data_->decorationBackground = from.decorationBackground;
    if (mask & InheritDecorationStyle)
        data_->decorationStyle = from.decorationStyle;

    // A style that defines only its underline has the mask 0xFBFF, which leaves 0x00FC here, so it
    // shares the parent's font. One that defines its family has 0xFFFB, which leaves 0x00F8, so it
    // takes the rest singly.
    if ((mask & InheritFontMask) != InheritFontMask) {
        // Some of the font is the style's own: take the rest one attribute at a
        // time, then measure once for all of them.
        QFont& font = data_->font;
        bool changed = false;
        // Written straight to the QFont: the style's own setters would clear the inherit bits, and
        // the next merge would then skip these attributes.
        if ((mask & InheritFamily) && font.family() != from.font.family()) {
            font.setFamily(from.font.family());
            changed = true;
        }
        if (mask & InheritPointSize) {
            const int size = clampPointSize(from.font.pointSize());
            if (font.pointSize() != size) {
                font.setPointSize(size);
                // Later zoom steps count from the inherited size.
                data_->basePointSize = font.pointSize();
                changed = true;
            }
        }
        if ((mask & InheritCapitalization) && font.capitalization() != from.font.capitalization()) {
            font.setCapitalization(from.font.capitalization());
            changed = true;
        }
        if ((mask & InheritWeight) && font.weight() != from.font.weight()) {
            font.setWeight(from.font.weight());
            changed = true;
        }
        if ((mask & InheritFontStyle) && font.style() != from.font.style()) {
            font.setStyle(from.font.style());
            changed = true;
        }
        if ((mask & InheritStretch) && font.stretch() != from.font.stretch()) {
            font.setStretch(from.font.stretch());
            changed = true;
        }
        if (data_->charSpacing != from.charSpacing) {
            data_->charSpacing = from.charSpacing;
            changed = true;
        }
        // A style that has no metrics yet is measured even when nothing changed, so this branch
        // ends with metrics in place.
        if (changed || !metrics_)
            rebuildMetrics();
    } else {
        // Nothing of the font is the style's own: share the parent's font and
        // its measurements instead of measuring the same font again.
        data_->font = from.font;
        data_->basePointSize = from.font.pointSize();
        // Both styles now hold the same CharMetrics; a later font change in either makes a new
        // object for that one alone. If the parent has none yet, metrics_ becomes null and
        // measuring() makes them on first use.
        data_->metrics = from.metrics;
        metrics_ = from.metrics.get();
        data_->charSpacing = from.charSpacing;
    }

    // Needed after both branches: it puts the style's own flags back over a shared font and brings
    // inherited ones into a font of its own.
    applyLineFlags(mask & InheritOverline ? from.font.overline() : ownOverline,
                   mask & InheritStrikeOut ? from.font.strikeOut() : ownStrikeOut,
                   mask & InheritUnderline ? from.font.underline() : ownUnderline);
    inheritMask_ = mask;
}

// With every bit set, mergeFrom takes all attributes and shares the font and metrics of other. The
// flag word has to come last, because mergeFrom puts back the mask it started with. The paint
// device is not copied.
void TextStyle::assignFrom(const TextStyle& other)
{
    inheritMask_ = InheritAll;
    mergeFrom(&other);
    inheritMask_ = other.inheritMask_;
}

// Makes a new object and leaves the old one unaltered, as another style may still hold it from a
// merge. metrics_ must be set again, since the assignment frees the old object if nobody else
// holds it.
const std::shared_ptr<CharMetrics>& TextStyle::rebuildMetrics()
{
    data_->metrics = std::make_shared<CharMetrics>(data_->font, paintDevice_, data_->charSpacing);
    metrics_ = data_->metrics.get();
    return data_->metrics;
}

// Lets const queries measure late: metrics_ is mutable, and data_ gives write access to what it
// points to even in a const method.
CharMetrics& TextStyle::measuring() const
{
    if (!metrics_) {
        data_->metrics = std::make_shared<CharMetrics>(data_->font, paintDevice_, data_->charSpacing);
        metrics_ = data_->metrics.get();
    }
    return *metrics_;
}

double TextStyle::ascent() const
{
    return measuring().ascent();
}

double TextStyle::descent() const
{
    return measuring().descent();
}

double TextStyle::averageWidth() const
{
    return measuring().averageWidth();
}

double TextStyle::fixedWidth() const
{
    return measuring().fixedWidth();
}

double TextStyle::maxWidth() const
{
    return measuring().maxWidth();
}

// Takes one 16-bit unit, so a character above 0xFFFF has to go through codePointWidth or
// clusterWidth.
double TextStyle::charWidth(uint16_t unit) const
{
    return measuring().charWidth(unit);
}

double TextStyle::codePointWidth(uint32_t codePoint) const
{
    return measuring().codePointWidth(codePoint);
}

double TextStyle::clusterWidth(const QChar* units, int count) const
{
    return measuring().clusterWidth(units, count);
}

bool TextStyle::punctuationShapesAlone() const
{
    return measuring().punctuationShapesAlone();
}
