/*
 * Builds one list row for a view and keeps its icon, title, state mark and hover buttons up to
 * date. The kind of window found above the parent at construction decides whether there is an
 * action button and which notifications the row listens to. Editor state and terminal channel
 * changes both become dynamic properties of the mark, followed by a restyle. Clicks leave as
 * signals carrying the view, and pointer entry and exit show and hide the buttons, except while
 * the channel menu is open.
 */
#include "panes/SessionController.h"

#include "app/ApplicationTheme.h"
#include "kit/EditorViewAccess.h"
#include "kit/KitView.h"
#include "kit/KitWindow.h"
#include "transport/SyncInputCenter.h"
#include "widgets/HtmlLabel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QToolButton>

namespace {

// Gives an empty icon when there is no theme instance or the name is empty, so callers need no
// check of their own.
QIcon controllerIcon(const QString& name)
{
    ApplicationTheme* theme = ApplicationTheme::instance();
    return theme && !name.isEmpty() ? theme->icon(name) : QIcon();
}

} // namespace

SessionController::SessionController(KitView* view, QWidget* parent)
    : QWidget(parent)
    , view_(view)
{
    setObjectName(QStringLiteral("SessionController"));
    createWidgets();
    connectSignals();
}

void SessionController::createWidgets()
{
    iconLabel_ = new QLabel(this);
    iconLabel_->setObjectName(QStringLiteral("IconLabel"));
    titleLabel_ = new HtmlLabel(this);
    titleLabel_->setObjectName(QStringLiteral("TitleLabel"));
    closeButton_ = new QToolButton(this);
    closeButton_->setObjectName(QStringLiteral("CloseButton"));
    stateLabel_ = new QLabel(this);
    stateLabel_->setObjectName(QStringLiteral("StateLabel"));
    // Empty: it is as wide as the theme's mark for the row's state, and an
    // unmarked row gives all its room to the title.
    stateLabel_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // The parent must already sit inside its window here, as the kind is looked up through it.
    // With no window, or one of kind Other, actionButton_ stays null, which is why later uses test
    // it.
    KitWindow* window = findKitWindow(parentWidget());
    const KitKind kit = window ? window->kind() : KitKind::Other;
    if (kit != KitKind::Other) {
        const bool editor = kit == KitKind::Editor;
        actionButton_ = new QToolButton(this);
        // The click handler reads this object name to choose between saving and the channel menu,
        // so a rename has to be made in both places.
        actionButton_->setObjectName(editor ? QStringLiteral("SaveButton") : QStringLiteral("SyncInputButton"));
        actionButton_->setIcon(controllerIcon(editor ? QStringLiteral("tovik::saveSmall")
                                                     : QStringLiteral("tovik::syncInputSmall")));
        actionButton_->setToolTip(editor ? tr("Save") : tr("Sync Input"));
        actionButton_->setAutoRaise(true);
        actionButton_->hide();
    }
    // Mouse events over the labels go to the row beneath them, as if the labels were not there.
    for (QWidget* label : {static_cast<QWidget*>(iconLabel_), static_cast<QWidget*>(titleLabel_),
                           static_cast<QWidget*>(stateLabel_)})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    titleLabel_->setTextFormat(Qt::PlainText);
    titleLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titleLabel_->setElideMode(Qt::ElideRight);
    closeButton_->setIcon(controllerIcon(QStringLiteral("tovik::close")));
    closeButton_->setToolTip(tr("Close"));
    closeButton_->setAutoRaise(true);
    closeButton_->hide();

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->setContentsMargins(0, 0, 0, 0);
    if (actionButton_)
        buttons->addWidget(actionButton_);
    buttons->addWidget(closeButton_);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(stateLabel_);
    row->addWidget(iconLabel_);
    row->addWidget(titleLabel_);
    row->addLayout(buttons);
}

void SessionController::connectSignals()
{
    connect(closeButton_, &QToolButton::clicked, this, [this] { Q_EMIT closeRequested(view_); });
    if (actionButton_) {
        connect(actionButton_, &QToolButton::clicked, this, [this] {
            if (actionButton_->objectName() == QLatin1String("SaveButton"))
                Q_EMIT saveRequested(view_);
            else
                showChannelMenu();
        });
    }
    KitWindow* window = findKitWindow(parentWidget());
    const KitKind kit = window ? window->kind() : KitKind::Other;
    auto* editor = dynamic_cast<EditorViewAccess*>(view_);
    // An editor row whose view does not offer EditorViewAccess gets no connection, and its state
    // mark stays unset.
    if (kit == KitKind::Editor && editor) {
        editor->connectPropertyChanged(this, [this](const char* name, const QVariant&, const QVariant& newValue) {
            onViewPropertyChanged(name, newValue);
        });
    } else if (kit == KitKind::Terminal) {
        // The centre is shared by the terminal rows, so onChannelJoined has to pick out the joins
        // of its own view.
        connect(SyncInputCenter::instance(), &SyncInputCenter::viewJoined, this, &SessionController::onChannelJoined);
    }
}

