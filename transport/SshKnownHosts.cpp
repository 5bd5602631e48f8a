#include "transport/SshKnownHosts.h"

#include <QFile>
#include <QList>
#include <QSaveFile>

int removeKnownHostEntry(const QString& folder, const QByteArray& host)
{
    const QString path = folder + QStringLiteral("known_hosts");
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray old = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return -1;
    in.close();

    QList<QByteArray> lines = old.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        const int space = line.indexOf(' ');
        if ((space < 0 ? line : line.left(space)) == host) {
            lines.removeAt(i);
            break;
        }
    }
    const QByteArray joined = lines.join('\n');

    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return -1;
    if (out.write(joined) != joined.size() || !out.commit())
        return -1;
    return QFile(path).size() == joined.size() ? 0 : -1;
}
