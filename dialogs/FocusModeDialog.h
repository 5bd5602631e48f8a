#pragma once

#include <QDialog>
#include <QJsonObject>

class QCheckBox;
class QDialogButtonBox;
class QStackedWidget;
class QTabBar;

// Chooses what focus mode does, per kit of its main window: full screen,
// always on top, the window opacity, and which bars and panes to show, hide
// or leave. Its result is the settings object the main window stores as
// "focusMode.settings"; the check box becomes "focusMode.showFocusModeDialog".
class FocusModeDialog : public QDialog {
    Q_OBJECT

public:
    explicit FocusModeDialog(QWidget* parent);

    QJsonObject settings() const;
    void setSettings(const QJsonObject& settings);

    QCheckBox* showCheckBox() const { return showBox_; }
    QTabBar* kitTabs() const { return tabs_; }
    QStackedWidget* pages() const { return pages_; }

private:
    void createWidgets();
    void connectSignals();
    QWidget* createKitPage(const QString& kit);

    QTabBar* tabs_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QCheckBox* showBox_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
};

// Makes the main windows ask with this dialog when focus mode starts.
void installFocusModeDialog();
