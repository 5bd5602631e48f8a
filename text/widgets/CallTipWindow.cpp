/*
 * Shows the editor's call tip in a window of its own, passing painting and mouse presses on to the
 * tip that the editor holds.
 */
#include "text/widgets/CallTipWindow.h"

#include "text/editor/Editor.h"
#include "text/layout/CallTip.h"
#include "text/widgets/SurfaceImpl.h"

#include <QMouseEvent>
#include <QPaintEvent>

CallTipWindow::CallTipWindow(Editor* editor)
    : QWidget(nullptr, Qt::ToolTip), WidgetWindow(this), editor_(editor)
{
    // Activating the tip would take the keyboard away from the window being typed in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
}

CallTipWindow::~CallTipWindow() = default;

void CallTipWindow::paintEvent(QPaintEvent*)
{
    SurfaceImpl surface;
    surface.init(this);
    // The tip's text is UTF-8 whatever the document's encoding.
    surface.setUnicodeMode(true);
    editor_->callTip().paint(surface);
}

void CallTipWindow::mousePressEvent(QMouseEvent* event)
{
    editor_->callTip().mouseClick(CallTip::Point{event->localPos().x(), event->localPos().y()});
    editor_->callTipClicked();
    event->accept();
}
