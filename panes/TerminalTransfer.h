#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class TerminalWidget;

// The file-transfer back end of a terminal that is no tab of the window (the
// shell pane's), asked of its session as a terminal tab asks for its own:
// once, when the session can carry one. The filer shows it while the window
// has no tab to follow. The transfer belongs to the session; it is released
// when another terminal is followed or this object goes. GUI thread only.
class TerminalTransfer : public QObject {
    Q_OBJECT

public:
    explicit TerminalTransfer(QObject* parent = nullptr);
    ~TerminalTransfer() override;

    // Follows the terminal (none with null) and asks for its transfer when
    // its session can carry one.
    void follow(TerminalWidget* terminal);
    // The followed terminal's transfer, null until it has arrived.
    QObject* transfer() const;

Q_SIGNALS:
    // The transfer arrived, or the session's state changed.
    void changed();

private:
    void request();
    void release();
    void onTransferCreated(const QString& uuid);

    QPointer<TerminalWidget> terminal_;
    QString name_;
    bool requested_ = false;
};
