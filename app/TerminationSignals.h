#pragma once

#include <QObject>

class QSocketNotifier;

// Turns the polite termination signals of a desktop session (SIGTERM, SIGHUP,
// SIGINT) into an orderly quit, so that settings, sessions and the reopen
// history are saved as when the user closes the windows.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

Q_SIGNALS:
    void terminationRequested();

private:
    void onSignalled();

    QSocketNotifier* notifier_ = nullptr;
};
