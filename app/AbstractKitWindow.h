#pragma once

#include <QMainWindow>

// What the application's input routing needs of a kit window: the kit sees the
// key, mouse-button and shortcut-override events of its widgets first, in its
// eventFilter, and its answer decides whether the widget gets them. The window
// framework's kit windows derive from it; a kit window is a main window of its
// own inside the program's top-level window (menu bar, central splitters,
// status bar).
class AbstractKitWindow : public QMainWindow {
    Q_OBJECT

public:
    using QMainWindow::QMainWindow;
};
