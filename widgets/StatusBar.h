#pragma once

#include <QStatusBar>
#include <QVariant>

#include <functional>

class QLabel;
class QTimer;

// The status bar of a kit window: on the left one label with the current
// message ("Ready" when there is none) whose severity the style sheet shows
// through the "messageLevel" property; on the right the buttons and labels
// that the user's action definitions describe.
//
// Item "init" scripts run in the main window's script engine, which lives in a
// layer above this one; the composition root installs the runner that
// reaches it. Without a runner the items are made and their scripts skipped.
// GUI thread only.
class StatusBar : public QStatusBar {
    Q_OBJECT

public:
    // Evaluates an item's init source in the script engine of the bar's main
    // window and, when the result is a function, calls it with the item
    // (wrapped so that the engine never owns it). Errors are the runner's to
    // swallow: an item stays in place whatever its script does.
    using ScriptRunner = std::function<void(QWidget* bar, const QString& source, QWidget* item)>;
    static void setScriptRunner(ScriptRunner runner);

    explicit StatusBar(QWidget* parent = nullptr);
    ~StatusBar() override;

    // A key name of Tovik::MessageLevel ("ErrorMessage"); cleared while the
    // bar shows "Ready".
    void setMessageLevel(const QString& level);
    QString messageLevel() const;

    // Map keys: "type" ("button" or "label"; anything else makes nothing) and
    // "init" (script source). The index counts items from 0; -1 appends.
    // Returns the ToolButton or QLabel made, or an invalid value.
    QVariant addItem(const QVariantMap& item, int index = -1);
    void addItems(const QVariantList& items);

    QLabel* messageLabel() const { return messageLabel_; }
    // The timer that will clear the current message, null when none.
    QTimer* messageTimer() const { return messageTimer_; }
    int itemCount() const { return itemCount_; }

public slots:
    void showMessage(const QString& message, int timeout);
    void showMessage(const QString& message);
    void clearMessage();

private:
    QLabel* messageLabel_ = nullptr;
    QTimer* messageTimer_ = nullptr;
    int itemCount_ = 0;
};
