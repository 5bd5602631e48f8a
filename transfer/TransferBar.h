#pragma once

#include <QWidget>

class TransferLabel;

// The strip a terminal window shows while transfers run and its transfer
// pane is hidden: one label per transfer, the newest leftmost, a button that
// opens the pane and one that closes the strip. It closes, and is deleted,
// when its last label goes.
class TransferBar : public QWidget {
    Q_OBJECT

public:
    explicit TransferBar(QWidget* parent);
    ~TransferBar() override;

    // The window's calls, by name.
    Q_INVOKABLE void addLabel(const QString& uuid);
    Q_INVOKABLE QWidget* findLabel(const QString& uuid) const;
    Q_INVOKABLE void removeLabel(const QString& uuid);
    Q_INVOKABLE void updateLabel(const QString& uuid);

Q_SIGNALS:
    void showTransferPaneRequest();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void closeWhenEmpty();

    bool shown_ = false;
};
