#include "filer/BreadMenu.h"

#include "filer/BreadButton.h"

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
