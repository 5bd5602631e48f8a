// The marked scroll bar: when it fetches the marks image, what a click on the
// track does, where the preview goes, and that the marks show on the bar.
#include "text/widgets/tests/TextViewFixture.h"

#include "text/layout/ScrollState.h"
#include "text/layout/ViewStyle.h"
#include "text/layout/tests/ViewStyleTestScheme.h"
#include "text/widgets/EditorPlatform.h"
#include "text/widgets/MarkedScrollBar.h"
#include "text/widgets/MarkedScrollBarPreview.h"
#include "text/widgets/TextEdit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSizeF>
#include <QTimer>

#include <memory>
#include <vector>

namespace test_MarkedScrollBarTest {

namespace {

// Notes the marks requests and scroll jumps the bar sends.
class CountingEditor : public EditorWidget {
public:
    using EditorWidget::EditorWidget;
    QVariant send(int message, const QVariant& wParam, const QVariant& lParam) override
    {
        if (message == 30016)
            ++marksRequests;
        if (message == 30013)
            jumps.push_back(wParam.toDouble());
        return EditorWidget::send(message, wParam, lParam);
    }
    int marksRequests = 0;
    std::vector<double> jumps;
};

MarkedScrollBar* barOf(TextView& view)
{
    return qobject_cast<MarkedScrollBar*>(view.edit()->verticalBar());
}

// Fires the bar's mark timer as if its quarter second had passed.
void fireMarkTimer(MarkedScrollBar* bar)
{
    for (QTimer* timer : bar->findChildren<QTimer*>()) {
        if (timer->isActive() && timer->interval() == MarkedScrollBar::kMarkDelayMs) {
            timer->stop();
            QMetaObject::invokeMethod(timer, "timeout");
        }
    }
}

// Puts the pointer there and delivers at once the move the platform makes of
// it, so it cannot arrive later in the middle of some other call; timers are
// left alone, whatever time has passed.
void pointAt(MarkedScrollBar* bar, const QPoint& position)
{
    QCursor::setPos(bar->mapToGlobal(position));
    QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers);
}

struct Fixture {
    Fixture()
        : view(nullptr, [this](QWidget* parent) {
              edit = new CountingEditor(parent);
              return edit;
          })
    {
        QByteArray text;
        for (int i = 0; i < 200; ++i)
            text += "line " + QByteArray::number(i) + "\n";
        view.insertData(0, text);
        // Real line heights, so that the 200 lines overflow the view and a
        // jump has somewhere to go.
        EditorPlatform* core = edit->editor();
        core->viewStyle().setColorScheme(&scheme);
        core->invalidateStyle();
        core->refreshViewStyle();
        // Taller than the preview, so that clamping it to the editor shows.
        view.resize(400, 500);
        view.show();
        core->scrollState().updateScrollBars();
        edit->syncScrollBars();
        bar = barOf(view);
        // The handle at the top, as the user would drag it there.
        bar->setValue64(0);
    }
    StandardLayoutInstalled layout;
    ViewStyleTestScheme scheme;
    CountingEditor* edit = nullptr;
    TextEdit view;
    MarkedScrollBar* bar = nullptr;
};

} // namespace

TEST(MarkedScrollBar, EveryViewCarriesIt)
{
    StandardLayoutInstalled layout;
    TextEdit edit;
    EXPECT_NE(barOf(edit), nullptr);
    std::unique_ptr<TextView> plain(recordingView());
    EXPECT_NE(barOf(*plain), nullptr);
}

TEST(MarkedScrollBar, TheEditorAnswersItsImageMessages)
{
    Fixture f;
    EditorWidget* edit = f.edit;
    const QVariant marks = edit->send(30016, QSizeF(15, 240));
    ASSERT_TRUE(marks.canConvert<QPixmap>());
    EXPECT_EQ(marks.value<QPixmap>().size(), QSize(15, 240));
    EXPECT_FALSE(edit->send(30016, QSizeF(15, 0)).isValid()) << "no groove, no image";

    const QVariant preview = edit->send(30010, 0.5);
    ASSERT_TRUE(preview.canConvert<QPixmap>());
    const QPixmap image = preview.value<QPixmap>();
    EXPECT_EQ(image.height() % f.edit->editor()->lineHeight(), 0) << "whole lines";
    EXPECT_GT(image.height(), f.edit->editor()->lineHeight());
}

