/*
 * Gives record tables a common look, a row of buttons and access to their cells as text. setUp()
 * turns off editing in place, so changes have to come through code such as setCell().
 * makeButtons() wires only the double click; what the buttons do is left to the caller.
 */
#include "dialogs/session/RecordTable.h"

#include "app/WidgetUtils.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

namespace RecordTable {

void setUp(QTableWidget* table)
{
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setWordWrap(false);
    QHeaderView* header = table->horizontalHeader();
    header->setVisible(true);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setHighlightSections(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(true);
    table->verticalHeader()->setVisible(false);
}

Buttons makeButtons(QTableWidget* table, QWidget* parent)
{
    Buttons buttons;
    buttons.add = new QPushButton(QCoreApplication::translate("SessionDialog", "&Add..."), parent);
    buttons.modify = new QPushButton(QCoreApplication::translate("SessionDialog", "&Modify..."), parent);
    buttons.remove = new QPushButton(QCoreApplication::translate("SessionDialog", "&Remove"), parent);
    // The row has no parent yet; the caller must add it to a layout, which then owns it.
    buttons.row = new QHBoxLayout;
    buttons.row->addWidget(buttons.add);
    buttons.row->addWidget(buttons.modify);
    buttons.row->addWidget(buttons.remove);
    // click() does nothing on a disabled button, so a double click obeys the state of "Modify".
    QObject::connect(table, &QTableWidget::cellDoubleClicked, buttons.modify, &QPushButton::click);
    return buttons;
}

QString cellText(QTableWidget* table, int row, int column)
{
    // item() returns null for a cell that was never set.
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

void setCell(QTableWidget* table, int row, int column, const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    // Hosts and values come from outside: the tool tip shows them as typed.
    item->setToolTip(plainToolTip(text));
    // The table takes ownership of the item and deletes the one it replaces; the row must already
    // exist.
    table->setItem(row, column, item);
}

} // namespace RecordTable
