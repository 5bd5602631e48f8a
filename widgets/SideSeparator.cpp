/*
 * Asks the current style for both the extent and the drawing of the line, through one shared
 * option so that the two agree.
 */
#include "widgets/SideSeparator.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace {
QStyleOption separatorOption(const QWidget* separator)
{
    QStyleOption option;
    option.initFrom(separator);
    // Separators in a horizontal tool bar stand upright, so this state is what makes the line
    // vertical.
    option.state |= QStyle::State_Horizontal;
    return option;
}
} // namespace

SideSeparator::SideSeparator(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
}

QSize SideSeparator::sizeHint() const
{
    const QStyleOption option = separatorOption(this);
    const int extent = style()->pixelMetric(QStyle::PM_ToolBarSeparatorExtent, &option, parentWidget());
    return QSize(extent, extent);
}

void SideSeparator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QStyleOption option = separatorOption(this);
    style()->drawPrimitive(QStyle::PE_IndicatorToolBarSeparator, &option, &painter, parentWidget());
}
