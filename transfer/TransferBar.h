#pragma once

#include "terminal/view/TransferBarAccess.h"

#include <QWidget>

class TransferLabel;

// The strip a terminal window shows while transfers run and its transfer
// pane is hidden: one label per transfer, the newest leftmost, a button that
// opens the pane and one that closes the strip. It closes, and is deleted,
// when its last label goes.
class TransferBar : public QWidget, public TransferBarAccess {
    Q_OBJECT

public:
    explicit TransferBar(QWidget* parent);
    ~TransferBar() override;

    void addLabel(const QString& uuid) override;
    QWidget* findLabel(const QString& uuid) const override;
    void removeLabel(const QString& uuid);
    void updateLabel(const QString& uuid) override;
    void onShowTransferPane(QObject* context, std::function<void()> handler) override;

Q_SIGNALS:
    void showTransferPaneRequest();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void closeWhenEmpty();

    bool shown_ = false;
    bool opened_ = false;
};
