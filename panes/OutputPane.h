#pragma once

#include "actions/ToolOutputAccess.h"
#include "kit/KitPane.h"

#include <QPointer>
#include <QVariant>

class KitWindow;
class OutputFeed;
class TabGroup;
class TextView;
class ToolMessages;
struct ToolMessage;

// The bottom pane with the live output of tools whose output goes to
// "showOutput": one tab per tool, reused by its later runs, each run
// cleared, streamed and closed with its time and exit code. Lines that the
// tool's patterns recognise lead to the file, line and column they name.
// Nothing is kept across runs of the program. GUI thread only.
class OutputPane : public KitPane, public ToolOutputAccess {
    Q_OBJECT

public:
    explicit OutputPane(QWidget* window);

    Tovik::DockArea defaultDockArea() const override { return Tovik::BottomDockArea; }
    void initialize() override;
    QByteArray saveState() const override { return QByteArray(); }
    bool restoreState(const QByteArray&) override { return true; }

    Q_INVOKABLE void clearText(const QVariant& view = QVariant());
    Q_INVOKABLE QString currentTool() const;
    Q_INVOKABLE void locateMessage(int line = -1);
    Q_INVOKABLE int nextMessage(bool forward);
    Q_INVOKABLE void showTool(const QString& name);
    Q_INVOKABLE QStringList tools() const;
    Q_INVOKABLE QVariant toolText(const QString& name) const;
    // A ToolRunner whose definition sends its output here.
    Q_INVOKABLE void runTool(QObject* runner) override;

    TabGroup* tabs() const { return tabs_; }
    // Where the output line points, its path made absolute against the
    // folder the tool ran in; the line counted from 1 and the column as the
    // tool wrote it.
    ToolMessage parseMessage(TextView* view, int line) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void activateTab(int index);
    TextView* createOutputView();
    TextView* currentView() const;
    int tabOf(const QString& title) const;
    static OutputFeed* feedOf(TextView* view);
    static ToolMessages* messagesOf(TextView* view);
    void onOptionChanged(const QByteArray& name, const QVariant& value);

    QPointer<KitWindow> window_;
    TabGroup* tabs_ = nullptr;
};
