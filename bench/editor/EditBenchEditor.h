#pragma once

#include "text/editor/Editor.h"

#include <QSharedPointer>

#include <cstdint>

class QEvent;

// An editor for the benchmarks: no layout (one display line per document
// line, ten pixels a column), no widget, and posted events dropped after
// being counted. Building one installs its layout factory first.
class EditBenchEditor : public Editor {
public:
    EditBenchEditor();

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
    void postEvent(const QSharedPointer<QEvent>&) override { ++postedEvents; }
    void copyToClipboard(const QByteArray&) override {}
    void setTicking(bool) override {}
    void setMouseCapture(bool on) override { capture_ = on; }
    bool hasMouseCapture() const override { return capture_; }

    int64_t postedEvents = 0;

private:
    bool capture_ = false;
};
