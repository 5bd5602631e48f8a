/*
 * An application-wide event filter queues copies of the editor's key and input-method events and
 * swallows the originals. After release, handOn sends the copies in order; a new hold stops it
 * midway, and the next release resumes with the rest.
 */
#include "editor/HeldKeys.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

HeldKeys::HeldKeys(QWidget* editor, QObject* parent)
    : QObject(parent)
    , editor_(editor)
{
}

HeldKeys::~HeldKeys() { watch(false); }

void HeldKeys::hold()
{
    holding_ = true;
    watch(true);
}

void HeldKeys::release()
{
    if (!holding_)
        return;
    holding_ = false;
    if (held_.empty())
        watch(false);
    else
        QTimer::singleShot(0, this, &HeldKeys::handOn);
}

void HeldKeys::handOn()
{
    // A key handed on may start another load (a reload): the rest wait for it.
    while (!holding_ && !held_.empty()) {
        Held next = std::move(held_.front());
        held_.pop_front();
        // The widget may have been destroyed while its key waited; the key is then dropped.
        if (!next.receiver)
            continue;
        // sendEvent runs the application's filters again. Without this mark the filter would put
        // the event back in the queue, and the loop would not end.
        passing_ = next.event.get();
        QCoreApplication::sendEvent(next.receiver, next.event.get());
        passing_ = nullptr;
    }
    if (!holding_)
        watch(false);
}

void HeldKeys::watch(bool on)
{
    // The application object may already be gone when the destructor calls this.
    if (on == watching_ || !QCoreApplication::instance())
        return;
    watching_ = on;
    if (on)
        QCoreApplication::instance()->installEventFilter(this);
    else
        QCoreApplication::instance()->removeEventFilter(this);
}

bool HeldKeys::isForEditor(QObject* watched) const
{
    auto* widget = qobject_cast<QWidget*>(watched);
    return widget && editor_ && (widget == editor_ || editor_->isAncestorOf(widget));
}

bool HeldKeys::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::InputMethod) || event == passing_ || !isForEditor(watched))
        return false;
    // Keys typed after the release still queue behind those not yet handed on.
    if (!holding_ && held_.empty())
        return false;
    // The original belongs to its sender and may not outlive this call, so a copy of its concrete
    // type is kept.
    std::unique_ptr<QEvent> copy;
    if (type == QEvent::KeyPress)
        copy = std::make_unique<QKeyEvent>(*static_cast<QKeyEvent*>(event));
    else
        copy = std::make_unique<QInputMethodEvent>(*static_cast<QInputMethodEvent*>(event));
    held_.push_back({watched, std::move(copy)});
    event->accept();
    return true;
}
