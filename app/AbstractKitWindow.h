#pragma once

#include <QWidget>

// What the application's input routing needs of a kit window: the kit sees the
// key, mouse-button and shortcut-override events of its widgets first, in its
// eventFilter, and its answer decides whether the widget gets them. The window
// framework's kit windows derive from it.
class AbstractKitWindow : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
};
