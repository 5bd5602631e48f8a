#pragma once

#include <QByteArray>

class SuperCommander;

// The modem's side of a session's byte stream. A running modem bypasses its
// commander's own write and read, so the framing that the transport needs is
// applied here: on Telnet a data 0xFF travels doubled and a CR as CR NUL
// (unless this end sends binary), and both are undone on the way in. On every
// other transport the bytes pass unchanged.
class ModemLine {
public:
    explicit ModemLine(SuperCommander& commander);

    // Frames the bytes for the transport and writes them.
    void write(const QByteArray& bytes) const;
    // The received bytes without the transport's framing. A pair cut by the
    // end of one chunk is recognised at the start of the next.
    QByteArray unframe(const QByteArray& bytes);

    // Whether the session's transport can bring a file's bytes down
    // unchanged; when not, the text that tells the user why.
    bool carriesDownload(bool zmodem, QString* why) const;

    static QByteArray escapeTelnet(const QByteArray& bytes, bool binary);

private:
    SuperCommander& commander_;
    bool telnet_;
    // The last byte kept by unframe, or -1 when the next one is not compared.
    int previous_ = -1;
};
