/*
 * Replaces the editor's completion list and call-tip windows with recorders, so tests can drive
 * completion without real widgets. The editor asks createCompletionPopup for a list and owns the
 * FakePopup it gets, while the popup enters itself in the editor's log so that popup() can reach
 * it. A test then sets the row or sizes on the fake, acts on the editor, and reads back keys,
 * geometry, tip rectangles or completer events. makeList builds the item lists to feed in.
 */
#pragma once

#include "text/document/Document.h"
#include "text/document/SciEvents.h"
#include "text/editor/CompletionItemList.h"
#include "text/editor/CompletionPopup.h"
#include "text/editor/tests/TestEditor.h"
#include "text/layout/tests/NullTestSurface.h"

#include <QEvent>

#include <memory>
#include <string>
#include <vector>

// What the fake list widgets of one editor saw; it outlives each of them.
struct PopupLog {
    // Not owning: set by the popup's constructor and nulled by its destructor, so check it after
    // anything that may close the list.
    class FakePopup* popup = nullptr;
    int created = 0;
    int destroyed = 0;
};

// The list widget as a test sees it: it records what the core asks of it
// and lets the test choose the current row.
class FakePopup final : public CompletionPopup {
public:
    explicit FakePopup(PopupLog* log) : log_(log) { log_->popup = this; }
    ~FakePopup() override
    {
        log_->popup = nullptr;
        ++log_->destroyed;
    }

    void setItems(std::shared_ptr<CompletionItemList> list) override
    {
        items = std::move(list);
        // A new list starts with no current row until selectBest or the test picks one.
        row = -1;
    }
    // The comparison is strict, so the first of equal values wins: 0, 5, 5 gives row 1. If no
    // value is above 0, the row stays as it was.
    void selectBest() override
    {
        int32_t best = 0;
        for (size_t i = 0; items && i < items->items.size(); ++i)
            if (items->items[i].matchValue() > best) {
                best = items->items[i].matchValue();
                row = static_cast<int>(i);
            }
    }
    int currentRow() const override { return row; }
    QString currentText() const override
    {
        // The test may set row to anything, so a missing list or a row out of range yields an
        // empty string.
        return items && row >= 0 && row < int(items->items.size()) ? items->items[size_t(row)].displayText
                                                                     : QString();
    }
    int maxRows() const override { return rows; }
    void setMaxRows(int count) override { rows = count; }
    void setFont(const QFont&) override {}
    // Ignores its arguments and reports the size the test chose, which makes the popup's placement
    // predictable.
    Rectangle naturalRectangle(double, double) const override { return Rectangle{0, 0, naturalWidth, naturalHeight}; }
    double textInset() const override { return 3.0; }
    void setGeometry(const Rectangle& rectangle) override { geometry = rectangle; }
    void show() override { visible = true; }
    void hide() override { visible = false; }
    bool isVisible() const override { return visible; }
    void sendKey(int key) override { keys.push_back(key); }

    std::shared_ptr<CompletionItemList> items;
    int row = -1;
    int rows = 7;
    bool visible = false;
    double naturalWidth = 60.0;
    double naturalHeight = 50.0;
    Rectangle geometry;
    std::vector<int> keys;

private:
    PopupLog* log_;
};

// The test editor with a fake list widget, a measuring surface and a
// record of the call-tip windows asked for.
class PopupTestEditor : public TestEditor {
public:
    std::unique_ptr<CompletionPopup> createCompletionPopup() override
    {
        ++log.created;
        return std::make_unique<FakePopup>(&log);
    }
    std::unique_ptr<Surface> createMeasuringSurface() override { return std::make_unique<NullTestSurface>(); }
    QWidget* createCallTipWindow(const Rectangle& rectangle) override
    {
        // Records the requested rectangle and returns no widget, so tests check where a tip would
        // go.
        tipWindows.push_back(rectangle);
        return nullptr;
    }

    FakePopup* popup() const { return log.popup; }
    std::string text() const { return document()->textRange(0, -1); }
    // The completer events (1003 to 1005) posted so far, oldest first.
    std::vector<const SciCompleterEvent*> completerEvents() const
    {
        // The pointers are borrowed from events, so read them before that list is cleared.
        std::vector<const SciCompleterEvent*> out;
        for (const auto& event : events)
            if (event->type() >= QEvent::Type(1003) && event->type() <= QEvent::Type(1005))
                out.push_back(static_cast<const SciCompleterEvent*>(event.data()));
        return out;
    }

    PopupLog log;
    std::vector<Rectangle> tipWindows;
};

struct ItemSpec {
    const char* display;
    const char* insert;
    int32_t value;
    bool snippet;
};

// Items keep the order of specs, so row i is the i-th spec. The prefix length is taken as given,
// not derived from prefix, and the two must be kept in step by the caller.
inline std::shared_ptr<CompletionItemList> makeList(int64_t position, int32_t prefixLength, const char* prefix,
                                                    std::initializer_list<ItemSpec> specs)
{
    auto list = std::make_shared<CompletionItemList>();
    list->position = position;
    list->prefixLength = prefixLength;
    list->prefix = prefix;
    for (const ItemSpec& spec : specs) {
        CompletionItem item;
        item.displayText = QString::fromUtf8(spec.display);
        item.insertText = spec.insert;
        item.flags = CompletionItem::makeFlags(0, 0, spec.value, spec.snippet);
        list->items.push_back(std::move(item));
    }
    return list;
}
