/*
 * Opens and closes the pop-up grid that a tool-bar button stands for. The button's default action
 * carries the name of the tool-bar entry and the number of columns, and its checked state follows
 * the pop-up: checking builds a new grid, unchecking deletes the pop-up, and a pop-up that goes
 * away by itself unchecks the action. The children of the entry are laid out row by row, and the
 * finished grid is handed to a PopupWidget below the button.
 */
#include "actions/MenuBuilder.h"

#include "app/ActionItem.h"
#include "app/CKitConfig.h"
#include "app/SuperApplication.h"
#include "kit/ActionEngine.h"
#include "kit/MainWindow.h"
#include "widgets/PopupWidget.h"

#include <QAction>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

// Runs on the action's triggered signal, which comes after the checked state has changed. The
// setChecked call made when the pop-up is destroyed emits toggled but not triggered, so closing
// does not lead back here.
void MenuBuilder::showToolBarPopup(bool checked, const QPointer<QToolButton>& button) const
{
    if (!button)
        return;
    if (!checked) {
        // The pop-up was created as a direct child of the button, which is how it is found again.
        for (PopupWidget* popup : button->findChildren<PopupWidget*>(QString(), Qt::FindDirectChildrenOnly))
            popup->deleteLater();
        return;
    }
    auto* window = qobject_cast<MainWindow*>(mainWindowOf(button));
    ActionEngine* engine = window ? window->actionEngine() : nullptr;
    QAction* action = button->defaultAction();
    if (!engine || !action)
        return;
    // A missing or zero column count becomes 1, which keeps the spans below at one or more.
    const int columns = std::max(1, action->property("Columns").toInt());
    const ActionTree* entry = topLevelToolBar(action->property("Popup").toByteArray());
    if (!entry)
        return;

    // The grid has no parent until the pop-up takes it, so the early exit for an empty grid must
    // delete it.
    auto* grid = new QWidget;
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    int row = 0;
    int column = 0;
    bool any = false;
    QList<QToolButton*> buttons;
    for (const ActionTree& child : entry->children) {
        const ActionItem& item = child.item;
        const bool separator = item.kind() == ActionItem::Separator;
        const int wanted = item.kind() == ActionItem::Action ? std::max(1, item.columns()) : 1;
        // An item that does not fit starts a new row: with 3 columns and 2 taken, one that wants 2
        // gives 3 < 4 and wraps. A separator needs a row to itself and wraps unless the current
        // row is still empty.
        if ((!separator && columns < column + wanted) || (separator && column != 0)) {
            ++row;
            column = 0;
        }
        QWidget* widget = nullptr;
        int span = 1;
        switch (item.kind()) {
        case ActionItem::Spacer:
            widget = new QWidget(grid);
            break;
        case ActionItem::Action: {
            auto* tool = new QToolButton(grid);
            // The proxy goes with its button: a pop-up opened again makes new ones.
            QAction* proxy = engine->createProxyAction(engine->findOrCreateAction(item.name), tool);
            tool->setDefaultAction(proxy);
            tool->setAutoRaise(true);
            // A click on the button leaves the keyboard focus where it was.
            tool->setFocusPolicy(Qt::NoFocus);
            tool->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
            tool->setToolButtonStyle(Qt::ToolButtonStyle(item.toolButtonStyle()));
            if (item.targetIsMenu()) {
                if (QMenu* menu = createMenu(item.target, tool)) {
                    tool->setMenu(menu);
                    tool->setPopupMode(QToolButton::MenuButtonPopup);
                }
            }
            // An item wider than the grid is cut to it: 5 wanted of 3 columns gives a span of 3.
            span = std::min(columns - column, wanted);
            widget = tool;
            buttons.append(tool);
            break;
        }
        case ActionItem::Separator:
            // A named separator is a heading, an unnamed one a line. Either fills the row, so
            // column reaches columns and the next item wraps.
            if (!item.name.isEmpty()) {
                auto* label = new QLabel(QCoreApplication::translate("MenuBuilder", item.name.constData()), grid);
                label->setTextFormat(Qt::PlainText);
                widget = label;
            } else {
                auto* line = new QFrame(grid);
                line->setFrameShape(QFrame::HLine);
                line->setFrameShadow(QFrame::Sunken);
                widget = line;
            }
            span = columns;
            break;
        default:
            // Leaves this round of the loop, not just the switch, so kinds without a widget take
            // up no cell.
            continue;
        }
        layout->addWidget(widget, row, column, 1, span);
        column += span;
        any = true;
    }
    if (!any) {
        delete grid;
        return;
    }
    auto* popup = new PopupWidget(button);
    popup->setObjectName(QStringLiteral("ToolBarPopup"));
    popup->setWidget(grid);
    window->refreshPopupActions(popup);
    const QPointer<PopupWidget> guarded(popup);
    // Choosing an action, or an entry of a button's menu, closes the pop-up, while checkable
    // actions leave it open. Deletion is deferred because the proxy sending the signal is owned by
    // a button inside the pop-up and must survive until the signal has been delivered.
    for (QToolButton* tool : buttons) {
        QAction* proxy = tool->defaultAction();
        if (!proxy->isCheckable())
            QObject::connect(proxy, &QAction::triggered, popup, [guarded] {
                if (guarded)
                    guarded->deleteLater();
            });
        if (QMenu* menu = tool->menu())
            QObject::connect(menu, &QMenu::triggered, popup, [guarded] {
                if (guarded)
                    guarded->deleteLater();
            });
    }
    // A pop-up that closes by itself (a click elsewhere) releases its button.
    QObject::connect(popup, &QObject::destroyed, action, [action] { action->setChecked(false); });
    popup->showAt(PopupWidget::Centred, PopupWidget::Below);
}
