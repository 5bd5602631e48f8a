#pragma once

#include "text/editor/Editor.h"

#include <QSharedPointer>

class QEvent;

// A headless editor: every widget operation does nothing and posted events
// are dropped. The layout factory must be installed before one is built.
class ViewshotEditor final : public Editor {
public:
    ViewshotEditor();

    void initialise() override {}
    void refreshPointer() override {}
    void redrawMargin() override {}
    void dropScrollbarPreview() override {}
    void updateScrollbarPreview(int64_t) override {}
    void scrollbarMarksChanged() override {}
    bool isScrollBarAutomatic(int) const override { return true; }
    QObject* scrollBar(int) const override { return nullptr; }
    bool isScrollBarVisible(int) const override { return false; }
    void setScrollBarAlwaysOn(int) override {}
    void setScrollBarShown(int, bool) override {}
    void copy() override {}
    void paste() override {}
    void claimSelection() override {}
    void postEvent(const QSharedPointer<QEvent>&) override {}
    void copyToClipboard(const QByteArray&) override {}
    void setTicking(bool) override {}
    void setMouseCapture(bool on) override { capture_ = on; }
    bool hasMouseCapture() const override { return capture_; }

private:
    bool capture_ = false;
};
