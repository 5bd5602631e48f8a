#pragma once

#include "text/widgets/ScrollBarPreview.h"
#include "widgets/ScrollBar.h"

#include <QPixmap>
#include <QPointer>
#include <QRectF>

class EditorWidget;
class MarkedScrollBarPreview;
class QTimer;

// The vertical bar of an editor widget: over its groove it paints the
// editor's image of marks (changes, matches, caret-word marks), fetched once
// per change burst a quarter second after the marks change; when the mouse
// rests on the groove beside the handle it shows a preview of the text at
// that place; a click there jumps to it instead of paging. The editor
// widget (its parent) is not owned; the preview is. GUI thread only.
class MarkedScrollBar : public ScrollBar, public ScrollBarPreview {
    Q_OBJECT

public:
    static constexpr int kMarkDelayMs = 250;
    static constexpr int kPreviewDelayMs = 250;

    explicit MarkedScrollBar(QWidget* parent = nullptr);
    ~MarkedScrollBar() override;

    void restartMarkTimer() override;
    void showPreview(int y, double fraction) override;
    void hidePreview() override;

    QRectF grooveRect() const;
    QRectF sliderRect() const;
    bool isOnTrack(int x, int y) const;

    MarkedScrollBarPreview* preview() const;
    // The cached marks image; null until the next paint fetches it.
    const QPixmap& marks() const { return marks_; }
    bool isMarkTimerActive() const;
    bool isPreviewPending() const;
    // The single-shot delay before the preview shows; null while none is
    // pending or shown.
    QTimer* previewTimer() const;
    // The fraction of the document a bar y stands for.
    double fractionAt(int y) const;
    // Where a preview of that size for bar y goes (global coordinates): beside
    // the bar, kept within the editor widget vertically.
    QPoint previewPosition(int y, const QSize& size) const;

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showPreviewAtCursor();
    void onApplicationStateChanged(Qt::ApplicationState state);
    QPixmap fetchMarks(const QSizeF& size) const;

    EditorWidget* editor_ = nullptr;
    QPointer<MarkedScrollBarPreview> preview_;
    QTimer* markTimer_ = nullptr;
    QPixmap marks_;
    QPointer<QTimer> previewTimer_;
};
