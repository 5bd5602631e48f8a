#pragma once

#include "app/AbstractMainWindow.h"

class KitWindow;
class QJSEngine;
class QStackedWidget;
class QTimer;

// A top-level window holding one kit window per kind in a stack.
class MainWindow : public AbstractMainWindow {
    Q_OBJECT
    Q_PROPERTY(bool focusMode READ focusMode WRITE setFocusMode NOTIFY focusModeChanged)

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    void initialize() override;
    void addKit(const QString& kind, bool makeCurrent, const QByteArray& history) override;
    QByteArray saveState(bool snapshot) const override;
    bool restoreState(uint32_t tag, const QByteArray& state, bool snapshot) override;

    bool focusMode() const override { return focusMode_; }
    void setFocusMode(bool on) override;
    void setRestoringFocusMode(bool restoring) override { restoringFocusMode_ = restoring; }

    QVariant variable(const QString& name) override;

    QStackedWidget* kitStack() const { return kitStack_; }
    // The current kit of the stack, or null when the window holds none.
    KitWindow* activeKit() const;

Q_SIGNALS:
    void focusModeChanged(bool on);

protected:
    // Moving to another screen announces both theme settings again, so the
    // views fetch the colour scheme scaled for the new screen.
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The periodic work of the window, ending with the lock-screen check.
    void onPeriodicTimer();

    QStackedWidget* kitStack_;
    QTimer* periodicTimer_ = nullptr;
    QJSEngine* scriptEngine_ = nullptr;
    bool focusMode_ = false;
    bool restoringFocusMode_ = false;
};
