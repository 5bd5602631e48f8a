/*
 * Asks the editor widget for a pixmap of the text at a fraction, tints it with the palette's
 * window brush, resizes the frame around it and paints it inside the frame.
 */
#include "text/widgets/MarkedScrollBarPreview.h"

#include "text/widgets/EditorWidget.h"

#include <QPainter>

namespace {

constexpr int kPreviewMessage = 30010;

} // namespace

MarkedScrollBarPreview::MarkedScrollBarPreview(QWidget* parent)
    : QFrame(parent, Qt::ToolTip | Qt::BypassWindowManagerHint | Qt::FramelessWindowHint),
      editor_(qobject_cast<EditorWidget*>(parent))
{
    setObjectName(QStringLiteral("TextPreview"));
    setFrameShape(QFrame::StyledPanel);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_ShowWithoutActivating);
    ensurePolished();
}

QSize MarkedScrollBarPreview::setFraction(double fraction)
{
    // Cleared first so that a missing editor or an answer that is no pixmap leaves a null image,
    // not the previous text.
    image_ = QPixmap();
    if (editor_) {
        const QVariant answer = editor_->send(kPreviewMessage, fraction);
        if (answer.canConvert<QPixmap>())
            image_ = answer.value<QPixmap>();
    }
    if (!image_.isNull()) {
        // The theme's window brush for "TextPreview" decides how much of the
        // text shows through.
        QPainter painter(&image_);
        painter.fillRect(image_.rect(), palette().window());
    }
    const QRect contents = contentsRect();
    // The difference between widget and contents is the frame on both sides: with a 1 pixel frame,
    // a 300 by 80 image needs 302 by 82.
    const QSize wanted = image_.size().expandedTo(QSize(0, 0)) +
                         QSize(width() - contents.width(), height() - contents.height());
    if (size() != wanted)
        resize(wanted);
    update();
    return size();
}

void MarkedScrollBarPreview::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.drawPixmap(contentsRect().topLeft(), image_);
}
