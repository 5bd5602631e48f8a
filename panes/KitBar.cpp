/*
 * Fills the window's side tool bar with one button per kit and turns a checked button into
 * kitActivated(index). addKit builds a button, remembers it in entries_ and joins it to an
 * exclusive group; setCurrentKit finds it there and checks it. User clicks and calls from the
 * window therefore take the same toggled path.
 */
#include "panes/KitBar.h"

#include "kit/KitFactory.h"
#include "kit/MainWindow.h"

#include <QAction>
#include <QButtonGroup>
#include <QLayout>
#include <QToolButton>

KitBar::KitBar(QWidget* parent)
    : KitSwitcher(parent)
{
    setObjectName(QStringLiteral("KitBar"));
    setWindowTitle(barOrPaneTitle(QStringLiteral("KitBar")));
    setAttribute(Qt::WA_DeleteOnClose);
    setAllowedAreas(Qt::LeftToolBarArea | Qt::RightToolBarArea);
    setFloatable(false);
    layout()->setContentsMargins(0, 0, 0, 0);
    layout()->setSpacing(0);
}

void KitBar::addKit(int index, const QString& kind, const QString& iconName)
{
    auto* main = qobject_cast<MainWindow*>(parentWidget());
    // Icons and shortcut texts come from the MainWindow's actions, so with any other parent no
    // button is made.
    if (!main)
        return;
    QByteArray actionName;
    switch (kitKindNamed(kind)) {
    case KitKind::Editor: actionName = "Window.ActivateEditor"; break;
    case KitKind::Terminal: actionName = "Window.ActivateTerminal"; break;
    case KitKind::Other: break;
    }
    const QString title = tr(kind.toUtf8().constData());
    QAction* action = main->findAction(actionName);
    auto* button = new QToolButton(this);
    button->setText(title);
    QIcon icon = action ? action->icon() : QIcon();
    if (icon.isNull() && !iconName.isEmpty())
        icon = QIcon(iconName);
    button->setIcon(icon);
    button->setToolTip(QStringLiteral("%1 (%2)").arg(title, action ? main->shortcutTextOf(action, Tovik::KeyModes(1))
                                                                   : QString()));
    button->setCheckable(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setProperty("kit", kind);
    entries_.append({index, kind, button});
    if (!buttons_) {
        buttons_ = new QButtonGroup(this);
        buttons_->setExclusive(true);
    }
    buttons_->addButton(button);
    // The stretching spacer stays last and buttons go in before it, which keeps them packed in the
    // order they were added.
    if (!spacer_) {
        auto* spacer = new QWidget(this);
        spacer->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        spacer_ = addWidget(spacer);
    }
    insertWidget(spacer_, button);
    // toggled also fires for the button the group unchecks, so only the checked one reports;
    // checking an already checked button emits nothing.
    connect(button, &QToolButton::toggled, this, [this, index](bool checked) {
        if (checked)
            Q_EMIT kitActivated(index);
    });
}

void KitBar::setCurrentKit(int index)
{
    if (QToolButton* button = buttonOf(index))
        button->setChecked(true);
}

QToolButton* KitBar::buttonOf(int index) const
{
    for (const Entry& entry : entries_) {
        if (entry.index == index)
            return entry.button;
    }
    return nullptr;
}
