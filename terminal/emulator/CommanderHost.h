#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

class TermDefinitionList;
class TermLogSink;

// What a commander needs of the session that owns it: its options, its
// loggers by name and the loaded terminal types.
class CommanderHost {
public:
    virtual ~CommanderHost() = default;
    // An invalid variant for an option that is not set.
    virtual QVariant option(const QByteArray& key) const = 0;
    virtual TermLogSink* findLogger(const QString& name) const = 0;
    // Null when no terminal types are loaded.
    virtual const TermDefinitionList* termDefinitions() const = 0;
    // The session's protocol log (connection traces, Telnet negotiation);
    // hosts without one drop the text.
    virtual void logProtocol(const QByteArray& text) {}
};
