/*
 * Reads a display string into host and number, and gets the matching cookie by running xauth. A
 * failed parse gives a default object, and a failed lookup an empty Cookie.
 */
#include "transport/X11Display.h"

#include <QProcess>
#include <QRegularExpression>

X11Display X11Display::parse(const QString& display)
{
    static const QRegularExpression pattern(QStringLiteral("^(?<host>.*):(?<number>\\d+)(\\.\\d+)?$"));
    X11Display result;
    const QRegularExpressionMatch match = pattern.match(display.trimmed());
    if (!match.hasMatch())
        return result;
    bool ok = false;
    // Fails on digits too large for an int. For "localhost:10.0" the number is 10, and the ".0" is
    // dropped.
    const int number = match.captured(QStringLiteral("number")).toInt(&ok);
    if (!ok || number < 0 || number > 59535)
        return result;
    const QString host = match.captured(QStringLiteral("host"));
    result.valid_ = true;
    result.number_ = number;
    // Both ":0" and "unix:0" mean the local socket, with host_ left empty.
    result.unixSocket_ = host.isEmpty() || host == QLatin1String("unix");
    result.host_ = result.unixSocket_ ? QString() : host;
    return result;
}

QString X11Display::socketPath() const
{
    return QStringLiteral("/tmp/.X11-unix/X%1").arg(number_);
}

X11Display::Cookie X11Display::parseXauthList(const QByteArray& listing)
{
    for (const QByteArray& line : listing.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // The first line with a usable cookie wins; shorter lines and other kinds are passed over.
        if (fields.size() >= 3 && fields.at(1) == "MIT-MAGIC-COOKIE-1") {
            const QByteArray data = QByteArray::fromHex(fields.at(2));
            if (!data.isEmpty())
                return Cookie{fields.at(1), data};
        }
    }
    return Cookie();
}

X11Display::Cookie X11Display::cookie(const QString& display)
{
    QProcess xauth;
    // An argument vector: the display text never passes through a shell.
    xauth.start(QStringLiteral("xauth"), {QStringLiteral("list"), display});
    // Blocks the caller for up to five seconds; the result is also false when xauth cannot be
    // started.
    if (!xauth.waitForFinished(5000)) {
        xauth.kill();
        xauth.waitForFinished(1000);
        return Cookie();
    }
    return parseXauthList(xauth.readAllStandardOutput());
}
