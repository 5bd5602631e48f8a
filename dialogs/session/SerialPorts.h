#pragma once

#include <QStringList>

#include <functional>

// The serial ports this machine offers, as the serial session page lists
// them: the device paths of the serial lines (/dev/ttyS* with a UART behind
// it, /dev/ttyUSB*, /dev/ttyACM*), in natural order. Any other device path can
// still be typed. Listing reads the file system only.
class SerialPorts {
public:
    static QStringList available();

    // Tests list their own ports; an empty function puts the machine's back.
    using Lister = std::function<QStringList()>;
    static void setLister(Lister lister);

    // The ports under a device folder, with the tty class folder of sysfs
    // telling the placeholders of absent UARTs apart.
    static QStringList scan(const QString& deviceFolder, const QString& ttyClassFolder);
};
