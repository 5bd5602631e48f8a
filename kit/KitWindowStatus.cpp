/*
 * Keeps a status message on each widget and decides which one the status bar shows. The text lives
 * in the widget's status tip, its level and remaining time in two dynamic properties.
 * showStatusMessage stores them and starts a one-shot refresh; a second timer counts the times
 * down each second. Once a message expires, refreshStatusMessage looks for another one still
 * stored, near the focus first and then on the current view.
 */
#include "kit/KitWindow.h"

#include "kit/KitGroup.h"
#include "kit/KitView.h"
#include "widgets/StatusBar.h"

#include <QMetaEnum>
#include <QTimer>

namespace {

QString levelName(Tovik::MessageLevel level)
{
    return QString::fromLatin1(QMetaEnum::fromType<Tovik::MessageLevel>().valueToKey(level));
}

Tovik::MessageLevel levelOf(const QVariant& name)
{
    bool ok = false;
    const int value = QMetaEnum::fromType<Tovik::MessageLevel>().keyToValue(name.toString().toLatin1().constData(), &ok);
    return ok ? Tovik::MessageLevel(value) : Tovik::NormalMessage;
}

void setMessage(QWidget* widget, const QString& text, Tovik::MessageLevel level, int timeout)
{
    widget->setStatusTip(text);
    const QString name = levelName(level);
    // Setting an invalid QVariant removes a dynamic property. A timeout below 1 thus leaves no
    // count, and the message stays until it is replaced.
    widget->setProperty("messageLevel", name.isEmpty() ? QVariant() : QVariant(name));
    widget->setProperty("messageTimeout", timeout >= 1 ? QVariant(timeout) : QVariant());
}

} // namespace

void KitWindow::showStatusMessage(QWidget* widget, const QString& text, Tovik::MessageLevel level, int delay,
                                  int timeout)
{
    if (!widget)
        widget = this;
    setMessage(widget, text, level, timeout);
    if (!statusRefreshTimer_) {
        statusRefreshTimer_ = new QTimer(this);
        statusRefreshTimer_->setSingleShot(true);
    }
    // The newest message wins when the timer fires, whenever it was started.
    statusRefreshTimer_->disconnect();
    connect(statusRefreshTimer_, &QTimer::timeout, this, [this, text, level] { refreshStatusMessage(text, level); });
    // A running timer is not restarted, so a stream of messages cannot put the refresh off. With a
    // delay of 500 and a second message 300 ms later, the second one shows at 500 ms.
    if (!statusRefreshTimer_->isActive())
        statusRefreshTimer_->start(delay);
    if (timeout >= 1 && !statusCountdownTimer_) {
        statusCountdownTimer_ = new QTimer(this);
        connect(statusCountdownTimer_, &QTimer::timeout, this, &KitWindow::expireStatusMessages);
        statusCountdownTimer_->start(1000);
    }
}

void KitWindow::showStatusMessage(QWidget* widget, const QString& text, Tovik::MessageLevel level, int timeoutMs)
{
    showStatusMessage(widget, text, level, 0, timeoutMs);
}

void KitWindow::expireStatusMessages()
{
    QList<QWidget*> widgets = findChildren<QWidget*>();
    // findChildren() does not include the window itself, which holds the messages given without a
    // widget.
    widgets.append(this);
    bool running = false;
    bool cleared = false;
    for (QWidget* widget : widgets) {
        const int left = widget->property("messageTimeout").toInt();
        if (left < 1)
            continue;
        if (left > 1000) {
            // A timeout of 2500 goes to 1500, then 500, and is cleared at the third tick. The
            // widgets share one timer, so a message set between two ticks can end up to a second
            // earlier.
            widget->setProperty("messageTimeout", left - 1000);
            running = true;
        } else {
            widget->setStatusTip(QString());
            widget->setProperty("messageLevel", QVariant());
            widget->setProperty("messageTimeout", QVariant());
            cleared = true;
        }
    }
    if (!running && statusCountdownTimer_) {
        delete statusCountdownTimer_;
        statusCountdownTimer_ = nullptr;
    }
    if (cleared)
        refreshStatusMessage(QString(), Tovik::NormalMessage);
}

void KitWindow::refreshStatusMessage(const QString& text, Tovik::MessageLevel level)
{
    // A given text is shown as it is; only an empty one starts the search for a stored message.
    if (!text.isEmpty()) {
        applyStatusBarMessage(text, level, 0);
        return;
    }
    QWidget* winner = nullptr;
    // The nearest widget with a message wins, so a pane's own message comes before that of the
    // window around it.
    for (QWidget* widget = focusWidget(); widget; widget = widget->parentWidget()) {
        if (!widget->statusTip().isEmpty()) {
            winner = widget;
            break;
        }
    }
    if (!winner) {
        KitView* view = currentView();
        QWidget* viewWidget = view ? view->widget() : nullptr;
        if (viewWidget && !viewWidget->statusTip().isEmpty())
            winner = viewWidget;
    }
    if (winner)
        applyStatusBarMessage(winner->statusTip(), levelOf(winner->property("messageLevel")), 0);
    else
        applyStatusBarMessage(QString(), level, 0);
}

void KitWindow::applyStatusBarMessage(const QString& text, Tovik::MessageLevel level, int timeout)
{
    if (!statusBar_)
        return;
    statusBar_->showMessage(text, timeout);
    statusBar_->setMessageLevel(levelName(level));
}

void KitWindow::setStatusMessage(const QString& message, Tovik::MessageLevel level, int timeout)
{
    setMessage(this, message, level, timeout);
    applyStatusBarMessage(message, level, timeout);
}

QVariant KitWindow::addStatusIndicator(const QVariantMap& indicator, int index)
{
    return statusBar_ ? statusBar_->addItem(indicator, index) : QVariant();
}

void KitWindow::gotoAddressBar()
{
    if (KitGroup* group = activeGroup())
        group->focusAddressBar();
}
