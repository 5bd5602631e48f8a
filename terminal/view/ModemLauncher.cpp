/*
 * Turns a request for a modem upload or download into a running transfer. Both entry points,
 * receive and send, go through post, which queues launch on the commander's thread. There the
 * protocol is read back from the option list, the transfer is made and given to the commander, and
 * then it is started. The protocol travels only as a flag among the options, so typeOfOptions and
 * protocolOption must agree on its spelling.
 */
#include "terminal/view/ModemLauncher.h"

#include "terminal/emulator/SuperCommander.h"
#include "terminal/view/Modem.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QPointer>

#include <memory>

namespace {

void launch(SuperCommander* commander, Tovik::TransmitType direction, const QStringList& files,
    const QString& folder, const QStringList& options)
{
    const Tovik::ModemType type = ModemLauncher::typeOfOptions(options);
    std::unique_ptr<Modem> modem(Modem::create(*commander, type));
    // With no transfer to run, listeners first hear that it finished without success and then why;
    // nothing is stored in the commander.
    if (!modem) {
        Q_EMIT commander->modemFinished(false);
        Q_EMIT commander->modemError(-1,
            QCoreApplication::translate("Modem", "%1 transfers are not available.")
                .arg(ModemLauncher::protocolName(type)));
        return;
    }
    // The move into setTransfer empties the smart pointer, so this plain pointer is what start is
    // called through afterwards.
    Modem* started = modem.get();
    for (const QString& file : files)
        started->files.append(QDir::toNativeSeparators(file));
    if (direction == Tovik::Download && type == Tovik::XModem && !options.isEmpty())
        started->showReceivingFile(options.last());
    commander->setTransfer(std::move(modem));
    started->start(direction, options, folder);
}

void post(SuperCommander* commander, Tovik::TransmitType direction, const QStringList& files, const QString& folder,
    const QStringList& options)
{
    if (!commander)
        return;
    QPointer<SuperCommander> guarded(commander);
    // The lambda holds copies of the lists and the folder, because the caller's references may be
    // gone when the queued call runs.
    QMetaObject::invokeMethod(
        commander,
        [guarded, direction, files, folder, options] {
            if (guarded)
                launch(guarded, direction, files, folder, options);
        },
        Qt::QueuedConnection);
}

} // namespace

Tovik::ModemType ModemLauncher::typeOfOptions(const QStringList& options)
{
    // X-modem is tested first, so a list with both "--ymodem" and "-X" gives X-modem.
    if (options.contains(QStringLiteral("-X")) || options.contains(QStringLiteral("--xmodem")))
        return Tovik::XModem;
    if (options.contains(QStringLiteral("--ymodem")))
        return Tovik::YModem;
    return Tovik::ZModem;
}

QString ModemLauncher::protocolOption(Tovik::ModemType type)
{
    switch (type) {
    case Tovik::XModem:
        return QStringLiteral("-X");
    case Tovik::YModem:
        return QStringLiteral("--ymodem");
    default:
        return QString();
    }
}

QString ModemLauncher::protocolName(Tovik::ModemType type)
{
    switch (type) {
    case Tovik::XModem:
        return QStringLiteral("XMODEM");
    case Tovik::YModem:
        return QStringLiteral("YMODEM");
    default:
        return QStringLiteral("ZMODEM");
    }
}

void ModemLauncher::receive(SuperCommander* commander, const QString& folder, const QStringList& options)
{
    post(commander, Tovik::Download, QStringList(), folder, options);
}

void ModemLauncher::send(SuperCommander* commander, const QStringList& files, const QStringList& options)
{
    post(commander, Tovik::Upload, files, QString(), options);
}
