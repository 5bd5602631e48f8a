#pragma once

#include "text/editor/Editor.h"
#include "text/widgets/WidgetWindow.h"

#include <QClipboard>
#include <QObject>

#include <functional>
#include <memory>

class EditorWidget;
class NotificationQueue;
class QEvent;
class QMimeData;
class QRect;
class QScrollBar;
class QTimer;
class QWidget;

// The editor core on Qt: it implements the platform operations the Editor
// declares (scroll bars, the tick and idle timers, mouse capture, the posting
// of notifications, the call-tip window, the scroll-bar preview) on the
// EditorWidget that creates and owns it, whose viewport is its main window.
// Its clipboard side (CLIPBOARD, and PRIMARY where X11 has it) and drag and
// drop live in EditorPlatformClipboard.cpp and EditorPlatformDrag.cpp.
//
// GUI thread only, except postEvent, which the document's worker threads call
// too and which only touches the locked notification queue.
class EditorPlatform : public QObject, public Editor {
    Q_OBJECT

public:
    explicit EditorPlatform(EditorWidget* owner);
    ~EditorPlatform() override;

    EditorWidget* owner() const { return owner_; }
    NotificationQueue& notifications() { return *queue_; }

    // The widget's paint of one rectangle of its viewport, repeated over the
    // whole area when the editor core abandons the partial paint.
    void partialPaint(const QRect& rectangle);
    bool isTicking() const { return tickTimer_ != nullptr; }
    bool isIdling() const { return idleTimer_ != nullptr; }
    // The call tip's window while a tip has one; the tip owns it.
    QWidget* callTipWindow();
    // Makes the call tip's window, or takes the one it has, places it at the
    // rectangle (viewport coordinates) and shows it.
    QWidget* createCallTipWindow(const Rectangle& rectangle) override;
    std::unique_ptr<CompletionPopup> createCompletionPopup() override;
    // A surface on the viewport, for measuring a call tip's text.
    std::unique_ptr<Surface> createMeasuringSurface() override;

    // ---- Editor platform operations ---------------------------------------------
    void initialise() override;
    void finalise() override;
    void refreshPointer() override;
    void redrawMargin() override;
    void dropScrollbarPreview() override;
    void updateScrollbarPreview(int64_t displayLine) override;
    void scrollbarMarksChanged() override;
    // Orientation 1 (Tovik::Horizontal) is the horizontal bar, anything else the vertical.
    bool isScrollBarAutomatic(int orientation) const override;
    QObject* scrollBar(int orientation) const override;
    bool isScrollBarVisible(int orientation) const override;
    void setScrollBarAlwaysOn(int orientation) override;
    void setScrollBarShown(int orientation, bool shown) override;
    void copy() override;
    void paste() override;
    void claimSelection() override;
    void postEvent(const QSharedPointer<QEvent>& event) override;
    void copyToClipboard(const QByteArray& text) override;
    bool copyTextToClipboard(const CopiedText& text) override;
    bool dragThresholdExceeded(Point a, Point b) const override;
    void startDrag() override;
    void setTicking(bool on) override;
    bool setIdle(bool on) override;
    void setMouseCapture(bool on) override;
    bool hasMouseCapture() const override;
    QVariant dispatchMessage(int32_t message, const QVariant& wParam, const QVariant& lParam) override;

    // ---- Clipboard and drag and drop ---------------------------------------------
    // Text in the document's encoding and back; a lone ASCII byte is taken as it is.
    QByteArray toDocumentBytes(const QString& text) const;
    // Whether the document's encoding can write every character of the text.
    bool documentCanHold(const QString& text) const;
    QString fromDocumentBytes(const QByteArray& bytes) const;
    // The mime data of a copy, with its line or column markers, after
    // aboutToCopy. False when it could not be made (out of memory; a
    // CopyRefused notice says so): that clipboard is then left as it was.
    bool copyToModeClipboard(const CopiedText& text, QClipboard::Mode mode);
    // The selection's non-empty ranges, joined by the separator (the line end
    // when empty), to that clipboard; false when nothing was copied.
    bool copySelectionToMode(QClipboard::Mode mode, const QByteArray& separator);
    // Asked with the byte count before the selection goes to a clipboard by
    // itself (PRIMARY after a mouse selection), never for a copy command;
    // false keeps the clipboard as it is. None: always copied.
    using AutomaticCopyCheck = std::function<bool(int64_t bytes)>;
    void setAutomaticCopyCheck(AutomaticCopyCheck check) { automaticCopyCheck_ = std::move(check); }
    // Whether the check lets an automatic copy of the selection go ahead; a
    // selection too large to copy is refused later without asking.
    bool mayCopyAutomatically();
    // Inserts the text of that clipboard as one "Paste"; always false.
    bool pasteFromMode(QClipboard::Mode mode);
    static bool isLineCopy(const QMimeData* data);
    static bool isRectangularCopy(const QMimeData* data);
    static void addLineMarkers(QMimeData* data);
    static void addRectangularMarkers(QMimeData* data);
    // Drops onto this editor: the drop caret follows the pointer, the drop inserts.
    void dragEnter(Point point, const QMimeData* data);
    void dragMove(Point point, const QMimeData* data);
    void dragLeave();
    void drop(Point point, const QMimeData* data, bool moving);
    // The drop position under a point (virtual space where a drop may have it).
    SelectionPosition dropPositionAt(Point point, const QMimeData* data);

signals:
    // The queue went from empty to not empty: one delivery is due.
    void notificationAdded();
    void aboutToCopy(QMimeData* data);
    void aboutToImeCommit(const QString& text);
    void aboutToPaste(const QString& text);
    void aboutToDrop(const QString& text);

public slots:
    void onTick();
    void onIdle();

private:
    QScrollBar* bar(int orientation) const;

    EditorWidget* owner_;
    std::unique_ptr<NotificationQueue> queue_;
    WidgetWindow window_;
    std::unique_ptr<QTimer> tickTimer_;
    std::unique_ptr<QTimer> idleTimer_;
    bool mouseCapture_ = false;
    AutomaticCopyCheck automaticCopyCheck_;
};
