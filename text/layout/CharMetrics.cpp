/*
 * Measures text through the toolkit's font metrics and remembers the results, in a table indexed
 * by code unit for single units and in a hash map for code points and two-unit clusters. Both fill
 * on request, and rebuild() empties them and takes the summary widths again, so it has to follow a
 * change of font. Stored widths already contain the width factor, and callers must not apply it a
 * second time.
 */
#include "text/layout/CharMetrics.h"

#include "text/layout/ControlCharName.h"
#include "text/layout/PunctuationShaping.h"

#include <QFont>
#include <QFontMetricsF>
#include <QString>

#include <cfloat>
#include <cmath>

namespace {

std::unique_ptr<QFontMetricsF> makeFontMetrics(const QFont& font, const QPaintDevice* paintDevice)
{
    // Without a device the toolkit measures for the screen.
    if (!paintDevice)
        return std::make_unique<QFontMetricsF>(font);
    return std::make_unique<QFontMetricsF>(font, paintDevice);
}

// The smallest power of two above unit, at least 2.
uint32_t tableSizeFor(uint16_t unit)
{
    // Unit 64 gives 128 and unit 65535 gives 65536. The size needs more than 16 bits, since a
    // 16-bit one would wrap to 0 and the loop would not end.
    uint32_t size = 2;
    while (size <= unit)
        size <<= 1;
    return size;
}

} // namespace

CharMetrics::CharMetrics(const QFont& font, const QPaintDevice* paintDevice, double charSpacing)
    : fontMetrics_(makeFontMetrics(font, paintDevice))
    , font_(std::make_unique<QFont>(font))
    , widthFactor_(1.0 + charSpacing)
{
    rebuild();
}

CharMetrics::~CharMetrics() = default;

void CharMetrics::setFont(const QFont& font, const QPaintDevice* paintDevice)
{
    fontMetrics_ = makeFontMetrics(font, paintDevice);
    *font_ = font;
    // rebuild() leaves this answer alone, so the old font's has to be forgotten here.
    punctuationShapesAlone_ = -1;
    rebuild();
}

bool CharMetrics::punctuationShapesAlone()
{
    // The :: is needed because the member of the same name hides the free function.
    if (punctuationShapesAlone_ < 0)
        punctuationShapesAlone_ = ::punctuationShapesAlone(*font_) ? 1 : 0;
    return punctuationShapesAlone_ == 1;
}

void CharMetrics::rebuild()
{
    if (tableSize_ != 0 || !clusterWidths_.empty()) {
        widthTable_.clear();
        widthTable_.shrink_to_fit();
        tableSize_ = 0;
        clusterWidths_.clear();
    }

    const double spaceAdvance = fontMetrics_->horizontalAdvance(QLatin1Char(' '));
    maxWidth_ = fontMetrics_->maxWidth() * widthFactor_;
    // Provisional until the loop below finds a printable character with another advance. That loop
    // compares unscaled advances, as the factor would scale both sides alike.
    fixedWidth_ = spaceAdvance * widthFactor_;
    averageWidth_ = fontMetrics_->averageCharWidth() * widthFactor_;

    // The C0 controls are drawn as boxed abbreviations that may be wider than
    // any glyph, and every layout needs them; measure them up front.
    for (uint16_t code = 0; code < 32; ++code)
        maxWidth_ = std::max(maxWidth_, charWidth(code));

    for (char c = 33; c <= 126; ++c) {
        if (std::fabs(fontMetrics_->horizontalAdvance(QLatin1Char(c)) - spaceAdvance) > DBL_EPSILON) {
            fixedWidth_ = -1.0;
            break;
        }
    }
}

double CharMetrics::measureUnit(uint16_t unit) const
{
    const QChar ch(unit);
    // The 3 extra units leave room for the box around the name; charWidth() scales them along with
    // the text.
    if (ch.category() == QChar::Other_Control)
        return fontMetrics_->horizontalAdvance(controlCharName(unit)) + 3.0;
    return fontMetrics_->horizontalAdvance(QString(ch));
}

double CharMetrics::charWidth(uint16_t unit)
{
    // Growing keeps the widths measured so far and marks the new slots -1, meaning not yet
    // measured. After rebuild() the table has 32 entries, and asking for unit 65 takes it to 128.
    if (unit >= tableSize_) {
        tableSize_ = tableSizeFor(unit);
        widthTable_.resize(tableSize_, -1.0);
    }
    double& width = widthTable_[unit];
    if (std::fabs(width + 1.0) <= DBL_EPSILON)
        width = measureUnit(unit) * widthFactor_;
    return width;
}

double CharMetrics::codePointWidth(uint32_t codePoint)
{
    const auto found = clusterWidths_.find(codePoint);
    if (found != clusterWidths_.end() && found->second > 0.0)
        return found->second;
    const char32_t value = codePoint;
    const double width = fontMetrics_->horizontalAdvance(QString::fromUcs4(&value, 1)) * widthFactor_;
    clusterWidths_[codePoint] = width;
    return width;
}

double CharMetrics::clusterWidth(const QChar* units, int count)
{
    if (count != 2)
        return fontMetrics_->horizontalAdvance(QString(units, count));

    // The surrogates D83D and DE00 give the key D83DDE00.
    const uint32_t key = uint32_t(units[0].unicode()) << 16 | units[1].unicode();
    const auto found = clusterWidths_.find(key);
    if (found != clusterWidths_.end() && found->second > DBL_EPSILON)
        return found->second;
    if (clusterWidths_.size() > ClusterCacheLimit)
        clusterWidths_.clear();
    const double width = fontMetrics_->horizontalAdvance(QString(units, 2)) * widthFactor_;
    clusterWidths_[key] = width;
    return width;
}

double CharMetrics::ascent() const
{
    return fontMetrics_->ascent();
}

double CharMetrics::descent() const
{
    return fontMetrics_->descent();
}
