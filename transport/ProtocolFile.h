#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class ByteSet;
class InputPattern;

// A session protocol whose commands travel inside the terminal's byte stream
// (Telnet's IAC sequences), described by a ".protocol" file: the pattern
// that finds the commands and the bytes at which one can begin. Owned by the
// session store; read-only once loading is over, then shared by every
// session thread of that protocol (matching keeps per-thread data).
class ProtocolFile {
public:
    explicit ProtocolFile(const QByteArray& name);
    ~ProtocolFile();
    ProtocolFile(const ProtocolFile&) = delete;
    ProtocolFile& operator=(const ProtocolFile&) = delete;

    // Reads "protocol"."match" behind its "refs". A file that is not JSON, or
    // whose pattern does not compile, is refused: the protocol keeps what it
    // had and problem says why. A file without a pattern changes nothing.
    bool load(const QString& path, QString* problem);

    // Drops the previous pattern and start bytes.
    void setPattern(std::unique_ptr<InputPattern> pattern, std::unique_ptr<ByteSet> startBytes);

    const QByteArray& name() const { return name_; }
    // Null while no file gave one: then every byte belongs to the terminal.
    const InputPattern* pattern() const { return pattern_.get(); }
    const ByteSet* startBytes() const { return startBytes_.get(); }

private:
    QByteArray name_;
    std::unique_ptr<InputPattern> pattern_;
    std::unique_ptr<ByteSet> startBytes_;
};
