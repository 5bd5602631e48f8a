/*
 * Measures a crumb's label at each length from full down to two characters, so that a caller can
 * trade characters for pixels without laying out the text again. computeWidths fills the table,
 * shrinkByOne reads it and lowers a count, and applyShownLength makes that count visible. The
 * table belongs to the text it was measured with, so computeWidths has to run again after
 * setSegmentText.
 */
#include "filer/BreadButton.h"

#include "text/layout/VisibleText.h"

#include <QStyle>
#include <QStyleOptionToolButton>

BreadButton::BreadButton(QWidget* parent)
    : QToolButton(parent)
{
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void BreadButton::setSegmentText(const QString& text)
{
    segmentText_ = text;
    shownText_ = visibleText(text);
    shownLength_ = shownText_.size();
    setText(shownText_);
    adjustSize();
}

void BreadButton::applyShownLength(int n)
{
    const bool partial = n != shownText_.size();
    if (property("partial").toBool() != partial) {
        setProperty("partial", partial);
        style()->unpolish(this);
        style()->polish(this);
    }
    shownLength_ = n;
    setText(shownText_.left(n));
    adjustSize();
}

int BreadButton::shrinkByOne()
{
    if (shownLength_ < 3)
        return 0;
    // With widths of 40 at five characters and 33 at four, this returns 7 and the count becomes
    // four, while the button still shows five.
    const int saved = widthAt(shownLength_) - widthAt(shownLength_ - 1);
    --shownLength_;
    return saved;
}

int BreadButton::widthAt(int n) const
{
    if (n < 2 || n - 2 >= static_cast<int>(widths_.size()))
        return 0;
    return widths_[static_cast<size_t>(n - 2)];
}

void BreadButton::computeWidths()
{
    widths_.clear();
    const int length = shownText_.size();
    if (length < 2)
        return;
    widths_.resize(static_cast<size_t>(length - 1));
    for (int n = length; n >= 2; --n) {
        applyShownLength(n);
        widths_[static_cast<size_t>(n - 2)] = sizeHint().width();
    }
    applyShownLength(length);
}

void BreadButton::fillStyleOption(QStyleOptionToolButton* option) const
{
    initStyleOption(option);
}
