/*
 * Keeps window, view and pane classes in three process-wide lists, appended without a check for
 * duplicates and handed out by reference in order of registration.
 */
#include "kit/KitClasses.h"

namespace {

struct Registry {
    QList<KitClasses::WindowClass> windows;
    QList<KitClasses::ViewClass> views;
    QList<KitClasses::PaneClass> panes;
};

// Built on the first call, whichever function makes it.
Registry& registry()
{
    static Registry instance;
    return instance;
}

} // namespace

void KitClasses::addWindow(const WindowClass& windowClass)
{
    registry().windows.append(windowClass);
}

void KitClasses::addView(const ViewClass& viewClass)
{
    registry().views.append(viewClass);
}

void KitClasses::addPane(const PaneClass& paneClass)
{
    registry().panes.append(paneClass);
}

// References handed out earlier stay valid and see empty lists.
void KitClasses::clear()
{
    registry() = Registry();
}

const QList<KitClasses::WindowClass>& KitClasses::windows()
{
    return registry().windows;
}

const QList<KitClasses::ViewClass>& KitClasses::views()
{
    return registry().views;
}

const QList<KitClasses::PaneClass>& KitClasses::panes()
{
    return registry().panes;
}
