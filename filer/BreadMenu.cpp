#include "filer/BreadMenu.h"

#include "filer/BreadButton.h"

#include <QSignalBlocker>

BreadMenu::BreadMenu(BreadButton* crumb, QWidget* parent)
    : QMenu(parent)
    , crumb_(crumb)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // The click that closes the menu must not reach the crumb below it.
    setAttribute(Qt::WA_NoMouseReplay);
    setFocusPolicy(Qt::NoFocus);
}

BreadButton* BreadMenu::crumb() const
{
    return crumb_;
}

void BreadMenu::refill(QMenu* menu, const std::function<void()>& fill)
{
    if (!menu->isVisible()) {
        fill();
        return;
    }
    // It must not announce that it hides or shows: its fillers and the
    // crumb bar's close timer run on that.
    const QSignalBlocker quiet(menu);
    // A submenu is opened again by the menu it hangs from, so that a chosen
    // entry still reaches the menus above it.
    auto* opener = qobject_cast<QMenu*>(menu->parentWidget());
    if (!opener || !opener->isVisible() || opener->activeAction() != menu->menuAction())
        opener = nullptr;
    const QPoint at = menu->pos();
    menu->hide();
    fill();
    if (opener)
        opener->setActiveAction(menu->menuAction());
    else
        menu->popup(at);
}
