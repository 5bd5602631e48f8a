/*
 * Ties one terminal's command handler to its SSH shell channel: it owns the channel, lends the
 * base class a plain pointer to it, and passes size changes on to the bridge.
 */
#include "transport/SshCommander.h"

#include "app/DebugLog.h"
#include "transport/SshBridge.h"
#include "transport/SshChannelHandle.h"

SshCommander::SshCommander(CommanderHost* session, TermTransport* bridge, QObject* parent)
    : SuperCommander(session, bridge, parent)
    , ssh_(qobject_cast<SshBridge*>(bridge))
{
    connect(this, &SuperCommander::windowSizeChanged, this, &SshCommander::onWindowSizeChanged);
}

SshCommander::~SshCommander()
{
    // Done here because the base destructor can no longer reach this class's override.
    closeChannel();
}

void SshCommander::setShellChannel(std::unique_ptr<SshChannelHandle> channel)
{
    closeChannel();
    channel_ = std::move(channel);
    setChannel(channel_.get());
}

void SshCommander::closeChannel()
{
    if (!channel_ || !ssh_)
        return;
    // The bridge and the base drop their pointers before the channel is freed, so neither is left
    // with a dangling one.
    ssh_->forgetChannel(channel_.get());
    setChannel(nullptr);
    channel_->close();
    channel_.reset();
}

int64_t SshCommander::write(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return 0;
    std::unique_ptr<TraceScope> trace;
    if (debugTrace())
        trace = std::make_unique<TraceScope>(QStringLiteral("SshCommander::write"));
    return SuperCommander::write(bytes);
}

void SshCommander::onWindowSizeChanged(int rows, int columns)
{
    if (rows == rows_ && columns == columns_)
        return;
    rows_ = rows;
    columns_ = columns;
    if (ssh_)
        ssh_->resizePty(channel_.get(), rows, columns);
}
