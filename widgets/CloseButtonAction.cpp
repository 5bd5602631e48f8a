/*
 * Builds one menu row from an icon, a text and a close button, and keeps its look in step with the
 * highlight. The parts are made in the constructor, so the setters work before the menu asks for
 * the row; createWidget then only lays them out. Highlight and default state are dynamic
 * properties on the widgets, and a change to them shows only after a repolish.
 */
#include "widgets/CloseButtonAction.h"

#include "app/ApplicationTheme.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

namespace {

// Style sheet rules that select on a property are not evaluated again when it changes; taking the
// style off and on forces that.
void repolishCloseButton(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->repaint();
}

} // namespace

CloseButtonAction::CloseButtonAction(QWidget* parent)
    : QWidgetAction(parent)
{
    row_ = new QWidget(parent);
    row_->setObjectName(QStringLiteral("MenuItemWidget"));
    row_->setAttribute(Qt::WA_MouseTracking);
    iconLabel_ = new QLabel(parent);
    iconLabel_->setObjectName(QStringLiteral("IconLabel"));
    textLabel_ = new QLabel(parent);
    textLabel_->setObjectName(QStringLiteral("TextLabel"));
    // Tab titles come from hosts and files.
    textLabel_->setTextFormat(Qt::PlainText);
    closeButton_ = new QToolButton(parent);
    closeButton_->setObjectName(QStringLiteral("CloseButton"));
    if (ApplicationTheme* theme = ApplicationTheme::instance())
        closeButton_->setIcon(theme->icon(QStringLiteral("tovik::close")));
    closeButton_->setToolTip(QCoreApplication::translate("QWidgetAction", "Close Session"));
    closeButton_->setAutoRaise(true);
    closeButton_->hide();
    QObject::connect(closeButton_, &QToolButton::clicked, this, [this] {
        // Set before the signal, so that a directly connected handler already reads it. Nothing in
        // the class clears it again.
        closeClicked_ = true;
        // The signal itself, not trigger(): the menu must stay open until the
        // handler closes it.
        emit triggered(false);
    });
}

QWidget* CloseButtonAction::createWidget(QWidget*)
{
    // Adding the parts to this layout moves them from the constructor's parent into the row.
    auto* layout = new QHBoxLayout(row_);
    const QMargins margins = layout->contentsMargins();
    layout->setContentsMargins(margins.left() / 2, margins.top() / 2, margins.right() / 2, margins.bottom() / 2);
    layout->addWidget(iconLabel_);
    layout->addWidget(textLabel_);
    layout->addWidget(closeButton_);
    return row_;
}

void CloseButtonAction::setActive(bool active)
{
    if (active == active_)
        return;
    // An invalid QVariant removes the dynamic property, so an inactive row matches no "state"
    // rule.
    const QVariant state = active ? QVariant(QStringLiteral("Active")) : QVariant();
    row_->setProperty("state", state);
    textLabel_->setProperty("state", state);
    closeButton_->setVisible(active);
    repolishCloseButton(row_);
    repolishCloseButton(textLabel_);
    active_ = active;
}

void CloseButtonAction::setDefault()
{
    textLabel_->setProperty("default", true);
    repolishCloseButton(textLabel_);
}

void CloseButtonAction::setIcon(const QIcon& icon)
{
    const int side = iconLabel_->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, nullptr);
    iconLabel_->setPixmap(icon.pixmap(QSize(side, side), QIcon::Normal, QIcon::Off));
    // The fixed square keeps the text in place even when the pixmap comes back smaller or null.
    iconLabel_->setFixedSize(side, side);
}

void CloseButtonAction::setText(const QString& text)
{
    // The label holds one more character than the caller gave, and text() takes it off again:
    // "build" is stored as "build" plus a tab.
    textLabel_->setText(text + QLatin1Char('\t'));
}

QString CloseButtonAction::text() const
{
    QString shown = textLabel_->text();
    shown.chop(1);
    return shown;
}
