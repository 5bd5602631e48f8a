/*
 * Lists serial devices as paths, from an installed lister if there is one, else by scanning the
 * Linux device folder. The scan picks names by pattern, drops ttyS nodes known to have no UART and
 * sorts the rest by kind and number. Both folders are parameters of scan(), so it can also run on
 * other trees.
 */
#include "dialogs/session/SerialPorts.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <utility>

namespace {

// Constructed on first use, so setLister() works even during static initialisation.
SerialPorts::Lister& installedSerialLister()
{
    static SerialPorts::Lister lister;
    return lister;
}

// The kernel keeps a ttyS node for every UART slot; a slot without a UART
// reports the port type 0 (unknown).
bool serialSlotHasUart(const QString& ttyClassFolder, const QString& name)
{
    QFile type(ttyClassFolder + QLatin1Char('/') + name + QStringLiteral("/type"));
    // When the type cannot be read, the port is kept rather than hidden.
    if (!type.open(QIODevice::ReadOnly))
        return true;
    return type.readAll().trimmed() != "0";
}

// "ttyUSB10" as ("ttyUSB", 10), so that ttyUSB2 comes before ttyUSB10.
std::pair<QString, qulonglong> serialNameParts(const QString& name)
{
    // Digits are counted from the end; a name without any gets the number 0.
    int digits = name.size();
    while (digits > 0 && name.at(digits - 1).isDigit())
        --digits;
    return {name.left(digits), name.mid(digits).toULongLong()};
}

} // namespace

QStringList SerialPorts::available()
{
    if (installedSerialLister())
        return installedSerialLister()();
    return scan(QStringLiteral("/dev"), QStringLiteral("/sys/class/tty"));
}

void SerialPorts::setLister(Lister lister) { installedSerialLister() = std::move(lister); }

QStringList SerialPorts::scan(const QString& deviceFolder, const QString& ttyClassFolder)
{
    // Device nodes are neither regular files nor folders, so the filter needs QDir::System to list
    // them.
    const QDir devices(deviceFolder);
    QStringList names = devices.entryList({QStringLiteral("ttyS*"), QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*")},
                                          QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    names.erase(std::remove_if(names.begin(), names.end(),
                               [&](const QString& name) {
                                   return name.startsWith(QLatin1String("ttyS"))
                                       && !serialSlotHasUart(ttyClassFolder, name);
                               }),
                names.end());
    // The kind is compared as text and the number by value, which gives ttyACM0, ttyS1, ttyUSB2,
    // ttyUSB10.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const auto [aKind, aNumber] = serialNameParts(a);
        const auto [bKind, bNumber] = serialNameParts(b);
        return aKind != bKind ? aKind < bKind : aNumber < bNumber;
    });
    QStringList paths;
    for (const QString& name : names)
        paths.append(devices.filePath(name));
    return paths;
}
