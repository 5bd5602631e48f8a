#pragma once

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QPointer>
#include <QSize>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>

class EditorPlatform;
class EditorWatcher;
class QMimeData;
class ScrollBar;

// The Qt widget in which one editor core lives: a scroll area whose viewport
// is the editor's window and whose bars are 64-bit ScrollBars mirroring the
// editor's scroll state. It owns its EditorPlatform, forwards paint, resize,
// focus, wheel, mouse and move events to it, delivers the queued editor
// notifications to its watcher (the parent, when it implements EditorWatcher)
// and offers send, the one entry of editor messages. Keyboard and input
// methods are in EditorWidgetKeys.cpp, the mouse in EditorWidgetMouse.cpp,
// drag and drop in EditorWidgetDrag.cpp. GUI thread only.
class EditorWidget : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit EditorWidget(QWidget* parent = nullptr);
    ~EditorWidget() override;

    EditorPlatform* editor() const { return editor_.get(); }
    EditorWatcher* watcher() const { return watcher_; }
    void setWatcher(EditorWatcher* watcher) { watcher_ = watcher; }
    ScrollBar* verticalBar() const { return verticalBar_; }
    ScrollBar* horizontalBar() const { return horizontalBar_; }

    // Runs one editor message synchronously. An exception inside it never
    // leaves: the message answers 0 and the editor's status (message 2383)
    // becomes 2 for an allocation failure, 1 for anything else.
    virtual QVariant send(int message, const QVariant& wParam = QVariant(), const QVariant& lParam = QVariant());
    int status() const;

    // Brings both bars to the editor's scroll state (range, steps, value).
    void syncScrollBars();

    // The completion list registers its pop-up here (null when it goes): focus
    // moving into it keeps the editor focused, and the wheel over it scrolls it.
    void setCompletionPopup(QWidget* popup) { completionPopup_ = popup; }
    QWidget* completionPopup() const { return completionPopup_; }

    // Typed, pasted or dropped text that the document's encoding cannot hold
    // is not put in as "?": it is refused whole, with a beep, and the window's
    // status line says why. True when it was refused.
    bool refuseUnwritable(const QString& text);

signals:
    void horizontalScrolled(qlonglong value, qlonglong oldValue);
    void verticalScrolled(qlonglong value, qlonglong oldValue);
    void horizontalRangeChanged(qlonglong max, int page);
    void verticalRangeChanged(qlonglong max, int page);
    void aboutToCopy(QMimeData* data);
    void aboutToImeCommit(const QString& text);
    void aboutToPaste(const QString& text);
    void aboutToDrop(const QString& text);
    void buttonPressed(QEvent* event);
    void buttonReleased(QEvent* event);
    void keyPressed(QEvent* event);

public slots:
    // Takes the queued notifications and hands them to the watcher.
    void onNotificationAdded();
    void onWindowMoved();

protected:
    // What a subclass may put in place of the standard parts: an editor core
    // derived from EditorPlatform, and other scroll bars. An empty function
    // keeps the standard part (a MarkedScrollBar in the vertical place).
    struct Parts {
        std::function<std::unique_ptr<EditorPlatform>(EditorWidget*)> platform;
        std::function<ScrollBar*(Qt::Orientation, EditorWidget*)> scrollBar;
    };
    EditorWidget(QWidget* parent, const Parts& parts);

    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void build(const Parts& parts);
    void onVerticalValueChanged(qint64 value, qint64 oldValue);
    void onHorizontalValueChanged(qint64 value, qint64 oldValue);
    // What the widget itself does for a notification before or instead of the watcher.
    // True when the watcher hears of it too.
    bool deliver(QEvent* event);
    void afterContainerChange(int reasons);
    std::unique_ptr<EditorPlatform> editor_;
    EditorWatcher* watcher_ = nullptr;
    ScrollBar* verticalBar_ = nullptr;
    ScrollBar* horizontalBar_ = nullptr;
    QElapsedTimer clock_;
    QSize viewportSize_;
    QPointer<QWidget> completionPopup_;
    // Set while the bars are brought to the scroll state, so that their
    // signals are not taken for the user's scrolling.
    bool syncing_ = false;
};
