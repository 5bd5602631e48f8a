#pragma once

#include <QDialog>
#include <QPointer>

#include <map>

class KitGroup;
class ListWidget;
class QComboBox;
class QDialogButtonBox;
class QListWidgetItem;
class QPushButton;
class QStackedWidget;
class QTabBar;
class TerminalView;

// Puts open terminal sessions into the four synchronized-input channels: on
// the left the sessions of a chosen source, on the right the members of the
// selected channel. Nothing reaches the hub until Ok. Items hold their views
// through guarded pointers: a tab that closes while the dialog is open drops
// out of every list and is never touched. Deletes itself when closed.
class SyncInputDialog : public QDialog {
    Q_OBJECT

public:
    explicit SyncInputDialog(QWidget* parent);

    void accept() override;

    QComboBox* sourceBox() const { return sources_; }
    ListWidget* sessionList() const { return sessions_; }
    QTabBar* channelTabs() const { return tabs_; }
    ListWidget* channelList(int channel) const;
    QPushButton* addButton() const { return add_; }
    QPushButton* addAllButton() const { return addAll_; }
    QPushButton* removeButton() const { return remove_; }
    QPushButton* removeAllButton() const { return removeAll_; }
    // The view an item stands for; null once the view is gone.
    TerminalView* viewOf(QListWidgetItem* item) const;

private:
    void createWidgets();
    void connectSignals();
    void refreshSources();
    void loadChannels();
    QListWidgetItem* makeViewItem(TerminalView* view);
    void addToChannel(QListWidgetItem* item, ListWidget* channel);
    void addSelected();
    void addAll();
    void removeSelected();
    void removeAll();
    void removeFromChannels(TerminalView* view);
    int rowOfView(ListWidget* list, TerminalView* view) const;
    ListWidget* currentChannelList() const;
    QList<KitGroup*> groupsOfSource(int kind, const QString& group) const;
    void dropView(int id);

    QComboBox* sources_ = nullptr;
    ListWidget* sessions_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QStackedWidget* channels_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* addAll_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* removeAll_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    int lastKind_ = 0;
    QString lastGroup_;
    // Items carry an id; only this map turns it into a view.
    std::map<int, QPointer<TerminalView>> views_;
    int nextId_ = 1;
};

// Makes the terminal windows open this dialog.
void installSyncInputDialog();
