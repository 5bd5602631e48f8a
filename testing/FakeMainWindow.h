#pragma once

#include "app/AbstractMainWindow.h"

// A main window with nothing of the window framework, for tests below the
// framework: the widgets a test needs are added as its children.
class FakeMainWindow : public AbstractMainWindow {
    Q_OBJECT

public:
    void initialize() override {}
    void addKit(const QString&, bool, const QByteArray&) override {}
    QByteArray saveState(bool) const override { return QByteArray(); }
    bool restoreState(uint32_t, const QByteArray&, bool) override { return false; }
    bool focusMode() const override { return false; }
    void setFocusMode(bool) override {}
    void setRestoringFocusMode(bool) override {}
    QVariant variable(const QString&) override { return QVariant(); }
};
