/*
 * Layers small changes over the base style named by the key and leaves the rest to that base.
 * Lengths that should follow the theme go through scaledLength, which returns them unchanged while
 * no theme instance exists.
 */
#include "widgets/ProxyStyle.h"

#include "app/ApplicationTheme.h"

#include <QComboBox>
#include <QStyleOptionTab>

#include <algorithm>

namespace {

// The limit itself still counts as short: 1000 items keep the base style's choice, 1001 do not.
constexpr int kLongComboList = 1000;

double scaledLength(double length)
{
    ApplicationTheme* theme = ApplicationTheme::instance();
    return theme ? theme->scaled(nullptr, length) : length;
}

} // namespace

ProxyStyle::ProxyStyle(const QString& baseKey)
    : QProxyStyle(baseKey)
{
}

void ProxyStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    if (element == CE_TabBarTabShape) {
        const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option);
        if (tab && !(tab->state & State_Selected)) {
            // Inactive tabs reach 2 pixels higher so they line up with the
            // selected one instead of looking sunk.
            QStyleOptionTab raised(*tab);
            // Changed on a copy, as the caller's option is const. Moving the top leaves the bottom
            // in place, so the tab grows: top 10 becomes 8.
            raised.rect.setTop(raised.rect.top() - 2);
            QProxyStyle::drawControl(element, &raised, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

int ProxyStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    const int m = QProxyStyle::pixelMetric(metric, option, widget);
    switch (metric) {
    case PM_ScrollBarExtent:
    case PM_ScrollBarSliderMin:
        // The fraction is cut off: 16 gives 12.
        return static_cast<int>(m * 0.8);
    case PM_TabBarTabHSpace:
        // Half the base spacing, but not below the scaled 8: without a theme, 24 gives 12 and 10
        // gives 8.
        return std::max(m / 2, static_cast<int>(scaledLength(8)));
    case PM_TextCursorWidth:
        return static_cast<int>(scaledLength(m));
    default:
        return m;
    }
}

int ProxyStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                          QStyleHintReturn* returnData) const
{
    switch (hint) {
    case SH_Menu_Scrollable:
        // A menu too tall for the screen scrolls instead of wrapping into columns.
        return 1;
    case SH_ScrollBar_ContextMenu:
        return 0;
    case SH_ComboBox_Popup:
        // A pop-up over the box first measures the text of every item: a list
        // of many thousand entries (stored sessions) drops below the box instead.
        if (const auto* box = qobject_cast<const QComboBox*>(widget); box && box->count() > kLongComboList)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}
