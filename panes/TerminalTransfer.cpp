/*
 * Keeps one named transfer requested from the followed terminal's session. request invents the
 * name and sends it, onTransferCreated recognizes the answer by it, and transfer looks the object
 * up under it. An empty name_ means nothing is asked for, and requested_ holds back a second
 * request while the first is pending.
 */
#include "panes/TerminalTransfer.h"

#include "session/SuperSession.h"
#include "terminal/view/TerminalWidget.h"

#include <QUuid>

TerminalTransfer::TerminalTransfer(QObject* parent)
    : QObject(parent)
{
}

TerminalTransfer::~TerminalTransfer() { release(); }

void TerminalTransfer::follow(TerminalWidget* terminal)
{
    // Following the same terminal again keeps its transfer and only retries the request.
    if (terminal != terminal_) {
        release();
        if (terminal_)
            terminal_->disconnect(this);
        terminal_ = terminal;
        if (terminal_) {
            connect(terminal_, &TerminalWidget::sessionStateChanged, this, [this](Tovik::SessionState state) {
                // Forgetting the name here lets the next connection ask for a new transfer.
                if (state == Tovik::Unconnected) {
                    name_.clear();
                    requested_ = false;
                }
                request();
                Q_EMIT changed();
            });
        }
    }
    request();
}

QObject* TerminalTransfer::transfer() const
{
    SuperSession* session = terminal_ ? terminal_->session() : nullptr;
    return session && !name_.isEmpty() ? session->transfer(name_) : nullptr;
}

void TerminalTransfer::request()
{
    SuperSession* session = terminal_ ? terminal_->session() : nullptr;
    if (!session || requested_ || transfer() || !terminal_->canOpenTransfer(terminal_->sessionState()))
        return;
    name_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Repeated requests to one session must not connect the slot twice.
    connect(session, &SuperSession::transferCreated, this, &TerminalTransfer::onTransferCreated, Qt::UniqueConnection);
    session->asyncRequest(SuperSession::CreateTransfer, name_);
    requested_ = true;
}

void TerminalTransfer::release()
{
    SuperSession* session = terminal_ ? terminal_->session() : nullptr;
    if (session && !name_.isEmpty())
        session->asyncRequest(SuperSession::RemoveTransfer, name_);
    name_.clear();
    requested_ = false;
}

// Other transfers of the session may be announced here too; the name tells them apart.
void TerminalTransfer::onTransferCreated(const QString& uuid)
{
    if (uuid == name_)
        Q_EMIT changed();
}
