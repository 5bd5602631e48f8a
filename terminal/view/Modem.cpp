/*
 * Creates transfers through an installable factory and passes their progress and outcome on as
 * signals of the SuperCommander each one was built with. create() uses whichever factory was
 * installed last, so setFactory() has to run before it.
 */
#include "terminal/view/Modem.h"

#include "terminal/emulator/SuperCommander.h"

#include <QDir>

namespace {

Modem::Factory& installedFactory()
{
    static Modem::Factory factory;
    return factory;
}

} // namespace

void Modem::setFactory(Factory factory) { installedFactory() = std::move(factory); }

Modem* Modem::create(SuperCommander& commander, Tovik::ModemType type)
{
    const Factory& factory = installedFactory();
    return factory ? factory(commander, type) : nullptr;
}

Modem::Modem(SuperCommander& commander)
    : commander_(commander)
{
}

void Modem::showReceivingFile(const QString& path)
{
    if (path.isEmpty())
        return;
    // Native separators come first because section() splits at QDir::separator(); /in/a.bin shows
    // as "Receiving: a.bin".
    const QString native = QDir::toNativeSeparators(path);
    showProgress({QStringLiteral("Receiving: %1").arg(native.section(QDir::separator(), -1))});
}

void Modem::showProgress(const QStringList& lines) { Q_EMIT commander_.modemProgress(lines); }
void Modem::notifyFinished(bool success) { Q_EMIT commander_.modemFinished(success); }

void Modem::finishWithError(int code, const QString& text)
{
    Q_EMIT commander_.modemFinished(false);
    Q_EMIT commander_.modemError(code, text);
}
