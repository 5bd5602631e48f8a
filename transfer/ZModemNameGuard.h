#pragma once

#include <QByteArray>
#include <QString>

// Watches the bytes a Z-modem sender streams to the receiving program for
// file headers and settles the name each announces before the receiver sees
// it: a path keeps only its last component (the header is rewritten with its
// check), and a name that has no plain last component is refused. The bytes
// of a file header are held back until its name is settled.
class ZModemNameGuard {
public:
    // Appends to out the bytes that may go on. False once a name was
    // refused; refusedName then holds it and nothing more passes.
    bool feed(const QByteArray& bytes, QByteArray& out);
    const QString& refusedName() const { return refusedName_; }

    // The last component of a sent name, or empty when that is "", ".",
    // ".." or holds a backslash or NUL.
    static QByteArray plainName(const QByteArray& name);

private:
    enum Stage : uint8_t {
        kScan, kFormat, kHexType, kBinType, kBinTypeEscaped, kSkip, kSkipEscaped, kName, kNameEscaped,
        kRest, kRestEscaped, kCheck, kCheckEscaped,
        // Passed on at once: the rest of another header, and data
        // subpackets, whose bytes are never taken for a header.
        kHeaderRest, kHeaderRestEscaped, kData, kDataEscaped, kDataCheck, kDataCheckEscaped
    };

    void release(QByteArray& out);
    void frameType(int type, QByteArray& out);
    bool nameEnded(QByteArray& out);
    void dataByte(char c);
    void rewrite(QByteArray& out);
    bool passOn(char c);

    Stage stage_ = kScan;
    bool star_ = false;
    bool hex_ = false;
    bool crc32_ = false;
    bool dataFollows_ = false;
    int skip_ = 0;
    int subpacketStart_ = 0;
    char frameEnd_ = 0;
    QByteArray held_;
    QByteArray hexType_;
    QByteArray data_;
    QByteArray name_;
    QString refusedName_;
    bool refused_ = false;
};
