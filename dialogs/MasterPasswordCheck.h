#pragma once

#include <QObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QTimer;

// Checks a candidate master password for the lock screen, and derives the
// keys of a change of it: keys are derived on a worker thread (the derivation takes a noticeable time), then compared in
// constant time with the stored verifier, or with the key held in memory when
// no verifier was stored yet, or else tried on a stored secret. The password is never kept or logged. GUI thread
// only; one check at a time.
class MasterPasswordCheck : public QObject {
    Q_OBJECT

public:
    explicit MasterPasswordCheck(QObject* parent = nullptr);

    // Whether a master password exists that a candidate can be checked
    // against (its verifier, the key held in this run, or a stored secret);
    // without one the screen cannot be locked.
    static bool isMasterPasswordSet();
    // Whether the settings say a master password was chosen, checkable or not.
    static bool isMasterPasswordChosen();

    // Starts the check; false while one is still running.
    bool start(const QString& password);
    // Derives the keys of a change of the master password; false while
    // something is still running.
    bool startChange(const QString& oldPassword, const QString& newPassword);
    bool isRunning() const { return running_; }

Q_SIGNALS:
    // The check has run longer than a moment: time to show that it works.
    void slow();
    void finished(bool accepted);
    void changeDerived(const QByteArray& oldKey, const QByteArray& newKey);

private:
    using Derived = std::function<void(const QList<QByteArray>& keys)>;
    bool derive(const QStringList& passwords, Derived done);
    void onDerived(const QByteArray& key);

    QTimer* slowTimer_;
    bool running_ = false;
};
