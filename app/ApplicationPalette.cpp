/*
 * Collects brushes in a copy of the application's palette and installs that copy for the whole
 * program at most once, after polishing; brushes set later stay in the copy.
 */
#include "app/ApplicationPalette.h"

#include <QApplication>
#include <QEvent>

ApplicationPalette::ApplicationPalette()
    : palette_(QGuiApplication::palette())
{
    setAttribute(Qt::WA_DontShowOnScreen);
}

void ApplicationPalette::setRole(QPalette::ColorGroup group, QPalette::ColorRole role, const QBrush& brush)
{
    palette_.setBrush(group, role, brush);
    changed_ = true;
}

void ApplicationPalette::applyStyleSheet()
{
    ensurePolished();
    // Once is enough: the palette is complete after one polish.
    if (changed_ && !applied_) {
        // Set before the call, so a StyleChange arriving during it cannot install again.
        applied_ = true;
        QApplication::setPalette(palette_);
    }
}

bool ApplicationPalette::event(QEvent* event)
{
    if (event->type() == QEvent::StyleChange)
        applyStyleSheet();
    return QWidget::event(event);
}
