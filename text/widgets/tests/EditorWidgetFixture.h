/*
 * Puts a real editor widget inside a shown parent that records its notifications, so tests can act
 * on one and read the other. Constructing the fixture installs a layout factory, styles the
 * widget, shows the view and drains the event queue. Notifications may arrive queued, so a test
 * that resizes the widget settles again before reading the records.
 */
#pragma once

#include "text/layout/LayoutFactory.h"
#include "text/layout/StandardLayoutFactory.h"
#include "text/layout/ViewStyle.h"
#include "text/layout/tests/ViewStyleTestScheme.h"
#include "text/widgets/EditorPlatform.h"
#include "text/widgets/EditorWatcher.h"
#include "text/widgets/EditorWidget.h"

#include <QCoreApplication>
#include <QWidget>

#include <memory>
#include <vector>

// The owner of an editor widget that writes down what it was told.
class RecordingView : public QWidget, public EditorWatcher {
public:
    struct TextChange {
        int64_t position;
        int64_t inserted;
        int64_t removed;
    };
    void onPainted() override { ++painted; }
    void onTextChange(int64_t position, int64_t inserted, int64_t removed, int64_t) override
    {
        textChanges.push_back(TextChange{position, inserted, removed});
    }
    void onTextClientResized(const QSize&, const QSize& size) override { resizedTo.push_back(size); }
    void onZoomed(int factor) override { zooms.push_back(factor); }
    void onCharAdded(int ch, int64_t, int64_t) override { order.push_back(ch); }
    // Reasons accumulate by OR and are not cleared here, so a test can check one bit whatever else
    // was reported.
    void onContainerChanged(int reasons) override { containerReasons |= reasons; }

    int painted = 0;
    std::vector<TextChange> textChanges;
    std::vector<QSize> resizedTo;
    std::vector<int> zooms;
    std::vector<int> order;
    int containerReasons = 0;
};

// Swaps the installed factory for its own and puts the previous one back on destruction, so nested
// scopes must end in reverse order.
class StandardLayoutScope {
public:
    StandardLayoutScope() : previous_(LayoutFactory::installed()) { LayoutFactory::install(&factory_); }
    ~StandardLayoutScope() { LayoutFactory::install(previous_); }

private:
    StandardLayoutFactory factory_;
    LayoutFactory* previous_;
};

// A shown editor widget inside a recording view, black text on white in the
// pinned test font.
struct ShownEditor {
    explicit ShownEditor(int width = 320, int height = 200)
    {
        TextStyle* text = scheme.defaultStyle();
        text->setForeground(QStringLiteral("#000000"));
        text->setBackground(QStringLiteral("#ffffff"));
        scheme.add("line.background")->setBackground(QStringLiteral("#ffffff"));
        view.resize(width, height);
        // The view owns the widget as its Qt parent and deletes it.
        widget = new EditorWidget(&view);
        widget->setGeometry(0, 0, width, height);
        EditorPlatform* editor = widget->editor();
        editor->viewStyle().setColorScheme(&scheme);
        editor->invalidateStyle();
        editor->refreshViewStyle();
        view.show();
        settle();
    }

    // Runs what is queued: notification deliveries and deferred layout.
    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::sendPostedEvents();
    }

    // Refusal shows only in the widget's status: on a read-only "kept", the length stays 4 and the
    // status becomes 1.
    void setText(const QByteArray& text) { widget->send(2181, text); }

    // Member order matters: the view, and the widget with it, is destroyed before the scheme it
    // points to and before the factory is restored.
    StandardLayoutScope layout;
    ViewStyleTestScheme scheme;
    RecordingView view;
    EditorWidget* widget = nullptr;
};