TEST(MarkedScrollBar, ABurstOfMarkChangesCostsOneImage)
{
    Fixture f;
    ASSERT_TRUE(f.bar);
    f.bar->grab();
    const int before = f.edit->marksRequests;
    for (int i = 0; i < 10; ++i)
        f.bar->restartMarkTimer();
    f.bar->grab();
    EXPECT_EQ(f.edit->marksRequests, before); // still the cached image
    EXPECT_TRUE(f.bar->isMarkTimerActive());
    fireMarkTimer(f.bar);
    f.bar->grab();
    f.bar->grab();
    EXPECT_EQ(f.edit->marksRequests, before + 1);

    // A new size needs a new image, after the same delay.
    f.bar->resize(f.bar->width(), f.bar->height() - 20);
    EXPECT_TRUE(f.bar->isMarkTimerActive());
}

TEST(MarkedScrollBar, MarksImageIsMadeForTheGroove)
{
    Fixture f;
    ASSERT_TRUE(f.bar);
    f.view.addScrollbarMark(QStringLiteral("found"), QStringLiteral("text.default"), QVariantList{100});
    f.bar->restartMarkTimer();
    fireMarkTimer(f.bar);
    EXPECT_TRUE(f.bar->marks().isNull());
    const QImage shown = f.bar->grab().toImage();
    EXPECT_EQ(shown.size(), f.bar->size());
    EXPECT_EQ(f.bar->marks().size(), f.bar->grooveRect().size().toSize());
}

TEST(MarkedScrollBar, ClickOnTheTrackJumpsThereInsteadOfPaging)
{
    Fixture f;
    ASSERT_TRUE(f.bar);
    const QRectF groove = f.bar->grooveRect();
    const int y = static_cast<int>(groove.top() + groove.height() * 0.75);
    ASSERT_TRUE(f.bar->isOnTrack(f.bar->width() / 2, y));
    const int64_t value = f.bar->value64();
    ASSERT_EQ(value, 0);
    ASSERT_GT(f.bar->maximum64(), 100);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(f.bar->width() / 2, y), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(f.bar, &press);
    ASSERT_EQ(f.edit->jumps.size(), 1u);
    EXPECT_NEAR(f.edit->jumps[0], 0.75, 1.0 / groove.height());
    EXPECT_NE(f.bar->value64(), value);

    // On the handle the bar behaves as any scroll bar.
    const QPointF handle = f.bar->sliderRect().center();
    EXPECT_FALSE(f.bar->isOnTrack(int(handle.x()), int(handle.y())));
}

