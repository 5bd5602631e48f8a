#pragma once

#include <QVBoxLayout>

// A vertical box that only ever asks to grow in width, so a pop-up holding it
// never takes more height than its contents need.
class VBoxLayout : public QVBoxLayout {
public:
    using QVBoxLayout::QVBoxLayout;

    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
};
