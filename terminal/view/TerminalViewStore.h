#pragma once

#include "session/CTerminalConfig.h"
#include "session/SessionConnector.h"

#include <QString>
#include <QUuid>

// What the terminal tab's sources share about its url: a stored session is
// named by its uuid, and the store is the one the connection set-up reads.
namespace TerminalViewStore {

inline CTerminalConfig* store() { return SessionConnector::sessionStore(); }

inline bool isUuid(const QString& text) { return !QUuid(text).isNull(); }

} // namespace TerminalViewStore
