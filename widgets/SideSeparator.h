#pragma once

#include <QWidget>

// A thin vertical line between the side widgets of a LineEdit, drawn as the
// style's tool-bar separator.
class SideSeparator : public QWidget {
    Q_OBJECT

public:
    explicit SideSeparator(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
