#pragma once

#include "terminal/view/QuickBarAccess.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace Json {
class Value;
}
class KitWindow;
class QAction;
class QHBoxLayout;
class QMenu;
class QToolBar;
class QToolButton;

// The strip of a terminal window with the user's quick commands: one tool
// bar per shown group and a menu of the "Quick" commands and every group.
// A click writes the command's text, escapes replaced, into the window's
// current terminal view as if typed. The commands are the session store's
// quick-bar document; the bar reads it, removes single commands and opens
// the quick commands dialog. Made by the terminal window, its parent, which
// keeps the shown groups in its state. GUI thread only.
class QuickBar : public QWidget, public QuickBarAccess {
    Q_OBJECT
    Q_PROPERTY(QStringList shownGroups READ groups)

public:
    explicit QuickBar(QWidget* window);
    ~QuickBar() override;

    QStringList groups() const override { return shownGroups_; }
    Q_INVOKABLE void setGroups(const QStringList& groups) override;
    Q_INVOKABLE void refresh();

    QMenu* quickMenu() const { return quickMenu_; }
    void toggleGroup(const QString& name);
    void runCommand(const QString& uuid);
    void removeCommand(const QString& uuid);
    void openQuickDialog(const QString& uuid);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildGroupBars();
    QToolBar* groupBar(const QString& group);
    QAction* commandAction(const Json::Value& command, QWidget* parent, bool elide);
    void rebuildMenu();
    void updateGroupChecks();
    void showCommandMenu(QToolButton* button, const QPoint& position);
    void onOptionChanged(const QByteArray& name, const QVariant& value);
    QToolButton* makeButton(const char* name, const QString& toolTip, const QString& icon);

    QPointer<KitWindow> window_;
    QHBoxLayout* groupArea_ = nullptr;
    QToolButton* closeButton_ = nullptr;
    QToolButton* configButton_ = nullptr;
    QToolButton* quickButton_ = nullptr;
    QMenu* quickMenu_ = nullptr;
    bool shownOnce_ = false;
    QStringList shownGroups_;
};
