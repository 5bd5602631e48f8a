#pragma once

#include <QByteArray>
#include <QString>

// Where an X display named like $DISPLAY lives, and its real authorization.
// ":N" and "unix:N" are the local socket /tmp/.X11-unix/XN; "host:N" is TCP
// port 6000 + N on that host. A screen suffix (".S") is read and ignored.
class X11Display {
public:
    // An invalid display when the text names none.
    static X11Display parse(const QString& display);

    bool isValid() const { return valid_; }
    bool isUnixSocket() const { return unixSocket_; }
    const QString& host() const { return host_; }
    int number() const { return number_; }
    QString socketPath() const;
    quint16 tcpPort() const { return quint16(6000 + number_); }

    struct Cookie {
        QByteArray name; // "MIT-MAGIC-COOKIE-1", or empty when the display has none
        QByteArray data; // binary
    };
    // The display's cookie from `xauth list DISPLAY` (which honours
    // $XAUTHORITY). Blocks for the child process: never call it on the GUI
    // thread.
    static Cookie cookie(const QString& display);
    // Reads the first MIT-MAGIC-COOKIE-1 of xauth's listing.
    static Cookie parseXauthList(const QByteArray& listing);

private:
    bool valid_ = false;
    bool unixSocket_ = false;
    QString host_;
    int number_ = 0;
};
