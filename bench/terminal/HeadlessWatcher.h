#pragma once

#include "terminal/emulator/CommanderWatcher.h"

#include <QColor>
#include <QPoint>

// Stands in for the view in the headless tools: there is no view to ask, so
// every question gets the answer of an absent one.
class HeadlessWatcher : public CommanderWatcher {
public:
    int mapToScreenColumn(QPoint) override { return -1; }
    QPoint mapToScreenPoint(QPoint) override { return QPoint(); }
    int mapToScreenRow(QPoint) override { return -1; }
    QColor requestWindowColor(const QString&, bool) override { return QColor(); }
};
