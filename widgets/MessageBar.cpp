/*
 * Turns option maps into rows of icon, text and buttons, and reports how the user answered.
 * Setting or adding options goes through setExpanded, which decides which messages may show, and
 * on to updateMessages, which builds the rows still lacking. A "visible" entry in each map records
 * that the message was handled, so the entries and the rows in the column must be cleared
 * together. Standard buttons, the close button and the timeout all emit clicked and then close the
 * bar, which shrinks before it goes.
 */
#include "widgets/MessageBar.h"

#include "app/ApplicationTheme.h"
#include "app/WidgetUtils.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

struct ButtonPair {
    Tovik::StandardButton own;
    QDialogButtonBox::StandardButton box;
};

// Read in both directions: updateMessages turns the caller's button bits into box buttons, and
// onButtonBoxClicked turns the clicked box button back.
const ButtonPair buttonTable[] = {
    {Tovik::OkButton, QDialogButtonBox::Ok},
    {Tovik::YesButton, QDialogButtonBox::Yes},
    {Tovik::YesToAllButton, QDialogButtonBox::YesToAll},
    {Tovik::NoButton, QDialogButtonBox::No},
    {Tovik::NoToAllButton, QDialogButtonBox::NoToAll},
    {Tovik::AbortButton, QDialogButtonBox::Abort},
    {Tovik::ApplyButton, QDialogButtonBox::Apply},
    {Tovik::CancelButton, QDialogButtonBox::Cancel},
    {Tovik::CloseButton, QDialogButtonBox::Close},
    {Tovik::DiscardButton, QDialogButtonBox::Discard},
    {Tovik::HelpButton, QDialogButtonBox::Help},
    {Tovik::IgnoreButton, QDialogButtonBox::Ignore},
    {Tovik::ResetButton, QDialogButtonBox::Reset},
    {Tovik::RestoreButton, QDialogButtonBox::RestoreDefaults},
    {Tovik::RetryButton, QDialogButtonBox::Retry},
};

const int MinimumTimeoutMs = 5000;

QIcon messageBarIcon(const QString& name)
{
    ApplicationTheme* theme = ApplicationTheme::instance();
    return theme ? theme->icon(name) : QIcon();
}

// The value for the icon label's "state" property. Errors and critical messages share one state;
// an unknown level gives an empty string.
QString levelState(int level)
{
    switch (level) {
    case Tovik::InfoMessage:
        return QStringLiteral("Information");
    case Tovik::QuestionMessage:
        return QStringLiteral("Question");
    case Tovik::WarningMessage:
        return QStringLiteral("Warning");
    case Tovik::ErrorMessage:
    case Tovik::CriticalMessage:
        return QStringLiteral("Critical");
    default:
        return QString();
    }
}

} // namespace

MessageBar::MessageBar()
    : QWidget(nullptr)
{
    setObjectName(QStringLiteral("MessageBar"));
    setAttribute(Qt::WA_StyledBackground);
    // The bar must be created with new, and pointers to it are no longer valid once it has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    // Ignoring the width hint keeps a long message from forcing the surrounding layout wider.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    closeButton_ = new QToolButton(this);
    closeButton_->setObjectName(QStringLiteral("CloseButton"));
    closeButton_->setToolTip(tr("Close"));
    // Clicking the bar's own buttons must not take the keyboard focus from the widget the user is
    // working in.
    closeButton_->setFocusPolicy(Qt::NoFocus);
    expandButton_ = new QToolButton(this);
    expandButton_->setObjectName(QStringLiteral("ExpandButton"));
    expandButton_->setToolTip(tr("Expand"));
    expandButton_->setFocusPolicy(Qt::NoFocus);
    expandButton_->setIcon(messageBarIcon(QStringLiteral("tovik::shrink")));

    column_ = new QVBoxLayout();
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(style()->pixelMetric(QStyle::PM_LayoutLeftMargin), 0,
                               style()->pixelMetric(QStyle::PM_LayoutRightMargin), 0);
    layout->setSpacing(0);
    layout->addLayout(column_);
    layout->addWidget(expandButton_);
    layout->addWidget(closeButton_);

    connect(closeButton_, &QToolButton::clicked, this, [this] {
        // Emitted before closing, while the bar is still intact. The timeout clicks this button
        // too, so listeners see an expired message as Cancel.
        emit clicked(Tovik::CancelButton, QString());
        close();
    });
    connect(expandButton_, &QToolButton::clicked, this, [this] { setExpanded(!expanded_); });
    // The owner's main window refreshes its kit focus when a bar goes; that
    // window lives above this layer and listens to destroyed itself.
}

