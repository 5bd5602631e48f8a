#pragma once

#include <QObject>
#include <QPointer>

#include <deque>
#include <memory>

class QEvent;
class QWidget;

// Keys typed into an editor while a file still loads into it. The caret then
// stands at the end of what has arrived so far, and the rest of the file
// arrives after it: Ctrl+End and a letter would put the letter in the middle
// of the file, in text the person never saw. So while held, key presses and
// input-method events aimed at the editor widget (or a widget inside it) wait
// in order; once released they reach it as they were typed, through the
// window's key maps, Ctrl+End going to the end of the whole file. Everything
// else goes its way at once.
//
// It watches the application's events only while it holds or still has keys
// to hand on. Owned by its view; GUI thread only.
class HeldKeys : public QObject {
    Q_OBJECT

public:
    HeldKeys(QWidget* editor, QObject* parent);
    ~HeldKeys() override;

    void hold();
    // The waiting keys are handed on from the event loop, after whatever
    // released them has finished; keys typed until then queue behind them.
    void release();
    bool isHolding() const { return holding_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Held {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
    };

    bool isForEditor(QObject* watched) const;
    void handOn();
    void watch(bool on);

    QPointer<QWidget> editor_;
    std::deque<Held> held_;
    // The one event handed on right now, which the filter lets pass.
    QEvent* passing_ = nullptr;
    bool holding_ = false;
    bool watching_ = false;
};
