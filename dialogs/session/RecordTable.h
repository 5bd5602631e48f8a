#pragma once

#include <QString>

class QHBoxLayout;
class QPushButton;
class QTableWidget;
class QWidget;

// The look shared by the session dialog's tables of records (port forwardings,
// environment variables): read-only rows selected whole and one at a time,
// a left-aligned header whose last column stretches, no row numbers, and the
// "Add", "Modify", "Remove" buttons below.
namespace RecordTable {

void setUp(QTableWidget* table);

struct Buttons {
    QPushButton* add = nullptr;
    QPushButton* modify = nullptr;
    QPushButton* remove = nullptr;
    QHBoxLayout* row = nullptr;
};
// Made with the parent; a double click on a cell acts as "Modify".
Buttons makeButtons(QTableWidget* table, QWidget* parent);

// The text of a cell; empty for a missing one.
QString cellText(QTableWidget* table, int row, int column);
// A new cell of that text, with the text as tool tip, replacing what was there.
void setCell(QTableWidget* table, int row, int column, const QString& text);

} // namespace RecordTable