void MessageBar::setOptions(const QVariantMap& options)
{
    id_ = options.value(QStringLiteral("id")).toString();
    messages_ = {options};
    setExpanded(false);
}

void MessageBar::addOptions(const QVariantMap& options)
{
    // The bar takes the id of the newest message, so an earlier id is no longer reported.
    id_ = options.value(QStringLiteral("id")).toString();
    messages_.append(options);
    // Keeps the current mode: expanded, the new message gets a row beside the existing ones;
    // collapsed, the old row is cleared and only the new one is built.
    setExpanded(expanded_);
}

void MessageBar::setExpanded(bool expand)
{
    // With fewer than two messages there is nothing to expand, so the request is overridden.
    const bool expanded = messages_.size() < 2 ? false : expand;
    if (!expanded) {
        // Without this, updateMessages would take the cleared rows for existing ones and skip
        // their messages.
        for (QVariantMap& message : messages_)
            message.remove(QStringLiteral("visible"));
        clearLayout(column_, true);
    }
    expanded_ = expanded;
    if (messages_.size() < 2) {
        expandButton_->hide();
    } else {
        expandButton_->setIcon(messageBarIcon(expanded ? QStringLiteral("tovik::shrink") : QStringLiteral("tovik::expand")));
        expandButton_->setToolTip(expanded ? tr("Shrink") : tr("Expand"));
        expandButton_->show();
    }
    updateMessages();
}

void MessageBar::updateMessages()
{
    closeButton_->hide();
    QStyle* s = style();
    for (int i = 0; i < messages_.size(); ++i) {
        QVariantMap& message = messages_[i];
        // Collapsed, only the last message in the list gets a row.
        if (!(expanded_ || i == messages_.size() - 1))
            continue;
        if (message.value(QStringLiteral("visible")).toBool())
            continue;
        const QString text = message.value(QStringLiteral("text")).toString().trimmed();
        if (!text.isEmpty()) {
            QLabel* iconLabel = nullptr;
            // An explicit icon takes precedence over a level. A null icon still leaves an empty
            // label of the same size in the row.
            if (message.contains(QStringLiteral("icon")) || message.contains(QStringLiteral("level"))) {
                iconLabel = new QLabel();
                iconLabel->setObjectName(QStringLiteral("IconLabel"));
                ApplicationTheme* theme = ApplicationTheme::instance();
                iconLabel->setFixedSize(theme ? theme->iconSize(this) : QSize(16, 16));
                // The pixmap is made at the style's small icon size, the label has the theme's
                // size; scaling fits one to the other.
                iconLabel->setScaledContents(true);
                iconLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
                if (message.contains(QStringLiteral("icon"))) {
                    const QIcon icon = message.value(QStringLiteral("icon")).value<QIcon>();
                    if (!icon.isNull()) {
                        const int side = s->pixelMetric(QStyle::PM_SmallIconSize);
                        iconLabel->setPixmap(icon.pixmap(QSize(side, side), QIcon::Normal, QIcon::Off));
                    }
                } else {
                    iconLabel->setProperty("state", levelState(message.value(QStringLiteral("level")).toInt()));
                }
            }
            auto* textLabel = new QLabel();
            // The default format would detect markup in the text and render it as rich text.
            textLabel->setTextFormat(Qt::PlainText);
            textLabel->setText(text);
            // The time is that of building the row, so a row rebuilt after collapsing carries a
            // later time.
            textLabel->setToolTip(plainToolTip(QStringLiteral("[%1] %2").arg(
                QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), text)));

            const int buttons = message.value(QStringLiteral("buttons")).toInt();
            QDialogButtonBox* box = nullptr;
            if (message.contains(QStringLiteral("buttons")) || message.contains(QStringLiteral("userButtons"))) {
                box = new QDialogButtonBox();
                QDialogButtonBox::StandardButtons standard;
                for (const ButtonPair& pair : buttonTable) {
                    // Cancel gets no button in the box; the bar's close button stands in for it
                    // below.
                    if (pair.own != Tovik::CancelButton && (buttons & pair.own))
                        standard |= pair.box;
                }
                box->setStandardButtons(standard);
                for (const QString& user : message.value(QStringLiteral("userButtons")).toStringList()) {
                    if (!user.trimmed().isEmpty())
                        box->addButton(user, QDialogButtonBox::ActionRole);
                }
                connect(box, &QDialogButtonBox::clicked, this, &MessageBar::onButtonBoxClicked);
            }

            auto* row = new QHBoxLayout();
            row->setContentsMargins(0, s->pixelMetric(QStyle::PM_LayoutTopMargin) / 2,
                                    s->pixelMetric(QStyle::PM_LayoutRightMargin) / 2,
                                    s->pixelMetric(QStyle::PM_LayoutBottomMargin) / 2);
            row->setSpacing(s->pixelMetric(QStyle::PM_DefaultLayoutSpacing));
            if (iconLabel)
                row->addWidget(iconLabel);
            row->addWidget(textLabel);
            row->addStretch(1);
            if (box)
                row->addWidget(box);
            // Keeps the oldest message on top. Example with three texts: collapsed, the row of
            // message 2 sits at position 0; on expanding, message 0 goes in at min(0, 1) = 0 and
            // message 1 at min(1, 2) = 1, which pushes message 2 to the end.
            column_->insertLayout(std::min(i, column_->count()), row);

            // A message offering standard buttons without Cancel has to be answered: it brings
            // neither a close button nor a timeout. User buttons alone leave the mask at 0, so
            // such a message can be dismissed.
            if (buttons == 0 || (buttons & Tovik::CancelButton)) {
                const int timeout = message.value(QStringLiteral("timeout")).toInt();
                if (timeout > 0) {
                    if (!timer_) {
                        timer_ = new QTimer(this);
                        timer_->setSingleShot(true);
                        connect(timer_, &QTimer::timeout, closeButton_, &QToolButton::click);
                    }
                    // The messages share one timer, so a newer timeout restarts it. A timeout of
                    // 2000 is raised to 5000, while 8000 stays as it is.
                    timer_->start(std::max(timeout, MinimumTimeoutMs));
                } else if (timer_) {
                    // A dismissible message without a timeout cancels the pending one, since
                    // expiry would close the whole bar and this message with it.
                    timer_->stop();
                    timer_->deleteLater();
                    timer_ = nullptr;
                }
                closeButton_->show();
            }
        }
        // Messages with blank text are marked as well, although they get no row.
        message.insert(QStringLiteral("visible"), true);
    }
}

