#pragma once

#include "text/document/Document.h"
#include "text/editor/Editor.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/LayoutFactory.h"
#include "text/layout/LinePainter.h"
#include "text/layout/Window.h"

#include <QSharedPointer>

#include <memory>
#include <string>
#include <vector>

class QEvent;

// Display lines without wrapping or hidden regions: one per document line,
// x = column x kColumnWidth, virtual space counting as columns past the end.
class FixedDisplayLines final : public DisplayLineModel {
public:
    static constexpr double kColumnWidth = 10.0;

    explicit FixedDisplayLines(Document* document) : document_(document) {}

    int64_t displayLineCount() const override;
    int64_t displayLineFromPosition(const LayoutPosition& position) const override;
    int64_t displayLineFromDocLine(int64_t line) const override { return line; }
    int64_t docLineFromDisplayLine(int64_t displayLine) const override { return displayLine; }
    int64_t positionFromDisplayLine(int64_t displayLine) const override;
    int64_t displayLineEnd(int64_t displayLine) const override;
    bool endsDocumentLine(int64_t) const override { return true; }
    double xFromPosition(const LayoutPosition& position) const override;
    LayoutPosition positionFromX(int64_t displayLine, double x, int32_t lookupMode,
                                 bool keepVirtualSpace) const override;
    int32_t wrapMode() const override { return wrapMode_; }
    void invalidateWrap(int64_t, int64_t) override {}
    bool wrapLines() override { return false; }
    void modified(int64_t position, int64_t inserted, int64_t removed) override;
    void stylesChanged(int64_t, int64_t) override {}
    void dropLayouts() override {}

    int32_t wrapMode_ = 0;
    int modifications = 0;

private:
    Document* document_;
};

// The tests' editors paint nothing they look at; the plain painter will do.
using NullLinePainter = LinePainter;

class TestLayoutFactory final : public LayoutFactory {
public:
    std::unique_ptr<DisplayLineModel> createDisplayLineModel(Document* document) override;
    std::unique_ptr<LinePainter> createLinePainter(Document* document, DisplayLineModel* lines) override;
};

// A window that writes down the rectangles it was asked to repaint.
class RecordingWindow final : public Window {
public:
    explicit RecordingWindow(Rectangle rectangle) : rectangle_(rectangle) {}
    Rectangle positionRectangle() const override { return rectangle_; }
    void invalidateRectangle(double left, double top, double right, double bottom) override
    {
        invalidated.push_back(Rectangle{left, top, right, bottom});
    }
    void update() override { ++updates; }
    void setPointerShape(int kind) override { pointerShape = kind; }

    std::vector<Rectangle> invalidated;
    int updates = 0;
    int pointerShape = -1;

private:
    Rectangle rectangle_;
};

// The editor with its widget operations answered by a test: events are kept
// in posting order, everything else does nothing.
class TestEditor : public Editor {
public:
    TestEditor();
    // The document's worker threads reach the editor through its overrides
    // until it stops watching: that ends before they go, as in the program.
    ~TestEditor() override
    {
        if (document())
            document()->removeWatcher(this);
    }

    void initialise() override {}
    void refreshPointer() override {}
    void redrawMargin() override { redrawAll(); }
    void dropScrollbarPreview() override {}
    void updateScrollbarPreview(int64_t) override {}
    void scrollbarMarksChanged() override { ++markTimerRestarts; }
    bool isScrollBarAutomatic(int) const override { return true; }
    QObject* scrollBar(int) const override { return nullptr; }
    bool isScrollBarVisible(int) const override { return false; }
    void setScrollBarAlwaysOn(int) override {}
    void setScrollBarShown(int, bool) override {}
    void copy() override {}
    void paste() override {}
    void claimSelection() override {}
    void postEvent(const QSharedPointer<QEvent>& event) override { events.push_back(event); }
    void copyToClipboard(const QByteArray&) override {}
    void setTicking(bool) override {}
    void setMouseCapture(bool on) override { capture = on; }
    bool hasMouseCapture() const override { return capture; }

    FixedDisplayLines& lines() { return static_cast<FixedDisplayLines&>(*displayLineModel()); }
    std::vector<int> eventTypes() const;
    void setText(const char* text);
    // Replaces the whole text without an undo step, as a freshly opened file.
    void loadText(const std::string& text);

    std::vector<QSharedPointer<QEvent>> events;
    int markTimerRestarts = 0;
    bool capture = false;
};
