/*
 * Edits and reads the known_hosts file as plain lines, matching a host by the exact text before
 * the first space. Both functions load the whole file and stop at the first match, so later
 * duplicates are neither removed nor read. Removal writes the remaining lines back through a
 * temporary file.
 */
#include "transport/SshKnownHosts.h"

#include <QCryptographicHash>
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
    // The split leaves an empty last item after a final newline, so joining restores it: "a\nb\n"
    // without "a" becomes "b\n".
    const QByteArray joined = lines.join('\n');

    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return -1;
    // Until commit succeeds the old file stays in place; returning early discards the new one.
    if (out.write(joined) != joined.size() || !out.commit())
        return -1;
    return QFile(path).size() == joined.size() ? 0 : -1;
}

QByteArray knownHostKeySha256(const QString& folder, const QByteArray& host)
{
    QFile file(folder + QStringLiteral("known_hosts"));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    for (const QByteArray& line : file.readAll().split('\n')) {
        const int space = line.indexOf(' ');
        if (space < 0 || line.left(space) != host)
            continue;
        // The key type, then the key.
        const QList<QByteArray> fields = line.mid(space + 1).simplified().split(' ');
        // A missing key field gives an empty value, which decodes to nothing and is caught by the
        // emptiness check below.
        const auto decoded = QByteArray::fromBase64Encoding(fields.value(1), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.isEmpty())
            return QByteArray();
        return "SHA256:"
            + QCryptographicHash::hash(decoded.decoded, QCryptographicHash::Sha256)
                  .toBase64(QByteArray::OmitTrailingEquals);
    }
    return QByteArray();
}
