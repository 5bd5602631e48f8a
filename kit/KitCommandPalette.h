#pragma once

#include <QFrame>
#include <QString>

// The command palette of a main window, made by the actions layer (through
// KitHooks). It deletes itself when it closes.
class KitCommandPalette : public QFrame {
    Q_OBJECT

public:
    using QFrame::QFrame;

    // Drops the current providers and filters by the text; the text selects
    // the palette's mode.
    virtual void setFilterText(const QString& text) = 0;
};
