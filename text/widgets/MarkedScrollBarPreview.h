#pragma once

#include <QFrame>
#include <QPixmap>
#include <QSize>

class EditorWidget;

// The pop-up beside the marked scroll bar that shows the text around a place
// of the document, painted by the editor core. It never takes the focus or
// activates its window. Owned by the bar that shows it. GUI thread only.
class MarkedScrollBarPreview : public QFrame {
    Q_OBJECT

public:
    explicit MarkedScrollBarPreview(QWidget* parent);

    // Fetches the image for that fraction of the document and fits the pop-up
    // to it; answers the pop-up's size afterwards.
    QSize setFraction(double fraction);
    const QPixmap& image() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EditorWidget* editor_ = nullptr;
    QPixmap image_;
};
