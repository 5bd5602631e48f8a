#pragma once

#include "app/Tovik.h"
#include "terminal/emulator/TermTransfer.h"

#include <QString>
#include <QStringList>

#include <functional>

class SuperCommander;

// One X-, Y- or Z-modem transfer inside a terminal stream. It runs on the
// thread of the protocol handler that owns it: the handler gives it every
// received chunk while it reports itself running and sends nothing typed
// meanwhile. It reports through the handler's signals modemProgress,
// modemFinished and modemError, which the terminal widget follows.
//
// The protocol engines live in the file-transfer layer above this one; the
// program installs the factory that makes them. Without one, no transfer
// can start and the widget is told so.
class Modem : public TermTransfer {
    Q_OBJECT

public:
    using Factory = std::function<Modem*(SuperCommander& commander, Tovik::ModemType type)>;
    static void setFactory(Factory factory);
    // A new transfer of the type for the handler, owned by the caller; null
    // when no factory is installed or it makes none.
    static Modem* create(SuperCommander& commander, Tovik::ModemType type);

    explicit Modem(SuperCommander& commander);

    // Begins the transfer: an upload sends files, a download writes into the
    // folder. The options are the lrzsz-style list of the file dialog.
    virtual void start(Tovik::TransmitType direction, const QStringList& options, const QString& folder) = 0;
    // Names the file being received (an X-modem download's target).
    virtual void showReceivingFile(const QString& path);

    // The files to send, filled before start.
    QStringList files;

protected:
    SuperCommander& commander() const { return commander_; }
    void showProgress(const QStringList& lines);
    void notifyFinished(bool success);
    // Finished without success, then the error.
    void finishWithError(int code, const QString& text);

private:
    SuperCommander& commander_;
};
