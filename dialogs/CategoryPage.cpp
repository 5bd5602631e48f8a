/*
 * A new page has no initial focus widget until one is set.
 */
#include "dialogs/CategoryPage.h"

CategoryPage::CategoryPage(QWidget* parent)
    : QWidget(parent)
{
}

CategoryPage::~CategoryPage() = default;
