#pragma once

#include "app/AbstractKitWindow.h"

// One kit of a main window ("Terminal", "Editor") in the window's kit stack.
// The application routes the input of the kit's widgets to its eventFilter
// first; the kit as it stands lets everything through.
class KitWindow : public AbstractKitWindow {
    Q_OBJECT

public:
    explicit KitWindow(const QString& kind, QWidget* parent = nullptr);

    bool eventFilter(QObject* watched, QEvent* event) override;
};
