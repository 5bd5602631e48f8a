/*
 * Lets tests watch what a text view tells its editor widget and its window. recordingView gives
 * the view a creator for a RecordingEdit, whose send override logs each message and then runs it
 * as usual; tests fetch that widget through recorder and read the log. TestKitWindow stands in for
 * the kit window and stores what views ask of it. A StandardLayoutInstalled has to outlive the
 * views that use its factory, so tests declare it before them.
 */
#pragma once

#include "app/AbstractKitWindow.h"
#include "text/layout/LayoutFactory.h"
#include "text/layout/StandardLayoutFactory.h"
#include "text/widgets/EditorWidget.h"
#include "text/widgets/TextView.h"
#include "text/widgets/TextViewWindow.h"

#include <QString>
#include <QVariant>

#include <vector>

// An editor widget that notes every message it runs before running it.
class RecordingEdit : public EditorWidget {
public:
    // The second argument is not kept, so tests that need it must record it by other means.
    struct Sent {
        int message;
        QVariant wParam;
    };
    using EditorWidget::EditorWidget;
    QVariant send(int message, const QVariant& wParam, const QVariant& lParam) override
    {
        // Logged before it runs, so messages sent while handling this one come after it in the
        // log.
        sent.push_back(Sent{message, wParam});
        return EditorWidget::send(message, wParam, lParam);
    }
    // The value of the last message of that number; invalid when none was sent.
    QVariant last(int message) const
    {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it) {
            if (it->message == message)
                return it->wParam;
        }
        return QVariant();
    }
    int count(int message) const
    {
        int n = 0;
        for (const Sent& s : sent)
            n += s.message == message;
        return n;
    }
    std::vector<Sent> sent;
};

// Without a parent the caller owns the view.
inline TextView* recordingView(int contentKind = 1, QWidget* parent = nullptr)
{
    return new TextView(contentKind, parent, [](QWidget* p) { return new RecordingEdit(p); });
}

// The cast is unchecked: pass only views made by recordingView.
inline RecordingEdit* recorder(TextView* view)
{
    return static_cast<RecordingEdit*>(view->edit());
}

// A kit window of the given kind with the services text views use.
class TestKitWindow : public AbstractKitWindow, public TextViewWindow {
public:
    // The kind survives only in the object name, "Editor" becoming "EditorWindow".
    explicit TestKitWindow(const QString& kind) { setObjectName(kind + "Window"); }
    void showStatusMessage(QWidget*, const QString& text, Tovik::MessageLevel level, int) override
    {
        statusText = text;
        statusLevel = level;
    }
    void setPaneVisible(const QString&, bool) override {}
    void requestSearch(bool forward, const QString& text) override
    {
        searches.push_back({forward, text});
    }
    bool isActiveView(const QWidget*) const override { return false; }

    QString statusText;
    int statusLevel = -1;
    std::vector<std::pair<bool, QString>> searches;
};

class StandardLayoutInstalled {
public:
    StandardLayoutInstalled() : previous_(LayoutFactory::installed()) { LayoutFactory::install(&factory_); }
    ~StandardLayoutInstalled() { LayoutFactory::install(previous_); }

private:
    StandardLayoutFactory factory_;
    // Put back by the destructor's body, which runs before factory_ is destroyed, so the installed
    // pointer does not dangle.
    LayoutFactory* previous_;
};
