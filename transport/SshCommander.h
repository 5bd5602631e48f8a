#pragma once

#include "terminal/emulator/SuperCommander.h"

#include <QPointer>

#include <memory>

class SshBridge;
class SshChannelHandle;

// The protocol handler of one terminal on an SSH session: the terminal
// command set over one interactive channel of the SSH transport. Owns that
// channel and frees it, tells the server of the terminal's size changes and
// traces its writes. Lives in the session's thread.
class SshCommander : public SuperCommander {
    Q_OBJECT

public:
    SshCommander(CommanderHost* session, TermTransport* bridge, QObject* parent = nullptr);
    ~SshCommander() override;

    // Takes the shell channel the session opened; null when it failed.
    void setShellChannel(std::unique_ptr<SshChannelHandle> channel);
    SshChannelHandle* shellChannel() const { return channel_.get(); }

    void closeChannel() override;
    int64_t write(const QByteArray& bytes) override;

private:
    void onWindowSizeChanged(int rows, int columns);

    // The base keeps the transport to itself; this is the same one, when it
    // is an SSH transport.
    QPointer<SshBridge> ssh_;
    std::unique_ptr<SshChannelHandle> channel_;
    int rows_ = -1;
    int columns_ = -1;
};
