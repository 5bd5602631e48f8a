/*
 * Lays out the strip of transfer labels and ties its height and lifetime to them. The labels are
 * direct children of the bar, and that child list is the only record of them: lookups, updates and
 * the check for emptiness all search it. addLabel and updateLabel fetch the transfer's row from
 * the TransferCenter by uuid and hand it to the label. The destruction of a label leads through a
 * queued call to closeWhenEmpty, and closing deletes the bar.
 */
#include "transfer/TransferBar.h"

#include "app/ApplicationTheme.h"
#include "app/SuperApplication.h"
#include "kit/MainWindow.h"
#include "transfer/TransferCenter.h"
#include "transfer/TransferLabel.h"

#include <QBoxLayout>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>
#include <QToolButton>

TransferBar::TransferBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TransferBar"));
    setAttribute(Qt::WA_StyledBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    // Ignored keeps long labels from forcing the window wider: the bar takes the width it is
    // given.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* closeButton = new QToolButton(this);
    closeButton->setObjectName(QStringLiteral("CloseButton"));
    closeButton->setToolTip(tr("Close"));
    if (ApplicationTheme* theme = ApplicationTheme::instance())
        closeButton->setIcon(theme->icon(QStringLiteral("tovik::close")));
    closeButton->setAutoRaise(true);
    closeButton->setFocusPolicy(Qt::NoFocus);
    auto* open = new QToolButton(this);
    open->setObjectName(QStringLiteral("OpenButton"));
    open->setText(tr("&Show All"));
    open->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Labels are inserted before this stretch, so they gather at the left while the two buttons
    // stay at the right edge.
    layout->addStretch();
    layout->addWidget(open);
    layout->addWidget(closeButton);
    connect(closeButton, &QToolButton::clicked, this, &QWidget::close);
    connect(open, &QToolButton::clicked, this, [this] {
        // Deletion on close is deferred to the event loop, so the bar still exists when the signal
        // goes out on the next line.
        close();
        Q_EMIT showTransferPaneRequest();
    });
}

TransferBar::~TransferBar()
{
    // The focus goes back to the window's active view.
    if (auto* window = qobject_cast<MainWindow*>(mainWindowOf(parent())))
        window->scheduleKitRefresh();
}

void TransferBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show opens the bar from height zero; hiding and showing it again leaves the
    // height alone.
    if (shown_)
        return;
    shown_ = true;
    setMaximumHeight(0);
    // Waiting for the event loop lets labels added in the same pass count in sizeHint().
    QTimer::singleShot(0, this, [this] {
        auto* animation = new QPropertyAnimation(this, "maximumHeight", this);
        animation->setStartValue(0);
        animation->setEndValue(sizeHint().height());
        animation->setEasingCurve(QEasingCurve::OutQuad);
        animation->setDuration(0);
        // Connected before start(), because an animation with duration 0 can finish inside that
        // call.
        connect(animation, &QAbstractAnimation::finished, this, [this] { opened_ = true; });
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

bool TransferBar::event(QEvent* event)
{
    // Once open, the bar keeps the height its labels need: a label whose
    // second line came after the bar opened is not squeezed into the height
    // of one line, and the column gives the bar no more than that. (Another
    // event may delete the bar: nothing is read after it.)
    if (event->type() != QEvent::LayoutRequest)
        return QWidget::event(event);
    const bool handled = QWidget::event(event);
    // Before opened_ is set, a layout request must not lift the zero height that showEvent put in
    // place.
    if (opened_)
        setMaximumHeight(sizeHint().height());
    return handled;
}

void TransferBar::addLabel(const QString& uuid)
{
    TransferCenter* center = TransferCenter::instance();
    QStandardItem* item = center ? center->findItem(uuid) : nullptr;
    if (!item)
        return;
    setUpdatesEnabled(false);
    auto* label = new TransferLabel(uuid, this);
    // Queued, so closeWhenEmpty counts after the destructor has taken the label out of the child
    // list.
    connect(label, &QObject::destroyed, this, &TransferBar::closeWhenEmpty, Qt::QueuedConnection);
    label->updateFromItem(item);
    static_cast<QBoxLayout*>(layout())->insertWidget(0, label);
    label->show();
    const QPointer<TransferBar> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->setUpdatesEnabled(true);
    });
}

QWidget* TransferBar::findLabel(const QString& uuid) const
{
    for (TransferLabel* label : findChildren<TransferLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (label->uuid() == uuid)
            return label;
    }
    return nullptr;
}

// The label goes at the next pass of the event loop and findLabel still returns it until then; an
// unknown uuid does nothing.
void TransferBar::removeLabel(const QString& uuid)
{
    if (QWidget* label = findLabel(uuid))
        label->deleteLater();
}

void TransferBar::onShowTransferPane(QObject* context, std::function<void()> handler)
{
    connect(this, &TransferBar::showTransferPaneRequest, context, std::move(handler));
}

void TransferBar::updateLabel(const QString& uuid)
{
    // The cast holds because findLabel returns either a TransferLabel or null.
    auto* label = static_cast<TransferLabel*>(findLabel(uuid));
    TransferCenter* center = TransferCenter::instance();
    QStandardItem* item = center ? center->findItem(uuid) : nullptr;
    if (label && item)
        label->updateFromItem(item);
}

void TransferBar::closeWhenEmpty()
{
    if (findChildren<TransferLabel*>(QString(), Qt::FindDirectChildrenOnly).isEmpty())
        close();
}