QString SessionController::title() const
{
    return titleLabel_->storedText();
}

void SessionController::setIconAndTitle(const QIcon& icon, const QString& title, FuzzyMatcher* matcher)
{
    const int side = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    iconLabel_->setPixmap(icon.pixmap(side, side, QIcon::Normal, QIcon::Off));
    // The fixed square keeps titles aligned from row to row even when an icon is null or smaller
    // than asked for.
    iconLabel_->setFixedSize(side, side);
    if (title != titleLabel_->storedText())
        titleLabel_->setText(title);
    // Matchers are compared by pointer; handing in the same one again asks for no repaint.
    if (matcher != titleLabel_->matcher()) {
        titleLabel_->setMatcher(matcher);
        titleLabel_->update();
    }
}

// Style-sheet rules that select on a dynamic property are not evaluated again when it changes, so
// the mark has to be unpolished and polished after each change.
void SessionController::restyleState()
{
    stateLabel_->style()->unpolish(stateLabel_);
    stateLabel_->style()->polish(stateLabel_);
}

void SessionController::onViewPropertyChanged(const char* name, const QVariant& newValue)
{
    if (qstrcmp(name, "State") != 0)
        return;
    stateLabel_->setProperty("state", newValue);
    restyleState();
}

void SessionController::onChannelJoined(QObject* view, int channel)
{
    if (!view_ || view != view_->widget())
        return;
    static const char* const names[] = {"A", "B", "C", "D"};
    // Channel 1 takes names[0], "A", and channel 4 takes "D". Any other number, such as 0, gives
    // an invalid QVariant, which removes the property so that no channel rule matches.
    stateLabel_->setProperty("channel", channel >= 1 && channel <= 4 ? QVariant(QString::fromLatin1(names[channel - 1]))
                                                                     : QVariant());
    restyleState();
}

// Needs actionButton_, so it must not be called on a row built without one. Each entry carries its
// channel number as data, 0 standing for leaving them all, and the chosen number goes out with
// syncInputRequested.
void SessionController::showChannelMenu()
{
    QMenu menu;
    const QStringList texts{tr("Join Channel &A"), tr("Join Channel &B"), tr("Join Channel &C"), tr("Join Channel &D")};
    for (int channel = 1; channel <= 4; ++channel) {
        QAction* entry = menu.addAction(controllerIcon(SyncInputCenter::syncChannelIconName(channel)),
                                        texts.at(channel - 1));
        entry->setData(channel);
    }
    menu.addSeparator();
    menu.addAction(tr("Leave all channels"))->setData(0);
    connect(&menu, &QMenu::triggered, this,
            [this](QAction* action) { Q_EMIT syncInputRequested(view_, action->data().toInt()); });
    // exec() runs its own event loop, in which the row can get a leave event. The flag makes
    // leaveEvent keep the buttons shown until the menu closes.
    menuOpen_ = true;
    actionButton_->setAutoRaise(false);
    menu.exec(actionButton_->mapToGlobal(QPoint(0, actionButton_->height())));
    menuOpen_ = false;
    actionButton_->setAutoRaise(true);
    // The popup held the mouse meanwhile, so the button is sent a Leave to drop its hover look.
    // Both buttons are then hidden until the pointer enters the row again.
    QCoreApplication::postEvent(actionButton_, new QEvent(QEvent::Leave));
    closeButton_->hide();
    actionButton_->hide();
}

void SessionController::enterEvent(QEvent* event)
{
    closeButton_->show();
    if (actionButton_)
        actionButton_->show();
    QWidget::enterEvent(event);
}

void SessionController::leaveEvent(QEvent* event)
{
    closeButton_->setVisible(menuOpen_);
    if (actionButton_)
        actionButton_->setVisible(menuOpen_);
    QWidget::leaveEvent(event);
}

QSize SessionController::sizeHint() const
{
    // Measured with the close button shown, so hovering never changes a row's height.
    const bool hidden = closeButton_->isHidden();
    closeButton_->setVisible(true);
    const QSize size = QWidget::sizeHint();
    closeButton_->setHidden(hidden);
    return size;
}
