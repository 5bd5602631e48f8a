#pragma once

#include "kit/KitPane.h"
#include "terminal/view/SenderPaneAccess.h"

#include <QPointer>
#include <QVariantMap>

class KitView;
class KitWindow;
class ListWidget;
class QComboBox;
class QDoubleSpinBox;
class QListWidgetItem;
class QProgressBar;
class QRadioButton;
class QSpinBox;
class QTimer;
class TabGroup;
class SenderTextFeed;
class TerminalSender;
class TextEdit;

// The bottom pane of a terminal window that sends prepared text or bytes to
// one or many sessions, once or repeatedly, at a pace: one tab per sender,
// each with its own editor and settings (kept on the editor), run by a
// TerminalSender thread whose progress shows in a bar. Scripts drive it
// through its invokables. Nothing is kept across runs. GUI thread only.
class SenderPane : public KitPane, public SenderPaneAccess {
    Q_OBJECT

public:
    enum SendUnit { eSendChar = 0, eSendLine = 1, eSendBlock = 1 };
    Q_ENUM(SendUnit)
    enum SendMode { eSendText = 0, eSendHex = 1 };
    Q_ENUM(SendMode)
    enum TargetType { eTargetSession = 0, eTargetGroup, eTargetWindow, eTargetWindows, eTargetSelected };
    Q_ENUM(TargetType)

    explicit SenderPane(QWidget* window);
    ~SenderPane() override;

    Tovik::DockArea defaultDockArea() const override { return Tovik::BottomDockArea; }
    void initialize() override;
    QByteArray saveState() const override { return QByteArray(); }
    bool restoreState(const QByteArray&) override { return true; }

    Q_INVOKABLE QString addSender(const QString& text = QString(), int sendCount = 0) override;
    Q_INVOKABLE void clearSender(const QVariant& text = QVariant());
    Q_INVOKABLE bool isSending(const QString& name = QString()) const;
    Q_INVOKABLE void removeSender(const QString& name = QString());
    Q_INVOKABLE QVariantMap sender(const QString& name = QString()) const;
    Q_INVOKABLE int senderCount() const;
    Q_INVOKABLE void startSender(const QString& name = QString());
    Q_INVOKABLE void stopSender(const QString& name = QString());
    using QObject::sender;

    TabGroup* tabs() const { return tabs_; }
    ListWidget* sessionList() const { return sessionList_; }
    QProgressBar* progressBar() const { return progressBar_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void createWidgets();
    void connectControls();
    int tabIndex(const QString& name) const;
    TextEdit* editorAt(int index) const;
    TerminalSender* senderAt(int index) const;
    // The feed still putting a long text into the tab's editor, if any.
    SenderTextFeed* feedAt(int index) const;
    void onTextFilled(TextEdit* edit);
    void onTabChanged(int index);
    void setControlsEnabled(bool enabled);
    void scheduleTabSettingsSave();
    void saveTabSettings();
    void restoreTabSettings();
    void onHexToggled(bool checked);
    void onCharToggled(bool checked);
    void onTargetsChanged(int index);
    void fillSessionList();
    void updateSessionItem(const QVariant& view);
    void removeSessionItem(const QVariant& view);
    int sessionItemIndex(KitView* view) const;
    void addSessionItem(KitView* view);
    void onSenderProgress(TextEdit* edit, qint64 value, qint64 maximum, qint64 count);
    void onSenderFinished(TerminalSender* sender);
    void updateProgress();
    void stopAt(int index);

    QPointer<KitWindow> window_;
    TabGroup* tabs_ = nullptr;
    int nextSenderNumber_ = 0;
    QTimer* saveTimer_ = nullptr;
    QRadioButton* textRadio_ = nullptr;
    QRadioButton* hexRadio_ = nullptr;
    QRadioButton* lineRadio_ = nullptr;
    QRadioButton* charRadio_ = nullptr;
    QSpinBox* countSpinBox_ = nullptr;
    QDoubleSpinBox* intervalSpinBox_ = nullptr;
    QComboBox* targetsComboBox_ = nullptr;
    ListWidget* sessionList_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
};