TEST(MarkedScrollBar, MovingOnTheTrackWaitsThenPreviewIsClampedToTheEditor)
{
    Fixture f;
    ASSERT_TRUE(f.bar);
    const QRectF groove = f.bar->grooveRect();
    const QPoint onTrack(f.bar->width() / 2, static_cast<int>(groove.bottom()) - 2);
    QMouseEvent move(QEvent::MouseMove, onTrack, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(f.bar, &move);
    EXPECT_TRUE(f.bar->isPreviewPending());
    EXPECT_EQ(f.bar->preview(), nullptr);

    f.bar->showPreview(onTrack.y(), 0.9);
    MarkedScrollBarPreview* preview = f.bar->preview();
    ASSERT_NE(preview, nullptr);
    EXPECT_FALSE(preview->image().isNull());
    const QSize size = preview->size();
    const int editorTop = f.edit->mapToGlobal(QPoint(0, 0)).y();
    const int editorBottom = editorTop + f.edit->height();
    // Near the bottom: the pop-up ends at the editor's bottom edge; near the
    // top it starts at its top edge.
    ASSERT_LT(size.height(), f.edit->height());
    ASSERT_GT(onTrack.y() + size.height() / 2, f.edit->height()) << "the pop-up would overflow unclamped";
    EXPECT_EQ(preview->y() + size.height(), editorBottom);
    EXPECT_EQ(f.bar->previewPosition(0, size).y(), editorTop);
    EXPECT_EQ(preview->x() + size.width(), f.bar->mapToGlobal(QPoint(0, 0)).x());

    // Off the track the preview goes.
    QMouseEvent away(QEvent::MouseMove, f.bar->sliderRect().center(), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(f.bar, &away);
    EXPECT_EQ(f.bar->preview(), nullptr);
    EXPECT_FALSE(f.bar->isPreviewPending());
}

TEST(MarkedScrollBar, ABarWithoutHeightHasNoTrack)
{
    MarkedScrollBar bar;
    bar.resize(15, 0);
    EXPECT_FALSE(bar.isOnTrack(5, 0));
    EXPECT_EQ(bar.fractionAt(0), 0.0);
}

TEST(MarkedScrollBar, RestingOnTheTrackShowsThePreviewAtThePointerWhenTheDelayEnds)
{
    Fixture f;
    ASSERT_TRUE(f.bar);
    const QRectF groove = f.bar->grooveRect();
    const QPoint first(f.bar->width() / 2, static_cast<int>(groove.top() + groove.height() * 0.6));
    const QPoint later(first.x(), first.y() + 20);
    ASSERT_TRUE(f.bar->isOnTrack(first.x(), first.y()));
    ASSERT_TRUE(f.bar->isOnTrack(later.x(), later.y()));

    pointAt(f.bar, first);
    QMouseEvent move(QEvent::MouseMove, first, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(f.bar, &move);
    QTimer* delay = f.bar->previewTimer();
    ASSERT_NE(delay, nullptr);
    EXPECT_TRUE(delay->isSingleShot());
    EXPECT_EQ(delay->interval(), MarkedScrollBar::kPreviewDelayMs);

    // The mouse keeps moving: the delay is not restarted and the preview
    // appears where the pointer is when it ends, not where it first rested.
    pointAt(f.bar, later);
    QMouseEvent again(QEvent::MouseMove, later, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(f.bar, &again);
    EXPECT_EQ(f.bar->previewTimer(), delay);
    EXPECT_EQ(f.bar->preview(), nullptr) << "nothing before the delay ends";
    QMetaObject::invokeMethod(delay, "timeout");

    MarkedScrollBarPreview* preview = f.bar->preview();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_FALSE(preview->image().isNull());
    EXPECT_EQ(preview->pos(), f.bar->previewPosition(later.y(), preview->size()));
    EditorWidget* edit = f.edit;
    QPixmap expected = edit->send(30010, f.bar->fractionAt(later.y())).value<QPixmap>();
    QPainter(&expected).fillRect(expected.rect(), preview->palette().window());
    EXPECT_EQ(preview->image().toImage(), expected.toImage()) << "the text at the pointer's place";

    // Once shown, the preview follows the pointer at once.
    const QPoint third(first.x(), later.y() - 60);
    pointAt(f.bar, third);
    QMouseEvent follow(QEvent::MouseMove, third, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(f.bar, &follow);
    EXPECT_EQ(f.bar->preview(), preview);
    EXPECT_EQ(preview->pos(), f.bar->previewPosition(third.y(), preview->size()));
}

TEST(MarkedScrollBar, TheDelayEndingOffTheTrackOrWhileDraggingShowsNothing)
{
    Fixture f;
    ASSERT_TRUE(f.bar);
    const QRectF groove = f.bar->grooveRect();
    const QPoint onTrack(f.bar->width() / 2, static_cast<int>(groove.top() + groove.height() * 0.6));
    QMouseEvent move(QEvent::MouseMove, onTrack, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(f.bar, &move);
    QTimer* delay = f.bar->previewTimer();
    ASSERT_NE(delay, nullptr);

    // The pointer is on the handle by the time the delay ends (its move not
    // yet delivered).
    QCursor::setPos(f.bar->mapToGlobal(f.bar->sliderRect().center().toPoint()));
    QMetaObject::invokeMethod(delay, "timeout");
    EXPECT_EQ(f.bar->preview(), nullptr);

    pointAt(f.bar, onTrack);
    QApplication::sendEvent(f.bar, &move);
    ASSERT_NE(f.bar->previewTimer(), nullptr);
    f.bar->setSliderDown(true);
    QMetaObject::invokeMethod(f.bar->previewTimer(), "timeout");
    EXPECT_EQ(f.bar->preview(), nullptr);
    f.bar->setSliderDown(false);
}

TEST(MarkedScrollBar, SwitchingToAnotherApplicationHidesThePreview)
{
    Fixture f;
    ASSERT_TRUE(f.bar);
    const QRectF groove = f.bar->grooveRect();
    const int y = static_cast<int>(groove.top() + groove.height() * 0.6);

    // Another application comes to the front; ours goes inactive or hidden.
    for (Qt::ApplicationState state : {Qt::ApplicationInactive, Qt::ApplicationHidden}) {
        f.bar->showPreview(y, 0.6);
        ASSERT_NE(f.bar->preview(), nullptr);
        emit qApp->applicationStateChanged(state);
        EXPECT_EQ(f.bar->preview(), nullptr) << state;
    }

    // Coming back to the front shows nothing by itself.
    f.bar->showPreview(y, 0.6);
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_NE(f.bar->preview(), nullptr);

    // A pending preview is dropped too, so it cannot pop up over the other application.
    f.bar->hidePreview();
    QMouseEvent move(QEvent::MouseMove, QPoint(f.bar->width() / 2, y), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(f.bar, &move);
    ASSERT_TRUE(f.bar->isPreviewPending());
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(f.bar->isPreviewPending());

    // The window deactivation the bar filters for still hides it as well.
    f.bar->showPreview(y, 0.6);
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(f.edit->window(), &deactivate);
    EXPECT_EQ(f.bar->preview(), nullptr);
}

} // namespace test_MarkedScrollBarTest
