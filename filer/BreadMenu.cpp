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

void BreadMenu::refit(QMenu* menu)
{
    if (!menu->isVisible())
        return;
    // A shown menu grows with each entry past the screen's edge and does
    // not scroll; placing it again sizes it to the screen. It must not
    // announce itself again: its fillers run on that.
    const QSignalBlocker quiet(menu);
    menu->popup(menu->pos());
}
