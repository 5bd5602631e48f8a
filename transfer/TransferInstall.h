#pragma once

#include <QString>

class QObject;
class SuperSession;

// Hands the transfer back ends, the modem engines and the transfer centre to
// the sessions, terminal views and panes below this layer.
void installTransfers();

// The back end of one session, made on the session's thread and registered
// with the transfer centre: SFTP for SSH sessions whose transport starts it,
// the local file system for every other kind; null when SFTP does not start.
QObject* createSessionTransfer(SuperSession& session, const QString& name);