void MessageBar::onButtonBoxClicked(QAbstractButton* button)
{
    // The signal carries only the button, so the box comes from sender(); a direct call finds none
    // and does nothing.
    auto* box = qobject_cast<QDialogButtonBox*>(sender());
    if (!box)
        return;
    const QDialogButtonBox::StandardButton standard = box->standardButton(button);
    // Buttons added with a custom text have no standard value. They are reported by their text and
    // leave the bar open, so the receiver decides whether to close it.
    if (standard == QDialogButtonBox::NoButton) {
        emit clicked(Tovik::UserButton, button->text());
        return;
    }
    Tovik::StandardButton own = Tovik::NoneButton;
    for (const ButtonPair& pair : buttonTable) {
        if (standard & pair.box) {
            own = pair.own;
            break;
        }
    }
    emit clicked(own, QString());
    close();
}

// Compares the exact text, including any mnemonic ampersand, and returns null when nothing
// matches. Messages without a built row have no buttons to find.
QAbstractButton* MessageBar::findButton(const QString& text) const
{
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Closing takes two passes: the first is refused and starts the animation, whose end sets closing_
// and calls close() again; that pass is accepted and lets the bar be deleted.
void MessageBar::closeEvent(QCloseEvent* event)
{
    if (closing_) {
        event->accept();
        return;
    }
    event->ignore();
    // One animation at a time: a second close while shrinking waits for it.
    if (findChild<QPropertyAnimation*>())
        return;
    auto* animation = new QPropertyAnimation(this, "maximumHeight", this);
    // The maximum height is normally far above the real one, so starting from it would show no
    // shrinking for most of the animation.
    animation->setStartValue(sizeHint().height());
    animation->setEndValue(0);
    animation->setDuration(200);
    animation->setEasingCurve(QEasingCurve::OutQuad);
    connect(animation, &QPropertyAnimation::finished, this, [this] {
        closing_ = true;
        close();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
