#include "widgets/FilterEdit.h"

#include "app/ApplicationTheme.h"

#include <QElapsedTimer>
#include <QFocusEvent>
#include <QTimer>
#include <QToolButton>

FilterEdit::FilterEdit(QWidget* parent)
    : LineEdit(parent)
{
    clearButton_ = new QToolButton(this);
    clearButton_->setAutoRaise(true);
    clearButton_->setCursor(Qt::ArrowCursor);
    clearButton_->setIcon(ApplicationTheme::instance()->icon(QStringLiteral("tovik::clear")));
    clearButton_->setToolTip(tr("Clear"));
    clearButton_->hide();
    addWidget(clearButton_, true);

    delay_ = new QTimer(this);
    delay_->setSingleShot(true);
    delay_->setInterval(300);

    QLineEdit::setPlaceholderText(tr("Filter"));
    updatePlaceholderProperty(this);

    connect(clearButton_, &QToolButton::clicked, this, [this] {
        clear();
        setFocus();
    });
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        clearButton_->setVisible(!text.isEmpty());
    });
    connect(this, &QLineEdit::textChanged, this, &FilterEdit::onTextChanged);
    connect(delay_, &QTimer::timeout, this, &FilterEdit::reportFilter);
}

void FilterEdit::onTextChanged()
{
    // A fixed pause before every pass made a filter that takes a few
    // milliseconds wait 300: only a slow pass makes the next wait for typing
    // to pause.
    if (lastPassMs_ < kQuickPassMs) {
        delay_->stop();
        reportFilter();
    } else {
        delay_->start();
    }
}

void FilterEdit::reportFilter()
{
    QElapsedTimer pass;
    pass.start();
    emit filterChanged(text().trimmed());
    lastPassMs_ = pass.elapsed();
}

void FilterEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    // Deferred so that the mouse press that gave the focus does not undo the
    // selection when it is handled.
    if (reason != Qt::PopupFocusReason && reason != Qt::OtherFocusReason)
        QTimer::singleShot(0, this, &QLineEdit::selectAll);
    emit focusChanged(true, reason);
}

void FilterEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    emit focusChanged(false, event->reason());
}
