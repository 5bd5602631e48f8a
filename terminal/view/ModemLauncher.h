#pragma once

#include "app/Tovik.h"

#include <QString>
#include <QStringList>

class SuperCommander;

// Starts a modem transfer on a protocol handler's own thread: makes the
// transfer of the kind the option list names, hands it the line and starts
// it. The terminal widget posts its upload and download requests here.
class ModemLauncher {
public:
    // X-modem for "-X" or "--xmodem", Y-modem for "--ymodem", else Z-modem.
    static Tovik::ModemType typeOfOptions(const QStringList& options);
    // "-X", "--ymodem", or empty for Z-modem.
    static QString protocolOption(Tovik::ModemType type);
    // "XMODEM", "YMODEM" or "ZMODEM".
    static QString protocolName(Tovik::ModemType type);

    // Post to the handler's thread and return at once. An X-modem download
    // writes the file that ends the option list.
    static void receive(SuperCommander* commander, const QString& folder, const QStringList& options);
    static void send(SuperCommander* commander, const QStringList& files, const QStringList& options);
};
