// The view switches that the text settings drive: caret look, spacing,
// column markers, guides, line and hex colouring, white space and line ends,
// zoom and the colour scheme. Each stores its value in the view style and
// repaints only when the value changed.
#include "text/editor/Editor.h"

#include "app/ThemeColorScheme.h"
#include "app/Tovik.h"
#include "text/document/SciEvents.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/LayoutColorScheme.h"
#include "text/layout/TextStyle.h"
#include "text/layout/ViewStyle.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Stores the value and answers whether it changed.
template <typename T>
bool store(T& field, T value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

void Editor::setCaretShape(int32_t shape)
{
    // Only the shapes the painter knows: the style holds the value as its enum.
    if (shape < Tovik::LineCaret || shape > Tovik::UnderlineCaret)
        return;
    if (!store(viewStyle_->caretShape, static_cast<Tovik::CaretShape>(shape)))
        return;
    // A new shape shows at once instead of waiting for the next blink phase.
    caretState_ |= CaretPhaseOn;
    if (hasCommandCaretWord_)
        commandCaretWord_ |= CaretPhaseOn;
    invalidateCarets();
}

void Editor::setCaretWidth(double width)
{
    // NaN would pass neither bound; it counts as no caret.
    const double clamped = std::isnan(width) ? 0.0 : std::min(5.0, std::max(0.0, width));
    viewStyle_->caretWidth = clamped;
    invalidateStyle();
}

void Editor::setCharSpaceFactor(double factor)
{
    if (!std::isfinite(factor) || !store(viewStyle_->charSpaceFactor, factor))
        return;
    displayLines_->invalidateWrap(-1, -1);
    updateNumberMarginWidths();
    invalidateStyle();
}

void Editor::setColumnMarkerColumns(const QVariantList& columns)
{
    std::set<int32_t>& set = viewStyle_->columnMarkerColumns;
    set.clear();
    for (const QVariant& item : columns) {
        bool ok = false;
        const qlonglong column = item.toLongLong(&ok);
        if (ok && column >= 0 && column <= std::numeric_limits<int32_t>::max())
            set.insert(static_cast<int32_t>(column));
    }
    redrawAll();
}

void Editor::setColumnMarkerStyle(int32_t style)
{
    if (store(viewStyle_->columnMarkerStyle, static_cast<Tovik::ColumnMarkerStyle>(style)))
        redrawAll();
}

void Editor::setColumnMarkerVisible(bool on)
{
    if (store(viewStyle_->columnMarkerVisible, on))
        redrawAll();
}

void Editor::setHighlightCaretLine(bool on)
{
    viewStyle_->highlightCaretLine = on;
    redrawAll();
}

void Editor::setIndentGuideStyle(int32_t style)
{
    if (store(viewStyle_->indentGuideStyle, static_cast<Tovik::IndentGuideStyle>(style)))
        redrawAll();
}

void Editor::setIndentGuideVisible(bool on)
{
    if (store(viewStyle_->indentGuideVisible, on))
        redrawAll();
}

void Editor::setAlternatingLineColors(bool on)
{
    if (store(viewStyle_->alternatingLineColors, on))
        redrawAll();
}

void Editor::setLineSpaceFactor(float factor)
{
    const float clamped = std::isnan(factor) ? 0.0f : std::min(2.0f, std::max(0.0f, factor));
    if (store(viewStyle_->lineSpaceFactor, clamped))
        invalidateStyle();
}

void Editor::setAlternatingHexColumnColors(bool on)
{
    if (store(viewStyle_->alternatingHexColumnColors, on) && hexMode_)
        redrawAll();
}

void Editor::setHexDivisionColumns(int32_t columns)
{
    if (store(viewStyle_->hexDivisionColumns, columns) && hexMode_)
        redrawAll();
}

void Editor::setWhiteSpaceVisibility(int32_t mode)
{
    if (store(viewStyle_->whiteSpaceVisibility, static_cast<Tovik::TextPosition>(mode)))
        redrawAll();
}

void Editor::setEolVisible(bool on)
{
    if (store(viewStyle_->eolVisible, on))
        redrawAll();
}

void Editor::setTextMargins(int32_t left, int32_t right)
{
    const bool changed = store(viewStyle_->leftMarginWidth, left) | store(viewStyle_->rightMarginWidth, right);
    if (changed)
        invalidateStyle();
}

void Editor::setHotspotSingleLine(bool on)
{
    viewStyle_->hotspotSingleLine = on;
    invalidateStyle();
}

bool Editor::setZoom(int32_t zoom)
{
    if (!viewStyle_->setZoom(zoom))
        return false;
    notifyZoom();
    updateNumberMarginWidths();
    invalidateStyle();
    return true;
}

void Editor::notifyZoom()
{
    const int bit = notificationBitOfType(SciEventType::Zoom);
    if (bit >= 0 && testNotificationBits(uint64_t(1) << bit))
        postEvent(QSharedPointer<QEvent>(new SciZoomEvent(viewStyle_->zoom())));
}

void Editor::setScreenReversed(bool on)
{
    screenReversed_ = on;
    viewStyle_->setReverseBackground(on);
    invalidateStyle();
}

bool Editor::setThemeScheme(ThemeColorScheme* theme)
{
    // The application's scheme also serves layout; anything else is no scheme.
    auto* scheme = dynamic_cast<LayoutColorScheme*>(theme);
    if (!scheme || !viewStyle_->setColorScheme(scheme))
        return false;
    displayLines_->invalidateWrap(-1, -1);
    digitWidth_ = -1.0;
    invalidateStyle();
    updateNumberMarginWidths();
    return true;
}

QColor Editor::themeColor(const QByteArray& key, bool foreground) const
{
    if (key == "line.caret.remote" && remoteCaretColor_.isValid())
        return remoteCaretColor_;
    const TextStyle* style = viewStyle_->styleOrFallback(key);
    if (!style)
        return QColor();
    return foreground ? style->foreground(0) : style->background(0);
}
