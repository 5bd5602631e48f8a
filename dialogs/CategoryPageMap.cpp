/*
 * Builds dialog pages on demand, adds them to the stack when first shown and focuses the current
 * page's chosen control.
 */
#include "dialogs/CategoryPageMap.h"

#include "dialogs/CategoryPage.h"

#include <QScrollArea>
#include <QStackedWidget>

QWidget* CategoryPageMap::page(const QByteArray& key, const Builder& build)
{
    const auto found = pages_.find(key);
    // A null entry counts as found too, be it a key without a page or a page deleted since, which
    // QPointer reads as null.
    if (found != pages_.end())
        return found->second;
    QWidget* built = build ? build() : nullptr;
    pages_.emplace(key, built);
    return built;
}

bool CategoryPageMap::show(QStackedWidget* stack, QWidget* page)
{
    if (!page)
        return false;
    if (stack->indexOf(page) < 0)
        stack->addWidget(page);
    stack->setCurrentWidget(page);
    return true;
}

void CategoryPageMap::focusInitialWidget(QStackedWidget* stack)
{
    // Pages of other classes give null here and leave the focus alone.
    auto* page = dynamic_cast<CategoryPage*>(stack->currentWidget());
    if (page && page->initialFocusWidget())
        page->initialFocusWidget()->setFocus();
}

QWidget* CategoryPageMap::scrolling(QStackedWidget* stack)
{
    auto* area = new QScrollArea(stack->parentWidget());
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(stack);
    return area;
}
