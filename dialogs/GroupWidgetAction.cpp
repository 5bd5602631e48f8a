/*
 * Builds a label and a combo box of theme-scaled minimum width, tied as buddies so that the
 * label's mnemonic focuses the combo.
 */
#include "dialogs/GroupWidgetAction.h"

#include "app/ApplicationTheme.h"

#include <QComboBox>
#include <QLabel>

QList<QWidget*> GroupWidgetAction::createWidgets(QWidget* parent)
{
    auto* label = new QLabel(tr("&Group:"), parent);
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QStringLiteral("GroupCombo"));
    label->setBuddy(combo);
    combo->setMinimumWidth(int(ApplicationTheme::instance()->scaled(combo, 118)));
    return {label, combo};
}
